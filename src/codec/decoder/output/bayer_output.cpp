/*
 * Writes the output of Bayer clips, either as a mosaic or as colour pictures. The bands hold
 * green, two colour differences and the difference of the two greens. For mosaic formats each
 * column becomes a cell of four sites, stored interleaved or as runs. For small pictures a cell
 * gives one colour, or a block of equal ones. For a full demosaic, the whole mosaic is first
 * rebuilt in a shared buffer, outliers are clamped if asked, and then rows are interpolated,
 * filtered vertically, graded and packed. The row buffers' spare areas carry the RGB row and the
 * scratch space for grading.
 */
#include "codec/decoder/output/bayer_output.h"

#include <algorithm>

#include "codec/colour/parameters/frame_view.h"
#include "codec/colour/parameters/numeric.h"
#include "codec/pixel/rgb_packers.h"
#include "codec/pixel/stores.h"

namespace ZARN::Codec {
namespace {

constexpr int kColours = 3;

/// Widens the row.
CellPlanes CellsOf(DecodedRow& row) {
    // Has to come before the planes are read as unsigned 16-bit values. The spans point into the
    // row, so they last only as long as it does.
    row.Widen();
    CellPlanes planes;
    for (int c = 0; c < kMaxChannels; ++c) {
        planes[c] = {reinterpret_cast<uint16_t*>(row.planes[c]), static_cast<size_t>(row.width)};
    }
    return planes;
}

// Each of these takes a row and gives a function from a column to its cell.

auto StoredCells(DecodedRow& row) {
    // The capture runs `CellsOf` once, when the function is made, so the row is widened once and
    // not for each column.
    return [sites = CellsOf(row)](int x) {
        return MosaicCell{sites[0][x], sites[1][x], sites[2][x], sites[3][x]};
    };
}

// Clears the lowest bit of each site, so that 1001 is stored as 1000.
auto EvenCells(DecodedRow& row) {
    return [planes = CellsOf(row)](int x) {
        const MosaicCell cell = CellFromPlanes(planes, x);
        const auto even = [](uint16_t site) { return static_cast<uint16_t>(site & ~1); };
        return MosaicCell{even(cell.red), even(cell.firstGreen), even(cell.secondGreen),
                          even(cell.blue)};
    };
}

/// From green and the three differences around 0, at `bits` bits. Those of red and blue are whole.
MosaicCell CellAround(int green, int red, int blue, int greens, int bits) {
    // The sum is clamped at `bits` bits and then moved to the top of 16. At 10 bits, green 500
    // with differences of 100 for red, -50 for blue and 8 between the greens gives 600, 508, 492
    // and 450, stored as 38400, 32512, 31488 and 28800.
    const auto site = [&](int difference) {
        return static_cast<uint16_t>(ClampToBits(green + difference, bits) << (16 - bits));
    };
    return {site(red), site(greens), site(-greens), site(blue)};
}

/// From the top 10 bits of each plane, and one more of the colour differences.
auto TenBitCells(DecodedRow& row) {
    return [planes = CellsOf(row)](int x) {
        // The planes of red and blue hold half the difference, with 32768 for none. Keeping 11
        // bits instead of 10 does the doubling without losing the last bit: 33088 >> 5 is 1034,
        // which is 10 above green.
        return CellAround(planes[0][x] >> 6, (planes[1][x] >> 5) - 1024, (planes[2][x] >> 5) - 1024,
                          (planes[3][x] >> 6) - 512, 10);
    };
}

/// Only the sites are limited, not the bands.
auto BandCells(DecodedRow& row) {
    return [&row](int x) {
        // Scales to 16 bits without widening or clamping the row, so a band value that overshoots
        // still counts in full until `CellAround` limits the sites.
        const auto level = [&](int c) { return row.planes[c][x] << (16 - row.precision); };
        return CellAround(level(0), 2 * (level(1) - 32768), 2 * (level(2) - 32768),
                          level(3) - 32768, 16);
    };
}

/// Calls `store(the two output rows, x, cell)` for every cell.
void ForEachMosaicCell(const DecoderJob& job, auto cellsOf, auto store) {
    const OutputPicture& picture = job.picture;
    // The driver works in cells, so it is asked for half the width and half the height. Row
    // `row.y` of cells fills the output rows `2 * row.y` and the one after it.
    ReconstructOutputRows(job, picture.width / 2, picture.height / 2, [&](DecodedRow& row) {
        const auto cellAt = cellsOf(row);
        const OutputRows output = picture.From(2 * row.y);
        for (int x = 0; x < row.width; ++x) store(output, x, cellAt(x));
    });
}

void WriteMosaic(const DecoderJob& job, auto cellsOf) {
    const auto level = [curve = job.bayer.curveTable](uint16_t site) {
        // The table has 1 << 14 entries, so a 16-bit site drops two bits: 65535 >> 2 is 16383, the
        // last entry.
        return curve.empty() ? site : curve[site >> 2];
    };
    ForEachMosaicCell(job, cellsOf, [&](OutputRows output, int x, const MosaicCell& cell) {
        // The phase decides which colour lands where. The first two sites go to the upper row and
        // the last two to the lower.
        const std::array sites = ArrangeCell(cell, job.bayer.phase);
        StoreGroup<uint16_t>(output.Row(0), x, level(sites[0]), level(sites[1]));
        StoreGroup<uint16_t>(output.Row(1), x, level(sites[2]), level(sites[3]));
    });
}

// Keeps the colours apart and ignores the phase. With a width of 1920, the upper row holds 960
// reds and then 960 first greens, and the lower row holds the second greens and then the blues,
// each at 10 bits.
void WriteRuns(const DecoderJob& job, auto cellsOf) {
    const int cells = job.picture.width / 2;
    ForEachMosaicCell(job, cellsOf, [cells](OutputRows output, int x, const MosaicCell& cell) {
        StoreGroup<uint16_t>(output.Row(0), x, cell.red >> 6);
        StoreGroup<uint16_t>(output.Row(0), cells + x, cell.firstGreen >> 6);
        StoreGroup<uint16_t>(output.Row(1), x, cell.secondGreen >> 6);
        StoreGroup<uint16_t>(output.Row(1), cells + x, cell.blue >> 6);
    });
}

/// The colour of cell `x` at the row's precision, given its green.
Rgb ColourOfCell(const DecodedRow& row, int x, int green) {
    // Folds the removal of the midpoint into one offset, as 2 * d + green - 2^p equals green + 2 *
    // (d - 2^(p-1)). At 12 bits, green 1000 and a red plane of 2100 give 4200 + 1000 - 4096 =
    // 1104.
    const int offset = green - (1 << row.precision);
    return Rgb{2 * row.planes[1][x] + offset, green, 2 * row.planes[2][x] + offset}.ClampedTo(
        row.precision);
}

/// Grades and packs the colours that `colourAt(x)` gives at the row's precision.
void WriteColours(const DecodedRow& row, const OutputPicture& picture, auto colourAt) {
    const auto widen = [shift = 16 - row.precision](int level) { return level << shift; };
    // The first spare area holds the RGB row in 16 bits and the second is scratch space for the
    // grade, so `colourAt` must not depend on either.
    StoreDeepRgbRow(CodecPixelFormat::Rgb16, reinterpret_cast<uint8_t*>(row.spare[0]), row.width,
                    [&](int x) { return colourAt(x).Map(widen); });
    picture.GradeAndPack({.samples = row.spare[0], .width = row.width, .firstRow = row.y}, kColours,
                         row.spare[1]);
}

/// The five rows around `y`. In the first and the last pair of rows, the row itself stands in for
/// all that lie towards the border.
RowQuintet RowsAround(const uint16_t* rgb, size_t stride, int y, int height) {
    RowQuintet rows;
    for (int d = -2; d <= 2; ++d) {
        const bool missing = d < 0 ? y < 2 : y >= height - 2;
        rows[d + 2] = rgb + stride * (missing ? y : y + d);
    }
    return rows;
}

/// Rebuilds the whole mosaic, and then turns it into the picture row by row.
class DemosaicStage {
public:
    /// Fills an RGB row from one row of the mosaic.
    using RowRoutine = std::function<void(const BayerMosaic&, int y, std::span<uint16_t> rgb)>;

