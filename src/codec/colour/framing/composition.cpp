#include "codec/colour/framing/composition.h"

#include <algorithm>
#include <vector>

#include "codec/colour/framing/eye_framing.h"
#include "codec/colour/framing/stereo.h"
#include "codec/colour/parameters/numeric.h"

namespace ZARN::Codec {
namespace {

constexpr int kRowsPerItem = 16;

struct RowScratch {
    std::array<std::vector<int16_t>, 2> eyes;
    std::vector<int16_t> spare;
};

/// Keeps the mean of each pair of pixels.
EyeRow<int16_t> Halve(EyeRow<int16_t> row) {
    const int half = row.Width() / 2;
    for (int x = 0; x < half; ++x) {
        for (int c = 0; c < row.channels; ++c) {
            row.Pixel(x)[c] =
                static_cast<int16_t>((row.Pixel(2 * x)[c] + row.Pixel(2 * x + 1)[c]) >> 1);
        }
    }
    return {row.samples.first(half * row.channels), row.channels};
}

class Composer {
public:
    Composer(const Composition& job, const ColorParameters& parameters)
        : job(job),
          parameters(parameters),
          height(job.eyes[0].height),
          channels(job.eyes[0].Channels()),
          vignette(VignetteOf(parameters, job.outputWidth, height)),
          endVisible(height) {
        for (int i = 0; i < job.eyeCount; ++i) {
            framings[i] = FramingOfEye(parameters, EyeOf(i), job.twoViewSample);
        }
        const FrameMask& mask = parameters.Common().frameMask;
        if (parameters.Runs(ProcessingFlags::kFraming) && mask.IsSet()) {
            firstVisible = TruncateInto(mask.Top() * static_cast<float>(height), 0, height);
            endVisible = TruncateInto(mask.Bottom() * static_cast<float>(height), 0, height);
        }
    }

    size_t RowSamples() const { return static_cast<size_t>(job.outputWidth) * channels; }

    bool FiltersVertically() const {
        return framings[0].sharpness != 0 && !HalvesHeight(job.mixMode);
    }

    void FrameColumns(WorkerPool& pool) const {
        const int fields = job.interlaced ? 2 : 1;
        for (int i = 0; i < job.eyeCount; ++i) {
            for (int field = 0; field < fields; ++field) {
                FrameView frame = job.eyes[i];
                frame.data = frame.Row(field);
                frame.pitch *= fields;
                frame.height = (height - field + fields - 1) / fields;
                ResampleFramedRows(frame, framings[i], job.aspect, pool);
            }
        }
    }

    /// Makes the output rows that come from row `y` of the eyes.
    void ComposeFramedRows(int y, RowScratch& scratch, const RowWriter& write) const {
        using enum ChannelMixMode;
        const ChannelMixMode mode = job.mixMode;
        if (SharesRows(mode) && y % 2 != 0) return;
        const int source = mode == SideBySideLetterbox ? 2 * (y - height / 4) : y;
        const int end = mode == SideBySideLetterbox ? std::min(endVisible, height - 1) : endVisible;
        if (source < firstVisible || source >= end) {
            scratch.spare.assign(RowSamples(), 0);
            return WriteEyes(y, {scratch.spare, scratch.spare}, write);
        }

        EyeRows eyes;
        for (int i = 0; i < job.eyeCount; ++i) eyes[i] = FrameRow(i, source, scratch);
        if (job.eyeCount == 2 && job.crosstalk != std::array<uint32_t, 2>{}) {
            CancelStereoCrosstalk(eyes, job.crosstalk[0], job.crosstalk[1]);
        }
        for (int i = 0; i < job.eyeCount; ++i) MaskEdges(eyes[i], EyeOf(i));

        if (IsSideBySide(mode)) {
            scratch.spare.assign(RowSamples(), 0);
            const auto middle =
                std::ranges::copy(eyes[job.swapped].samples, scratch.spare.begin()).out;
            std::ranges::copy(eyes[!job.swapped].samples, middle);
            return write(y, scratch.spare);
        }
        if (MixesEyes(mode) && !SharesRows(mode)) {
            MixEyeRows(eyes, mode, job.swapped,
                       static_cast<int>(parameters.channelMixValueHigh & 0xFF));
        }
        WriteEyes(y, {eyes[0].samples, eyes[1].samples}, write);
    }

    /// Filters row `y` of the composed output. Each eye's frame is filtered by itself.
    void FilterAndPackRow(std::span<const int16_t> composed, int y, std::vector<int16_t>& out,
                          const RowWriter& write) const {
        const int inFrame = y % height;
        out.assign(RowSamples(), 0);
        if (inFrame >= firstVisible && inFrame < endVisible) {
            FilterWindow rows;
            for (int d = -kVerticalReach; d <= kVerticalReach; ++d) {
                const bool exists = inFrame + d >= 0 && inFrame + d < height;
                rows[kVerticalReach + d] = &composed[(exists ? y + d : y) * RowSamples()];
            }
            const bool nearEdge = inFrame <= kVerticalReach || inFrame >= height - kVerticalReach;
            SharpenRowsVertical(rows, nearEdge, out, framings[0].sharpness, job.resolution,
                                job.mixMode);
        }
        write(y, out);
    }

private:
    int EyeOf(int frame) const { return job.eyeCount == 2 ? frame : job.selectedEye; }

