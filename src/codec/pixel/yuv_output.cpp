/*
 * Turns one loaded working row into a YCbCr output format, chosen in PackRowToYuv. The common
 * 8-bit and the deep formats read the row through a 12-bit reader, unless it is YCbCr going to a
 * deep format, whose samples are used directly. The remaining formats first have the row converted
 * in place to 16-bit YCbCr. Either route may overwrite the row, so it has to be loaded again
 * before it is packed a second time. Most packers write at `target`, but those for formats with
 * separate planes in a frame find their own place from the frame's start.
 */
#include "codec/pixel/yuv_output.h"

#include "codec/pixel/fixed_matrix.h"
#include "codec/pixel/samples.h"
#include "codec/pixel/stores.h"
#include "codec/pixel/yuv422_packers.h"

namespace ZARN::Codec {
namespace {

using enum CodecPixelFormat;

/// A 4-bit ordered dither that repeats every eight pixels and every two rows. Doubled, it serves
/// where five bits are dropped. Cr takes the pattern of the other row.
class OrderedDither {
public:
    // The row is counted in the picture, so the pattern does not depend on where a strip of rows
    // begins.
    explicit OrderedDither(int pictureRow) : odd(pictureRow & 1) {}

    int Own(int x) const { return kPatterns[odd][x & 7]; }
    int Other(int x) const { return kPatterns[1 - odd][x & 7]; }

private:
    // Each row holds the odd numbers from 1 to 15 once, and each pair of neighbours adds up to 16.
    // The average of 8 is half of the step lost when four bits are dropped, so the dither rounds
    // to nearest on average. The second row is the first one reversed.
    static constexpr int kPatterns[2][8] = {{1, 15, 3, 13, 5, 11, 7, 9},
                                            {9, 7, 11, 5, 13, 3, 15, 1}};
    int odd;
};

/// Reads a row as 12-bit YCbCr.
class Yuv12Reader {
public:
    /// May scale `row` to studio range.
    Yuv12Reader(const PackContext& context, WorkingRow& row)
        : Yuv12Reader(row, PrepareForMatrix(context, row)) {}

    // A YCbCr row already holds Y, Cb and Cr in its three runs, so halving the 13-bit values is
    // enough. For RGB, neutral chroma is moved to 2048, the middle of 12 bits.
    Yuv operator[](int x) const {
        const Rgb c = row.RgbAt(x, 13);
        if (row.IsYuv()) return {c.r >> 1, c.g >> 1, c.b >> 1};
        return {luma(c.r, c.g, c.b) + black, cb(c.r, c.g, c.b) + 2048, cr(c.r, c.g, c.b) + 2048};
    }

private:
    // Keeps a reference, so the row must outlive the reader. `black` is the luma offset brought
    // from 8 to 12 bits.
    Yuv12Reader(const WorkingRow& row, ColorMatrix matrix)
        : row(row),
          luma(matrix, 0, 32768),
          cb(matrix, 1, 32768),
          cr(matrix, 2, 32768),
          black(LumaOffset(matrix) << 4) {}

    // Runs before the reader's members are set, as an argument of the delegated constructor. Where
    // it scales the samples, the range is already reduced, so it switches to the studio matrix of
    // the same standard. The scaling happens in place and is not recorded in the row, so only one
    // reader may be built for each Load.
    static ColorMatrix PrepareForMatrix(const PackContext& context, WorkingRow& row) {
        const ColorMatrix matrix = MatrixOf(context.colorSpaceFlags);
        const bool fullRange = LumaOffset(matrix) != 0;
        if (row.IsYuv() || !fullRange || row.Precision() == 16 || context.clsl) return matrix;
        row.ScaleToStudioRange();
        return matrix == ColorMatrix::Bt601 ? ColorMatrix::Bt601Studio : ColorMatrix::Bt709Studio;
    }

