// The inverse of the 2/6 wavelet, a pair of rows at a time. Bands are at least 3 by 3.
//
// The first and the last pair of a row or column are always computed in 32 bits and limited once.
// Along a row, the pairs between them saturate at every step.
#pragma once

#include <array>
#include <cstdint>

#include "codec/wavelet/wavelet_image.h"

namespace ZARN::Codec {

using RowPair = std::array<int16_t*, 2>;

/// How the inner pairs of a column are computed. The two differ only where 16 bits overflow.
enum class Arithmetic {
    Saturating,  ///< In 16 bits, limited at every step.
    Exact,       ///< In 32 bits, limited once.
};

/// Makes 2 `count` samples of `count` lowpass and highpass coefficients.
void InverseHorizontalRow(const int16_t* low, const int16_t* high, int16_t* out, int count);

/// The row at half its width, which needs no highpass.
void HalveLowpassRow(const int16_t* low, int16_t* out, int count);

/// Inverts the columns of band `lowBand` (0 or 1) and the band two further on, for the two rows
/// that come from band row `row`.
void InverseVerticalRows(const WaveletImage& wavelet, int lowBand, int row, RowPair out,
                         Arithmetic arithmetic);

/// One band row of a wavelet, and the two rows of twice its width that it stands for.
struct SpatialStep {
    const WaveletImage& wavelet;
    int row;
    RowPair out;
    int16_t* spare;  ///< Holds four band rows.
};

void InverseSpatialSaturating(const SpatialStep& step);
void InverseSpatialExact(const SpatialStep& step);
/// Inverts only across: both rows are the mean of the two that they stand for.
void InverseSpatialHalfHeight(const SpatialStep& step);

/// For a level above the first, whose input the encoder shifted right by `prescale`.
void InverseTransformWavelet(const SpatialStep& step, int prescale, int precision);
/// The same for the wavelet of a group's difference.
void InverseTransformTemporalHighpass(const SpatialStep& step, int prescale, int precision);

// The bits that those two give back to their samples: 0 to 2.

int GainOfWavelet(int prescale, int precision);
int GainOfTemporalHighpass(int prescale, int precision);

/// Twice the two rows whose sum and difference are given.
void SeparateRows(const int16_t* sum, const int16_t* difference, RowPair out, int count);

/// Row `row` of two frames from their sum and difference. At a precision of 8 bits the second
/// frame is rounded up in a checkerboard pattern.
void InverseTemporalRows(const int16_t* sum, const int16_t* difference, RowPair out, int count,
                         int row, int precision);

}  // namespace ZARN::Codec
