#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "codec/encoder/input/input_picture.h"
#include "codec/format/quality_word.h"

namespace ZARN::Codec {

/// What fills the rows between the picture's last and the next multiple of 8.
enum class RowPadding {
    RepeatLast,
    Black,
    Grey,  ///< A source row of bytes of 128.
};

/// How one input format becomes the channels of one encoded format.
struct InputConversion {
    RowConverter convertRow = nullptr;
    int precision = 10;
    RowPadding padding = RowPadding::RepeatLast;
    /// Bits that the input adds to the quality word of its sample.
    uint32_t recordedQuality = 0;
    /// Bits that it adds only for choosing the quantisers.
    uint32_t quantiserQuality = 0;
    /// Whether all channels are quantised from the tables of the first.
    bool hasEqualChannels = false;
};

constexpr bool IsPackedYuv8(CodecPixelFormat format) {
    return format == CodecPixelFormat::CbYCrY8 || format == CodecPixelFormat::YCbYCr8;
}

std::optional<InputConversion> FindInputConversion(CodecPixelFormat input, EncodedFormat encoded);

/// The rows of a picture as the first level takes them. Below the picture they are its padding.
struct RowSource {
    const InputConversion& conversion;
    const InputPicture& picture;
    const InputSettings& settings;
    std::span<const uint16_t> bayerCurve;  ///< For linear "BYR4".
    uint16_t* scratch;                     ///< As in `RowJob`.

    /// The row in the input's own format. Not for padding of `RowPadding::Black`.
    const uint8_t* Packed(int row) const;
    RowJob JobFor(int row, const ChannelRows& target = {}) const;
    void Convert(int row, const ChannelRows& target) const;
};

}  // namespace ZARN::Codec
