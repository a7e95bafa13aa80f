/*
 * Gathers bindings until `Draw` passes them to the device in one `DrawCall`. Viewports and render
 * targets are stacks, where a push takes effect at once and a pop brings back the entry beneath.
 * Each pop needs an earlier push, since both stacks are popped without a check.
 */
#include "pipeline/render.h"

#include "pipeline/exception.h"
#include "pipeline/image_sample.h"

namespace ZARN {
namespace {

constexpr char16_t kDeviceService[] = u"Direct3D Device";

Platform::GpuDevice OpenDevice() {
    try {
        return {};
    } catch (const Platform::GpuError&) {
        throw ServiceUnavailableException(kDeviceService);
    }
}

}  // namespace

// `frames` is declared before `frameBuffer`, so it is already zeroed when the buffer is filled
// from it, and `uploadedFrames` starts out equal to both.
Render::Render()
    : device(OpenDevice()), frameBuffer(device.CreateBuffer(std::as_bytes(std::span(frames)))) {
    if (!frameBuffer) throw ServiceUnavailableException(kDeviceService);
}

void Render::ResetState() {
    bindings = {};
    viewports.clear();
    renderTargets.clear();
}

void Render::PushViewport(const Rectangle& viewport) {
    SetViewport(viewport);
    viewports.push_back(viewport);
}

void Render::PopViewport() {
    viewports.pop_back();
    if (!viewports.empty()) SetViewport(viewports.back());
}

void Render::PushRenderTarget(std::shared_ptr<ImageSample> image) {
    renderTargets.push_back(std::move(image));
    renderTargets.back()->BindAsRenderTarget();
}

void Render::PopRenderTarget() {
    renderTargets.back()->UnbindRenderTarget();
    renderTargets.pop_back();
    if (!renderTargets.empty()) renderTargets.back()->BindAsRenderTarget();
}

void Render::BindInputs(uint32_t slot, std::span<const Platform::GpuView> views,
                        const FrameConstants& description) {
    // Only the first plane's slot is described: an NV12 image at slot 1 fills `frames[1]`, while
    // its chroma view goes to slot 2.
    if (!views.empty() && slot < frames.size()) frames[slot] = description;
    for (const Platform::GpuView& view : views) bindings.inputs.at(slot++) = view;
}

void Render::UnbindInputs(uint32_t slot, size_t count) {
    for (size_t index = 0; index < count; ++index) bindings.inputs.at(slot + index) = {};
}

void Render::Draw() {
    if (frames != uploadedFrames) {
        device.Upload(frameBuffer, std::as_bytes(std::span(frames)));
        // Recorded after the upload, so that if the upload throws, the next draw tries again.
        uploadedFrames = frames;
    }
    bindings.constants[1] = frameBuffer;
    device.Draw(bindings);
}

}  // namespace ZARN
