/*
 * Interleaves planes of G, R, B and optional alpha into packed RGB, or converts them to 4:2:2
 * YCbCr. For 8-bit output a row object reduces and dithers the samples, and the loops hand its
 * pixels to the store functions; deep output passes callbacks that fetch and widen a pixel to
 * `StoreDeepRgbRow`. The padded variants also accept unsigned 16-bit planes and clear the rest of
 * each row. The dither depends on the row's number in the picture, so a strip that starts lower
 * down must carry the right `firstRow`.
 */
#include "codec/pixel/rgb_packers.h"

#include <algorithm>

#include "codec/pixel/dither.h"
#include "codec/pixel/float_matrix.h"
#include "codec/pixel/samples.h"
#include "codec/pixel/stores.h"

namespace ZARN::Codec {
namespace {

using enum CodecPixelFormat;

/// A band sample at 16 bits. A band holds no more than 14.
int WidenBandSample(int sample, int precision) {
    // Undershoot becomes 0 and overshoot is cut at white. At 12 bits, 4095 gives 65520, while 5000
    // would give 80000 and is limited to 65535.
    return ClampToBits(Rescale(ClampToBits(sample, 14), precision, 16), 16);
}

/// `expand` turns a stored alpha sample into 16 bits.
void PackBandRow(const PlanarRowSet& row, uint8_t* output, int width, int precision,
                 CodecPixelFormat format, auto expand) {
    const RgbPlanes<int16_t> planes(row);
    // The alpha callback runs only for `Rgba16` and `Argb16`; the other deep formats drop the
    // alpha plane. A format unknown to `StoreDeepRgbRow` leaves the output untouched.
    StoreDeepRgbRow(
        format, output, width,
        [&](int x) { return planes[x].Map([&](int v) { return WidenBandSample(v, precision); }); },
        [&](int x) { return planes.alpha ? expand(planes.alpha[x]) : kOpaque16; });
}

/// One row of signed planes, reduced to 8 bits.
class DitheredRow {
public:
    DitheredRow(const PlanarStrip& strip, int row, int precision)
        : planes(strip.Row(row)), shift(precision - 8), dither(strip.firstRow + row, shift) {}

    Rgb operator[](int x) const {
        // The noise goes in before the shift so that it can decide the rounding: from 10 bits, 514
        // gives 128, but with a noise of 2 it gives 129. The clamp comes last because white plus
        // noise can reach 256.
        return planes[x].Map([&](int v) { return ClampToBits((v + dither[x]) >> shift, 8); });
    }

    // Alpha is cut to 8 bits without noise and then expanded: 16 and below become 0, 239 and above
    // become 255.
    int Alpha(int x) const { return planes.alpha ? ExpandAlpha8(planes.alpha[x] >> shift) : 255; }

private:
    RgbPlanes<int16_t> planes;
    // Must stay declared before `dither`, whose initializer reads it.
    int shift;
    RowDither dither;
};

/// The same for planes that may also be unsigned. Pixels after the last whole block of 8 each draw
/// their own dither.
class BlockDitheredRow {
public:
    BlockDitheredRow(const PlanarStrip& strip, int row, int shift)
        : planes(strip.Row(row)),
          shift(shift),
          split(strip.width & ~7),
          dither(strip.firstRow + row, shift) {}

    // Call once for each pixel from left to right, since past `split` every call draws fresh
    // noise. With a width of 13, pixels 0 to 7 index the row's dither and 8 to 12 draw. All three
    // channels of a pixel share one noise value.
    Rgb Next(int x) {
        const int noise = x < split ? dither[x] : dither.Draw();
        return planes[x].Map([&](int sample) { return Reduce(sample, noise); });
    }

    int Alpha(int x) const { return planes.alpha ? ExpandAlpha8(Reduce(planes.alpha[x], 0)) : 255; }

private:
    int Reduce(int sample, int noise) const {
        // The planes are read as unsigned, so the sign is restored here by precision. A stored
        // 0xFFFF is 65535 at a shift of 8 and ends as 255, but at a shift of 2 it is -1 and ends
        // as 0.
        const int value = SampleValue(static_cast<uint16_t>(sample), 8 + shift);
        return ClampToBits((value + noise) >> shift, 8);
    }

