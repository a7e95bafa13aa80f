/*
 * Makes the output picture from one or two decoded eye views. The columns of the views are
 * resampled first, over whole frames; then the pool's threads take rows through loading,
 * horizontal framing, vignette, sharpening, crosstalk, masks and mixing, and hand them to the
 * writer. The Composer is shared by the threads and not changed by them, while what a row needs on
 * its way lies in scratch memory of one thread. Signed samples that need sharpening take a detour:
 * the whole picture is collected first, then filtered and packed.
 */
#include "codec/colour/framing/composition.h"

#include <algorithm>
#include <type_traits>
#include <vector>

#include "codec/colour/framing/eye_framing.h"
#include "codec/colour/framing/stereo.h"

namespace ZARN::Codec {
namespace {

constexpr int kRowsPerItem = 16;

// One thread's memory, reused from row to row. The spare row serves averaging, resampling,
// sharpening and joining in turn, so no step may expect to find there what an earlier one left.
template <typename Sample>
struct RowScratch {
    std::array<std::vector<Sample>, 2> eyes;
    std::vector<Sample> spare;
};

/// Bytes, which lie blue first, become 16-bit RGB.
template <typename Sample>
void LoadRow(const FrameView& frame, int y, std::vector<Sample>& row) {
    const int channels = frame.Channels();
    row.resize(static_cast<size_t>(frame.width) * channels);
    if (!frame.HasByteSamples()) {
        std::copy_n(frame.Row<Sample>(y), row.size(), row.begin());
        return;
    }
    // A byte moves to the upper half of the sample, so 255 becomes 65280. The loop below swaps
    // blue and red and leaves a fourth channel alone.
    std::transform(frame.Row(y), frame.Row(y) + row.size(), row.begin(),
                   [](uint8_t byte) { return static_cast<Sample>(byte << 8); });
    for (size_t red = 0; red < row.size(); red += channels) std::swap(row[red], row[red + 2]);
}

/// Keeps the mean of each pair of pixels.
template <typename Sample>
EyeRow<Sample> Halve(EyeRow<Sample> row) {
    // Works in place from left to right: pixel x is made from 2x and 2x + 1, which have not been
    // overwritten yet. An odd last pixel is dropped, and the result is a shorter view of the same
    // memory.
    const int half = row.Width() / 2;
    for (int x = 0; x < half; ++x) {
        for (int c = 0; c < row.channels; ++c) {
            row.Pixel(x)[c] =
                static_cast<Sample>((row.Pixel(2 * x)[c] + row.Pixel(2 * x + 1)[c]) >> 1);
        }
    }
    return {row.samples.first(half * row.channels), row.channels};
}

/// Each eye has a mask of its own on its outer side, which floats the window's edge in depth.
template <typename Sample>
void MaskEdges(EyeRow<Sample> row, const EyeParameters& common, int eye) {
    const FrameMask& mask = common.frameMask;
    const float own = eye == 0 ? common.maskLeft : common.maskRight;
    // The right mask is given as a position from the left, with 0 for none: 0.9 becomes a mask 0.1
    // wide.
    const float right = mask.Right() == 0 ? 0 : 1 - mask.Right();
    // The wider of the common mask and the eye's own wins, and the own one counts only on the
    // outer side. With 0.02 in common and 0.05 for the left eye, the left edge gets 0.05 in that
    // eye and 0.02 in the other. A negative own value is kept out here and passed on separately
    // below.
    MaskEyeRowEdge(row, RowSide::Left, std::max({mask.Left(), eye == 0 ? own : 0, 0.0F}));
    MaskEyeRowEdge(row, RowSide::Right, std::max({right, eye == 0 ? 0 : own, 0.0F}));
    if (own < 0) MaskEyeRowEdge(row, eye == 0 ? RowSide::Left : RowSide::Right, own);
}

template <typename Sample>
class Composer {
public:
    // The arguments are kept by reference and must outlive the composer. Height and channels come
    // from the first eye and are used for both.
    Composer(const Composition& job, const ColorParameters& parameters, const Framing& framing,
             const RowWriter& write)
        : job(job),
          parameters(parameters),
          framing(framing),
          write(write),
          height(job.eyes[0].height),
          channels(job.eyes[0].Channels()),
          vignette(VignetteOf(parameters, job.outputWidth, height)),
          visible(VisibleRowsOf(parameters, height)) {}

