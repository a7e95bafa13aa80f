/*
 * Produces the rows of the output from the finished picture. For each output row it finds the
 * source row, and then hands the writer either a black row, a vertically filtered one or the
 * source row itself. The source is only read, so threads can work on neighbouring rows at once,
 * each with its own scratch row.
 */
#include "codec/colour/framing/filter_pass.h"

#include "codec/colour/framing/filters.h"
#include "codec/colour/parameters/numeric.h"

namespace ZARN::Codec {
namespace {

constexpr int kRowsPerItem = 16;

/// The source row that output row `y` is centred on.
int CentreRow(const FilterPass& pass, int y) {
    // The views are stacked in the source, so doubling runs through both. With views of 1080 rows,
    // output row 539 takes source row 1078 and row 540 takes row 1080, the first of the second
    // view.
    if (pass.mixMode == ChannelMixMode::OverUnder) return 2 * y;
    if (pass.mixMode == ChannelMixMode::Interleaved) {
        // With views of 1080 rows, output rows 0, 1, 2 and 3 take source rows 1080, 0, 1082 and 2.
        return y % 2 != 0 ? y - 1 : pass.viewHeight + y;
    }
    return y;
}

/// A mode that squeezes a view into half the frame has no rows that the mask's would match.
bool IsBlank(const FilterPass& pass, int y) {
    const bool squeezed = pass.mixMode == ChannelMixMode::OverUnder ||
                          pass.mixMode == ChannelMixMode::SideBySideLetterbox;
    // The remainder applies the mask to each stacked view alike: with views of 1080 rows, output
    // row 1100 is tested as row 20.
    return !squeezed && !pass.visible.Contains(y % pass.viewHeight);
}

/// The centre stands in for the rows that lie outside its view.
void FilterAround(const FilterPass& pass, int centre, int16_t* out) {
    // Where two views share the output, only even source rows are shown, so the neighbours must be
    // two rows apart.
    const int step = SharesRows(pass.mixMode) ? 2 : 1;
    const int inView = centre % pass.viewHeight;
    FilterWindow rows;
    for (int d = -kVerticalReach; d <= kVerticalReach; ++d) {
        // Without this test, rows at the seam would mix in the other view, and those at the outer
        // edges would read outside the picture.
        const bool exists = inView + d * step >= 0 && inView + d * step < pass.viewHeight;
        rows[kVerticalReach + d] = pass.source.Row<int16_t>(exists ? centre + d * step : centre);
    }
    const int margin = kVerticalReach * step;
    const bool nearEdge = inView <= margin || inView >= pass.viewHeight - margin;
    const auto filter =
        pass.source.Channels() == 4 ? SharpenRowsVerticalAlpha : SharpenRowsVertical;
    filter(rows, nearEdge, out, pass.source.width, pass.amount, pass.resolution, pass.mixMode);
}

}  // namespace

VisibleRows VisibleRowsOf(const ColorParameters& parameters, int height) {
    const FrameMask& mask = parameters.Common().frameMask;
    // The default range contains every row, so without a mask nothing is blanked.
    if (!parameters.Runs(ProcessingFlags::kFraming) || !mask.IsSet()) return {};
    return {PixelAt(mask.Top(), height), PixelAt(mask.Bottom(), height)};
}

void FilterAndPackRow(const FilterPass& pass, int y, std::vector<int16_t>& scratch,
                      const RowWriter& write) {
    const FrameView& source = pass.source;
    // Also clears what the thread's previous row left behind, since a blank row is written
    // straight from this buffer.
    scratch.assign(static_cast<size_t>(source.width) * source.Channels(), 0);
    SourceRows row{.samples = reinterpret_cast<const uint16_t*>(scratch.data()),
                   .width = source.width,
                   .firstRow = y,
                   .precision = source.HasSignedSamples() ? 13 : 16};
    if (IsBlank(pass, y)) return write(row);
    if (source.HasSignedSamples() && pass.amount != 0) {
        FilterAround(pass, CentreRow(pass, y), scratch.data());
    } else {
        // Points into the source without a copy. Unsigned 16-bit rows come this way whatever the
        // amount.
        row.samples = source.Row<uint16_t>(CentreRow(pass, y));
    }
    write(row);
}

void FilterAndPackRows(const FilterPass& pass, WorkerPool& pool, const RowWriter& write) {
    std::vector<std::vector<int16_t>> scratch(pool.ThreadCount());
    pool.RunRanges(pass.OutputHeight(), kRowsPerItem, [&](int first, int end, int thread) {
        for (int y = first; y < end; ++y) FilterAndPackRow(pass, y, scratch[thread], write);
    });
}

}  // namespace ZARN::Codec
