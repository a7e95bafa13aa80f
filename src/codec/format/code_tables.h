// Tables derived from the codebooks. Each is built on first use and constant from then on, so any
// number of threads may share it. `set` is below `kCodebookSetCount`.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "codec/format/codebooks.h"

namespace ZARN::Codec {

/// What the next 12 bits of a band begin with, for a decoder that goes code by code.
struct FastLookupEntry {
    /// How many coefficients the code stands for; 0 if it is longer than 12 bits.
    uint16_t count = 0;
    /// Their magnitude, still companded. For a longer code, the number of the first that begins
    /// so, counting the magnitudes and then the runs, modulo 256.
    uint8_t magnitude = 0;
    uint8_t length = 0;  ///< Without the sign bit.
};

inline constexpr int kFastLookupBits = 12;
using FastLookupTable = std::array<FastLookupEntry, 1 << kFastLookupBits>;

/// What an encoder writes for a run of zeros and for a value, and the way back for short codes.
struct EncoderCodeTables {
    static constexpr int kMaxMagnitude = 1023;
    static constexpr int kValueCount = 2048;
    static constexpr int kLongestRun = 3071;
    /// Bits that a band may take for each of its places, a value or a zero, at the most.
    static constexpr uint32_t kMostBitsPerPlace = 27;

    /// By the length of the run: at most 31 bits for as much of it as they cover.
    std::array<RunCodeword, kLongestRun + 1> runs;
    /// By the value modulo `kValueCount`: companded, with the sign bit; at most 27 bits.
    std::array<Codeword, kValueCount> values;
    FastLookupTable fastLookup;
};

const EncoderCodeTables& GetEncoderCodeTables(int set);

/// What four more bits of a band mean in one state of the decoder: `Skip()` zeros, then `value0`
/// and `value1` side by side; `Advance()` counts from the place of `value0`, zeros after it
/// included. A value that the entry does not place is 0. Values are expanded but not dequantised.
struct FsmEntry {
    /// As `value0`: the band ends, and the rest of the entry is 0.
    static constexpr int16_t kBandEnd = 32767;
    /// From here up `value0` is no value. Set 0 has two such codes that no encoder writes.
    static constexpr int16_t kFirstSpecial = 32765;

    int16_t value0 = 0;
    int16_t value1 = 0;  ///< -1, 0 or 1.
    uint16_t skipWord = 0;
    uint16_t nextState = 0;

    int Skip() const { return skipWord & 0xFFF; }   ///< At most 323.
    int Advance() const { return skipWord >> 12; }  ///< At most 4.
};

/// By the next four bits; of each byte the high ones come first.
using FsmState = std::array<FsmEntry, 16>;

/// A band begins in state 0.
std::span<const FsmState> GetFsmTable(int set);

}  // namespace ZARN::Codec
