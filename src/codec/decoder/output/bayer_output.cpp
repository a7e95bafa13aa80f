#include "codec/decoder/output/bayer_output.h"

#include <algorithm>

#include "codec/colour/parameters/frame_view.h"
#include "codec/colour/parameters/numeric.h"
#include "codec/decoder/output/row_driver.h"
#include "codec/pixel/samples.h"

namespace ZARN::Codec {
namespace {

constexpr int kColours = 3;
constexpr int kRowsPerItem = 16;

/// Calls `sink(planes at full scale, row)` for every row of cells.
template <typename Sink>
void ForEachCellRow(const PlaneSource& source, int width, int height, WorkerPool& pool, Sink sink) {
    ReconstructOutputRows(source, kMaxChannels, width, height, pool, [&](const DecodedRow& row) {
        CellPlanes planes;
        for (int c = 0; c < kMaxChannels; ++c) {
            auto* samples = reinterpret_cast<uint16_t*>(row.planes[c]);
            WidenSamples(row.planes[c], samples, width, row.precision);
            planes[c] = {samples, static_cast<size_t>(width)};
        }
        sink(planes, row);
    });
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

}  // namespace

bool IsMosaicOutput(CodecPixelFormat format) {
    return format >= CodecPixelFormat::Bayer102 && format <= CodecPixelFormat::Byr4;
}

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

void WriteBayerMosaicRows(const PlaneSource& source, const OutputPicture& picture,
                          MosaicPhase phase, std::span<const uint16_t> curve, WorkerPool& pool) {
    const int cells = picture.width / 2;
    const bool inRuns = picture.format == CodecPixelFormat::Bayer103;
    const auto level = [&](uint16_t site) {
        return static_cast<uint16_t>(inRuns          ? site >> 6
                                     : curve.empty() ? site & ~1
                                                     : curve[site >> 2]);
    };
    ForEachCellRow(source, cells, picture.height / 2, pool,
                   [&](const CellPlanes& planes, const DecodedRow& row) {
                       const OutputRows out = picture.From(2 * row.y);
                       for (int x = 0; x < cells; ++x) {
                           const auto sites = ArrangeCell(CellFromPlanes(planes, x),
                                                          inRuns ? MosaicPhase::Rggb : phase);
                           for (int i = 0; i < 4; ++i) {
                               StoreWord(out.Row(i / 2), inRuns ? i % 2 * cells + x : 2 * x + i % 2,
                                         level(sites[i]));
                           }
                       }
                   });
}

void WriteBayerRowsHalfSize(const PlaneSource& source, const OutputPicture& picture,
                            WorkerPool& pool) {
    ForEachCellRow(source, picture.width, picture.height, pool,
                   [&](const CellPlanes& planes, const DecodedRow& row) {
                       uint16_t* rgb = row.spare[0];
                       for (int x = 0; x < row.width; ++x) {
                           const MosaicCell cell = CoarseCellFromPlanes(planes, x);
                           std::ranges::copy(std::array{cell.red, planes[0][x], cell.blue},
                                             rgb + kColours * x);
                       }
                       picture.GradeAndPack({.samples = rgb, .width = row.width, .firstRow = row.y},
                                            kColours, row.spare[1]);
                   });
}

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

void DemosaicOutputRows(const PlaneSource& source, const OutputPicture& picture,
                        const DemosaicJob& job, AlignedBuffer& buffer, WorkerPool& pool) {
    const DemosaicSetting& setting = job.setting;
    const bool filters = setting.filter != DemosaicFilter::None;
    const int cells = job.halfWidth ? picture.width : (picture.width + 1) / 2;
    const int cellRows = std::max((picture.height + 1) / 2, 2);
    const int height = 2 * cellRows;
    const size_t siteCount = size_t{2} * cells * height;
    const size_t stride = size_t{kColours} * cells * (job.halfWidth ? 1 : 2);
    const size_t bytes = sizeof(uint16_t) * (siteCount + (filters ? stride * height : 0));
    if (buffer.Size() < bytes) buffer = AlignedBuffer(job.allocator, bytes);
    const BayerMosaic mosaic{buffer.As<uint16_t>().first(siteCount), 2 * cells, height, job.phase};
    uint16_t* const unfiltered = buffer.As<uint16_t>().data() + siteCount;

    ForEachCellRow(source, cells, cellRows, pool,
                   [&](const CellPlanes& planes, const DecodedRow& row) {
                       RebuildBayerRow(planes, mosaic, row.y);
                   });
    if (setting.clampsOutliers && (filters || !job.halfWidth)) {
        for (int row = 3; row < cellRows - 3; ++row) ClampBayerRowOutliers(mosaic, row);
    }

    const auto demosaic = [&](int y, std::span<uint16_t> rgb) {
        if (job.halfWidth) return DemosaicRowBilinear(mosaic, y, rgb, setting.filter);
        DemosaicRowAdaptive(mosaic, y, rgb, setting.adaptive, setting.filter);
    };
    pool.RunRanges(filters ? height : 0, kRowsPerItem, [&](int first, int end, int) {
        for (int y = first; y < end; ++y) demosaic(y, {unfiltered + stride * y, stride});
    });
    pool.RunRanges(picture.height, kRowsPerItem, [&](int first, int end, int) {
        std::vector<uint16_t> rgb(stride);
        std::vector<uint16_t> graded(stride);
        for (int y = first; y < end; ++y) {
            if (!filters) {
                demosaic(y, rgb);
            } else if (setting.filter == DemosaicFilter::Smooth) {
                BlendRowTriplesVertical(RowsAround(unfiltered, stride, y, height), rgb);
            } else {
                SharpenRowTriplesVertical(RowsAround(unfiltered, stride, y, height), rgb,
                                          setting.filter);
            }
            picture.GradeAndPack({.samples = rgb.data(), .width = picture.width, .firstRow = y},
                                 kColours, graded.data());
        }
    });
}

}  // namespace ZARN::Codec
