// What `PictureDecoder` needs of a codec library. Nothing outside this folder includes it.
#pragma once

#include <functional>

#include "platform/video/decoder.h"
#include "platform/video/parameter_sets.h"

namespace ZARN::Platform {

/// Luma, Cb and Cr in the library's own memory, valid while it is being handed over.
struct PlanarPicture {
    int64_t time = 0;
    uint32_t width = 0;
    uint32_t height = 0;
    ColorSpace colorSpace;
    std::array<PlanePixels, 3> planes;
};

/// Takes the pictures in any order.
using PictureSink = std::function<void(const PlanarPicture&)>;

class DecoderBackend {
public:
    virtual ~DecoderBackend() = default;

    /// One access unit, or parameter sets.
    virtual void Decode(std::span<const NalUnit> units, int64_t time) = 0;
    virtual void Drain() = 0;
};

std::unique_ptr<DecoderBackend> CreateH264Backend(PictureSink sink);
std::unique_ptr<DecoderBackend> CreateHevcBackend(PictureSink sink);

}  // namespace ZARN::Platform
