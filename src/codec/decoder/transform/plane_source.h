#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <span>

#include "codec/decoder/transform/inverse_wavelet.h"
#include "codec/format/encoded_format.h"

namespace ZARN::Codec {

/// How far below full size a picture is decoded.
struct PictureScale {
    int halvings = 0;        ///< Of both axes: 0 to 3.
    bool halfWidth = false;  ///< Only without `halvings`.

    int WidthOf(int full) const { return full >> (halfWidth ? 1 : halvings); }
    int HeightOf(int full) const { return full >> halvings; }
};

/// One row of each channel, in the order of the `EncodedFormat`.
using PlaneRow = std::array<int16_t*, kMaxChannels>;

enum class PlaneOrigin {
    LastLevel,  ///< The largest wavelet, inverted as it is read.
    /// The same for interlaced 4:2:2, short of the last halving: that bit counts as precision.
    FrameLevel,
    Band,  ///< A lowpass band as it stands, or one frame's share of two.
    Payload,
    /// A Bayer payload whose channels are still the red, the two green and the blue sites.
    Sites,
};

/// Asks for rows 2 `pair` and 2 `pair` + 1, as far as they exist, of the first `channels` channels.
struct RowRequest {
    int pair;
    int channels;
    std::array<PlaneRow, 2> rows;
    int16_t* spare;  ///< Holds twice the source's width.
    Arithmetic arithmetic = Arithmetic::Saturating;
    /// Only one row of the pair will be kept, so a source may give the same rough row twice.
    bool halfHeight = false;
};

/// A picture that is made on demand, two rows at a time, and so never exists as a whole.
struct PlaneSource {
    EncodedFormat format = EncodedFormat::Unknown;
    int width = 0;
    int height = 0;
    int precision = 0;  ///< 8 to 15 bits. Samples may overshoot black and white.
    PlaneOrigin origin = PlaneOrigin::LastLevel;
    bool interlaced = false;

    /// May be called from many threads at once.
    std::function<void(const RowRequest&)> read;

    /// A sample's payload, `storedPitch` bytes a row, if the picture has its size. Otherwise empty.
    std::span<const uint8_t> rawData;
    size_t storedPitch = 0;
};

}  // namespace ZARN::Codec
