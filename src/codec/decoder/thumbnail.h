#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "platform/os/buffer_allocator.h"

namespace ZARN::Codec {

struct ThumbnailSize {
    int width = 0;
    int height = 0;

    size_t Bytes() const { return sizeof(uint32_t) * width * height; }
};

/// Writes the sample's picture at an eighth of its size, rounded up, as rows of `Dpx0` without
/// gaps. For most samples only the lowpass bands are read. Nothing if the sample holds no picture,
/// or `output` no room for it.
///
/// Payloads and Bayer samples are decoded at quarter size, into memory from `allocator` or the
/// heap. Without that memory, a Bayer sample's lowpass bands are enlarged instead.
std::optional<ThumbnailSize> CreateThumbnail(std::span<const uint8_t> sample,
                                             std::span<uint8_t> output,
                                             BufferAllocator* allocator = nullptr);

/// The same as the encoder's `ThumbnailFunction`: all modes are alike. Returns the bytes written.
size_t AppendThumbnail(std::span<const uint8_t> sample, std::span<uint8_t> room, int mode);

}  // namespace ZARN::Codec
