/*
 * Filters and quantises single rows, and filters down the columns of six. A row is first filtered
 * with plain 16-bit arithmetic while the bits in use are gathered; if they go beyond the narrow
 * range, it is filtered again with saturation. The verdict is returned, so that the vertical
 * filter can make the same choice for its window. Sums and differences of two rows share one
 * template, which differs in how a sample is read. No state is kept between calls.
 */
#include "codec/wavelet/forward_rows.h"

#include "codec/pixel/samples.h"
#include "platform/os/cpu.h"

namespace ZARN::Codec {
namespace {

// Leaves headroom for both directions: samples up to 4095 give lowpass values up to 8190 along the
// row and 16380 after the columns. With 13 bits, the slope between two pairs of highpass rows
// could pass 32767.
constexpr int kNarrowBits = 12;

int16_t Sat(int value) {
    return static_cast<int16_t>(Saturate16(value));
}

/// Tells the compiler that 16-bit lanes will do.
int16_t Narrow(int value) {
    return static_cast<int16_t>(value);
}

// In these, `x(0)` to `x(5)` are the three pairs around the result.

int16_t FirstHighpass(auto x) {
    // The weights add up to zero, and a straight ramp gives zero as well: 10, 20, 30, 40, 50, 60
    // makes 50 - 220 + 120 + 160 - 50 - 60 = 0. The sum is taken in `int` and saturates once, at
    // the end.
    return Sat((5 * x(0) - 11 * x(1) + 4 * x(2) + 4 * x(3) - x(4) - x(5) + 4) >> 3);
}

int16_t MiddleHighpass(auto x) {
    // The order of these steps is part of the result. With x(0) and x(1) at -30000, x(4) at -20000
    // and x(5) at 0, the slope reaches 32767 and falls to 12767, while saturating once at the end
    // would give 32767.
    const int slope = Sat(Sat(Sat(Sat(-x(0)) - x(1)) + x(4)) + x(5));
    return Sat((Sat(slope + 4) >> 3) + Sat(x(2) - x(3)));
}

int16_t LastHighpass(auto x) {
    return Sat((x(0) + x(1) - 4 * x(2) - 4 * x(3) + 11 * x(4) - 5 * x(5) + 4) >> 3);
}

int16_t NarrowHighpass(int16_t sumBefore, int16_t difference, int16_t sumAfter) {
    return Narrow(difference + (Narrow(sumAfter - sumBefore + 4) >> 3));
}

/// `sums` may be `target.low` if there is no prescale.
template <int kPrescale>
RowRange FilterRow(const int16_t* source, BandRows target, int width, int16_t* sums) {
    constexpr int kRoundUp = (1 << kPrescale) - 1;
    const int pairs = width / 2;

    uint16_t usedBits = 0;
    ZARN_INDEPENDENT_ITERATIONS
    for (int i = 0; i < pairs; ++i) {
        const int16_t a = source[2 * i];
        const int16_t b = source[2 * i + 1];
        // A negative sample sets bit 15 and so makes the row wide. Values that wrap in this loop
        // belong to wide rows, whose results are replaced below.
        usedBits |= a | b;
        const int16_t scaledA = Narrow(a + kRoundUp) >> kPrescale;
        const int16_t scaledB = Narrow(b + kRoundUp) >> kPrescale;
        // Unsigned, because a narrow row with a prescale of 2 can reach 16383 + 16383 + 3 = 32769,
        // which does not fit a signed 16-bit lane.
        target.low[i] = Narrow(static_cast<uint16_t>(a + b + kRoundUp) >> kPrescale);
        target.high[i] = Narrow(scaledA - scaledB);
        // The slope needs sums of samples that were scaled one by one, and `low` rounds
        // differently: for 1 and 1 it is (2 + 3) >> 2 = 1, but this sum is 2. Without prescale the
        // two agree, so `sums` can be `low` itself.
        if (kPrescale > 0) sums[i] = Narrow(scaledA + scaledB);
    }
    const bool isNarrow = usedBits >> (kNarrowBits + kPrescale) == 0;

    const auto from = [source](int first) {
        return [samples = source + first](int i) { return (samples[i] + kRoundUp) >> kPrescale; };
    };
    if (isNarrow) {
        ZARN_INDEPENDENT_ITERATIONS
        for (int i = 1; i < pairs - 1; ++i) {
            // `high[i]` still holds the plain difference of its pair. The neighbours are read from
            // `sums`, which this loop does not write, so the iterations stay independent.
            target.high[i] = NarrowHighpass(sums[i - 1], target.high[i], sums[i + 1]);
        }
    } else {
        // Starts over from `source`, which therefore must not have been overwritten by the first
        // loop.
        for (int i = 0; i < pairs; ++i) {
            target.low[i] = Sat((source[2 * i] + source[2 * i + 1] + kRoundUp) >> kPrescale);
        }
        for (int i = 1; i < pairs - 1; ++i) target.high[i] = MiddleHighpass(from(2 * i - 2));
    }
    // The end pairs lack a neighbour on one side, so they replace the plain difference left by the
    // first loop. At a width of 6, the first, middle and last filters read the same six samples.
    target.high[0] = FirstHighpass(from(0));
    target.high[pairs - 1] = LastHighpass(from(width - 6));
    return isNarrow ? RowRange::Narrow : RowRange::Wide;
}

ZARN_HOT_ROW void DivideRow(const int16_t* source, int16_t* target, int count,
                            RowQuantiser quantiser) {
    ZARN_INDEPENDENT_ITERATIONS
    for (int x = 0; x < count; ++x) target[x] = quantiser(source[x]);
}

/// `sampleAt(row, x)` reads either row.
void SumAndSubtract(const auto* first, const auto* second, BandRows target, int count,
                    auto sampleAt) {
    ZARN_INDEPENDENT_ITERATIONS
    for (int x = 0; x < count; ++x) {
        const int a = sampleAt(first, x);
        const int b = sampleAt(second, x);
        target.low[x] = Sat(a + b);
        target.high[x] = Sat(b - a);
    }
}

/// `places` has the first byte of each channel in a pair of pixels.
void SumAndSubtractPacked(const uint8_t* first, const uint8_t* second, BandRows target, int count,
                          int channel, PackedScaling scaling, std::array<int, 3> places) {
    const bool isLuma = channel == 0;
    const bool squeezes = scaling.lyuv && scaling.precision == 10;
    // Factors are in sixteenths, and `precision` must be at least 8. At 10 bits the factor is 64,
    // so 255 becomes 1020. When squeezing, luma 255 becomes (255 * 55 >> 4) + 64 = 940, and chroma
    // 128 becomes (128 * 56 >> 4) + 64 = 512.
    const int sixteenths = !squeezes ? 16 << (scaling.precision - 8) : isLuma ? 55 : 56;
    const int black = squeezes ? 64 : 0;
    // Two pixels take four bytes: two of luma and one of each chroma channel.
    const int step = isLuma ? 2 : 4;
    SumAndSubtract(
        first + places[channel], second + places[channel], target, count,
        [=](const uint8_t* row, int x) { return (row[step * x] * sixteenths >> 4) + black; });
}

}  // namespace

void QuantiseRow(int16_t* row, int count, int q) {
    DivideRow(row, row, count, RowQuantiser::Truncating(q));
}

void QuantiseRowDeadzone(const int16_t* source, int16_t* target, int count, int q,
                         int roundingMode) {
    DivideRow(source, target, count, RowQuantiser::Deadzone(q, roundingMode));
}

void ConvertRowToDeltas(int16_t* row, int count) {
    // Backwards, so that `row[x - 1]` is still the original value: 5, 7, 4 becomes 5, 2, -3.
    for (int x = count - 1; x > 0; --x) row[x] = Narrow(row[x] - row[x - 1]);
}

ZARN_HOT_ROW RowRange ForwardHorizontalRow(const int16_t* source, BandRows target, int width) {
    return FilterRow<0>(source, target, width, target.low);
}

ZARN_HOT_ROW RowRange ForwardHorizontalRowPrescaled(const int16_t* source, BandRows target,
                                                    int width, int16_t* scratch) {
    return FilterRow<2>(source, target, width, scratch);
}

void ForwardHorizontalRowQuantised(const int16_t* source, BandRows target, int width, int lowQ,
                                   int highQ) {
    ForwardHorizontalRow(source, target, width);
    DivideRow(target.low, target.low, width / 2, RowQuantiser::Nearest(lowQ));
    DivideRow(target.high, target.high, width / 2, RowQuantiser::Nearest(highQ));
}

void ForwardHorizontalRowLowpassDelta(const int16_t* source, BandRows target, int width, int lowQ,
                                      int roundingMode) {
    ForwardHorizontalRow(source, target, width);
    // Quantising comes before the deltas, so that adding the deltas up again gives the quantised
    // values exactly. The other way round, rounding errors would pile up along the row.
    DivideRow(target.low, target.low, width / 2, RowQuantiser::Biased(lowQ, roundingMode));
    ConvertRowToDeltas(target.low, width / 2);
}

ZARN_HOT_ROW void ForwardVerticalRow(const RowWindow& rows, WindowPair pair, RowRange range,
                                     BandRows target, int count, RowQuantiser lowQuantiser,
                                     RowQuantiser highQuantiser) {
    const auto filter = [&, window = rows](auto lowpass, auto highpass) {
        ZARN_INDEPENDENT_ITERATIONS
        for (int column = 0; column < count; ++column) {
            const auto x = [&](int row) { return window[row][column]; };
            target.low[column] = lowQuantiser(lowpass(x));
            target.high[column] = highQuantiser(highpass(x));
        }
    };
    // The case is chosen outside the column loop, which then runs without a branch for it. `range`
    // matters for middle pairs alone, as the end filters saturate either way.
    if (pair == WindowPair::First) {
        filter([](auto x) { return Sat(x(0) + x(1)); }, [](auto x) { return FirstHighpass(x); });
    } else if (pair == WindowPair::Last) {
        filter([](auto x) { return Sat(x(4) + x(5)); }, [](auto x) { return LastHighpass(x); });
    } else if (range == RowRange::Wide) {
        filter([](auto x) { return Sat(x(2) + x(3)); }, [](auto x) { return MiddleHighpass(x); });
    } else {
        filter([](auto x) { return Narrow(x(2) + x(3)); },
               [](auto x) { return NarrowHighpass(x(0) + x(1), x(2) - x(3), x(4) + x(5)); });
    }
}

ZARN_HOT_ROW void RowPairSumDiff16(const int16_t* first, const int16_t* second, BandRows target,
                                   int count) {
    SumAndSubtract(first, second, target, count, [](const int16_t* row, int x) { return row[x]; });
}

void RowPairSumDiff8(const uint8_t* first, const uint8_t* second, BandRows target, int count) {
    SumAndSubtract(first, second, target, count, [](const uint8_t* row, int x) { return row[x]; });
}

void RowPairSumDiffCbYCrY8(const uint8_t* first, const uint8_t* second, BandRows target, int count,
                           int channel, PackedScaling scaling) {
    // The bytes go Cb, Y, Cr, Y, while the list goes by channel number: Y at 1, Cr at 2, Cb at 0.
    SumAndSubtractPacked(first, second, target, count, channel, scaling, {1, 2, 0});
}

void RowPairSumDiffYCbYCr8(const uint8_t* first, const uint8_t* second, BandRows target, int count,
                           int channel, PackedScaling scaling) {
    SumAndSubtractPacked(first, second, target, count, channel, scaling, {0, 3, 1});
}

}  // namespace ZARN::Codec
