#include <algorithm>

#include "codec/decoder/thumbnail.h"
#include "codec/encoder/encoder.h"
#include "codec/pixel/samples.h"
#include "fixtures.h"

namespace ZARN::Codec {
namespace {

constexpr int kWidth = 320;
constexpr int kHeight = 96;

uint8_t Wave(int x, int y, int t) {
    const double step = ((x + 4 * t) / 37 + y / 29) % 2 != 0 ? 30 : -30;
    return static_cast<uint8_t>(126 + 70 * std::sin((x + 4 * t) / 17.0) * std::cos(y / 11.0) +
                                step);
}

HostFrame Yuy2(int width, int height, auto luma, uint8_t cb = 128, uint8_t cr = 128) {
    HostFrame frame{width, height, ODHD_Fourcc("YUY2"), 2 * width};
    for (int i = 0; i < width * height; ++i) {
        frame.bytes.push_back(luma(i % width, i / width));
        frame.bytes.push_back(i % 2 == 0 ? cb : cr);
    }
    return frame;
}

HostFrame WaveFrame(int t) {
    return Yuy2(kWidth, kHeight, [t](int x, int y) { return Wave(x, y, t); });
}

double WavePsnr(const TestDecoder& decoder, int t, double gain = 1) {
    double squares = 0;
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            squares += std::pow(PixelOf(decoder, x, y)[0] * gain - Wave(x, y, t), 2);
        }
    }
    return 10 * std::log10(255.0 * 255 * kWidth * kHeight / squares);
}

TEST(RoundTrip, AFlatPictureReturnsExactly) {
    const HostFrame flat = Yuy2(
        1920, 1080, [](int, int) { return 100; }, 90, 200);
    using enum ODHD_EncodeFlags;
    for (const ODHD_EncodeFlags flags : {None, Interlaced, GroupsOfTwo}) {
        TestDecoder decoder(1920, 1080, Format::YCbYCr8);
        for (const EncodedBytes& sample : Testing::EncodePictures(
                 std::vector(flags == GroupsOfTwo ? 3 : 1, flat), {.flags = flags})) {
            ASSERT_EQ(decoder.Decode(sample), kOk);
            if (decoder.state.decodedFrames == 0) continue;
            EXPECT_TRUE(decoder.frame == flat.bytes) << static_cast<int>(flags);
        }
    }
}

TEST(RoundTrip, DetailSurvives) {
    TestDecoder yuv(kWidth, kHeight, Format::YCbYCr8);
    ASSERT_EQ(yuv.Decode(EncodePicture(WaveFrame(0))), kOk);
    EXPECT_GE(WavePsnr(yuv, 0), 50);
    ASSERT_EQ(yuv.Decode(EncodePicture(WaveFrame(0), {.flags = ODHD_EncodeFlags::Interlaced})),
              kOk);
    EXPECT_GE(WavePsnr(yuv, 0), 47);

    const auto grey = [](int x, int y) {
        return Rgba8{Wave(x, y, 0), Wave(x, y, 0), Wave(x, y, 0)};
    };
    TestDecoder rgb(kWidth, kHeight, Format::Rgb16);
    ASSERT_EQ(rgb.Decode(EncodePicture(Paint("RG48", kWidth, kHeight, grey), OptionsFor("RG48"))),
              kOk);
    EXPECT_GE(WavePsnr(rgb, 0, 256.0 / 257), 51);
}

TEST(RoundTrip, GroupsLagOneFrameAndKeepTheirOrder) {
    std::vector<HostFrame> frames;
    for (int t = 0; t < 5; ++t) frames.push_back(WaveFrame(t));
    for (const auto scan : {ODHD_EncodeFlags::None, ODHD_EncodeFlags::Interlaced}) {
        const auto samples = Testing::EncodePictures(
            frames, {.flags = ODHD_EncodeFlags::GroupsOfTwo | scan, .workers = 4});
        TestDecoder decoder(kWidth, kHeight, Format::YCbYCr8);
        for (const int withoutPicture : {2, 0}) {
            ASSERT_EQ(decoder.Decode(samples[withoutPicture]), kOk);
            EXPECT_EQ(decoder.frame[0], TestDecoder::kUntouched);
        }
        for (int t = 0; t < 4; ++t) {
            ASSERT_EQ(decoder.Decode(samples[t + 1]), kOk);
            EXPECT_GE(WavePsnr(decoder, t), 44) << t;
        }
    }
}

