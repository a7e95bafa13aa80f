/*
 * Runs the whole encoder on small painted frames and checks the parsed samples, then tests the
 * preview writer, view settings and frame stamper on their own. The fixture supplies the encoder's
 * surroundings: a clock that moves only when a test advances it and a scratch folder in which
 * colour files are looked up. Tests change files, time, metadata or options between calls to one
 * encoder, because much of what they check is state kept from frame to frame. With groups of two,
 * the first frame yields no bands and the second yields the bands of both.
 */
#include "codec/encoder/encoder.h"

#include <gmock/gmock.h>

#include "codec/encoder/debug_preview.h"
#include "parsed_sample.h"
#include "support/files.h"
#include "support/odhd/pictures.h"
#include "support/scratch_directory.h"

namespace ZARN::Codec {
namespace {

using namespace std::chrono_literals;
using namespace Testing;
using Tag = BitstreamTag;
using testing::ElementsAre;

MetadataBlock Tuples(std::initializer_list<std::pair<uint32_t, uint32_t>> words) {
    MetadataBlock block;
    for (const auto& [code, value] : words) {
        AddMetadataTuple(block, code, TupleType::Hidden, value);
    }
    return block;
}

class EncoderTest : public testing::Test {
protected:
    // The environment callbacks capture the fixture, so an encoder must not outlive the test that
    // made it. Both folder paths lead to the scratch directory.
    Encoder MakeEncoder(int framesPerGroup = 1, std::FILE* logFile = stderr) {
        return Encoder({.width = 48,
                        .height = 24,
                        .pixelFormat = CodecPixelFormat::YCbYCr8,
                        .quality = {3},
                        .framesPerGroup = framesPerGroup,
                        .logFile = logFile},
                       nullptr,
                       {.now = [this] { return now; },
                        .readColorPaths =
                            [this] {
                                return ColorPaths{folder.Path(), folder.Path(), "."};
                            }});
    }

