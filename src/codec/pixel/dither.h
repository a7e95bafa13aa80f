#pragma once

#include <array>
#include <cstdint>

namespace ZARN::Codec {

/// Noise that depends only on the picture row, so that the output is the same however the rows are
/// shared out among threads.
class RowNoise {
public:
    explicit RowNoise(int pictureRow) : state(static_cast<uint32_t>(pictureRow) * 0x10001U) {}

    /// 0..32767.
    int Next() {
        uint32_t bits = state += 0x9E3779B9U;
        bits = (bits ^ bits >> 16) * 0x85EBCA6BU;
        bits = (bits ^ bits >> 13) * 0xC2B2AE35U;
        return static_cast<int>(bits >> 17);
    }

private:
    uint32_t state;
};

/// What is added to the samples of a row before `shift` bits are dropped from them: up to half a
/// step, and zero for a shift below 2.
class RowDither {
public:
    RowDither(int pictureRow, int shift)
        : noise(pictureRow), mask(shift >= 2 && shift < 16 ? (1 << (shift - 1)) - 1 : 0) {
        for (int& lane : lanes) lane = Draw() + 10 * mask / 32;
    }

    /// A pattern that repeats every 16 pixels, raised so that it rounds about evenly.
    int operator[](int x) const { return lanes[x & 15]; }

    /// A fresh value, not raised.
    int Draw() { return noise.Next() & mask; }

private:
    RowNoise noise;
    int mask;
    std::array<int, 16> lanes{};
};

}  // namespace ZARN::Codec
