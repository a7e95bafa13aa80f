/*
 * Converts a BGRA frame to NV12 by drawing one quad twice, once for the luma plane and once for
 * the chroma plane. The constructor fixes program, vertices, target view and viewport of both
 * draws, so a conversion just swaps in the frame's texture and draws. The result is the
 * converter's own target and must be used up before the next conversion.
 */
#include "media/export/color_converter.h"

#include "pipeline/draw_resources.h"

namespace ZARN {

ColorConverter::ColorConverter(const std::shared_ptr<Render>& render, uint32_t width,
                               uint32_t height)
    : target(render, ImageCreateFlags::RenderTarget, "Color Converter Sample") {
    target.CreateTexture2D(PixelFormat::Nv12, width, height);
    Platform::GpuDevice& device = render->GetDevice();
    const Platform::GpuBuffer quad = CreateQuad(device, kWholeTarget, kFromTopLeft);
    const std::vector<Platform::GpuView> views = target.GetResource().RenderTargetViews();
    for (size_t i = 0; i < planes.size(); ++i) {
        planes[i] = {
            .program = LoadProgram(device, i == 0 ? u"nv12_luma" : u"nv12_chroma"),
            .vertices = quad,
            .targets = {views[i]},
            .viewport = {0, 0, static_cast<float>(views[i].width),
                         static_cast<float>(views[i].height)},
        };
    }
}

const ImageSample& ColorConverter::ConvertToNv12(Platform::GpuDevice& device,
                                                 const ImageSample& frame) {
    for (Platform::DrawCall& plane : planes) {
        plane.inputs[0] = frame.GetResource().ShaderResourceViews().at(0);
        device.Draw(plane);
    }
    target.time = frame.time;
    target.duration = frame.duration;
    return target;
}

}  // namespace ZARN
