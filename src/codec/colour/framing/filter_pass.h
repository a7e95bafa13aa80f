// The vertical half of sharpening and blurring, which needs the finished rows around each row.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "codec/colour/parameters/color_parameters.h"
#include "codec/colour/parameters/frame_view.h"
#include "codec/colour/parameters/view_modes.h"
#include "codec/pixel/output_packer.h"
#include "codec/threads/worker_pool.h"

namespace ZARN::Codec {

/// Packs one interleaved row of the output. Called once for each row, from any of the pool's
/// threads.
using RowWriter = std::function<void(const SourceRows& row)>;

/// The rows of a view that the frame mask leaves visible.
struct VisibleRows {
    int first = 0;
    int end = INT32_MAX;

    bool Contains(int y) const { return y >= first && y < end; }
};

VisibleRows VisibleRowsOf(const ColorParameters& parameters, int height);

struct FilterPass {
    /// One view, or two with the second below the first, in `Rgb13`, `Rgba13`, `Rgb16` or `Rgba16`.
    /// Only the first two are filtered, and each view by itself.
    FrameView source;
    int viewHeight = 0;
    VisibleRows visible;

    float amount = 0;
    DecodedResolution resolution = DecodedResolution::Full;
    /// Over-under and interleaved make one frame from the even rows of two views, which the latter
    /// begins with the second view. In any other mode each source row gives an output row.
    ChannelMixMode mixMode = ChannelMixMode::Separate;

    int OutputHeight() const { return SharesRows(mixMode) ? viewHeight : source.height; }
};

/// Writes output row `y`.
void FilterAndPackRow(const FilterPass& pass, int y, std::vector<int16_t>& scratch,
                      const RowWriter& write);

void FilterAndPackRows(const FilterPass& pass, WorkerPool& pool, const RowWriter& write);

}  // namespace ZARN::Codec
