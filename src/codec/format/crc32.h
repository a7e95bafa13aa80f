#pragma once

#include <cstdint>
#include <span>

namespace ZARN::Codec {

/// Carries the CRC-32 of ISO 3309 on over `bytes`, with no inversion before or after.
uint32_t UpdateCrc32(uint32_t crc, std::span<const uint8_t> bytes);

/// The finished checksum.
uint32_t Crc32(std::span<const uint8_t> bytes);

}  // namespace ZARN::Codec
