/*
 * Copies a source row into per-thread memory as one run per channel, then lets callers change it
 * there. The constructor fixes the run length and claims the memory, and Load must fill it before
 * anything else reads or converts samples. The conversions overwrite the runs, so a further use of
 * the source row needs another Load.
 */
#include "codec/pixel/working_row.h"

#include <vector>

#include "codec/pixel/row_operations.h"
#include "platform/os/cpu.h"

namespace ZARN::Codec {
namespace {

// The vector only grows, and growing may move it, so a pointer from an earlier call on this thread
// may dangle after a larger request.
uint16_t* MemoryOfThread(size_t samples) {
    thread_local std::vector<uint16_t> memory;
    if (memory.size() < samples) memory.resize(samples);
    return memory.data();
}

template <int kChannels>
void LoadInterleaved(const uint16_t* from, uint16_t* runs, ptrdiff_t width, ptrdiff_t stride) {
    ZARN_INDEPENDENT_ITERATIONS
    for (ptrdiff_t x = 0; x < width; ++x) {
        for (int c = 0; c < kChannels; ++c) runs[c * stride + x] = from[kChannels * x + c];
    }
}

// Without either flag, the samples are interleaved by pixel. Otherwise each channel is copied in
// contiguous pieces, so IndexOf is needed only at their starts: in Blocks8 a width of 20 is copied
// as 8, 8 and 4.
ZARN_HOT_ROW void LoadRuns(const uint16_t* from, RowGeometry geometry, uint16_t* runs, int stride) {
    const int width = geometry.width;
    if (!HasAny(geometry.layout, RowLayoutFlags::Blocks8 | RowLayoutFlags::PlanarRows)) {
        if (geometry.channels == 4) return LoadInterleaved<4>(from, runs, width, stride);
        return LoadInterleaved<3>(from, runs, width, stride);
    }
    const int piece = HasAny(geometry.layout, RowLayoutFlags::Blocks8) ? 8 : width;
    for (int c = 0; c < geometry.channels; ++c, runs += stride) {
        for (int x = 0; x < width; x += piece) {
            std::copy_n(from + geometry.IndexOf(x, c), std::min(piece, width - x), runs + x);
        }
    }
}

}  // namespace

// A width of 5 gives a stride of 6. `samples` is sized from the member `stride`, which therefore
// has to stay declared before it.
WorkingRow::WorkingRow(const SourceRows& source, int channels)
    : source(source),
      channels(channels),
      stride((source.width + 1) & ~1),
      precision(source.precision),
      samples(MemoryOfThread(static_cast<size_t>(stride) * channels)) {}

void WorkingRow::Load(int row) {
    const RowGeometry geometry{source.width, channels, source.layout};
    LoadRuns(source.samples + row * geometry.SampleCount(), geometry, samples, stride);
    // For an even width this writes the last sample onto itself.
    for (int c = 0; c < channels; ++c) Run(c)[stride - 1] = Run(c)[geometry.width - 1];
    // ConvertToYuv16 may have left this at 16 for the previous row.
    precision = source.precision;
    pictureRow = source.firstRow + row;
}

// Needs four channels, since Run(3) otherwise lies past the memory asked for.
void WorkingRow::RestoreAlpha() {
    for (int x = 0; x < stride; ++x) {
        Run(3)[x] = static_cast<uint16_t>(Rescale(ExpandAlpha(At(3, x, 12)), 12, precision));
    }
}

// The runs lie back to back, so they pass as planar rows whose width is `stride`, repeated pixel
// included.
void WorkingRow::ScaleToStudioRange() {
    const auto scale = HasAlpha() ? ScaleRowRgbaToStudioRange : ScaleRowRgbToStudioRange;
    scale(Run(0), stride, precision, RowLayoutFlags::PlanarRows);
}

// Call this at most once per Load: IsYuv looks at the source's layout, so RGB would go through the
// matrix again. Only the first three runs are shifted.
void WorkingRow::ConvertToYuv16(ColorSpaceFlags flags) {
    if (precision < 16) ShiftRowLeftClamp16(Run(0), 3 * stride, 16 - precision, ShiftMode::Clamp);
    precision = 16;
    if (!IsYuv()) ConvertRowRgbPlanar16ToYuvPlanar16(Run(0), Run(0), stride, flags);
}

}  // namespace ZARN::Codec
