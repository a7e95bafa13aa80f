// The lens warp and the frame mask. Both do nothing unless `geoMeshActive` is set.
#pragma once

#include <optional>
#include <vector>

#include "codec/colour/geometry/warp.h"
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
    GeoMeshSettings geoMeshSettings;
    std::optional<GeoMeshCache> cache;
    std::vector<uint8_t> geoMeshBuffer;
};

/// Warps the frame in place, if `CanWarp` its format.
void ApplyDecoderGeometry(GeometryStage& stage, const ColorParameters& parameters,
                          const FrameView& frame, WorkerPool& pool);

/// Blacks out what lies outside `meshMask`, in whole pixels, pairs or groups. `Yu64` and the
/// formats with several planes are not masked.
void ApplyFrameMask(const ColorParameters& parameters, const FrameView& frame);

}  // namespace ZARN::Codec
