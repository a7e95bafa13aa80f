/*
 * Counts the frames up to a timecode, taking off the labels that drop-frame counting skips.
 */
#include "movie/file/timecode.h"

namespace ZARN::Movie {

DropFrameRule::DropFrameRule(uint32_t framesPerSecond) {
    const uint32_t factor = framesPerSecond == 60 ? 2 : 1;
    skipped = 2 * factor;
    // Needs `skipped` first. At 30 frames per second an hour is 108000 - 2 * 54 = 107892 frames.
    framesPerHour = 30 * factor * 3600 - SkippedBefore(60);
}

void TimecodeSettings::Set(uint8_t newHours, uint8_t newMinutes, uint8_t newSeconds,
                           uint8_t newFrames, std::string_view newReelName, uint32_t newFlags) {
    *this = {newHours, newMinutes, newSeconds, newFrames, std::string(newReelName), newFlags};
}

uint32_t TimecodeSettings::CountFrames(uint32_t framesPerSecond) const {
    const uint32_t withinHour = (minutes * 60U + seconds) * framesPerSecond + frames;
    if (!DropsFrames()) return hours * 3600U * framesPerSecond + withinHour;
    const DropFrameRule rule(framesPerSecond);
    return hours * rule.framesPerHour + withinHour - rule.SkippedBefore(minutes);
}

}  // namespace ZARN::Movie
