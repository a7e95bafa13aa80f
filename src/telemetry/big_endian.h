#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace ZARN::Telemetry {

using ByteSpan = std::span<const uint8_t>;

/// The big-endian number in `size` bytes at `offset`. Bytes past the end read as zero.
constexpr uint64_t ReadBigEndian(ByteSpan bytes, size_t offset, size_t size) {
    uint64_t value = 0;
    for (size_t i = offset; i < offset + size; ++i) {
        value = value << 8 | (i < bytes.size() ? bytes[i] : 0);
    }
    return value;
}

constexpr uint32_t ReadBigEndian32(ByteSpan bytes, size_t offset) {
    return static_cast<uint32_t>(ReadBigEndian(bytes, offset, 4));
}

}  // namespace ZARN::Telemetry
