// The half of the general packers that writes the YCbCr formats.
#pragma once

#include <cstdint>

#include "codec/pixel/output_packer.h"
#include "codec/pixel/working_row.h"

namespace ZARN::Codec {

/// A row of a frame with several planes.
struct FrameRow {
    uint8_t* frame;
    int height;
    int row;
};

/// Writes `row`, which it uses up, to `target` or, in a format with several planes, to `place`.
void PackRowToYuv(const PackContext& context, WorkingRow& row, uint8_t* target, FrameRow place,
                  CodecPixelFormat format);

}  // namespace ZARN::Codec
