// Row converters from the host's packed formats to the encoder's planes. No source needs to be
// aligned.
#pragma once

#include <cstdint>

#include "codec/pixel/pixel_format.h"

namespace ZARN::Codec {

// These write three runs of `width` samples: R, G and B, each the byte times 256.

void UnpackRowBgr24ToRgbPlanar16(const uint8_t* source, uint16_t* runs, int width);
void UnpackRowBgra8ToRgbPlanar16(const uint8_t* source, uint16_t* runs, int width);
void UnpackRowArgb8ToRgbPlanar16(const uint8_t* source, uint16_t* runs, int width);

/// One row of each plane of a 4:2:2 picture.
struct Yuv422Row {
    int16_t* y;
    int16_t* cb;
    int16_t* cr;
};

/// From runs of Y, Cb and Cr, shifted right by `shift`. In whole groups of 16 pixels a pair keeps
/// the chroma of its first pixel; after them it gets the mean of both. `width` is even.
void DownsampleRowYuv444ToYuv422Planar(const uint16_t* runs, Yuv422Row target, int width,
                                       int shift);

void UnpackRowV210ToPlanar10(const uint8_t* source, int width, Yuv422Row target);

/// Keeps the top 10 bits of each sample of a packed 16-bit 4:2:2 row.
void ShiftRowPairs16To10(const uint8_t* source, uint16_t* target, int width);

/// Spreads pairs of Y0 Cr Y1 Cb over the planes.
void UnpackRowYuv422Packed16ToPlanar(const uint16_t* source, int width, Yuv422Row target);

/// A plane of a 4:2:2 picture, by its channel number.
enum class YuvComponent { Y = 0, Cr = 1, Cb = 2 };

struct Packed8Options {
    CodecPixelFormat format;  ///< `YCbYCr8`; anything else is read as `CbYCrY8`.
    int shift = 2;            ///< The precision less 8. The two below need a shift of 2.
    bool lyuv = false;        ///< Squeeze full-range input into video range.
    bool cv67 = false;        ///< Convert from BT.601 to BT.709.
};

/// Extracts `count` samples of one component.
void UnpackRowYuv422Packed8ToPlanar16(const uint8_t* source, int16_t* target, int count,
                                      YuvComponent component, Packed8Options options);

}  // namespace ZARN::Codec
