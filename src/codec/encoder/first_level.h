#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "codec/encoder/input/input_conversion.h"
#include "codec/wavelet/forward_transform.h"

namespace ZARN::Codec {

/// All the memory that a frame passes through on its way into the pyramids: a few rows.
struct EncodingBuffer {
    AlignedBuffer block;
    uint16_t* conversionScratch = nullptr;
    std::array<ChannelRows, 2> rowPair{};
    std::array<std::span<uint8_t>, kMaxChannels> levelScratch;
};

/// Throws `std::bad_alloc`.
EncodingBuffer AllocateEncodingBuffer(BufferAllocator* allocator, int width, int channelCount);

/// Fills one wavelet for each channel with the first level of the source's frame, padding and all.
void TransformFirstLevel(const RowSource& source, std::span<WaveletImage* const> targets,
                         const EncodingBuffer& buffer, int roundingMode);

}  // namespace ZARN::Codec
