// The arithmetic of the routes from decoded planes to the output, to the last bit.

#include <cstring>

#include <gmock/gmock.h>

#include "codec/decoder/output/rgb_finishers.h"
#include "codec/decoder/output/routes.h"
#include "codec/decoder/output/yuv_finishers.h"

namespace ZARN::Codec {
namespace {

using enum CodecPixelFormat;
using enum PlaneOrigin;
using Size = DecodedResolution;
using testing::Each;
using testing::ElementsAre;
using testing::ElementsAreArray;

constexpr int kWidth = 16;
constexpr int kHeight = 4;
// Filler for the frame before each write. A byte that still holds it counts as not written, so an
// expected value at a place probed this way has to differ from 0xEE.
constexpr uint8_t kUntouched = 0xEE;

/// Every row repeats two samples of each channel.
struct Planes {
    EncodedFormat format;
    PlaneOrigin origin;
    int precision;
    // Indexed by channel and then by the parity of the column. In 4:2:2 the order is Y, Cr, Cb,
    // and in RGB it is green, red, blue, as the expected rows below bear out.
    std::vector<std::array<int16_t, 2>> channels;

    PlaneSource Source(int width = kWidth, int height = kHeight) const {
        PlaneSource source{format, width, height, precision, origin};
        // The callback keeps a pointer to these planes, so they must outlive the source. It fills
        // both row slots alike, and ChannelWidth decides how many samples a channel gets.
        source.read = [this, width](const RowRequest& request) {
            for (int c = 0; c < request.channels; ++c) {
                for (int x = 0; x < ChannelWidth(format, width, c); ++x) {
                    request.rows[0][c][x] = request.rows[1][c][x] = channels[c][x % 2];
                }
            }
        };
        return source;
    }
};

class Finishers : public testing::Test {
protected:
    // Eight bytes a pixel, enough for four channels of 16 bits. Narrower formats leave the rest of
    // a row untouched.
    static constexpr int kPitch = 8 * kWidth;

    Finishers() {
        workers.AllocDecoderBuffers(1);
        workers.Start(1, 0);
    }

    /// Starts again from a frame that is untouched.
    OutputPicture Picture(CodecPixelFormat format) {
        // Resetting here lets several writes in one test be judged apart. The picture points into
        // `frame`, so an earlier picture shares its memory with the next.
        frame.assign(size_t{kPitch} * kHeight, kUntouched);
        return {.rows = {frame.data(), kPitch},
                .format = format,
                .width = kWidth,
                .height = kHeight,
                .context = {.colorSpaceFlags = ColorSpaceFlags::Bt709}};
    }

    /// The first `count` little-endian numbers of a row.
    std::vector<uint32_t> Numbers(int y, size_t count, size_t bytesEach = 1) const {
        // The numbers start at zero because the copy fills just the low `bytesEach` bytes of each,
        // which needs a little-endian host.
        std::vector<uint32_t> numbers(count);
        for (size_t i = 0; i < count; ++i) {
            std::memcpy(&numbers[i], &frame[size_t{kPitch} * y + i * bytesEach], bytesEach);
        }
        return numbers;
    }

