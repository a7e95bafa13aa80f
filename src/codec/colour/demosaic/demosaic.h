// From the four half-size planes of a Bayer sample to the sensor's mosaic, and from there to RGB.
// All samples are unsigned and full scale. The functions keep no state.
#pragma once

#include <array>
#include <cstdint>
#include <span>

namespace ZARN::Codec {

/// The colours of a 2x2 cell, row by row.
enum class MosaicPhase : uint8_t { Rggb = 0, Grbg = 1, Gbrg = 2, Bggr = 3 };

constexpr bool IsValid(MosaicPhase phase) {
    return phase <= MosaicPhase::Bggr;
}

/// One row of cells: the green level, then the red, blue and green differences around 32768.
using CellPlanes = std::array<std::span<const uint16_t>, 4>;

struct MosaicCell {
    uint16_t red, firstGreen, secondGreen, blue;
};

MosaicCell CellFromPlanes(const CellPlanes& planes, size_t x);

/// The same at 14 bits, except for the cells after the last whole group of eight.
MosaicCell CoarseCellFromPlanes(const CellPlanes& planes, size_t x);

/// The sites of a cell in the order of `MosaicPhase`'s names; the first green is the upper one.
std::array<uint16_t, 4> ArrangeCell(const MosaicCell& cell, MosaicPhase phase);
MosaicCell CellFromSites(const std::array<uint16_t, 4>& sites, MosaicPhase phase);

/// `width` by `height` sites without padding, both even and not 0. Given an invalid phase, the
/// functions below do nothing.
struct BayerMosaic {
    std::span<uint16_t> sites;
    int width = 0;
    int height = 0;
    MosaicPhase phase = MosaicPhase::Rggb;

    uint16_t* Row(int y) const { return sites.data() + static_cast<size_t>(y) * width; }
};

/// Writes the two mosaic rows of `cellRow`.
void RebuildBayerRow(const CellPlanes& planes, const BayerMosaic& mosaic, int cellRow);

/// Pulls isolated green sites towards their neighbours, and marks those it changes by making them
/// odd. It reads the marks of the cell row above: call it from the top down, on one thread.
void ClampBayerRowOutliers(const BayerMosaic& mosaic, int cellRow);

enum class DemosaicFilter { None = -1, Smooth = 0, Strong = 1, Medium = 2, Mild = 3 };

/// Mosaic row `y` as `width` RGB pixels. `adaptive` follows edges, at a cost.
void DemosaicRowAdaptive(const BayerMosaic& mosaic, int y, std::span<uint16_t> rgb, bool adaptive,
                         DemosaicFilter filter);

/// The even columns of mosaic row `y`, as `width` / 2 RGB pixels.
void DemosaicRowBilinear(const BayerMosaic& mosaic, int y, std::span<uint16_t> rgb,
                         DemosaicFilter filter);

// Along a row of RGB pixels, in place.
void SmoothRgbRow(std::span<uint16_t> rgb);
void SharpenRgbRow(std::span<uint16_t> rgb, DemosaicFilter strength);

/// Five consecutive rows.
using RowQuintet = std::array<const uint16_t*, 5>;

// The same filters down the columns, around the middle row.
void BlendRowTriplesVertical(const RowQuintet& rows, std::span<uint16_t> out);
void SharpenRowTriplesVertical(const RowQuintet& rows, std::span<uint16_t> out,
                               DemosaicFilter strength);

}  // namespace ZARN::Codec
