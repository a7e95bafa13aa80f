#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "scene/math/quaternion.h"

namespace ZARN {

/// How the camera stood when it took one frame. Axes: x right, y down, z forward.
struct FrameOrientation {
    int64_t time = 0;  ///< In nanoseconds.
    Quaternion cori;   ///< Turns the world into the camera.
    Quaternion iori;   ///< Turns the camera into the image.
    Vector3 grav;      ///< Down, in the camera's axes.
    /// The whole frames per second over the recording's speed factor, or -1 if it states none.
    float rateRatio = -1;

    // Filled in while stabilising.
    Quaternion held;  ///< `cori` without the drift of the periods in which the camera stood still.
    Quaternion correction;

    bool HasRate() const { return rateRatio > -1; }
    const Quaternion& Base() const { return HasRate() ? held : cori; }
};

enum class OrientationResult : int32_t {
    Success = 0,
    NoGravity = 2,  ///< The records are good, but every gravity vector is zero.
    Unusable = 3,
};

/// Reads one record for each frame of the movie at the UTF-8 `path`.
OrientationResult ReadOrientationTelemetry(const std::string& path,
                                           std::vector<FrameOrientation>& records);

}  // namespace ZARN
