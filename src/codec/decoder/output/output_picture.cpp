/*
 * Places the rows of one view in an output that may hold two, and packs them, graded first if
 * there are tables.
 */
#include "codec/decoder/output/output_picture.h"

namespace ZARN::Codec {

bool OutputPicture::SqueezesColumns() const {
    return format == CodecPixelFormat::YCbYCr8 && IsSideBySide(stereoLayout);
}

bool OutputPicture::SqueezesRows() const {
    return format == CodecPixelFormat::YCbYCr8 && SharesRows(stereoLayout);
}

std::optional<int> OutputPicture::SqueezedRow(int y) const {
    if (!SqueezesRows()) return y;
    if (y % 2 != 0) return std::nullopt;
    // Row 6 goes to row 3 in an over-under mix, but stays at 6 when the views alternate by row.
    return stereoLayout == ChannelMixMode::OverUnder ? y / 2 : y;
}

void OutputPicture::Pack(SourceRows row, int channels) const {
    // `From` adds the view's `firstRow` itself, so the target is taken before `row.firstRow`
    // moves. Afterwards the offset would count twice.
    const OutputRows target = From(row.firstRow);
    row.firstRow += firstRow;
    (channels == 4 ? PackRowsRgbaToOutputFormat : PackRowsToOutputFormat)(context, row, target,
                                                                          format);
}

void OutputPicture::GradeAndPack(const SourceRows& row, int channels, uint16_t* spare) const {
    if (!tables) return Pack(row, channels);
    Pack((channels == 4 ? ProcessColorRowAlpha : ProcessColorRow)(*tables, row, spare, false),
         channels);
}

bool CanPack(CodecPixelFormat format) {
    return PackRowsToOutputFormat({}, {}, {}, format);
}

}  // namespace ZARN::Codec
