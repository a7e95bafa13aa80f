#pragma once

#include <array>

#include "platform/gpu/formats.h"

namespace ZARN {

/// Tells the shaders how to read the source frames of a draw; `frame.glsl` has the other side.
struct FrameConstants {
    /// Red, green and blue as weights of the three sampled channels and 1.
    using ToRgb = std::array<std::array<float, 4>, 3>;

    ToRgb toRgb{};
    float isPlanar = 0;  ///< 1 for luma and chroma in two slots, 0 for colour in one.
    float width = 0;     ///< In pixels.
    float height = 0;
    float padding = 0;

    bool operator==(const FrameConstants&) const = default;
};

FrameConstants DescribeFrame(PixelFormat format, const ColorSpace& colorSpace, float width,
                             float height);

}  // namespace ZARN
