/*
 * Holds the filters of the picture: sharpening or blurring along a row in place, the same across a
 * window of rows, and a vignette. A negative amount blurs and any other sharpens, while the
 * resolution and the mix mode decide how many taps are used. Amounts become symmetric kernels,
 * which FilterPixel applies horizontally in integers and FilterColumns vertically in floating
 * point. The vignette is separate and works on pairs of pixels from the edges inwards.
 */
#include "codec/colour/framing/filters.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "codec/colour/parameters/numeric.h"

namespace ZARN::Codec {
namespace {

constexpr int kColours = 3;
// Integer weights are fractions of 4096, and the shift takes that factor out of the sum again.
constexpr int kKernelShift = 12;
constexpr int kKernelUnit = 1 << kKernelShift;
constexpr int kSharpestStep = 5;
constexpr int kWidestBlurStep = 4;

// The names fit the sharpening kernels. Blurs reach further: two pixels each way for Three, and up
// to four for Five.
enum class Taps { One, Three, Five };

Taps HorizontalTaps(DecodedResolution resolution) {
    using enum DecodedResolution;
    switch (resolution) {
        case Full:
        case BayerFull:
        case HalfHeight: return Taps::Five;
        case Half:
        case BayerMosaic:
        case BayerHalfWidth:
        case HalfWidth: return Taps::Three;
        default: return Taps::One;
    }
}

Taps VerticalTaps(DecodedResolution resolution, ChannelMixMode mixMode) {
    Taps taps = HorizontalTaps(resolution);
    // The two directions differ when only one of them is halved: HalfWidth still has all its rows,
    // and HalfHeight has lost half of them.
    if (resolution == DecodedResolution::HalfWidth) taps = Taps::Five;
    if (resolution == DecodedResolution::HalfHeight) taps = Taps::Three;
    if (!HalvesHeight(mixMode)) return taps;
    // A mode that halves the height takes the filter one size down, so Three becomes One, which
    // leaves the rows as they are.
    return taps == Taps::Five ? Taps::Three : Taps::One;
}

/// A symmetric kernel: the weight of each distance from the centre.
template <typename Weight>
struct Kernel {
    // The centre counts once and every other weight twice, so a kernel keeps brightness when the
    // centre plus twice the rest makes one unit.
    int reach;
    std::array<Weight, kVerticalReach + 1> weights;
};

/// An amount as a whole number of steps and the way to the next.
struct Steps {
    int whole;
    float fraction;

    Steps(float amount, int perUnit) {
        const float scaled = std::abs(amount) * static_cast<float>(perUnit);
        // An amount of 0.5 at 5 steps per unit gives 2.5, so whole is 2 and fraction is 0.5.
        whole = TruncateInto(scaled, 0, INT16_MAX);
        fraction = whole < INT16_MAX && scaled > 0 ? scaled - static_cast<float>(whole) : 0;
    }

