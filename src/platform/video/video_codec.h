#pragma once

namespace ZARN::Platform {

enum class VideoCodec { H264, Hevc };

}  // namespace ZARN::Platform
