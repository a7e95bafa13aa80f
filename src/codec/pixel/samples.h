// The arithmetic on single samples that the converters share.
#pragma once

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>

namespace ZARN::Codec {

static_assert(std::endian::native == std::endian::little,
              "words are loaded and stored as they are");

template <typename Word>
Word LoadWord(const uint8_t* row, int index) {
    Word word;
    std::memcpy(&word, row + sizeof(Word) * index, sizeof(Word));
    return word;
}

template <typename Word>
void StoreWord(uint8_t* row, int index, Word word) {
    std::memcpy(row + sizeof(Word) * index, &word, sizeof(Word));
}

constexpr int ClampToBits(int value, int bits) {
    return std::min(std::max(value, 0), (1 << bits) - 1);
}

constexpr int Saturate16(int value) {
    return std::min(std::max(value, INT16_MIN), INT16_MAX);
}

/// A stored sample as a number: unsigned at a precision of 16 bits, otherwise signed.
constexpr int SampleValue(uint16_t sample, int precision) {
    return precision >= 16 ? sample : static_cast<int16_t>(sample);
}

/// From one precision to another by shifting. They differ by 15 bits at most.
constexpr int Rescale(int value, int from, int to) {
    return from >= to ? value >> (from - to) : value << (to - from);
}

/// A stored sample at another precision, limited to the range between black and white.
constexpr int SampleAs(uint16_t sample, int precision, int bits) {
    return ClampToBits(Rescale(SampleValue(sample, precision), precision, bits), bits);
}

/// The high half of a 16-bit product. Written so that it becomes one vector instruction.
constexpr int16_t HighProduct(int sample, int gain) {
    return static_cast<int16_t>((static_cast<int16_t>(sample) * static_cast<int16_t>(gain)) >> 16);
}

/// Undoes the encoder's companding, which keeps 12-bit alpha 256 steps away from both ends so that
/// quantisation noise cannot disturb what is fully clear or fully opaque. The result has 12 bits.
constexpr int ExpandAlpha(int companded) {
    constexpr int kGain = 75200;  // 65536 * 256 / 223
    return ClampToBits(((ClampToBits(companded, 12) - 256) * kGain) >> 16, 12);
}

/// The same from and to 8 bits.
constexpr int ExpandAlpha8(int companded) {
    return ExpandAlpha(ClampToBits(companded, 8) << 4) >> 4;
}

}  // namespace ZARN::Codec
