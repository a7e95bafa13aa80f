/*
 * Checks what the encoder writes by encoding painted pictures, parsing the samples and comparing
 * them, mostly with a second encoding that must give the same bands. Pairs differ in pixel layout,
 * pitch, padding, views or grouping, so that only the property under test can make their bands
 * differ. Band equality looks at the coded data alone, which lets pictures with different tags,
 * such as another height, still match. Fixed sizes and checksums pin the format itself, and the
 * last tests cover samples that store the picture uncompressed.
 */
#include <gmock/gmock.h>

#include "codec/encoder/encoder.h"
#include "codec/format/crc32.h"
#include "parsed_sample.h"
#include "support/odhd/encoding.h"

namespace ZARN::Codec {
namespace {

using namespace Testing;
using Format = ODHD_EncodedFormat;
using Flags = ODHD_EncodeFlags;
using Tag = BitstreamTag;
using testing::ElementsAre;

// The encoded bytes are gone when this returns. That is fine for bands, which own their data, but
// a payload would point into freed memory, so tests of payloads keep the bytes in a variable.
std::vector<ParsedSample::Band> BandsOf(const HostFrame& frame, const EncodeOptions& options = {}) {
    return ParsedSample(EncodePicture(frame, options)).bands;
}

EncoderMetadata Tuples(std::initializer_list<std::pair<uint32_t, uint32_t>> words) {
    EncoderMetadata metadata;
    for (const auto& [code, value] : words) {
        AddMetadataTuple(metadata.globalMetadata, code, TupleType::Unsigned, value);
    }
    return metadata;
}

/// The same picture with rows further apart.
HostFrame Spread(const HostFrame& frame) {
    // BYR5 is moved in blocks of two rows, the other layouts row by row. The loop below ends only
    // on an exact hit, so the picture must be a whole number of such blocks.
    const ptrdiff_t step = frame.pitch * (frame.fourcc == FourccOf("BYR5") ? 2 : 1);
    HostFrame spread = {frame.width, frame.height, frame.fourcc, frame.pitch + 7};
    for (auto row = frame.bytes.begin(); row != frame.bytes.end(); row += step) {
        // Padding goes between blocks and not after the last, so a reader that assumes a full
        // pitch for the final row runs off the buffer. A BYR5 block covers two pitches and
        // therefore gets 7 * 2 = 14 bytes.
        if (!spread.bytes.empty()) {
            spread.bytes.resize(spread.bytes.size() + 7 * step / frame.pitch);
        }
        spread.bytes.insert(spread.bytes.end(), row, row + step);
    }
    return spread;
}

TEST(EncodedSample, HasTheKnownBytes) {
    const struct {
        HostFrame frame;
        size_t size;
        uint32_t crc;
    } cases[] = {
        {Paint("BGRa", 64, 32,
               [](int, int) {
                   return Rgba8{255, 255, 255};
               }),
         3040, 0x7674BE69},
        {Paint("BGRa", 240, 100, RampsAndCheckers), 18164, 0xFCA9AB83},
    };
    for (const auto& test : cases) {
        EncodedBytes sample = EncodePicture(test.frame);
        // The size has to be right before the fill, which writes to bytes 104 to 195.
        ASSERT_EQ(sample.size(), test.size);
        std::fill_n(sample.begin() + 104, 92, 0);  // The GUID and the time.
        EXPECT_EQ(Crc32(sample), test.crc);
    }
}

TEST(EncodedSample, EveryInputIsReadWithinItsRowsAndLeftAlone) {
    for (const std::string_view code : kInputCodes) {
        SCOPED_TRACE(code);
        const HostFrame frame = Paint(code, 80, 100, DetailedScene);
        const Format format = code.starts_with("BYR") ? Format::Bayer : Format::Yuv422;
        // The second value asks for uncompressed storage, so the rows are also read on the path
        // that copies them into a payload.
        for (const uint32_t quality : {0x3, 0x1003}) {
            const EncodeOptions options = {.format = format, .quality = quality};
            const EncodedBytes bytes = EncodePicture(frame, options);
            const ParsedSample sample(bytes);
            // A Bayer picture is counted in cells of two by two pixels, so 100 rows give a height
            // of 50.
            EXPECT_EQ(sample.Value(Tag::DisplayHeight), format == Format::Bayer ? 50 : 100);
            if (code == "av28") continue;  // It has no pitch.
            const EncodedBytes spreadBytes = EncodePicture(Spread(frame), options);
            const ParsedSample spread(spreadBytes);
            // A sample holds either bands or a payload, so both are compared and the one that is
            // absent matches as empty.
            EXPECT_TRUE(spread.bands == sample.bands);
            EXPECT_TRUE(std::ranges::equal(spread.payload, sample.payload));
        }
        // Painting is repeatable, so a fresh copy shows whether encoding has written to its input.
        EXPECT_TRUE(frame.bytes == Paint(code, 80, 100, DetailedScene).bytes);
    }
}

TEST(EncodedSample, OnePictureGivesTheSameChannelsInEveryLayout) {
    const struct {
        Format format;
        Flags flags;
        std::vector<std::string_view> codes;
    } cases[] = {
        {Format::Yuv422, Flags::None, {"BGRa", "BGRA", "RG24"}},
        {Format::Yuv422, Flags::Bt601 | Flags::StudioRgb, {"BGRa", "RG24"}},
        {Format::Yuv422, Flags::None, {"2vuy", "YUY2"}},
        {Format::Yuv422, Flags::Interlaced, {"2vuy", "YUY2"}},
        {Format::Yuv422, Flags::None, {"v210", "YU64", "av16", "a106", "av28"}},
        {Format::Yuv422, Flags::None, {"RG30", "r210", "AR10", "AB10", "DPX0"}},
        {Format::Yuv422, Flags::None, {"RG48", "RG64", "b64a"}},
        {Format::Rgb444, Flags::None, {"RG30", "r210", "AR10", "AB10", "DPX0"}},
        {Format::Rgb444, Flags::None, {"BGRa", "BGRA", "RG24"}},
        {Format::Rgb444, Flags::None, {"RG48", "RG64"}},
        {Format::Rgba4444, Flags::None, {"BGRa", "BGRA"}},
        {Format::Bayer, Flags::None, {"BYR4", "BYR5"}},
    };
    for (const auto& test : cases) {
        const auto bands = [&](std::string_view code) {
            return BandsOf(Paint(code, 96, 44, Noise),
                           {.format = test.format,
                            .flags = test.flags,
                            .metadata = Tuples({{TupleCode("PCRV"), 1}})});
        };
        const auto expected = bands(test.codes[0]);
        // Without a lower bound, samples with no bands at all would compare equal and pass.
        // Layouts are compared only within one row of the table.
        EXPECT_GE(expected.size(), 30);
        for (const std::string_view code : test.codes) EXPECT_TRUE(bands(code) == expected) << code;
    }
}

TEST(EncodedSample, TheLastRowsOfAPaddedPictureAreKept) {
    // Row 26 is the last of 27, and rows 27 to 31 repeat it. Encoding 27 rows must therefore give
    // the same bands as encoding these 32, which is what the encoder's own padding has to produce.
    const auto repeated = [](int x, int y) { return Noise(x, std::min(y, 26)); };
    const struct {
        std::string_view code;
        EncodeOptions options;
    } cases[] = {{"DPX0", {.format = Format::Rgb444}},
                 {"RG24", {.format = Format::Rgb444}},
                 {"BGRA", {.format = Format::Rgba4444}},
                 {"av28", {}},
                 {"v210", {.flags = Flags::Interlaced}}};
    for (const auto& test : cases) {
        EXPECT_TRUE(BandsOf(Paint(test.code, 48, 27, Noise), test.options) ==
                    BandsOf(Paint(test.code, 48, 32, repeated), test.options))
            << test.code;
    }
}

TEST(EncodedSample, ANegativePitchNamesTheSameRowsFromTheOtherEnd) {
    for (const auto& [code, format] :
         {std::pair{"BGRa", Format::Yuv422}, {"av28", Format::Yuv422}, {"BYR4", Format::Bayer}}) {
        const HostFrame frame = Paint(code, 48, 48, Noise);
        const OwnedPool pool = StartPool(frame, {.format = format});
        // The pointer names row 47, the last one, and the pitch leads back towards row 0. The
        // bands must equal those of the frame passed in the plain way, so the picture is not
        // turned over.
        ODHD_SubmitFrame(pool.get(), 0, &frame.bytes[47 * frame.pitch], -frame.pitch);
        EXPECT_TRUE(ParsedSample(TakeSample(pool.get()).bytes).bands ==
                    BandsOf(frame, {.format = format}));
    }
}

TEST(EncodedSample, GroupsLagOneFrameOnAnyNumberOfWorkers) {
    const std::vector<HostFrame> frames(6, Paint("YUY2", 48, 24, DetailedScene));
    std::vector<int> types;
    for (const EncodedBytes& sample :
         EncodePictures(frames, {.flags = Flags::GroupsOfTwo, .workers = 4})) {
        const ParsedSample parsed(sample);
        types.push_back(parsed.Value(Tag::TypeOfSample).value());
        EXPECT_EQ(parsed.bands.size(), types.back() == 2 ? 3 * 18 : 0);
    }
    // A pair can be coded only once its second frame is there. Samples 1, 3 and 5 thus carry 3 *
    // 18 = 54 bands each, for two frames, and the samples between them carry none.
    EXPECT_THAT(types, ElementsAre(7, 2, 1, 2, 1, 2));
}

TEST(EncodedSample, EachViewOfAStereoGroupIsCodedAsIfItWereAlone) {
    const auto stream = [](int height, int top) {
        std::vector<HostFrame> frames;
        for (const int time : {0, 1}) {
            // The picture moves by one pixel between the two frames, so the group has a difference
            // in time to code. `top` selects which rows of the same noise a view shows.
            frames.push_back(
                Paint("BGRa", 48, height, [=](int x, int y) { return Noise(x + time, y + top); }));
        }
        return frames;
    };
    EncodeOptions options = {.flags = Flags::GroupsOfTwo};
    // Index 1 is the sample that carries the group; the one before it has no bands.
    auto expected = ParsedSample(EncodePictures(stream(24, 0), options)[1]).bands;
    const auto right = ParsedSample(EncodePictures(stream(24, 24), options)[1]).bands;
    expected.insert(expected.end(), right.begin(), right.end());

    options.views = 2;
    // One picture of 48 rows holds both views: rows 0 to 23 match the first stream and rows 24 to
    // 47 the second.
    const EncodedBytes sample = EncodePictures(stream(48, 0), options)[1];
    const ParsedSample stereo(sample);
    EXPECT_TRUE(stereo.bands == expected);
    // The tags are written once for each view, and both views bear the same frame number.
    EXPECT_THAT(stereo.values.at(Tag::SecondViewOnly), ElementsAre(0, 1));
    EXPECT_THAT(stereo.values.at(Tag::FrameNumber), ElementsAre(1, 1));
    EXPECT_EQ(sample.size() % 16, 0);
}

TEST(EncodedSample, ASecondViewFollowsTheGapAndThereIsNoThird) {
    HostFrame frame = Paint("BGRa", 48, 58, Noise);
    // The buffer keeps its 58 rows, which are 24 for one view, a gap of 10 and 24 for the other.
    // The height now describes a single view.
    frame.height = 24;
    const auto bands =
        BandsOf(frame, {.metadata = Tuples({{TupleCode("VCHN"), 3}, {TupleCode("VCGP"), 10}})});
    // Three views are asked for, but 60 bands are two views of 30. A third would begin at row 68,
    // beyond the buffer.
    ASSERT_EQ(bands.size(), 60);
    const auto second =
        BandsOf(Paint("BGRa", 48, 24, [](int x, int y) { return Noise(x, y + 34); }));
    EXPECT_TRUE(std::equal(second.begin(), second.end(), bands.begin() + 30));
}

TEST(EncodedSample, InterleavedViewsAreStackedOddRowsFirst) {
    const EncodedBytes sample =
        EncodePicture(Paint("BGRa", 48, 26, Noise),
                      {.metadata = Tuples({{TupleCode("CACT"), 3}, {TupleCode("CMIX"), 3}})});
    // Of 26 rows, the upper 13 are rows 1, 3 to 25 and the lower 13 are rows 0, 2 to 24. Row 12 of
    // the stack is thus row 25 of the picture, and row 13 is row 0.
    const auto stacked = [](int x, int y) { return Noise(x, y < 13 ? 2 * y + 1 : 2 * (y - 13)); };
    EXPECT_TRUE(ParsedSample(sample).bands == BandsOf(Paint("BGRa", 48, 26, stacked)));
    EXPECT_EQ(TupleWord(sample, TupleCode("PF3D")), 1);
    EXPECT_EQ(TupleWord(sample, TupleCode("VCHN")), 1);
}

TEST(EncodedSample, UncompressedPayloads) {
    const struct {
        std::string_view code, storedAs;
        Format format;
    } cases[] = {{"v210", "v210", Format::Yuv422}, {"DPX0", "DPX0", Format::Rgb444},
                 {"r210", "DPX0", Format::Rgb444}, {"AB10", "DPX0", Format::Rgb444},
                 {"BYR5", "BYR5", Format::Bayer},  {"BYR4", "BYR5", Format::Bayer}};
    for (const auto& test : cases) {
        SCOPED_TRACE(test.code);
        const HostFrame frame = Paint(test.code, 96, 50, Noise);
        EncodeOptions options = {
            .format = test.format, .quality = 0x1003, .metadata = Tuples({{TupleCode("PCRV"), 1}})};
        const EncodedBytes sample = EncodePicture(frame, options);
        const std::span<const uint8_t> payload = ParsedSample(sample).payload;
        // The payload must be byte for byte what painting in the stored layout gives, so r210 and
        // AB10 are converted to DPX0, and BYR4 to BYR5.
        EXPECT_TRUE(std::ranges::equal(payload, Paint(test.storedAs, 96, 50, Noise).bytes));
        EXPECT_EQ((payload.data() - sample.data()) % 16, 0);
    }
}

TEST(EncodedSample, MayEndWhereItsPayloadWouldBegin) {
    const HostFrame frame = Paint("DPX0", 96, 50, Noise);
    const auto encode = [&](uint32_t quality) {
        // The encoder is used directly because the pool refuses the quality 0x3003.
        Encoder encoder({.width = frame.width,
                         .height = frame.height,
                         .pixelFormat = PixelFormatFromFourcc(frame.fourcc),
                         .quality = {quality}});
        EncodedBytes sample(1 << 16);
        BitstreamWriter writer(sample);
        EXPECT_EQ(encoder.EncodeSample({frame.bytes.data(), frame.pitch, {quality}}, writer),
                  CodecStatus::Ok);
        sample.resize(BitstreamByteCount(writer));
        return sample;
    };
    const EncodedBytes whole = encode(0x1003);
    const std::span<const uint8_t> payload = ParsedSample(whole).payload;
    ASSERT_TRUE(std::ranges::equal(payload, frame.bytes));
    // The shorter sample must stop exactly at the offset where the payload starts in the whole
    // one, so that a payload kept elsewhere could be put back behind it.
    EXPECT_EQ(std::ssize(encode(0x3003)), payload.data() - whole.data());
}

TEST(EncodedSample, OnlySingleFramesWithAPayloadAreStoredUncompressed) {
    for (const auto& [code, flags] :
         {std::pair{"BGRa", Flags::None}, {"DPX0", Flags::None}, {"v210", Flags::GroupsOfTwo}}) {
        const std::vector<HostFrame> frames(2, Paint(code, 48, 24, DetailedScene));
        // All three ask for uncompressed storage and must fall back to bands with quality 6. The
        // second sample is checked because the first of a group has no bands.
        const ParsedSample sample(EncodePictures(frames, {.flags = flags, .quality = 0x1003})[1]);
        EXPECT_FALSE(sample.bands.empty()) << code;
        EXPECT_EQ(sample.Value(Tag::QualityLow), 6);
    }
}

TEST(EncodedSample, ALowerRateMixesBothKinds) {
    const std::vector<HostFrame> frames(160, Paint("v210", 48, 24, DetailedScene));
    const auto stored = std::ranges::count_if(
        EncodePictures(frames, {.quality = 0x403}),
        [](const EncodedBytes& sample) { return ParsedSample(sample).bands.empty(); });
    // Between a tenth and four tenths of the 160 frames must be stored. The bounds fix the share
    // and not which frames are chosen.
    EXPECT_THAT(stored, testing::AllOf(testing::Gt(16), testing::Lt(64)));
}

}  // namespace
}  // namespace ZARN::Codec
