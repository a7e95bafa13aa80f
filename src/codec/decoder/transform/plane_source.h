#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <span>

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

/// A picture that is made on demand, two rows at a time, and so never exists as a whole.
struct PlaneSource {
    EncodedFormat format = EncodedFormat::Unknown;
    int width = 0;
    int height = 0;
    int precision = 0;  ///< 8 to 15 bits. Samples may overshoot black and white.
    /// Comes from the last wavelet level, whose low bits are worth dithering.
    bool fullDetail = false;

    /// Writes rows 2 `pair` and 2 `pair` + 1, as far as they exist, of the first `channels`
    /// channels. `spare` holds 2 `width` samples. May be called from many threads at once.
    std::function<void(int pair, int channels, const std::array<PlaneRow, 2>& rows,
                       std::span<int16_t> spare)>
        read;
};

}  // namespace ZARN::Codec
