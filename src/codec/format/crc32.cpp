/*
 * Computes CRC-32 a byte at a time from a table of remainders that is built at compile time.
 */
#include "codec/format/crc32.h"

#include <array>

namespace ZARN::Codec {
namespace {

constexpr std::array<uint32_t, 256> kRemainders = [] {
    std::array<uint32_t, 256> table{};
    for (uint32_t byte = 0; byte < table.size(); ++byte) {
        uint32_t crc = byte;
        for (int bit = 0; bit < 8; ++bit) crc = crc >> 1 ^ (crc & 1 ? 0xEDB88320 : 0);
        table[byte] = crc;
    }
    return table;
}();

}  // namespace

// Data in pieces gives the same result as in one, if each call gets the previous return value and
// only the last is inverted.
uint32_t UpdateCrc32(uint32_t crc, std::span<const uint8_t> bytes) {
    for (const uint8_t byte : bytes) crc = kRemainders[(crc ^ byte) & 0xFF] ^ crc >> 8;
    return crc;
}

uint32_t Crc32(std::span<const uint8_t> bytes) {
    return ~UpdateCrc32(UINT32_MAX, bytes);
}

}  // namespace ZARN::Codec
