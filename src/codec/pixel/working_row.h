#pragma once

#include <cstdint>

#include "codec/pixel/output_packer.h"
#include "codec/pixel/samples.h"
#include "codec/pixel/stores.h"

namespace ZARN::Codec {

/// The packers' own copy of one source row, as a run for each channel, so that whatever follows is
/// written for one layout and may work in place. An odd width is made even by repeating the last
/// pixel. Each thread keeps the memory for one such row, so it has only one at a time.
class WorkingRow {
public:
    WorkingRow(const SourceRows& source, int channels);

    /// Copies the `row`th row of the source.
    void Load(int row);

    int Width() const { return source.width; }
    int Pairs() const { return stride / 2; }
    int Precision() const { return precision; }
    int PictureRow() const { return pictureRow; }
    bool HasAlpha() const { return channels == 4; }
    bool IsYuv() const { return HasAny(source.layout, RowLayoutFlags::Yuv); }

    uint16_t* Run(int channel) { return samples + channel * stride; }
    const uint16_t* Run(int channel) const { return samples + channel * stride; }

    /// A sample at `bits` bits, limited to the range between black and white.
    int At(int channel, int x, int bits) const {
        return SampleAs(Run(channel)[x], precision, bits);
    }
    Rgb RgbAt(int x, int bits) const { return {At(0, x, bits), At(1, x, bits), At(2, x, bits)}; }
    int AlphaAt(int x, int bits) const { return HasAlpha() ? At(3, x, bits) : (1 << bits) - 1; }

    void RestoreAlpha();
    void ScaleToStudioRange();
    /// Leaves the three channels as 16-bit YCbCr, whatever they were.
    void ConvertToYuv16(ColorSpaceFlags flags);

private:
    SourceRows source;
    int channels;
    int stride;
    int precision;
    int pictureRow = 0;
    uint16_t* samples;
};

}  // namespace ZARN::Codec
