#pragma once

#include <bitset>
#include <cstdint>

#include "codec/encoder/frame_metadata.h"

namespace ZARN::Codec {

/// Scatters uncompressed samples over a stream. The choice looks random but depends only on the
/// frames and their metadata.
class UncompressedChoice {
public:
    /// Whether the next sample is one. In the long run about `rate` in 16 are; from 16 up, all.
    bool Draw(int rate, uint32_t firstPixels, const EncoderMetadata& metadata);

private:
    std::bitset<16> uncompressedHistory;
};

}  // namespace ZARN::Codec
