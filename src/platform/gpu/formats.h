// How pictures are laid out and what their numbers mean. Row 0 is always the top row.
#pragma once

#include <cstddef>
#include <cstdint>

namespace ZARN {

enum class PixelFormat : uint32_t {
    /// A plane of luma, then one of interleaved Cb and Cr at half the width and height (rounded
    /// up). Chroma lies on the even luma columns, halfway between two rows.
    Nv12 = 0,
    Rgba8 = 1,
    Bgra8 = 2,
    A8 = 3,
    R8 = 4,
    Unknown = 5,
};

enum class ImageDimension : uint32_t {
    Texture1D = 0,
    Texture2D = 1,
    Texture3D = 2,
    Cube = 3,
    None = 4,
};

enum class ColorMatrix { Bt709, Bt601, Bt2020 };

/// The meaning of luma and chroma samples.
struct ColorSpace {
    ColorMatrix matrix = ColorMatrix::Bt709;
    bool fullRange = false;  ///< 0 to 255, as against 16 to 235 and 240.

    bool operator==(const ColorSpace&) const = default;
};

/// The rows of one plane in system memory.
struct PlanePixels {
    const uint8_t* data = nullptr;
    size_t stride = 0;  ///< Bytes from row to row: a whole number of pixels.
};

}  // namespace ZARN
