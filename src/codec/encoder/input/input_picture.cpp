/*
 * Finds where a row of the picture lies in the caller's frame, whatever the frame's row order,
 * field layout or sign of pitch. `Row` first maps the picture's row to a stored one, then scales
 * it by the rows per cell and applies the pitch.
 */
#include "codec/encoder/input/input_picture.h"

#include <cstdlib>

namespace ZARN::Codec {
namespace {

using enum CodecPixelFormat;

/// The rows of the caller's frame that make one row of the picture.
int RowsPerCell(CodecPixelFormat format) {
    return IsBayerFormat(format) && format != Bayer103 ? 2 : 1;
}

size_t StoredRowBytes(CodecPixelFormat format, size_t width) {
    // `width` counts cells for a mosaic. "BYR5" takes six bytes per cell over two rows, hence
    // three here.
    switch (format) {
        case Bayer101: return 2 * width;
        case Byr5: return 3 * width;
        case Bayer102:
        case Byr4: return 4 * width;
        case Bayer103: return 8 * width;
        default: return RowBytes(format, static_cast<int>(width));
    }
}

}  // namespace

bool InputPicture::HasRoomForRows() const {
    return HasSeveralPlanes(format) ||
           static_cast<size_t>(std::abs(pitch)) >= StoredRowBytes(format, width);
}

ptrdiff_t InputPicture::Distance(int64_t rows) const {
    return rows * RowsPerCell(format) * pitch;
}

int InputPicture::StoredRow(int row) const {
    if (IsBottomUp(format)) row = height - 1 - row;
    if (!interleaved) return row;
    // The first half of the rows goes to the odd stored rows: of 8 rows, 0 to 3 become 1, 3, 5, 7
    // and 4 to 7 become 0, 2, 4, 6.
    return row < height / 2 ? 2 * row + 1 : 2 * (row - height / 2);
}

const uint8_t* InputPicture::Row(int row) const {
    const int index = HasSeveralPlanes(format) ? 0 : StoredRow(row) * RowsPerCell(format);
    // With a negative pitch and 4 stored rows, index 0 lies at `3 * pitch` and index 3 at
    // `pixels`, so addresses still rise with the index.
    return pixels + (pitch >= 0 ? index : height * RowsPerCell(format) - 1 - index) * pitch;
}

}  // namespace ZARN::Codec
