/*
 * Takes rows of decoded 4:2:2, RGB or RGBA to the output picture by routes that pass through wider
 * samples, with the grade on the way if the picture has tables. An entry that takes only a job has
 * its rows rebuilt one by one and hands each to a row function, chosen from the source, the
 * resolution and the output format. The row functions build their result in the row's two spare
 * buffers and leave the final layout to the picture's `Pack`. Two tests on the job steer the
 * choice, so a job takes the same route for every row.
 */
#include "codec/decoder/output/strips.h"

#include "codec/pixel/yuv422_packers.h"
#include "codec/pixel/yuv_to_rgb.h"

namespace ZARN::Codec {
namespace {

using Format = CodecPixelFormat;
using Resolution = DecodedResolution;

// How the samples lie in a spare row after the steps to 16 bits. `Pack` knows the layout only from
// these flags, so they must match what the converter wrote.
constexpr RowLayoutFlags kUnsignedBlocks = RowLayoutFlags::Unsigned | RowLayoutFlags::Blocks8;

bool IsYuv(const PlaneSource& source) {
    return source.format == EncodedFormat::Yuv422;
}

/// Some formats are written by way of the colour stage even when it has nothing to do.
bool NeedsColorRowProcessing(const DecoderJob& job) {
    const Format format = job.picture.format;
    // Tables send every source through the colour stage at every resolution, so this test stands
    // before the one for lowpass.
    if (job.picture.tables || format == Format::Yuv420SemiPlanar8) return true;
    if (job.resolution == Resolution::Lowpass) return false;
    const bool toYuva = format == Format::AYCbCr8 || format == Format::CbYCrA8;
    return (job.source.interlaced && format == Format::Bgr8) ||
           (IsYuv(job.source) && job.resolution == Resolution::Half && toYuva);
}

// The result lies in `spare[0]` and holds until that buffer is written again. Precision and layout
// are those the converter reports, so callers should read them from the result.
SourceRows ConvertToRgb13(const DecodedRow& row, Format format, ColorSpaceFlags flags) {
    const RowDescription rgb = ConvertRowsYuv422PlanarToRgb16(
        row.Strip(), {reinterpret_cast<uint8_t*>(row.spare[0])}, format, flags);
    return {row.spare[0], row.width, 1, row.y, rgb.precision, rgb.layout};
}

void PackYuvRowAsYuv(const DecodedRow& row, const OutputPicture& picture) {
    // This relies on the order of the enum: the formats from `V210` to `YuvRowPlanar16` are packed
    // straight from 4:2:2, without a spare row.
    if (picture.format >= Format::V210 && picture.format <= Format::YuvRowPlanar16) {
        return PackRowsYuv422PlanarToYuvFormat(row.Strip(), picture.From(row.y), picture.format,
                                               row.precision);
    }
    UpsampleRowsYuv422PlanarToYuv444Blocks(row.Strip(), {reinterpret_cast<uint8_t*>(row.spare[0])});
    picture.Pack({row.spare[0], row.width, 1, row.y, 16, kUnsignedBlocks | RowLayoutFlags::Yuv});
}

// Needs both spare rows, the first for the 4:4:4 samples and the second for the RGB blocks made
// from them.
void PackYuvRowViaRgb16(const DecodedRow& row, const OutputPicture& picture) {
    const auto [runs, blocks] = row.spare;
    UpsampleRowYuv422PlanarToYuv444(row.Planes(), runs, row.width, picture.ColorSpace());
    ConvertRowYuv444PlanarToRgb16(runs, blocks, row.width, picture.ColorSpace(), kUnsignedBlocks);
    picture.Pack({blocks, row.width, 1, row.y, 16, kUnsignedBlocks});
}

void PackYuvRowViaRgb13(const DecodedRow& row, const OutputPicture& picture) {
    picture.Pack(ConvertToRgb13(row, Format::Rgb13, picture.ColorSpace()));
}

void GradeAndPackRgbRow(const DecodedRow& row, const OutputPicture& picture) {
    picture.GradeAndPack(row.RgbRuns(), row.Channels(), row.spare[1]);
}

/// Runs `write` on every row of the picture, widened.
void ForEachWidenedRow(const DecoderJob& job, auto write) {
    ReconstructOutputRows(job, job.picture.width, job.picture.height, [&](DecodedRow& row) {
        row.Widen();
        write(row, job.picture);
    });
}

}  // namespace

bool TakesGeneralOutputPath(const DecoderJob& job) {
    const Format format = job.picture.format;
    if (NeedsColorRowProcessing(job) || format == Format::Rgb13 || format == Format::Rgba13) {
        return true;
    }
    switch (job.resolution) {
        case Resolution::Lowpass: return false;
        // At half width only a picture that squeezes its columns can take the short way.
        case Resolution::HalfWidth: return !job.picture.SqueezesColumns();
        default:
            return (job.resolution == Resolution::Quarter && IsYuv(job.source)) ||
                   (job.source.format == EncodedFormat::Rgba4444 && CarriesAlpha(format));
    }
}

void GradeAndPackYuvRow(const DecodedRow& row, const OutputPicture& picture) {
    const ColorSpaceFlags flags = picture.ColorSpace();
    // Studio range is masked out here and applied after the grade. With the flag left in, the
    // range would be scaled twice.
    SourceRows rgb = ConvertToRgb13(row, Format::Rgb13Blocks, flags & ~ColorSpaceFlags::StudioRgb);
    if (picture.tables) rgb = ProcessColorRow(*picture.tables, rgb, row.spare[1]);
    if (HasAny(flags, ColorSpaceFlags::StudioRgb)) {
        // Scales in place, so it has to find the buffer that `rgb` points to: `spare[0]` without a
        // grade or if the grade left its result there, otherwise `spare[1]`.
        ScaleRowRgbToStudioRange(row.spare[rgb.samples == row.spare[0] ? 0 : 1], row.width,
                                 rgb.precision, rgb.layout);
    }
    picture.Pack(rgb);
}

void WriteOutputRowsFull(const DecoderJob& job, const DecodedRow& row) {
    const OutputPicture& picture = job.picture;
    if (!IsYuv(job.source)) return GradeAndPackRgbRow(row, picture);
    if (NeedsColorRowProcessing(job)) return GradeAndPackYuvRow(row, picture);
    // A YUV format alone is not enough to stay in YUV. For 4:2:2 at quarter resolution the general
    // path is asked for, so even a YUV output goes through RGB.
    const bool staysYuv = IsYuvFormat(picture.format) && !TakesGeneralOutputPath(job);
    staysYuv ? PackYuvRowAsYuv(row, picture) : PackYuvRowViaRgb16(row, picture);
}

void RunPlanarRowsJob(const DecoderJob& job) {
    ForEachWidenedRow(
        job, [&](const DecodedRow& row, const OutputPicture&) { WriteOutputRowsFull(job, row); });
}

void WriteOutputRowsReduced(const DecoderJob& job) {
    if (!IsYuv(job.source)) return ForEachWidenedRow(job, GradeAndPackRgbRow);
    // The test reads only the job, so the writer is picked once for all rows.
    ForEachWidenedRow(job, NeedsColorRowProcessing(job) ? GradeAndPackYuvRow : PackYuvRowViaRgb13);
}

void WriteUncompressedOutputRows(const DecoderJob& job) {
    if (IsYuv(job.source)) return WriteOutputRowsReduced(job);
    // At their 13 bits, so that a raw picture keeps its overshoot.
    RunFinishRowsJob(job, [](DecodedRow& row, const OutputPicture& picture) {
        GradeAndPackRgbRow(row, picture);
    });
}

}  // namespace ZARN::Codec
