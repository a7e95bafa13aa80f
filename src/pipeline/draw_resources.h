// Makes what every draw needs, for the scene and for the export's own passes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "platform/gpu/device.h"

namespace ZARN {

inline constexpr Platform::Rectangle kWholeTarget = {-1, -1, 1, 1};
// Texture rectangles, named for where they put (0, 0).
inline constexpr Platform::Rectangle kFromTopLeft = {0, 1, 1, 0};
inline constexpr Platform::Rectangle kFromBottomLeft = {0, 0, 1, 1};

// These throw `OutOfMemoryException`.

Platform::GpuBuffer CreateBuffer(Platform::GpuDevice& device, std::span<const std::byte> content);
/// Each corner of `position` gets the same corner of `texture` as its coordinate.
Platform::GpuBuffer CreateQuad(Platform::GpuDevice& device, const Platform::Rectangle& position,
                               const Platform::Rectangle& texture);

/// Looks in the working directory, in `../../src/Shaders` and in the library's data folder. Throws
/// `ResourceNotFoundException`.
std::vector<uint8_t> ReadShaderFile(const std::u16string& fileName);

/// From `<name>_vertex.cso` and `<name>_fragment.cso`. Throws `ResourceNotFoundException` or
/// `InvalidShaderException`.
Platform::GpuProgram LoadProgram(Platform::GpuDevice& device, const std::u16string& name);

}  // namespace ZARN
