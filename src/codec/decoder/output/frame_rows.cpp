/*
 * Finishes rows of interlaced 4:2:2 pictures, which arrive with one bit more than the sample's own
 * depth. Each job picks a row function by output format or source precision and hands it to the
 * row driver. The rows are reduced in place and packed straight to the picture, or pass through
 * the first spare row, or are widened for the general writer. `Halve` lowers `precision` as it
 * drops the extra bit, so the steps after it scale correctly.
 */
#include "codec/decoder/output/frame_rows.h"

#include <algorithm>

#include "codec/decoder/output/strips.h"
#include "codec/pixel/dither.h"
#include "codec/pixel/stores.h"
#include "codec/pixel/yuv422_packers.h"
#include "codec/pixel/yuv_to_rgb.h"

namespace ZARN::Codec {
namespace {

using Format = CodecPixelFormat;

/// The precision of a 10-bit sample's rows, which are still doubled.
constexpr int kDitheredPrecision = 11;

void Halve(DecodedRow& row) {
    for (int c = 0; c < 3; ++c) HalveLowpassRow(row.planes[c], row.planes[c], row.SampleCount(c));
    --row.precision;
}

/// Two vectors of eight bits serve a pair of rows, and change places in its second row. Luma takes
/// them in turn, Cb the one and Cr the other.
std::array<DecodedRow::DitherPattern, 3> FieldDither(int y) {
    // Both rows of a pair seed the noise alike, rows 6 and 7 with 3, so the odd row gets the same
    // bits with their halves exchanged.
    RowNoise noise(y / 2);
    DecodedRow::DitherPattern luma{};
    for (int16_t& lane : luma) lane = static_cast<int16_t>(noise.Next() & 1);
    if (y % 2 != 0) std::rotate(luma.begin(), luma.begin() + 8, luma.end());

    DecodedRow::DitherPattern cr{};
    DecodedRow::DitherPattern cb{};
    for (size_t i = 0; i < luma.size(); ++i) {
        cb[i] = luma[i % 8];
        cr[i] = luma[8 + i % 8];
    }
    // In the order of the planes: luma, Cr, Cb.
    return {luma, cr, cb};
}

void CombineDithered(DecodedRow& row, uint8_t* output, Format format) {
    // Halving takes 11 bits to 10, where one 8-bit step is 4. A noise bit then lifts only samples
    // with a remainder of 3: 511 gives 127 without it and 128 with it.
    Halve(row);
    row.ReduceTo8Bits(FieldDither(row.y));
    PackRowYuv422Planar8ToYuv422Packed8(row.Planes(), output, row.width, format);
}

void CombineFrameRowsTo2vuyDithered(DecodedRow& row, const OutputPicture& picture) {
    CombineDithered(row, picture.Row(row.y), Format::CbYCrY8);
}

void CombineFrameRowsToYuy2Dithered(DecodedRow& row, const OutputPicture& picture) {
    CombineDithered(row, picture.Row(row.y), Format::YCbYCr8);
}

void CombineFrameRowsTo8Bit(DecodedRow& row, const OutputPicture& picture) {
    row.ReduceTo8Bits();
    PackRowYuv422Planar8ToYuv422Packed8(row.Planes(), picture.Row(row.y), row.width,
                                        picture.format);
}

/// An 8-bit sample keeps the bit that halving would drop.
void CombineFrameRowsTo10Bit(DecodedRow& row, const OutputPicture& picture) {
    const Yuv422Planes<int16_t> planes(row.Planes());
    const auto level = [&](int sample) {
        return ClampToBits(Rescale(sample, row.precision, 10), 10);
    };
    for (int k = 0; k < row.width / 2; ++k) {
        const YuvPair pair = planes.Pair(k);
        // Four values for each pair make 2 * `width` in all, which fit in a spare row of four
        // channels.
        StoreGroup<int16_t>(reinterpret_cast<uint8_t*>(row.spare[0]), k, level(pair.y0),
                            level(pair.cb), level(pair.y1), level(pair.cr));
    }
    const auto pack = picture.format == Format::V210 ? PackRowYuv422Interleaved10ToV210
                                                     : PackRowYuv422Interleaved10ToYu64;
    pack(reinterpret_cast<const int16_t*>(row.spare[0]), picture.Row(row.y), row.width);
}

void ConvertPackedYuvRowForOutput(const uint8_t* yuy2, uint8_t* output, int width, Format format,
                                  ColorSpaceFlags flags) {
    if (format == Format::YCbYCr8) {
        std::copy_n(yuy2, RowBytes(format, width), output);
    } else if (format == Format::CbYCrY8) {
        PermuteRowByteQuads(yuy2, output, width);
    } else {
        ConvertRowYuv422Packed8ToRgb(yuy2, output, width, format, flags, 8);
    }
}

void CombineFrameRowsToConverter(DecodedRow& row, const OutputPicture& picture) {
    // The converter reads a finished `YCbYCr8` row, so that is built in the spare row and not in
    // the picture.
    auto* const yuy2 = reinterpret_cast<uint8_t*>(row.spare[0]);
    row.ReduceTo8Bits();
    PackRowYuv422Planar8ToYuv422Packed8(row.Planes(), yuy2, row.width, Format::YCbYCr8);
    ConvertPackedYuvRowForOutput(yuy2, picture.Row(row.y), row.width, picture.format,
                                 picture.ColorSpace());
}

void CombineFrameRowsPlanar16(DecodedRow& row) {
    // Must come before widening, which scales by `precision`: 2046 at 11 bits becomes 1023 at 10,
    // then 1023 * 64 = 65472.
    Halve(row);
    row.Widen();
}

}  // namespace

void FrameRowsTo8BitYuvJob(const DecoderJob& job) {
    // Rows of any other precision are cut to 8 bits without noise.
    if (job.source.precision != kDitheredPrecision) {
        return RunFinishRowsJob(job, CombineFrameRowsTo8Bit);
    }
    RunFinishRowsJob(job, job.picture.format == Format::CbYCrY8 ? CombineFrameRowsTo2vuyDithered
                                                                : CombineFrameRowsToYuy2Dithered);
}

void FrameRowsToOutput(const DecoderJob& job) {
    // These two take 10-bit levels, so they bypass the 8-bit row that the other formats are
    // converted from.
    const bool deep = job.picture.format == Format::V210 || job.picture.format == Format::Yu64;
    RunFinishRowsJob(job, deep ? CombineFrameRowsTo10Bit : CombineFrameRowsToConverter);
}

void FrameRowsToPlanar16Job(const DecoderJob& job) {
    ReconstructOutputRows(job, job.picture.width, job.picture.height, [&](DecodedRow& row) {
        CombineFrameRowsPlanar16(row);
        WriteOutputRowsFull(job, row);
    });
}

}  // namespace ZARN::Codec
