#include "scene/resources.h"

#include <algorithm>
#include <array>

#include "pipeline/exception.h"
#include "platform/os/data_files.h"
#include "platform/os/unicode.h"

namespace ZARN {
namespace {

Platform::GpuBuffer CreateBuffer(Render& render, std::span<const std::byte> content,
                                 std::string_view name) {
    Platform::GpuBuffer buffer = render.GetDevice().CreateBuffer(content);
    if (!buffer) throw OutOfMemoryException(u"GPU");
    Render::SetDebugName(buffer, name);
    return buffer;
}

}  // namespace

void Texture::Connect(std::shared_ptr<AssetProvider> source) {
    AssetReceiver::Connect(std::move(source));
    HandOverImage();
}

bool Texture::HandOverImage() {
    if (!provider || !ownImage) return false;
    provider->SetSample(std::move(ownImage));
    return true;
}

ObjectState Texture::Sync(Microseconds time) {
    if (!provider || HandOverImage()) return ObjectState::None;
    return provider->GetState(time);
}

uint32_t Texture::Bind(uint32_t slot) {
    if (render.expired() || !provider) return slot;
    current = AsImage(provider->GetSample());
    return current ? current->BindShaderResources(slot) : slot;
}

uint32_t Texture::Unbind(uint32_t slot) {
    return current ? current->UnbindShaderResources(slot) : slot;
}

void Geometry::Create(const Rectangle& position, const Rectangle& texture) {
    const auto gpu = render.lock();
    if (!gpu) return;
    const auto corner = [&](float Rectangle::*x, float Rectangle::*y) {
        return Platform::GpuVertex{{position.*x, position.*y, 1, 1}, {texture.*x, texture.*y}};
    };
    using R = Rectangle;
    const std::array vertices = {corner(&R::x1, &R::y1), corner(&R::x1, &R::y2),
                                 corner(&R::x2, &R::y1), corner(&R::x1, &R::y2),
                                 corner(&R::x2, &R::y2), corner(&R::x2, &R::y1)};
    vertexBuffer = CreateBuffer(*gpu, std::as_bytes(std::span(vertices)), "Vertex Buffer");
}

void Geometry::Bind() const {
    if (const auto gpu = render.lock()) gpu->BindVertices(vertexBuffer);
}

void Geometry::Draw() const {
    if (const auto gpu = render.lock()) gpu->Draw();
}

std::vector<uint8_t> ReadShaderFile(const std::u16string& fileName) {
    auto bytes = Platform::ReadDataFile(ToUtf8(fileName), "../../src/Shaders");
    if (!bytes) throw ResourceNotFoundException(fileName);
    return std::move(*bytes);
}

void Program::Load(const std::u16string& name) {
    const auto gpu = render.lock();
    if (!gpu) return;
    const std::vector<uint8_t> vertex = ReadShaderFile(name + u"_vertex.cso");
    const std::vector<uint8_t> fragment = ReadShaderFile(name + u"_fragment.cso");
    program = gpu->GetDevice().CreateProgram(vertex, fragment);
    if (!program) throw InvalidShaderException(name);
    Render::SetDebugName(program, ToUtf8(name));
}

void Program::Bind() const {
    if (const auto gpu = render.lock()) gpu->BindProgram(program);
}

void UniformBuffer::SetSize(size_t size) {
    if (size == data.size()) return;
    data.resize(size);
    buffer = CreateBuffer(*render, data, "Uniform Buffer");
}

void UniformBuffer::Set(std::span<const std::byte> bytes, size_t offset) {
    std::ranges::copy(bytes, std::span(data).subspan(offset, bytes.size()).begin());
    dirty = true;
}

void UniformBuffer::Bind() {
    if (dirty) render->GetDevice().Upload(buffer, data);
    dirty = false;
    render->BindConstants(buffer);
}

}  // namespace ZARN
