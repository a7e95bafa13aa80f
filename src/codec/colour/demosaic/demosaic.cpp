/*
 * Turns one row of a Bayer mosaic into RGB pixels and smooths or sharpens rows of such pixels.
 * Both row functions hand a formula to DemosaicRow, which finds the kind of each site, lets the
 * formula make its colour and then filters the finished row in place. The adaptive formulas look
 * two sites away, so near the borders plain means replace them. The vertical filters are a
 * separate step: they read five rows that the caller has already made and write a sixth.
 */
#include "codec/colour/demosaic/demosaic.h"

#include <algorithm>
#include <cstdlib>
#include <utility>

#include "codec/colour/parameters/numeric.h"

namespace ZARN::Codec {
namespace {

constexpr int kColours = 3;

struct Colour {
    int red, green, blue;

    /// Red and blue play the same parts, so each formula is written for one and turned round.
    Colour Exchanged() const { return {blue, green, red}; }
};

enum class SiteKind { Red, GreenInRedRow, GreenInRedColumn, Blue };

// The place in the 2x2 cell, 0 to 3, is XORed with the phase, so the numeric order of both enums
// matters. With Grbg (1), the site at (0, 0) gives 0 ^ 1 = GreenInRedRow and the one at (1, 0)
// gives 1 ^ 1 = Red.
constexpr SiteKind KindOfSite(MosaicPhase phase, int x, int y) {
    return static_cast<SiteKind>((y % 2 * 2 + x % 2) ^ static_cast<int>(phase));
}

constexpr bool IsGreen(SiteKind kind) {
    return kind == SiteKind::GreenInRedRow || kind == SiteKind::GreenInRedColumn;
}

/// A site and its neighbours. Past a border the neighbour on the other side stands in, which turns
/// the mean of a pair into the one site that exists.
class Site {
public:
    // Mirroring needs at least two columns and two rows; in a mosaic one site high, both vertical
    // neighbours would lie outside.
    Site(const BayerMosaic& mosaic, int x, int y)
        : centre(mosaic.Row(y) + x),
          stride(mosaic.width),
          left(x == 0 ? 1 : -1),
          right(x == mosaic.width - 1 ? -1 : 1),
          up(y == 0 ? 1 : -1),
          down(y == mosaic.height - 1 ? -1 : 1) {}

    // Fixed offsets are not mirrored. A caller that passes 1 or 2 itself must stay that far from
    // the borders.
    int operator()(int dx, int dy) const { return centre[dy * stride + dx]; }
    int Own() const { return *centre; }

    bool InFirstColumn() const { return left > 0; }
    bool InLastColumn() const { return right < 0; }
    // The two steps agree only where one was mirrored: both are 1 in the first row and -1 in the
    // last.
    bool InBorderRow() const { return up == down; }
    bool InLastRow() const { return down < 0; }

    int SumAcross() const { return (*this)(left, 0) + (*this)(right, 0); }
    int SumAlong() const { return (*this)(0, up) + (*this)(0, down); }
    int SumDiagonal() const {
        return (*this)(left, up) + (*this)(right, up) + (*this)(left, down) + (*this)(right, down);
    }
    int InnerRightDiagonal() const { return (*this)(right, down); }

