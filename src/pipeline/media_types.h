#pragma once

#include <chrono>
#include <cstdint>

namespace ZARN {

/// A presentation time or a duration.
using Microseconds = std::chrono::microseconds;

enum class StreamType : uint32_t { Image = 0, Video = 1, Audio = 2 };

enum class ContainerFormat : uint32_t { Mpeg4 = 0 };

enum class BitstreamFormat : uint32_t { H264 = 0, Hevc = 1, Ondaline = 2 };

enum class AudioMode : uint32_t {
    Aac = 0,  ///< Passed through while the export runs.
    Pcm = 1,  ///< Carried over from the source when the export is finalised.
};

/// Frames per second; {0, 0} for a still.
struct FrameRate {
    uint32_t numerator = 0;
    uint32_t denominator = 0;

    bool operator==(const FrameRate&) const = default;
};

/// Stands in where there is no rate: for the movie of a still, and when asking an encoder.
inline constexpr FrameRate kDefaultFrameRate{90000, 3003};

struct FrameSize {
    uint64_t width = 0;
    uint64_t height = 0;

    bool operator==(const FrameSize&) const = default;
};

}  // namespace ZARN
