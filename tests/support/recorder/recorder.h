// A shaking 360-degree camera that films an analytic world into a movie, at 30000/1001 unless a
// test asks for another rate.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "platform/video/video_codec.h"
#include "support/world/world.h"

namespace ZARN::Testing {

/// For each frame, the rotation that turns the world's directions into the camera's.
using CameraPath = std::function<Rotation(int frame)>;

/// Wobbles by some degrees about every axis, so that no two neighbouring frames look alike.
Rotation Shake(int frame);

struct Recording {
    Layout layout = Layout::Split;
    uint32_t faceEdge = 168;  ///< A multiple of 42 suits every layout.
    int frames = 12;
    uint32_t frameTicks = 1001;  ///< Of 1/30000 s: 500 films at 60 frames a second.
    CameraPath camera = Shake;
    World world = SmoothWorld;

    Platform::VideoCodec codec = Platform::VideoCodec::H264;
    int bFrames = 3;
    int keyInterval = 30;
    double bitsPerPixel = 1;
    /// Frames for which this holds are left out of the video, leaving a gap in its times.
    std::function<bool(int frame)> isDropped;

    bool aac = true;          ///< A stereo tone.
    bool spatialPcm = false;  ///< Four channels of tones.

    bool telemetry = true;  ///< A track of orientations, and the settings in the user data.
    std::string projection = "EACO";
    std::string rate = "1";
    /// Down in the world's axes, which are those of a camera that has not turned.
    Direction gravity = kDown;
};

/// The tracks are video, AAC, PCM and telemetry, in this order, with the index at the end.
void Record(const std::filesystem::path& path, const Recording& recording = {});

/// The offset of the last place at which these four characters stand, for patching a recording.
/// Throws `std::runtime_error` if there is none.
size_t FindType(const Bytes& file, std::string_view type);

/// Moves a recording's index ahead of its samples, so that it still opens when it is cut short.
void MoveIndexToFront(const std::filesystem::path& path);

}  // namespace ZARN::Testing
