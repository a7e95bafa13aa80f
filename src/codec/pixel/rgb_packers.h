// From planes of G, R, B and optional companded alpha to the packed formats.
#pragma once

#include <cstdint>

#include "codec/pixel/color_space.h"
#include "codec/pixel/pixel_format.h"
#include "codec/pixel/rows.h"

namespace ZARN::Codec {

// One row of signed planes of `precision` bits, at most 14, to the deep formats.

void PackRowRgbPlanarToB64a(const PlanarRowSet& row, uint8_t* output, int width, int precision);
void PackRowRgbPlanarToRg48(const PlanarRowSet& row, uint8_t* output, int width, int precision);
/// Keeps 8 bits of the alpha.
void PackRowRgbaPlanarToRg64(const PlanarRowSet& row, uint8_t* output, int width, int precision);
void PackRowRgbPlanarToRgb10(const PlanarRowSet& row, uint8_t* output, int width, int precision,
                             CodecPixelFormat format);

// Signed planes of `precision` bits, from 8 to 15, to the 8-bit formats, dithered.

void PackRowsRgbPlanarToRg24(const PlanarStrip& strip, OutputRows output, int precision);
void PackRowsRgbPlanarToRgb32(const PlanarStrip& strip, OutputRows output, int precision);
/// To `CbYCrY8` or `YCbYCr8`.
void ConvertRowsRgbPlanarToYuv422Packed8(const PlanarStrip& strip, OutputRows output, int precision,
                                         ColorSpaceFlags flags, CodecPixelFormat format);
void ConvertRowsRgbPlanarTo2vuy(const PlanarStrip& strip, OutputRows output, int precision,
                                ColorSpaceFlags flags);

// These fill each output row with zeros from the strip's width up to `paddedWidth`.

/// Planes of 8 + `shift` bits, dithered.
void PackRowsRgbPlanarToRg24Padded(const PlanarStrip& strip, OutputRows output, int paddedWidth,
                                   int shift);
void PackRowsRgbaPlanarToRgb32Padded(const PlanarStrip& strip, OutputRows output, int paddedWidth,
                                     int shift);
/// Planes of 16 bits.
void PackRowsRgbPlanarToRgb10Padded(const PlanarStrip& strip, OutputRows output, int paddedWidth,
                                    CodecPixelFormat format);
void PackRowsRgbPlanarToRg48Padded(const PlanarStrip& strip, OutputRows output, int paddedWidth);
void PackRowsRgbaPlanarToRg64Padded(const PlanarStrip& strip, OutputRows output, int paddedWidth);

/// Planes of 16 bits to `Yu64`.
void ConvertRowsRgbPlanarToYuv422Packed16(const PlanarStrip& strip, OutputRows output,
                                          ColorSpaceFlags flags);

}  // namespace ZARN::Codec
