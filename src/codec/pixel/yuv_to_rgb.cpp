/*
 * Converts YCbCr rows to RGB in integer fixed point and leaves the order of the bytes to the store
 * functions. Black and neutral chroma are subtracted first, then the gains are applied, then the
 * spare low bits are dropped. The 8-bit outputs and the packed deep rows use gains that
 * SetYuvToRgbCoefficients makes from the flags, through ToRgb or a dithered form of it. The
 * remaining 16-bit conversions use the two DeepCoefficients tables, picked by colour matrix, on
 * halved samples. Nothing is kept between calls, so rows can be converted in any order.
 */
#include "codec/pixel/yuv_to_rgb.h"

#include <array>

#include "codec/pixel/dither.h"
#include "codec/pixel/samples.h"
#include "codec/pixel/stores.h"
#include "platform/os/cpu.h"

namespace ZARN::Codec {
namespace {

/// Converts at the scale of the input, whose black level and neutral chroma are already subtracted.
/// `bias` is added before the last 7 bits are dropped.
Rgb ToRgb(Yuv centred, const YuvToRgbCoefficients& k, int bias = 0) {
    // A luma gain of 16384 stands for 1.0, since 14 bits are dropped in all: a centred luma of 100
    // becomes 12800 here and 100 again after the last shift. A bias of 64 is half of the final 128
    // and so turns rounding down into rounding to nearest.
    const int luma = ((centred.y * k.lumaGain) >> 7) + bias;
    // Green is summed at twice the scale of the others, hence the doubled luma and the shift by 8.
    // So 256 stands for 1.0 in its two gains, 128 in crToRed and 64 in cbToBlue.
    return {(luma + centred.cr * k.crToRed) >> 7,
            (2 * luma - centred.cr * k.crToGreen - centred.cb * k.cbToGreen) >> 8,
            (luma + centred.cb * 2 * k.cbToBlue) >> 7};
}

// Only the result is clamped, so samples outside 0 to 255 are accepted and still take part in the
// sums.
Rgb Yuv8ToRgb8(Yuv pixel, const YuvToRgbCoefficients& k, int bias = 0) {
    return ToRgb({pixel.y - k.lumaOffset, pixel.cb - 128, pixel.cr - 128}, k, bias).ClampedTo(8);
}

// The shift keeps the sign and rounds down, so -1 stays -1.
Yuv ShiftedRight(Yuv pixel, int shift) {
    return {pixel.y >> shift, pixel.cb >> shift, pixel.cr >> shift};
}

void ConvertRowToBgr8Dithered(const PlanarRowSet& row, uint8_t* output, int width,
                              const YuvToRgbCoefficients& k, RowNoise noise) {
    const Yuv422Planes<uint16_t> planes(row);
    for (int x = 0; x < width; ++x) {
        const Yuv pixel = planes[x];
        // The samples have 8 more bits than in ToRgb, so the black level is scaled up to match and
        // 15 bits remain to be dropped. The noise must be added before that. One value serves all
        // three channels, so it changes brightness rather than hue.
        const int luma = (((pixel.y - (k.lumaOffset << 8)) * k.lumaGain) >> 7) + noise.Next();
        const int cb = pixel.cb - 32768;
        const int cr = pixel.cr - 32768;
        // Chroma is halved for green because its gains count in 256ths, while the sums here are at
        // the scale where 128 is 1.0.
        const Rgb colour{luma + cr * k.crToRed,
                         luma - (cr >> 1) * k.crToGreen - (cb >> 1) * k.cbToGreen,
                         luma + cb * 2 * k.cbToBlue};
        StoreBgr8(output, x, colour.Map([](int sum) { return ClampToBits(sum >> 15, 8); }));
    }
}

ZARN_HOT_ROW void ConvertRowToBgra8Rounded(const PlanarRowSet& row, uint8_t* output, int width,
                                           YuvToRgbCoefficients k) {
    const Yuv422Planes<int16_t> planes(row);
    // Each turn reads one chroma pair and writes pixels 2 * i and 2 * i + 1 alone, so no turn
    // needs the result of another. This holds only while the output does not overlap the planes.
    ZARN_INDEPENDENT_ITERATIONS
    for (int i = 0; i < width / 2; ++i) {
        const YuvPair pair = planes.Pair(i);
        StoreBgra8(output, 2 * i, Yuv8ToRgb8({pair.y0, pair.cb, pair.cr}, k, 64));
        StoreBgra8(output, 2 * i + 1, Yuv8ToRgb8({pair.y1, pair.cb, pair.cr}, k, 64));
    }
    // The loop covers whole pairs. At width 5 it writes pixels 0 to 3, and pixel 4 is converted
    // here.
    if (width % 2 != 0) StoreBgra8(output, width - 1, Yuv8ToRgb8(planes[width - 1], k, 64));
}

/// Gains in 8192ths, for 16-bit samples that are halved to fit signed arithmetic.
struct DeepCoefficients {
    int lumaGain;
    int crToRed;
    int crToGreen;
    int cbToGreen;
    int cbToBlue;
    Yuv zero;  ///< Black and neutral, halved.

