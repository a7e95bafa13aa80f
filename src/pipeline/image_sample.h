#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "pipeline/asset.h"
#include "platform/gpu/device.h"
#include "platform/os/bit_flags.h"

namespace ZARN {

class Render;

/// What an image is for. The device places a texture by itself, so only the last two bind it.
enum class ImageCreateFlags : uint32_t {
    None = 0,
    CpuWrite = 1,
    CpuRead = 2,
    Decoder = 4,
    VideoEncoder = 8,
    ShaderResource = 16,
    RenderTarget = 64,
};
ZARN_BIT_FLAGS(ImageCreateFlags)

/// A picture on the graphics device, with the views through which it is sampled and drawn into.
/// Once the `Render` is gone, whatever needs the device does nothing.
class ImageSample final : public AssetSample {
public:
    ImageSample(std::weak_ptr<Render> render, ImageCreateFlags flags, std::string name);

    // These throw `OutOfMemoryException` when the device refuses the texture.
    void CreateTexture2D(PixelFormat format, uint32_t width, uint32_t height);
    void CreateTextureCube(PixelFormat format, uint32_t size);

    /// Takes over a texture, and with it the texture's own size, format and uses. An empty one
    /// only drops the views.
    void AttachResource(Platform::GpuTexture texture);
    const Platform::GpuTexture& GetResource() const { return resource; }

    const std::string& GetName() const { return name; }
    ImageDimension GetDimension() const { return description.dimension; }
    PixelFormat GetFormat() const { return description.format; }
    uint32_t GetWidth() const { return description.width; }
    uint32_t GetHeight() const { return description.height; }
    /// The third dimension, or the edge of a cube; otherwise 0.
    uint32_t GetDepth() const;

    /// Binds every plane or face, the first as output 0.
    void BindAsRenderTarget() const;
    void UnbindRenderTarget() const;
    /// Binds the planes from `slot` on, and returns the next free slot.
    uint32_t BindShaderResources(uint32_t slot);
    /// Empties the slots of the last binding, and returns `next` plus their number.
    uint32_t UnbindShaderResources(uint32_t next) const;

    /// Fills every plane or face of a render target.
    void Clear(float red, float green, float blue, float alpha) const;

    /// Keeps the codec's own picture, from which this one was copied, from being reused.
    void SetMediaSample(std::shared_ptr<const void> sample) { mediaSample = std::move(sample); }

    ColorSpace colorSpace;  ///< Only for NV12.

private:
    void Create(ImageDimension dimension, PixelFormat format, uint32_t width, uint32_t height);

    std::weak_ptr<Render> render;
    ImageCreateFlags flags;
    std::string name;

    Platform::TextureDescription description{.dimension = ImageDimension::None, .height = 0};
    Platform::GpuTexture resource;
    std::vector<Platform::GpuView> shaderResourceViews;
    std::vector<Platform::GpuView> renderTargetViews;
    std::shared_ptr<const void> mediaSample;
    uint32_t boundSlot = 0;
};

/// Null unless `sample` is an image.
std::shared_ptr<ImageSample> AsImage(const std::shared_ptr<AssetSample>& sample);

}  // namespace ZARN
