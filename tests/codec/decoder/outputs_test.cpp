#include "codec/decoder/sample/sample_info.h"
#include "codec/encoder/encoder.h"
#include "codec/pixel/samples.h"
#include "fixtures.h"

namespace ZARN::Codec {
namespace {

using enum CodecPixelFormat;

constexpr Resolution kResolutions[] = {Resolution::Full, Resolution::Half, Resolution::Quarter,
                                       Resolution::Lowpass};

constexpr Format kOutputs[] = {CbYCrY8,
                               YCbYCr8,
                               YCrYCb8,
                               Bgr8,
                               WithTopDownBit(Bgr8),
                               Bgra8,
                               WithTopDownBit(Bgra8),
                               Bgra8TopDown,
                               Bgra8Host,
                               V210,
                               Yu64,
                               YuvRowPlanar16,
                               Yuv420SemiPlanar8,
                               Yuv420Planar8,
                               Argb16,
                               AYCbCr8,
                               CbYCrA8,
                               Avu8,
                               Av16,
                               Av28,
                               A214,
                               A106,
                               Rgb16,
                               Rgba16,
                               Rg30,
                               R210,
                               Ar10,
                               Ab10,
                               Rgb13,
                               Dpx0,
                               Rgba13};

struct Source {
    const char* name;
    std::string_view code;
    ODHD_EncodeFlags flags = ODHD_EncodeFlags::None;
    uint32_t quality = 3;
};

class EveryOutput : public testing::TestWithParam<Source> {};

TEST_P(EveryOutput, ShowsTheBarsAtEveryResolution) {
    // An eighth of this width is no multiple of 4, 6 or 8.
    constexpr int kWidth = 464;
    constexpr int kHeight = 96;
    EncodeOptions options = OptionsFor(GetParam().code);
    options.flags = GetParam().flags;
    options.quality = GetParam().quality;
    const HostFrame frame = Paint(GetParam().code, kWidth, kHeight, Bars(kWidth, kHeight));
    const EncodedBytes sample = Testing::EncodePictures(std::vector(2, frame), options).back();

    for (const Resolution resolution : kResolutions) {
        for (const Format format : kOutputs) {
            SCOPED_TRACE(testing::Message() << "resolution " << static_cast<int>(resolution)
                                            << ", format " << static_cast<uint32_t>(format));
            TestDecoder decoder(kWidth, kHeight, format, resolution);
            decoder.state.colorSpace = ColorSpaceFlags::Bt709;
            const bool refused = std::string_view(GetParam().name).starts_with("Rgb") &&
                                 GetParam().quality != kUncompressed &&
                                 resolution == Resolution::Full &&
                                 (format == YCrYCb8 || format == Yuv420Planar8);
            ASSERT_EQ(decoder.Decode(sample), refused ? CodecStatus::InvalidFormat : kOk);
            if (!refused) {
                EXPECT_TRUE(ShowsBars(decoder));
            }
        }
        for (const Format format : {Float4, Argb8TopDown, Bayer101, Byr5, Rgb13Blocks}) {
            EXPECT_EQ(TestDecoder(kWidth, kHeight, format, resolution).Decode(sample),
                      CodecStatus::InvalidFormat);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Decoder, EveryOutput,
                         testing::Values(Source{"Yuv", "v210"},
                                         Source{"Interlaced", "YUY2", ODHD_EncodeFlags::Interlaced},
                                         Source{"Group", "YUY2", ODHD_EncodeFlags::GroupsOfTwo},
                                         Source{"Rgb", "RG48"}, Source{"Rgba", "b64a"},
                                         Source{"Bayer", "BYR4"},
                                         Source{"YuvPayload", "v210", {}, kUncompressed},
                                         Source{"RgbPayload", "r210", {}, kUncompressed},
                                         Source{"BayerPayload", "BYR5", {}, kUncompressed}),
                         [](const auto& info) { return info.param.name; });

TEST(Outputs, AQuarterOfAGroupTellsItsFramesApart) {
    const std::vector frames = {Paint("v210", 96, 48, Flat({200, 0, 0})),
                                Paint("v210", 96, 48, Flat({0, 0, 200})),
                                Paint("v210", 96, 48, Flat({}))};
    const auto samples = Testing::EncodePictures(frames, {.flags = ODHD_EncodeFlags::GroupsOfTwo});
    for (const Resolution resolution : {Resolution::Half, Resolution::Quarter}) {
        TestDecoder decoder(96, 48, Rgb16, resolution);
        ASSERT_EQ(decoder.Decode(samples[1]), kOk);
        EXPECT_TRUE(Near(PixelOf(decoder, 5, 5), {200, 0, 0, 255}, 6));
        ASSERT_EQ(decoder.Decode(samples[2]), kOk);
        EXPECT_TRUE(Near(PixelOf(decoder, 5, 5), {0, 0, 200, 255}, 6));
    }
}

TEST(Outputs, AlphaSurvivesEveryResolutionAndTheImageStage) {
    // An odd eighth of the width.
    const auto red = [](int x, int) {
        return Rgba8{255, 0, 0, std::array<uint8_t, 3>{0, 128, 255}[x / 40]};
    };
    for (const Tuples& tuples : {Tuples(), Tuples().Word("CHFP", 2).Float("EXPS", 1.01F)}) {
        const EncodedBytes sample =
            EncodePicture(Paint("b64a", 120, 48, red), With(tuples, OptionsFor("b64a")));
        for (const Resolution resolution : kResolutions) {
            for (const Format format : {Bgra8, Argb16, Rgba16, Rgba13}) {
                TestDecoder decoder(120, 48, format, resolution);
                ASSERT_EQ(decoder.Decode(sample), kOk);
                for (const int x : {20, 60, 100}) {
                    EXPECT_TRUE(Near(PixelOf(decoder, x * decoder.Width() / 120, 2),
                                     ColourOf(red(x, 0)), 3));
                }
            }
        }
    }
}

TEST(Outputs, ANegativePitchTurnsThePictureOver) {
    const EncodedBytes sample = EncodePicture(Paint("YUY2", 96, 48, Bars(96, 48)));
    TestDecoder decoder(96, 48, Rgb16);
    decoder.pitch = -decoder.pitch;
    ASSERT_EQ(decoder.Decode(sample), kOk);
    EXPECT_TRUE(Near(PixelOf(decoder, 8, 47), {230, 230, 230, 255}, 6));
}

TEST(Payloads, ReturnBitForBitUnlessTheyAreShort) {
    for (const std::string_view code : {"DPX0", "AR10", "v210"}) {
        const HostFrame frame = Paint(code, 96, 50, Testing::Noise);
        EncodeOptions options = OptionsFor(code);
        options.quality = kUncompressed;
        EncodedBytes sample = EncodePicture(frame, options);
        TestDecoder decoder(96, 50, PixelFormatFromFourcc(frame.fourcc));
        ASSERT_EQ(decoder.Decode(sample), kOk);
        EXPECT_TRUE(decoder.frame == frame.bytes) << code;

        // Keep half of the payload, and the trailer.
        const auto start =
            sample.end() - std::ssize(*FindSampleTagData(sample, BitstreamTag::UncompressedChunk));
        const auto half = static_cast<uint32_t>(frame.bytes.size() / 2);
        StoreWord(
            &*start, -1,
            __builtin_bswap32(TagWord::LongChunk(BitstreamTag::UncompressedChunk, half / 4).bits));
        sample.erase(start, start + half);
        EXPECT_EQ(decoder.Decode(sample), CodecStatus::Bitstream);
    }
}

TEST(Payloads, ARawPictureIsGradedLikeASample) {
    const HostFrame frame = Paint("RG24", 30, 12, Bars(30, 12));
    TestDecoder decoder(30, 12, Bgr8);
    decoder.state.decodeFlags |= DecodeFlags::RawInput;
    ASSERT_EQ(decoder.Decode(frame.bytes), kOk);
    EXPECT_TRUE(ShowsBars(decoder, 0));
    decoder.state.colors.overrideBlock = Tuples().Float("EXPS", 0).bytes;
    ASSERT_EQ(decoder.Decode(frame.bytes), kOk);
    EXPECT_TRUE(Near(PixelOf(decoder, 0, 0), {0, 0, 0, 255}, 0));
    EXPECT_EQ(decoder.Decode(std::span(frame.bytes).subspan(1)), CodecStatus::Bitstream);
}

TEST(Mosaics, ReturnAtEachSiteInEveryPhase) {
    constexpr std::array<uint8_t, 4> kSites = {200, 120, 90, 40};
    const auto mosaic = [&](int x, int y) {
        const uint8_t level = kSites[y % 2 * 2 + x % 2];
        return Rgba8{level, level, level};
    };
    for (const std::string_view code : {"BYR4", "BYR5"}) {
        for (uint32_t i = 0; i < 8; ++i) {
            // "BYR5" is handed in with its curve, which "Bayer102" leaves on.
            const EncodedBytes sample = EncodePicture(
                Paint(code, 128, 64, mosaic),
                With(Tuples().Word("BFMT", i % 4),
                     {.format = ODHD_EncodedFormat::Bayer, .quality = i < 4 ? 3 : kUncompressed}));
            for (const Resolution resolution : {Resolution::Full, Resolution::Half}) {
                TestDecoder decoder(128, 64, code == "BYR4" ? Byr4 : Bayer102, resolution);
                ASSERT_EQ(decoder.Decode(sample), kOk);
                for (int site = 0; site < 4; ++site) {
                    const int index = (10 + site / 2) * decoder.Width() + 20 + site % 2;
                    EXPECT_NEAR(LoadWord<uint16_t>(decoder.frame.data(), index), 257 * kSites[site],
                                2.57 * kSites[site])
                        << code << i;
                }
            }
        }
    }
}

TEST(Mosaics, TenBitRunsReturnFromTheirPayloadExactly) {
    constexpr int kCells = 40;
    constexpr int kCellRows = 24;
    std::vector<uint8_t> runs(8 * kCells * kCellRows);
    for (int i = 0; i < 4 * kCells * kCellRows; ++i)
        StoreWord<uint16_t>(runs.data(), i, i * 37 % 1024);
    const QualityWord quality{kUncompressed};
    Encoder encoder({.width = kCells,
                     .height = kCellRows,
                     .pixelFormat = Bayer103,
                     .channelCount = 4,
                     .quality = quality});
    std::vector<uint8_t> sample(1 << 16);
    BitstreamWriter writer(sample);
    ASSERT_EQ(encoder.EncodeSample({runs.data(), 8 * kCells, quality}, writer), kOk);

    TestDecoder decoder(2 * kCells, 2 * kCellRows, Bayer103);
    ASSERT_EQ(decoder.Decode(sample), kOk);
    EXPECT_TRUE(decoder.frame == runs);
}

TEST(Outputs, HalfWidthKeepsEveryRow) {
    const std::pair<std::string_view, ODHD_EncodeFlags> kinds[] = {
        {"YUY2", {}}, {"YUY2", ODHD_EncodeFlags::Interlaced}, {"RG48", {}}, {"BYR4", {}}};
    for (const auto& [code, flags] : kinds) {
        EncodeOptions options = OptionsFor(code);
        options.flags = flags;
        TestDecoder decoder(96, 96, Bgra8, Resolution::HalfWidth);
        ASSERT_EQ(decoder.Decode(EncodePicture(Paint(code, 192, 96, Bars(192, 96)), options)), kOk);
        EXPECT_TRUE(ShowsBars(decoder)) << code;
    }
}

}  // namespace
}  // namespace ZARN::Codec
