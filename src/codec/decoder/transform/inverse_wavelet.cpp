/*
 * Turns one row of wavelet coefficients back into two rows of samples, twice as wide. A full step
 * first inverts the columns of its four bands into spare rows, then runs across those rows into
 * the output. The pair functions compute two neighbours at twice their value, and Scaled halves
 * them or leaves in bits that the encoder had shifted out. The last functions undo the sum and
 * difference of two frames or fields. Nothing is kept between calls, so steps with separate output
 * and spare rows can run at once.
 */
#include "codec/decoder/transform/inverse_wavelet.h"

#include <algorithm>

#include "codec/pixel/samples.h"
#include "platform/os/cpu.h"

namespace ZARN::Codec {
namespace {

/// From here on a prescale of 2 is undone in full.
constexpr int kHighPrecision = 10;
/// From here on the lowpass uses up the headroom of its 16 bits.
constexpr int kFirstExactLevel = 4;

// These two never leave 16 bits, so that a vector holds twice as many samples.

int16_t SaturatingSum(int16_t a, int16_t b) {
    // The limits on a are moved by b beforehand, so the addition itself cannot overflow: with b =
    // 100 the highest is 32667, and 32700 + 100 ends at 32767.
    const auto lowest = static_cast<int16_t>(INT16_MIN - std::min<int16_t>(b, 0));
    const auto highest = static_cast<int16_t>(INT16_MAX - std::max<int16_t>(b, 0));
    return static_cast<int16_t>(std::min(std::max(a, lowest), highest) + b);
}

// Works like SaturatingSum and needs no special case for a b of -32768: the highest is then -1,
// and 0 minus b gives 32767.
int16_t SaturatingDifference(int16_t a, int16_t b) {
    const auto lowest = static_cast<int16_t>(INT16_MIN + std::max<int16_t>(b, 0));
    const auto highest = static_cast<int16_t>(INT16_MAX + std::min<int16_t>(b, 0));
    return static_cast<int16_t>(std::min(std::max(a, lowest), highest) - b);
}

/// Two neighbouring samples, still doubled.
template <typename Sum>
struct Pair {
    // The type also selects the overload of Scaled, and so whether the halving is done in 16 or 32
    // bits.
    Sum even, odd;
};

// An eighth of the slope between the neighbours is added to the even sample and taken from the odd
// one, then the highpass parts them further. For 100, 200, 60 and a highpass of 5 the slope is 40,
// the shifted rise 5 and the shifted fall -5, which gives 210 and 190.
Pair<int16_t> SaturatingPair(int16_t before, int16_t low, int16_t after, int16_t high) {
    // Leaves room for the rounding 4, so that neither rise nor fall passes 32767.
    constexpr int16_t kSteepest = INT16_MAX - 4;
    const int16_t slope = SaturatingDifference(before, after);
    const auto rise = static_cast<int16_t>(4 + std::min(slope, kSteepest));
    const auto fall = static_cast<int16_t>(4 - std::max<int16_t>(slope, -kSteepest));
    return {SaturatingSum(SaturatingSum(static_cast<int16_t>(rise >> 3), low), high),
            SaturatingDifference(SaturatingSum(static_cast<int16_t>(fall >> 3), low), high)};
}

Pair<int> ExactPair(int before, int low, int after, int high) {
    return {((before - after + 4) >> 3) + low + high, ((after - before + 4) >> 3) + low - high};
}

// No coefficient comes before the first pair, so its slope is estimated from the two that follow.
// Both sets of weights add up to 8, so a flat 100, 100, 100 without highpass stays 100.
Pair<int> FirstPair(int low, int next, int further, int high) {
    return {((11 * low - 4 * next + further + 4) >> 3) + high,
            ((5 * low + 4 * next - further + 4) >> 3) - high};
}

/// The first pair seen in a mirror.
Pair<int> LastPair(int low, int before, int further, int high) {
    // Even and odd change places in the mirror, and the highpass changes its sign, since it is
    // added to the even sample but taken from the odd one.
    const Pair<int> mirrored = FirstPair(low, before, further, -high);
    return {mirrored.odd, mirrored.even};
}

/// A doubled sample as the sample times 2^`kGain`.
template <int kGain>
int16_t Scaled(int doubled) {
    // Shifting up before down keeps the lowest bit if there is a gain: 401 becomes 200, 401 or 802
    // for a gain of 0, 1 or 2.
    return static_cast<int16_t>(Saturate16((doubled << kGain) >> 1));
}

template <int kGain>
int16_t Scaled(int16_t doubled) {
    // Gives the same results as the 32-bit form. Only a gain of 2 can overflow here, so only that
    // one saturates.
    if constexpr (kGain == 0) return static_cast<int16_t>(doubled >> 1);
    return kGain == 1 ? doubled : SaturatingSum(doubled, doubled);
}

// Both ends read three coefficients, so count must be at least 3. The output must not overlap the
// input: the first pair writes out[1] before the second pair reads low[1].
template <int kGain>
void InverseAcross(const int16_t* low, const int16_t* high, int16_t* out, int count) {
    const auto store = [out](int k, auto pair) {
        out[2 * k] = Scaled<kGain>(pair.even);
        out[2 * k + 1] = Scaled<kGain>(pair.odd);
    };
    const int last = count - 1;
    store(0, FirstPair(low[0], low[1], low[2], high[0]));
    ZARN_INDEPENDENT_ITERATIONS
    for (int k = 1; k < last; ++k) {
        store(k, SaturatingPair(low[k - 1], low[k], low[k + 1], high[k]));
    }
    store(last, LastPair(low[last], low[last - 1], low[last - 2], high[last]));
}

/// One row of a lowpass band and of the highpass band below it.
struct Columns {
    const int16_t* low;
    const int16_t* high;
    // Counted in samples, not bytes, and signed because Invert also steps to rows above.
    ptrdiff_t stride;
    int count;

