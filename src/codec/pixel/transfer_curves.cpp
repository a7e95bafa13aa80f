/*
 * Converts single values between encoded curves and linear light with stateless functions, which
 * can be called in any order. The film, LogC, power and contrast curves are calculated from
 * formulas, while the table curve uses one interpolator that is given its two point lists in
 * either order. Each result goes through Finite last, so the steps before it may overflow or yield
 * NaN.
 */
#include "codec/pixel/transfer_curves.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

namespace ZARN::Codec {
namespace {

// The clamp precedes the cast because converting a double beyond float's range is undefined. NaN
// is tested first, since clamp would let it through.
float Finite(double value) {
    constexpr double kLargest = std::numeric_limits<float>::max();
    return std::isnan(value) ? 0.F : static_cast<float>(std::clamp(value, -kLargest, kLargest));
}

struct FilmLog {
    double white;        ///< The code of white over 1023.
    double blackOffset;  ///< The code of black less that of white.
};

constexpr FilmLog kWhite685{0.6695992179863147, -589.9999999999999};
constexpr FilmLog kWhite985{0.9628543499511242, -890};

/// Decades of light per code: a density of 0.002 on a film whose gamma is 0.6.
double DecadesPerCode(float gammaParameter) {
    return 0.002 * (gammaParameter / 1.7) / 0.6;
}

// With kWhite685 and a parameter of 1.7, x = 0 leaves only black's own light, whose logarithm is
// -590 codes, and gives 95 / 1023, about 0.093. The floor of 0.0001 keeps the logarithm defined
// for negative x. A parameter of 0 makes k zero, and the inner Finite then turns 0 / 0 into 0
// codes.
float EncodeFilmLog(double x, float gammaParameter, FilmLog curve) {
    const double k = DecadesPerCode(gammaParameter);
    const double light = std::max(std::pow(10, curve.blackOffset * k) + x, 0.0001);
    return Finite(Finite(std::log10(light) / k) / 1023.0 + curve.white);
}

using CurveAxis = std::array<float, 21>;

constexpr CurveAxis kEncodedPoints = {0,      0.05F,  0.1F,   0.15F,  0.2F,   0.251F, 0.302F,
                                      0.349F, 0.4F,   0.451F, 0.502F, 0.557F, 0.698F, 0.741F,
                                      0.804F, 0.839F, 0.886F, 0.916F, 0.95F,  0.975F, 1};
constexpr CurveAxis kLinearPoints = {0,      0.001F, 0.002F, 0.004F, 0.01F, 0.022F, 0.04F,
                                     0.07F,  0.11F,  0.16F,  0.24F,  0.34F, 0.657F, 0.751F,
                                     0.852F, 0.9F,   0.94F,  0.96F,  0.98F, 0.99F,  1};

/// Straight segments between points.
struct CurveTable {
    CurveAxis from, to;
};

constexpr CurveTable CurveTableA = {kEncodedPoints, kLinearPoints};
constexpr CurveTable CurveTableB = {kLinearPoints, kEncodedPoints};

// The search covers only the inner points, so `end` stays within 1 to 20 and values outside the
// table extend the first or last segment. For x = 0.075 in CurveTableA, `end` is 2 and the result
// is halfway from 0.001 to 0.002, or 0.0015. Points must strictly ascend in both lists, or a
// segment divides by zero.
float Interpolate(float x, const CurveTable& table) {
    const auto& [from, to] = table;
    const auto end = std::lower_bound(from.begin() + 1, from.end() - 1, x) - from.begin();
    const auto start = end - 1;
    return Finite((x - from[start]) / (from[end] - from[start]) * (to[end] - to[start]) +
                  to[start]);
}

namespace LogC {
constexpr double kGrey = 0.18;
constexpr double kLinearOffset = 0.00937677;
constexpr double kToeOffset = 0.04378604;
constexpr double kToeGain = 0.9661776;
constexpr double kLogGain = 0.2471896;
constexpr double kLogOffset = 0.385537;
// Where the toe meets the logarithm.
constexpr double kEncodedCut = 0.1496582;
// Both cuts are the same point seen from either side: (0.01062323 + kLinearOffset) / kGrey is
// 0.1111, which toe and logarithm both map to 0.14966. Changing another constant means recomputing
// both.
constexpr double kLinearCut = 0.01062323;
}  // namespace LogC

}  // namespace

float FilmLogToLinear(double x, float gammaParameter) {
    const double k = DecadesPerCode(gammaParameter);
    return Finite(std::pow(10, (std::max(x, 0.0) - kWhite685.white) * 1023 * k) -
                  std::pow(10, kWhite685.blackOffset * k));
}

float LinearToFilmLog(double x, float gammaParameter) {
    return EncodeFilmLog(x, gammaParameter, kWhite685);
}

float LinearToFilmLogWhite985(double x, float gammaParameter) {
    return EncodeFilmLog(x, gammaParameter, kWhite985);
}

float TableCurveToLinear(float x) {
    return Interpolate(x, CurveTableA);
}

float LinearToTableCurve(float x) {
    return Interpolate(x, CurveTableB);
}

float LogCToLinear(float x) {
    using namespace LogC;
    const double t =
        x > kEncodedCut ? std::pow(10, (x - kLogOffset) / kLogGain) : x / kToeGain - kToeOffset;
    return Finite(t * kGrey - kLinearOffset);
}

float LinearToLogC(float x) {
    using namespace LogC;
    const double t = (x + kLinearOffset) / kGrey;
    return Finite(x > kLinearCut ? std::log10(t) * kLogGain + kLogOffset
                                 : (t + kToeOffset) * kToeGain);
}

// The logarithm is taken of the magnitude and the sign put back afterwards. Base 2 maps 0.5 to
// log2(1.5), about 0.585; base 1 gives 0 / 0 and so 0.
float LinearToLogBase(float x, float base) {
    const double y = std::log10(1 + std::abs(x) * (base - 1.0)) / std::log10(double{base});
    return Finite(x < 0 ? -y : y);
}

// The absolute value keeps pow from a negative base when x is above 1. As 256.0 is a double, n = 0
// gives an infinite exponent, not an integer division by zero.
float PowerCurveToLinear(float x, uint32_t gain, int32_t n) {
    const float power = Finite(std::pow(std::abs(1.0 - x), 1 / (n * 256.0)));
    return Finite((x < 1 ? 1 - power : power + 1) * static_cast<float>(gain));
}

// `scale` makes the power term pass through 0.5 at 0.5, so the two halves meet. A contrast of 2
// gives exponent 4, scale 8 and weight 0.75, and x = 0.25 becomes 0.0234 + 0.0625, about 0.086.
float ContrastSCurve(double x, double contrast) {
    const double exponent = contrast < 1 ? contrast : (contrast - 1) * 3 + 1;
    const double scale = Finite(0.5 / Finite(std::pow(0.5, exponent)));
    const double weight = exponent > 1 ? Finite(1 - 1 / exponent) : 1;

    // The curve is symmetric about (0.5, 0.5); below 0 it follows its chord from 0 to 0.01.
    const auto curve = [&](double t) {
        return std::pow(t, exponent) * scale * weight + (1 - weight) * t;
    };
    // A negative t must not reach pow, which gives NaN for a fractional exponent.
    const auto lowerHalf = [&](double t) { return t < 0 ? curve(0.01) * t * 100 : curve(t); };
    return Finite(x < 0.5 ? lowerHalf(x) : 1 - lowerHalf(1 - x));
}

}  // namespace ZARN::Codec
