// Looks, which are colour cubes applied after the grade, and the export of a grade as one.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>

#include "codec/colour/parameters/buffer_vector.h"
#include "codec/settings/color_paths.h"

namespace ZARN::Codec {

/// `side`^3 entries of R, G, B; the red index runs fastest, then the green.
template <typename Value>
struct Cube {
    int side = 0;
    BufferVector<std::array<Value, 3>> entries;

    explicit Cube(int side, BufferAllocator* allocator = nullptr)
        : side(side), entries(static_cast<size_t>(side) * side * side, allocator) {}

    size_t Index(int r, int g, int b) const {
        return (static_cast<size_t>(b) * side + g) * side + r;
    }
    const std::array<Value, 3>& At(int r, int g, int b) const { return entries[Index(r, g, b)]; }
};

/// 1.0 is full scale.
using LookCube = Cube<float>;

/// A whole grade at 13 bits, with 2^n + 1 points on each axis.
using ColorCube = Cube<int16_t>;

/// The checksum of the look that needs no file: a soft S-curve.
inline constexpr uint32_t kBuiltInLook = 0x3F6F5788;

/// The look that was loaded last.
struct LookCache {
    uint32_t lookCrc = 0;
    std::optional<LookCube> lookCube;
};

/// The look with this checksum from the cache or from its file; null if that is missing or
/// malformed. It stays valid until the next call.
const LookCube* LoadLookCube(LookCache& cache, uint32_t checksum, const ColorPaths& paths,
                             BufferAllocator* allocator);

/// Of side 2^`exponent`.
LookCube BuildIdentityCube(int exponent);

/// Interpolates the look, and continues it a little way past its faces.
std::array<float, 3> ApplyLook(const LookCube& look, const std::array<float, 3>& colour);

/// Writes the first 2^n points of each axis as an XML look file, and again as a cube file whose
/// name ends in "cube" in place of the last four characters. Files that do not open are skipped.
void ExportLut(const ColorCube& cube, const std::filesystem::path& path);

}  // namespace ZARN::Codec
