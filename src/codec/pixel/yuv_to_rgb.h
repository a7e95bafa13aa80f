// From YCbCr rows to RGB. Planes are Y, Cr, Cb.
#pragma once

#include <cstdint>

#include "codec/pixel/color_space.h"
#include "codec/pixel/pixel_format.h"
#include "codec/pixel/rows.h"

namespace ZARN::Codec {

// Signed planes of 8 + `shift` bits, without rounding or dither.

/// To `Bgr8`.
void ConvertRowYuv422PlanarToRg24(const PlanarRowSet& row, uint8_t* output, int width, int shift,
                                  ColorSpaceFlags flags);
/// To `Bgra8`.
void ConvertRowYuv422PlanarToRgb32(const PlanarRowSet& row, uint8_t* output, int width, int shift,
                                   ColorSpaceFlags flags, uint8_t alpha);

/// Signed planes of `precision` bits, from 8 to 15, to any 16-bit or 10-bit RGB format.
void ConvertRowYuv422PlanarToRgb16Packed(const PlanarRowSet& row, uint8_t* output, int width,
                                         CodecPixelFormat format, ColorSpaceFlags flags,
                                         int precision = 8);

/// For `Bgr8`: from 16-bit planes, dithered. For any other format: from signed planes of 8 bits to
/// `Bgra8`, rounded. With `bottomUp` and a positive pitch, the first row is written last in memory.
void ConvertRowsYuv422PlanarToRgbPacked8(const PlanarStrip& strip, OutputRows output,
                                         CodecPixelFormat format, ColorSpaceFlags flags,
                                         bool bottomUp);

/// `YCbYCr8` to `Bgr8`, or for any other format to `Bgra8`. Black is taken to be 16 << (depth - 8).
void ConvertRowYuv422Packed8ToRgb(const uint8_t* source, uint8_t* output, int width,
                                  CodecPixelFormat format, ColorSpaceFlags flags, int depth);

/// What the output packers must be told about a converted row.
struct RowDescription {
    int precision;
    RowLayoutFlags layout;
};

/// 16-bit planes to any 16-bit or 10-bit RGB format, `Rgb13` or `Rgb13Blocks`. Whole groups of 16
/// pixels are computed to 14 bits and honour `InterpolateChroma`; the rest to 16 bits.
RowDescription ConvertRowsYuv422PlanarToRgb16(const PlanarStrip& strip, OutputRows output,
                                              CodecPixelFormat format, ColorSpaceFlags flags);

/// 16-bit runs of Y, Cb and Cr to R, G and B in `layout`, of which 14 bits are significant. With
/// `PlanarRows`, `target` may be `runs`.
void ConvertRowYuv444PlanarToRgb16(const uint16_t* runs, uint16_t* target, int width,
                                   ColorSpaceFlags flags,
                                   RowLayoutFlags layout = RowLayoutFlags::PlanarRows);

}  // namespace ZARN::Codec
