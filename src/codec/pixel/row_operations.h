// Operations on rows that change no pixel format.
#pragma once

#include <cstdint>

namespace ZARN::Codec {

// One frame of a two-frame group from two band rows: (a ± (b >> (precision - 8)) + 16) >> 5, with
// every step saturating. The precision is at least 8.

void CombineBandRowsSum(const int16_t* a, const int16_t* b, int16_t* target, int width,
                        int precision);
void CombineBandRowsDifference(const int16_t* a, const int16_t* b, int16_t* target, int width,
                               int precision);

// Copy three or four runs of `width` samples, exchanging the first two. No overlap.

void CopyRowPlanesSwapFirstPair(uint16_t* target, const uint16_t* source, int width);
void CopyRowPlanesSwapFirstPairRgba(uint16_t* target, const uint16_t* source, int width);

enum class ShiftMode {
    WrapWholeGroups = 0,  ///< Samples in whole groups of eight are known to fit, and not limited.
    Clamp = 1,
};

/// Shifts signed samples left in place, by at most 15 bits, and limits them to 0..65535.
void ShiftRowLeftClamp16(uint16_t* row, int count, int shift, ShiftMode mode);

}  // namespace ZARN::Codec
