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

std::optional<InputConversion> FindInputConversion(CodecPixelFormat input, EncodedFormat encoded);

/// Makes the job's target rows into padding. They hold the row before it.
void PadRow(const InputConversion& conversion, RowJob job);

}  // namespace ZARN::Codec