    /// Makes the output rows that come from row `y` of the eyes.
    void ComposeFramedRows(int y, RowScratch<Sample>& scratch) const {
        const ChannelMixMode mode = job.mixMode;
        // An even row stands for itself and the next one in these modes, so the odd ones have
        // nothing left to do.
        if (SharesRows(mode) && y % 2 != 0) return;
        const bool letterbox = mode == ChannelMixMode::SideBySideLetterbox;
        // The picture fills the middle half of the height at every second row. With 1080 rows, row
        // 270 reads row 0 and row 809 reads row 1078; the rows outside are blank.
        const int source = letterbox ? 2 * (y - height / 4) : y;
        const bool blank =
            !visible.Contains(y) || (letterbox && (source < 0 || source >= height - 1));

        EyeRows<Sample> eyes;
        for (int i = 0; i < job.eyeCount; ++i) {
            eyes[i] = blank ? BlackRow(scratch.eyes[i]) : FrameRow(i, source, scratch);
        }
        // Black rows already have the full output width, so they are written as they are and not
        // joined or mixed.
        if (blank && MixesEyes(mode) && !IsAnaglyph(mode)) return WriteEyes(y, eyes);

        // Cancelling comes before masking, so it works on the picture and not on the masks' edges.
        if (job.eyeCount == 2 && job.crosstalk != std::array<uint32_t, 2>{}) {
            CancelStereoCrosstalk(eyes, static_cast<uint16_t>(job.crosstalk[0]),
                                  static_cast<uint16_t>(job.crosstalk[1]));
        }
        for (int i = 0; i < job.eyeCount; ++i) {
            MaskEdges(eyes[i], parameters.Common(), job.EyeOf(i));
        }
        Mix(eyes, scratch.spare);
        WriteEyes(y, eyes);
    }

private:
    EyeRow<Sample> BlackRow(std::vector<Sample>& memory) const {
        memory.assign(static_cast<size_t>(job.outputWidth) * channels, 0);
        return {memory, channels};
    }

    EyeRow<Sample> ReadRow(int frame, int y, RowScratch<Sample>& scratch) const {
        const bool upsideDown = framing.eyes[job.EyeOf(frame)].upsideDown;
        const auto load = [&](int number, std::vector<Sample>& into) {
            // The flip applies to the row number, so both rows of an averaged pair are mirrored
            // alike.
            LoadRow(job.eyes[frame], upsideDown ? height - 1 - number : number, into);
        };
        std::vector<Sample>& row = scratch.eyes[frame];
        load(y, row);
        if (SharesRows(job.mixMode)) {
            // With an odd height the last row has no partner and is averaged with itself.
            load(std::min(y + 1, height - 1), scratch.spare);
            AverageRows<Sample>(row.data(), scratch.spare.data(), row);
        }
        return {row, channels};
    }

    void Resample(std::span<Sample> row, int y, const RowFraming& across,
                  std::vector<Sample>& spare) const {
        if (framing.ScalesRows()) {
            const auto frame = channels == 4 ? FrameEyeRowAlpha<Sample> : FrameEyeRow<Sample>;
            return frame(row, spare, height, y, across);
        }
        // Runs from -0.5 in the top row to almost 0.5 at the bottom, so a rotation is approximated
        // by shifting each row by its own amount. With offset 0.01 and rotation 0.02, the top row
        // moves by 0.02 and the middle one by 0.01.
        const float down = static_cast<float>(y) / static_cast<float>(height) - 0.5F;
        const auto shift = channels == 4 ? ShiftEyeRowAlpha<Sample> : ShiftEyeRow<Sample>;
        shift(row, spare, across.offset - across.rotation * down, across.mirror);
    }

    EyeRow<Sample> FrameRow(int frame, int y, RowScratch<Sample>& scratch) const {
        const EyeFraming& own = framing.eyes[job.EyeOf(frame)];
        const EyeRow<Sample> row = ReadRow(frame, y, scratch);
        Resample(row.samples, y, own.row, scratch.spare);
        if (vignette) ApplyVignetteRow(row, job.outputWidth, height, y, *vignette);
        if (own.sharpness != 0 && (channels == 3 || job.eyeCount == 2)) {
            SharpenRowHorizontal(row, scratch.spare, own.sharpness, job.resolution);
        }
        // Views that are already no wider than half the output are joined without halving.
        return IsSideBySide(job.mixMode) && row.Width() > job.outputWidth / 2 ? Halve(row) : row;
    }

    /// A mode that makes one row of the two leaves it in the first.
    void Mix(EyeRows<Sample>& eyes, std::vector<Sample>& spare) const {
        if (IsSideBySide(job.mixMode)) {
            const EyeRow<Sample> both = BlackRow(spare);
            // The second eye follows directly where the first one ends, so the two together must
            // not be wider than the output; what they leave free stays black.
            const auto middle =
                std::ranges::copy(eyes[job.swapped].samples, both.samples.begin()).out;
            std::ranges::copy(eyes[!job.swapped].samples, middle);
            eyes[0] = both;
        } else if (MixesEyes(job.mixMode) && !SharesRows(job.mixMode)) {
            MixEyeRows(eyes, job.mixMode, job.swapped,
                       static_cast<int>(parameters.channelMixValueHigh & 0xFF));
        }
    }

