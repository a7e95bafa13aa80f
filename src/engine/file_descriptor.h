#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "pipeline/media_types.h"
#include "pipeline/render.h"

namespace ZARN {

/// What the probe found out about a file. The rest is 0.
struct FileDescriptor {
    static constexpr uint32_t kEacProjection = 1U << 0;
    static constexpr uint32_t kDecodable = 1U << 1;

    /// Each finding needs the one before: the size, the projection, then that the video decodes.
    static FileDescriptor Create(const std::shared_ptr<Render>& render, const std::u16string& path,
                                 uint32_t features);

    uint64_t size = 0;
    FrameRate frameRate;
    Microseconds duration{0};
    uint32_t capabilities = 0;
};

}  // namespace ZARN