    // The sizes round up, so an odd width or height still gets a cell for its last column or row,
    // and at least two rows of cells are made. The members are initialised in the order of their
    // declaration, on which `stride` relies for `cells`.
    DemosaicStage(const DecoderJob& job, int pixelsPerCell, RowRoutine demosaic)
        : job(job),
          filter(job.bayer.demosaic.filter),
          demosaic(std::move(demosaic)),
          cells((job.picture.width + pixelsPerCell - 1) / pixelsPerCell),
          cellRows(std::max((job.picture.height + 1) / 2, 2)),
          stride(size_t{kColours} * cells * pixelsPerCell) {
        const size_t sites = size_t{4} * cells * cellRows;
        // Without a filter no RGB rows need to be kept. At 1920 by 1080 with two pixels per cell,
        // the mosaic takes 2073600 samples and the RGB rows, when kept, another 6220800.
        const size_t samples = sites + (filter != DemosaicFilter::None ? stride * 2 * cellRows : 0);
        AlignedBuffer& buffer = *job.bayer.reconstructBuffer;
        if (buffer.As<uint16_t>().size() < samples) {
            buffer = AlignedBuffer(job.workers.Allocator(), sizeof(uint16_t) * samples);
        }
        // Both views are taken after the buffer may have been replaced. The mosaic comes first and
        // the RGB rows follow it.
        mosaic = {buffer.As<uint16_t>().first(sites), 2 * cells, 2 * cellRows, job.bayer.phase};
        intermediateBuffer = buffer.As<uint16_t>().subspan(sites);
    }

