// The general packers: full-width rows of three or four channels to any output format.
#pragma once

#include <array>
#include <cstdint>

#include "codec/pixel/color_space.h"
#include "codec/pixel/pixel_format.h"
#include "codec/pixel/rows.h"

namespace ZARN::Codec {

/// What the packers need to know about the frame.
struct PackContext {
    ColorSpaceFlags colorSpaceFlags = ColorSpaceFlags::None;
    /// Full-range RGB below 16 bits is clipped and converted to YCbCr directly. Otherwise it is
    /// first scaled to studio range, which keeps its overshoot.
    bool clsl = false;

    /// The formats with several planes are located from the start of the frame, its height and the
    /// rows' numbers; their output rows are not used. Null when one call packs the whole frame.
    uint8_t* outputFrameBase = nullptr;
    int decodedHeight = 0;

    // Four channels only.

    bool alphaRestored = false;  ///< The alpha is no longer companded.
    /// Unless the first is zero, the picture is laid over a checkerboard of these colours, each
    /// R << 24 | G << 16 | B << 8, and comes out opaque.
    std::array<uint32_t, 2> mixValues{};
    bool compositeSuppressed = false;
    int decodedResolution = 1;  ///< The decoder's code; the checkerboard shrinks with the picture.
};

/// Rows that follow each other without gaps. They are only read.
struct SourceRows {
    const uint16_t* samples = nullptr;
    int width = 0;
    int rows = 1;
    int firstRow = 0;    ///< Its number in the picture.
    int precision = 16;  ///< 8 to 16 bits. Below 16 the samples are signed.
    RowLayoutFlags layout = RowLayoutFlags::None;
};

/// Packs three channels. RGB is converted for a YCbCr format, but YCbCr is never converted to RGB.
/// The format's flag bits are ignored: `output` says which way the rows go.
///
/// Returns false, having written nothing, for a format that it does not write.
bool PackRowsToOutputFormat(const PackContext& context, const SourceRows& source, OutputRows output,
                            CodecPixelFormat format);

/// Packs four channels into `Bgra8`, `Argb16`, `Rgba16`, `Rgba13`, `AYCbCr8` or `CbYCrA8`;
/// likewise.
bool PackRowsRgbaToOutputFormat(const PackContext& context, const SourceRows& source,
                                OutputRows output, CodecPixelFormat format);

}  // namespace ZARN::Codec
