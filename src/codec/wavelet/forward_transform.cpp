/*
 * Builds the upper levels of each channel's pyramid from its frame wavelets, which must be filled
 * beforehand. For a pair of frames, the lowpass bands are first added and subtracted in time; then
 * the spatial levels follow slot by slot, each reading one band of a lower slot. A level pushes
 * its source rows through a window of six horizontally filtered rows in scratch memory, and
 * vertical filtering of that window yields the rows of the four target bands. Channels are done
 * one after another, so they can share the scratch.
 */
#include "codec/wavelet/forward_transform.h"

namespace ZARN::Codec {
namespace {

// More than the 13 that the window needs, which leaves `WindowStride` room to move the half rows
// apart.
constexpr int kScratchHalfRows = 18;
/// The two halves of each row in the window, and one more for the horizontal filter.
constexpr int kWindowHalfRows = 13;

/// Spread over all the scratch, the rows of a power-of-two width do not share cache sets.
ptrdiff_t WindowStride(int width) {
    // Rounding down keeps all 13 half rows inside the scratch. If a half row fills 32 alignment
    // units, the scratch has 18 * 32 = 576, and the stride is 576 / 13 = 44 units.
    const size_t lines = ScratchBufferSize(width) / kWindowHalfRows / AlignedBuffer::kAlignment;
    return static_cast<ptrdiff_t>(lines * AlignedBuffer::kAlignment / sizeof(int16_t));
}

RowQuantiser QuantiserFor(LevelKind kind, int band, int q, int roundingMode) {
    if (band == 0 && kind == LevelKind::Prescaled) return {};
    // Differs from the deadzone quantiser in mode 2, where a tie goes away from zero: with `q` 8,
    // a 4 becomes (4 + 4) / 8 = 1 here, but (4 + 3) / 8 = 0 there.
    if (band == 0 && kind == LevelKind::LowpassDelta) return RowQuantiser::Biased(q, roundingMode);
    return RowQuantiser::Deadzone(q, roundingMode);
}

template <LevelKind kKind>
void FilterBand(SourceBand source, WaveletImage& target, const PerBand& quantisers,
                const LevelContext& context) {
    LevelFilter filter(target, kKind, quantisers, context);
    // The target needs at least 3 rows: fewer would not fill the window, and no output would be
    // written.
    for (int row = 0; row < 2 * target.height; ++row) {
        filter.PushRow(source.wavelet.Row(source.band, row));
    }
}

constexpr auto ForwardLevel = FilterBand<LevelKind::Spatial>;
constexpr auto ForwardLevelPrescaled = FilterBand<LevelKind::Prescaled>;
constexpr auto ForwardLevelLowpassDelta = FilterBand<LevelKind::LowpassDelta>;

void TemporalSumDiffRows(SourceBand first, SourceBand second, WaveletImage& target) {
    for (int row = 0; row < target.height; ++row) {
        RowPairSumDiff16(first.wavelet.Row(first.band, row), second.wavelet.Row(second.band, row),
                         {target.Row(0, row), target.Row(1, row)}, target.width);
    }
}

SourceBand SourceOf(const ChannelTransform& transform, int slot) {
    const WaveletSource source = SourceOfWavelet(transform.transformType, slot);
    return {*transform.wavelets[source.slot], source.band};
}

/// Makes the wavelets from `firstSlot` up, each with its own prescale and quantisers.
void TransformSpatialLevels(ChannelTransform& transform, int firstSlot,
                            const LevelContext& context) {
    // Upwards, since each level reads a band that an earlier step has finished.
    for (int slot = firstSlot; slot < transform.waveletCount; ++slot) {
        std::unique_ptr<WaveletImage>& target = transform.wavelets[slot];
        // The quantisers come from the target itself, so the slot must already hold a wavelet,
        // although `ForwardTransformLevel` could create one.
        ForwardTransformLevel(SourceOf(transform, slot), target,
                              {transform.prescale[slot], target->requestedQuant}, context);
    }
}

void FinishFieldTransform(ChannelTransform& transform, const LevelContext& context) {
    const auto& wavelets = transform.wavelets;
    TemporalTransform(*wavelets[0], *wavelets[1], *wavelets[ChannelTransform::kTemporalSlot]);
    TransformSpatialLevels(transform, ChannelTransform::kDifferenceSlot, context);
}

/// This type's upper levels are neither prescaled nor quantised.
void TransformChannelFrames(ChannelTransform& transform, const LevelContext& context) {
    auto& wavelets = transform.wavelets;
    TemporalTransform(*wavelets[0], *wavelets[1], *wavelets[ChannelTransform::kTemporalSlot]);
    // Slot 3 reads the temporal lowpass, and the slots above read the lowpass below them. The
    // temporal highpass is not filtered any further.
    for (int slot = ChannelTransform::kTemporalSlot + 1; slot < transform.waveletCount; ++slot) {
        ForwardTransformLevel(SourceOf(transform, slot), wavelets[slot], {}, context);
    }
}

}  // namespace

size_t ScratchBufferSize(int width) {
    return kScratchHalfRows * RoundUp(width / 2 * sizeof(int16_t), AlignedBuffer::kAlignment);
}

// Keeps a pointer into `context.scratch`, which must outlive the filter and hold
// `ScratchBufferSize` bytes for twice the target's width.
LevelFilter::LevelFilter(WaveletImage& target, LevelKind kind, const PerBand& quantisers,
                         const LevelContext& context)
    : target(target),
      kind(kind),
      scratch(reinterpret_cast<int16_t*>(context.scratch.data())),
      scratchStride(WindowStride(2 * target.width)) {
    target.bandQuant = quantisers;
    for (int band = 0; band < kMaxBands; ++band) {
        rowQuantisers[band] = QuantiserFor(kind, band, quantisers[band], context.roundingMode);
    }
}

void LevelFilter::PushRow(const int16_t* source) {
    // The window is a ring: a new row replaces the oldest one. Within a slot, the even half row is
    // the lowpass and the odd one the highpass.
    const int slot = rowsPushed++ % kWindowRows;
    const BandRows halves = {ScratchRow(2 * slot), ScratchRow(2 * slot + 1)};
    const int width = 2 * target.width;
    const RowRange range =
        kind == LevelKind::Prescaled
            ? ForwardHorizontalRowPrescaled(source, halves, width, ScratchRow(kWindowHalfRows - 1))
            : ForwardHorizontalRow(source, halves, width);
    // Counts the narrow rows in succession. One wide row resets it, and the window is wide until
    // six narrow rows have followed.
    narrowRows = range == RowRange::Narrow ? narrowRows + 1 : 0;

    if (rowsPushed < kWindowRows || rowsPushed % 2 != 0) return;
    // The output row of the window's middle pair. For a target of 4 rows, the sixth push gives 1
    // and emits rows 0 and 1; the eighth gives 2 and emits rows 2 and 3. With 3 rows, the sixth
    // push emits all of them.
    const int middle = rowsPushed / 2 - 2;
    if (middle == 1) EmitBandRows(WindowPair::First, 0);
    EmitBandRows(WindowPair::Middle, middle);
    if (middle == target.height - 2) EmitBandRows(WindowPair::Last, middle + 1);
}

void LevelFilter::EmitBandRows(WindowPair pair, int row) {
    const RowRange range = narrowRows >= kWindowRows ? RowRange::Narrow : RowRange::Wide;
    for (const int half : {0, 1}) {
        RowWindow window;
        for (int i = 0; i < kWindowRows; ++i) {
            // `rowsPushed` has already moved on, so modulo the window size it points at the oldest
            // row. After 8 pushes that is slot 2, and the window holds source rows 2 to 7 in
            // order.
            window[i] = ScratchRow(2 * ((rowsPushed + i) % kWindowRows) + half);
        }
        // The horizontal lowpass half yields bands 0 and 2, and the highpass half bands 1 and 3.
        ForwardVerticalRow(window, pair, range, {target.Row(half, row), target.Row(half + 2, row)},
                           target.width, rowQuantisers[half], rowQuantisers[half + 2]);
    }
    // Changing the row in place is harmless to later rows, because the vertical filter reads from
    // the scratch and not from the target.
    if (kind == LevelKind::LowpassDelta) ConvertRowToDeltas(target.Row(0, row), target.width);
}

void ForwardTransformLevel(SourceBand source, std::unique_ptr<WaveletImage>& target,
                           const LevelOptions& options, LevelContext context) {
    const WaveletImage& from = source.wavelet;
    if (!target) {
        target = std::make_unique<WaveletImage>(CreateSpatialWavelet(
            context.allocator, from.width / 2, from.height / 2, from.level + 1));
    }
    AlignedBuffer temporary;
    // `context` is a copy, so the replacement scratch stays local to this call. `temporary` owns
    // it and is declared outside the block to live until the filter is done.
    if (context.scratch.size() < ScratchBufferSize(from.width)) {
        temporary = AlignedBuffer(context.allocator, ScratchBufferSize(from.width));
        context.scratch = temporary.Bytes();
    }
    // Deltas apply just to a source that is band 1, and there they take precedence over prescale.
    // A prescale other than 2 filters the samples unscaled.
    const auto filter = options.lowpassDelta && source.band == 1 ? ForwardLevelLowpassDelta
                        : options.prescale == 2                  ? ForwardLevelPrescaled
                                                                 : ForwardLevel;
    filter(source, *target, options.quantisers, context);
}

void TemporalTransform(const WaveletImage& first, const WaveletImage& second,
                       WaveletImage& target) {
    TemporalSumDiffRows({first, 0}, {second, 0}, target);
    // Nothing is quantised in time, so the bands are marked with a quantiser of 1.
    target.bandQuant.fill(1);
}

void TransformAllChannels(std::span<ChannelTransform> channels, const LevelContext& context) {
    for (ChannelTransform& transform : channels) {
        switch (transform.transformType) {
            // Starts at slot 1, since slot 0 is the frame itself.
            case TransformType::Spatial: TransformSpatialLevels(transform, 1, context); break;
            case TransformType::FramePair: TransformChannelFrames(transform, context); break;
            case TransformType::FieldPair: FinishFieldTransform(transform, context); break;
        }
    }
}

}  // namespace ZARN::Codec