    void WriteEyes(int y, const EyeRows<Sample>& eyes) const {
        if (job.mixMode == ChannelMixMode::OverUnder) {
            // Row 10 of 1080 goes to rows 5 and 545. With an odd height, the last row's place in
            // the upper half would be the first row of the lower half, so it is skipped.
            if (y / 2 < height / 2) Write(y / 2, eyes[job.swapped]);
            Write(height / 2 + y / 2, eyes[!job.swapped]);
        } else if (job.mixMode == ChannelMixMode::Interleaved) {
            Write(y, eyes[job.swapped]);
            if (y + 1 < height) Write(y + 1, eyes[!job.swapped]);
        } else {
            // Without such a mode the views are stacked, one full height apart. If the output is
            // one view high, only the first row is written.
            for (int i = 0; i < job.OutputHeight() / height; ++i) Write(i * height + y, eyes[i]);
        }
    }

    // The samples lie in scratch memory that the next row overwrites, so the writer must be done
    // with them when it returns. It is called from the pool's threads, and rows can arrive in any
    // order.
    void Write(int y, EyeRow<Sample> row) const {
        write({.samples = reinterpret_cast<const uint16_t*>(row.samples.data()),
               .width = row.Width(),
               .firstRow = y,
               .precision = std::is_signed_v<Sample> ? 13 : 16});
    }

    const Composition& job;
    const ColorParameters& parameters;
    const Framing& framing;
    const RowWriter& write;
    // Height and channels must stay declared before the vignette and the visible rows, since
    // members are initialised in this order and those two read the height.
    int height;
    int channels;
    std::optional<Vignette> vignette;
    VisibleRows visible;
};

// Each thread gets its own scratch rows, picked by the thread number that the pool passes along.
template <typename Sample>
void ComposeRows(const Composition& job, const ColorParameters& parameters, const Framing& framing,
                 WorkerPool& pool, const RowWriter& write) {
    const Composer<Sample> composer(job, parameters, framing, write);
    std::vector<RowScratch<Sample>> scratch(pool.ThreadCount());
    pool.RunRanges(job.eyes[0].height, kRowsPerItem, [&](int first, int end, int thread) {
        for (int y = first; y < end; ++y) composer.ComposeFramedRows(y, scratch[thread]);
    });
}

void FrameColumns(const Composition& job, const Framing& framing, WorkerPool& pool) {
    const int fields = job.interlaced ? 2 : 1;
    for (int i = 0; i < job.eyeCount; ++i) {
        for (int field = 0; field < fields; ++field) {
            FrameView frame = job.eyes[i];
            // The start of the field is found before the pitch is doubled, as the second field
            // begins one frame row down, not two.
            frame.data = frame.Row(field);
            frame.pitch *= fields;
            // Rounds up for the first field: 1081 rows split into 541 and 540. A progressive frame
            // keeps its height.
            frame.height = (frame.height - field + fields - 1) / fields;
            ResampleFramedRows(frame, framing, job.EyeOf(i), job.aspect, pool);
        }
    }
}

}  // namespace

void ComposeOutputFrame(const Composition& composition, const ColorParameters& parameters,
                        WorkerPool& pool, const RowWriter& write) {
    const Framing framing = FramingOf(parameters, composition.twoViewSample);
    FrameColumns(composition, framing, pool);

    const FrameView& eye = composition.eyes[0];
    if (!eye.HasSignedSamples()) {
        return ComposeRows<uint16_t>(composition, parameters, framing, pool, write);
    }

    const float sharpness = framing.eyes[composition.EyeOf(0)].sharpness;
    // Only signed samples get here. Modes that halve the height go straight to the writer, even
    // with sharpness set.
    const bool deferPacking = sharpness != 0 && !HalvesHeight(composition.mixMode);
    if (!deferPacking) return ComposeRows<int16_t>(composition, parameters, framing, pool, write);

    const int samples = composition.outputWidth * eye.Channels();
    std::vector<uint16_t> memory(static_cast<size_t>(samples) * composition.OutputHeight());
    const FrameView composed{reinterpret_cast<uint8_t*>(memory.data()),
                             samples * ptrdiff_t{sizeof(uint16_t)}, composition.outputWidth,
                             composition.OutputHeight(), eye.format};
    // The signed samples travel as raw 16-bit patterns, and the eye's format, kept in the view,
    // says how to read them. Each call fills a row of its own, so the threads need no lock. Every
    // row must be as wide as the output, because a fixed number of samples is copied.
    ComposeRows<int16_t>(composition, parameters, framing, pool, [&](const SourceRows& row) {
        std::copy_n(row.samples, samples, composed.Row<uint16_t>(row.firstRow));
    });
    // Starts only when the picture is complete, since the rows before it were finished in no fixed
    // order. The first eye's sharpness is used for the whole output.
    FilterAndPackRows({.source = composed,
                       .viewHeight = eye.height,
                       .visible = VisibleRowsOf(parameters, eye.height),
                       .amount = sharpness,
                       .resolution = composition.resolution,
                       .mixMode = composition.mixMode},
                      pool, write);
}

}  // namespace ZARN::Codec
