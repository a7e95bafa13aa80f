#pragma once

#include <cstdint>
#include <span>

namespace ZARN::Codec {

/// The CRC-32 of ISO 3309.
uint32_t Crc32(std::span<const uint8_t> bytes);

}  // namespace ZARN::Codec
