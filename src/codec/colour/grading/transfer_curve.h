// A curve word names a transfer curve:
//
//   bit 31       the curve is read from white to black
//   bit 30       the parameter is the low 16 bits; otherwise it is byte 1 divided by byte 0
//   bits 16-23   the kind
#pragma once

#include <cstdint>

namespace ZARN::Codec {

enum class CurveKind : uint8_t {
    Default = 0,
    LogBase = 1,
    Gamma = 2,
    Linear = 4,
    FilmLog = 5,
    Power = 6,  ///< Byte 1 is the gain and byte 0 the power.
    FilmLogWhite985 = 7,
    Table = 8,
    ExponentialLog = 9,
    LogWithToe = 10,
};

inline constexpr uint32_t kLog90Curve = 0x15A01;
inline constexpr uint32_t kGamma22Curve = 0x2160A;

constexpr CurveKind KindOfCurve(uint32_t word) {
    return static_cast<CurveKind>(word >> 16 & 0xFF);
}

/// 0 is black and 1 is white, on both sides.
class TransferCurve {
public:
    TransferCurve() = default;
    /// An unknown kind, or a parameter that makes no curve, gives the identity.
    explicit TransferCurve(uint32_t word);

    float ToLinear(float x) const;
    float FromLinear(float x) const;
    bool IsInverted() const { return inverted; }

    bool operator==(const TransferCurve&) const = default;

private:
    CurveKind kind = CurveKind::Linear;
    bool inverted = false;
    float parameter = 1;
    uint8_t gain = 0;
    uint8_t power = 0;
};

/// x^exponent, continued below 0 along its chord from 0 to 0.01.
float PowerWithLinearTail(float x, float exponent);

}  // namespace ZARN::Codec
