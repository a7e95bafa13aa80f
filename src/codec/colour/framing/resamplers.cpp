/*
 * Moves, scales and frames rows and column strips in place by blending four source samples around
 * a computed position. The functions that resample copy their input to the caller's scratch buffer
 * before overwriting it, and take their weights from one of two tables that are built on first use
 * and then shared. Shifts use the coarser table with one phase for the whole row or strip; framing
 * walks along a row in 16.16 fixed point, with steps that may vary; strips share one loop that is
 * given a filter and a rule for finding each row's taps. Masking and averaging need neither table
 * nor scratch.
 */
#include "codec/colour/framing/resamplers.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <type_traits>

#include "codec/colour/parameters/numeric.h"

namespace ZARN::Codec {
namespace {

using Weights = std::array<int, 4>;

constexpr int kPhases = 64;
constexpr int kWeightUnit = 32768;
/// Further from a row than any position that matters, and small enough to count phases in an int.
constexpr int kFarAway = 1 << 24;

// Not defined at 0, where it would divide 0 by 0. LanczosWeights never asks for that, since its
// positions lie strictly between two pixels.
double Sinc(double x) {
    return std::sin(std::numbers::pi * x) / (std::numbers::pi * x);
}

/// The nearest pixel takes what truncating the others to multiples of `step` leaves over.
Weights LanczosWeights(int entry, int step) {
    // Entry 0 lies exactly on pixel +1, which takes the whole weight, capped to fit a signed
    // 16-bit value.
    if (entry == 0) return {0, 0, kWeightUnit - 1, 0};
    const double position = static_cast<double>(kPhases - entry) / kPhases;
    // The largest weight absorbs the rounding, where it matters least. Halfway, at entry 32, pixel
    // +1 counts as the nearest.
    const int nearest = position < 0.5 ? 1 : 2;
    Weights weights{};
    int rest = kWeightUnit;
    for (int tap = 0; tap < 4; ++tap) {
        if (tap == nearest) continue;
        const double distance = tap - 1 - position;
        const double weight = Sinc(distance) * Sinc(distance / 2) * kWeightUnit;
        weights[tap] = static_cast<int>(weight / step) * step;
        rest -= weights[tap];
    }
    // With a step of 128, entry 63 truncates the other weights to -256, 256 and 0, which leaves
    // exactly 32768. The cap makes that 32767, so a set of weights may add up to one less than the
    // unit.
    weights[nearest] = std::min(rest, kWeightUnit - 1);
    return weights;
}

ResampleKernel MakeKernel(int step) {
    ResampleKernel kernel;
    for (int entry = 0; entry < kPhases; ++entry) kernel[entry] = LanczosWeights(entry, step);
    return kernel;
}

/// Four taps at 13 bits, of which each product keeps its high half.
template <typename Sample>
Sample FilterTaps(const std::array<Sample, 4>& taps, const Weights& weights) {
    int sum = 0;
    for (int tap = 0; tap < 4; ++tap) {
        int value = taps[tap];
        // Bytes and full-scale samples are brought to the scale of signed 13-bit rows: 255 becomes
        // 8160 and 65535 becomes 8191.
        if constexpr (std::is_same_v<Sample, uint8_t>) value <<= 5;
        if constexpr (std::is_same_v<Sample, uint16_t>) value >>= 3;
        // Q15 weights with a shift of 16 leave a sum at 12 bits. Each product is rounded down on
        // its own, so 8192 at a weight of 32767 gives 4095.
        sum += (value * weights[tap]) >> 16;
    }
    if constexpr (std::is_same_v<Sample, int16_t>) {
        // Doubling returns to 13 bits, with room up to 32766 for values above the unit; negative
        // sums from the outer taps become 0. A sum of 4095 gives 8190.
        return static_cast<Sample>(std::clamp(sum, 0, 16383) << 1);
    } else {
        const int value = std::clamp(sum, 0, 4095);
        // The 12-bit sum drops four bits to make a byte or gains four empty ones to make 16 bits,
        // so 4095 gives 255 or 65520.
        return static_cast<Sample>(sizeof(Sample) == 1 ? value >> 4 : value << 4);
    }
}

// Keeps eight bits below the byte until the end, where FilterTaps keeps four. The outer weights
// can be negative and push the sum out of the 16-bit range, so it is saturated before its high
// byte is taken.
uint8_t FilterBytesExactly(const std::array<uint8_t, 4>& taps, const Weights& weights) {
    int sum = 0;
    for (int tap = 0; tap < 4; ++tap) sum += (taps[tap] * weights[tap]) >> 7;
    return static_cast<uint8_t>(SaturateSample<uint16_t>(sum) >> 8);
}

struct Shift {
    int pixels;
    int phase;
};

Shift SplitShift(float offset, int length) {
    const int phases = TruncateInto(std::floor(static_cast<float>(length) * offset * kPhases),
                                    -kFarAway, kFarAway);
    // Both operations round down, so the phase is a valid table index for negative moves too: -10
    // phases split into pixel -1 and phase 54, as -64 + 54 = -10.
    return {phases >> 6, phases & (kPhases - 1)};
}

template <typename Sample>
void Mirror(EyeRow<Sample> row) {
    // Whole pixels change places, so the channels keep their order. The middle pixel of an odd
    // width stays where it is.
    for (int left = 0, right = row.Width() - 1; left < right; ++left, --right) {
        std::ranges::swap_ranges(row.Pixel(left), row.Pixel(right));
    }
}

/// How far each output pixel moves on in the source, in fractions of the row: constant between
/// `first` and `last`, and changing evenly from there to the ends. The steps add up to 1 / scale.
struct StepProfile {
    int width, first, last;
    float start, centre, end;

