// The first level of an interlaced frame. Each row of one field is only added to and subtracted
// from its partner in the other, and both results are filtered along the row: the sum into bands 0
// and 1, the difference into bands 2 and 3. Band 2 holds deltas.
//
// Each function takes one pair of rows, and divides by the wavelet's `requestedQuant`.
#pragma once

#include <cstdint>
#include <span>

#include "codec/wavelet/forward_transform.h"

namespace ZARN::Codec {

/// Rows 2 * `index` and 2 * `index` + 1 of a picture.
template <typename Sample>
struct RowPair {
    const Sample* first;
    const Sample* second;
    int index;
};

/// From the samples of a channel. Bands 0 and 1 are rounded to nearest.
void TransformFirstLevelYuv422(RowPair<int16_t> rows, WaveletImage& target,
                               const LevelContext& context);

/// From a channel of bytes. Band 0 is not quantised, and band 1 has a dead zone.
void TransformFirstLevelRgb444(RowPair<uint8_t> rows, WaveletImage& target,
                               const LevelContext& context);

/// The same from `CbYCrY8` or `YCbYCr8`, into the wavelets of Y, Cr and Cb.
void TransformPackedYuvFrame(RowPair<uint8_t> rows, CodecPixelFormat format, PackedScaling scaling,
                             std::span<WaveletImage* const> targets, const LevelContext& context);

}  // namespace ZARN::Codec
