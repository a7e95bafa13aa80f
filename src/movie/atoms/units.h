// Fixed-point numbers and times. No conversion here overflows: each stops at the end of its range.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <limits>

namespace ZARN::Movie {

constexpr uint64_t kMax32 = std::numeric_limits<uint32_t>::max();

constexpr uint32_t kOne16_16 = 0x10000;
constexpr uint32_t kLargestWhole16_16 = 0xFFFF;
constexpr uint16_t kOne8_8 = 0x100;
constexpr int32_t kOne2_30 = 0x40000000;

/// a, b, u, c, d, v, x, y, w. The last column (u, v, w) is 2.30, the rest 16.16.
using DisplayMatrix = std::array<int32_t, 9>;
constexpr DisplayMatrix kIdentityMatrix = {kOne16_16, 0, 0, 0, kOne16_16, 0, 0, 0, kOne2_30};
constexpr size_t kMatrixVerticalOffset = 7;

/// Red, green, blue.
using Color16 = std::array<uint16_t, 3>;

/// The longest time, in units of any time scale. Sums of a few such times still fit a signed word.
constexpr uint64_t kMaxTicks = uint64_t{1} << 60;

enum class Rounding { Down, Nearest, Up };

/// Converts from `fromScale` units a second to `toScale`. 0 when `fromScale` is 0.
uint64_t Rescale(uint64_t ticks, uint32_t fromScale, uint32_t toScale, Rounding rounding);
/// The same for a time that may be negative; its magnitude is what is rounded.
int64_t RescaleSigned(int64_t ticks, uint32_t fromScale, uint32_t toScale, Rounding rounding);

/// 0 for a time that is negative or not a number.
uint64_t ToTicks(double seconds, uint32_t timeScale, Rounding rounding);
/// 0 when `timeScale` is 0.
double ToSeconds(int64_t ticks, uint32_t timeScale);

/// Now, in whole seconds since 1904-01-01 00:00:00 UTC.
uint64_t CurrentQuickTimeTime();

}  // namespace ZARN::Movie
