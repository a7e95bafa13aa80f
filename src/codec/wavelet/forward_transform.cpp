#include "codec/wavelet/forward_transform.h"

#include <algorithm>

namespace ZARN::Codec {
namespace {

/// The two halves of each row in the window, and one more for the horizontal filter.
constexpr int kScratchRows = 13;

/// The extra cache line keeps the rows of a power-of-two width from sharing cache sets.
size_t ScratchRowSize(int width) {
    return RoundUp(width / 2 * sizeof(int16_t), AlignedBuffer::kAlignment) +
           AlignedBuffer::kAlignment;
}

bool IsInterlaced(LevelKind kind) {
    return kind == LevelKind::Interlaced || kind == LevelKind::InterlacedBytes;
}

RowQuantiser QuantiserFor(LevelKind kind, int band, int q, int roundingMode) {
    using enum LevelKind;
    if (kind == Interlaced && band < 2) return RowQuantiser::Nearest(q);
    if (band == 0 && (kind == Prescaled || kind == InterlacedBytes)) return {};
    const bool holdsDeltas = IsInterlaced(kind) ? band == 2 : kind == LowpassDelta && band == 0;
    return holdsDeltas ? RowQuantiser::Biased(q, roundingMode)
                       : RowQuantiser::Deadzone(q, roundingMode);
}

}  // namespace

size_t ScratchBufferSize(int width) {
    return kScratchRows * ScratchRowSize(width);
}

ForwardLevel::ForwardLevel(WaveletImage& target, LevelKind kind, int roundingMode,
                           std::span<uint8_t> scratch)
    : target(target),
      kind(kind),
      scratch(reinterpret_cast<int16_t*>(scratch.data())),
      scratchStride(ScratchRowSize(2 * target.width) / sizeof(int16_t)) {
    target.bandQuant = target.requestedQuant;
    for (int band = 0; band < kMaxBands; ++band) {
        quantisers[band] = QuantiserFor(kind, band, target.bandQuant[band], roundingMode);
    }
}

void ForwardLevel::PushRow(const int16_t* source) {
    IsInterlaced(kind) ? PushFieldRow(source) : PushSpatialRow(source);
}

void ForwardLevel::PushSpatialRow(const int16_t* source) {
    const int slot = rowsPushed++ % kWindowRows;
    const BandRows halves = {ScratchRow(2 * slot), ScratchRow(2 * slot + 1)};
    const int width = 2 * target.width;
    const RowRange range =
        kind == LevelKind::Prescaled
            ? ForwardHorizontalRowPrescaled(source, halves, width, ScratchRow(kScratchRows - 1))
            : ForwardHorizontalRow(source, halves, width);
    narrowRows = range == RowRange::Narrow ? narrowRows + 1 : 0;

    if (rowsPushed < kWindowRows || rowsPushed % 2 != 0) return;
    const int middle = rowsPushed / 2 - 2;
    if (middle == 1) EmitBandRows(WindowPair::First, 0);
    EmitBandRows(WindowPair::Middle, middle);
    if (middle == target.height - 2) EmitBandRows(WindowPair::Last, middle + 1);
}

void ForwardLevel::EmitBandRows(WindowPair pair, int row) {
    const RowRange range = narrowRows >= kWindowRows ? RowRange::Narrow : RowRange::Wide;
    for (const int half : {0, 1}) {
        RowWindow window;
        for (int i = 0; i < kWindowRows; ++i) {
            window[i] = ScratchRow(2 * ((rowsPushed + i) % kWindowRows) + half);
        }
        ForwardVerticalRow(window, pair, range, {target.Row(half, row), target.Row(half + 2, row)},
                           target.width, quantisers[half], quantisers[half + 2]);
    }
    if (kind == LevelKind::LowpassDelta) ConvertRowToDeltas(target.Row(0, row), target.width);
}

void ForwardLevel::PushFieldRow(const int16_t* source) {
    const int width = 2 * target.width;
    const int row = rowsPushed / 2;
    int16_t* const firstField = ScratchRow(0);
    if (rowsPushed++ % 2 == 0) {
        std::copy_n(source, width, firstField);
        return;
    }
    const BandRows fields = {ScratchRow(2), ScratchRow(4)};
    RowPairSumDiff(firstField, source, fields, width);
    ForwardHorizontalRow(fields.low, {target.Row(0, row), target.Row(1, row)}, width);
    ForwardHorizontalRow(fields.high, {target.Row(2, row), target.Row(3, row)}, width);
    for (int band = 0; band < kMaxBands; ++band) {
        QuantiseRow(target.Row(band, row), target.Row(band, row), target.width, quantisers[band]);
    }
    ConvertRowToDeltas(target.Row(2, row), target.width);
}

void ForwardTransformLevel(const WaveletImage& source, int band, WaveletImage& target,
                           LevelKind kind, int roundingMode, std::span<uint8_t> scratch) {
    ForwardLevel level(target, kind, roundingMode, scratch);
    for (int row = 0; row < 2 * target.height; ++row) level.PushRow(source.Row(band, row));
}

void TemporalTransform(const WaveletImage& first, const WaveletImage& second,
                       WaveletImage& target) {
    for (int row = 0; row < target.height; ++row) {
        RowPairSumDiff(first.Row(0, row), second.Row(0, row),
                       {target.Row(0, row), target.Row(1, row)}, target.width);
    }
}

void FinishChannelTransform(ChannelTransform& transform, int roundingMode,
                            std::span<uint8_t> scratch) {
    const auto& wavelets = transform.wavelets;
    for (int slot = transform.groupLength; slot < transform.waveletCount; ++slot) {
        WaveletImage& target = *wavelets[slot];
        if (target.waveletType == WaveletType::Temporal) {
            TemporalTransform(*wavelets[0], *wavelets[1], target);
            continue;
        }
        const WaveletSource source = SourceOfWavelet(transform.transformType, slot);
        const LevelKind kind =
            transform.prescale[slot] == 2 ? LevelKind::Prescaled : LevelKind::Spatial;
        ForwardTransformLevel(*wavelets[source.slot], source.band, target, kind, roundingMode,
                              scratch);
    }
}

}  // namespace ZARN::Codec
