/*
 * Finishes rows of 4:2:2 in the output format, one row at a call. The direct finishers reduce or
 * convert the row at its own precision, while the others widen it to 16 bits first and go on
 * through a packer, 4:4:4 or the grade. A finisher may overwrite the row's planes and its spare
 * buffers, so a row can be given to one finisher only. The last function instead runs a whole job,
 * with a finisher of its own.
 */
#include "codec/decoder/output/yuv_finishers.h"

#include <algorithm>

#include "codec/decoder/output/strips.h"
#include "codec/pixel/stores.h"
#include "codec/pixel/yuv422_packers.h"
#include "codec/pixel/yuv_to_rgb.h"
#include "platform/os/cpu.h"

namespace ZARN::Codec {
namespace {

using Format = CodecPixelFormat;

constexpr int kAllPlanes = 3;

void FinishRowsTo2vuy(DecodedRow& row, uint8_t* output) {
    row.ReduceTo8Bits(kAllPlanes);
    PackRowYuv422Planar8ToYuv422Packed8(row.Planes(), output, row.width, Format::CbYCrY8);
}

void FinishRowsToYuy2(DecodedRow& row, uint8_t* output) {
    row.ReduceTo8Bits(kAllPlanes);
    PackRowYuv422Planar8ToYuv422Packed8(row.Planes(), output, row.width, Format::YCbYCr8);
}

/// From a source of half width, and without dither. The other half of the row is the other eye's.
void FinishSideBySideRowsTo8BitYuv422(DecodedRow& row, uint8_t* output) {
    row.ReduceTo8Bits();
    // `covered` and not `width`, or the packing would run into the other eye's half.
    PackRowYuv422Planar8ToYuv422Packed8(row.Planes(), output, row.covered, Format::YCbYCr8);
}

/// All in 16 bits, of which the colours keep 6 as a fraction.
ZARN_HOT_ROW void ConvertRowToBgra(const PlanarRowSet& row, uint8_t* output, int width, int shift,
                                   YuvToRgbCoefficients k) {
    const auto narrow = [](int value) { return static_cast<int16_t>(value); };
    const auto level = [&](int16_t sample, int zero) {
        // Brings a sample to 8 bits, moves its zero and clamps it to a byte. The mask keeps the
        // shift below the 16 bits of a sample.
        return std::clamp<int16_t>(narrow(narrow(sample >> (shift & 15)) - zero), 0, 255);
    };
    const auto byte = [&](int16_t luma, int16_t chroma) {
        // The sum is held at 16383, which is 255 after the shift by 6. A luma of 16000 with a
        // chroma of 1000 gets only 383 added; a negative sum becomes 0.
        const int16_t sum = narrow(luma + std::min(chroma, narrow(16383 - luma)));
        return static_cast<uint16_t>(std::max<int16_t>(sum, 0) >> 6);
    };

    const Yuv422Planes<int16_t> planes(row);
    ZARN_INDEPENDENT_ITERATIONS
    for (int i = 0; i < width / 2; ++i) {
        // One chroma pair serves two pixels. At 10 bits the shift is 2, so a chroma of 512 becomes
        // 128 and then 0, and a grey pixel gets its luma alone.
        const int16_t cb = narrow(level(planes.cb[i], 0) - 128);
        const int16_t cr = narrow(level(planes.cr[i], 0) - 128);
        // The products differ in their fraction bits, 7 for red, 8 for green and 6 for blue. The
        // shifts bring them all to the 6 of luma, so that they can be added.
        const int16_t red = narrow(narrow(cr * k.crToRed) >> 1);
        const int16_t green =
            narrow(-(narrow(cr * k.crToGreen) >> 2) - (narrow(cb * k.cbToGreen) >> 2));
        const int16_t blue = narrow(cb * k.cbToBlue);
#pragma GCC unroll 2
        for (int half = 0; half < 2; ++half) {
            const int x = 2 * i + half;
            // The largest level times 128 is 32640, which still fits 16 bits. The 32 is half of
            // the 64 that `byte` divides by, so all three colours come out rounded.
            const int16_t luma =
                narrow(2 * HighProduct(128 * level(planes.y[x], k.lumaOffset), k.lumaGain) + 32);
            // Two words a pixel, blue below green and red below an opaque alpha, which in
            // little-endian memory gives the bytes B, G, R, A.
            StoreGroup<uint16_t>(output, x, byte(luma, blue) | byte(luma, green) << 8,
                                 byte(luma, red) | 0xFF00);
        }
    }
}

/// The high bytes of a widened row, in its first spare row.
PlanarStrip BytePlanes(const DecodedRow& row) {
    PlanarStrip strip = row.Strip();
    auto* bytes = reinterpret_cast<uint8_t*>(row.spare[0]);
    for (int c = 0; c < kAllPlanes; ++c) {
        strip.planes[c] = bytes;
        // `std::transform` returns the end of what it wrote, so the three planes lie back to back
        // in the spare row.
        bytes = std::transform(row.planes[c], row.planes[c] + row.SampleCount(c), bytes,
                               [](int16_t sample) { return static_cast<uint8_t>(sample >> 8); });
    }
    return strip;
}

/// Hands each converter a widened row at the scale that it takes.
void ConvertYuvRowsForOutput(const DecodedRow& row, OutputRows output, Format format,
                             ColorSpaceFlags flags) {
    switch (format) {
        case Format::CbYCrY8: return PackRowsYuv422Planar8To2vuy(BytePlanes(row), output);
        case Format::YCbYCr8:
            return PackRowsYuv422Planar8ToYuy2(BytePlanes(row), output, row.width, format);
        case Format::Bgra8:
            // The converter takes `Bgra8` input at 8 bits but `Bgr8` input still widened, so only
            // this case cuts the samples down before both share the call. It overwrites the row's
            // planes, although the row itself is const.
            for (int c = 0; c < kAllPlanes; ++c) {
                for (int16_t& sample : std::span(row.planes[c], row.SampleCount(c))) {
                    // A widened sample above 32767 is negative as `int16_t`, and the cast puts
                    // that right: 0xEB00 shifts to -21, which becomes 235.
                    sample = static_cast<uint8_t>(sample >> 8);
                }
            }
            [[fallthrough]];
        case Format::Bgr8:
            return ConvertRowsYuv422PlanarToRgbPacked8(row.Strip(), output, format, flags, false);
        default: ConvertRowsYuv422PlanarToRgb16(row.Strip(), output, format, flags);
    }
}

}  // namespace

void FinishRowsTo8BitYuv422(DecodedRow& row, const OutputPicture& picture) {
    const std::optional<int> y = picture.SqueezedRow(row.y);
    // A row that has no place in the squeezed picture is dropped before anything is done to it.
    if (!y) return;
    uint8_t* const output = picture.Row(*y);
    // Has to come before the choice by format, since the two finishers below write the full width.
    if (picture.SqueezesColumns()) return FinishSideBySideRowsTo8BitYuv422(row, output);
    if (picture.format == Format::YCbYCr8) return FinishRowsToYuy2(row, output);
    FinishRowsTo2vuy(row, output);
}

void FinishRowsToBgra(DecodedRow& row, const OutputPicture& picture) {
    // The row is not widened here. The shift leaves 8 bits of a sample, so it is 2 for a 10-bit
    // row and 4 for a 12-bit one.
    ConvertRowToBgra(row.Planes(), picture.Row(row.y), row.width, row.precision - 8,
                     SetYuvToRgbCoefficients(picture.ColorSpace()));
}

void FinishRowsToV210OrYu64(DecodedRow& row, const OutputPicture& picture) {
    row.Widen();
    // The 16 is the precision after `Widen`; `row.precision` is what the row came with.
    PackRowsYuv422PlanarToYuvFormat(row.Strip(), picture.From(row.y), picture.format, 16);
}

void FinishRowsViaOutputComposer(DecodedRow& row, const OutputPicture& picture) {
    row.Widen();
    ConvertYuvRowsForOutput(row, picture.From(row.y), picture.format, picture.ColorSpace());
}

void FinishRowsViaYuv444(DecodedRow& row, const OutputPicture& picture) {
    uint16_t* const runs = row.spare[0];
    row.Widen();
    UpsampleRowYuv422PlanarToYuv444(row.Planes(), runs, row.width, picture.ColorSpace());
    RowLayoutFlags layout = RowLayoutFlags::PlanarRows;
    if (IsYuvFormat(picture.format)) {
        layout |= RowLayoutFlags::Yuv;
    } else {
        // Converts in place, since planes of RGB take the same room as the planes of 4:4:4 that
        // they replace.
        ConvertRowYuv444PlanarToRgb16(runs, runs, row.width, picture.ColorSpace());
    }
    picture.Pack({.samples = runs, .width = row.width, .firstRow = row.y, .layout = layout});
}

void FinishRowsGeneral(DecodedRow& row, const OutputPicture& picture) {
    row.Widen();
    GradeAndPackYuvRow(row, picture);
}

void ReconstructLastLevelYuv422(const DecoderJob& job) {
    const auto finish = [](DecodedRow& row, const OutputPicture& picture) {
        for (int c = 0; c < kAllPlanes; ++c) {
            for (int16_t& sample : std::span(row.planes[c], row.SampleCount(c))) {
                // Rows from this job are not widened, so they are clamped at their own scale, but
                // never to fewer than 10 bits. A 12-bit row keeps 12.
                sample = static_cast<int16_t>(ClampToBits(sample, std::max(row.precision, 10)));
            }
        }
        PackRowsYuv422PlanarToYuvFormat(row.Strip(), picture.From(row.y), picture.format,
                                        row.precision);
    };
    RunFinishRowsJob(job, finish, Arithmetic::Exact);
}

}  // namespace ZARN::Codec
