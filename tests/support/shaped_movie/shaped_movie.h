// Movies of one 3:2 cubemap track whose pictures have the types that a test chooses, written by
// the codec libraries directly, as another program would write them.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/video/video_codec.h"
#include "support/recorder/recorder.h"

namespace ZARN::Testing {

enum class PictureType {
    Auto,  ///< As the encoder sees fit.
    Key,   ///< An I-frame to begin decoding at: IDR, unless the stream's key frames are open.
};

struct StreamShape {
    std::string name;
    Platform::VideoCodec codec = Platform::VideoCodec::H264;
    uint32_t faceEdge = 168;
    int frames = 40;
    int bFrames = 0;       ///< At most this many in a row.
    bool pyramid = false;  ///< B-frames that other B-frames refer to.
    /// Key frames after the first are not IDR, and the B-frames before them in time refer across.
    bool openKeyFrames = false;
    /// The encoder begins a new group of pictures where the picture changes abruptly. Otherwise
    /// only the first frame, and those forced, are key frames.
    bool sceneCuts = false;
    CameraPath camera = Shake;
    std::function<PictureType(int frame)> typeOf = [](int) { return PictureType::Auto; };

    uint32_t Width() const { return 3 * faceEdge; }
    uint32_t Height() const { return 2 * faceEdge; }
};

/// Of the codec: one key frame, several, all; scene cuts; B-frames with and without a pyramid; open
/// key frames; and a few sizes. Every frame looks unlike its neighbours, so that a picture shown
/// twice or out of its place is seen.
std::vector<StreamShape> StreamShapes(Platform::VideoCodec codec);

/// At 30000/1001, with times that begin at 0, and the parameter sets also before each key frame.
/// Returns what each frame shows. Throws `std::runtime_error` when the encoder fails.
std::vector<Picture> RecordShape(const std::filesystem::path& path, const StreamShape& shape);

}  // namespace ZARN::Testing
