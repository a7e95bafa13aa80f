// The pixel layouts that the codec exchanges with its host.
#pragma once

#include <cstddef>
#include <cstdint>

namespace ZARN::Codec {

/// Words are little-endian unless noted. A 4:2:2 layout is given for one pair of pixels.
enum class CodecPixelFormat : uint32_t {
    None = 0,
    CbYCrY8 = 1,             ///< "2vuy": bytes Cb Y0 Cr Y1.
    YCbYCr8 = 2,             ///< "YUY2": bytes Y0 Cb Y1 Cr.
    YCrYCb8 = 3,             ///< Bytes Y0 Cr Y1 Cb.
    Bgr8 = 7,                ///< "RG24": bytes B G R. Bottom-up without the top-down bit.
    Bgra8 = 8,               ///< Bytes B G R A. Bottom-up without the top-down bit.
    Bgra8TopDown = 9,        ///< "BGRa".
    V210 = 10,               ///< "v210": 10-bit 4:2:2, six pixels in four words.
    Yu64 = 12,               ///< "YU64": 16-bit Y0 Cr Y1 Cb.
    YuvRowPlanar16 = 13,     ///< Each row is a run of 16-bit Y, then of Cr, then of Cb.
    Yuv420SemiPlanar8 = 16,  ///< A plane of Y, then one of Cb Cr pairs. No gaps between rows.
    Yuv420Planar8 = 17,      ///< Planes of Y, Cr and Cb. No gaps between rows.
    Argb16 = 30,             ///< "b64a": 16-bit A R G B.
    Float4 = 31,             ///< Floats A Y Cb Cr.
    Bgra8Host = 32,          ///< "BGRA": bytes B G R A, bottom-up.
    Argb8TopDown = 34,       ///< Bytes A R G B.
    AYCbCr8 = 35,            ///< Bytes A, Y - 16, Cb, Cr.
    CbYCrA8 = 36,            ///< Bytes Cb Y Cr A.
    Avu8 = 65,               ///< "avu8": bytes Cb Y0 Cr Y1.
    Av16 = 66,               ///< "av16": 16-bit Cb Y0 Cr Y1.
    /// "av28": 10-bit Cb Y0 Cr Y1 in two areas without gaps between rows. The first holds the two
    /// low bits of each sample, a byte per pair; the second the high bytes.
    Av28 = 67,
    A214 = 68,  ///< "a214": signed 2.14 Cb Y0 Cr Y1; luma 0..1, chroma -0.5..0.5.
    A106 = 69,  ///< "a106": as `Av16`.
    Bayer100 = 100,
    Bayer101 = 101,
    Bayer102 = 102,
    Bayer103 = 103,
    Byr4 = 104,         ///< "BYR4".
    Byr5 = 105,         ///< "BYR5".
    Rgb16 = 120,        ///< "RG48": 16-bit R G B.
    Rgba16 = 121,       ///< "RG64": 16-bit R G B A.
    Rg30 = 122,         ///< "RG30": B << 20 | G << 10 | R.
    R210 = 123,         ///< "r210": R << 20 | G << 10 | B, big-endian.
    Ar10 = 124,         ///< "AR10": R << 20 | G << 10 | B.
    Ab10 = 125,         ///< "AB10": as `Rg30`.
    Rgb13 = 126,        ///< Signed 16-bit R G B, white 8191.
    Rgb13Blocks = 127,  ///< As `Rgb13`, in blocks of 8 R, 8 G, 8 B.
    Dpx0 = 128,         ///< "DPX0": R << 22 | G << 12 | B << 2, big-endian.
    Rgba13 = 132,       ///< Signed 16-bit R G B A, white and opaque 8191.
};

/// Added to `Bgr8` or `Bgra8`: the first row in memory is the top of the picture.
inline constexpr uint32_t CodecPixelFormatTopDownBit = 0x80000000;

constexpr CodecPixelFormat WithTopDownBit(CodecPixelFormat format) {
    return CodecPixelFormat{static_cast<uint32_t>(format) | CodecPixelFormatTopDownBit};
}

/// The format without its flag bits.
constexpr CodecPixelFormat BaseFormat(CodecPixelFormat format) {
    return CodecPixelFormat{static_cast<uint32_t>(format) & 0x07FFFFFF};
}

/// The format for a host's code, whose first character is in the high byte; `None` if unknown.
CodecPixelFormat PixelFormatFromFourcc(uint32_t fourcc);

/// Whether the last row in memory is the top of the picture.
bool IsBottomUp(CodecPixelFormat format);

// These ignore the flag bits.

bool IsYuvFormat(CodecPixelFormat format);
bool IsBayerFormat(CodecPixelFormat format);
/// Whether the decoder has alpha to deliver in this format.
bool CarriesAlpha(CodecPixelFormat format);
/// Whether a frame is made of planes without gaps between rows, so that it has no pitch.
bool HasSeveralPlanes(CodecPixelFormat format);

/// The bytes that `width` pixels take, rounded up to whole pairs, groups or blocks. For the
/// formats with several planes, that of the largest plane. 0 for Bayer and unknown formats.
size_t RowBytes(CodecPixelFormat format, int width);

}  // namespace ZARN::Codec
