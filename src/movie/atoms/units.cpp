/*
 * Converts times between scales and to and from seconds, in integers where both sides are ticks.
 */
#include "movie/atoms/units.h"

#include <algorithm>
#include <chrono>
#include <cmath>

namespace ZARN::Movie {

uint64_t Rescale(uint64_t ticks, uint32_t fromScale, uint32_t toScale, Rounding rounding) {
    if (fromScale == 0 || toScale == 0) return 0;
    const uint64_t seconds = ticks / fromScale;
    if (seconds > kMaxTicks / toScale) return kMaxTicks;

    const uint64_t bias = rounding == Rounding::Up        ? fromScale - 1
                          : rounding == Rounding::Nearest ? fromScale / 2
                                                          : 0;
    // Whole seconds are split off so that this product of two values below 2^32 fits 64 bits, even
    // with the bias. From 30000 to 600, 1001 ticks give 20.02: 20 down or nearest, 21 up.
    const uint64_t fraction = (ticks % fromScale * toScale + bias) / fromScale;
    return std::min(seconds * toScale + fraction, kMaxTicks);
}

int64_t RescaleSigned(int64_t ticks, uint32_t fromScale, uint32_t toScale, Rounding rounding) {
    const auto bits = static_cast<uint64_t>(ticks);
    // Unsigned negation also holds for the lowest `int64_t`. Rounding up goes away from zero: -1.5
    // becomes -2.
    const auto magnitude =
        static_cast<int64_t>(Rescale(ticks < 0 ? 0 - bits : bits, fromScale, toScale, rounding));
    return ticks < 0 ? -magnitude : magnitude;
}

uint64_t ToTicks(double seconds, uint32_t timeScale, Rounding rounding) {
    double ticks = seconds * timeScale;
    if (rounding == Rounding::Nearest) ticks += 0.5;
    if (rounding == Rounding::Up) ticks = std::ceil(ticks);
    // Written as a negation so that NaN gives 0 too.
    if (!(ticks > 0)) return 0;
    // Limited before the cast, which is undefined for a double out of range.
    return static_cast<uint64_t>(std::min(ticks, static_cast<double>(kMaxTicks)));
}

double ToSeconds(int64_t ticks, uint32_t timeScale) {
    return timeScale == 0 ? 0 : static_cast<double>(ticks) / timeScale;
}

uint64_t CurrentQuickTimeTime() {
    using namespace std::chrono;
    constexpr sys_days kEpoch = 1904y / January / 1;
    return (floor<seconds>(system_clock::now()) - kEpoch).count();
}

}  // namespace ZARN::Movie
