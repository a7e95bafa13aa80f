/*
 * Writes a picture from 4:2:2 or RGB rows, with or without a grade. `WriteOutputRows` picks one
 * finisher for the whole picture and has it called for each reconstructed row. Ungraded rows
 * without alpha can go by a short way, in most cases straight to the format; the others pass
 * through the row's spare buffers, where they are graded if need be and then packed. Several
 * finishers change the planes in place, so a row can be finished only once, and its `precision`
 * tells what the samples were before that.
 */
#include "codec/decoder/output/row_finishers.h"

#include <algorithm>

#include "codec/decoder/output/row_driver.h"
#include "codec/pixel/dither.h"
#include "codec/pixel/rgb_packers.h"
#include "codec/pixel/yuv422_packers.h"
#include "codec/pixel/yuv_to_rgb.h"
#include "platform/os/cpu.h"

namespace ZARN::Codec {
namespace {

using Format = CodecPixelFormat;
using Finisher = void (*)(const DecodedRow&, const OutputPicture&);

PlanarRowSet PlanesOf(const DecodedRow& row) {
    return {row.planes[0], row.planes[1], row.planes[2], row.planes[3]};
}

PlanarStrip StripOf(const DecodedRow& row) {
    return {.planes = PlanesOf(row), .width = row.width, .firstRow = row.y};
}

ColorSpaceFlags FlagsOf(const OutputPicture& picture) {
    return picture.context.colorSpaceFlags;
}

int SamplesOf(const DecodedRow& row, EncodedFormat format, int channel) {
    // Chroma rounds up, so that a row of 7 pixels has 4 samples of it.
    return format == EncodedFormat::Yuv422 && channel > 0 ? (row.width + 1) / 2 : row.width;
}

/// Leaves the three planes unsigned and full scale.
void WidenPlanes(const DecodedRow& row, EncodedFormat format) {
    for (int c = 0; c < 3; ++c) {
        // Works in the same storage, read as signed and left as unsigned. The row is const, so its
        // `precision` no longer describes these planes and must not go to a packer with them.
        WidenSamples(row.planes[c], reinterpret_cast<uint16_t*>(row.planes[c]),
                     SamplesOf(row, format, c), row.precision);
    }
}

using DitherPattern = std::array<int16_t, 16>;

/// Rows have room for a whole number of patterns.
ZARN_HOT_ROW void ReduceSamples(int16_t* samples, int count, int shift, DitherPattern dither) {
    // At 10 bits `shift` is 2 and white is 1020, so that noise of up to 3 still ends at 255. The
    // shift can be 7 at most, since 255 << 8 is more than a signed sample holds.
    const auto white = static_cast<int16_t>(255 << shift);
    // Multiplying the doubled sum by this and keeping the upper 16 bits is the same as shifting
    // the sum right by `shift`. At 10 bits, 514 with noise of 3 gives (1034 * 8192) >> 16 = 129,
    // where 514 alone gives 128.
    const auto gain = static_cast<uint16_t>(1 << (15 - shift));
    const auto reduce = [&](int16_t sample, int16_t noise) {
        const auto doubled =
            static_cast<uint16_t>(2 * (std::clamp<int16_t>(sample, 0, white) + noise));
        return static_cast<int16_t>((uint32_t{doubled} * gain) >> 16);
    };
    // Whole groups of 16 are written, even past `count`: 360 samples take 23 groups, which is 368.
    for (int start = 0; start < count; start += 16, samples += 16) {
#pragma GCC unroll 1
        for (int i = 0; i < 16; ++i) samples[i] = reduce(samples[i], dither[i]);
    }
}

/// Leaves the three planes of a 4:2:2 row at 8 bits.
void ReducePlanes(const DecodedRow& row, const DitherPattern& dither = {}) {
    // One pattern serves all three planes. By default it is all zeros, and the low bits are simply
    // cut off.
    for (int c = 0; c < 3; ++c) {
        ReduceSamples(row.planes[c], ChannelWidth(EncodedFormat::Yuv422, row.width, c),
                      row.precision - 8, dither);
    }
}

// From 4:2:2.

void FinishRowTo8BitYuv422(const DecodedRow& row, const OutputPicture& picture) {
    // Made from the row's number, so that the pattern can differ between rows, and from the number
    // of bits that are dropped.
    const RowDither dither(row.y, row.precision - 8);
    DitherPattern pattern{};
    for (int i = 0; i < 16; ++i) pattern[i] = static_cast<int16_t>(dither[i]);
    ReducePlanes(row, pattern);
    PackRowYuv422Planar8ToYuv422Packed8(PlanesOf(row), picture.From(row.y).first, row.width,
                                        picture.format);
}

void PackRowTo8BitYuv422(const DecodedRow& row, const OutputPicture& picture) {
    // No noise is added here. This serves sources without full detail, and `FinishRowTo8BitYuv422`
    // those that have it.
    ReducePlanes(row);
    PackRowYuv422Planar8ToYuv422Packed8(PlanesOf(row), picture.From(row.y).first, row.width,
                                        picture.format);
}

void FinishRowToBgra(const DecodedRow& row, const OutputPicture& picture) {
    // Cuts to 8 bits before the conversion, whereas `FinishRowToBgr` widens the planes and
    // converts from there.
    ReducePlanes(row);
    ConvertRowsYuv422PlanarToRgbPacked8(StripOf(row), picture.From(row.y), Format::Bgra8,
                                        FlagsOf(picture), false);
}

void FinishRowToBgr(const DecodedRow& row, const OutputPicture& picture) {
    WidenPlanes(row, EncodedFormat::Yuv422);
    ConvertRowsYuv422PlanarToRgbPacked8(StripOf(row), picture.From(row.y), Format::Bgr8,
                                        FlagsOf(picture), false);
}

void PackRowToBgra(const DecodedRow& row, const OutputPicture& picture) {
    // Leaves the planes as they are and tells the converter how many bits they have beyond 8,
    // which is 2 for 10-bit planes. Alpha is opaque.
    ConvertRowYuv422PlanarToRgb32(PlanesOf(row), picture.From(row.y).first, row.width,
                                  row.precision - 8, FlagsOf(picture), UINT8_MAX);
}

void PackRowToBgr(const DecodedRow& row, const OutputPicture& picture) {
    ConvertRowYuv422PlanarToRg24(PlanesOf(row), picture.From(row.y).first, row.width,
                                 row.precision - 8, FlagsOf(picture));
}

void FinishRowToDeepYuv422(const DecodedRow& row, const OutputPicture& picture) {
    PackRowsYuv422PlanarToYuvFormat(StripOf(row), picture.From(row.y), picture.format,
                                    row.precision);
}

void FinishRowViaYuv444(const DecodedRow& row, const OutputPicture& picture) {
    uint16_t* runs = row.spare[0];
    WidenPlanes(row, EncodedFormat::Yuv422);
    UpsampleRowYuv422PlanarToYuv444(PlanesOf(row), runs, row.width, FlagsOf(picture));
    RowLayoutFlags layout = RowLayoutFlags::Unsigned | RowLayoutFlags::PlanarRows;
    // A YUV format takes the runs as they are, and the flag tells the packer so. For any other
    // format they are first converted to RGB in place.
    if (IsYuvFormat(picture.format)) {
        layout |= RowLayoutFlags::Yuv;
    } else {
        ConvertRowYuv444PlanarToRgb16(runs, runs, row.width, FlagsOf(picture));
    }
    picture.Pack({.samples = runs, .width = row.width, .firstRow = row.y, .layout = layout}, 3);
}

/// Through signed 13-bit RGB, which keeps what lies beyond black and white. The grade works on the
/// full range, so studio range comes last.
void FinishRowGeneral(const DecodedRow& row, const OutputPicture& picture) {
    WidenPlanes(row, EncodedFormat::Yuv422);
    // The flag for studio range is masked out, as the range would otherwise be applied here and
    // again by the step below.
    const RowDescription rgb = ConvertRowsYuv422PlanarToRgb16(
        StripOf(row), {reinterpret_cast<uint8_t*>(row.spare[0])}, Format::Rgb13,
        FlagsOf(picture) & ~ColorSpaceFlags::StudioRgb);
    SourceRows result{row.spare[0], row.width, 1, row.y, rgb.precision, rgb.layout};
    // The grade reads spare 0 and is given spare 1 for its result, so the scaling below has to
    // pick its buffer by the same condition.
    if (picture.tables) result = ProcessColorRow(*picture.tables, result, row.spare[1]);
    if (HasAny(FlagsOf(picture), ColorSpaceFlags::StudioRgb)) {
        ScaleRowRgbToStudioRange(row.spare[picture.tables ? 1 : 0], row.width, result.precision,
                                 result.layout);
    }
    picture.Pack(result, 3);
}

// From RGB.

void FinishRgbRowToBgr(const DecodedRow& row, const OutputPicture& picture) {
    PackRowsRgbPlanarToRg24(StripOf(row), picture.From(row.y), row.precision);
}

void FinishRgbRowToBgra(const DecodedRow& row, const OutputPicture& picture) {
    PackRowsRgbPlanarToRgb32(StripOf(row), picture.From(row.y), row.precision);
}

void FinishRgbRowTo8BitYuv422(const DecodedRow& row, const OutputPicture& picture) {
    ConvertRowsRgbPlanarToYuv422Packed8(
        StripOf(row), picture.From(row.y), row.precision, FlagsOf(picture),
        picture.format == Format::Avu8 ? Format::CbYCrY8 : picture.format);
}

void FinishRgbRowToYu64(const DecodedRow& row, const OutputPicture& picture) {
    // As `Rgb444`, all three planes are widened over the full width. `Yuv422` would stop halfway
    // through the second and third.
    WidenPlanes(row, EncodedFormat::Rgb444);
    ConvertRowsRgbPlanarToYuv422Packed16(StripOf(row), picture.From(row.y), FlagsOf(picture));
}

// The packer is a template argument, so that each instance is a plain function that fits the
// table.
template <void (*PackRow)(const PlanarRowSet&, uint8_t*, int, int)>
void FinishRgbRowToDeepRgb(const DecodedRow& row, const OutputPicture& picture) {
    PackRow(PlanesOf(row), picture.From(row.y).first, row.width, row.precision);
}

void FinishRgbRowToRgb10(const DecodedRow& row, const OutputPicture& picture) {
    PackRowRgbPlanarToRgb10(PlanesOf(row), picture.From(row.y).first, row.width, row.precision,
                            picture.format);
}

void FinishRgbRowGeneral(const DecodedRow& row, const OutputPicture& picture) {
    // The first two planes change places. In a row of 8 pixels, plane 0 goes to offset 8, plane 1
    // to 0, plane 2 to 16 and plane 3 to 24.
    constexpr std::array kRunOfPlane = {1, 0, 2, 3};
    // A null fourth plane means that there is no alpha, and then only three runs are filled.
    const int channels = row.planes[3] ? 4 : 3;
    for (int c = 0; c < channels; ++c) {
        WidenSamples(row.planes[c], row.spare[0] + kRunOfPlane[c] * row.width, row.width,
                     row.precision);
    }
    // The samples lie in spare 0 and spare 1 is handed over besides, so nothing that is still
    // needed may be kept there.
    picture.GradeAndPack({.samples = row.spare[0],
                          .width = row.width,
                          .firstRow = row.y,
                          .layout = RowLayoutFlags::Unsigned | RowLayoutFlags::PlanarRows},
                         channels, row.spare[1]);
}

/// The short ways, for ungraded rows without alpha. Scan and resolution are the source's business;
/// all that is left of them here is whether it has full detail.
struct Route {
    bool fromYuv;
    // Both ends are included, so a range relies on the order in which the formats are declared. A
    // new format declared between two such ends would be taken in as well.
    Format first, last;
    Finisher fullDetail;
    // Is the same function unless the table names another. It has to be declared after
    // `fullDetail`, whose value it copies.
    Finisher reduced = fullDetail;
};

// clang-format off
constexpr Route kRoutes[] = {
    {true,  Format::CbYCrY8, Format::YCbYCr8,        FinishRowTo8BitYuv422, PackRowTo8BitYuv422},
    {true,  Format::Bgr8,    Format::Bgr8,           FinishRowToBgr,        PackRowToBgr},
    {true,  Format::Bgra8,   Format::Bgra8,          FinishRowToBgra,       PackRowToBgra},
    {true,  Format::V210,    Format::YuvRowPlanar16, FinishRowToDeepYuv422},
    {true,  Format::Rgb13,   Format::Rgb13,          FinishRowGeneral},
    {true,  Format::Rgba13,  Format::Rgba13,         FinishRowGeneral},
    {false, Format::CbYCrY8, Format::YCbYCr8,        FinishRgbRowTo8BitYuv422},
    {false, Format::Avu8,    Format::Avu8,           FinishRgbRowTo8BitYuv422},
    {false, Format::Bgr8,    Format::Bgr8,           FinishRgbRowToBgr},
    {false, Format::Bgra8,   Format::Bgra8,          FinishRgbRowToBgra},
    {false, Format::Yu64,    Format::Yu64,           FinishRgbRowToYu64},
    {false, Format::Argb16,  Format::Argb16,         FinishRgbRowToDeepRgb<PackRowRgbPlanarToB64a>},
    {false, Format::Rgb16,   Format::Rgb16,          FinishRgbRowToDeepRgb<PackRowRgbPlanarToRg48>},
    {false, Format::Rgba16,  Format::Rgba16,         FinishRgbRowToDeepRgb<PackRowRgbaPlanarToRg64>},
    {false, Format::Rg30,    Format::Ab10,           FinishRgbRowToRgb10},
    {false, Format::Dpx0,    Format::Dpx0,           FinishRgbRowToRgb10},
};
// clang-format on

Finisher ChooseFinisher(const PlaneSource& source, const OutputPicture& picture, int channels) {
    const bool fromYuv = source.format == EncodedFormat::Yuv422;
    // Tested before the table, which knows nothing of grades or alpha, so that a match there would
    // lose them.
    if (picture.tables || channels == 4) return fromYuv ? FinishRowGeneral : FinishRgbRowGeneral;

    // The short ways take whole pairs of pixels, and RGB of 14 bits at most.
    const bool suitable = picture.width % 2 == 0 && (fromYuv || source.precision <= 14);
    const auto* route = std::ranges::find_if(kRoutes, [&](const Route& r) {
        return r.fromYuv == fromYuv && picture.format >= r.first && picture.format <= r.last;
    });
    // A matching row is not enough: ungraded `Bgr8` from 4:2:2 at a width of 719 goes on to
    // `FinishRowViaYuv444`.
    if (suitable && route != std::end(kRoutes))
        return source.fullDetail ? route->fullDetail : route->reduced;
    return fromYuv ? FinishRowViaYuv444 : FinishRgbRowGeneral;
}

}  // namespace

int ChannelsNeeded(EncodedFormat encoded, CodecPixelFormat output) {
    // Alpha is the only channel that is ever left out, and the source is then asked for three.
    return encoded == EncodedFormat::Rgba4444 && !CarriesAlpha(output) ? 3
                                                                       : ChannelCountOf(encoded);
}

void WriteOutputRows(const PlaneSource& source, const OutputPicture& picture, WorkerPool& pool) {
    const int channels = ChannelsNeeded(source.format, picture.format);
    // The choice depends on the source and the picture alone, so it is made once for all rows. It
    // gets the same channel count as the reconstruction, since four channels call for a finisher
    // that reads alpha.
    const Finisher finish = ChooseFinisher(source, picture, channels);
    ReconstructOutputRows(source, channels, picture.width, picture.height, pool,
                          [&](const DecodedRow& row) { finish(row, picture); });
}

}  // namespace ZARN::Codec
