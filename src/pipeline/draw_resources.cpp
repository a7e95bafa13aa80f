/*
 * Creates buffers and shader programs on a GPU device and turns each failure into an exception, so
 * that callers get a usable object or none at all. `CreateQuad` goes through `CreateBuffer`, and
 * `LoadProgram` through `ReadShaderFile`.
 */
#include "pipeline/draw_resources.h"

#include <array>
#include <utility>

#include "pipeline/exception.h"
#include "platform/os/data_files.h"
#include "platform/os/unicode.h"

namespace ZARN {

using namespace Platform;

GpuBuffer CreateBuffer(GpuDevice& device, std::span<const std::byte> content) {
    GpuBuffer buffer = device.CreateBuffer(content);
    if (!buffer) throw OutOfMemoryException(u"GPU");
    return buffer;
}

GpuBuffer CreateQuad(GpuDevice& device, const Rectangle& position, const Rectangle& texture) {
    const auto corner = [&](float Rectangle::*x, float Rectangle::*y) {
        return GpuVertex{{position.*x, position.*y, 1, 1}, {texture.*x, texture.*y}};
    };
    using R = Rectangle;
    // Two triangles that share a diagonal and turn the same way, as six vertices without an index
    // buffer. For `kWholeTarget` with `kFromTopLeft`, the corner (-1, 1) gets the texture
    // coordinate (0, 0).
    const std::array vertices = {corner(&R::x1, &R::y1), corner(&R::x1, &R::y2),
                                 corner(&R::x2, &R::y1), corner(&R::x1, &R::y2),
                                 corner(&R::x2, &R::y2), corner(&R::x2, &R::y1)};
    return CreateBuffer(device, std::as_bytes(std::span(vertices)));
}

std::vector<uint8_t> ReadShaderFile(const std::u16string& fileName) {
    auto bytes = ReadDataFile(ToUtf8(fileName), "../../src/Shaders");
    if (!bytes) throw ResourceNotFoundException(fileName);
    return std::move(*bytes);
}

GpuProgram LoadProgram(GpuDevice& device, const std::u16string& name) {
    // Both files are read before the device is asked, so a missing file is reported as such and
    // not as an invalid shader.
    const std::vector<uint8_t> vertex = ReadShaderFile(name + u"_vertex.cso");
    const std::vector<uint8_t> fragment = ReadShaderFile(name + u"_fragment.cso");
    GpuProgram program = device.CreateProgram(vertex, fragment);
    if (!program) throw InvalidShaderException(name);
    return program;
}

}  // namespace ZARN