    RgbPlanes<uint16_t> planes;
    int shift;
    int split;
    RowDither dither;
};

void PadRow(uint8_t* row, CodecPixelFormat format, int width, int paddedWidth) {
    if (paddedWidth <= width) return;
    // In `Bgr8`, a width of 5 padded to 8 clears bytes 15 to 23. The output row must have room for
    // the padded width. Alpha is cleared too, so the padding is transparent in formats that have
    // it.
    std::fill(row + RowBytes(format, width), row + RowBytes(format, paddedWidth), 0);
}

void PackDeepPadded(const PlanarStrip& strip, OutputRows output, int paddedWidth,
                    CodecPixelFormat format) {
    // A padded width of zero or less writes nothing at all, whereas a positive one below the
    // strip's width still writes the whole strip, without padding.
    if (paddedWidth <= 0) return;
    for (int row = 0; row < strip.rows; ++row) {
        const RgbPlanes<uint16_t> planes(strip.Row(row));
        StoreDeepRgbRow(
            format, output.Row(row), strip.width, [&](int x) { return planes[x]; },
            [&](int x) {
                // `ExpandAlpha` works on 12 bits, hence the shifts around it: 32768 goes in as
                // 2048, comes out as 2056 and is stored as 32896. A fully opaque sample ends at
                // 65520, but a missing plane gives 65535.
                return planes.alpha ? ExpandAlpha(planes.alpha[x] >> 4) << 4 : kOpaque16;
            });
        PadRow(output.Row(row), format, strip.width, paddedWidth);
    }
}

/// A row of a matrix applied to `colour`, times 64, in single precision and without its offset.
float Weigh64(const std::array<float, 4>& factors, Rgb colour) {
    return 64 * factors[0] * static_cast<float>(colour.r) +
           64 * factors[1] * static_cast<float>(colour.g) +
           64 * factors[2] * static_cast<float>(colour.b);
}

// Both pixels share one chroma sample, computed from the sum of their colours. Its shift of 7
// removes the factor of 64 and halves the sum; luma needs only the 6. A weighted chroma sum of
// 12800 thus gives 100 + 32768 = 32868.
YuvPair Rgb16ToYuv16(Rgb first, Rgb second, ColorMatrix matrix) {
    const auto component = [matrix](int row, Rgb colour, int shift, int offset) {
        const auto sum = static_cast<int>(Weigh64(RgbToYcbcr(matrix)[row], colour));
        return ClampToBits((sum >> shift) + offset, 16);
    };
    const int black = LumaOffset(matrix) << 8;
    const Rgb both{first.r + second.r, first.g + second.g, first.b + second.b};
    return {component(0, first, 6, black), component(0, second, 6, black),
            component(1, both, 7, 32768), component(2, both, 7, 32768)};
}

}  // namespace

void PackRowRgbPlanarToB64a(const PlanarRowSet& row, uint8_t* output, int width, int precision) {
    PackBandRow(row, output, width, precision, Argb16, [precision](int alpha) {
        return ExpandAlpha(WidenBandSample(alpha, precision) >> 4) << 4;
    });
}

void PackRowRgbaPlanarToRg64(const PlanarRowSet& row, uint8_t* output, int width, int precision) {
    PackBandRow(row, output, width, precision, Rgba16, [precision](int alpha) {
        // Opaque alpha from a plane ends at 255 << 8 = 65280, a little below the 65535 used when
        // there is no plane.
        return ExpandAlpha8(WidenBandSample(alpha, precision) >> 8) << 8;
    });
}

void PackRowRgbPlanarToRgb10(const PlanarRowSet& row, uint8_t* output, int width, int precision,
                             CodecPixelFormat format) {
    // The callback only completes the call, as the 10-bit formats never ask for alpha.
    PackBandRow(row, output, width, precision, format, [](int) { return kOpaque16; });
}

void PackRowRgbPlanarToRg48(const PlanarRowSet& row, uint8_t* output, int width, int precision) {
    const RgbPlanes<int16_t> planes(row);
    StoreDeepRgbRow(Rgb16, output, width, [&](int x) {
        // Widening comes before the limit, so a 10-bit overshoot of 1030 becomes 65920 and then
        // 65535.
        return planes[x]
            .Map([precision](int v) { return Rescale(v, precision, 16); })
            .ClampedTo(16);
    });
}

void PackRowsRgbPlanarToRg24(const PlanarStrip& strip, OutputRows output, int precision) {
    for (int row = 0; row < strip.rows; ++row) {
        const DitheredRow pixels(strip, row, precision);
        uint8_t* target = output.Row(row);
        for (int x = 0; x < strip.width; ++x) StoreBgr8(target, x, pixels[x]);
    }
}

void PackRowsRgbPlanarToRgb32(const PlanarStrip& strip, OutputRows output, int precision) {
    for (int row = 0; row < strip.rows; ++row) {
        const DitheredRow pixels(strip, row, precision);
        uint8_t* target = output.Row(row);
        for (int x = 0; x < strip.width; ++x) StoreBgra8(target, x, pixels[x], pixels.Alpha(x));
    }
}

void ConvertRowsRgbPlanarToYuv422Packed8(const PlanarStrip& strip, OutputRows output, int precision,
                                         ColorSpaceFlags flags, CodecPixelFormat format) {
    const FloatMatrix matrix(MatrixOf(flags), 8);
    for (int row = 0; row < strip.rows; ++row) {
        const DitheredRow pixels(strip, row, precision);
        StoreYuv422Row8(format, output.Row(row), PairsOf(strip.width), [&](int k) {
            const Yuv a = matrix.To8Bits(pixels[2 * k]);
            // With an odd width the last pixel is its own partner: for a width of 5, pair 2 takes
            // pixel 4 twice. Both pixels are already dithered to 8 bits before the matrix sees
            // them.
            const Yuv b = matrix.To8Bits(pixels[std::min(2 * k + 1, strip.width - 1)]);
            return YuvPair{a.y, b.y, (a.cb + b.cb) >> 1, (a.cr + b.cr) >> 1};
        });
    }
}

void ConvertRowsRgbPlanarTo2vuy(const PlanarStrip& strip, OutputRows output, int precision,
                                ColorSpaceFlags flags) {
    ConvertRowsRgbPlanarToYuv422Packed8(strip, output, precision, flags, CbYCrY8);
}

void PackRowsRgbPlanarToRg24Padded(const PlanarStrip& strip, OutputRows output, int paddedWidth,
                                   int shift) {
    for (int row = 0; row < strip.rows; ++row) {
        BlockDitheredRow pixels(strip, row, shift);
        uint8_t* target = output.Row(row);
        for (int x = 0; x < strip.width; ++x) StoreBgr8(target, x, pixels.Next(x));
        PadRow(target, Bgr8, strip.width, paddedWidth);
    }
}

void PackRowsRgbaPlanarToRgb32Padded(const PlanarStrip& strip, OutputRows output, int paddedWidth,
                                     int shift) {
    for (int row = 0; row < strip.rows; ++row) {
        BlockDitheredRow pixels(strip, row, shift);
        uint8_t* target = output.Row(row);
        // The two arguments may be evaluated in either order; `Alpha` takes no noise, so the
        // sequence of draws stays the same.
        for (int x = 0; x < strip.width; ++x)
            StoreBgra8(target, x, pixels.Next(x), pixels.Alpha(x));
        PadRow(target, Bgra8, strip.width, paddedWidth);
    }
}

void PackRowsRgbPlanarToRgb10Padded(const PlanarStrip& strip, OutputRows output, int paddedWidth,
                                    CodecPixelFormat format) {
    // Without this test `PackDeepPadded` would also write the 16-bit formats, and would clear
    // padding for formats whose pixels it cannot store.
    if (Rgb10Packing::Of(format)) PackDeepPadded(strip, output, paddedWidth, format);
}

void PackRowsRgbPlanarToRg48Padded(const PlanarStrip& strip, OutputRows output, int paddedWidth) {
    PackDeepPadded(strip, output, paddedWidth, Rgb16);
}

void PackRowsRgbaPlanarToRg64Padded(const PlanarStrip& strip, OutputRows output, int paddedWidth) {
    PackDeepPadded(strip, output, paddedWidth, Rgba16);
}

void ConvertRowsRgbPlanarToYuv422Packed16(const PlanarStrip& strip, OutputRows output,
                                          ColorSpaceFlags flags) {
    const ColorMatrix matrix = MatrixOf(flags);
    for (int row = 0; row < strip.rows; ++row) {
        const RgbPlanes<uint16_t> planes(strip.Row(row));
        uint8_t* target = output.Row(row);
        for (int k = 0; k < PairsOf(strip.width); ++k) {
            // Repeats the last pixel when the width is odd, so that no sample past the row is
            // read.
            const Rgb second = planes[std::min(2 * k + 1, strip.width - 1)];
            StoreYu64(target, k, Rgb16ToYuv16(planes[2 * k], second, matrix));
        }
    }
}

}  // namespace ZARN::Codec