    // The steps depend on each other: the clamp needs a finished mosaic, and the interpolation
    // must see the clamped sites.
    void Run(bool clampsOutliers) const {
        ReconstructOutputRows(job, cells, cellRows, [this](DecodedRow& row) {
            RebuildBayerRow(CellsOf(row), mosaic, row.y);
        });
        // Each row depends on the one above, so one thread does them all.
        for (int row = 3; clampsOutliers && row < cellRows - 3; ++row) {
            ClampBayerRowOutliers(mosaic, row);
        }

        std::vector<WorkerPool::ItemWork> stages;
        if (filter != DemosaicFilter::None) {
            // Covers every row of the mosaic, even one below an odd picture height, because the
            // vertical filter may read it for the rows above.
            stages.emplace_back([this](int cellRow, int) {
                for (int y = 2 * cellRow; y < 2 * cellRow + 2; ++y) {
                    demosaic(mosaic, y, intermediateBuffer.subspan(stride * y, stride));
                }
            });
        }
        // Has to come second in `stages`. With a filter, a row reads up to two rows above and
        // below, which belong to the neighbouring rows of cells in the first stage.
        stages.emplace_back([this](int cellRow, int thread) {
            for (int y = 2 * cellRow; y < std::min(2 * cellRow + 2, job.picture.height); ++y) {
                WriteRow(y, job.workers.Buffer(thread));
            }
        });
        job.workers.Pool().RunStages(cellRows, stages);
    }

private:
    void WriteRow(int y, const ThreadBuffer& buffer) const {
        // `stride` may be one pixel longer than the picture, when an odd width is rounded up to
        // whole cells. Only `job.picture.width` pixels are packed below.
        const std::span rgb(buffer.Spare<uint16_t>(0), stride);
        if (filter == DemosaicFilter::None) {
            // No row needs its neighbours here, so the mosaic is interpolated straight into the
            // thread's own buffer.
            demosaic(mosaic, y, rgb);
        } else {
            const RowQuintet rows = RowsAround(intermediateBuffer.data(), stride, y, mosaic.height);
            filter == DemosaicFilter::Smooth ? BlendRowTriplesVertical(rows, rgb)
                                             : SharpenRowTriplesVertical(rows, rgb, filter);
        }
        job.picture.GradeAndPack({.samples = rgb.data(), .width = job.picture.width, .firstRow = y},
                                 kColours, buffer.Spare<uint16_t>(1));
    }

