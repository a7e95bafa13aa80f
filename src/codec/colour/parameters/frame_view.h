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

    /// The samples of a pixel, in a frame of interleaved RGB or 4:2:2.
    int Channels() const {
        if (IsYuvFormat(format)) return 2;
        return CarriesAlpha(format) ? 4 : 3;
    }
    bool HasByteSamples() const { return RowBytes(format, 2) == size_t{2} * Channels(); }
    bool HasSignedSamples() const {
        return format == CodecPixelFormat::Rgb13 || format == CodecPixelFormat::Rgba13;
    }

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
