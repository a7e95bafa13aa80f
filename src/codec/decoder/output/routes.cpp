/*
 * Finds the routine that writes a decoded picture and runs it. `WriteView` boils a job down to the
 * kind of sample, the origin of its planes, the resolution, the path and the output format, and
 * looks these up in a table from top to bottom. The first row that fits wins, so narrow rows have
 * to stand above wide ones for the same kind of sample. Each row points to a function for a whole
 * job; templates wrap the routines that finish single rows or unpack a payload.
 */
#include "codec/decoder/output/routes.h"

#include <algorithm>
#include <optional>

#include "codec/decoder/output/band_packers.h"
#include "codec/decoder/output/bayer_output.h"
#include "codec/decoder/output/frame_rows.h"
#include "codec/decoder/output/payload.h"
#include "codec/decoder/output/rgb_finishers.h"
#include "codec/decoder/output/strips.h"
#include "codec/decoder/output/yuv_finishers.h"

namespace ZARN::Codec {
namespace {

using enum CodecPixelFormat;
using Size = DecodedResolution;
using enum PlaneOrigin;

/// Ended by `None`. An empty list stands for all.
using Formats = std::array<CodecPixelFormat, 8>;

// `TakesGeneralOutputPath` decides between the two, once for each job.
enum class Path { Short, General };

/// A column that is left empty matches everything.
struct Route {
    // This column has to match in every row. Samples with alpha are looked up as `Rgb444`, so a
    // row for `Rgba4444` would never be found.
    EncodedFormat encoded;
    std::optional<PlaneOrigin> origin;
    std::optional<DecodedResolution> resolution;
    // Among the Bayer rows, only those of `LastLevel` tell the two paths apart.
    std::optional<Path> path;
    // Entries that a list does not name are zero, which has to be the value of `None`, since the
    // first entry decides whether the list stands for all.
    Formats formats;
    void (*write)(const DecoderJob&);  ///< Null for a format that is refused.
};

// Makes a routine for one row into a function for a whole job. The routine is a template argument
// because the table holds plain pointers, which carry no state. The arithmetic is the default,
// `Saturating`; the RGB routes that need `Exact` have functions of their own.
template <FinishRowsRoutine kFinish>
void Rows(const DecoderJob& job) {
    RunFinishRowsJob(job, kFinish);
}

/// Falls back on the long way unless the payload has exactly the picture's size.
template <void (*kUnpack)(const DecoderJob&)>
void AsStored(const DecoderJob& job) {
    const PlaneSource& source = job.source;
    // A payload of 1920 x 1080 in a picture of 1920 x 1088 takes the long way, and so does a
    // source without `rawData`.
    const bool fits = !source.rawData.empty() && source.width == job.picture.width &&
                      source.height == job.picture.height;
    if (fits && HoldsPayloadAsStored(source.format, job.picture.format)) return kUnpack(job);
    WriteUncompressedOutputRows(job);
}

constexpr EncodedFormat kYuv = EncodedFormat::Yuv422;
constexpr EncodedFormat kRgb = EncodedFormat::Rgb444;  ///< With or without alpha.
constexpr EncodedFormat kBayer = EncodedFormat::Bayer;
constexpr Path kShort = Path::Short;
constexpr Path kGeneral = Path::General;

constexpr Formats k8BitYuv = {CbYCrY8, YCbYCr8};
// For 4:2:2 from `LastLevel` on the short path, these four share a row only at `BayerHalfWidth`.
// At other resolutions `Bgr8` and `Bgra8` have a row each, and the other two go to
// `FinishRowsTo8BitYuv422`.
constexpr Formats k8Bit = {CbYCrY8, YCbYCr8, Bgr8, Bgra8};
// One RGB finisher serves all five, as it passes the picture's format on to the packer.
constexpr Formats kRgb10 = {Rg30, R210, Ar10, Ab10, Dpx0};
// From 4:2:2 planes of `LastLevel` on the short path, these have a row only at `BayerHalfWidth`.
// At any other resolution they fall through to `RunPlanarRowsJob`.
constexpr Formats kDeepRgb = {Argb16, Rgb16, Rg30, R210, Ar10, Ab10, Dpx0};
// For RGB from `LastLevel` on the short path these split up: `Avu8` has a finisher, `YCrYCb8` and
// `Yuv420Planar8` are refused, and the others fall through to `RunPlanarRowsJob`. The refusing row
// has to stand above that last one, which takes every format.
constexpr Formats kViaYuv444 = {Avu8, Av16, Av28, A214, A106, YCrYCb8, Yuv420Planar8};

/// The first that matches is taken. `BayerHalfWidth` is full size for all other samples, by routes
/// of its own.
// clang-format off
constexpr Route kRoutes[] = {
    {kYuv, LastLevel, Size::BayerHalfWidth, kShort,   {V210, Yu64}, ReconstructLastLevelYuv422},
    {kYuv, LastLevel, Size::BayerHalfWidth, kShort,   k8Bit,        Rows<FinishRowsViaOutputComposer>},
    {kYuv, LastLevel, Size::BayerHalfWidth, kShort,   kDeepRgb,     Rows<FinishRowsViaOutputComposer>},
    {kYuv, LastLevel, {},                   kShort,   k8BitYuv,     Rows<FinishRowsTo8BitYuv422>},
    {kYuv, LastLevel, {},                   kShort,   {Bgr8},       Rows<FinishRowsViaOutputComposer>},
    {kYuv, LastLevel, {},                   kShort,   {Bgra8},      Rows<FinishRowsToBgra>},
    {kYuv, LastLevel, {},                   kShort,   {V210},       Rows<FinishRowsToV210OrYu64>},
    {kYuv, LastLevel, {},                   kShort,   kViaYuv444,   Rows<FinishRowsViaYuv444>},
    {kYuv, LastLevel, {},                   kShort,   {},           RunPlanarRowsJob},
    {kYuv, LastLevel, {},                   kGeneral, {},           Rows<FinishRowsGeneral>},

    {kYuv, FrameLevel, Size::BayerHalfWidth, kShort, k8Bit,    FrameRowsToOutput},
    {kYuv, FrameLevel, Size::BayerHalfWidth, kShort, {Yu64},   FrameRowsToOutput},
    {kYuv, FrameLevel, {},                   kShort, k8BitYuv, FrameRowsTo8BitYuvJob},
    {kYuv, FrameLevel, {},                   kShort, {V210},   FrameRowsToOutput},
    {kYuv, FrameLevel, {},                   {},     {},       FrameRowsToPlanar16Job},

    {kYuv, Band,    {}, kShort,   {}, PackBandFrame},
    {kYuv, Band,    {}, kGeneral, {}, WriteOutputRowsReduced},
    {kYuv, Payload, {}, kShort,   {}, AsStored<UnpackRawYuvFrame>},
    {kYuv, Payload, {}, kGeneral, {}, WriteUncompressedOutputRows},

    {kRgb, LastLevel, {}, kShort, {CbYCrY8, YCbYCr8, Avu8}, Rows<FinishRgbRowsTo8BitYuv422>},
    {kRgb, LastLevel, {}, kShort, {AYCbCr8, CbYCrA8},       Rows<FinishRgbRowsTo8BitYuva4444>},
    {kRgb, LastLevel, {}, kShort, {V210},                   Rows<FinishRgbRowsToV210>},
    {kRgb, LastLevel, {}, kShort, {YuvRowPlanar16},         Rows<FinishRgbRowsToRowPlanarYuv422>},
    {kRgb, LastLevel, {}, kShort, {Argb16},                 Rows<FinishRgbRowsToB64a>},
    {kRgb, LastLevel, {}, kShort, kRgb10,                   Rows<FinishRgbRowsToRgb10>},
    {kRgb, LastLevel, {}, kShort, {Bgr8, Bgra8},            ReconstructLastLevelRgb8},
    {kRgb, LastLevel, {}, kShort, {Rgb16, Rgba16},          ReconstructLastLevelRgb16},
    {kRgb, LastLevel, {}, kShort, {Yu64},                   ReconstructLastLevelRgbToYu64},
    {kRgb, LastLevel, {}, kShort, {YCrYCb8, Yuv420Planar8}, nullptr},
    {kRgb, LastLevel, {}, {},     {},                       RunPlanarRowsJob},

    {kRgb, Band,    Size::Half,    kShort,   {}, PackHalfRgbFrame},
    {kRgb, Band,    Size::Quarter, kShort,   {}, OutputQuarterFrame},
    {kRgb, Band,    Size::Lowpass, kShort,   {}, PackBandFrame},
    {kRgb, Band,    {},            kGeneral, {}, WriteOutputRowsReduced},
    {kRgb, Payload, {},            kShort,   {}, AsStored<UnpackRawRgbFrame>},
    {kRgb, Payload, {},            kGeneral, {}, WriteUncompressedOutputRows},

    {kBayer, Sites,     {},                   {},       {Bayer103}, UnpackRawBayerToBayer10},
    {kBayer, Sites,     {},                   {},       {},         UnpackRawBayerToBayer16},
    {kBayer, {},        Size::BayerMosaic,    {},       {Bayer103}, WriteBayerRunRows},
    {kBayer, Band,      Size::BayerMosaic,    {},       {},         WriteBayerMosaicRowsFromBands},
    {kBayer, {},        Size::BayerMosaic,    {},       {},         WriteBayerMosaicRows},
    {kBayer, {},        Size::BayerFull,      {},       {},         DemosaicOutputRows},
    {kBayer, {},        Size::BayerHalfWidth, {},       {},         DemosaicOutputRowsSimple},
    {kBayer, Band,      Size::Lowpass,        {},       {},         PackBayerBandRowsToRg48},
    {kBayer, Band,      {},                   {},       {},         Rows<WriteBayerRowsQuarterSize>},
    {kBayer, LastLevel, {},                   kShort,   k8BitYuv,   Rows<FinishBayerRowsTo8BitYuv422>},
    {kBayer, LastLevel, {},                   kGeneral, k8Bit,      Rows<FinishBayerRowsWithColor>},
    {kBayer, {},        {},                   {},       {},         Rows<WriteBayerRowsHalfSize>},
};
// clang-format on

}  // namespace

bool WriteView(const DecoderJob& job) {
    const PlaneSource& source = job.source;
    // Alpha does not choose the route. The job keeps the real format for the routines that need
    // it.
    const EncodedFormat encoded = source.format == EncodedFormat::Rgba4444 ? kRgb : source.format;
    const Path path = TakesGeneralOutputPath(job) ? kGeneral : kShort;
    // An empty column falls back on the job's own value and so compares equal. Take `V210` from
    // 4:2:2 planes of `LastLevel` on the short path: at `BayerHalfWidth` the first row matches,
    // while at `Full` it fails on the resolution and the search goes on to
    // `FinishRowsToV210OrYu64`.
    const Route* route = std::ranges::find_if(kRoutes, [&](const Route& r) {
        return r.encoded == encoded && r.origin.value_or(source.origin) == source.origin &&
               r.resolution.value_or(job.resolution) == job.resolution &&
               r.path.value_or(path) == path &&
               (r.formats[0] == None || std::ranges::count(r.formats, job.picture.format) != 0);
    });
    // There may be no row at all, as for RGB with `FrameLevel` planes, or one that refuses. The
    // end is tested first because it must not be dereferenced. Bayer samples never fail here,
    // since their last row matches everything.
    if (route == std::end(kRoutes) || !route->write) return false;
    route->write(job);
    return true;
}

}  // namespace ZARN::Codec