TEST(RoundTrip, HarshPicturesReturnInEveryWayOfCodingABand) {
    // Interlaced noise needs escapes and deltas; groups need raw bands or byte planes.
    using enum ODHD_EncodeFlags;
    const auto harsh = [](int t) {
        return [t](int x, int y) {
            const uint8_t level =
                (x / 3 + y + t) % 2 != 0 && x < 100 + 40 * t ? 235 : Testing::Noise(x, y).r / 16;
            return Rgba8{level, level, level};
        };
    };
    for (const std::string_view code : {"BGRa", "YUY2", "v210"}) {
        const std::vector frames = {Paint(code, 192, 48, harsh(0)), Paint(code, 192, 48, harsh(1)),
                                    Paint(code, 192, 48, harsh(0))};
        for (const ODHD_EncodeFlags flags : {Interlaced, GroupsOfTwo, Interlaced | GroupsOfTwo}) {
            const auto samples = Testing::EncodePictures(frames, {.flags = flags, .quality = 4});
            TestDecoder decoder(192, 48, Format::Rgb16);
            for (int t = 0; t < 2; ++t) {
                ASSERT_EQ(decoder.Decode(samples[t + (HasAny(flags, GroupsOfTwo) ? 1 : 0)]), kOk);
                double error = 0;
                for (int i = 0; i < 192 * 48; ++i) {
                    error += std::abs(PixelOf(decoder, i % 192, i / 192)[1] -
                                      harsh(t)(i % 192, i / 192).g);
                }
                EXPECT_LT(error / (192 * 48), 3)
                    << code << ' ' << static_cast<int>(flags) << ' ' << t;
            }
        }
    }
}

TEST(RoundTrip, AwkwardSizesDecode) {
    struct Case {
        std::string_view code;
        int width, height;
        Format format;
        ODHD_EncodeFlags flags = ODHD_EncodeFlags::None;
    };
    for (const Case& c :
         {Case{"2vuy", 720, 48, Format::Bgra8}, Case{"2vuy", 2704, 48, Format::V210},
          Case{"2vuy", 720, 49, Format::Bgra8TopDown, ODHD_EncodeFlags::Interlaced},
          Case{"RG48", 5760, 48, Format::V210}}) {
        EncodeOptions options = OptionsFor(c.code);
        options.flags = c.flags;
        TestDecoder decoder(c.width, c.height, c.format);
        ASSERT_EQ(decoder.Decode(EncodePicture(
                      Paint(c.code, c.width, c.height, Bars(c.width, c.height)), options)),
                  kOk);
        EXPECT_TRUE(ShowsBars(decoder)) << c.width;
    }
}

TEST(RoundTrip, EveryInputKeepsItsColoursAndOrientation) {
    for (const std::string_view code : Testing::kInputCodes) {
        TestDecoder decoder(192, 96, Format::Bgra8Host);
        ASSERT_EQ(
            decoder.Decode(EncodePicture(Paint(code, 192, 96, Bars(192, 96)), OptionsFor(code))),
            kOk)
            << code;
        EXPECT_TRUE(ShowsBars(decoder)) << code;
    }
}

TEST(RoundTrip, AnAlphaRampReturnsOnEveryRow) {
    const auto ramp = [](int x, int) { return Rgba8{200, 100, 50, static_cast<uint8_t>(x)}; };
    const EncodedBytes sample = EncodePicture(Paint("b64a", 256, 40, ramp), OptionsFor("b64a"));
    for (const Format format : {Format::Bgra8, Format::Argb16, Format::Rgba16}) {
        TestDecoder decoder(256, 40, format);
        ASSERT_EQ(decoder.Decode(sample), kOk);
        for (int i = 0; i < 256 * 40; ++i) {
            ASSERT_NEAR(PixelOf(decoder, i % 256, i / 256)[3], i % 256, 2) << i;
        }
    }
}