    /// `pairOf` takes three lowpass coefficients, from the given rows relative to this one, and the
    /// highpass one.
    void Invert(auto pairOf, std::array<int, 3> rows, RowPair out) const {
        // The rows follow the order of pairOf's parameters, so the bottom passes 0, -1, -2 for the
        // low, before and further of LastPair.
        const int16_t* a = low + rows[0] * stride;
        const int16_t* b = low + rows[1] * stride;
        const int16_t* c = low + rows[2] * stride;
        ZARN_INDEPENDENT_ITERATIONS
        for (int x = 0; x < count; ++x) {
            const auto pair = pairOf(a[x], b[x], c[x], high[x]);
            // The vertical pass applies no gain. That is left to the pass across, or it would
            // count twice.
            out[0][x] = Scaled<0>(pair.even);
            out[1][x] = Scaled<0>(pair.odd);
        }
    }
};

void InverseTransformTopRows(Columns columns, RowPair out) {
    columns.Invert(FirstPair, {0, 1, 2}, out);
}

ZARN_HOT_ROW void InverseTransformMiddleRows(Columns columns, RowPair out, Arithmetic arithmetic) {
    if (arithmetic == Arithmetic::Saturating) {
        columns.Invert([](auto... values) { return SaturatingPair(values...); }, {-1, 0, 1}, out);
    } else {
        columns.Invert([](auto... values) { return ExactPair(values...); }, {-1, 0, 1}, out);
    }
}

void InverseTransformBottomRows(Columns columns, RowPair out) {
    columns.Invert(LastPair, {0, -1, -2}, out);
}

/// Two rows that are inverted down their columns, but not yet across.
struct HalfInverted {
    RowPair low, high;
    int count;
};

HalfInverted InverseDown(const SpatialStep& step, Arithmetic arithmetic) {
    const int width = step.wavelet.width;
    int16_t* const spare = step.spare;
    // Spare rows 0 and 1 take the lowpass halves of the two output rows, made from bands 0 and 2.
    // Rows 2 and 3 take the highpass halves, from bands 1 and 3.
    const HalfInverted rows{{spare, spare + width}, {spare + 2 * width, spare + 3 * width}, width};
    InverseVerticalRows(step.wavelet, 0, step.row, rows.low, arithmetic);
    InverseVerticalRows(step.wavelet, 1, step.row, rows.high, arithmetic);
    return rows;
}

void InverseHorizontalRows(const HalfInverted& rows, RowPair out) {
    for (int i = 0; i < 2; ++i) InverseHorizontalRow(rows.low[i], rows.high[i], out[i], rows.count);
}

ZARN_HOT_ROW void InverseHorizontalRowsPrescale1(const HalfInverted& rows, RowPair out) {
    for (int i = 0; i < 2; ++i) InverseAcross<1>(rows.low[i], rows.high[i], out[i], rows.count);
}

ZARN_HOT_ROW void InverseHorizontalRowsPrescaled(const HalfInverted& rows, RowPair out) {
    for (int i = 0; i < 2; ++i) InverseAcross<2>(rows.low[i], rows.high[i], out[i], rows.count);
}

void InverseSpatialPrescale1(const SpatialStep& step) {
    InverseHorizontalRowsPrescale1(InverseDown(step, Arithmetic::Exact), step.out);
}

void InverseSpatialPrescaled(const SpatialStep& step) {
    InverseHorizontalRowsPrescaled(InverseDown(step, Arithmetic::Exact), step.out);
}

// Indexed by gain, which must therefore stay within 0 to 2.
constexpr std::array kExactKernelByGain = {InverseSpatialExact, InverseSpatialPrescale1,
                                           InverseSpatialPrescaled};

}  // namespace

ZARN_HOT_ROW void InverseHorizontalRow(const int16_t* low, const int16_t* high, int16_t* out,
                                       int count) {
    InverseAcross<0>(low, high, out, count);
}

// A lowpass coefficient stands for the sum of two samples, so half of it is their mean. The output
// may be the input itself, as in Pyramid::FrameLevel.
void HalveLowpassRow(const int16_t* low, int16_t* out, int count) {
    std::transform(low, low + count, out, [](int16_t doubled) { return Scaled<0>(doubled); });
}

void InverseVerticalRows(const WaveletImage& wavelet, int lowBand, int row, RowPair out,
                         Arithmetic arithmetic) {
    const Columns columns{wavelet.Row(lowBand, row), wavelet.Row(lowBand + 2, row),
                          wavelet.Stride(), wavelet.width};
    // The edge rows lack a neighbour on one side and take the one-sided formulas, so `arithmetic`
    // affects just the rows between them.
    if (row == 0) return InverseTransformTopRows(columns, out);
    if (row == wavelet.height - 1) return InverseTransformBottomRows(columns, out);
    InverseTransformMiddleRows(columns, out, arithmetic);
}

void InverseSpatialSaturating(const SpatialStep& step) {
    InverseHorizontalRows(InverseDown(step, Arithmetic::Saturating), step.out);
}

void InverseSpatialExact(const SpatialStep& step) {
    InverseHorizontalRows(InverseDown(step, Arithmetic::Exact), step.out);
}

void InverseSpatialHalfHeight(const SpatialStep& step) {
    const int width = step.wavelet.width;
    int16_t* const low = step.spare;
    int16_t* const high = low + width;
    HalveLowpassRow(step.wavelet.Row(0, step.row), low, width);
    HalveLowpassRow(step.wavelet.Row(1, step.row), high, width);
    // Both output rows are computed from the same two spare rows and so come out equal.
    InverseHorizontalRows({{low, low}, {high, high}, width}, step.out);
}

void InverseTransformWavelet(const SpatialStep& step, int prescale, int precision) {
    // Without a prescale the gain is 0, so the saturating kernel can stand in for the exact one
    // while there is headroom.
    if (prescale == 0 && step.wavelet.level < kFirstExactLevel) {
        return InverseSpatialSaturating(step);
    }
    kExactKernelByGain[GainOfWavelet(prescale, precision)](step);
}

void InverseTransformTemporalHighpass(const SpatialStep& step, int prescale, int precision) {
    kExactKernelByGain[GainOfTemporalHighpass(prescale, precision)](step);
}

int GainOfWavelet(int prescale, int precision) {
    // A prescale of 2 gives a gain of 1 at 8 bits and of 2 at 10. Pyramid::DepthOf uses the same
    // gains, so a change here also alters the precision it reports.
    return std::min(prescale, precision < kHighPrecision ? 1 : 2);
}

int GainOfTemporalHighpass(int prescale, int precision) {
    constexpr std::array kByPrescale = {0, 1, 2, 1};
    // The prescale is an index and must lie between 0 and 3.
    return precision < kHighPrecision ? 0 : kByPrescale[prescale];
}

// The difference is the second row minus the first: 30 and 50 are held as 80 and 20, and come back
// as 60 and 100. out[0] must not be one of the inputs, which are read again after it is written.
ZARN_HOT_ROW void SeparateRows(const int16_t* sum, const int16_t* difference, RowPair out,
                               int count) {
    ZARN_INDEPENDENT_ITERATIONS
    for (int x = 0; x < count; ++x) {
        out[0][x] = SaturatingDifference(sum[x], difference[x]);
        out[1][x] = SaturatingSum(sum[x], difference[x]);
    }
}

ZARN_HOT_ROW void InverseTemporalRows(const int16_t* sum, const int16_t* difference, RowPair out,
                                      int count, int row, int precision) {
    SeparateRows(sum, difference, out, count);
    const int rounds = precision == 8 ? 1 : 0;
    ZARN_INDEPENDENT_ITERATIONS
    for (int x = 0; x < count; ++x) {
        // At 8 bits this is 1 where x + row is even, and otherwise 0. A doubled 101 thus becomes
        // 51 and 50 in turn, so the lost half does not darken the second frame as a whole.
        const auto up = static_cast<int16_t>((x + row + 1) & rounds);
        out[0][x] = Scaled<0>(out[0][x]);
        out[1][x] = Scaled<0>(SaturatingSum(out[1][x], up));
    }
}

}  // namespace ZARN::Codec
