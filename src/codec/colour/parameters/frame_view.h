#pragma once

#include <cstddef>
#include <cstdint>

#include "codec/pixel/pixel_format.h"

namespace ZARN::Codec {

/// Someone else's picture, from its top row down. Rows are aligned for the format's samples.
struct FrameView {
    uint8_t* data = nullptr;
    ptrdiff_t pitch = 0;  ///< In bytes.
    int width = 0;
    int height = 0;
    CodecPixelFormat format = CodecPixelFormat::None;

    /// Of a frame in `Rgb13` or `Rgba13`.
    int Channels() const { return format == CodecPixelFormat::Rgba13 ? 4 : 3; }

    template <typename Sample = uint8_t>
    Sample* Row(int y) const {
        return reinterpret_cast<Sample*>(data + y * pitch);
    }
};

/// Whether the format has more than 8 bits a sample, and so deserves the finer colour cube and the
/// better demosaic.
constexpr bool IsDeepFormat(CodecPixelFormat format) {
    using enum CodecPixelFormat;
    const CodecPixelFormat base = BaseFormat(format);
    return base == V210 || base == Yu64 || base == YuvRowPlanar16 || base == Argb16 ||
           base == Float4 || (base >= Rgb16 && base <= Dpx0) || base == Rgba13;
}

}  // namespace ZARN::Codec
