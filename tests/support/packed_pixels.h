// Colours in plain floating point, and a reader for every packed format that shares nothing with
// the code under test.
#pragma once

#include <array>
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "codec/pixel/color_space.h"
#include "codec/pixel/pixel_format.h"

namespace ZARN::Codec {

/// R, G, B, A or Y, Cb, Cr, A on the scale of 8-bit samples.
using Colour = std::array<double, 4>;

// With `StudioRgb` the input already runs from 16 to 235, so luma passes through and chroma is
// scaled from a span of 219. Otherwise full-range input is squeezed into video range. Dividing by
// `1 - kb` or `1 - kr` makes a saturated primary reach 112 either side of 128: full-range blue (0,
// 0, 255) in BT.709 has y = 18.4, and (255 - 18.4) / 0.9278 * 112 / 255 = 112 gives Cb 240. Alpha
// is left as it is.
inline Colour RgbToYuv(Colour rgb, ColorSpaceFlags flags) {
    const bool bt601 = HasAny(flags, ColorSpaceFlags::Bt601);
    const bool studio = HasAny(flags, ColorSpaceFlags::StudioRgb);
    const double kr = bt601 ? 0.299 : 0.2126;
    const double kb = bt601 ? 0.114 : 0.0722;
    const double y = kr * rgb[0] + (1 - kr - kb) * rgb[1] + kb * rgb[2];
    const double chromaGain = 112 / (studio ? 219.0 : 255.0);
    return {studio ? y : 16 + y * 219 / 255, 128 + chromaGain * (rgb[2] - y) / (1 - kb),
            128 + chromaGain * (rgb[0] - y) / (1 - kr), rgb[3]};
}

/// Pixel (x, y) of a top-down frame without gaps between its rows.
inline Colour ReadPixel(CodecPixelFormat format, const std::vector<uint8_t>& frame, int width,
                        int height, int x, int y) {
    // The lambdas below index from the start of row `y` and read through `at`, so a frame that is
    // too short throws instead of reading beyond its end.
    const size_t start = RowBytes(format, width) * y;
    const auto u8 = [&](int i) -> double { return frame.at(start + i); };
    // Samples are little-endian here, and `u16` divides by 256 to reach the 8-bit scale: 0x8000
    // becomes 128.
    const auto word = [&](int i) {
        return frame.at(start + 2 * i) | frame.at(start + 2 * i + 1) << 8;
    };
    const auto u16 = [&](int i) { return word(i) / 256.0; };
    const auto s16 = [&](int i) -> double { return static_cast<int16_t>(word(i)); };
    // The upper half becomes unsigned before the shift, so that a set top bit cannot end up in the
    // sign of an `int`.
    const auto dword = [&](int i) {
        return word(2 * i) | static_cast<uint32_t>(word(2 * i + 1)) << 16;
    };
    // Ten bits divided by four give the 8-bit scale with its fraction: 940 becomes 235.
    const auto field = [](uint32_t bits, int shift) { return (bits >> shift & 1023) / 4.0; };
    const auto rgb10 = [&](uint32_t bits, int r, int g, int b) {
        return Colour{field(bits, r), field(bits, g), field(bits, b), 255};
    };
    // Six pixels fill four dwords of three samples each, and `i` counts the twelve samples of a
    // group. Pixel 7 is the second of group 1, so its luma is sample 3, the lowest field of dword
    // 5.
    const auto v210 = [&](int i) { return field(dword(x / 6 * 4 + i / 3), i % 3 * 10); };
    // The first of the four samples that two neighbours share: pixels 4 and 5 both give 8.
    const int pair = x / 2 * 4;
    const int area = width * height;
    // Eight reds, eight greens and eight blues follow one another. Pixel 10 has its red at 24 + 2
    // = 26, green at 34 and blue at 42.
    const int block = x / 8 * 24 + x % 8;

    using enum CodecPixelFormat;
    switch (format) {
        case Avu8:
        case CbYCrY8: return {u8(2 * x + 1), u8(pair), u8(pair + 2), 255};
        case YCbYCr8: return {u8(2 * x), u8(pair + 1), u8(pair + 3), 255};
        case YCrYCb8: return {u8(2 * x), u8(pair + 3), u8(pair + 1), 255};
        case Bgr8: return {u8(3 * x + 2), u8(3 * x + 1), u8(3 * x), 255};
        case Bgra8: return {u8(4 * x + 2), u8(4 * x + 1), u8(4 * x), u8(4 * x + 3)};
        case V210: return {v210(x % 6 * 2 + 1), v210(x % 6 / 2 * 4), v210(x % 6 / 2 * 4 + 2), 255};
        case Yu64: return {u16(2 * x), u16(pair + 3), u16(pair + 1), 255};
        case YuvRowPlanar16: {
            // An odd row is written as though its last pixel came twice.
            const int even = (width + 1) & ~1;
            // Each row holds its own three planes, with Cr ahead of Cb. A width of 5 is padded to
            // 6, so Cr starts at sample 6 and Cb at 9.
            return {u16(x), u16(even * 3 / 2 + x / 2), u16(even + x / 2), 255};
        }
        case Yuv420SemiPlanar8: {
            // One chroma row serves two rows of luma, with Cb and Cr side by side. In a 4x4 frame
            // pixel (3, 2) finds its Cb at 16 + 4 + 2 = 22.
            const int chroma = area + y / 2 * width + x / 2 * 2;
            return {u8(x), 1.0 * frame.at(chroma), 1.0 * frame.at(chroma + 1), 255};
        }
        case Yuv420Planar8: {
            // This finds Cr, whose plane comes first; Cb lies a quarter of the luma area further
            // on.
            const int chroma = area + y / 2 * width / 2 + x / 2;
            return {u8(x), 1.0 * frame.at(chroma + area / 4), 1.0 * frame.at(chroma), 255};
        }
        case Argb16: return {u16(4 * x + 1), u16(4 * x + 2), u16(4 * x + 3), u16(4 * x)};
        // Luma is stored here with black at 0, so the 16 is added back.
        case AYCbCr8: return {u8(4 * x + 1) + 16, u8(4 * x + 2), u8(4 * x + 3), u8(4 * x)};
        case CbYCrA8: return {u8(4 * x + 1), u8(4 * x), u8(4 * x + 2), u8(4 * x + 3)};
        case A106:
        case Av16: return {u16(2 * x + 1), u16(pair), u16(pair + 2), 255};
        case Av28: {
            // A plane of low bits comes first, one byte for two pixels, and the high bytes start
            // at `area / 2`. The byte's top two bits belong to sample 0 and its lowest two to
            // sample 3; a high byte of 200 with low bits 3 reads as 200.75.
            const int low = frame.at((y * width + x) / 2);
            const auto at = [&](int i) {
                return u8(area / 2 + pair + i) + (low >> (6 - 2 * i) & 3) / 4.0;
            };
            return {at(x % 2 * 2 + 1), at(0), at(2), 255};
        }
        case A214:
            // Signed samples with black and neutral chroma at 0: luma 16384 reads as 235, and
            // chroma of 8192 either way as 128 plus or minus 112.
            return {16 + s16(2 * x + 1) * 219 / 16384, 128 + s16(pair) * 224 / 16384,
                    128 + s16(pair + 2) * 224 / 16384, 255};
        case Rgb16: return {u16(3 * x), u16(3 * x + 1), u16(3 * x + 2), 255};
        case Rgba16: return {u16(4 * x), u16(4 * x + 1), u16(4 * x + 2), u16(4 * x + 3)};
        case Ab10:
        case Rg30: return rgb10(dword(x), 0, 10, 20);
        case Ar10: return rgb10(dword(x), 20, 10, 0);
        // These dwords are big-endian, so their bytes are swapped before the fields are taken out.
        case R210: return rgb10(__builtin_bswap32(dword(x)), 20, 10, 0);
        case Dpx0: return rgb10(__builtin_bswap32(dword(x)), 22, 12, 2);
        // White is 255 * 32 = 8160. Values below black or above white are kept, not clamped.
        case Rgb13: return {s16(3 * x) / 32, s16(3 * x + 1) / 32, s16(3 * x + 2) / 32, 255};
        case Rgb13Blocks: return {s16(block) / 32, s16(block + 8) / 32, s16(block + 16) / 32, 255};
        case Rgba13:
            return {s16(4 * x) / 32, s16(4 * x + 1) / 32, s16(4 * x + 2) / 32, s16(4 * x + 3) / 32};
        default: return {};
    }
}

/// A buffer of exactly the frame's size, so that the address sanitizer sees any overrun.
inline std::vector<uint8_t> NewFrame(CodecPixelFormat format, int width, int height) {
    size_t size = RowBytes(format, width) * height;
    // `ReadPixel` expects `area / 2` bytes of low bits besides the two bytes of each pixel, hence
    // a quarter more.
    if (format == CodecPixelFormat::Av28) size += size / 4;
    if (format == CodecPixelFormat::Yuv420SemiPlanar8 ||
        format == CodecPixelFormat::Yuv420Planar8) {
        size += size / 2;
    }
    // Bytes that a conversion leaves unwritten still read as 0xEE.
    return std::vector<uint8_t>(size, 0xEE);
}

inline testing::AssertionResult Near(Colour actual, Colour expected, double tolerance) {
    for (size_t i = 0; i < actual.size(); ++i) {
        if (std::abs(actual[i] - expected[i]) > tolerance) {
            return testing::AssertionFailure() << testing::PrintToString(actual) << " is not "
                                               << testing::PrintToString(expected);
        }
    }
    return testing::AssertionSuccess();
}

/// A picture that changes slowly along its rows, so that chroma filters hardly disturb it.
inline Colour TestColour(int x, int y) {
    // Nothing is clamped: alpha passes 255 beyond x = 450, and blue drops below 0 beyond y = 480.
    return {200 - x / 4.0, 60 + x / 3.0 + y / 4.0, 120.0 - y / 4.0, 30 + x / 2.0};
}

/// What the encoder stores for an alpha, on the same scale.
inline double Companded(double alpha) {
    // 0 becomes 16 and 255 becomes about 238.1.
    return alpha * 223 / 256 + 16;
}

}  // namespace ZARN::Codec