    const WorkingRow& row;
    FixedMatrixRow luma;
    FixedMatrixRow cb;
    FixedMatrixRow cr;
    int black;
};

/// Two pixels of 8 + `shift` bits as a dithered 8-bit pair.
YuvPair DitherPair(Yuv first, Yuv second, int k, const OrderedDither& dither, int shift) {
    const int x = 2 * k;
    return {(first.y + dither.Own(x)) >> shift, (second.y + dither.Own(x + 1)) >> shift,
            (first.cb + second.cb + 2 * dither.Own(x + 1)) >> (shift + 1),
            (first.cr + second.cr + 2 * dither.Other(x + 1)) >> (shift + 1)};
}

void PackRowTo8Bit422(const PackContext& context, WorkingRow& row, uint8_t* target,
                      CodecPixelFormat format) {
    const Yuv12Reader pixels(context, row);
    const OrderedDither dither(row.PictureRow());
    // Pairs counts the repeated pixel of an odd row, so the last pair is complete.
    StoreYuv422Row8(format, target, row.Pairs(), [&](int k) {
        return DitherPair(pixels[2 * k], pixels[2 * k + 1], k, dither, 4);
    });
}

void PackRowTo8Bit4444(const PackContext& context, WorkingRow& row, uint8_t* target,
                       CodecPixelFormat format) {
    const Yuv12Reader pixels(context, row);
    const OrderedDither dither(row.PictureRow());
    for (int x = 0; x < row.Width(); ++x) {
        const Yuv pixel = pixels[x];
        // Dither can carry past the top: 4095 + 15 shifts down to 256, which the clamp brings back
        // to 255.
        const int y = ClampToBits((pixel.y + dither.Own(x)) >> 4, 8);
        const int cb = ClampToBits((pixel.cb + dither.Own(x)) >> 4, 8);
        const int cr = ClampToBits((pixel.cr + dither.Other(x)) >> 4, 8);
        StoreYuva8(format, target, x, {y, cb, cr}, row.AlphaAt(x, 8));
    }
}

/// Halves a run in place with a 1-2-1 filter centred on the even pixels.
void DecimateChroma(uint16_t* run, int pairs, int precision) {
    int before = SampleValue(run[0], precision);
    for (int k = 0; k < pairs; ++k) {
        const int centre = SampleValue(run[2 * k], precision);
        const int after = SampleValue(run[2 * k + 1], precision);
        run[k] = static_cast<uint16_t>((before + 2 * centre + after) >> 2);
        before = after;
    }
}

/// Replaces RGB by 10-bit YCbCr.
void ConvertToYuv10(const PackContext& context, WorkingRow& row) {
    const Yuv12Reader pixels(context, row);
    for (int x = 0; x < 2 * row.Pairs(); ++x) {
        const Yuv pixel = pixels[x];
        row.Run(0)[x] = static_cast<uint16_t>(ClampToBits(pixel.y >> 2, 10));
        row.Run(1)[x] = static_cast<uint16_t>(ClampToBits(pixel.cb >> 2, 10));
        row.Run(2)[x] = static_cast<uint16_t>(ClampToBits(pixel.cr >> 2, 10));
    }
}

void PackRowToDeep422(const PackContext& context, WorkingRow& row, uint8_t* target,
                      CodecPixelFormat format) {
    if (!row.IsYuv()) ConvertToYuv10(context, row);
    const int precision = row.IsYuv() ? row.Precision() : 10;
    DecimateChroma(row.Run(1), row.Pairs(), precision);
    DecimateChroma(row.Run(2), row.Pairs(), precision);
    // The plane order is Y, Cr, Cb, hence run 2 before run 1. The width includes the repeated
    // pixel and is therefore even.
    const PlanarStrip planes{.planes = {row.Run(0), row.Run(2), row.Run(1)},
                             .width = 2 * row.Pairs()};
    PackRowsYuv422PlanarToYuvFormat(planes, {target}, format, precision);
}

// The packers below take a row of 16-bit YCbCr.

Yuv PixelAt(const WorkingRow& row, int x, int shift) {
    return {row.Run(0)[x] >> shift, row.Run(1)[x] >> shift, row.Run(2)[x] >> shift};
}

/// With the chroma of its first pixel.
YuvPair PairAt(const WorkingRow& row, int k) {
    return {row.Run(0)[2 * k], row.Run(0)[2 * k + 1], row.Run(1)[2 * k], row.Run(2)[2 * k]};
}

// Shifting by 5 leaves 11 bits, the 8 + 3 that DitherPair is told to expect.
void PackRowsToAvu8(const WorkingRow& row, uint8_t* target) {
    const OrderedDither dither(row.PictureRow());
    StoreYuv422Row8(CbYCrY8, target, row.Pairs(), [&](int k) {
        return DitherPair(PixelAt(row, 2 * k, 5), PixelAt(row, 2 * k + 1, 5), k, dither, 3);
    });
}

void PackRowsToAv16(const WorkingRow& row, uint8_t* target) {
    for (int k = 0; k < row.Pairs(); ++k) {
        const YuvPair pair = PairAt(row, k);
        StoreGroup<uint16_t>(target, k, pair.cb, pair.y0, pair.cr, pair.y1);
    }
}

// Luma from 4096 to 60160 becomes 0 to 16384, and chroma from 4096 to 61440 becomes -8192 to 8192
// with 32768 at 0. Values below black turn negative, so the samples are stored signed. Multiplying
// before dividing keeps the precision, and the products fit an int.
void PackRowsToA214(const WorkingRow& row, uint8_t* target) {
    const auto luma = [](int y) { return (y - 4096) * 64 / 219; };
    const auto chroma = [](int c) { return (c - 4096) * 64 / 224 - 8192; };
    for (int k = 0; k < row.Pairs(); ++k) {
        const YuvPair pair = PairAt(row, k);
        StoreGroup<int16_t>(target, k, chroma(pair.cb), luma(pair.y0), chroma(pair.cr),
                            luma(pair.y1));
    }
}

// The frame starts with one byte of low bits per pair for all rows, followed by four high bytes
// per pair. With 6 pairs and 4 rows, row 1 has its low bits at byte 6 and its high bytes at 24 +
// 24 = 48.
void PackRowsToAv28(const WorkingRow& row, FrameRow place) {
    const ptrdiff_t pairs = row.Pairs();
    uint8_t* lowBits = place.frame + pairs * place.row;
    uint8_t* highBytes = place.frame + pairs * place.height + 4 * pairs * place.row;
    // Bits 6 and 7 of the 16-bit sample are the lowest two of its upper ten; the high byte holds
    // the other eight.
    const auto low = [](int sample) { return sample >> 6 & 3; };
    for (int k = 0; k < pairs; ++k) {
        const YuvPair p = PairAt(row, k);
        StoreGroup<uint8_t>(highBytes, k, p.cb >> 8, p.y0 >> 8, p.cr >> 8, p.y1 >> 8);
        StoreGroup<uint8_t>(lowBits, k,
                            low(p.cb) << 6 | low(p.y0) << 4 | low(p.cr) << 2 | low(p.y1));
    }
}

/// Writes the luma of a 4:2:0 row. Returns the start of the chroma planes if the row is one of the
/// odd ones, which supply the chroma, and otherwise null.
uint8_t* PackLuma420(const WorkingRow& row, FrameRow place) {
    const ptrdiff_t width = row.Width();
    uint8_t* luma = place.frame + width * place.row;
    for (int x = 0; x < width; ++x) luma[x] = static_cast<uint8_t>(row.Run(0)[x] >> 8);
    return place.row % 2 != 0 ? place.frame + width * place.height : nullptr;
}

void PackRowsToYuv420SemiPlanar8(const WorkingRow& row, FrameRow place) {
    uint8_t* chroma = PackLuma420(row, place);
    if (!chroma) return;
    chroma += ptrdiff_t{row.Width()} * (place.row / 2);
    for (int k = 0; k < row.Width() / 2; ++k) {
        const Yuv first = PixelAt(row, 2 * k, 0);
        const Yuv second = PixelAt(row, 2 * k + 1, 0);
        StoreGroup<uint8_t>(chroma, k, (first.cb + second.cb) >> 9, (first.cr + second.cr) >> 9);
    }
}

// Cr comes before Cb, each a plane of half the width and height: at 8 by 4, luma takes 32 bytes,
// Cr starts at 32 and Cb at 40. Chroma is taken from the first pixel of each pair, without
// averaging.
void PackRowsToYuv420Planar8(const WorkingRow& row, FrameRow place) {
    uint8_t* chroma = PackLuma420(row, place);
    if (!chroma) return;
    const ptrdiff_t pairs = row.Width() / 2;
    uint8_t* cr = chroma + pairs * (place.row / 2);
    uint8_t* cb = cr + pairs * (place.height / 2);
    for (int k = 0; k < pairs; ++k) {
        cr[k] = static_cast<uint8_t>(PairAt(row, k).cr >> 8);
        cb[k] = static_cast<uint8_t>(PairAt(row, k).cb >> 8);
    }
}

}  // namespace

void PackRowToYuv(const PackContext& context, WorkingRow& row, uint8_t* target, FrameRow place,
                  CodecPixelFormat format) {
    // Converts only when a case calls it, because the packers that use Yuv12Reader or the deep
    // formats need the row as it was loaded.
    const auto yuv16 = [&]() -> const WorkingRow& {
        row.ConvertToYuv16(context.colorSpaceFlags);
        return row;
    };
    switch (format) {
        case CbYCrY8:
        case YCbYCr8:
        case YCrYCb8: return PackRowTo8Bit422(context, row, target, format);
        case AYCbCr8:
        case CbYCrA8: return PackRowTo8Bit4444(context, row, target, format);
        case V210:
        case Yu64:
        case YuvRowPlanar16: return PackRowToDeep422(context, row, target, format);
        case Avu8: return PackRowsToAvu8(yuv16(), target);
        case Av16:
        case A106: return PackRowsToAv16(yuv16(), target);
        case A214: return PackRowsToA214(yuv16(), target);
        case Av28: return PackRowsToAv28(yuv16(), place);
        case Yuv420SemiPlanar8: return PackRowsToYuv420SemiPlanar8(yuv16(), place);
        case Yuv420Planar8: return PackRowsToYuv420Planar8(yuv16(), place);
        default: return;
    }
}

}  // namespace ZARN::Codec
