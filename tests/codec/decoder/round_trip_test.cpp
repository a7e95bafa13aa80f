/*
 * Encodes painted pictures, decodes them and measures how close the result comes to what was
 * painted. The usual path runs from Paint or Yuy2 through EncodePicture or EncodePictures to
 * TestDecoder, whose pixels are read back with PixelOf. Depending on the test, the verdict is byte
 * equality, a PSNR, a mean error, recognisable bars or a checksum. Streams in groups of two return
 * a frame one sample late, so those tests encode an extra frame or take the last sample. The
 * thumbnail tests cover both ways to get one: from a finished sample, or attached by the encoder.
 */
#include <algorithm>

#include "codec/decoder/sample/coded_view.h"
#include "codec/decoder/thumbnail.h"
#include "codec/encoder/encoder.h"
#include "codec/format/crc32.h"
#include "codec/pixel/samples.h"
#include "fixtures.h"
#include "stored_sample.h"

namespace ZARN::Codec {
namespace {

constexpr int kWidth = 320;
constexpr int kHeight = 96;

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif

// Smooth waves with hard edges laid over them: blocks of 37 by 29 pixels are alternately raised
// and lowered by 30. Values stay within 126 ± 100, that is 26 to 226, so the cast cannot wrap.
// Each step of t moves the pattern four pixels to the left.
uint8_t Wave(int x, int y, int t) {
    const double step = ((x + 4 * t) / 37 + y / 29) % 2 != 0 ? 30 : -30;
    return static_cast<uint8_t>(126 + 70 * std::sin((x + 4 * t) / 17.0) * std::cos(y / 11.0) +
                                step);
}

HostFrame Yuy2(int width, int height, auto luma, uint8_t cb = 128, uint8_t cr = 128) {
    HostFrame frame{width, height, ODHD_Fourcc("YUY2"), 2 * width};
    for (int i = 0; i < width * height; ++i) {
        frame.bytes.push_back(luma(i % width, i / width));
        // Two neighbouring pixels share one chroma pair, the even one carrying cb and the odd one
        // cr. Counting through the whole picture keeps this order on later rows only if the width
        // is even.
        frame.bytes.push_back(i % 2 == 0 ? cb : cr);
    }
    return frame;
}

HostFrame WaveFrame(int t) {
    return Yuy2(kWidth, kHeight, [t](int x, int y) { return Wave(x, y, t); });
}

// Compares the first channel alone, against a peak of 255. A mean squared error of 1 gives about
// 48.1 dB, and the 50 dB asked for below allows about 0.65. An exact match divides by zero and
// yields infinity, which passes any lower limit.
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
        // Three frames in groups of two give two pictures, as the first sample only starts the
        // stream. While decodedFrames is still zero there is nothing to compare.
        for (const EncodedBytes& sample : Testing::EncodePictures(
                 std::vector(flags == GroupsOfTwo ? 3 : 1, flat), {.flags = flags})) {
            ASSERT_EQ(decoder.Decode(sample), kOk);
            if (decoder.state.decodedFrames == 0) continue;
            EXPECT_TRUE(decoder.frame == flat.bytes) << static_cast<int>(flags);
        }
        EXPECT_EQ(decoder.state.decodedFrames, flags == GroupsOfTwo ? 2 : 1);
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
    // The gain undoes the widening of 8-bit levels to 16 bits: 200 becomes 200 * 257 = 51400,
    // which reads as 200.78 when divided by 256, and 256 / 257 brings it back to 200.
    EXPECT_GE(WavePsnr(rgb, 0, 256.0 / 257), 51);
}

TEST(RoundTrip, GroupsLagOneFrameAndKeepTheirOrder) {
    std::vector<HostFrame> frames(5);
    for (int t = 0; t < 5; ++t) frames[t] = WaveFrame(t);
    using enum ODHD_EncodeFlags;
    for (const auto& [scan, workers] : {std::pair{None, 1}, {None, 4}, {Interlaced, 4}}) {
        const auto samples =
            Testing::EncodePictures(frames, {.flags = GroupsOfTwo | scan, .workers = workers});
        TestDecoder decoder(kWidth, kHeight, Format::YCbYCr8);
        // On a decoder without history, sample 2 arrives without the one before it, and sample 0
        // has no earlier frame to return. Both are accepted and leave the frame untouched, and
        // neither may disturb the run that follows.
        for (const int withoutPicture : {2, 0}) {
            ASSERT_EQ(decoder.Decode(samples[withoutPicture]), kOk);
            EXPECT_EQ(decoder.frame[0], TestDecoder::kUntouched);
        }
        // Sample t + 1 returns frame t, so five samples give back frames 0 to 3. They must be
        // decoded in order.
        for (int t = 0; t < 4; ++t) {
            ASSERT_EQ(decoder.Decode(samples[t + 1]), kOk);
            EXPECT_GE(WavePsnr(decoder, t), 44) << t;
        }
    }
}

TEST(RoundTrip, HarshPicturesReturnInEveryWayOfCodingABand) {
    // Interlaced noise needs escapes and deltas; groups need raw bands or byte planes.
    using enum ODHD_EncodeFlags;
    // harsh(t) is itself a painter. On the left, runs of three pixels alternate between 235 and
    // noise of at most 15, shifting with each row and swapping with each frame. The right is noise
    // alone, and the border moves from x = 100 to x = 140 between t = 0 and t = 1, so paired
    // frames differ strongly.
    const auto harsh = [](int t) {
        return [t](int x, int y) {
            const uint8_t level =
                (x / 3 + y + t) % 2 != 0 && x < 100 + 40 * t ? 235 : Testing::Noise(x, y).r / 16;
            return Rgba8{level, level, level};
        };
    };
    for (const std::string_view code : {"BGRa", "YUY2", "v210"}) {
        // The third frame is there for the groups, where the picture for t = 1 comes out of sample
        // 2.
        const std::vector frames = {Paint(code, 192, 48, harsh(0)), Paint(code, 192, 48, harsh(1)),
                                    Paint(code, 192, 48, harsh(0))};
        for (const ODHD_EncodeFlags flags : {Interlaced, GroupsOfTwo, Interlaced | GroupsOfTwo}) {
            const auto samples = Testing::EncodePictures(frames, {.flags = flags, .quality = 4});
            TestDecoder decoder(192, 48, Format::Rgb16);
            for (int t = 0; t < 2; ++t) {
                // Without groups, sample t holds frame t; with them, the picture comes one sample
                // later.
                ASSERT_EQ(decoder.Decode(samples[t + (HasAny(flags, GroupsOfTwo) ? 1 : 0)]), kOk);
                double error = 0;
                for (int i = 0; i < 192 * 48; ++i) {
                    const int x = i % 192;
                    const int y = i / 192;
                    error += std::abs(PixelOf(decoder, x, y)[1] - harsh(t)(x, y).g);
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
    // Among these, 49 rows cannot be shared equally by two fields, and 2704 pixels leave four over
    // after 450 of V210's six-pixel groups. The largest picture shrinks to 96 rows under a
    // sanitizer to keep the run short.
    for (const Case& c :
         {Case{"2vuy", 720, 48, Format::Bgra8}, Case{"2vuy", 2704, 48, Format::V210},
          Case{"2vuy", 720, 49, Format::Bgra8TopDown, ODHD_EncodeFlags::Interlaced},
          Case{"RG48", 5760, kSanitized ? 96 : 2880, Format::V210}}) {
        EncodeOptions options = OptionsFor(c.code);
        options.flags = c.flags;
        TestDecoder decoder(c.width, c.height, c.format);
        ASSERT_EQ(decoder.Decode(EncodePicture(
                      Paint(c.code, c.width, c.height, Bars(c.width, c.height)), options)),
                  kOk);
        EXPECT_TRUE(ShowsBars(decoder)) << c.width;
    }
}

TEST(RoundTrip, ABandMayBeLongerThanSixteenBitsCanCount) {
    constexpr int kSide = 1024;
    const auto noise = [](int x, int y) { return Testing::Noise(x, y).r; };
    const EncodedBytes sample = EncodePicture(Yuy2(kSide, kSide, noise), {.quality = 6});
    CodedView view;
    ASSERT_EQ(ReadCodedView(sample, view), kOk);
    // A band of more than 65536 words overflows a 16-bit count of words. The check guards the test
    // itself: if noise stopped filling the band this far, the decoding below would prove nothing
    // about long bands.
    ASSERT_GT(view.channels[0].bands[9]->data.size(), kWordSize << 16);

    TestDecoder decoder(kSide, kSide, Format::YCbYCr8);
    ASSERT_EQ(decoder.Decode(sample), kOk);
    // The last row is compared because a length cut to 16 bits would lose the end of the band, and
    // with it the bottom of the picture.
    for (int x = 0; x < kSide; ++x) {
        ASSERT_NEAR(PixelOf(decoder, x, kSide - 1)[0], noise(x, kSide - 1), 8) << x;
    }
}

TEST(RoundTrip, NoiseInEveryRgbInputFitsItsSample) {
    // Noise codes to more than the input holds, and 8-bit input is the smallest at 12 bits.
    using enum ODHD_EncodedFormat;
    const std::pair<std::string_view, ODHD_EncodedFormat> inputs[] = {
        {"RG24", Rgb444}, {"BGRa", Rgb444}, {"BGRa", Rgba4444}, {"BGRA", Rgba4444},
        {"RG48", Rgb444}, {"RG64", Rgb444}, {"RG64", Rgba4444}, {"b64a", Rgba4444},
        {"RG30", Rgb444}, {"r210", Rgb444}, {"AR10", Rgb444},   {"AB10", Rgb444},
        {"DPX0", Rgb444}};
    for (const auto& [code, format] : inputs) {
        for (const auto& [width, height] : {std::pair{1936, 66}, {48, 24}, {640, 200}}) {
            const HostFrame noise = Paint(code, width, height, Testing::Noise);
            for (const uint32_t quality : {3, 4, 10}) {
                const EncodedBytes sample =
                    EncodePicture(noise, {.format = format, .quality = quality});
                TestDecoder decoder(width, height, Format::Bgra8Host);
                ASSERT_EQ(decoder.Decode(sample), kOk)
                    << code << ' ' << width << ' ' << quality << ' ' << sample.size();
                double error = 0;
                for (int i = 0; i < width * height; ++i) {
                    const Colour expected = ColourOf(Testing::Noise(i % width, i / width));
                    const Colour decoded = PixelOf(decoder, i % width, i / width);
                    // Alpha is left out, since some of these inputs are coded as Rgb444. The sum
                    // therefore covers three values a pixel, which is what the limit below divides
                    // by.
                    for (int c = 0; c < 3; ++c) error += std::abs(decoded[c] - expected[c]);
                }
                EXPECT_LT(error / (3 * width * height), 2.5) << code << ' ' << width;
            }
        }
    }
}

TEST(RoundTrip, EveryInputKeepsItsColoursAndOrientation) {
    for (const std::string_view code : Testing::kInputCodes) {
        // One output format serves for all inputs, so a failure that names a single code points to
        // how that input is read rather than to the output.
        TestDecoder decoder(192, 96, Format::Bgra8Host);
        ASSERT_EQ(
            decoder.Decode(EncodePicture(Paint(code, 192, 96, Bars(192, 96)), OptionsFor(code))),
            kOk)
            << code;
        EXPECT_TRUE(ShowsBars(decoder)) << code;
    }
}

TEST(RoundTrip, AnAlphaRampReturnsOnEveryRow) {
    // With a width of 256, a row holds each alpha value from 0 to 255 once and the cast loses
    // nothing. The colour is constant, so the detail lies in the alpha channel alone.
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
    using enum ODHD_EncodeFlags;
    struct Case {
        std::string_view code;
        Format format;
        ODHD_EncodeFlags flags = None;
    };
    for (const Case& c :
         {Case{"BGRa", Format::Bgr8}, Case{"b64a", Format::Bgra8}, Case{"BYR4", Format::Bgr8},
          Case{"v210", Format::YCbYCr8, GroupsOfTwo}, Case{"v210", Format::CbYCrY8, Interlaced}}) {
        const HostFrame frame = Paint(c.code, 256, 112, Testing::DetailedScene);
        EncodeOptions plain = OptionsFor(c.code);
        plain.flags = c.flags;
        for (const EncodeOptions& options : {plain, With(busy, plain)}) {
            // The sample is encoded once for all thread counts, so a difference can come only from
            // decoding.
            const EncodedBytes sample =
                Testing::EncodePictures(std::vector(2, frame), options).back();
            std::vector<uint8_t> first;
            for (const int threads : {1, 2, 8}) {
                TestDecoder decoder(256, 112, c.format);
                decoder.state.threadLimit = threads;
                ASSERT_EQ(decoder.Decode(sample), kOk);
                // The single-threaded run comes first and becomes the reference for two and eight
                // threads.
                if (first.empty()) first = decoder.frame;
                EXPECT_TRUE(decoder.frame == first) << c.code << ' ' << threads;
            }
        }
    }
}

TEST(RoundTrip, OneDecoderTakesEveryKindOfSampleInTurn) {
    using enum ODHD_EncodeFlags;
    const std::pair<std::string_view, ODHD_EncodeFlags> kinds[] = {
        {"YUY2", GroupsOfTwo}, {"b64a", None}, {"YUY2", Interlaced}, {"BYR5", None},
        {"RG48", None},        {"YUY2", None}, {"v210", GroupsOfTwo}};
    // The decoder is kept across all kinds, so buffers and settings from a group, an alpha picture
    // or a Bayer mosaic must not affect the next sample.
    TestDecoder decoder(192, 96, Format::Bgra8);
    for (const auto& [code, flags] : kinds) {
        EncodeOptions options = OptionsFor(code);
        options.flags = flags;
        const std::vector frames(2, Paint(code, 192, 96, Bars(192, 96)));
        // Two frames are encoded so that the last sample yields a picture in groups of two as
        // well, even though its predecessor is not decoded.
        ASSERT_EQ(decoder.Decode(Testing::EncodePictures(frames, options).back()), kOk) << code;
        EXPECT_TRUE(ShowsBars(decoder)) << code;
    }
}

TEST(RoundTrip, AStoredSampleDecodesToItsChecksum) {
    EncodedBytes sample;
    // Two hexadecimal digits make one byte, so the text must have an even length. std::stoi throws
    // if a pair does not start with a digit.
    for (size_t i = 0; i < kStoredSample.size(); i += 2) {
        const std::string digits(kStoredSample.substr(i, 2));
        sample.push_back(static_cast<uint8_t>(std::stoi(digits, nullptr, 16)));
    }
    // No encoder runs here. A change made to encoder and decoder alike could pass the other round
    // trips, but it would alter these checksums, as would any change of rounding in the decoder.
    const std::pair<Format, uint32_t> outputs[] = {
        {Format::Bgr8, 0x6F83890D}, {Format::Rgb16, 0xF0F6501D}, {Format::V210, 0x6A2CD09B}};
    for (const auto& [format, checksum] : outputs) {
        TestDecoder decoder(24, 24, format);
        ASSERT_EQ(decoder.Decode(sample), kOk);
        EXPECT_EQ(Crc32(decoder.frame), checksum) << static_cast<int>(format);
    }

    // And the picture is the one that was coded.
    TestDecoder decoder(24, 24, Format::Bgr8);
    ASSERT_EQ(decoder.Decode(sample), kOk);
    double error = 0;
    for (int i = 0; i < 24 * 24; ++i) {
        const Colour expected = ColourOf(Testing::DetailedScene(i % 24, i / 24));
        for (int c = 0; c < 3; ++c)
            error += std::abs(PixelOf(decoder, i % 24, i / 24)[c] - expected[c]);
    }
    // The checksums show that the output is unchanged, and this limit that it is right: over 3 *
    // 24 * 24 = 1728 values the differences may add up to less than 2592.
    EXPECT_LT(error / (3 * 24 * 24), 1.5);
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
        // The thumbnail is an eighth of the picture on each side: 432 / 8 = 54 and 96 / 8 = 12.
        TestDecoder small(54, 12, Format::Dpx0);
        const auto size = CreateThumbnail(sample, small.frame);
        ASSERT_TRUE(size && size->width == 54 && size->height == 12) << c.code;
        EXPECT_TRUE(ShowsBars(small)) << c.code;

        // A buffer one byte too small is refused, and so is a sample of which only the first
        // eighth is present.
        EXPECT_FALSE(CreateThumbnail(sample, std::span(small.frame).subspan(1)));
        EXPECT_FALSE(CreateThumbnail(std::span(sample).first(sample.size() / 8), small.frame));
    }
}

TEST(Thumbnail, TheEncoderAttachesOneEvenToAConstantLowpassBand) {
    const auto encode = [](const Testing::Painter& painter) {
        const HostFrame frame = Paint("BGRa", 384, 96, painter);
        const QualityWord quality{3 | QualityWord::kConstantLowpass};
        Encoder encoder({.width = frame.width,
                         .height = frame.height,
                         .pixelFormat = Format::Bgra8TopDown,
                         .quality = quality,
                         .colorSpace = ColorSpaceFlags::Bt709});
        EncodedBytes buffer(1 << 17);
        BitstreamWriter writer(buffer);
        // EXPECT_EQ is used because the lambda returns a value, and the ASSERT macros work only in
        // functions that return void.
        EXPECT_EQ(encoder.EncodeSample({frame.bytes.data(), frame.pitch, quality}, writer,
                                       {.thumbnailMode = 1, .createThumbnail = AppendThumbnail}),
                  kOk);
        // Trimming the buffer to the bytes written puts the thumbnail at its very end, where
        // takeThumbnail looks for it. Untrimmed, the last bytes would be unused space.
        buffer.resize(BitstreamByteCount(writer));
        return buffer;
    };
    TestDecoder small(48, 12, Format::Dpx0);
    const auto takeThumbnail = [&](const EncodedBytes& sample) {
        // The copy works without a header because `small` has the thumbnail's own size and format:
        // 384 / 8 = 48 by 96 / 8 = 12 in Dpx0.
        std::ranges::copy(std::span(sample).last(small.frame.size()), small.frame.begin());
    };
    takeThumbnail(encode(Bars(384, 96)));
    EXPECT_TRUE(ShowsBars(small));

    // A single colour makes the lowpass band constant. Both the thumbnail and the full picture
    // must still show that colour, and the last pixel of each is checked because an unfilled
    // remainder would show there.
    const EncodedBytes flat = encode(Flat({40, 120, 200}));
    takeThumbnail(flat);
    EXPECT_TRUE(Near(PixelOf(small, 47, 11), {40, 120, 200, 255}, 3));
    TestDecoder decoder(384, 96, Format::Bgr8);
    ASSERT_EQ(decoder.Decode(flat), kOk);
    EXPECT_TRUE(Near(PixelOf(decoder, 383, 95), {40, 120, 200, 255}, 3));
}

}  // namespace
}  // namespace ZARN::Codec
