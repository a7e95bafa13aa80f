// From 4:2:2 rows to the packed 4:2:2 formats and to 4:4:4. Planes are Y, Cr, Cb.
#pragma once

#include <cstdint>

#include "codec/pixel/color_space.h"
#include "codec/pixel/pixel_format.h"
#include "codec/pixel/rows.h"

namespace ZARN::Codec {

// A last odd pixel completes its pair as though it came twice, and `V210` fills its group alike.

// Planes of `precision` bits to the deep formats.

void PackRowsYuv422PlanarToV210(const PlanarStrip& strip, OutputRows output, int precision);
void PackRowsYuv422PlanarToYu64(const PlanarStrip& strip, OutputRows output, int precision);
void PackRowsYuv422PlanarToRowPlanar16(const PlanarStrip& strip, OutputRows output, int precision);

/// Whichever of the three above writes `format`; nothing for another format.
void PackRowsYuv422PlanarToYuvFormat(const PlanarStrip& strip, OutputRows output,
                                     CodecPixelFormat format, int precision);

/// Planes of 16 - `shift` bits to `V210`, or for any other format to `Yu64`.
void PackRowYuv422PlanarToYu64Shifted(const PlanarRowSet& row, uint8_t* output, int width,
                                      int shift, CodecPixelFormat format);

// Signed 16-bit samples that hold 12-bit or 8-bit values to `CbYCrY8`, or to `YCbYCr8`.

void PackRowYuv422Planar12ToYuv422Packed8(const PlanarRowSet& row, uint8_t* output, int width,
                                          CodecPixelFormat format);
void PackRowYuv422Planar8ToYuv422Packed8(const PlanarRowSet& row, uint8_t* output, int width,
                                         CodecPixelFormat format);

/// Planes of bytes to `CbYCrY8`.
void PackRowsYuv422Planar8To2vuy(const PlanarStrip& strip, OutputRows output);

/// Planes of bytes to `YCbYCr8` or `CbYCrY8`; nothing for another format. The rest of each row, up
/// to `fillLimit` pixels but never past the pitch, gets luma 0 and neutral chroma.
void PackRowsYuv422Planar8ToYuy2(const PlanarStrip& strip, OutputRows output, int fillLimit,
                                 CodecPixelFormat format);

// Signed 10-bit samples in the order Y0 Cb Y1 Cr.

void PackRowYuv422Interleaved10ToV210(const int16_t* samples, uint8_t* output, int width);
void PackRowYuv422Interleaved10ToYu64(const int16_t* samples, uint8_t* output, int width);

/// `YCbYCr8` to `CbYCrY8`. `output` may be `source`.
void PermuteRowByteQuads(const uint8_t* source, uint8_t* output, int width);

/// `V210` to 16-bit planes.
void UnpackRowV210ToPlanar16(const uint8_t* source, uint16_t* y, uint16_t* cb, uint16_t* cr,
                             int width);

/// 16-bit planes to runs of Y, Cb and Cr. With `InterpolateChroma`, the odd pixels in whole groups
/// of 16 get the mean of their own chroma and the next.
void UpsampleRowYuv422PlanarToYuv444(const PlanarRowSet& row, uint16_t* runs, int width,
                                     ColorSpaceFlags flags);

/// 16-bit planes to Y, Cb and Cr in the layout `Blocks8`. Even pixels get the mean of their own
/// chroma and the one before.
void UpsampleRowsYuv422PlanarToYuv444Blocks(const PlanarStrip& strip, OutputRows output);

}  // namespace ZARN::Codec
