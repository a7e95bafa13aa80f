// The inverse of the 2/6 wavelet, a row at a time. Bands are at least 3 by 3.
#pragma once

#include <array>
#include <cstdint>

#include "codec/wavelet/wavelet_image.h"

namespace ZARN::Codec {

using RowPair = std::array<int16_t*, 2>;

enum class Arithmetic {
    /// In 16 bits, which is twice as fast and exact for the first level of any picture.
    Narrow,
    /// In 32 bits, saturating each result. Higher levels use up the headroom of their 16 bits.
    Wide,
};

/// Makes 2 `count` samples, times 2^`gain`, of `count` lowpass and highpass coefficients. `gain`
/// undoes a prescale: 0 to 2, and 0 with `Arithmetic::Narrow`.
void InverseHorizontalRow(const int16_t* low, const int16_t* high, int16_t* out, int count,
                          Arithmetic arithmetic, int gain = 0);

/// The same down the columns of band `lowBand` (0 or 1) and the band two further on, for the two
/// rows that come from band row `row`.
void InverseVerticalRows(const WaveletImage& wavelet, int lowBand, int row, RowPair out,
                         Arithmetic arithmetic);

/// Turns the sum and the difference of two rows, from two frames or two fields, back into them.
/// Unless `roundingPhase` is negative, every second sample of the second row is rounded up.
void InverseTemporalRows(const int16_t* sum, const int16_t* difference, RowPair out, int count,
                         int roundingPhase = -1);

}  // namespace ZARN::Codec