    // The share of the outer step falls from 1 at pixel 0 to 0 at `first`, and rises from 0 at
    // `last` to 1 at `width`, one past the last pixel. Within the row neither division meets a
    // zero: x < first needs `first` above 0, and x > last needs `last` below `width`.
    float At(int x) const {
        const auto mix = [this](float outer, int part, int whole) {
            return std::lerp(centre, outer, static_cast<float>(part) / static_cast<float>(whole));
        };
        if (x < first) return mix(start, first - x, first);
        return x > last ? mix(end, x - last, width - last) : centre;
    }
};

// Each half is a straight ramp, whose mean lies midway between its ends, so outer steps of 2 *
// step - centre keep the mean at `step`: with step 1 and centre 0.5 they are 1.5. The clamp keeps
// them from turning negative, which would read the source backwards. The unnamed parameter gives
// this the same signature as StepsAroundZone.
StepProfile StepsAroundMiddle(int width, float step, float centreStep, const CentreProfile&) {
    const float centre = std::clamp(centreStep, 0.0F, 2 * step);
    return {width, width / 2, width / 2, 2 * step - centre, centre, 2 * step - centre};
}

// Holds the step constant in the zone and lets the sides make up the difference. With width 100,
// step 1, centre 0.25 and a zone from 20 to 60, the sides must cover 90 in 60 pixels, a mean of
// 1.5. The left side gets a mean of 0.875 and the right 1.8125, so the end steps are 1.5 and
// 3.375, and 17.5 + 10 + 72.5 makes 100.
StepProfile StepsAroundZone(int width, float step, float centre, const CentreProfile& profile) {
    const auto pixel = [width](float fraction) {
        // The limits lie one outside the row, so that the tests below can still see an overrun.
        return TruncateInto(fraction * static_cast<float>(width), -1, width + 1);
    };
    // Half the zone is an eighth of `width` because that counts quarters of the row: 1 around 0.5
    // on 800 pixels gives 300 to 500.
    int first = pixel(profile.centre - profile.width / 8);
    int last = pixel(profile.centre + profile.width / 8);
    if (first < 0) first = 0, last = pixel(profile.width / 2);
    if (last > width) first = pixel(1 - profile.width / 2), last = width;

    const auto left = static_cast<float>(first);
    const auto right = static_cast<float>(width - last);
    const float sides = left + right;
    // If no sides remain there is nothing to make up the difference, and the mean would divide by
    // zero; the row then gets an even step.
    if (first < 0 || sides <= 0) return {width, 0, width, step, step, step};

    const float mean =
        (static_cast<float>(width) * step - static_cast<float>(last - first) * centre) / sides;
    const float shorter = std::min(left, right);
    const float longer = std::max(left, right);
    // The shorter side departs from the centre step in proportion to its length, so that its ramp
    // is not much steeper; the longer side takes what remains.
    const float shorterMean = centre + shorter / longer * (mean - centre);
    const float longerMean = (sides * mean - shorter * shorterMean) / longer;
    const auto endStep = [&](bool isShorter) {
        return 2 * (isShorter ? shorterMean : longerMean) - centre;
    };
    return {width, first, last, endStep(left < right), centre, endStep(right < left)};
}

/// `position` is in 16.16 fixed point. Pixel 0 is never read, and a tap that is not read hands its
/// weight to the next, so that the picture runs on to the left edge.
template <typename Sample>
void SamplePixel(EyeRow<const Sample> source, int64_t position, std::span<Sample> pixel) {
    // The top six bits of the fraction pick the entry, backwards because entries count the
    // distance before pixel +1. A fraction of 0 takes entry 63 and one of 63/64 takes entry 0, so
    // the index stays within the table.
    const Weights& weights = ScaleKernel()[kPhases - 1 - ((position >> 10) & (kPhases - 1))];
    std::array<int, 4> sums{};
    int weight = 0;
    for (int tap = 0; tap < 4; ++tap) {
        // Halved to 14 bits because 65535 times 32767 alone nearly fills an int, and up to four
        // products are added.
        weight += weights[tap] >> 1;
        const int64_t x = (position >> 16) - 1 + tap;
        // Past the right end no later tap takes over the weight, so the picture gives way to black
        // there.
        if (x < 1 || x >= source.Width()) continue;
        const auto taps = source.Pixel(static_cast<int>(x));
        for (size_t c = 0; c < pixel.size(); ++c) sums[c] += taps[c] * weight;
        weight = 0;
    }
    for (size_t c = 0; c < pixel.size(); ++c) {
        pixel[c] = SaturateSample<Sample>(std::max(sums[c] >> 14, 0));
    }
}

int64_t ToFixedPoint(float pixels) {
    // Converting NaN to an integer is undefined, and std::clamp would let it through. The limit of
    // 2^24 pixels becomes 2^40, which leaves room in 64 bits for the multiples of the step that
    // FrameRow adds.
    if (std::isnan(pixels)) return 0;
    return static_cast<int64_t>(std::clamp<float>(pixels, -kFarAway, kFarAway) * 65536);
}

template <typename Sample, typename MakeSteps>
void FrameRow(EyeRow<Sample> row, std::vector<Sample>& scratch, int height, int y,
              const RowFraming& framing, MakeSteps makeSteps) {
    // Mirroring precedes the copy, so that `source` holds the mirrored row and offsets count in
    // the mirrored picture.
    if (framing.mirror) Mirror(row);
    scratch.assign(row.samples.begin(), row.samples.end());
    const EyeRow<const Sample> source{scratch, row.channels};

    const int width = row.Width();
    const auto pixels = static_cast<float>(width);
    const float scale = UsableScale(framing.eye == 0 ? framing.scale / (1 + framing.tilt)
                                                     : framing.scale * (1 + framing.tilt));
    const float shear =
        framing.rotation * (static_cast<float>(y) / static_cast<float>(height) - 0.5F);
    // The source position of the left edge, in fractions of the row. Scaling keeps the middle in
    // place: a scale of 2 alone starts at 0.25 and spans half the row. The shear is 0 at mid
    // height, so the rows lean about the centre.
    float position = 0.5F - 1 / (2 * scale) - framing.offset + shear / scale;

    if (framing.profile.stretch == 1) {
        const int64_t start = ToFixedPoint(position * pixels);
        const int64_t step = ToFixedPoint(1 / scale);
        for (int x = 0; x < width; ++x) SamplePixel(source, start + x * step, row.Pixel(x));
        return;
    }
    const float step = 1 / (scale * pixels);
    // A stretch of 1.5 halves the step at the centre, which shows it twice as large.
    const float centreStep = step * (2 - framing.profile.stretch);
    const StepProfile steps = makeSteps(width, step, centreStep, framing.profile);
    for (int x = 0; x < width; ++x) {
        position += steps.At(x);
        SamplePixel(source, ToFixedPoint(position * pixels), row.Pixel(x));
    }
}

template <typename Sample>
void ShiftRow(EyeRow<Sample> row, std::vector<Sample>& scratch, float offset, bool mirror) {
    if (mirror) Mirror(row);
    const Shift shift = SplitShift(offset, row.Width());
    // Without this return, a move by nothing would still go through the filter and turn a signed
    // 8192 into 8190. Any mirroring is already done.
    if (shift.pixels == 0 && shift.phase == 0) return;

    scratch.assign(row.samples.begin(), row.samples.end());
    const Weights& weights = ShiftKernel()[shift.phase];
    const auto count = static_cast<int>(scratch.size());
    for (int i = 0; i < count; ++i) {
        std::array<Sample, 4> taps{};
        for (int tap = 0; tap < 4; ++tap) {
            // Tap 2 is the pixel `shift.pixels` to the left, and the position lies `phase` 64ths
            // before it. Moving 640 pixels by 1/256 is 2.5 pixels, shift 2 and phase 32, so pixel
            // 10 blends 6, 7, 8 and 9 around 7.5. Stepping by whole pixels keeps each tap in its
            // own channel.
            const int from = i + (tap - 2 - shift.pixels) * row.channels;
            if (from >= 0 && from < count) taps[tap] = scratch[from];
        }
        row.samples[i] = FilterTaps(taps, weights);
    }
}

struct StripTaps {
    int firstRow;
    Weights weights;
};

template <auto Filter, typename Sample, typename TapsOfRow>
void ResampleStrip(ColumnStrip<Sample> strip, std::vector<Sample>& scratch, TapsOfRow tapsOfRow) {
    // A copy of the strip, followed by a black row.
    const auto samples = static_cast<size_t>(strip.samples);
    scratch.resize(samples * (strip.rows + 1));
    // Taps outside the strip point to this row, which spares the inner loop a bounds test.
    for (size_t i = 0; i < samples; ++i) scratch[strip.rows * samples + i] = strip.black[i % 2];
    for (int y = 0; y < strip.rows; ++y) {
        std::copy_n(strip.first + y * strip.stride, samples, &scratch[y * samples]);
    }
    for (int y = 0; y < strip.rows; ++y) {
        const StripTaps taps = tapsOfRow(y);
        std::array<const Sample*, 4> rows;
        for (int tap = 0; tap < 4; ++tap) {
            const int row = taps.firstRow + tap;
            rows[tap] = &scratch[(row >= 0 && row < strip.rows ? row : strip.rows) * samples];
        }
        Sample* out = strip.first + y * strip.stride;
        for (size_t i = 0; i < samples; ++i) {
            out[i] = Filter({rows[0][i], rows[1][i], rows[2][i], rows[3][i]}, taps.weights);
        }
    }
}

template <auto Filter, typename Sample>
void ScaleStrip(ColumnStrip<Sample> strip, std::vector<Sample>& scratch, float offset,
                float scale) {
    const float step = 1 / UsableScale(scale);
    // The source row for output row 0, which keeps the middle in place: 100 rows at scale 2 start
    // at 25.
    const float start =
        (0.5F - step / 2 + offset) * static_cast<float>(strip.rows) - (strip.stride < 0 ? step : 0);
    ResampleStrip<Filter>(strip, scratch, [&](int y) {
        const float position = start + static_cast<float>(y) * step;
        // Position 25.5 is 1632 phases, row 25 with 32 left over, which gives taps from row 24 on
        // and entry 31.
        const int phases = TruncateInto(position * kPhases, -kFarAway, kFarAway);
        return StripTaps{phases / kPhases - 1,
                         ScaleKernel()[kPhases - 1 - (phases & (kPhases - 1))]};
    });
}

}  // namespace

const ResampleKernel& ShiftKernel() {
    static const ResampleKernel kernel = [] {
        ResampleKernel made = MakeKernel(128);
        // Truncation leaves this entry lopsided, with 18688 and 18176 in the middle. Their mean,
        // 18432, makes a half-pixel move symmetrical and keeps the sum.
        Weights& halfway = made[kPhases / 2];
        halfway[1] = halfway[2] = (halfway[1] + halfway[2]) / 2;
        return made;
    }();
    return kernel;
}

const ResampleKernel& ScaleKernel() {
    static const ResampleKernel kernel = MakeKernel(1);
    return kernel;
}

template <typename Sample>
void FrameEyeRow(std::span<Sample> row, std::vector<Sample>& scratch, int height, int y,
                 const RowFraming& framing) {
    FrameRow<Sample>({row, 3}, scratch, height, y, framing, StepsAroundZone);
}

template <typename Sample>
void FrameEyeRowAlpha(std::span<Sample> row, std::vector<Sample>& scratch, int height, int y,
                      const RowFraming& framing) {
    FrameRow<Sample>({row, 4}, scratch, height, y, framing, StepsAroundMiddle);
}

template <typename Sample>
void ShiftEyeRow(std::span<Sample> row, std::vector<Sample>& scratch, float offset, bool mirror) {
    ShiftRow<Sample>({row, 3}, scratch, offset, mirror);
}

template <typename Sample>
void ShiftEyeRowAlpha(std::span<Sample> row, std::vector<Sample>& scratch, float offset,
                      bool mirror) {
    ShiftRow<Sample>({row, 4}, scratch, offset, mirror);
}

template <typename Sample>
void ResampleRowShift(ColumnStrip<Sample> strip, std::vector<Sample>& scratch, float offset) {
    const Shift shift = SplitShift(offset, strip.rows);
    Weights weights = ShiftKernel()[shift.phase];
    // Moving up reads `phase` 64ths after a row, where the table counts them before pixel +1;
    // reversing turns one into the other. Phase 0 then puts its weight on the second tap, row y +
    // pixels.
    std::ranges::reverse(weights);
    ResampleStrip<FilterTaps<Sample>>(strip, scratch, [&](int y) {
        return StripTaps{y + shift.pixels - 1, weights};
    });
}

template <typename Sample>
void ResampleRowScale(ColumnStrip<Sample> strip, std::vector<Sample>& scratch, float offset,
                      float scale) {
    ScaleStrip<FilterTaps<Sample>>(strip, scratch, offset, scale);
}

template <typename Sample>
void ResampleRowScaleVarying(ColumnStrip<Sample> strip, std::vector<Sample>& scratch, float offset,
                             float scale) {
    if constexpr (std::is_same_v<Sample, uint8_t>) {
        if (strip.samples == 3) {
            return ScaleStrip<FilterBytesExactly>(strip, scratch, offset, scale);
        }
    }
    ResampleRowScale(strip, scratch, offset, scale);
}

template <typename Sample>
void MaskEyeRowEdge(EyeRow<Sample> row, RowSide side, float fraction) {
    const int width = row.Width();
    const bool fromLeft = (side == RowSide::Left) != (fraction < 0);
    const auto pixel = [&](int inwards) {
        return row.Pixel(fromLeft ? inwards : width - 1 - inwards);
    };

    // A quarter of ten pixels covers 2.5, so two turn black and the third keeps half its value.
    // Alpha, if the row has it, is darkened too.
    const float covered = std::abs(fraction) * static_cast<float>(width);
    const int black = TruncateInto(covered, 0, width);
    for (int x = 0; x < black; ++x) std::ranges::fill(pixel(x), 0);
    // The first test keeps the soft pixel from falling outside a row that is black throughout; the
    // second is written so that NaN returns as well.
    if (black == width || !(covered > 0)) return;
    const float kept = 1 - (covered - static_cast<float>(black));
    for (Sample& sample : pixel(black)) sample = static_cast<Sample>(sample * kept);
}

template <typename Sample>
void AverageRows(const Sample* a, const Sample* b, std::span<Sample> mean) {
    // Halving before adding drops both low bits, so 3 and 5 give 3.
    for (size_t i = 0; i < mean.size(); ++i) {
        mean[i] = static_cast<Sample>((a[i] >> 1) + (b[i] >> 1));
    }
}

// The templates are defined in this source, so other sources can link only the sample types listed
// here.
template void FrameEyeRow(std::span<int16_t>, std::vector<int16_t>&, int, int, const RowFraming&);
template void FrameEyeRowAlpha(std::span<int16_t>, std::vector<int16_t>&, int, int,
                               const RowFraming&);
template void ShiftEyeRow(std::span<int16_t>, std::vector<int16_t>&, float, bool);
template void ShiftEyeRowAlpha(std::span<int16_t>, std::vector<int16_t>&, float, bool);
template void MaskEyeRowEdge(EyeRow<int16_t>, RowSide, float);
template void AverageRows(const int16_t*, const int16_t*, std::span<int16_t>);

template void FrameEyeRow(std::span<uint16_t>, std::vector<uint16_t>&, int, int, const RowFraming&);
template void FrameEyeRowAlpha(std::span<uint16_t>, std::vector<uint16_t>&, int, int,
                               const RowFraming&);
template void ShiftEyeRow(std::span<uint16_t>, std::vector<uint16_t>&, float, bool);
template void ShiftEyeRowAlpha(std::span<uint16_t>, std::vector<uint16_t>&, float, bool);
template void MaskEyeRowEdge(EyeRow<uint16_t>, RowSide, float);
template void AverageRows(const uint16_t*, const uint16_t*, std::span<uint16_t>);

template void ResampleRowShift(ColumnStrip<uint8_t>, std::vector<uint8_t>&, float);
template void ResampleRowShift(ColumnStrip<int16_t>, std::vector<int16_t>&, float);
template void ResampleRowShift(ColumnStrip<uint16_t>, std::vector<uint16_t>&, float);
template void ResampleRowScale(ColumnStrip<uint8_t>, std::vector<uint8_t>&, float, float);
template void ResampleRowScale(ColumnStrip<int16_t>, std::vector<int16_t>&, float, float);
template void ResampleRowScale(ColumnStrip<uint16_t>, std::vector<uint16_t>&, float, float);
template void ResampleRowScaleVarying(ColumnStrip<uint8_t>, std::vector<uint8_t>&, float, float);
template void ResampleRowScaleVarying(ColumnStrip<int16_t>, std::vector<int16_t>&, float, float);
template void ResampleRowScaleVarying(ColumnStrip<uint16_t>, std::vector<uint16_t>&, float, float);

}  // namespace ZARN::Codec
