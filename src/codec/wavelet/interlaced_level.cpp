/*
 * Each entry point works in two steps: it writes the sum and the difference of a pair of rows into
 * the context's scratch, then filters both along the row straight into the target. The sources
 * differ in how the sum is treated, while the difference takes one shared path, which also records
 * the divisors in the wavelet. No samples are carried from one pair to the next, but two calls
 * must not use the same scratch at once.
 */
#include "codec/wavelet/interlaced_level.h"

namespace ZARN::Codec {
namespace {

/// Room for the sum and the difference of two source rows.
BandRows SumAndDifference(const WaveletImage& target, const LevelContext& context) {
    // The cursor is local, so each call starts again at the front of the scratch and overwrites
    // the rows of the call before.
    BumpAllocator scratch(context.scratch);
    // Rounded up to 32 samples so that the second row begins at a cache line too. A target 100
    // wide needs 200 samples, which become 224, so the scratch must hold 896 bytes for both rows.
    const size_t count = RoundUp(2 * target.width, AlignedBuffer::kAlignment / sizeof(int16_t));
    return {BumpAllocate<int16_t>(scratch, count), BumpAllocate<int16_t>(scratch, count)};
}

void FilterDifference(const int16_t* difference, WaveletImage& target, int row, int roundingMode) {
    // This has to come before the filters, which read their divisors from `bandQuant`.
    target.bandQuant = target.requestedQuant;
    const BandRows bands = {target.Row(2, row), target.Row(3, row)};
    ForwardHorizontalRowLowpassDelta(difference, bands, 2 * target.width, target.bandQuant[2],
                                     roundingMode);
    QuantiseRowDeadzone(bands.high, bands.high, target.width, target.bandQuant[3], roundingMode);
}

void FilterFieldsOfBytes(BandRows fields, WaveletImage& target, int row, int roundingMode) {
    const BandRows bands = {target.Row(0, row), target.Row(1, row)};
    ForwardHorizontalRow(fields.low, bands, 2 * target.width);
    // Reads `requestedQuant` because `bandQuant` is not brought up to date until the difference is
    // filtered below.
    QuantiseRowDeadzone(bands.high, bands.high, target.width, target.requestedQuant[1],
                        roundingMode);
    FilterDifference(fields.high, target, row, roundingMode);
}

}  // namespace

void TransformFirstLevelYuv422(RowPair<int16_t> rows, WaveletImage& target,
                               const LevelContext& context) {
    const int width = 2 * target.width;
    const BandRows fields = SumAndDifference(target, context);
    RowPairSumDiff16(rows.first, rows.second, fields, width);
    ForwardHorizontalRowQuantised(fields.low,
                                  {target.Row(0, rows.index), target.Row(1, rows.index)}, width,
                                  target.requestedQuant[0], target.requestedQuant[1]);
    FilterDifference(fields.high, target, rows.index, context.roundingMode);
}

void TransformFirstLevelRgb444(RowPair<uint8_t> rows, WaveletImage& target,
                               const LevelContext& context) {
    const BandRows fields = SumAndDifference(target, context);
    RowPairSumDiff8(rows.first, rows.second, fields, 2 * target.width);
    FilterFieldsOfBytes(fields, target, rows.index, context.roundingMode);
}

void TransformPackedYuvFrame(RowPair<uint8_t> rows, CodecPixelFormat format, PackedScaling scaling,
                             std::span<WaveletImage* const> targets, const LevelContext& context) {
    const auto sumAndSubtract =
        format == CodecPixelFormat::YCbYCr8 ? RowPairSumDiffYCbYCr8 : RowPairSumDiffCbYCrY8;
    // The position in `targets` selects the component, and each target's own width sets how many
    // samples are taken.
    for (int channel = 0; channel < std::ssize(targets); ++channel) {
        WaveletImage& target = *targets[channel];
        const BandRows fields = SumAndDifference(target, context);
        sumAndSubtract(rows.first, rows.second, fields, 2 * target.width, channel, scaling);
        FilterFieldsOfBytes(fields, target, rows.index, context.roundingMode);
    }
}

}  // namespace ZARN::Codec
