// From the coded data of a band to its coefficients. Whatever the data, only the band is written,
// and all of it. The functions keep no state, so bands can be decoded side by side.
#pragma once

#include <cstddef>
#include <cstdint>

#include "codec/decoder/sample/coded_view.h"

namespace ZARN::Codec {

/// `band` has the header's size and `stride` samples a row. `offset` is added to 16-bit values.
void DecodeLowpassBand(const CodedLowpass& coded, int offset, int16_t* band, ptrdiff_t stride);

/// The coefficients come out dequantised. `stride` is that of `CreateWavelet`, since the runs of
/// zeros count on it. A band whose data ends early is zero from there on.
void DecodeHighpassBand(const CodedBand& coded, int16_t* band, ptrdiff_t stride);

}  // namespace ZARN::Codec
