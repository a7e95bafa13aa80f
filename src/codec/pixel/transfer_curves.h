// Transfer functions between encoded values and linear light, on a scale where 0 is black and 1 is
// white.
//
// Their parameters come from metadata, so every result is finite: what overflows saturates, and
// what has no value is 0.
#pragma once

#include <cstdint>

namespace ZARN::Codec {

/// Film log with black at code 95 and white at code 685 of 1023. The usual parameter is 1.7.
float FilmLogToLinear(double x, float gammaParameter);
float LinearToFilmLog(double x, float gammaParameter);
/// The same with white at code 985.
float LinearToFilmLogWhite985(double x, float gammaParameter);

/// A fixed curve of twenty straight segments, the outer two continued beyond 0 and 1.
float TableCurveToLinear(float x);
float LinearToTableCurve(float x);
inline float TableCurveToLinearForLut(float x) {
    return TableCurveToLinear(x);
}
inline float LinearToTableCurveForLut(float x) {
    return LinearToTableCurve(x);
}

/// A logarithm with a linear toe.
float LogCToLinear(float x);
float LinearToLogC(float x);

/// The inverse of (base^x - 1) / (base - 1), mirrored for negative values.
float LinearToLogBase(float x, float base);

/// gain * (1 - (1 - x)^(1 / 256n)), mirrored about x = 1.
float PowerCurveToLinear(float x, uint32_t gain, int32_t n);

/// An S-curve around 0.5, continued by straight lines beyond 0 and 1. A contrast of 1 is neutral.
float ContrastSCurve(double x, double contrast);

}  // namespace ZARN::Codec
