/*
 * Brings one decoded row to the depth its sink needs, in place: `Widen` to 16 bits,
 * `ReduceTo8Bits` to 8. Both scale by the current `precision` and then update it, so a later step
 * reads the samples at the right scale. `RgbRuns` leaves the planes alone and builds a reordered
 * copy in the spare rows.
 */
#include "codec/decoder/output/decoded_row.h"

#include <algorithm>

#include "codec/pixel/dither.h"
#include "codec/pixel/row_operations.h"
#include "codec/pixel/samples.h"
#include "platform/os/cpu.h"

namespace ZARN::Codec {
namespace {

using DitherPattern = DecodedRow::DitherPattern;

ZARN_HOT_ROW void WidenSamples(int16_t* samples, int count, int precision) {
    const auto white = static_cast<int16_t>((1 << precision) - 1);
    const auto gain = static_cast<uint16_t>(1 << (16 - precision));
    for (int i = 0; i < count; ++i) {
        // White at 13 bits is 8191, and times 8 it is 65528. That is negative as `int16_t`, but
        // its bits are right when read as unsigned.
        samples[i] = static_cast<int16_t>(std::clamp<int16_t>(samples[i], 0, white) * gain);
    }
}

/// Rows have room for a whole number of patterns.
ZARN_HOT_ROW void ReduceSamples(int16_t* samples, int count, int shift, DitherPattern dither) {
    // White is 255 whole steps, so noise below one step cannot carry it to 256. At a shift of 3,
    // 2040 + 7 still gives 255.
    const auto white = static_cast<int16_t>(255 << shift);
    const auto gain = static_cast<uint16_t>(1 << (15 - shift));
    const auto reduce = [&](int16_t sample, int16_t noise) {
        const auto doubled =
            static_cast<uint16_t>(2 * (std::clamp<int16_t>(sample, 0, white) + noise));
        // Equals a right shift by `shift`: at 3, 2040 doubles to 4080, and 4080 * 4096 cut by 16
        // bits is 255.
        return static_cast<int16_t>((uint32_t{doubled} * gain) >> 16);
    };
    for (int start = 0; start < count; start += 16, samples += 16) {
#pragma GCC unroll 1
        for (int i = 0; i < 16; ++i) samples[i] = reduce(samples[i], dither[i]);
    }
}

/// The pattern begins after the first pair.
DitherPattern PatternOfRow(int y, int shift) {
    const RowDither dither(y, shift);
    DitherPattern pattern{};
    for (int x = 0; x < 16; ++x) pattern[x] = static_cast<int16_t>(dither[x - 2]);
    return pattern;
}

}  // namespace

int DecodedRow::SampleCount(int channel) const {
    return format == EncodedFormat::Yuv422 && channel > 0 ? (width + 1) / 2 : width;
}

PlanarStrip DecodedRow::CoveredStrip() const {
    return {.planes = Planes(), .width = covered, .firstRow = y};
}

void DecodedRow::Widen() {
    for (int c = 0; c < Channels(); ++c) WidenSamples(planes[c], SampleCount(c), precision);
    precision = 16;
}

void DecodedRow::ReduceTo8Bits(int dithered) {
    const int shift = precision - 8;
    std::array<DitherPattern, 3> dither{};
    std::fill_n(dither.begin(), dithered, PatternOfRow(y, shift));
    for (int c = 0; c < dithered && covered > 0; ++c) {
        // With its low bits cleared, no dither changes a sample.
        const int end = ChannelWidth(format, covered, c);
        for (const int x : {0, 1, end - 2, end - 1}) {
            planes[c][x] = static_cast<int16_t>(planes[c][x] >> shift << shift);
        }
    }
    ReduceTo8Bits(dither);
}

void DecodedRow::ReduceTo8Bits(const std::array<DitherPattern, 3>& dither) {
    // A fourth plane keeps its old scale, though `precision` then reads 8.
    for (int c = 0; c < 3; ++c) ReduceSamples(planes[c], SampleCount(c), precision - 8, dither[c]);
    precision = 8;
}

SourceRows DecodedRow::RgbRuns() const {
    // Takes `width` samples of each channel, so the planes must be of full width. Both spare rows
    // are overwritten, and the result points into the first.
    for (int c = 0; c < Channels(); ++c) std::copy_n(planes[c], width, spare[1] + c * width);
    const auto copy = planes[3] ? CopyRowPlanesSwapFirstPairRgba : CopyRowPlanesSwapFirstPair;
    copy(spare[0], spare[1], width);
    const RowLayoutFlags range = precision == 16 ? RowLayoutFlags::Unsigned : RowLayoutFlags::None;
    return {spare[0], width, 1, y, precision, RowLayoutFlags::PlanarRows | range};
}

}  // namespace ZARN::Codec