    int MeanAcross() const { return (SumAcross() + 1) >> 1; }
    int MeanAlong() const { return (SumAlong() + 1) >> 1; }
    // At a border the mirrored neighbour counts twice: in the top row the site below has half the
    // weight, and left and right a quarter each.
    int MeanCross() const { return (SumAcross() + SumAlong() + 2) >> 2; }
    int MeanDiagonal() const { return (SumDiagonal() + 2) >> 2; }

private:
    const uint16_t* centre;
    ptrdiff_t stride;
    int left, right, up, down;
};

/// From a site's colours as they would be in a row that holds red.
Colour InRowOf(SiteKind kind, const Colour& colour) {
    // The callers fill in red as if the row held it. A green site in a red column stands in a blue
    // row, so the mean of its left and right neighbours, passed as red, is really blue, and the
    // exchange puts it there.
    return kind == SiteKind::Red || kind == SiteKind::GreenInRedRow ? colour : colour.Exchanged();
}

Colour MeansAtGreenSite(const Site& site, SiteKind kind) {
    return InRowOf(kind, {site.MeanAcross(), site.Own(), site.MeanAlong()});
}

/// The green of a red or blue site, from the neighbours that the borders leave.
int MeanGreen(const Site& site, MosaicPhase phase) {
    // In the last column the left neighbour serves alone in the first and last rows, and with Grbg
    // in every row; elsewhere the sites above and below are averaged.
    if (site.InLastColumn()) {
        const bool fromLeft = site.InBorderRow() || phase == MosaicPhase::Grbg;
        return fromLeft ? site.MeanAcross() : site.MeanAlong();
    }
    if (site.InFirstColumn()) {
        // In a corner of the first column the mean of four comes down to the two neighbours that
        // exist. The bottom corner with Gbrg takes only the site above.
        const bool isCorner =
            site.InBorderRow() && !(site.InLastRow() && phase == MosaicPhase::Gbrg);
        return isCorner ? site.MeanCross() : site.MeanAlong();
    }
    return site.InBorderRow() ? site.MeanAcross() : site.MeanCross();
}

/// How far a colour is trusted against the correction from `guide`, a colour whose sites are known.
/// Gradients lose ten bits so that their squares fit.
int Trust(int base, int guideGradient, int ownGradient) {
    // The result grows where the guide changes and the colour itself does not. With base 2 and a
    // guide gradient of 8192, which becomes 8, an own gradient of 0 gives 2 * 64 / 2 + 2 = 66, and
    // one of 8192 gives 128 / 66 + 2 = 3. It never falls below the base, so Corrected does not
    // divide by zero.
    const int guide = std::abs(guideGradient) >> 10;
    const int own = std::abs(ownGradient) >> 10;
    return std::min(base, 4) * guide * guide / (own * own + 2) + base;
}

// The mean plus correction / (count * trust): a sum of 4000 over 4 sites with trust 2 and
// correction 800 gives 8800 / 8 = 1100 instead of 1000.
int Corrected(int sum, int count, int trust, int correction) {
    const int64_t weighted = int64_t{trust} * sum + correction;
    return SaturateSample<uint16_t>(weighted / (int64_t{count} * trust));
}

Colour InterpolateRedSite(const Site& p) {
    const int greenGradient = p(-1, 0) - p(1, 0);
    const int greenTrust = Trust(2, p(-2, 0) - p(2, 0), greenGradient);
    const int otherTrust = Trust(4, greenGradient, p(1, 1) - p(-1, -1));
    // Zero on a flat area, which leaves plain means. With 2000 here, 1000 at the four red sites
    // around it and 1000 at all greens and blues, it is 4000: green becomes (2 * 4000 + 4000) / 8
    // = 1500 and blue (4 * 4000 + 12000) / 16 = 1750.
    const int laplacian = 4 * p.Own() - p(-2, 0) - p(2, 0) - p(0, -2) - p(0, 2);
    return {p.Own(), Corrected(p.SumAcross() + p.SumAlong(), 4, greenTrust, laplacian),
            Corrected(p.SumDiagonal(), 4, otherTrust, 3 * laplacian)};
}

Colour InterpolateBlueSite(const Site& p) {
    return InterpolateRedSite(p).Exchanged();
}

/// The colour of the row, green, and the colour of the column.
Colour InterpolateGreenSite(const Site& p, int guide) {
    // Together with the far terms below, the weights add up to 0 (10 - 8 - 4 + 2), so a flat area
    // gets no correction.
    const int detail = 10 * p.Own() - 2 * p.SumDiagonal();
    const int farAcross = p(-2, 0) + p(2, 0);
    const int farAlong = p(0, -2) + p(0, 2);
    return {Corrected(p.SumAcross(), 2, Trust(8, guide, p(-1, 0) - p(1, 0)),
                      detail - 2 * farAcross + farAlong),
            p.Own(),
            Corrected(p.SumAlong(), 2, Trust(8, guide, p(0, -1) - p(0, 1)),
                      detail - 2 * farAlong + farAcross)};
}

Colour InterpolateGreenSiteRedRow(const Site& p) {
    return InterpolateGreenSite(p, p(-2, 0) - p(2, 0));
}

// Red lies above and below this site, so the guide runs down the column. The row's colour is blue
// here, and the exchange brings the result back to RGB order.
Colour InterpolateGreenSiteRedColumn(const Site& p) {
    return InterpolateGreenSite(p, p(0, -2) - p(0, 2)).Exchanged();
}

Colour InterpolateSite(const Site& site, SiteKind kind) {
    switch (kind) {
        case SiteKind::Red: return InterpolateRedSite(site);
        case SiteKind::GreenInRedRow: return InterpolateGreenSiteRedRow(site);
        case SiteKind::GreenInRedColumn: return InterpolateGreenSiteRedColumn(site);
        default: return InterpolateBlueSite(site);
    }
}

/// Makes a pixel of every `step`th site of row `y` with `interpolate(site, kind, x)`.
template <typename Interpolate>
void DemosaicRow(const BayerMosaic& mosaic, int y, int step, std::span<uint16_t> rgb,
                 DemosaicFilter filter, Interpolate interpolate) {
    if (!IsValid(mosaic.phase)) return;
    uint16_t* pixel = rgb.data();
    for (int x = 0; x < mosaic.width; x += step, pixel += kColours) {
        const Colour colour = interpolate(Site(mosaic, x, y), KindOfSite(mosaic.phase, x, y), x);
        pixel[0] = static_cast<uint16_t>(colour.red);
        pixel[1] = static_cast<uint16_t>(colour.green);
        pixel[2] = static_cast<uint16_t>(colour.blue);
    }
    // Only the pixels just written are filtered, even if the caller's buffer is longer.
    const std::span<uint16_t> row(rgb.data(), pixel);
    if (filter == DemosaicFilter::Smooth) SmoothRgbRow(row);
    if (filter >= DemosaicFilter::Strong && filter <= DemosaicFilter::Mild) {
        SharpenRgbRow(row, filter);
    }
}

/// The kernel (-1, inner, centre, inner, -1) / 2^shift.
struct SharpenTaps {
    int inner, centre, shift;
};

// The taps of each kernel add up to 2^shift, for instance -1 + 4 + 10 + 4 - 1 = 16, so flat areas
// keep their level.
SharpenTaps TapsOf(DemosaicFilter strength) {
    if (strength == DemosaicFilter::Strong) return {4, 10, 4};
    if (strength == DemosaicFilter::Medium) return {2, 6, 3};
    return {1, 4, 2};
}

/// Replaces all but the end pixels by `filter(x, second previous, previous, sample pointer)`, where
/// the two earlier values are the unfiltered ones.
template <typename Filter>
void FilterInnerPixels(std::span<uint16_t> rgb, Filter filter) {
    const auto width = static_cast<int>(rgb.size() / kColours);
    for (int c = 0; c < kColours && width > 2; ++c) {
        // Pixel 1 has no second previous one. The filter gets 0 there and must not use it.
        int earlier = 0;
        int previous = rgb[c];
        for (int x = 1; x < width - 1; ++x) {
            uint16_t* own = &rgb[x * kColours + c];
            const int filtered = filter(x, earlier, previous, own);
            // The unfiltered value is saved before it is overwritten, since the next two pixels
            // still need it.
            earlier = std::exchange(previous, *own);
            *own = SaturateSample<uint16_t>(filtered);
        }
    }
}

int Smoothed(int previous, const uint16_t* own) {
    return (previous + 2 * own[0] + own[kColours]) >> 2;
}

}  // namespace

void DemosaicRowAdaptive(const BayerMosaic& mosaic, int y, std::span<uint16_t> rgb, bool adaptive,
                         DemosaicFilter filter) {
    // The edge-following formulas read two sites in each direction, so the two outermost rows and
    // columns use means.
    const bool followEdges = adaptive && y >= 2 && y < mosaic.height - 2;
    DemosaicRow(mosaic, y, 1, rgb, filter, [&](const Site& site, SiteKind kind, int x) {
        if (followEdges && x >= 2 && x < mosaic.width - 2) return InterpolateSite(site, kind);
        if (IsGreen(kind)) return MeansAtGreenSite(site, kind);
        return InRowOf(kind, {site.Own(), MeanGreen(site, mosaic.phase), site.MeanDiagonal()});
    });
}

void DemosaicRowBilinear(const BayerMosaic& mosaic, int y, std::span<uint16_t> rgb,
                         DemosaicFilter filter) {
    // An even column is never the last one, as the width is even, so the site to the right always
    // exists. In a border row the diagonal sites that exist lie on one side only, and the right
    // one is taken.
    DemosaicRow(mosaic, y, 2, rgb, filter, [](const Site& site, SiteKind kind, int) {
        if (IsGreen(kind)) return MeansAtGreenSite(site, kind);
        return InRowOf(kind,
                       {site.Own(), site.MeanAcross(),
                        site.InBorderRow() ? site.InnerRightDiagonal() : site.MeanDiagonal()});
    });
}

void SmoothRgbRow(std::span<uint16_t> rgb) {
    FilterInnerPixels(
        rgb, [](int, int, int previous, const uint16_t* own) { return Smoothed(previous, own); });
}

void SharpenRgbRow(std::span<uint16_t> rgb, DemosaicFilter strength) {
    const SharpenTaps taps = TapsOf(strength);
    const auto width = static_cast<int>(rgb.size() / kColours);
    FilterInnerPixels(rgb, [&](int x, int earlier, int previous, const uint16_t* own) {
        // The five taps would reach past the row at these two pixels, so three taps smooth them
        // instead.
        if (x == 1 || x == width - 2) return Smoothed(previous, own);
        const int near = (previous + own[kColours]) * taps.inner + own[0] * taps.centre;
        return (near - earlier - own[2 * kColours]) >> taps.shift;
    });
}

// Each sample is quartered before it is added, so the sum stays within 16 bits; full scale comes
// out as 4 * 16383 = 65532. The outer two rows are not read.
void BlendRowTriplesVertical(const RowQuintet& rows, std::span<uint16_t> out) {
    for (size_t i = 0; i < out.size(); ++i) {
        out[i] =
            static_cast<uint16_t>((rows[1][i] >> 2) + 2 * (rows[2][i] >> 2) + (rows[3][i] >> 2));
    }
}

void SharpenRowTriplesVertical(const RowQuintet& rows, std::span<uint16_t> out,
                               DemosaicFilter strength) {
    // The strong kernel is halved, and its outer taps with it, so that all sums fit 16 bits.
    const int halved = strength == DemosaicFilter::Strong ? 1 : 0;
    const SharpenTaps taps = TapsOf(strength);
    // One bit more than the kernel needs is shifted out here and put back by the last shift. For a
    // flat 16000 with the strong kernel, samples become 1000, the peak 5000 - 500 - 500 = 4000,
    // the sum 4000 + 2 * 2000 = 8000 and the result 16000.
    const int headroom = taps.shift - halved + 1;
    for (size_t i = 0; i < out.size(); ++i) {
        const auto at = [&](int row) { return rows[row][i] >> headroom; };
        const int peak = (taps.centre >> halved) * at(2) - (at(0) >> halved) - (at(4) >> halved);
        const int sum = std::max(peak, 0) + (taps.inner >> halved) * (at(1) + at(3));
        out[i] = SaturateSample<uint16_t>(sum << 1);
    }
}

}  // namespace ZARN::Codec
