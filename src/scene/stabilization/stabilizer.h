// From the camera's orientation to that of each output frame. An orientation q takes directions of
// the output to directions of the camera: the output at d shows the recording at q d q*.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "scene/stabilization/frame_orientation.h"

namespace ZARN {

enum class StabilizationMode : uint32_t {
    None = 0,
    Smooth = 1,       ///< Follows the camera's turns, without its shake.
    WorldLock = 2,    ///< Keeps its direction in the world.
    SmoothLevel = 3,  ///< Follows the camera's turns, with a level horizon.
    WorldLockAndLevel = 4,
};

/// One orientation for each record; none for an unknown mode.
std::vector<Quaternion> Stabilize(std::vector<FrameOrientation> records, StabilizationMode mode);

enum class StabilizationResult : int32_t { Success = 0, Failed = 2 };

/// Appends an orientation for each frame of the movie at the UTF-8 `path`. A recording without
/// gravity is smoothed, whatever the mode.
StabilizationResult StabilizeFromTelemetry(const std::string& path, StabilizationMode mode,
                                           std::vector<Quaternion>& orientations);

}  // namespace ZARN