    // Only luma can leave the signed 16-bit range: a halved sample of 32767 less a black level of
    // -26 is 32793. Halved chroma less its neutral value fits without help.
    Yuv Centred(Yuv halved) const {
        return {Saturate16(halved.y - zero.y), halved.cb - zero.cb, halved.cr - zero.cr};
    }
};

// Both by `ColorMatrix`.
constexpr std::array<DeepCoefficients, 4> kFrom422 = {{
    {9535, 14688, 4374, 1744, 17326, {2048, 16384, 16384}},
    {9535, 13074, 6660, 3203, 16531, {2048, 16384, 16384}},
    {8192, 11231, 5718, 2752, 14188, {0, 16384, 16384}},
    {8192, 12615, 3760, 1499, 14876, {0, 16384, 16384}},
}};
// These are close to kFrom422 but not interchangeable with it: the first entry subtracts 2016 from
// halved luma, where the other table subtracts 2048.
constexpr std::array<DeepCoefficients, 4> kFrom444 = {{
    {9546, 14694, 4357, 1738, 17326, {2016, 16406, 16406}},
    {9549, 13080, 6661, 3210, 16534, {2020, 16407, 16407}},
    {8204, 11240, 5710, 2753, 14182, {-26, 16399, 16398}},
    {8201, 12607, 3757, 1501, 14878, {-35, 16402, 16399}},
}};

/// Converts the pixels of one 16-bit 4:2:2 row, giving signed values with white at 65535.
class DeepRow {
public:
    DeepRow(const PlanarRowSet& row, int width, ColorSpaceFlags flags)
        : planes(row),
          k(kFrom422[static_cast<size_t>(MatrixOf(flags))]),
          width(width),
          interpolate(HasAny(flags, ColorSpaceFlags::InterpolateChroma)) {}

    // At width 40, pixels 0 to 31 take the first path and 32 to 39 the second.
    // ConvertRowsYuv422PlanarToRgb16 repeats this split to choose its white level, so the two must
    // change together.
    Rgb operator[](int x) const { return x < (width & ~15) ? InGroup(x) : AfterGroups(x); }

private:
    Rgb InGroup(int x) const {
        Yuv halved = ShiftedRight(planes[x], 1);
        if (interpolate) {
            // Averages the chroma with that of the next pixel, still at half scale: 1000 here and
            // 2000 there give 250 + 500 = 750, half of 1500. Within a pair both are the same, so
            // mainly odd pixels change. The limit keeps the last pixel from reading past the row.
            const Yuv next = ShiftedRight(planes[std::min(x + 1, width - 1)], 2);
            halved.cb = (halved.cb >> 1) + next.cb;
            halved.cr = (halved.cr >> 1) + next.cr;
        }
        const Yuv c = k.Centred(halved);
        const int luma = HighProduct(c.y, k.lumaGain);
        const Rgb colour12{luma + HighProduct(c.cr, k.crToRed),
                           luma - HighProduct(c.cr, k.crToGreen) - HighProduct(c.cb, k.cbToGreen),
                           luma + HighProduct(c.cb, k.cbToBlue)};
        // Two factors of 4 bring the 12-bit sums to the 16-bit scale. Saturating between them
        // bounds the result but does not clamp it to black or white, which is left to the caller.
        return colour12.Map([](int value) { return Saturate16(value * 4) * 4; });
    }