    std::span<const int16_t> SourceRow(int frame, int y) const {
        const FrameView& eye = job.eyes[frame];
        return {eye.Row<int16_t>(framings[frame].upsideDown ? height - 1 - y : y),
                static_cast<size_t>(eye.width) * channels};
    }

    EyeRow<int16_t> FrameRow(int frame, int y, RowScratch& scratch) const {
        const std::span<const int16_t> source = SourceRow(frame, y);
        scratch.eyes[frame].assign(source.begin(), source.end());
        const EyeRow<int16_t> row{scratch.eyes[frame], channels};
        if (SharesRows(job.mixMode)) {
            AverageRows(source, SourceRow(frame, std::min(y + 1, height - 1)), row.samples);
        }

        const EyeFraming& framing = framings[frame];
        const RowFraming& across = framing.row;
        if (across.scale == 1 && across.tilt == 0 && across.profile.stretch == 1) {
            const float down = static_cast<float>(y) / static_cast<float>(height) - 0.5F;
            ShiftEyeRow(row, scratch.spare, across.offset - across.rotation * down, across.mirror);
        } else {
            FrameEyeRow(row, scratch.spare, height, y, across);
        }
        if (vignette) ApplyVignetteRow(row, job.outputWidth, height, y, *vignette);
        if (framing.sharpness != 0) {
            SharpenRowHorizontal(row, scratch.spare, framing.sharpness, job.resolution);
        }
        return IsSideBySide(job.mixMode) && row.Width() > job.outputWidth / 2 ? Halve(row) : row;
    }

    /// Each eye has a mask of its own on its outer side, which floats the window's edge in depth.
    void MaskEdges(EyeRow<int16_t> row, int eye) const {
        const EyeParameters& common = parameters.Common();
        const FrameMask& mask = common.frameMask;
        const float own = eye == 0 ? common.maskLeft : common.maskRight;
        const RowSide outer = eye == 0 ? RowSide::Left : RowSide::Right;
        const float left = mask.Left();
        const float right = mask.Right() == 0 ? 0 : 1 - mask.Right();
        MaskEyeRowEdge(row, RowSide::Left, std::max({left, eye == 0 ? own : 0, 0.0F}));
        MaskEyeRowEdge(row, RowSide::Right, std::max({right, eye == 0 ? 0 : own, 0.0F}));
        if (own < 0) MaskEyeRowEdge(row, outer, own);
    }

    /// A mode that has already mixed the eyes writes only the first row.
    void WriteEyes(int y, const std::array<std::span<const int16_t>, 2>& rows,
                   const RowWriter& write) const {
        if (job.mixMode == ChannelMixMode::OverUnder) {
            if (y / 2 < height / 2) write(y / 2, rows[job.swapped]);
            write(height / 2 + y / 2, rows[!job.swapped]);
        } else if (job.mixMode == ChannelMixMode::Interleaved) {
            write(y, rows[job.swapped]);
            if (y + 1 < height) write(y + 1, rows[!job.swapped]);
        } else {
            for (int i = 0; i < job.OutputHeight() / height; ++i) write(i * height + y, rows[i]);
        }
    }

    const Composition& job;
    const ColorParameters& parameters;
    int height;
    int channels;
    std::array<EyeFraming, 2> framings;
    std::optional<Vignette> vignette;
    int firstVisible = 0;
    int endVisible;
};

}  // namespace

void ComposeOutputFrame(const Composition& composition, const ColorParameters& parameters,
                        WorkerPool& pool, const RowWriter& write) {
    const Composer composer(composition, parameters);
    composer.FrameColumns(pool);

    std::vector<RowScratch> scratch(pool.ThreadCount());
    const auto compose = [&](const RowWriter& target) {
        pool.RunRanges(composition.eyes[0].height, kRowsPerItem,
                       [&](int first, int end, int thread) {
                           for (int y = first; y < end; ++y)
                               composer.ComposeFramedRows(y, scratch[thread], target);
                       });
    };
    if (!composer.FiltersVertically()) return compose(write);

    std::vector<int16_t> composed(composer.RowSamples() * composition.OutputHeight());
    compose([&](int y, std::span<const int16_t> row) {
        std::ranges::copy(row, &composed[y * row.size()]);
    });
    pool.RunRanges(composition.OutputHeight(), kRowsPerItem, [&](int first, int end, int thread) {
        for (int y = first; y < end; ++y) {
            composer.FilterAndPackRow(composed, y, scratch[thread].spare, write);
        }
    });
}

}  // namespace ZARN::Codec
