#pragma once

#include <optional>

#include "codec/colour/grading/color_tables.h"
#include "codec/colour/parameters/view_modes.h"
#include "codec/pixel/output_packer.h"

namespace ZARN::Codec {

/// Where the rows of one view go.
struct OutputPicture {
    OutputRows rows;                                   ///< From the top row of the whole output.
    CodecPixelFormat format = CodecPixelFormat::None;  ///< Without flag bits.
    int width = 0;
    int height = 0;
    int firstRow = 0;  ///< Of this view, in an output that holds two.
    PackContext context;
    const ColorTables* tables = nullptr;  ///< Null unless the rows are graded.

    /// A view in `YCbYCr8` is squeezed for a mix side by side or of rows as it is written.
    ChannelMixMode stereoLayout = ChannelMixMode::Separate;

    OutputRows From(int y) const { return {rows.Row(firstRow + y), rows.pitch}; }
    uint8_t* Row(int y) const { return From(y).first; }
    ColorSpaceFlags ColorSpace() const { return context.colorSpaceFlags; }

    bool SqueezesColumns() const;
    bool SqueezesRows() const;
    /// Where row `y` goes; nowhere if the mix has no room for it.
    std::optional<int> SqueezedRow(int y) const;

    /// Packs a row of three or four channels, whose `firstRow` counts from the top of the view.
    void Pack(SourceRows row, int channels = 3) const;

    /// Grades it first, if there are tables, by way of `spare`, which holds the whole row.
    void GradeAndPack(const SourceRows& row, int channels, uint16_t* spare) const;
};

/// Whether `OutputPicture::Pack` writes the format.
bool CanPack(CodecPixelFormat format);

}  // namespace ZARN::Codec