    const DecoderJob& job;
    DemosaicFilter filter;
    RowRoutine demosaic;
    int cells;
    int cellRows;
    size_t stride;  ///< Of RGB rows.
    BayerMosaic mosaic;
    std::span<uint16_t> intermediateBuffer;  ///< The RGB rows before the vertical filter.
};

// Makes one pixel per cell across, but still one row per row of the mosaic, so `cells` equals the
// picture's width. The stage keeps a reference to `job`, which must outlive it.
DemosaicStage BilinearStage(const DecoderJob& job) {
    return {job, 1, [&job](const BayerMosaic& mosaic, int y, std::span<uint16_t> rgb) {
                DemosaicRowBilinear(mosaic, y, rgb, job.bayer.demosaic.filter);
            }};
}

/// The quickest setting, which also leaves outliers alone.
void DemosaicOutputRowsUnfiltered(const DecoderJob& job) {
    BilinearStage(job).Run(false);
}

}  // namespace

// Relies on the mosaic formats standing together in the enum: a value added between these two
// counts as one.
bool IsMosaicOutput(CodecPixelFormat format) {
    return format >= CodecPixelFormat::Bayer102 && format <= CodecPixelFormat::Byr4;
}

// Maps 14-bit levels to linear 16-bit ones for `WriteMosaic`. A word whose upper 16 bits are 0
// names no curve, and `kLog90Curve` stands in. Results outside the 16-bit range are limited.
std::vector<uint16_t> BuildCurveTable(uint32_t curveWord) {
    constexpr int kLevels = 1 << 14;
    const TransferCurve curve(curveWord >> 16 == 0 ? kLog90Curve : curveWord);
    std::vector<uint16_t> table(kLevels);
    for (int i = 0; i < kLevels; ++i) {
        const float linear = curve.ToLinear(static_cast<float>(i) / kLevels);
        table[i] = static_cast<uint16_t>(TruncateInto(linear * UINT16_MAX, 0, UINT16_MAX));
    }
    return table;
}

void WriteBayerMosaicRows(const DecoderJob& job) {
    WriteMosaic(job, EvenCells);
}

void WriteBayerMosaicRowsFromBands(const DecoderJob& job) {
    WriteMosaic(job, BandCells);
}

void WriteBayerRunRows(const DecoderJob& job) {
    WriteRuns(job, TenBitCells);
}

void UnpackRawBayerToBayer16(const DecoderJob& job) {
    WriteMosaic(job, StoredCells);
}

void UnpackRawBayerToBayer10(const DecoderJob& job) {
    WriteRuns(job, StoredCells);
}

void FinishBayerRowsTo8BitYuv422(DecodedRow& row, const OutputPicture& picture) {
    constexpr int kGreenOnly = 1;
    row.ReduceTo8Bits(kGreenOnly);
    // Replaces the two colour differences by red and blue in place, so that the strip then holds
    // green, red and blue for the RGB converter. Both are computed before either plane is written,
    // since each column is read only once.
    for (int x = 0; x < row.width; ++x) {
        const Rgb colour = ColourOfCell(row, x, row.planes[0][x]);
        row.planes[1][x] = static_cast<int16_t>(colour.r);
        row.planes[2][x] = static_cast<int16_t>(colour.b);
    }
    ConvertRowsRgbPlanarToYuv422Packed8(row.Strip(), picture.From(row.y), row.precision,
                                        ColorSpaceFlags::Bt709, picture.format);
}

void FinishBayerRowsWithColor(DecodedRow& row, const OutputPicture& picture) {
    WriteColours(row, picture, [&](int x) { return ColourOfCell(row, x, row.planes[0][x]); });
}

void WriteBayerRowsHalfSize(DecodedRow& row, const OutputPicture& picture) {
    // Widens the row before `WriteColours` reads its precision. Green is taken straight from its
    // plane, and only red and blue come from the coarse cell.
    const CellPlanes planes = CellsOf(row);
    WriteColours(row, picture, [&](int x) {
        const MosaicCell cell = CoarseCellFromPlanes(planes, x);
        return Rgb{cell.red, planes[0][x], cell.blue};
    });
}

void WriteBayerRowsQuarterSize(DecodedRow& row, const OutputPicture& picture) {
    const int white = (1 << row.precision) - 1;
    WriteColours(row, picture, [&](int x) {
        // Green is limited before the differences are added, so its overshoot does not spill into
        // red and blue. At 12 bits, green 4200 with a red plane of 2000 gives 4000 + 4095 - 4096 =
        // 3999 for red, where the unlimited green would give 4104.
        return ColourOfCell(row, x, std::min<int>(row.planes[0][x], white));
    });
}

// Each cell becomes a block of two by two equal pixels: `x / 2` repeats it across, and the loop
// over `y` repeats it down.
void PackBayerBandRowsToRg48(const DecoderJob& job) {
    const OutputPicture& picture = job.picture;
    ReconstructOutputRows(job, picture.width / 2, (picture.height + 1) / 2, [&](DecodedRow& row) {
        const auto level = [&](int c, int x) {
            return row.planes[c][x / 2] << (16 - row.precision);
        };
        const auto colourAt = [&](int x) {
            const int offset = level(0, x) - UINT16_MAX;
            return Rgb{2 * level(1, x) + offset, level(0, x), 2 * level(2, x) + offset}.ClampedTo(
                16);
        };
        StoreDeepRgbRow(picture.format, reinterpret_cast<uint8_t*>(row.spare[0]), picture.width,
                        colourAt);
        // The stored row is graded once for each output row, with that row's own number. For a
        // height of 1079, the last of the 540 rows of cells writes only row 1078.
        for (int y = 2 * row.y; y < std::min(2 * row.y + 2, picture.height); ++y) {
            picture.GradeAndPack({.samples = row.spare[0], .width = picture.width, .firstRow = y},
                                 kColours, row.spare[1]);
        }
    });
}

// `DEMO` goes before the clip's word, which has four bits for deep formats and four for the
// others. Qualities 1 to 9 pick a table entry, and any other value gives the default for the
// depth. A word of 0x00350000 means 3, `Smooth`, for a deep format and 5, `Medium`, for the rest.
DemosaicSetting DemosaicSettingOf(const ColorParameters& parameters, CodecPixelFormat format) {
    using enum DemosaicFilter;
    constexpr DemosaicSetting kByQuality[] = {
        {None, false, false},  {None, true, true},    {Smooth, true, true},
        {Strong, true, true},  {Medium, true, true},  {Mild, true, true},
        {Strong, false, true}, {Medium, false, true}, {Mild, false, true}};
    const bool deep = IsDeepFormat(format);
    const uint32_t quality =
        parameters.DEMO != 0 ? parameters.DEMO : parameters.demosaicWord >> (deep ? 20 : 16) & 15;
    if (quality >= 1 && quality <= std::size(kByQuality)) return kByQuality[quality - 1];
    return {deep ? Strong : None, deep, false};
}

// Two pixels per cell make a picture of the full width. The stage is a temporary that lives until
// `Run` returns, so the routine may refer to `setting`.
void DemosaicOutputRows(const DecoderJob& job) {
    const DemosaicSetting& setting = job.bayer.demosaic;
    DemosaicStage(job, 2, [&](const BayerMosaic& mosaic, int y, std::span<uint16_t> rgb) {
        DemosaicRowAdaptive(mosaic, y, rgb, setting.adaptive, setting.filter);
    }).Run(setting.clampsOutliers);
}

void DemosaicOutputRowsSimple(const DecoderJob& job) {
    const DemosaicSetting& setting = job.bayer.demosaic;
    // Without a filter the outliers stay as they are, even if the setting asks for the clamp.
    if (setting.filter == DemosaicFilter::None) return DemosaicOutputRowsUnfiltered(job);
    BilinearStage(job).Run(setting.clampsOutliers);
}

}  // namespace ZARN::Codec
