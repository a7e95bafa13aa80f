#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "codec/format/encoded_format.h"
#include "codec/pixel/color_space.h"
#include "codec/pixel/pixel_format.h"

namespace ZARN::Codec {

/// One view of the caller's frame, which is only ever read. The size is that of the encoded
/// picture: for a Bayer mosaic it counts cells of 2x2 sites.
///
/// The sign of the pitch tells only where the rows lie. Which end of memory is the top of the
/// picture is the format's to say. Formats with several planes have no gaps, and begin at the
/// row with the lowest address.
struct InputPicture {
    const uint8_t* pixels = nullptr;  ///< The caller's first row.
    ptrdiff_t pitch = 0;
    int width = 0;
    int height = 0;
    CodecPixelFormat format = CodecPixelFormat::None;
    /// Two views take turns row by row, and are to be read one above the other, odd rows first.
    bool interleaved = false;

    /// Whether the rows are far enough apart to hold `width` pixels.
    bool HasRoomForRows() const;
    /// The bytes from `pixels` to the first row of a picture that begins `rows` further on.
    ptrdiff_t Distance(int64_t rows) const;

    /// Where picture row `row` is stored, counting from the lowest address.
    int StoredRow(int row) const;
    /// For a mosaic, the upper of the two rows of sites; with several planes, the start of the
    /// first.
    const uint8_t* Row(int row) const;
};

/// How a picture's samples are to be understood.
struct InputSettings {
    ColorSpaceFlags colorSpace = ColorSpaceFlags::None;
    bool progressive = true;
    bool lyuv = false;         ///< Packed 8-bit 4:2:2 is in full range.
    bool cv67 = false;         ///< Packed 8-bit 4:2:2 is BT.601 and becomes BT.709, if progressive.
    uint32_t bayerFormat = 0;  ///< The phase of a mosaic; only the low two bits count.
    uint32_t encodeCurve = 0;  ///< The curve word for linear "BYR4".
    uint32_t presentationCurve = 0;  ///< Unless it is 0, "BYR4" is curve-encoded already.
};

/// One row of each channel.
using ChannelRows = std::array<int16_t*, kMaxChannels>;

/// The conversion of one picture row into channel rows.
struct RowJob {
    static constexpr int kScratchSamplesPerPixel = 3;

    const InputPicture& picture;
    const InputSettings& settings;
    int row;
    int width;
    const uint8_t* source;  ///< `picture.Row(row)`.
    ChannelRows target;
    uint16_t* scratch;
    std::span<const uint16_t> bayerCurve;  ///< For linear "BYR4".
};

using RowConverter = void (*)(const RowJob& job);

}  // namespace ZARN::Codec
