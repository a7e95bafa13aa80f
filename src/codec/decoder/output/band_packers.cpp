/*
 * Packs rows of lowpass bands into the caller's format without a grade. Three entry points, one
 * for each kind of band source, choose by source and picture format a routine that finishes rows,
 * and give it to the row driver, which calls it with the rows as they are rebuilt. Formats without
 * a packer here go to the general reduced route or the general packer. The routines change the
 * row's planes in place, so padding, widening and reduction have to happen before the packing call
 * that reads them.
 */
#include "codec/decoder/output/band_packers.h"

#include <algorithm>

#include "codec/decoder/output/rgb_finishers.h"
#include "codec/decoder/output/strips.h"
#include "codec/decoder/output/yuv_finishers.h"
#include "codec/pixel/rgb_packers.h"
#include "codec/pixel/stores.h"
#include "codec/pixel/yuv422_packers.h"
#include "codec/pixel/yuv_to_rgb.h"

namespace ZARN::Codec {
namespace {

using enum CodecPixelFormat;

// Covers the 16-bit RGB formats and whatever `RgbPacking`'s 10-bit table knows, so a new 10-bit
// layout there is routed as deep without a change here.
bool IsDeepRgb(CodecPixelFormat format) {
    return format == Argb16 || format == Rgb16 || format == Rgba16 || Rgb10Packing::Of(format);
}

// From 4:2:2.

void PadWithZeroLuma(const DecodedRow& row) {
    // The columns from `covered` to `width` hold no decoded picture, but the packers read the full
    // width. Only luma is cleared; the chroma planes stay as they are.
    std::fill(row.planes[0] + row.covered, row.planes[0] + row.width, 0);
}

/// Each sample is the mean of two. The other half of the row is the other eye's.
void PackSideBySideBandRowsToYuy2(DecodedRow& row, const OutputPicture& picture) {
    const auto mean = [&](int channel, int i) {
        // The sum of two samples has one bit more than a sample, so a shift by `precision - 7`
        // both halves it and brings it to 8 bits. At 10 bits, 400 and 404 give 804 >> 3 = 100.
        return (row.planes[channel][2 * i] + row.planes[channel][2 * i + 1]) >> (row.precision - 7);
    };
    // Each output pair uses four luma columns and two of each chroma plane. A covered width of
    // 1920 makes 480 pairs, or 960 pixels, which fill one half of the row.
    StoreYuv422Row8(YCbYCr8, picture.Row(row.y), row.covered / 4, [&](int k) {
        return YuvPair{mean(0, 2 * k), mean(0, 2 * k + 1), mean(2, k), mean(1, k)};
    });
}

void PackBandRows8BitYuv422(DecodedRow& row, const OutputPicture& picture) {
    // A row that has no place in the squeezed picture is dropped before any work is done on it.
    const std::optional<int> y = picture.SqueezedRow(row.y);
    if (!y) return;
    PadWithZeroLuma(row);
    // Rows of 12 bits have a packer that takes them as they are. Others are reduced first and then
    // go to the 8-bit one.
    if (row.precision != 12) row.ReduceTo8Bits();
    const auto pack = row.precision == 12 ? PackRowYuv422Planar12ToYuv422Packed8
                                          : PackRowYuv422Planar8ToYuv422Packed8;
    pack(row.Planes(), picture.Row(*y), row.width, picture.format);
}

// The shift lines the samples up with the top of 16 bits, for example by 6 for rows of 10 bits.
void PackBandRowsToV210(DecodedRow& row, const OutputPicture& picture) {
    PackRowYuv422PlanarToYu64Shifted(row.Planes(), picture.Row(row.y), row.width,
                                     16 - row.precision, V210);
}

void PackBandRowsToYu64(DecodedRow& row, const OutputPicture& picture) {
    PadWithZeroLuma(row);
    row.Widen();
    PackRowsYuv422PlanarToYu64(row.Strip(), picture.From(row.y), row.precision);
}

void PackBandRowsToRowPlanar16(DecodedRow& row, const OutputPicture& picture) {
    PadWithZeroLuma(row);
    row.Widen();
    PackRowsYuv422PlanarToRowPlanar16(row.Strip(), picture.From(row.y), row.precision);
}

void PackBandRowsYuvToRgb8(DecodedRow& row, const OutputPicture& picture) {
    uint8_t* const output = picture.Row(row.y);
    const ColorSpaceFlags flags = picture.ColorSpace();
    row.ReduceTo8Bits();
    if (picture.format == Bgr8) {
        return ConvertRowYuv422PlanarToRg24(row.Planes(), output, row.width, 0, flags);
    }
    ConvertRowYuv422PlanarToRgb32(row.Planes(), output, row.width, 0, flags, UINT8_MAX);
}

void PackBandRowsYuvToRgb16(DecodedRow& row, const OutputPicture& picture) {
    ConvertRowYuv422PlanarToRgb16Packed(row.Planes(), picture.Row(row.y), row.width, picture.format,
                                        picture.ColorSpace(), row.precision);
}

// Squeezing is tested before the format, because its routine does the averaging and the packing in
// one pass.
FinishRowsRoutine YuvBandPacker(const OutputPicture& picture) {
    if (picture.SqueezesColumns()) return PackSideBySideBandRowsToYuy2;
    switch (picture.format) {
        case CbYCrY8:
        case YCbYCr8: return PackBandRows8BitYuv422;
        case Bgr8:
        case Bgra8: return PackBandRowsYuvToRgb8;
        case V210: return PackBandRowsToV210;
        case Yu64: return PackBandRowsToYu64;
        case YuvRowPlanar16: return PackBandRowsToRowPlanar16;
        // What is neither listed above nor deep RGB takes the longer way through 4:4:4.
        default: return IsDeepRgb(picture.format) ? PackBandRowsYuvToRgb16 : FinishRowsViaYuv444;
    }
}

// From RGB.

void PackBandRowsRgbToRgb8(DecodedRow& row, const OutputPicture& picture) {
    uint8_t* const output = picture.Row(row.y);
    const RgbPlanes<int16_t> planes(row.Planes());
    // Taken before the reduction, from the precision the row arrives with: 4 for a row of 12 bits.
    const int shift = row.precision - 8;
    row.ReduceTo8Bits();
    for (int x = 0; x < row.width; ++x) {
        const int alpha = planes.alpha ? ExpandAlpha8(planes.alpha[x] >> shift) : UINT8_MAX;
        picture.format == Bgr8 ? StoreBgr8(output, x, planes[x])
                               : StoreBgra8(output, x, planes[x], alpha);
    }
}

/// To any format of 16 or 10 bits.
void PackBandRowsRgbToRgb16(DecodedRow& row, const OutputPicture& picture) {
    const RgbPlanes<int16_t> planes(row.Planes());
    // Bands can overshoot, so the widened value is clamped. At 12 bits, 4095 becomes 65520, while
    // 4100 would become 65600 and is held at 65535.
    const auto widen = [&](int sample) { return ClampToBits(sample << (16 - row.precision), 16); };
    const auto alphaAt = [&](int x) {
        // `ExpandAlpha` is given 12 bits, so the widened alpha is shifted down by 4 for it and
        // back up afterwards. Rows without an alpha plane are opaque.
        return planes.alpha ? ExpandAlpha(widen(planes.alpha[x]) >> 4) << 4 : kOpaque16;
    };
    StoreDeepRgbRow(
        picture.format, picture.Row(row.y), row.width, [&](int x) { return planes[x].Map(widen); },
        alphaAt);
}

void PackBandRowsRgbGeneral(DecodedRow& row, const OutputPicture& picture) {
    picture.Pack(row.RgbRuns(), row.Channels());
}

void PackBandRowsRgbTo8BitYuv422(DecodedRow& row, const OutputPicture& picture) {
    const OutputRows output = picture.From(row.y);
    const ColorSpaceFlags flags = picture.ColorSpace();
    if (picture.format == CbYCrY8) {
        return ConvertRowsRgbPlanarTo2vuy(row.Strip(), output, row.precision, flags);
    }
    ConvertRowsRgbPlanarToYuv422Packed8(row.Strip(), output, row.precision, flags, YCbYCr8);
}

// Deep formats have room for the band's bits and skip the dither, which is left for the formats
// that lose them.
void PackHalfRowsRgb(DecodedRow& row, const OutputPicture& picture) {
    if (IsDeepRgb(picture.format)) return PackBandRowsRgbToRgb16(row, picture);
    PackRgbRowDithered(row, picture);
}

void PackQuarterRowsRgb(DecodedRow& row, const OutputPicture& picture) {
    const OutputRows output = picture.From(row.y);
    // Serves the packers that take a single row and a bare pointer. Those for `Bgr8` and `Bgra8`
    // take a strip and the output rows instead, and are called directly.
    const auto pack = [&](auto packRow, auto... more) {
        packRow(row.Planes(), output.first, row.width, row.precision, more...);
    };
    switch (picture.format) {
        case Bgr8: return PackRowsRgbPlanarToRg24(row.Strip(), output, row.precision);
        case Bgra8: return PackRowsRgbPlanarToRgb32(row.Strip(), output, row.precision);
        case Argb16: return pack(PackRowRgbPlanarToB64a);
        case Rgb16: return pack(PackRowRgbPlanarToRg48);
        case Rgba16: return pack(PackRowRgbaPlanarToRg64);
        // Only the 10-bit layouts are left here, as `OutputQuarterFrame` sends the YUV formats
        // elsewhere. The packer needs the format to tell them apart.
        default: return pack(PackRowRgbPlanarToRgb10, picture.format);
    }
}

bool Is8BitYuv422(CodecPixelFormat format) {
    return format == CbYCrY8 || format == YCbYCr8;
}

}  // namespace

// A 4:2:2 source has a routine for each output format, if only the general one. An RGB source has
// its own packers for RGB outputs alone, and takes the reduced route to YUV.
void PackBandFrame(const DecoderJob& job) {
    const CodecPixelFormat format = job.picture.format;
    if (job.source.format == EncodedFormat::Yuv422) {
        return RunFinishRowsJob(job, YuvBandPacker(job.picture));
    }
    if (IsYuvFormat(format)) return WriteOutputRowsReduced(job);
    RunFinishRowsJob(job, IsDeepRgb(format) ? PackBandRowsRgbToRgb16 : PackBandRowsRgbToRgb8);
}

void PackHalfRgbFrame(const DecoderJob& job) {
    const CodecPixelFormat format = job.picture.format;
    if (Is8BitYuv422(format)) return RunFinishRowsJob(job, PackBandRowsRgbTo8BitYuv422);
    // The YUV formats that remain after the 8-bit test go through the picture's general packer.
    RunFinishRowsJob(job, IsYuvFormat(format) ? PackBandRowsRgbGeneral : PackHalfRowsRgb);
}

void OutputQuarterFrame(const DecoderJob& job) {
    const CodecPixelFormat format = job.picture.format;
    // Tested before the precision, because this converter is told the row's precision and is used
    // for deeper bands too.
    if (Is8BitYuv422(format)) return RunFinishRowsJob(job, PackBandRowsRgbTo8BitYuv422);
    // A sample without prescale leaves more bits in the band than the row packers take.
    if (IsYuvFormat(format) || job.source.precision > 14) return WriteOutputRowsReduced(job);
    RunFinishRowsJob(job, PackQuarterRowsRgb);
}

}  // namespace ZARN::Codec
