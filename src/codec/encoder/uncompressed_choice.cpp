/*
 * Draws whether a sample is uncompressed, seeded by the frame's content and steered by the last 16
 * answers.
 */
#include "codec/encoder/uncompressed_choice.h"

#include <random>

#include "codec/format/crc32.h"

namespace ZARN::Codec {

bool UncompressedChoice::Draw(int rate, uint32_t firstPixels, const EncoderMetadata& metadata) {
    std::mt19937 random(firstPixels + Crc32(metadata.globalMetadata) +
                        Crc32(metadata.frameMetadata));
    // Past hits lower the chance: at rate 4 it is 8 in 16 with an empty history, and 4 in 16 once
    // four are set.
    const int chances = 2 * rate - static_cast<int>(uncompressedHistory.count());
    const bool chosen = static_cast<int>(random() % uncompressedHistory.size()) < chances;
    uncompressedHistory <<= 1;
    uncompressedHistory[0] = chosen;
    return chosen;
}

}  // namespace ZARN::Codec
