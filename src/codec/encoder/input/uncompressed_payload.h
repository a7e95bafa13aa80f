// The bytes of a sample that is stored without a transform, row after row:
//
//   "v210"       as given, in whole groups of 48 pixels
//   10-bit RGB   as "DPX0"
//   "BYR5"       as given
//   "BYR4"       as "BYR5", with the sites in the order of `BayerCell`
//   Bayer103     the high bytes of all samples, then the low two bits of two samples in each byte
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "codec/encoder/input/input_picture.h"

namespace ZARN::Codec {

/// 0 if such a sample cannot be stored uncompressed. Otherwise a multiple of 4, for a `width` that
/// is a multiple of 8.
size_t PayloadRowSize(CodecPixelFormat input, EncodedFormat encoded, int width);

/// Fills `target`, of `PayloadRowSize` bytes. The job's curve, if any, gives 16 bits.
void PackPayloadRow(const RowJob& job, std::span<uint8_t> target);

}  // namespace ZARN::Codec
