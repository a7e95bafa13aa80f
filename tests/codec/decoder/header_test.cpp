// What is learnt and decided from a sample's header.

#include "codec/decoder/sample/sample_info.h"
#include "codec/decoder/sample_plan.h"
#include "codec/format/bitstream_writer.h"
#include "fixtures.h"

namespace ZARN::Codec {
namespace {

using Tag = BitstreamTag;
using Words = std::vector<std::pair<Tag, uint32_t>>;

EncodedBytes SampleOf(const Words& words) {
    // One word for each pair, so the buffer ends with the last pair and has no trailer.
    EncodedBytes sample(kWordSize * words.size());
    BitstreamWriter writer(sample);
    for (const auto& [tag, value] : words) BitstreamWriteTagValue(writer, tag, value);
    return sample;
}

TEST(SampleSummary, DescribesBothViewsWithoutDecoding) {
    EncodeOptions options = OptionsFor("BYR4");
    options.views = 2;
    // Two views are handed in as one picture, one above the other, so 104 painted rows make a
    // height of 52.
    const EncodedBytes sample = EncodePicture(Paint("BYR4", 64, 2 * 52, Flat({})), options);
    SampleInfo info;
    ASSERT_TRUE(ParseSampleHeader(sample, info, ParseFlags::ThreeLowpassBands));
    EXPECT_EQ(
        std::tuple(info.width, info.height, info.viewCount, info.pixelFormat, info.encodedFormat),
        std::tuple(64, 52, 2, Format::Byr4, EncodedFormat::Bayer));
    EXPECT_TRUE(info.keyFrame && info.singleFrame && info.tag68Flag && !info.uncompressed);
    EXPECT_GT(info.secondSampleOffset, info.lowpassOffsets[2]);
    // Both views are the same flat picture and encode alike, so a band lies as far into the second
    // view as into the first.
    EXPECT_EQ(info.secondLowpassOffsets[2], info.secondSampleOffset + info.lowpassOffsets[2]);

    // `info` still holds the results of the first parse, so the zeros show that a parse clears
    // what it was not asked to find.
    ASSERT_TRUE(
        ParseSampleHeader(sample, info, ParseFlags::OneLowpassBand | ParseFlags::FirstViewOnly));
    EXPECT_TRUE(info.lowpassOffsets[0] != 0 && info.lowpassOffsets[1] == 0);
    EXPECT_EQ(info.secondSampleOffset, 0);

    ASSERT_TRUE(ParseSampleHeader(sample, info));
    EXPECT_EQ(std::tuple(info.width, info.height, info.lowpassOffsets[0]), std::tuple(64, 52, 0));
}

TEST(SampleSummary, MakesWhatItCanOfBareWords) {
    // Without a frame size, eight times the first lowpass size stands in: 90 * 8 = 720 and 68 * 8
    // = 544. The later width of 45 does not change that. With transform 1 the same words fail with
    // error 62.
    const auto sizedByLowpass = [](uint32_t transform) -> Words {
        return {{Tag::TypeOfSample, 1},
                {Tag::TransformType, transform},
                {Tag::LowpassWidth, 90},
                {Tag::LowpassHeight, 68},
                {Tag::LowpassWidth, 45}};
    };
    // The coded size of a mosaic counts cells, so 960 gives 1920. Twice 544 is 1088, which is
    // reported as 1080.
    const Words mosaic = {{Tag::TypeOfSample, 9},  {Tag{300}, 0},
                          {Tag::FrameWidth, 960},  {Tag::FrameHeight, 544},
                          {Tag::InputFormat, 104}, {Tag::EncodedFormat, 2}};
    struct Case {
        Words words;
        bool parses;
        int error, width = 0, height = 0;
    };
    for (const Case& c :
         {Case{{}, false, 259}, Case{{{Tag::FrameWidth, 9}}, false, 0},
          Case{{{Tag::TypeOfSample, 5}}, false, 37}, Case{sizedByLowpass(2), true, 0, 720, 544},
          Case{sizedByLowpass(1), false, 62}, Case{mosaic, true, 0, 1920, 1080}}) {
        SampleInfo info;
        EXPECT_EQ(ParseSampleHeader(SampleOf(c.words), info, ParseFlags::ThreeLowpassBands),
                  c.parses);
        EXPECT_EQ(static_cast<int>(info.error), c.error);
        if (!c.parses) continue;
        EXPECT_EQ(std::pair(info.width, info.height), std::pair(c.width, c.height));
    }
    // The parse above went on past tag 300 to reach the frame size, while this search stops there,
    // so it can find just the words that come earlier.
    EXPECT_EQ(FindSampleTag(SampleOf(mosaic), Tag::TypeOfSample), 9);
    EXPECT_FALSE(FindSampleTag(SampleOf(mosaic), Tag::FrameWidth)) << "a search ends at tag 300";
}

TEST(SamplePlan, ChoosesTheColourSpace) {
    using enum ColorSpaceFlags;
    using enum EncodedFormat;
    struct Case {
        EncodedFormat format;
        int width, height;
        ColorSpaceFlags stored, decoders, metadatas, expected;
    };
    // The cases run from the weakest rule to the strongest. Size decides first, 576 rows giving
    // Bt601 and 577 giving Bt709, though a mosaic gets Bt709 even when small. The decoder's choice
    // beats the size, the stored matrix beats the decoder's, and the metadata beats the stored
    // one. StudioRgb is kept apart from the matrix: the decoder's is carried over even where its
    // Bt709 loses.
    for (const Case& c :
         {Case{Yuv422, 720, 576, None, None, None, Bt601},
          Case{Yuv422, 720, 577, None, None, None, Bt709},
          Case{Bayer, 368, 288, None, None, None, Bt709},
          Case{Yuv422, 720, 576, None, Bt709, None, Bt709},
          Case{Yuv422, 1920, 1080, Bt601, Bt709 | StudioRgb, None, Bt601 | StudioRgb},
          Case{Rgb444, 1920, 1080, StudioRgb, None, None, Bt709 | StudioRgb},
          Case{Yuv422, 1920, 1080, Bt709, None, Bt601, Bt601}}) {
        SampleHeader header{.width = c.width, .height = c.height, .encodedFormat = c.format};
        header.colorSpace = c.stored;
        ActiveMetadata metadata;
        metadata.metadataColorSpaceFlags = c.metadatas;
        EXPECT_EQ(ColorSpaceOf(header, c.decoders, metadata), c.expected) << c.width;
    }
}

TEST(SamplePlan, TakesTheAspectOfThePictureAtFullSize) {
    ActiveMetadata metadata;
    metadata.pixelRatio = {4, 3};
    // Each size leads back to 1920 by 1080: Half doubles both sides, Lowpass takes them eight
    // times, and HalfWidth doubles the width alone. That is 16:9, which pixels of 4:3 turn into
    // 64:27. Default metadata counts as square pixels.
    for (const OutputDescription& output :
         {OutputDescription{960, 540, Format::Bgra8, Resolution::Half},
          OutputDescription{240, 135, Format::Bgra8, Resolution::Lowpass},
          OutputDescription{960, 1080, Format::Bgra8, Resolution::HalfWidth}}) {
        EXPECT_EQ(AspectOf(output, {}, metadata), (AspectRatio{64, 27}));
        EXPECT_EQ(AspectOf(output, {}, {}), (AspectRatio{16, 9}));
    }
}

TEST(SamplePlan, EnablesTheStagesThatNothingRulesOut) {
    struct Case {
        uint32_t flags, allowed, expected;
    };
    // With neither flags nor allowed stages the result is 0x1E02, and flags alone stand as they
    // are, like 0x104. Where both are given, 0x7 against 0x303 loses bit 0x4, which is not
    // allowed, and gains 0x200 but not 0x100.
    for (const Case& c : {Case{0, 0, 0x1E02}, Case{0x104, 0, 0x104}, Case{0, 0x5, 0x1E05},
                          Case{0x7, 0x303, 0x203}, Case{0, 0x303, 0x303}}) {
        ColorParameters parameters;
        parameters.processingFlags = c.flags;
        // The allowed stages travel in `defaultColorSpace`, whatever its name suggests.
        parameters.defaultColorSpace = c.allowed;
        EnableProcessingStages(parameters);
        EXPECT_EQ(parameters.processingFlags, c.expected) << c.flags << ' ' << c.allowed;
    }
}

}  // namespace
}  // namespace ZARN::Codec
