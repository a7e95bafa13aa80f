#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

#include "pipeline/frame_constants.h"
#include "platform/gpu/device.h"

namespace ZARN {

class ImageSample;
using Platform::Rectangle;

/// An engine's graphics device, and what the scene has bound for its next draw.
///
/// Any thread may use the device, which locks itself. The bindings and the two stacks belong to
/// the thread that is drawing the scene; others draw with a `DrawCall` of their own.
class Render {
public:
    /// Throws `ServiceUnavailableException` when there is no device.
    Render();

    Platform::GpuDevice& GetDevice() { return device; }

    void Flush() { device.Flush(); }
    /// Drops every binding, also those of a frame that was abandoned halfway. Does not throw.
    void ResetState();

    void SetViewport(const Rectangle& viewport) { bindings.viewport = viewport; }
    void PushViewport(const Rectangle& viewport);
    /// Popping the last viewport leaves it in place.
    void PopViewport();

    void PushRenderTarget(std::shared_ptr<ImageSample> image);
    /// Popping the last target unbinds it.
    void PopRenderTarget();

    void BindTargets(std::vector<Platform::GpuView> views) { bindings.targets = std::move(views); }
    void BindProgram(const Platform::GpuProgram& program) { bindings.program = program; }
    void BindVertices(const Platform::GpuBuffer& vertices) { bindings.vertices = vertices; }
    /// Constant slot 0 of both shader stages.
    void BindConstants(const Platform::GpuBuffer& constants) { bindings.constants[0] = constants; }
    /// Binds the planes of one image to consecutive slots. Constant slot 1 describes the images
    /// that begin in the first `kFrameSlots` slots.
    void BindInputs(uint32_t slot, std::span<const Platform::GpuView> views,
                    const FrameConstants& description);
    void UnbindInputs(uint32_t slot, size_t count);
    const Platform::DrawCall& GetBindings() const { return bindings; }

    /// Draws with what is bound. Throws `Platform::GpuError` when the device does not.
    void Draw();

    /// A hook for naming objects in a graphics debugger. It has no effect.
    template <typename Object>
    static void SetDebugName(const Object& /*object*/, std::string_view /*name*/) {}

private:
    /// The second of two frames begins at slot 1 or, after a planar one, at slot 2.
    static constexpr size_t kFrameSlots = 3;
    using FrameBlock = std::array<FrameConstants, kFrameSlots>;

    Platform::GpuDevice device;
    Platform::DrawCall bindings;
    std::vector<Rectangle> viewports;
    std::vector<std::shared_ptr<ImageSample>> renderTargets;

    FrameBlock frames{};
    FrameBlock uploadedFrames{};
    Platform::GpuBuffer frameBuffer;
};

}  // namespace ZARN
