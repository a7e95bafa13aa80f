// Encodes pictures through the `ODHD_` functions. What goes wrong, other than a single frame, is
// thrown as `std::runtime_error`.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "codec/encoder/odhd.h"
#include "support/odhd/pictures.h"

namespace ZARN::Testing {

/// Empty for a frame that could not be encoded.
using EncodedBytes = std::vector<uint8_t>;

struct EncodeOptions {
    Codec::ODHD_EncodedFormat format = Codec::ODHD_EncodedFormat::Yuv422;
    Codec::ODHD_EncodeFlags flags = Codec::ODHD_EncodeFlags::None;
    uint32_t quality = 3;
    int workers = 1;
    Codec::EncoderMetadata metadata;
    /// The views that each picture holds, one above the other. This adds a "VCHN" tuple.
    int views = 1;
};

struct ReleasePool {
    void operator()(Codec::EncoderPool* pool) const { Codec::ODHD_ReleaseEncoderPool(pool); }
};
using OwnedPool = std::unique_ptr<Codec::EncoderPool, ReleasePool>;

OwnedPool CreatePool(int workers, int queueLength = 0, BufferAllocator* allocator = nullptr);

/// Prepared for pictures like `picture`, and started.
OwnedPool StartPool(const HostFrame& picture, const EncodeOptions& options = {},
                    int queueLength = 0);

struct TakenSample {
    uint32_t frameNumber = 0;
    Codec::ODHD_Error error = Codec::ODHD_Error::Ok;
    EncodedBytes bytes;
};

/// Waits for the oldest frame's sample.
TakenSample TakeSample(Codec::EncoderPool* pool);

/// The samples of a stream of pictures of one size and format.
std::vector<EncodedBytes> EncodePictures(std::span<const HostFrame> pictures,
                                         EncodeOptions options = {});
EncodedBytes EncodePicture(const HostFrame& picture, const EncodeOptions& options = {});

}  // namespace ZARN::Testing
