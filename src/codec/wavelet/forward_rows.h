// The row kernels of the forward transform: the 2/6 wavelet, and quantisation.
//
// For a pair a, b the lowpass is a + b, and the highpass is a - b plus an eighth of the slope from
// the pair before to the pair after; the first and the last pair extrapolate from three pairs.
// Every step saturates at 16 bits. No output may overlap an input unless that is said.
#pragma once

#include <array>
#include <cstdint>

namespace ZARN::Codec {

/// Divides magnitudes by multiplying with a 16-bit reciprocal. A quantiser `q` below 2 keeps them.
class RowQuantiser {
public:
    /// Keeps every value.
    RowQuantiser() = default;

    static RowQuantiser Truncating(int q) { return {q, 0}; }
    static RowQuantiser Nearest(int q) { return {q, q / 2}; }
    /// Rounds up from 1 - 1 / `roundingMode` of a step; truncates in mode 0.
    static RowQuantiser Biased(int q, int roundingMode) {
        return {q, roundingMode > 0 ? q / roundingMode : 0};
    }
    /// The same, but in mode 2 a tie goes towards zero.
    static RowQuantiser Deadzone(int q, int roundingMode) {
        return roundingMode == 2 ? RowQuantiser(q, q / 2 - 1) : Biased(q, roundingMode);
    }

    int16_t operator()(int16_t value) const {
        const auto magnitude = static_cast<uint16_t>(value < 0 ? -value : value);
        const auto biased = static_cast<uint16_t>(magnitude + offset);
        const auto quotient = static_cast<int16_t>(uint32_t{biased} * reciprocal >> 16);
        return value < 0 ? static_cast<int16_t>(-quotient) : quotient;
    }

private:
    RowQuantiser(int q, int bias) {
        if (q < 2) return;
        offset = static_cast<uint16_t>(bias);
        reciprocal = static_cast<uint16_t>(65536 / q);
    }

    // (n + 1) * 65535 >> 16 is n, so keeping a value needs no branch.
    uint16_t offset = 1;
    uint16_t reciprocal = 65535;
};

/// Truncates, in place.
void QuantiseRow(int16_t* row, int count, int q);
/// `target` may be `source`.
void QuantiseRowDeadzone(const int16_t* source, int16_t* target, int count, int q,
                         int roundingMode);

/// Replaces each value but the first by its difference to the one before, modulo 65536.
void ConvertRowToDeltas(int16_t* row, int count);

/// The two results of filtering, each half as long as what was filtered.
struct BandRows {
    int16_t* low;
    int16_t* high;
};

/// Whether the samples of a row were within 12 unsigned bits. No step of either filter direction
/// can saturate then, and plain arithmetic, which is several times faster, gives the same result.
enum class RowRange { Narrow, Wide };

/// `width` is even and at least 6.
RowRange ForwardHorizontalRow(const int16_t* source, BandRows target, int width);

/// Filters a quarter of each sample, rounded up. `scratch` has room for `width` / 2 samples.
RowRange ForwardHorizontalRowPrescaled(const int16_t* source, BandRows target, int width,
                                       int16_t* scratch);

/// With both halves rounded to the nearest step of their quantisers.
void ForwardHorizontalRowQuantised(const int16_t* source, BandRows target, int width, int lowQ,
                                   int highQ);

/// With the lowpass half quantised and turned into deltas.
void ForwardHorizontalRowLowpassDelta(const int16_t* source, BandRows target, int width, int lowQ,
                                      int roundingMode);

/// Six consecutive rows, and which of their three pairs to filter.
using RowWindow = std::array<const int16_t*, 6>;
enum class WindowPair { First, Middle, Last };

/// Filters down the columns and quantises. `range` is `Narrow` if it was for all six rows.
void ForwardVerticalRow(const RowWindow& rows, WindowPair pair, RowRange range, BandRows target,
                        int count, RowQuantiser lowQuantiser, RowQuantiser highQuantiser);

// In these the lowpass is the sum and the highpass is `second` - `first`, both `count` long.

void RowPairSumDiff16(const int16_t* first, const int16_t* second, BandRows target, int count);
void RowPairSumDiff8(const uint8_t* first, const uint8_t* second, BandRows target, int count);

/// How the bytes of packed 4:2:2 become samples.
struct PackedScaling {
    int precision = 10;
    bool lyuv = false;  ///< At 10 bits: squeezes full range into video range.
};

/// `channel` is 0 for Y, 1 for Cr and 2 for Cb.
void RowPairSumDiffCbYCrY8(const uint8_t* first, const uint8_t* second, BandRows target, int count,
                           int channel, PackedScaling scaling);
void RowPairSumDiffYCbYCr8(const uint8_t* first, const uint8_t* second, BandRows target, int count,
                           int channel, PackedScaling scaling);

}  // namespace ZARN::Codec
