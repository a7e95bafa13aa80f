// The lens warp and the frame mask. Both do nothing unless `geoMeshActive` is set.
#pragma once

#include <optional>

#include "codec/colour/geometry/warp.h"
#include "codec/colour/parameters/buffer_vector.h"
#include "codec/threads/worker_pool.h"

namespace ZARN::Codec {

/// All that a mesh is built from.
struct GeoMeshSettings {
    int width = 0, height = 0;
    float zoom = 1;
    float offsetX = 0, offsetY = 0, offsetH = 1, offsetR = 0, offsetF = 0;
    LensType lensType = LensType::None;
    bool onSphere = false;
    bool fills = false;
    LensPolynomial source{}, destination{};

    bool operator==(const GeoMeshSettings&) const = default;
};

/// What one frame leaves for the next.
struct GeometryStage {
    BufferAllocator* allocator = nullptr;  ///< Of the buffer; null for the heap.

    GeoMeshSettings geoMeshSettings;
    std::optional<GeoMeshCache> cache;
    BufferVector<uint8_t> geoMeshBuffer;
};

/// Warps the frame in place, if `CanWarp` its format and that is not `CbYCrY8`.
void ApplyDecoderGeometry(GeometryStage& stage, const ColorParameters& parameters,
                          const FrameView& frame, WorkerPool& pool);

/// Blacks out what lies outside `meshMask`, in whole pixels, pairs or groups; alpha becomes 0.
/// `Yu64` is not masked. Of a format with several planes, `frame.data` is the start of the first.
void ApplyFrameMask(const ColorParameters& parameters, const FrameView& frame);

}  // namespace ZARN::Codec
