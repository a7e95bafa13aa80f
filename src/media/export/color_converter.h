#pragma once

#include <array>
#include <memory>

#include "pipeline/image_sample.h"
#include "pipeline/render.h"

namespace ZARN {

/// Turns BGRA frames of one size into limited-range BT.709 NV12, on the device.
class ColorConverter {
public:
    /// Throws what loading a shader or making a texture throws.
    ColorConverter(const std::shared_ptr<Render>& render, uint32_t width, uint32_t height);

    /// The result has the frame's times, and is drawn over by the next call.
    const ImageSample& ConvertToNv12(Platform::GpuDevice& device, const ImageSample& frame);

private:
    ImageSample target;
    std::array<Platform::DrawCall, 2> planes;
};

}  // namespace ZARN
