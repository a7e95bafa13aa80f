/*
 * Turns a curve word into a transfer curve and evaluates it in both directions. The constructor
 * checks the parameters, and the two conversions lean on that: they divide by values such as the
 * gain, or the parameter minus 1, without testing them. A word that fails the checks stays linear,
 * and both conversions then return their input.
 */
#include "codec/colour/grading/transfer_curve.h"

#include <algorithm>
#include <cmath>

#include "codec/pixel/transfer_curves.h"

namespace ZARN::Codec {
namespace {

constexpr uint32_t kInvertedBit = 1U << 31;
constexpr uint32_t kIntegerParameterBit = 1U << 30;

namespace ExponentialLog {
constexpr float kBlack = 0.037584F;
constexpr float kGain = 0.432699F;
constexpr float kOffset = 0.616596F + 0.03F;
}  // namespace ExponentialLog

// Code 985 of 1023 is white: there the exponent is 0 and the result 1. The cap of 30 keeps the
// power of ten within the range of a float.
float FilmLogWhite985ToLinear(float x, float parameter) {
    const double codes = std::max(x, 0.0F) * 1023.0 - 985;
    return static_cast<float>(std::pow(10, std::min(codes * parameter / 1.7 * 0.002 / 0.6, 30.0)));
}

}  // namespace

TransferCurve::TransferCurve(uint32_t word) : inverted((word & kInvertedBit) != 0) {
    const auto high = static_cast<uint8_t>(word >> 8);
    const auto low = static_cast<uint8_t>(word);
    float value = static_cast<uint16_t>(word);
    // A zero in byte 0 gives 0, which the checks below refuse, instead of a division by 0. The
    // word 0x2160A has the bytes 22 and 10, so its gamma is 2.2.
    if ((word & kIntegerParameterBit) == 0) value = low == 0 ? 0 : static_cast<float>(high) / low;

    using enum CurveKind;
    const CurveKind named = KindOfCurve(word);
    if (named == Table || named == ExponentialLog || named == LogWithToe) {
        kind = named;
    } else if (named == Power && high != 0 && low != 0) {
        kind = named, gain = high, power = low;
    } else if (((named == LogBase || named == Gamma) && value > 0 && value != 1) ||
               ((named == FilmLog || named == FilmLogWhite985) && value > 0)) {
        // A log base of 1 would divide by 0 in ToLinear, and a gamma of 1 is the identity already.
        kind = named, parameter = value;
    }
}

float TransferCurve::ToLinear(float x) const {
    using namespace ExponentialLog;
    switch (kind) {
        case CurveKind::LogBase: return (std::pow(parameter, x) - 1) / (parameter - 1);
        case CurveKind::Gamma:
            // Below 0 this undoes the tail of PowerWithLinearTail: with gamma 2, -0.005 is encoded
            // as -0.05 and comes back as -0.005.
            return x >= 0 ? std::pow(x, parameter) : x / (std::pow(0.01F, 1 / parameter) * 100);
        case CurveKind::FilmLog: return FilmLogToLinear(x, parameter);
        case CurveKind::Power: return PowerCurveToLinear(x, gain, power);
        case CurveKind::FilmLogWhite985: return FilmLogWhite985ToLinear(x, parameter);
        case CurveKind::Table: return TableCurveToLinearForLut(x);
        case CurveKind::ExponentialLog: return std::pow(10.0F, (x - kOffset) / kGain) - kBlack;
        case CurveKind::LogWithToe: return LogCToLinear(x);
        default: return x;
    }
}

float TransferCurve::FromLinear(float x) const {
    using namespace ExponentialLog;
    switch (kind) {
        case CurveKind::LogBase: return LinearToLogBase(x, parameter);
        case CurveKind::Gamma: return PowerWithLinearTail(x, 1 / parameter);
        case CurveKind::FilmLog: return LinearToFilmLog(x, parameter);
        case CurveKind::Power:
            // Past `gain` the even power would take highlights back down to black.
            return static_cast<float>(
                std::max(1 - std::pow(std::max(1.0 - double{x} / gain, 0.0), power * 256), -1e30));
        case CurveKind::FilmLogWhite985: return LinearToFilmLogWhite985(x, parameter);
        case CurveKind::Table: return LinearToTableCurveForLut(x);
        case CurveKind::ExponentialLog:
            // The floor keeps the logarithm defined for x at or below -kBlack.
            return std::log10(std::max(x + kBlack, 1e-9F)) * kGain + kOffset;
        case CurveKind::LogWithToe: return LinearToLogC(x);
        default: return x;
    }
}

float PowerWithLinearTail(float x, float exponent) {
    return x >= 0 ? std::pow(x, exponent) : std::pow(0.01F, exponent) * x * 100;
}

}  // namespace ZARN::Codec
