// JPEG and PNG decoding.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace ZARN::Platform {

enum class StillFormat { Jpeg, Png };

struct StillImage {
    StillFormat format = StillFormat::Jpeg;
    uint32_t width = 0;
    uint32_t height = 0;
    std::vector<uint8_t> bgra;  ///< From the top row, without padding.
};

// These give nothing for a file that is damaged, of another format, or of more than 2^28 pixels.

/// Leaves the pixels out.
std::optional<StillImage> ReadStillHeader(std::span<const uint8_t> file);
std::optional<StillImage> DecodeStill(std::span<const uint8_t> file);

}  // namespace ZARN::Platform
