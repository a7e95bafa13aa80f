#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace ZARN::Movie {

/// A timecode track has one sample: the big-endian number of its first frame.
constexpr uint32_t kTimecodeSampleSize = 4;

/// Drop-frame timecode skips the first few frame labels of every minute but each tenth.
struct DropFrameRule {
    explicit DropFrameRule(uint32_t framesPerSecond);

    uint32_t SkippedBefore(uint32_t minutes) const { return skipped * (minutes - minutes / 10); }

    uint32_t skipped;
    uint32_t framesPerHour;
};

struct TimecodeSettings {
    static constexpr uint32_t kDropFrame = 1;

    void Set(uint8_t newHours, uint8_t newMinutes, uint8_t newSeconds, uint8_t newFrames,
             std::string_view newReelName, uint32_t newFlags);

    bool DropsFrames() const { return (flags & kDropFrame) != 0; }
    /// The number of frames from 00:00:00:00 to this timecode.
    uint32_t CountFrames(uint32_t framesPerSecond) const;

    uint8_t hours = 0;
    uint8_t minutes = 0;
    uint8_t seconds = 0;
    uint8_t frames = 0;
    std::string reelName;
    uint32_t flags = 0;
    /// Filled in when the timecode is read from a movie. The writers count for themselves.
    uint32_t frameNumber = 0;
};

}  // namespace ZARN::Movie
