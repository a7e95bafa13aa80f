// A mosaic is not demosaiced. Each 2x2 cell becomes four channels: its mean green, each of its
// other two sites less that, and the difference of its greens, these three halved around mid-grey.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "codec/encoder/input/input_picture.h"

namespace ZARN::Codec {

/// Null for a format that is not a readable mosaic.
RowConverter FindBayerConverter(CodecPixelFormat input);

/// The sites of a cell by their role.
struct BayerCell {
    int first;  ///< For channel 1.
    int upperGreen;
    int lowerGreen;
    int second;  ///< For channel 2.
};

/// Cell `x` of the job's row of "BYR4", on the 16-bit scale or through the job's curve.
BayerCell ReadByr4Cell(const RowJob& job, int x);

/// Curve-encodes linear light, by the top 14 bits of a sample. The table is kept until another is
/// asked for.
class BayerEncodeTable {
public:
    /// The table that `picture` needs for results of `bits` bits; empty if it needs none.
    std::span<const uint16_t> For(const InputPicture& picture, const InputSettings& settings,
                                  int bits);

private:
    std::vector<uint16_t> entries;
    uint32_t builtCurve = 0;
    int builtBits = 0;
};

}  // namespace ZARN::Codec
