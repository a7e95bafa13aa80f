#pragma once

#include <cstdint>
#include <functional>
#include <limits>
#include <string>

namespace ZARN::Movie {

/// What is taken from the metadata input besides sound. Other values are ignored.
enum class RemuxCarry : uint32_t {
    Telemetry = 1,
    UserData = 2,  ///< With its highlight tags cut to the range.
    Timecode = 3,  ///< Advanced to the start of the range.
};

/// With any of the three `Keep` bits the sound comes from the metadata input, and only the tracks
/// that they name. Without, all the sound of the audio/video input is taken.
enum class RemuxFlags : uint32_t {
    KeepAllSound = 0x02,
    /// Has no effect, but flags of 0 are refused.
    Unfiltered = 0x04,
    KeepSpatialSound = 0x20,  ///< The tracks whose description has an `SA3D` atom.
    KeepPlainSound = 0x40,    ///< The others.
};

constexpr RemuxFlags operator|(RemuxFlags a, RemuxFlags b) {
    return static_cast<RemuxFlags>(static_cast<uint32_t>(a) | static_cast<uint32_t>(b));
}

constexpr bool HasAny(RemuxFlags flags, RemuxFlags bits) {
    return (static_cast<uint32_t>(flags) & static_cast<uint32_t>(bits)) != 0;
}

/// As a duration: up to the end of the first video track or, without one, the first sound track.
constexpr double kRemuxToEnd = std::numeric_limits<double>::max();

/// Counts samples, and PCM frames as samples. Once the output has been created, the last call has
/// `copied` equal to `total` and not 0, whatever the result.
using RemuxProgressCallback =
    std::function<void(const std::string& outputPath, double copied, double total)>;

}  // namespace ZARN::Movie
