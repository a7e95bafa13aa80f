// What a drawable draws with. These are made while the graph is built, and from then on used only
// by the thread that pulls frames. Once the `Render` is gone they do nothing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "pipeline/asset.h"
#include "pipeline/draw_resources.h"
#include "pipeline/image_sample.h"
#include "pipeline/render.h"

namespace ZARN {

/// An input of a drawable: the current image of a source stream or of a render pass.
class Texture final : public AssetReceiver {
public:
    explicit Texture(std::weak_ptr<Render> render) : render(std::move(render)) {}

    /// An image for the provider to draw into. It is handed over at the next `Connect` or `Sync`.
    void SetImage(std::unique_ptr<ImageSample> image) { ownImage = std::move(image); }
    void Connect(std::shared_ptr<AssetProvider> source) override;

    ObjectState Sync(Microseconds time);

    /// Takes the provider's image, binds it from `slot` on, and returns the next free slot.
    uint32_t Bind(uint32_t slot);
    uint32_t Unbind(uint32_t slot);

private:
    bool HandOverImage();

    std::weak_ptr<Render> render;
    std::unique_ptr<ImageSample> ownImage;
    std::shared_ptr<ImageSample> current;
};

/// One quad.
class Geometry {
public:
    explicit Geometry(std::weak_ptr<Render> render) : render(std::move(render)) {}

    /// Each corner of `position` gets the same corner of `texture` as its coordinate. Throws
    /// `OutOfMemoryException`.
    void Create(const Rectangle& position, const Rectangle& texture);

    void Bind() const;
    void Draw() const;

private:
    std::weak_ptr<Render> render;
    Platform::GpuBuffer vertexBuffer;
};

class Program {
public:
    explicit Program(std::weak_ptr<Render> render) : render(std::move(render)) {}

    /// Loads `<name>_vertex.cso` and `<name>_fragment.cso`. Throws `ResourceNotFoundException` or
    /// `InvalidShaderException`.
    void Load(const std::u16string& name);

    void Bind() const;

private:
    std::weak_ptr<Render> render;
    Platform::GpuProgram program;
};

/// A block of shader constants, uploaded when it is next bound after a change.
class UniformBuffer {
public:
    explicit UniformBuffer(std::shared_ptr<Render> render) : render(std::move(render)) {}

    /// A multiple of 16 bytes; new ones are zero. Throws `OutOfMemoryException`.
    void SetSize(size_t size);

    /// `bytes` must fit the block at `offset`.
    void Set(std::span<const std::byte> bytes, size_t offset);
    template <typename Value>
    void SetValue(const Value& value, size_t offset) {
        Set(std::as_bytes(std::span(&value, 1)), offset);
    }

    /// To constant slot 0.
    void Bind();

private:
    std::shared_ptr<Render> render;
    Platform::GpuBuffer buffer;
    std::vector<std::byte> data;
    bool dirty = false;
};

}  // namespace ZARN