    Rgb AfterGroups(int x) const {
        const Yuv c = k.Centred(ShiftedRight(planes[x], 1));
        // The full products are summed before 12 bits are dropped, which also undoes the halving:
        // 8192 at a gain of 8192 gives 16384. InterpolateChroma has no effect on these pixels.
        const int luma = c.y * k.lumaGain;
        return {(luma + c.cr * k.crToRed + 64) >> 12,
                (luma - c.cr * k.crToGreen - c.cb * k.cbToGreen + 128) >> 12,
                (luma + c.cb * k.cbToBlue + 64) >> 12};
    }

    Yuv422Planes<uint16_t> planes;
    DeepCoefficients k;
    int width;
    bool interpolate;
};

// Red, green and blue are channels 0, 1 and 2, and the geometry alone decides where each one lies
// in the row.
void StoreInLayout(uint8_t* row, const RowGeometry& geometry, int x, Rgb colour) {
    StoreGroup<uint16_t>(row, geometry.IndexOf(x, 0), colour.r);
    StoreGroup<uint16_t>(row, geometry.IndexOf(x, 1), colour.g);
    StoreGroup<uint16_t>(row, geometry.IndexOf(x, 2), colour.b);
}

}  // namespace

void ConvertRowYuv422PlanarToRg24(const PlanarRowSet& row, uint8_t* output, int width, int shift,
                                  ColorSpaceFlags flags) {
    const Yuv422Planes<int16_t> planes(row);
    const YuvToRgbCoefficients k = SetYuvToRgbCoefficients(flags);
    for (int x = 0; x < width; ++x) {
        // The shift brings deeper samples to 8 bits before the conversion, so their low bits are
        // lost: with a shift of 2, 940 becomes 235.
        StoreBgr8(output, x, Yuv8ToRgb8(ShiftedRight(planes[x], shift), k));
    }
}

void ConvertRowYuv422PlanarToRgb32(const PlanarRowSet& row, uint8_t* output, int width, int shift,
                                   ColorSpaceFlags flags, uint8_t alpha) {
    const Yuv422Planes<int16_t> planes(row);
    const YuvToRgbCoefficients k = SetYuvToRgbCoefficients(flags);
    for (int x = 0; x < width; ++x) {
        StoreBgra8(output, x, Yuv8ToRgb8(ShiftedRight(planes[x], shift), k), alpha);
    }
}

void ConvertRowYuv422PlanarToRgb16Packed(const PlanarRowSet& row, uint8_t* output, int width,
                                         CodecPixelFormat format, ColorSpaceFlags flags,
                                         int precision) {
    const Yuv422Planes<int16_t> planes(row);
    const YuvToRgbCoefficients k = SetYuvToRgbCoefficients(flags);
    // Clamps before scaling to 16 bits, so that a negative sample counts as 0 and an excessive one
    // cannot pass full scale. At 10 bits, a chroma of 512 becomes 32768, less 128 << 8, which is
    // 0.
    const auto widen = [precision](int sample, int zero) {
        return (ClampToBits(sample, precision) << (16 - precision)) - (zero << 8);
    };
    StoreDeepRgbRow(format, output, width, [&](int x) {
        const Yuv pixel = planes[x];
        return ToRgb({widen(pixel.y, k.lumaOffset), widen(pixel.cb, 128), widen(pixel.cr, 128)}, k)
            .ClampedTo(16);
    });
}

void ConvertRowsYuv422PlanarToRgbPacked8(const PlanarStrip& strip, OutputRows output,
                                         CodecPixelFormat format, ColorSpaceFlags flags,
                                         bool bottomUp) {
    if (strip.rows < 1) return;
    // Starts at the last row and steps backwards: 3 rows at a pitch of 100 are written at offsets
    // 200, 100 and 0. The check above keeps an empty strip from giving a pointer before the
    // buffer.
    if (bottomUp && output.pitch > 0) output = {output.Row(strip.rows - 1), -output.pitch};
    const YuvToRgbCoefficients k = SetYuvToRgbCoefficients(flags);
    for (int row = 0; row < strip.rows; ++row) {
        if (BaseFormat(format) == CodecPixelFormat::Bgr8) {
            // The noise is chosen by the row's number counted from firstRow, not by its place in
            // the strip, so a later strip does not repeat the numbers of the first.
            ConvertRowToBgr8Dithered(strip.Row(row), output.Row(row), strip.width, k,
                                     RowNoise(strip.firstRow + row));
        } else {
            ConvertRowToBgra8Rounded(strip.Row(row), output.Row(row), strip.width, k);
        }
    }
}

void ConvertRowYuv422Packed8ToRgb(const uint8_t* source, uint8_t* output, int width,
                                  CodecPixelFormat format, ColorSpaceFlags flags, int depth) {
    YuvToRgbCoefficients k = SetYuvToRgbCoefficients(flags);
    k.lumaOffset <<= depth - 8;
    const bool withAlpha = BaseFormat(format) != CodecPixelFormat::Bgr8;
    for (int x = 0; x < width; ++x) {
        // Four bytes hold Y, Cb, Y, Cr for two pixels. Pixel 5 takes its chroma from bytes 9 and
        // 11 and its luma from byte 10. With an odd width the last pixel still reads a whole
        // group.
        const uint8_t* pair = source + x / 2 * 4;
        const Rgb colour = Yuv8ToRgb8({source[2 * x], pair[1], pair[3]}, k);
        withAlpha ? StoreBgra8(output, x, colour) : StoreBgr8(output, x, colour);
    }
}

RowDescription ConvertRowsYuv422PlanarToRgb16(const PlanarStrip& strip, OutputRows output,
                                              CodecPixelFormat format, ColorSpaceFlags flags) {
    const bool blocks = format == CodecPixelFormat::Rgb13Blocks;
    const bool signed13 = blocks || format == CodecPixelFormat::Rgb13;
    const RowGeometry geometry{strip.width, 3,
                               blocks ? RowLayoutFlags::Blocks8 : RowLayoutFlags::None};
    for (int row = 0; row < strip.rows; ++row) {
        const DeepRow pixels(strip.Row(row), strip.width, flags);
        uint8_t* target = output.Row(row);
        if (signed13) {
            for (int x = 0; x < strip.width; ++x) {
                // Dropping 3 bits takes white from 65535 to 8191. Values are not clamped, so those
                // below black or above white survive as signed numbers.
                StoreInLayout(target, geometry, x, pixels[x].Map([](int v) { return v >> 3; }));
            }
        } else {
            StoreDeepRgbRow(format, target, strip.width, [&](int x) {
                // Grouped pixels carry 14 significant bits, so their white is 65532, the largest
                // multiple of 4.
                const int white = x < (strip.width & ~15) ? 16383 * 4 : 65535;
                return pixels[x].Map([white](int v) { return std::clamp(v, 0, white); });
            });
        }
    }
    return signed13 ? RowDescription{13, geometry.layout}
                    : RowDescription{16, RowLayoutFlags::Unsigned};
}

void ConvertRowYuv444PlanarToRgb16(const uint16_t* runs, uint16_t* target, int width,
                                   ColorSpaceFlags flags, RowLayoutFlags layout) {
    const DeepCoefficients& k = kFrom444[static_cast<size_t>(MatrixOf(flags))];
    const RowGeometry geometry{width, 3, layout};
    for (int x = 0; x < width; ++x) {
        // The runs follow each other directly: at width 1920, Cb starts at 1920 and Cr at 3840.
        // All three samples are read before the pixel is stored, which is what allows converting
        // in place. An interleaved layout would overwrite luma not yet read.
        const Yuv c = k.Centred(ShiftedRight({runs[x], runs[x + width], runs[x + 2 * width]}, 1));
        const int luma = HighProduct(c.y, k.lumaGain);
        const Rgb colour12{luma + HighProduct(c.cr, k.crToRed),
                           luma + HighProduct(-c.cr, k.crToGreen) + HighProduct(-c.cb, k.cbToGreen),
                           luma + HighProduct(c.cb, k.cbToBlue)};
        StoreInLayout(reinterpret_cast<uint8_t*>(target), geometry, x,
                      colour12.Map([](int value) { return ClampToBits(value * 4, 14) * 4; }));
    }
}

}  // namespace ZARN::Codec
