#pragma once

#include <cstdint>

namespace ZARN {

/// A frame rate. The numerator carries the sign, and a denominator of 0 becomes 1.
struct Rational {
    constexpr Rational() = default;
    constexpr Rational(int64_t numerator, int64_t denominator)
        : num(denominator < 0 ? -numerator : numerator),
          den(denominator == 0  ? 1
              : denominator < 0 ? -denominator
                                : denominator) {}

    bool operator==(const Rational&) const = default;

    int64_t num = 0;
    int64_t den = 1;
};

}  // namespace ZARN