    DecoderWorkers workers{nullptr, kWidth};
    std::vector<uint8_t> frame;
};

// The samples overshoot black and white. The first pair of a row is never dithered.
TEST_F(Finishers, WriteExactValues) {
    using enum EncodedFormat;
    // From 10 bits, 8-bit output divides by four and clamps: 601 gives 150, and 1100 gives 275 and
    // so 255. V210 packs Cb, Y and Cr from the lowest bits up, so 0x3209652C holds 300, 601 and
    // 800.
    const Planes yuv{Yuv422, LastLevel, 10, {{601, 1100}, {800, 800}, {300, 300}}};
    // Eleven bits lose one on the way to ten: 1203 gives 601, 3000 gives 1500 and is held at 1023,
    // and -7 is held at 0.
    const Planes fields{Yuv422, FrameLevel, 11, {{1203, 3000}, {1600, 0}, {-7, 0}}};
    // Nine bits lose one for 8-bit output and gain one for V210, so 101 gives 50 and 202.
    const Planes fields8{Yuv422, FrameLevel, 9, {{101, 600}, {400, 0}, {-7, 0}}};
    const Planes yuvBand{Yuv422, Band, 12, {{2405, -8}, {3200, 0}, {1200, 0}}};
    const Planes rgb{Rgb444, LastLevel, 12, {{1000, -5}, {4200, 3000}, {200, 2047}}};
    // The first channel is green and the others are differences around the middle, 2048 at 12
    // bits. Red is 2001 + 2 * (2500 - 2048) = 2905, which times 16 is 46480. Blue is 2001 + 2 *
    // (1500 - 2048) = 905, or 14480. The fourth channel parts the two greens of a mosaic: 2001 +
    // (2100 - 2048) = 2053, or 32848.
    const Planes bayer{
        Bayer, LastLevel, 12, {{2001, 4095}, {2500, 2500}, {1500, 1500}, {2100, 2100}}};
    // Here the middle is 8192. The RGB route clamps green before it adds a difference and the
    // mosaic route does not: for 17000, red is (16383 - 2384) * 4 = 55996 in Rgb16 but (17000 -
    // 2384) * 4 = 58464 in Byr4.
    const Planes bayerBand{
        Bayer, Band, 14, {{8001, 17000}, {7000, 7000}, {6001, 6001}, {8400, 8400}}};

    const struct {
        const Planes& planes;
        Size resolution;
        CodecPixelFormat format;
        size_t bytesEach;
        std::vector<uint32_t> firstRow;
    } kCases[] = {
        {yuv, Size::Full, CbYCrY8, 1, {75, 150, 200, 255}},
        {yuv, Size::Full, Bgra8, 1, {44, 129, 255, 255, 185, 255, 255, 255}},
        {yuv, Size::Full, V210, 4, {0x3209652C, 0x2594B3FF}},
        {yuv, Size::Full, Yu64, 2, {601 << 6, 800 << 6, 1023 << 6, 300 << 6}},

        {fields, Size::Full, V210, 4, {0 | 601 << 10 | 800 << 20}},
        {fields, Size::Full, Yu64, 2, {601 << 6, 800 << 6, 1023 << 6, 0}},
        {fields8, Size::Full, YCbYCr8, 1, {50, 0, 255, 200}},
        {fields8, Size::Full, V210, 4, {0 | 202 << 10 | 800 << 20}},

        {yuvBand, Size::Half, YCbYCr8, 1, {150, 75, 0, 200}},
        {yuvBand, Size::Half, Yu64, 2, {2405 << 4, 3200 << 4, 0, 1200 << 4}},
        {yuvBand, Size::Half, Rgb16, 2, {65535, 33076, 11405}},

        {rgb, Size::Full, Argb16, 2, {65520, 65520, 16000, 3200, 65520, 48000, 0, 32752}},
        {rgb, Size::Full, Ar10, 4, {0x3FF3E832, 0x2EE001FF}},
        {rgb, Size::Full, YuvRowPlanar16, 2, {26124, 14928}},
        {rgb, Size::Full, V210, 4, {0x353661AA}},
        {rgb, Size::Full, CbYCrY8, 1, {126, 101, 210, 58}},
        {rgb, Size::Full, AYCbCr8, 1, {255, 85, 87, 215, 255, 42, 165, 205}},

        {bayer, Size::Full, YCbYCr8, 1, {129, 94, 230, 143}},
        {bayer, Size::Full, Rgb16, 2, {46480, 32016, 14480, 65532, 65520, 47984}},
        {bayer, Size::BayerMosaic, Byr4, 2, {46480, 32848, 65534, 65534}},
        {bayer, Size::BayerMosaic, Bayer103, 2, {726, 1023}},
        {bayerBand, Size::Half, Rgb16, 2, {22468, 32004, 14476, 55996, 65532, 48004}},
        {bayerBand, Size::BayerMosaic, Byr4, 2, {22468, 32836, 58464, 65535}},
        {bayerBand, Size::Lowpass, Rgb16, 2, {22469, 32004, 14477, 22469, 32004, 14477}},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(testing::Message() << "case " << &c - kCases);
        // For these two the output is twice the size of the planes: a mosaic makes a 2 by 2 cell
        // of each sample, and Lowpass repeats it, as the two equal pixels in its row show. Halving
        // the source keeps the picture at 16 by 4.
        const bool doubled = c.resolution == Size::BayerMosaic || c.resolution == Size::Lowpass;
        const PlaneSource source = c.planes.Source(kWidth >> doubled, kHeight >> doubled);
        ASSERT_TRUE(WriteView({source, Picture(c.format), workers, c.resolution}));
        EXPECT_THAT(Numbers(0, c.firstRow.size(), c.bytesEach), ElementsAreArray(c.firstRow));
    }
}

TEST_F(Finishers, ExpandAlpha) {
    // Colour is zero so that alpha stands out. Alpha is not merely shifted up to 16 bits: 200
    // gives 0 rather than 3200, and 2048 gives 32896 rather than 32768.
    const Planes planes{EncodedFormat::Rgba4444, LastLevel, 12, {{}, {}, {}, {200, 2048}}};
    const PlaneSource source = planes.Source();

    RunFinishRowsJob({source, Picture(Argb16), workers}, FinishRgbRowsToB64a);
    EXPECT_THAT(Numbers(0, 8, 2), ElementsAre(0, 0, 0, 0, 32896, 0, 0, 0));
    RunFinishRowsJob({source, Picture(CbYCrA8), workers}, FinishRgbRowsTo8BitYuva4444);
    EXPECT_THAT(Numbers(0, 8), ElementsAre(128, 16, 128, 0, 128, 16, 128, 128));
}

TEST_F(Finishers, GoFromYuv444ToRgbAsWell) {
    // Y 63, Cr 240 and Cb 102 are pure red in Bt709, which Picture asks for, so blue and green
    // must end near 0 and red near 255.
    const Planes planes{EncodedFormat::Yuv422, LastLevel, 8, {{63, 63}, {240, 240}, {102, 102}}};
    RunFinishRowsJob({planes.Source(), Picture(Bgr8), workers}, FinishRowsViaYuv444);
    EXPECT_THAT(Numbers(0, 3), ElementsAre(testing::Le(2), testing::Le(2), testing::Ge(253)));
}

TEST_F(Finishers, SqueezeAViewIntoItsShareOfAMix) {
    const Planes planes{EncodedFormat::Yuv422, Band, 12, {{1600, 3200}, {800, 1120}, {320, 0}}};
    const auto write = [&](ChannelMixMode layout, const PlaneSource& source, Size resolution) {
        OutputPicture picture = Picture(YCbYCr8);
        picture.stereoLayout = layout;
        EXPECT_TRUE(WriteView({source, picture, workers, resolution}));
    };
    const auto rowsWritten = [&] {
        std::vector<int> rows;
        for (int y = 0; y < kHeight; ++y) {
            // One byte is enough, because the first luma, 1600 / 16 = 100, is not the filler.
            if (Numbers(y, 1)[0] != kUntouched) rows.push_back(y);
        }
        return rows;
    };
    // A YCbYCr8 pixel takes two bytes, so byte 16 begins the ninth of the 16 pixels.
    const auto rightHalf = [&] { return std::vector(&frame[kWidth], &frame[2 * kWidth]); };

    write(ChannelMixMode::OverUnder, planes.Source(), Size::Half);
    EXPECT_THAT(rowsWritten(), ElementsAre(0, 1));
    write(ChannelMixMode::Interleaved, planes.Source(), Size::Half);
    EXPECT_THAT(rowsWritten(), ElementsAre(0, 2));

    // Two columns are averaged into one: Y is (100 + 200) / 2 = 150, Cb is (20 + 0) / 2 = 10 and
    // Cr is (50 + 70) / 2 = 60.
    write(ChannelMixMode::SideBySide, planes.Source(), Size::Half);
    EXPECT_THAT(Numbers(0, 4), ElementsAre(150, 10, 150, 60));
    EXPECT_THAT(rightHalf(), Each(kUntouched));

    // Planes that are already half as wide fill the left half without averaging, so 100 and 200
    // both survive.
    PlaneSource halfWidth = planes.Source(kWidth / 2);
    halfWidth.origin = LastLevel;
    write(ChannelMixMode::SideBySide, halfWidth, Size::HalfWidth);
    EXPECT_THAT(Numbers(0, 4), ElementsAre(100, 20, 200, 50));
    EXPECT_THAT(rightHalf(), Each(kUntouched));
}

}  // namespace
}  // namespace ZARN::Codec
