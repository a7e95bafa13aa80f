/*
 * Checks the steps that turn rows of packed input into planes of ten-bit 4:2:2. RGB takes three
 * calls in a fixed order: unpacking to 16-bit runs, conversion to YCbCr in place, and downsampling
 * into a Yuv422Row. YCbCr input is spread over the planes directly, or after a shift to ten bits.
 * Expected values are exact where the arithmetic is part of the contract, and compared through
 * Near where only the colour matters.
 */
#include "codec/pixel/input_rows.h"

#include <cmath>

#include <gmock/gmock.h>

#include "support/packed_pixels.h"

namespace ZARN::Codec {
namespace {

using testing::ElementsAre;

// The width has to be even, since half of it is rounded down for chroma. Row hands out pointers
// into the vectors, so it must be called again after a new Planes is assigned.
struct Planes {
    explicit Planes(int width) : y(width), cb(width / 2), cr(width / 2) {}
    Yuv422Row Row() { return {y.data(), cb.data(), cr.data()}; }

    std::vector<int16_t> y, cb, cr;
};

TEST(PixelFormat, CodesAreCaseSensitive) {
    // This code and the next differ only in the case of the last letter, 0x61 against 0x41, and
    // name different formats.
    EXPECT_EQ(PixelFormatFromFourcc(0x42475261), CodecPixelFormat::Bgra8TopDown);
    EXPECT_EQ(PixelFormatFromFourcc(0x42475241), CodecPixelFormat::Bgra8Host);
    EXPECT_EQ(PixelFormatFromFourcc(0x62677261), CodecPixelFormat::None);
    EXPECT_EQ(PixelFormatFromFourcc(0), CodecPixelFormat::None);
}

TEST(InputRows, EightBitRgbBecomesTenBitYuv) {
    constexpr int kWidth = 18;
    const struct {
        uint8_t r, g, b;
        int y, cb, cr;
    } colours[] = {
        {255, 0, 0, 250, 409, 959}, {0, 0, 255, 127, 959, 471}, {255, 255, 255, 939, 511, 511}};

    for (const auto& c : colours) {
        const std::pair<decltype(&UnpackRowBgr24ToRgbPlanar16), std::vector<uint8_t>> formats[] = {
            {UnpackRowBgr24ToRgbPlanar16, {c.b, c.g, c.r}},
            {UnpackRowBgra8ToRgbPlanar16, {c.b, c.g, c.r, 77}},
            {UnpackRowArgb8ToRgbPlanar16, {77, c.r, c.g, c.b}}};
        for (const auto& [unpack, pixel] : formats) {
            std::vector<uint8_t> source(kWidth * pixel.size());
            for (size_t i = 0; i < source.size(); ++i) source[i] = pixel[i % pixel.size()];
            std::vector<uint16_t> runs(3 * kWidth);
            unpack(source.data(), runs.data(), kWidth);

            // One pixel converted on its own has to match the same pixel in a row of 18, so the
            // result cannot depend on the length of the row.
            uint16_t single[] = {runs[0], runs[kWidth], runs[2 * kWidth]};
            ConvertRowRgb16ToYuv16(single, single, 1, ColorSpaceFlags::Bt709);
            ConvertRowRgbPlanar16ToYuvPlanar16(runs.data(), runs.data(), kWidth,
                                               ColorSpaceFlags::Bt709);
            EXPECT_THAT(single, ElementsAre(runs[0], runs[kWidth], runs[2 * kWidth]));

            Planes planes(kWidth);
            DownsampleRowYuv444ToYuv422Planar(runs.data(), planes.Row(), kWidth, 6);
            // The shift by 6 cuts and does not round: white gives 939 and 511, one below the
            // nominal 940 and 512.
            EXPECT_THAT(planes.y, testing::Each(c.y));
            EXPECT_THAT(planes.cb, testing::Each(c.cb));
            EXPECT_THAT(planes.cr, testing::Each(c.cr));
        }
    }
}

TEST(InputRows, ChromaIsAveragedOnlyAfterTheLastWholeGroup) {
    std::vector<uint16_t> runs(3 * 18);
    // Every run starts at an even index, so its even pixels are 0 and its odd ones 640. The first
    // eight pairs give 0, the even pixel alone; the last gives (0 + 640) / 2 = 320, and 320 >> 6 =
    // 5.
    for (size_t i = 1; i < runs.size(); i += 2) runs[i] = 640;
    Planes planes(18);
    DownsampleRowYuv444ToYuv422Planar(runs.data(), planes.Row(), 18, 6);
    EXPECT_THAT(planes.cb, ElementsAre(0, 0, 0, 0, 0, 0, 0, 0, 5));
}

TEST(InputRows, DeepPackedRowsAreSpreadOverThePlanes) {
    const auto check = [](const Planes& planes) {
        EXPECT_THAT(planes.y, ElementsAre(2, 4, 6, 8));
        EXPECT_THAT(planes.cb, ElementsAre(1, 5));
        EXPECT_THAT(planes.cr, ElementsAre(3, 7));
    };
    // The numbers count up in storage order, Cb, Y, Cr, Y, so luma gets the even ones. The 9
    // belongs to the third pair and must be ignored at a width of 4.
    const uint32_t v210[] = {1 | 2 << 10 | 3 << 20, 4 | 5 << 10 | 6 << 20, 7 | 8 << 10 | 9 << 20,
                             0};
    Planes planes(4);
    UnpackRowV210ToPlanar10(reinterpret_cast<const uint8_t*>(v210), 4, planes.Row());
    check(planes);

    // The order here is Y, Cr, Y, Cb. The 63 fills the low six bits of the first sample, which
    // must still come out as 2 and not be rounded to 3.
    const uint16_t yu64[] = {2 << 6 | 63, 3 << 6, 4 << 6, 1 << 6, 6 << 6, 7 << 6, 8 << 6, 5 << 6};
    uint16_t shifted[8];
    planes = Planes(4);
    ShiftRowPairs16To10(reinterpret_cast<const uint8_t*>(yu64), shifted, 4);
    UnpackRowYuv422Packed16ToPlanar(shifted, 4, planes.Row());
    check(planes);
}

TEST(InputRows, Packed8OptionsChangeRangeAndMatrix) {
    const Colour rgb{190, 70, 120, 255};
    const Colour bt601 = RgbToYuv(rgb, ColorSpaceFlags::Bt601);
    const Colour bt709 = RgbToYuv(rgb, ColorSpaceFlags::Bt709);
    // Stretches luma from 219 steps to 255 and chroma from 224 to 256; neutral chroma stays put,
    // as (128 - 16) * 256 / 224 = 128.
    const Colour fullRange{(bt601[0] - 16) * 255 / 219, (bt601[1] - 16) * 256 / 224,
                           (bt601[2] - 16) * 256 / 224};
    // The three bits of i choose the byte order, full-range input and a change of matrix, so all
    // eight combinations are tried.
    for (int i = 0; i < 8; ++i) {
        const bool lumaFirst = i & 1;
        const Packed8Options options{
            lumaFirst ? CodecPixelFormat::YCbYCr8 : CodecPixelFormat::CbYCrY8, 2, (i & 2) != 0,
            (i & 4) != 0};
        std::vector<uint8_t> row(2 * 20);
        for (size_t j = 0; j < row.size(); ++j) {
            // With luma first, bytes 0 to 3 take channels 0, 1, 0, 2; otherwise they take 1, 0, 2,
            // 0.
            const size_t channel = j % 2 != lumaFirst ? 0 : 1 + j / 2 % 2;
            row[j] = static_cast<uint8_t>(std::lround((options.lyuv ? fullRange : bt601)[channel]));
        }
        Planes planes(20);
        // The count is in samples of the requested component, so chroma asks for half as many as
        // luma.
        UnpackRowYuv422Packed8ToPlanar16(row.data(), planes.y.data(), 20, YuvComponent::Y, options);
        UnpackRowYuv422Packed8ToPlanar16(row.data(), planes.cb.data(), 10, YuvComponent::Cb,
                                         options);
        UnpackRowYuv422Packed8ToPlanar16(row.data(), planes.cr.data(), 10, YuvComponent::Cr,
                                         options);
        for (const int x : {0, 19}) {
            // The input is always Bt601, so with cv67 set the unpacking itself has to change the
            // matrix to Bt709. Dividing by 4 brings ten bits to the scale of the colours.
            EXPECT_TRUE(
                Near({planes.y[x] / 4.0, planes.cb[x / 2] / 4.0, planes.cr[x / 2] / 4.0, 255},
                     options.cv67 ? bt709 : bt601, 1))
                << i;
        }
    }
}

}  // namespace
}  // namespace ZARN::Codec