    int Fraction256() const { return static_cast<int>(fraction * 256); }
};

/// Sharpening runs through six kernels, given in sixteenths. `unit` is the fraction's full scale,
/// so the weights add up to 16 `unit`.
template <typename Weight>
Kernel<Weight> SharpenKernel(Taps taps, int step, Weight fraction, Weight unit) {
    using Stops = std::array<int8_t, 7>;
    // Each weight is interpolated between the stops at `step` and `step + 1`, so `step` may be at
    // most 5. For three taps, step 2 with a fraction of 128 out of 256 gives a neighbour weight of
    // -768 and a centre of 5632, together 4096.
    constexpr Stops kNegativeLobe = {0, -1, -2, -4, -8, -8, -8};
    constexpr Stops kPositiveLobe = {0, 4, 4, 4, 8, 0, 0};
    const auto between = [&](const Stops& stops) {
        return stops[step] * (unit - fraction) + stops[step + 1] * fraction;
    };
    const Weight negative = between(kNegativeLobe);
    if (taps == Taps::Three) return {1, {16 * unit - 2 * negative, negative}};
    const Weight positive = between(kPositiveLobe);
    return {2, {16 * unit - 2 * (negative + positive), positive, negative}};
}

Steps BlurSteps(float amount) {
    Steps steps(amount, kWidestBlurStep);
    // An amount of -1 gives exactly 4 steps. Treating that as 3 steps and a full fraction keeps
    // the reach, which is one more than the whole steps, at 4.
    if (steps.whole == kWidestBlurStep) steps.whole = kWidestBlurStep - 1, steps.fraction = 1;
    return steps;
}

template <typename Weight>
Kernel<Weight> BoxKernel(int reach, Weight inside, Weight rim) {
    Kernel<Weight> kernel{reach, {}};
    std::fill_n(kernel.weights.begin(), reach, inside);
    kernel.weights[reach] = rim;
    return kernel;
}

Kernel<int> HorizontalBlurKernel(Taps taps, float amount) {
    if (taps == Taps::Three) {
        // Whole amounts count as 256, not as 0.
        const int f = TruncateInto((-amount - std::trunc(-0.999F * amount)) * 256, 0, 256);
        // At f = 128 the weights are 2560, 512 and 256, and 2560 + 2 * 768 is 4096 again.
        return {2, {kKernelUnit - 12 * f, 4 * f, 2 * f}};
    }
    const Steps steps = BlurSteps(amount);
    const int f = steps.Fraction256();
    if (steps.whole > kWidestBlurStep) return {0, {kKernelUnit}};
    // At its far end this meets the next case: f = 256 would give 2048 and 1024, just what one
    // whole step starts with.
    if (steps.whole == 0) return {2, {kKernelUnit - 8 * f, 4 * f, 0}};
    if (steps.whole == 1) return {2, {kKernelUnit / 2 - 4 * f, kKernelUnit / 4, 2 * f}};
    const int reach = steps.whole + 1;
    const int rim = kKernelUnit / (2 * reach + 1) * f / 256;
    // The rim fades in as the box widens. At -1 the rim is 455 and so is the inside, a flat box of
    // nine pixels. The divisions round down, so the sum of 4095 falls just short of the unit and
    // cannot brighten the picture.
    return BoxKernel(reach, (kKernelUnit - 2 * rim) / (2 * reach - 1), rim);
}

Kernel<float> VerticalKernel(Taps taps, float amount, bool nearEdge) {
    if (taps == Taps::One) return {0, {1}};
    if (!(amount < 0)) {
        const Steps steps(amount, kSharpestStep);
        // Both the fraction and the unit are divided by 16, so that the weights add up to 1.
        return SharpenKernel(taps, steps.whole > kSharpestStep ? 0 : steps.whole,
                             steps.fraction / 16, 1.0F / 16);
    }
    if (taps == Taps::Three) {
        const float t = std::min(-amount, 1.0F);
        return {2, {1 - 3 * t / 4, t / 4, t / 8}};
    }
    const Steps steps = BlurSteps(amount);
    const float f = steps.fraction;
    if (steps.whole == 0 || steps.whole > kWidestBlurStep) return {1, {1 - f / 2, f / 4}};
    if (steps.whole == 1) return {2, {0.5F - f / 4, 0.25F, f / 8}};
    // Close to an edge, the centre row replaces those outside the view. A box of five rows uses
    // fewer of these than the wider ones below.
    if (nearEdge) return BoxKernel(2, 0.2F, 0.2F);
    const int reach = steps.whole + 1;
    const float rim = f / static_cast<float>(2 * reach + 1);
    return BoxKernel(reach, (1 - 2 * rim) / static_cast<float>(2 * reach - 1), rim);
}

/// Filters the colours of pixel `x` of `source` into `pixel`, which may be that pixel itself.
template <typename Sample>
void FilterPixel(EyeRow<Sample> source, int x, const Kernel<int>& kernel, std::span<Sample> pixel) {
    // Only the colours are written, so alpha stays as it is in `pixel`. Each colour is stored
    // after its own sum is complete, which is what lets source and target be the same pixel.
    for (int c = 0; c < kColours; ++c) {
        // An int is wide enough: the heaviest centre weight is 8192, which with a sample of 65535
        // gives 536,862,720.
        int sum = source.Pixel(x)[c] * kernel.weights[0];
        for (int d = 1; d <= kernel.reach; ++d) {
            sum += (source.Pixel(x - d)[c] + source.Pixel(x + d)[c]) * kernel.weights[d];
        }
        pixel[c] = SaturateSample<Sample>(sum >> kKernelShift);
    }
}

template <typename Sample>
void RaiseToBlack(std::span<Sample> pixel) {
    // Signed samples can lie below black; for unsigned ones this changes nothing.
    for (Sample& colour : pixel.first(kColours)) colour = std::max<Sample>(colour, 0);
}

/// Each pixel sees its left neighbour already sharpened.
template <typename Sample>
void SharpenThreeTaps(EyeRow<Sample> row, const Kernel<int>& kernel) {
    for (int x = 1; x < row.Width() - 1; ++x) {
        // The right neighbour is raised just before it is first read, so this must come ahead of
        // the filter.
        RaiseToBlack(row.Pixel(x + 1));
        FilterPixel(row, x, kernel, row.Pixel(x));
    }
}

template <typename Sample>
void SharpenFiveTaps(EyeRow<Sample> row, EyeRow<Sample> before, const Kernel<int>& kernel) {
    constexpr Kernel<int> kSmooth = {1, {kKernelUnit / 2, kKernelUnit / 4}};
    const int width = row.Width();
    if (width < 4) return;
    for (int x = 4; x < width; ++x) {
        RaiseToBlack(before.Pixel(x));
        // The filter reads only `before`, and overwrites this row except for its first and last
        // pixels. Raising here is what clears the last one of negative colours.
        RaiseToBlack(row.Pixel(x));
    }
    for (int x = 1; x < width - 1; ++x) {
        // The five-tap kernel would reach outside the row at the second pixel from either end, so
        // those two get a kernel of reach 1.
        FilterPixel(before, x, x == 1 || x == width - 2 ? kSmooth : kernel, row.Pixel(x));
    }
}

/// The left margin repeats the first blurred pixel; one twice as wide on the right stays sharp.
template <typename Sample>
void Blur(EyeRow<Sample> row, EyeRow<Sample> before, const Kernel<int>& kernel) {
    const int reach = kernel.reach;
    // A narrower row stays sharp; this also keeps the reads below within the row.
    if (row.Width() < 3 * reach) return;
    for (int x = 0; x < row.Width() - 2 * reach; ++x) {
        const int from = std::max(x, reach);
        // Copies the whole pixel first because FilterPixel leaves alpha out. With a reach of 4 and
        // a width of 1920, pixels 0 to 3 repeat pixel 4, and 1912 to 1919 are not touched.
        std::ranges::copy(before.Pixel(from), row.Pixel(x).begin());
        FilterPixel(before, from, kernel, row.Pixel(x));
    }
}

/// `light` scales the square of each sample, which stands in for linear light.
template <typename Sample>
void Darken(std::span<Sample> pixel, float light) {
    for (Sample& sample : pixel) {
        const auto value = static_cast<float>(sample);
        const int level =
            TruncateInto(std::sqrt(value * value * light), 0, std::numeric_limits<Sample>::max());
        // Squaring loses the sign, so it is put back here: with a light of 0.25, 1000 becomes 500
        // and -1000 becomes -500.
        sample = static_cast<Sample>(value < 0 ? -level : level);
    }
}

void FilterColumns(const FilterWindow& rows, const Kernel<float>& kernel, std::span<int16_t> out) {
    // Sums are rounded at 16 bits below the point, and only then cut to a whole level.
    constexpr float kRounding = 0.5F / 65536;
    for (size_t i = 0; i < out.size(); ++i) {
        float sum = rows[kVerticalReach][i] * kernel.weights[0];
        for (int d = 1; d <= kernel.reach; ++d) {
            const int pair = rows[kVerticalReach - d][i] + rows[kVerticalReach + d][i];
            sum += static_cast<float>(pair) * kernel.weights[d];
        }
        // Floor rounds negative sums down as well, where the cast alone would round them towards
        // zero.
        out[i] = SaturateSample<int16_t>(static_cast<int>(std::floor(sum + kRounding)));
    }
}

}  // namespace

// An amount of 0 is not skipped: with five taps it still smooths the second pixel from either end
// and raises negative colours.
template <typename Sample>
void SharpenRowHorizontal(EyeRow<Sample> row, std::vector<Sample>& scratch, float amount,
                          DecodedResolution resolution) {
    const Taps taps = HorizontalTaps(resolution);
    if (taps == Taps::One) return;
    scratch.assign(row.samples.begin(), row.samples.end());
    const EyeRow<Sample> before{scratch, row.channels};
    if (amount < 0) return Blur(row, before, HorizontalBlurKernel(taps, amount));

    const Steps steps(amount, kSharpestStep);
    // Amounts above 1 sharpen no more than 1 does, as the last two stops of the kernel table are
    // equal.
    const Kernel<int> kernel =
        SharpenKernel(taps, std::min(steps.whole, kSharpestStep), steps.Fraction256(), 256);
    if (taps == Taps::Three) return SharpenThreeTaps(row, kernel);
    SharpenFiveTaps(row, before, kernel);
}

void SharpenRowsVertical(const FilterWindow& rows, bool nearEdge, int16_t* out, int width,
                         float amount, DecodedResolution resolution, ChannelMixMode mixMode) {
    FilterColumns(rows, VerticalKernel(VerticalTaps(resolution, mixMode), amount, nearEdge),
                  {out, out + kColours * width});
}

void SharpenRowsVerticalAlpha(const FilterWindow& rows, bool nearEdge, int16_t* out, int width,
                              float amount, DecodedResolution resolution, ChannelMixMode mixMode) {
    // The span covers four samples per pixel, so alpha is filtered here like the colours, unlike
    // in the horizontal filter.
    FilterColumns(rows, VerticalKernel(VerticalTaps(resolution, mixMode), amount, nearEdge),
                  {out, out + (kColours + 1) * width});
}

template <typename Sample>
void ApplyVignetteRow(EyeRow<Sample> row, int pictureWidth, int height, int y,
                      const Vignette& vignette) {
    // Rows with alpha are left unchanged.
    if (row.channels != kColours) return;
    const int width = row.Width();
    const float inner = vignette.inner * vignette.inner;
    const float outer = vignette.outer * vignette.outer;
    const int rowsAboveMiddle = height / 2 - y;
    const float dy = static_cast<float>(2 * rowsAboveMiddle) / static_cast<float>(pictureWidth);
    for (int x = 0; x < width / 2; ++x) {
        const float dx = static_cast<float>(2 * x) / static_cast<float>(width) - 1;
        const float distance = dx * dx + dy * dy;
        float light = vignette.gain;
        if (distance <= outer) {
            // Pixels are visited from both edges towards the middle, where the distance only
            // shrinks, so all that remain are inside the inner radius too.
            if (distance <= inner) return;
            // u runs from -1 at the outer radius to 1 at the inner one, and the next line bends
            // that into a share from 0 to 1. Halfway, a gain of 0.2 gives a light of 0.6. The
            // divisor is above 0, because this point is reached only with inner < distance <=
            // outer.
            const float u = 2 * ((outer - distance) / (outer - inner) - 0.5F);
            light += (u / (std::abs(u) + 1) + 0.5F) * (1 - vignette.gain);
        }
        Darken(row.Pixel(x), light);
        Darken(row.Pixel(width - 1 - x), light);
    }
}

// The templates are defined in this source file, so each sample type that others use has to be
// instantiated here or it will not link.
template void SharpenRowHorizontal(EyeRow<int16_t>, std::vector<int16_t>&, float,
                                   DecodedResolution);
template void ApplyVignetteRow(EyeRow<int16_t>, int, int, int, const Vignette&);
template void SharpenRowHorizontal(EyeRow<uint16_t>, std::vector<uint16_t>&, float,
                                   DecodedResolution);
template void ApplyVignetteRow(EyeRow<uint16_t>, int, int, int, const Vignette&);

}  // namespace ZARN::Codec
