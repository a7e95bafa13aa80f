// Numbers that come from a sample can be anything. These conversions are defined for all of them.
#pragma once

#include <algorithm>
#include <cmath>
#include <concepts>
#include <limits>

namespace ZARN::Codec {

/// 1.0 in the signed 13-bit rows of the image stage, which leave room above white and below black.
inline constexpr int kUnit13 = 8192;

/// Rounds towards zero into `low` to `high`. NaN counts as 0.
template <std::floating_point Real>
int TruncateInto(Real value, int low, int high) {
    if (std::isnan(value)) return std::clamp(0, low, high);
    return static_cast<int>(std::clamp<double>(value, low, high));
}

/// The pixel, from 0 to `size`, at a fraction of `size`.
inline int PixelAt(float fraction, int size) {
    return TruncateInto(fraction * static_cast<float>(size), 0, size);
}

template <std::integral Sample, std::integral Wide>
constexpr Sample SaturateSample(Wide value) {
    using Limits = std::numeric_limits<Sample>;
    return static_cast<Sample>(std::clamp<Wide>(value, Limits::min(), Limits::max()));
}

/// A zoom that can be divided by.
inline float UsableScale(float scale) {
    return std::isnan(scale) ? 1.0F : std::clamp(scale, 0.01F, 100.0F);
}

}  // namespace ZARN::Codec
