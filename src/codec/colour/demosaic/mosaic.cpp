/*
 * Rebuilds a sensor mosaic from planes of green levels and colour differences, then tames stray
 * green sites in it. For each cell, RebuildBayerRow computes the four colours and lays them out by
 * phase through one table of places. ClampBayerRowOutliers works in place on the result and reads
 * two rows above and below its own, so those rows must have been rebuilt before it runs.
 */
#include <algorithm>
#include <cstdlib>
#include <initializer_list>

#include "codec/colour/demosaic/demosaic.h"
#include "codec/colour/parameters/numeric.h"

namespace ZARN::Codec {
namespace {

/// Where a cell's red, first green, second green and blue sites lie, by phase.
constexpr std::array<std::array<int, 4>, 4> kSitePlaces = {
    {{0, 1, 2, 3}, {1, 0, 3, 2}, {2, 0, 3, 1}, {3, 1, 2, 0}}};

// Red and blue are the green level plus twice their difference; the two greens lie one difference
// above and below it. A level of 10000 with 33000 in the red plane gives 10000 + 2 * 232 = 10464.
// Dropping two bits leaves each site a multiple of 4, so the lowest bit is free for ClampOutlier's
// mark.
template <int DroppedBits>
MosaicCell RebuildCell(const CellPlanes& planes, size_t x) {
    const int green = planes[0][x] >> DroppedBits;
    const auto site = [&](int plane, int gain) {
        const int difference = (planes[plane][x] - 32768) >> DroppedBits;
        const int level = std::clamp(green + gain * difference, 0, UINT16_MAX >> DroppedBits);
        return static_cast<uint16_t>(level << DroppedBits);
    };
    return {site(1, 2), site(3, 1), site(3, -1), site(2, 2)};
}

/// Differences from this size on are detail, not noise.
constexpr int kQuietBits = 11;
constexpr int kQuiet = 1 << kQuietBits;

struct Range {
    int low, high;

    void Include(std::initializer_list<int> values) {
        low = std::min(low, std::min(values));
        high = std::max(high, std::max(values));
    }

    void IncludeUncorrected(std::initializer_list<int> values) {
        for (const int value : values) {
            if (value % 2 == 0) Include({value});
        }
    }

    bool IsQuiet() const { return high - low < kQuiet; }
};

void ClampOutlier(uint16_t* site, ptrdiff_t stride) {
    const auto at = [&](int dx, int dy) -> int { return site[dy * stride + dx]; };
    const int own = *site;

    // The range starts from a site below, which has not been visited yet and so cannot carry a
    // mark. Of the sites above, marked ones are left out.
    Range near{at(-1, 1), at(-1, 1)};
    near.Include({at(1, 1)});
    near.IncludeUncorrected({at(-1, -1), at(1, -1)});
    // How far the site lies outside its neighbours' range; 0 or less means inside, and nothing is
    // changed.
    const int excess = std::max(own - near.high, near.low - own);
    if (!near.IsQuiet() || excess <= 0 || excess >= kQuiet) return;

    Range wide{own, own};
    wide.IncludeUncorrected({at(-2, -2), at(0, -2), at(2, -2), at(-2, 0)});
    wide.Include({at(-2, 2), at(0, 2), at(2, 2), at(2, 0)});
    if (!wide.IsQuiet()) return;
    // A step in the colours above and below, or left and right, points to a real edge, so the site
    // is kept.
    if (std::abs(at(0, 1) - at(0, -1)) >= kQuiet || std::abs(at(1, 0) - at(-1, 0)) >= kQuiet) {
        return;
    }

    // The further out a site lies, the more of it is kept, so the correction fades out towards the
    // threshold. With neighbours at 10000 and the site at 11024, the excess is 1024, 512 of 2048
    // parts are kept, and 10256 is stored as 10257.
    const int kept = (excess * excess) >> kQuietBits;
    const int middle = (near.high + near.low) >> 1;
    *site = SaturateSample<uint16_t>((middle * (kQuiet - kept) + kept * own) >> kQuietBits) | 1;
}

}  // namespace

MosaicCell CellFromPlanes(const CellPlanes& planes, size_t x) {
    return RebuildCell<0>(planes, x);
}

MosaicCell CoarseCellFromPlanes(const CellPlanes& planes, size_t x) {
    return x < planes[0].size() / 8 * 8 ? RebuildCell<2>(planes, x) : RebuildCell<0>(planes, x);
}

std::array<uint16_t, 4> ArrangeCell(const MosaicCell& cell, MosaicPhase phase) {
    const auto& places = kSitePlaces[static_cast<size_t>(phase)];
    std::array<uint16_t, 4> sites{};
    sites[places[0]] = cell.red;
    sites[places[1]] = cell.firstGreen;
    sites[places[2]] = cell.secondGreen;
    sites[places[3]] = cell.blue;
    return sites;
}

MosaicCell CellFromSites(const std::array<uint16_t, 4>& sites, MosaicPhase phase) {
    const auto& places = kSitePlaces[static_cast<size_t>(phase)];
    return {sites[places[0]], sites[places[1]], sites[places[2]], sites[places[3]]};
}

void RebuildBayerRow(const CellPlanes& planes, const BayerMosaic& mosaic, int cellRow) {
    if (!IsValid(mosaic.phase)) return;
    uint16_t* upper = mosaic.Row(2 * cellRow);
    uint16_t* lower = mosaic.Row(2 * cellRow + 1);
    for (int x = 0; x < mosaic.width; x += 2) {
        const auto sites = ArrangeCell(CoarseCellFromPlanes(planes, x / 2), mosaic.phase);
        std::copy_n(sites.begin(), 2, upper + x);
        std::copy_n(sites.begin() + 2, 2, lower + x);
    }
}

void ClampBayerRowOutliers(const BayerMosaic& mosaic, int cellRow) {
    if (!IsValid(mosaic.phase)) return;
    // Only the greens between blue sites are corrected.
    const int bluePlace = kSitePlaces[static_cast<size_t>(mosaic.phase)][3];
    // The row that holds blue: with blue in the lower half of the cell it is that of the cell row
    // above. For cell row 3 this is row 5 with Rggb and row 6 with Bggr.
    const int y = 2 * cellRow - bluePlace / 2;
    if (y <= 2 || y + 2 >= mosaic.height) return;
    for (int cell = 0; cell < mosaic.width / 2 - 4; ++cell) {
        ClampOutlier(mosaic.Row(y) + bluePlace % 2 + 3 + 2 * cell, mosaic.width);
    }
}

}  // namespace ZARN::Codec