    // Checks for success and cuts the buffer to the bytes written. The frame's own quality is
    // passed along each time, so a test that sets the quality on the encoder has to clear the
    // member first.
    Bytes Encode(Encoder& encoder, const SampleOptions& options = {},
                 EncoderMetadata metadata = {}) {
        Bytes buffer(20'000);
        BitstreamWriter writer(buffer);
        EXPECT_EQ(
            encoder.EncodeSample({frame.bytes.data(), frame.pitch, quality, std::move(metadata)},
                                 writer, options),
            CodecStatus::Ok);
        buffer.resize(BitstreamByteCount(writer));
        return buffer;
    }

    QualityWord quality = {3};
    const ScratchDirectory folder;
    // Starts at the clock's epoch and is advanced by hand, which makes the reload interval exact
    // and free of sleeps.
    EncoderEnvironment::Clock::time_point now;
    const HostFrame frame = Paint("YUY2", 48, 24, [](int, int) { return Rgba8{255, 255, 255}; });
};

TEST_F(EncoderTest, ColourFilesWinOverTheCallerAndAreReadAgainInTime) {
    constexpr uint32_t kWidth = TupleCode("PRSW");
    Encoder encoder = MakeEncoder();
    const auto presentedWidth = [&](const MetadataBlock& tuples) {
        return ParsedSample(Encode(encoder, {}, {tuples})).Value(Tag::PresentationWidth);
    };
    WriteFile(folder / "defaults.colr", Tuples({{kWidth, 2}, {TupleCode("CLSY"), 2}}));
    // The caller asks for 1 but defaults.colr says 2, and the file wins. The next call passes no
    // metadata and still gets the file's values.
    EXPECT_EQ(presentedWidth(Tuples({{kWidth, 1}})), 2);
    EXPECT_EQ(ParsedSample(Encode(encoder)).Value(Tag::ColorSpace), 2);

    MetadataBlock overrides = Tuples({{kWidth, 3}});
    // 4096 bytes is the largest file that is accepted; the size of 4097 further down makes the
    // encoder pass over the file.
    overrides.resize(4096);
    WriteFile(folder / "override.colr", overrides);
    // After exactly 200 ms the files are not yet read again; one more millisecond is needed. Then
    // override.colr, with 3, beats defaults.colr, with 2.
    now += 200ms;
    EXPECT_EQ(presentedWidth({}), 2);
    now += 1ms;
    EXPECT_EQ(presentedWidth({}), 3);

    overrides.resize(4097);
    WriteFile(folder / "override.colr", overrides);
    now += 1s;
    // With the oversized override ignored, the value falls back to defaults.colr.
    EXPECT_EQ(presentedWidth({}), 2);
    // The IGNR tuple makes the caller's own value count instead of the files'.
    EXPECT_EQ(presentedWidth(Tuples({{kWidth, 1}, {TupleCode("IGNR"), 1}})), 1);
}

TEST_F(EncoderTest, AColourFileCannotAddAView) {
    WriteFile(folder / "override.colr", Tuples({{TupleCode("VCHN"), 2}, {TupleCode("VCGP"), 999}}));
    Encoder encoder = MakeEncoder();
    // One view has three channels of 10 bands. The second pass also covers a frame encoded after
    // the file's tuples have been through the encoder once.
    for (int i = 0; i < 2; ++i) EXPECT_EQ(ParsedSample(Encode(encoder)).bands.size(), 30);
}

TEST_F(EncoderTest, OnlyAFramesOwnMetadataGivesItASecondView) {
    // Two 48 by 24 views stacked in one picture, which is why the pitch of the single frame serves
    // for both.
    const HostFrame twoViews = Paint("YUY2", 48, 48, Noise);
    Encoder encoder = MakeEncoder(2);
    const auto bandCount = [&](int views) {
        Bytes buffer(40'000);
        BitstreamWriter writer(buffer);
        const MetadataBlock tuples = views > 1 ? Tuples({{TupleCode("VCHN"), 2}}) : MetadataBlock();
        encoder.EncodeSample(
            {(views > 1 ? twoViews : frame).bytes.data(), frame.pitch, quality, {tuples}}, writer);
        return ParsedSample(writer.Written()).bands.size();
    };
    // In the last group the second view comes too late: it has no first frame.
    std::vector<size_t> counts;
    // The frames form the pairs 2 2, 1 1 and 1 2. A group has 3 * 18 = 54 bands per view, so two
    // views give 108; the middle pair shows that the second view does not carry over to later
    // groups.
    for (const int views : {2, 2, 1, 1, 1, 2}) counts.push_back(bandCount(views));
    EXPECT_THAT(counts, ElementsAre(0, 108, 0, 54, 0, 54));
}

TEST_F(EncoderTest, LogsAnUnreadableInputOnce) {
    // Declared before the encoder, so the file is closed after the encoder that logs to it is
    // gone.
    const std::unique_ptr<std::FILE, int (*)(std::FILE*)> log(
        std::fopen((folder / "log").c_str(), "w"), std::fclose);
    Encoder encoder = MakeEncoder(1, log.get());
    BitstreamWriter writer({});
    for (int i = 0; i < 2; ++i) {
        // A pitch one byte too short is refused before anything is written, so a writer without a
        // buffer is enough.
        EXPECT_EQ(encoder.EncodeSample({frame.bytes.data(), frame.pitch - 1}, writer),
                  CodecStatus::InvalidFormat);
    }
    // The log is still open, so its text must be flushed before it is read back.
    std::fflush(log.get());
    const Bytes text = ReadFile(folder / "log");
    // The pattern has to match the whole text, so a second line from the second failure would
    // break it.
    EXPECT_THAT(std::string(text.begin(), text.end()),
                testing::MatchesRegex("CODEC_ERROR_INVALID_FORMAT[^\n]*\n"));
}

TEST_F(EncoderTest, ANewQualityIsScaledToThePrecisionOfTheLastFrame) {
    // Frames without a level of their own leave the tables as they find them.
    quality = {};
    Encoder encoder = MakeEncoder();
    // Both rounds set the same level. The first comes before any frame and gives 32; the second
    // knows the precision of the frame just encoded and gives 128, four times as much, or two more
    // bits.
    for (const int expected : {32, 128}) {
        encoder.SetEncoderQuality({1});
        EXPECT_EQ(ParsedSample(Encode(encoder)).bands[7].tags.at(Tag::BandQuantization), expected);
    }
}

TEST_F(EncoderTest, TakesCustomQuantisers) {
    CustomQuantisers custom;
    custom.luma.fill(3);
    custom.bandCoding[12] = 0x20;
    Encoder encoder = MakeEncoder();
    const ParsedSample sample(Encode(encoder, {.customQuantisers = &custom}));
    // The custom 3 is scaled by four to 12 as well.
    EXPECT_EQ(sample.bands[8].tags.at(Tag::BandQuantization), 12);
    // The 2 is the upper half of the byte 0x20 set above.
    EXPECT_EQ(sample.bands[8].tags.at(Tag::BandCodingMode), 2);
    // Band 18 is the same band in the second channel, 10 further on, which the luma table does not
    // reach.
    EXPECT_EQ(sample.bands[18].tags.at(Tag::BandQuantization), 1);
}

TEST_F(EncoderTest, AppendsAThumbnailOfTheFinishedSample) {
    Encoder encoder = MakeEncoder();
    const auto thumbnail = [](std::span<const uint8_t> sample, std::span<uint8_t> room, int mode) {
        // The callback must be handed a complete sample, with 30 bands. It returns the number of
        // bytes it put into the room.
        EXPECT_EQ(ParsedSample(sample).bands.size(), 30);
        std::fill_n(room.begin(), 4, mode);
        return size_t{4};
    };
    // The callback is passed here too, but without a mode nothing is appended, so this size marks
    // where the thumbnail starts in the second sample.
    const size_t plainSize = Encode(encoder, {.createThumbnail = thumbnail}).size();
    const Bytes sample = Encode(encoder, {.thumbnailMode = 2, .createThumbnail = thumbnail});
    EXPECT_THAT(std::span(sample).subspan(plainSize), ElementsAre(2, 2, 2, 2));
}

TEST_F(EncoderTest, PreviewsTheGroupBefore) {
    Encoder encoder = MakeEncoder(2);
    // A quarter of the frame in each direction, three bytes per pixel, preset to 7 so that an
    // untouched buffer shows.
    Bytes preview(12 * 6 * 3, 7);
    // Frame 1 writes nothing. Frame 2 completes the first group, but there is none before it, so
    // the preview is black. Frame 4 completes the second group and shows the white first one as
    // 254.
    for (const int expected : {7, 0, 0, 254}) {
        Encode(encoder, {.debugPreview = preview});
        EXPECT_THAT(preview, testing::Each(expected));
    }
}

TEST_F(EncoderTest, WritesAPreviewFileOfAnyWidth) {
    WaveletImage grey = CreateWaveletImage(nullptr, 2049, 1);
    // Two pixels share a chroma sample, so the last of 2049 pixels has none of its own: 2048 / 2 =
    // 1024 is one past the end.
    WaveletImage red = CreateWaveletImage(nullptr, 1024, 1);
    std::fill_n(grey.bands[0], grey.width, 128);
    std::fill_n(red.bands[0], red.width, 160);
    WriteDebugPreview({grey, red, grey, 0}, folder.Path());
    const Bytes file = ReadFile(folder / "Preview2049x1.ppm");
    EXPECT_EQ(std::string(file.begin(), file.end() - 3 * 2049),
              "P6\n# CREATOR: VOR\n2049 1\n255\n");
    // This is that last pixel. Luma gives 1.164 * (128 - 16) = 130, red chroma adds 1.596 * 32 =
    // 51 to red and takes 0.813 * 32 = 26 from green.
    EXPECT_THAT(std::span(file).last(3), ElementsAre(181, 104, 130));
}

TEST(ViewSettings, ComeFromTheTuplesInOrder) {
    using testing::FieldsAre;
    using enum ViewPacking;
    const auto read = [](std::initializer_list<std::pair<uint32_t, uint32_t>> words) {
        return ReadViewSettings({.frameMetadata = Tuples(words)});
    };
    constexpr uint32_t kActive = TupleCode("CACT");
    constexpr uint32_t kMix = TupleCode("CMIX");
    EXPECT_THAT(read({{kActive, 2}}), FieldsAre(true, 1, 1, 0, false, None, 0));
    // The low half of the kMix word picks the packing: 2 gives SideBySide here, while 5 in the
    // next case gives None and leaves the second field at 1.
    EXPECT_THAT(read({{kActive, 3}, {TupleCode("CMVL"), 0x10001}, {kMix, 0x20002}}),
                FieldsAre(true, 2, 0, 0, true, SideBySide, 3));
    EXPECT_THAT(read({{kActive, 3}, {kMix, 0x20005}}), FieldsAre(true, 1, 0, 0, false, None, 0));
}

TEST(FrameStamper, AdvancesOnlyWhatRepeats) {
    const struct {
        const char* timecode;
        uint32_t rate;
        const char* third;
    } cases[] = {{"", 0, "13:59:59:02"},
                 {"01:59:59:24", 25, "02:00:00:01"},
                 {"01:00:00:00", 60, "01:00:00:00"},
                 {"short", 0, "short"}};
    // Years count from 1900 and months from 0, so 126 and the unset month mean January 2026.
    const std::tm now = {.tm_sec = 59, .tm_min = 59, .tm_hour = 13, .tm_mday = 2, .tm_year = 126};
    for (const auto& test : cases) {
        EncoderMetadata metadata;
        AddMetadataTuple(metadata.globalMetadata, TupleCode("TIMC"), test.timecode);
        AddMetadataTuple(metadata.frameMetadata, TupleCode("TIMB"), TupleType::Unsigned, test.rate);
        AddMetadataTuple(metadata.frameMetadata, TupleCode("UFRM"), TupleType::Unsigned, 40);
        FrameStamper stamper;
        // The first call keeps or fills in the values and the next two advance them, so 40 becomes
        // 42. An empty timecode starts from the time of day at frame 00. At a rate of 25, frame 24
        // rolls over into 02:00:00:00. The rate of 60 and the malformed text leave the timecode
        // alone.
        for (int i = 0; i < 3; ++i) stamper.UpdateFrameMetadata(metadata, now);
        EXPECT_EQ(FindMetadataTuple(metadata.globalMetadata, TupleCode("TIMC"))->Text(),
                  test.third);
        EXPECT_EQ(FindMetadataTuple(metadata.globalMetadata, TupleCode("DATE"))->Text(),
                  "2026-01-02");
        EXPECT_EQ(FindMetadataTuple(metadata.frameMetadata, TupleCode("UFRM"))->Word(), 42);

        // A number that differs from the one last stamped is taken as the caller's own and is not
        // advanced.
        AddMetadataTuple(metadata.frameMetadata, TupleCode("UFRM"), TupleType::Unsigned, 90);
        stamper.UpdateFrameMetadata(metadata, now);
        EXPECT_EQ(FindMetadataTuple(metadata.frameMetadata, TupleCode("UFRM"))->Word(), 90);
    }
}

}  // namespace
}  // namespace ZARN::Codec
