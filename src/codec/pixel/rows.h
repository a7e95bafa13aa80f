// How rows of samples are handed to the converters and packers.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "platform/os/bit_flags.h"

namespace ZARN::Codec {

/// Describes a row of 16-bit samples that holds all its channels at full width. Without
/// `PlanarRows` or `Blocks8` they are interleaved. Alpha, if there is any, is the fourth.
enum class RowLayoutFlags : uint32_t {
    None = 0,
    Unsigned = 1,    ///< Every sample lies between black and white.
    PlanarRows = 2,  ///< One run of `width` samples for each channel.
    Yuv = 4,         ///< The channels are Y, Cb, Cr and not R, G, B.
    Blocks8 = 8,     ///< Eight samples of each channel in turn. The last block is complete.
};
ZARN_BIT_FLAGS(RowLayoutFlags)

/// Finds the samples of such a row.
struct RowGeometry {
    int width;
    int channels;
    RowLayoutFlags layout;

    constexpr ptrdiff_t SampleCount() const {
        const bool blocks = HasAny(layout, RowLayoutFlags::Blocks8);
        return ptrdiff_t{channels} * (blocks ? (width + 7) & ~7 : width);
    }

    constexpr int IndexOf(int x, int channel) const {
        if (HasAny(layout, RowLayoutFlags::Blocks8)) {
            return (x & ~7) * channels + channel * 8 + (x & 7);
        }
        if (HasAny(layout, RowLayoutFlags::PlanarRows)) return channel * width + x;
        return x * channels + channel;
    }
};

/// One row of each of a picture's planes, in the codec's channel order: G, R, B and alpha, or Y and
/// half-width Cr and Cb. Without an alpha plane the picture is opaque.
///
/// Samples take 16 bits unless a converter says otherwise. They are unsigned at a precision of 16
/// bits. At any lower precision they are signed, and may overshoot black and white.
using PlanarRowSet = std::array<const void*, 4>;

/// From one row of each plane to the next, in bytes.
using PlanePitches = std::array<ptrdiff_t, 4>;

/// Consecutive rows of a picture's planes.
struct PlanarStrip {
    PlanarRowSet planes{};  ///< The first row.
    PlanePitches pitches{};
    int width = 0;
    int rows = 1;
    int firstRow = 0;  ///< Its number in the picture, which seeds the dither.

    PlanarRowSet Row(int row) const {
        PlanarRowSet set{};
        for (size_t i = 0; i < set.size(); ++i) {
            if (planes[i]) set[i] = static_cast<const uint8_t*>(planes[i]) + row * pitches[i];
        }
        return set;
    }
};

/// Consecutive rows of a caller's buffer, which need not be aligned.
struct OutputRows {
    uint8_t* first = nullptr;
    ptrdiff_t pitch = 0;  ///< In bytes; negative to go up.

    uint8_t* Row(int row) const { return first + row * pitch; }
};

}  // namespace ZARN::Codec
