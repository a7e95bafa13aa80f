/*
 * Combines, reorders and shifts rows of 16-bit samples. The public functions for bands and for
 * runs only choose a sign or a run count for a shared helper, so both variants of a pair round and
 * copy alike.
 */
#include "codec/pixel/row_operations.h"

#include <algorithm>

#include "codec/pixel/samples.h"

namespace ZARN::Codec {
namespace {

void CombineBandRows(const int16_t* a, const int16_t* b, int sign, int16_t* target, int width,
                     int precision) {
    // A precision of 10 shifts by 2: a = 1000 and b = 400 give (1100 + 16) >> 5 = 34 as the sum
    // and (900 + 16) >> 5 = 28 as the difference.
    const int shift = precision < 8 ? 15 : std::min(precision - 8, 15);
    for (int x = 0; x < width; ++x) {
        const int combined = Saturate16(a[x] + sign * (b[x] >> shift));
        // Limiting again after the rounding term keeps 32767 at 1023; otherwise it would reach
        // 1024.
        target[x] = static_cast<int16_t>(Saturate16(combined + 16) >> 5);
    }
}

void CopyRunsSwapFirstPair(uint16_t* target, const uint16_t* source, int width, int runs) {
    // Rotating the first two runs about their boundary writes the second, then the first, so G, R,
    // B becomes R, G, B.
    std::rotate_copy(source, source + width, source + 2 * width, target);
    std::copy(source + 2 * width, source + runs * width, target + 2 * width);
}

}  // namespace

void CombineBandRowsSum(const int16_t* a, const int16_t* b, int16_t* target, int width,
                        int precision) {
    CombineBandRows(a, b, 1, target, width, precision);
}

void CombineBandRowsDifference(const int16_t* a, const int16_t* b, int16_t* target, int width,
                               int precision) {
    CombineBandRows(a, b, -1, target, width, precision);
}

void CopyRowPlanesSwapFirstPair(uint16_t* target, const uint16_t* source, int width) {
    CopyRunsSwapFirstPair(target, source, width, 3);
}

void CopyRowPlanesSwapFirstPairRgba(uint16_t* target, const uint16_t* source, int width) {
    CopyRunsSwapFirstPair(target, source, width, 4);
}

void ShiftRowLeftClamp16(uint16_t* row, int count, int shift, ShiftMode mode) {
    // For a count of 13, wrapping covers samples 0 to 7 and the rest are limited.
    const int split = mode == ShiftMode::WrapWholeGroups ? count & ~7 : 0;
    for (int i = 0; i < split; ++i) row[i] = static_cast<uint16_t>(row[i] << shift);
    for (int i = split; i < count; ++i) {
        // Read as signed, so a stored 0xFFFF is -1 and becomes 0, where the loop above would leave
        // 0xFFF0 after a shift of 4.
        row[i] = static_cast<uint16_t>(ClampToBits(static_cast<int16_t>(row[i]) << shift, 16));
    }
}

}  // namespace ZARN::Codec
