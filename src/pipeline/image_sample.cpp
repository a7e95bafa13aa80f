/*
 * Keeps a texture together with its description and views, and hands the views to the renderer for
 * sampling or drawing into. Both creating methods go through `Create`, which ends in
 * `AttachResource`, where the texture and both view lists are replaced together. The renderer is
 * held weakly and locked for each use, so an image may outlive it.
 */
#include "pipeline/image_sample.h"

#include "pipeline/exception.h"
#include "pipeline/render.h"

namespace ZARN {

ImageSample::ImageSample(std::weak_ptr<Render> render, ImageCreateFlags flags, std::string name)
    : AssetSample(SampleKind::Image),
      render(std::move(render)),
      flags(flags),
      name(std::move(name)) {}

void ImageSample::CreateTexture2D(PixelFormat format, uint32_t width, uint32_t height) {
    Create(ImageDimension::Texture2D, format, width, height);
    Render::SetDebugName(resource, "Image Sample Texture 2D");
}

void ImageSample::CreateTextureCube(PixelFormat format, uint32_t size) {
    Create(ImageDimension::Cube, format, size, size);
    Render::SetDebugName(resource, "Image Sample Texture Cube");
}

void ImageSample::Create(ImageDimension dimension, PixelFormat format, uint32_t width,
                         uint32_t height) {
    const auto gpu = render.lock();
    // With the renderer gone this returns quietly and the image stays as it was; only a refusal by
    // a living device throws.
    if (!gpu) return;
    Platform::GpuTexture texture = gpu->GetDevice().CreateTexture({
        .dimension = dimension,
        .format = format,
        .width = width,
        .height = height,
        .shaderResource = HasAny(flags, ImageCreateFlags::ShaderResource),
        .renderTarget = HasAny(flags, ImageCreateFlags::RenderTarget),
    });
    if (!texture) throw OutOfMemoryException(u"GPU");
    AttachResource(std::move(texture));
}

void ImageSample::AttachResource(Platform::GpuTexture texture) {
    if (render.expired()) return;
    // Read before the move below. An empty texture leaves the old description standing, so size
    // and format still read as they did.
    if (texture) description = texture.GetDescription();
    resource = std::move(texture);
    shaderResourceViews = resource.ShaderResourceViews();
    renderTargetViews = resource.RenderTargetViews();
}

uint32_t ImageSample::GetDepth() const {
    if (description.dimension == ImageDimension::Cube) return description.width;
    return description.dimension == ImageDimension::Texture3D ? description.depth : 0;
}

void ImageSample::BindAsRenderTarget() const {
    if (const auto gpu = render.lock()) gpu->BindTargets(renderTargetViews);
}

void ImageSample::UnbindRenderTarget() const {
    if (const auto gpu = render.lock()) gpu->BindTargets({});
}

uint32_t ImageSample::BindShaderResources(uint32_t slot) {
    const auto gpu = render.lock();
    if (!gpu) return slot;
    // `UnbindShaderResources` empties the slots from here on; its own argument only serves to
    // count further.
    boundSlot = slot;
    gpu->BindInputs(slot, shaderResourceViews,
                    DescribeFrame(GetFormat(), colorSpace, static_cast<float>(GetWidth()),
                                  static_cast<float>(GetHeight())));
    // An NV12 image with two planes bound at slot 0 returns 2. An image without sampling views
    // takes no slot and returns `slot` itself.
    return slot + static_cast<uint32_t>(shaderResourceViews.size());
}

uint32_t ImageSample::UnbindShaderResources(uint32_t next) const {
    const auto gpu = render.lock();
    if (!gpu) return next;
    gpu->UnbindInputs(boundSlot, shaderResourceViews.size());
    return next + static_cast<uint32_t>(shaderResourceViews.size());
}

void ImageSample::Clear(float red, float green, float blue, float alpha) const {
    if (const auto gpu = render.lock()) {
        gpu->GetDevice().Clear(renderTargetViews, {red, green, blue, alpha});
    }
}

std::shared_ptr<ImageSample> AsImage(const std::shared_ptr<AssetSample>& sample) {
    // The constructor of `ImageSample` gives the base this kind, and the static cast below relies
    // on no other class doing the same.
    if (!sample || sample->GetKind() != SampleKind::Image) return nullptr;
    return std::static_pointer_cast<ImageSample>(sample);
}

}  // namespace ZARN