TEST(RoundTrip, TheNumberOfThreadsChangesNothing) {
    const Tuples busy = Tuples()
                            .Float("EXPS", 1.5F)
                            .Float("BLSH", 0.5F)
                            .Word("LSTL", 2)
                            .Float("ZOOM", 0.7F)
                            .Word("DEMO", 4);
    for (const std::string_view code : {"BGRa", "b64a", "BYR4"}) {
        const HostFrame frame = Paint(code, 256, 112, Testing::DetailedScene);
        for (const EncodeOptions& options : {OptionsFor(code), With(busy, OptionsFor(code))}) {
            const EncodedBytes sample = EncodePicture(frame, options);
            std::vector<uint8_t> first;
            for (const int threads : {1, 2, 8}) {
                TestDecoder decoder(256, 112, Format::Bgr8);
                decoder.state.threadLimit = threads;
                ASSERT_EQ(decoder.Decode(sample), kOk);
                if (first.empty()) first = decoder.frame;
                EXPECT_TRUE(decoder.frame == first) << code << ' ' << threads;
            }
        }
    }
}

TEST(Thumbnail, LooksLikeThePicture) {
    struct Case {
        std::string_view code;
        uint32_t quality = 3;
        ODHD_EncodeFlags flags = ODHD_EncodeFlags::None;
    };
    for (const Case& c : {Case{"YUY2"}, Case{"YUY2", 3, ODHD_EncodeFlags::GroupsOfTwo},
                          Case{"RG48"}, Case{"BYR5"}, Case{"DPX0", kUncompressed}}) {
        EncodeOptions options = OptionsFor(c.code);
        options.quality = c.quality;
        options.flags = c.flags;
        const EncodedBytes sample =
            Testing::EncodePictures(std::vector(2, Paint(c.code, 432, 96, Bars(432, 96))), options)
                .back();
        TestDecoder small(54, 12, Format::Dpx0);
        const auto size = CreateThumbnail(sample, small.frame);
        ASSERT_TRUE(size && size->width == 54 && size->height == 12) << c.code;
        EXPECT_TRUE(ShowsBars(small)) << c.code;

        EXPECT_FALSE(CreateThumbnail(sample, std::span(small.frame).subspan(1)));
        EXPECT_FALSE(CreateThumbnail(std::span(sample).first(sample.size() / 8), small.frame));
    }
}

TEST(Thumbnail, TheEncoderAttachesOneEvenToAConstantLowpassBand) {
    const HostFrame frame = Paint("BGRa", 128, 48, Flat({40, 120, 200}));
    const QualityWord quality{3 | QualityWord::kConstantLowpass};
    Encoder encoder({.width = 128,
                     .height = 48,
                     .pixelFormat = Format::Bgra8TopDown,
                     .quality = quality,
                     .colorSpace = ColorSpaceFlags::Bt709});
    std::vector<uint8_t> buffer(1 << 16);
    BitstreamWriter writer(buffer);
    ASSERT_EQ(encoder.EncodeSample({frame.bytes.data(), frame.pitch, quality}, writer,
                                   {.thumbnailMode = 1, .createThumbnail = AppendThumbnail}),
              kOk);
    buffer.resize(BitstreamByteCount(writer));

    const std::vector<uint8_t> thumbnail(buffer.end() - 16 * 6 * 4, buffer.end());
    EXPECT_TRUE(Near(ReadPixel(Format::Dpx0, thumbnail, 16, 6, 15, 5), {40, 120, 200, 255}, 3));
    TestDecoder decoder(128, 48, Format::Bgr8);
    ASSERT_EQ(decoder.Decode(buffer), kOk);
    EXPECT_TRUE(Near(PixelOf(decoder, 127, 47), {40, 120, 200, 255}, 3));
}

}  // namespace
}  // namespace ZARN::Codec
