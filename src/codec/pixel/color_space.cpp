/*
 * Narrows RGB rows to studio range, turns 16-bit RGB rows into YCbCr with integer arithmetic, and
 * supplies integer gains for the opposite direction. The two row converters share one loop and
 * differ just in the strides they pass to it. No state is kept between calls, but the scaling
 * works in place, so a second pass over a row would narrow it again.
 */
#include "codec/pixel/color_space.h"

#include "codec/pixel/fixed_matrix.h"
#include "codec/pixel/samples.h"
#include "platform/os/cpu.h"

namespace ZARN::Codec {
namespace {

/// Samples in whole groups of eight are scaled by a 16-bit multiplication, the rest exactly.
uint16_t ToStudioRange(uint16_t sample, int precision, bool inGroup) {
    const int value = SampleValue(sample, precision);
    const int black = 16 << (precision - 8);
    if (!inGroup) return static_cast<uint16_t>(value * 219 / 255 + black);
    // The product can pass the range of `int`, hence the unsigned factor. A sample of 65535 gives
    // 56282 + 4096 = 60378.
    if (precision >= 16) return static_cast<uint16_t>((sample * 56283U >> 16) + black);
    // Twice 28141 is about 219/255 in 65536ths. Doubling after the low bits are gone makes the
    // scaled part even: an 8-bit 255 gives 109 * 2 + 16 = 234, where the exact branch gives 235.
    return static_cast<uint16_t>(HighProduct(value, 28141) * 2 + black);
}

/// `pixelStep` leads from a pixel to the next, `channelStep` from a channel to the next.
void ConvertRgb16ToYuv16(const uint16_t* source, uint16_t* target, int width, ptrdiff_t pixelStep,
                         ptrdiff_t channelStep, ColorMatrix matrix) {
    const FixedMatrixRow luma(matrix, 0, 8192);
    const FixedMatrixRow cb(matrix, 1, 8192);
    const FixedMatrixRow cr(matrix, 2, 8192);
    // Offsets are added at 14 bits, so an 8-bit 16 becomes 1024 here, and the chroma centre below
    // is 8192.
    const int black = LumaOffset(matrix) << 6;
    const auto finish = [](int16_t sum12, int offset14) {
        // A 15-bit input times a factor in 8192ths, less 16 bits, leaves a 12-bit sum, hence the
        // 4. BT.709 white sums to 3516, so luma is 3516 * 4 + 1024 = 15088, stored as 60352. The
        // limits matter for chroma: full blue with a factor of 0.511 reaches 16560.
        const auto value = static_cast<int16_t>(sum12 * 4 + offset14);
        return static_cast<uint16_t>(std::min<int16_t>(std::max<int16_t>(value, 0), 16383) << 2);
    };

    ZARN_INDEPENDENT_ITERATIONS
    for (ptrdiff_t i = 0; i < width * pixelStep; i += pixelStep) {
        // All three colours are read before the first write, which is what allows `target` to be
        // `source`. Halving them meets the 15-bit limit of `FixedMatrixRow`.
        const int r = source[i] >> 1;
        const int g = source[i + channelStep] >> 1;
        const int b = source[i + 2 * channelStep] >> 1;
        target[i] = finish(luma(r, g, b), black);
        target[i + channelStep] = finish(cb(r, g, b), 8192);
        target[i + 2 * channelStep] = finish(cr(r, g, b), 8192);
    }
}

}  // namespace

YuvToRgbCoefficients SetYuvToRgbCoefficients(ColorSpaceFlags flags) {
    // A luma gain of 19072 / 16384 is about 255/219 and stretches video range to full range. The
    // studio cases keep luma as it is, with a gain of 1 and no offset.
    switch (MatrixOf(flags)) {
        case ColorMatrix::Bt601: return {19072, 204, 100, 208, 129, 16, flags};
        case ColorMatrix::Bt601Studio: return {16384, 175, 86, 179, 111, 0, flags};
        case ColorMatrix::Bt709Studio: return {16384, 197, 47, 118, 116, 0, flags};
        default: return {19072, 230, 55, 137, 135, 16, flags};
    }
}

void ScaleRowRgbToStudioRange(uint16_t* row, int width, int precision, RowLayoutFlags layout) {
    if (HasAny(layout, RowLayoutFlags::Yuv)) return;
    const ptrdiff_t count = RowGeometry{width, 3, layout}.SampleCount();
    // Counts samples, not pixels, so the split can fall inside an interleaved pixel: of 33
    // samples, 32 are grouped and the last is exact.
    const ptrdiff_t grouped = count & ~7;
    for (ptrdiff_t i = 0; i < grouped; ++i) row[i] = ToStudioRange(row[i], precision, true);
    for (ptrdiff_t i = grouped; i < count; ++i) row[i] = ToStudioRange(row[i], precision, false);
}

void ScaleRowRgbaToStudioRange(uint16_t* row, int width, int precision, RowLayoutFlags layout) {
    if (HasAny(layout, RowLayoutFlags::Yuv)) return;
    const RowGeometry geometry{width, 4, layout};
    for (int x = 0; x < width; ++x) {
        for (int channel = 0; channel < 3; ++channel) {
            uint16_t& sample = row[geometry.IndexOf(x, channel)];
            // Two pixels of four channels make a group of eight, so just the last pixel of an odd
            // width is scaled exactly.
            sample = ToStudioRange(sample, precision, x < (width & ~1));
        }
    }
}

void ConvertRowRgb16ToYuv16(const uint16_t* source, uint16_t* target, int width,
                            ColorSpaceFlags flags) {
    ConvertRgb16ToYuv16(source, target, width, 3, 1, MatrixOf(flags));
}

ZARN_HOT_ROW void ConvertRowRgbPlanar16ToYuvPlanar16(const uint16_t* source, uint16_t* target,
                                                     int width, ColorSpaceFlags flags) {
    ConvertRgb16ToYuv16(source, target, width, 1, width, MatrixOf(flags));
}

}  // namespace ZARN::Codec
