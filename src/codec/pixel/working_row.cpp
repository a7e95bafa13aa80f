#include "codec/pixel/working_row.h"

#include "codec/pixel/row_operations.h"

namespace ZARN::Codec {

WorkingRow::WorkingRow(const SourceRows& source, int channels)
    : source(source),
      channels(channels),
      stride((source.width + 1) & ~1),
      precision(source.precision),
      samples(static_cast<size_t>(stride) * channels) {}

void WorkingRow::Load(int row) {
    const RowGeometry geometry{source.width, channels, source.layout};
    const uint16_t* from = source.samples + row * geometry.SampleCount();
    for (int channel = 0; channel < channels; ++channel) {
        uint16_t* run = Run(channel);
        for (int x = 0; x < geometry.width; ++x) run[x] = from[geometry.IndexOf(x, channel)];
        run[stride - 1] = run[geometry.width - 1];
    }
    precision = source.precision;
    pictureRow = source.firstRow + row;
}

void WorkingRow::RestoreAlpha() {
    for (int x = 0; x < stride; ++x) {
        Run(3)[x] = static_cast<uint16_t>(Rescale(ExpandAlpha(At(3, x, 12)), 12, precision));
    }
}

void WorkingRow::ScaleToStudioRange() {
    ScaleRowRgbToStudioRange(Run(0), stride, precision, RowLayoutFlags::PlanarRows);
}

void WorkingRow::ConvertToYuv16(ColorSpaceFlags flags) {
    if (precision < 16) ShiftRowLeftClamp16(Run(0), 3 * stride, 16 - precision, ShiftMode::Clamp);
    precision = 16;
    if (!IsYuv()) ConvertRowRgbPlanar16ToYuvPlanar16(Run(0), Run(0), stride, flags);
}

}  // namespace ZARN::Codec
