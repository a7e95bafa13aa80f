/*
 * Passes textures, a quad, shaders and constants to the `Render`. A texture gives its provider an
 * image to draw into, asks for its state, and takes the result at each bind. Constants collect in
 * a byte copy that is uploaded at the next bind, so several writes cost one upload.
 */
#include "scene/resources.h"

#include <algorithm>

#include "platform/os/unicode.h"

namespace ZARN {

void Texture::Connect(std::shared_ptr<AssetProvider> source) {
    AssetReceiver::Connect(std::move(source));
    HandOverImage();
}

bool Texture::HandOverImage() {
    // Moving the image out empties `ownImage`, so each one is handed over once and later syncs go
    // on to ask for the state.
    if (!provider || !ownImage) return false;
    provider->SetSample(std::move(ownImage));
    return true;
}

ObjectState Texture::Sync(Microseconds time) {
    // A sync that hands an image over returns `None` without asking the provider.
    if (!provider || HandOverImage()) return ObjectState::None;
    return provider->GetState(time);
}

uint32_t Texture::Bind(uint32_t slot) {
    if (render.expired() || !provider) return slot;
    // Kept so that `Unbind` releases the image that was bound, whatever the provider holds by
    // then.
    current = AsImage(provider->GetSample());
    return current ? current->BindShaderResources(slot) : slot;
}

uint32_t Texture::Unbind(uint32_t slot) {
    return current ? current->UnbindShaderResources(slot) : slot;
}

void Geometry::Create(const Rectangle& position, const Rectangle& texture) {
    const auto gpu = render.lock();
    if (!gpu) return;
    vertexBuffer = CreateQuad(gpu->GetDevice(), position, texture);
    Render::SetDebugName(vertexBuffer, "Vertex Buffer");
}

void Geometry::Bind() const {
    if (const auto gpu = render.lock()) gpu->BindVertices(vertexBuffer);
}

void Geometry::Draw() const {
    if (const auto gpu = render.lock()) gpu->Draw();
}

void Program::Load(const std::u16string& name) {
    const auto gpu = render.lock();
    if (!gpu) return;
    program = LoadProgram(gpu->GetDevice(), name);
    Render::SetDebugName(program, ToUtf8(name));
}

void Program::Bind() const {
    if (const auto gpu = render.lock()) gpu->BindProgram(program);
}

void UniformBuffer::SetSize(size_t size) {
    if (size == data.size()) return;
    data.resize(size);
    buffer = CreateBuffer(render->GetDevice(), data);
    Render::SetDebugName(buffer, "Uniform Buffer");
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
