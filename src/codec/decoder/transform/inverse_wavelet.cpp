#include "codec/decoder/transform/inverse_wavelet.h"

#include <type_traits>

#include "codec/pixel/samples.h"
#include "platform/os/cpu.h"

namespace ZARN::Codec {
namespace {

/// Two neighbouring samples, still doubled.
template <typename Sum>
struct Pair {
    Sum even, odd;
};

template <typename Sum>
Pair<Sum> InteriorPair(int16_t before, int16_t low, int16_t after, int16_t high) {
    const auto slope = static_cast<Sum>(before - after);
    return {static_cast<Sum>((static_cast<Sum>(4 + slope) >> 3) + low + high),
            static_cast<Sum>((static_cast<Sum>(4 - slope) >> 3) + low - high)};
}

Pair<int> FirstPair(int low, int next, int further, int high) {
    return {((11 * low - 4 * next + further + 4) >> 3) + high,
            ((5 * low + 4 * next - further + 4) >> 3) - high};
}

/// The first pair seen in a mirror.
Pair<int> LastPair(int low, int before, int further, int high) {
    const Pair<int> mirrored = FirstPair(low, before, further, -high);
    return {mirrored.odd, mirrored.even};
}

template <typename Sum>
void Store(Pair<Sum> pair, int gain, int16_t& even, int16_t& odd) {
    if constexpr (std::is_same_v<Sum, int16_t>) {
        even = static_cast<int16_t>(pair.even >> 1);
        odd = static_cast<int16_t>(pair.odd >> 1);
    } else {
        even = static_cast<int16_t>(Saturate16((pair.even << gain) >> 1));
        odd = static_cast<int16_t>(Saturate16((pair.odd << gain) >> 1));
    }
}

template <typename Sum>
void InteriorAcross(const int16_t* low, const int16_t* high, int16_t* out, int count, int gain) {
    ZARN_INDEPENDENT_ITERATIONS
    for (int k = 1; k < count - 1; ++k) {
        Store(InteriorPair<Sum>(low[k - 1], low[k], low[k + 1], high[k]), gain, out[2 * k],
              out[2 * k + 1]);
    }
}

template <typename Sum>
void InteriorDown(const int16_t* low, const int16_t* high, ptrdiff_t stride, RowPair out,
                  int count) {
    ZARN_INDEPENDENT_ITERATIONS
    for (int x = 0; x < count; ++x) {
        Store(InteriorPair<Sum>(low[x - stride], low[x], low[x + stride], high[x]), 0, out[0][x],
              out[1][x]);
    }
}

}  // namespace

ZARN_HOT_ROW void InverseHorizontalRow(const int16_t* low, const int16_t* high, int16_t* out,
                                       int count, Arithmetic arithmetic, int gain) {
    Store(FirstPair(low[0], low[1], low[2], high[0]), gain, out[0], out[1]);
    if (arithmetic == Arithmetic::Narrow) {
        InteriorAcross<int16_t>(low, high, out, count, gain);
    } else {
        InteriorAcross<int>(low, high, out, count, gain);
    }
    const int k = count - 1;
    Store(LastPair(low[k], low[k - 1], low[k - 2], high[k]), gain, out[2 * k], out[2 * k + 1]);
}

ZARN_HOT_ROW void InverseVerticalRows(const WaveletImage& wavelet, int lowBand, int row,
                                      RowPair out, Arithmetic arithmetic) {
    const int16_t* low = wavelet.Row(lowBand, row);
    const int16_t* high = wavelet.Row(lowBand + 2, row);
    const ptrdiff_t stride = wavelet.Stride();
    const int count = wavelet.width;
    if (row == 0) {
        for (int x = 0; x < count; ++x) {
            Store(FirstPair(low[x], low[x + stride], low[x + 2 * stride], high[x]), 0, out[0][x],
                  out[1][x]);
        }
    } else if (row == wavelet.height - 1) {
        for (int x = 0; x < count; ++x) {
            Store(LastPair(low[x], low[x - stride], low[x - 2 * stride], high[x]), 0, out[0][x],
                  out[1][x]);
        }
    } else if (arithmetic == Arithmetic::Narrow) {
        InteriorDown<int16_t>(low, high, stride, out, count);
    } else {
        InteriorDown<int>(low, high, stride, out, count);
    }
}

ZARN_HOT_ROW void InverseTemporalRows(const int16_t* sum, const int16_t* difference, RowPair out,
                                      int count, int roundingPhase) {
    const int rounds = roundingPhase >= 0 ? 1 : 0;
    ZARN_INDEPENDENT_ITERATIONS
    for (int x = 0; x < count; ++x) {
        const int up = (x + roundingPhase + 1) & rounds;
        Store(Pair<int>{sum[x] - difference[x], sum[x] + difference[x] + up}, 0, out[0][x],
              out[1][x]);
    }
}

}  // namespace ZARN::Codec
