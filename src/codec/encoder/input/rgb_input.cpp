/*
 * Turns one row of RGB pixels, or of float YCbCr pixels, into channel rows of 10-bit 4:2:2 or of
 * 12-bit RGB, with or without alpha. `FindRgbConverter` looks up the input format in a constant
 * table and returns a plain function pointer, to be called with a `RowJob` for each row. Most
 * entries are instances of a few function templates, which read pixels through small layout types
 * that bring each component to a 16-bit scale. Packed 8-bit input reaches 4:2:2 by other ways:
 * through the job's scratch row, or straight from 32-bit words.
 */
#include "codec/encoder/input/rgb_input.h"

#include <algorithm>
#include <type_traits>

#include "codec/encoder/input/yuv_input.h"
#include "codec/pixel/fixed_matrix.h"
#include "codec/pixel/input_rows.h"
#include "codec/pixel/stores.h"
#include "platform/os/cpu.h"

namespace ZARN::Codec {
namespace {

// A pixel layout has `Colour(row, x)` and perhaps `Alpha(row, x)`, both on a 16-bit scale.

/// The numbers are the words of a pixel and the place of each component among them.
template <typename Word, int kWords, int kRed, int kGreen, int kBlue, int kAlpha = 0>
struct Interleaved {
    // 8 for bytes and 0 for 16-bit words. A byte of 0xFF becomes 0xFF00, not 0xFFFF, and `kOpaque`
    // is cut in the same way so that full alpha compares equal to it.
    static constexpr int kShift = 16 - 8 * sizeof(Word);
    static constexpr int kOpaque = 0xFFFF >> kShift << kShift;

    static int Component(const uint8_t* row, int x, int place) {
        return LoadWord<Word>(row, kWords * x + place) << kShift;
    }
    static Rgb Colour(const uint8_t* row, int x) {
        return {Component(row, x, kRed), Component(row, x, kGreen), Component(row, x, kBlue)};
    }
    // Layouts of three words leave `kAlpha` at 0, which is the place of a colour, so they must not
    // be given to a conversion that wants alpha. The table below gives them none.
    static int Alpha(const uint8_t* row, int x) { return Component(row, x, kAlpha); }
};

using Bgr8Pixels = Interleaved<uint8_t, 3, 2, 1, 0>;
using Bgra8Pixels = Interleaved<uint8_t, 4, 2, 1, 0, 3>;
using Argb8Pixels = Interleaved<uint8_t, 4, 1, 2, 3, 0>;
using Rgb16Pixels = Interleaved<uint16_t, 3, 0, 1, 2>;
using Rgba16Pixels = Interleaved<uint16_t, 4, 0, 1, 2, 3>;
using Argb16Pixels = Interleaved<uint16_t, 4, 1, 2, 3, 0>;

template <CodecPixelFormat kFormat>
struct Rgb10Pixels {
    static Rgb Colour(const uint8_t* row, int x) {
        // Worked out at compile time, so a format without a 10-bit packing stops the build instead
        // of giving an empty optional at run time.
        constexpr Rgb10Packing kPacking = *Rgb10Packing::Of(kFormat);
        return kPacking.Unpack(LoadWord<uint32_t>(row, x));
    }
};

/// BT.709.
struct FloatPixels {
    static constexpr int kOpaque = 0xFFFF;

    // The low four bits stay zero, so the most this gives is 0xFFF0. After the later shift by 4
    // that equals `kOpaque >> 4`, and full alpha is still recognised.
    static int To16Bits(float value) { return TruncateToBits(value * 4095, 12) << 4; }
    static Rgb Colour(const uint8_t* row, int x) {
        const FloatYuva pixel = LoadWord<FloatYuva>(row, x);
        // Black lies at 0 here, so nothing is subtracted first. White, 0.859, becomes 0.859 *
        // 1.164 = 0.9999, which is cut to 4094 of 4095.
        const float y = pixel.y * 1.164F;
        const float cb = pixel.cb - FloatYuva::kNeutral;
        const float cr = pixel.cr - FloatYuva::kNeutral;
        return {To16Bits(cr * 1.793F + y), To16Bits(y - cr * 0.534F - cb * 0.213F),
                To16Bits(cb * 2.115F + y)};
    }
    static int Alpha(const uint8_t* row, int x) { return To16Bits(LoadWord<FloatYuva>(row, x).a); }
};

template <typename Pixels>
void ConvertToRgb444(const RowJob& job) {
    // The channels are stored as green, red, blue. The fourth row is left alone;
    // `ConvertToRgba4444` fills it in a second pass.
    const auto [green, red, blue, unused] = job.target;
    const uint8_t* const source = job.source;
    for (int x = 0, width = job.width; x < width; ++x) {
        const Rgb colour = Pixels::Colour(source, x);
        green[x] = static_cast<int16_t>(colour.g >> 4);
        red[x] = static_cast<int16_t>(colour.r >> 4);
        blue[x] = static_cast<int16_t>(colour.b >> 4);
    }
}

/// The inverse is `ExpandAlpha`.
int CompandAlpha(int alpha, int opaque) {
    // Only 0 and full opacity keep their values, and all between is squeezed away from both ends.
    // At 12 bits, 1 becomes 257, 2048 becomes ((2048 * 223 + 128) >> 8) + 256 = 2040, and 4094
    // becomes 3822. The opaque value is passed in because 8-bit input ends at 0xFF0 and not at
    // 0xFFF.
    return alpha == 0 || alpha == opaque ? alpha : ((alpha * 223 + 128) >> 8) + 256;
}

template <typename Pixels>
void ConvertToRgba4444(const RowJob& job) {
    ConvertToRgb444<Pixels>(job);
    for (int x = 0; x < job.width; ++x) {
        const int alpha = Pixels::Alpha(job.source, x) >> 4;
        job.target[3][x] = static_cast<int16_t>(CompandAlpha(alpha, Pixels::kOpaque >> 4));
    }
}

template <bool kAlphaFirst>
using Rgb8Pixels = std::conditional_t<kAlphaFirst, Argb8Pixels, Bgra8Pixels>;

template <typename Pixels, bool kWithAlpha>
constexpr RowConverter kToRgb = kWithAlpha ? ConvertToRgba4444<Pixels> : ConvertToRgb444<Pixels>;

constexpr RowConverter ConvertBgr24ToRgb444 = ConvertToRgb444<Bgr8Pixels>;
constexpr RowConverter ConvertRgb48ToRgb444 = ConvertToRgb444<Rgb16Pixels>;
constexpr RowConverter ConvertFloatYuvToRgb444 = ConvertToRgb444<FloatPixels>;
constexpr RowConverter ConvertFloatYuvToRgba4444 = ConvertToRgba4444<FloatPixels>;
template <bool kAlphaFirst>
constexpr RowConverter ConvertRgb8ToRgb444 = ConvertToRgb444<Rgb8Pixels<kAlphaFirst>>;
template <bool kAlphaFirst>
constexpr RowConverter ConvertRgba8ToRgba4444 = ConvertToRgba4444<Rgb8Pixels<kAlphaFirst>>;
template <bool kWithAlpha>
constexpr RowConverter ConvertArgb16ToRgb444 = kToRgb<Argb16Pixels, kWithAlpha>;
template <bool kWithAlpha>
constexpr RowConverter ConvertRgba64ToRgb444 = kToRgb<Rgba16Pixels, kWithAlpha>;

template <auto Unpack>
void ConvertRgb8ToYuv422(const RowJob& job) {
    // The scratch row holds three planes, which is why a job has three scratch samples per pixel.
    // The matrix works in place and overwrites the RGB, so the order of these calls is fixed.
    Unpack(job.source, job.scratch, job.width);
    ConvertRowRgbPlanar16ToYuvPlanar16(job.scratch, job.scratch, job.width,
                                       job.settings.colorSpace);
    DownsampleRowYuv444ToYuv422Planar(job.scratch, AsYuv422(job.target), job.width, 6);
}

/// The result of `ConvertRgb8ToYuv422` for whole groups of 16 pixels, but faster, for the format of
/// exports: nothing is staged, and no chroma is worked out only to be dropped.
ZARN_HOT_ROW void ConvertBgra8ToYuv422(const RowJob& job) {
    const ColorMatrix matrix = MatrixOf(job.settings.colorSpace);
    const FixedMatrixRow luma(matrix, 0, 8192);
    const FixedMatrixRow cb(matrix, 1, 8192);
    const FixedMatrixRow cr(matrix, 2, 8192);
    const auto convert = [](const FixedMatrixRow& gains, uint32_t pixel, int16_t offset) {
        // Blue is in the lowest byte of the word, then come green, red and alpha. Each colour is
        // raised by 7 bits, so that 255 gives 32640 and still fits a signed 16-bit number.
        const auto blueGreen = static_cast<uint16_t>(pixel);
        const auto redAlpha = static_cast<uint16_t>(pixel >> 16);
        const int16_t sum12 =
            gains((redAlpha & 0xFF) << 7, blueGreen >> 8 << 7, (blueGreen & 0xFF) << 7);
        // The offset counts 10-bit steps, so it is added only after the sum has lost its two extra
        // bits. Chroma sums can be negative, hence the signed type.
        const auto value = static_cast<int16_t>((sum12 >> 2) + offset);
        return std::min<int16_t>(std::max<int16_t>(value, 0), 1023);
    };

    const auto black = static_cast<int16_t>(4 * LumaOffset(matrix));
    const Yuv422Row target = AsYuv422(job.target);
    const uint8_t* const source = job.source;
    ZARN_INDEPENDENT_ITERATIONS
    for (int k = 0, pairs = job.width / 2; k < pairs; ++k) {
        const auto left = LoadWord<uint32_t>(source, 2 * k);
        const auto right = LoadWord<uint32_t>(source, 2 * k + 1);
        target.y[2 * k] = convert(luma, left, black);
        target.y[2 * k + 1] = convert(luma, right, black);
        // Chroma comes from the left pixel alone; the right one counts only for luma.
        target.cb[k] = convert(cb, left, 512);
        target.cr[k] = convert(cr, left, 512);
    }
}

/// In 16384ths, by `ColorMatrix`.
struct DeepMatrix {
    Rgb y;
    Rgb cb;
    Rgb cr;
};

// Indexed by the value of `ColorMatrix`, so the order must follow that enum. The first and last
// have the weights of BT.709, the middle two those of BT.601. Luma gains add up to about 14074 /
// 16384 = 0.859 in the first two and to 1 in the others; chroma gains cancel out, to within one
// step, so that grey stays neutral.
constexpr DeepMatrix kDeepMatrices[] = {
    {{2998, 10060, 1016}, {-1655, -5538, 7193}, {7193, -6537, -655}},
    {{4211, 8258, 1606}, {-2425, -4768, 7193}, {7193, -6029, -1163}},
    {{4899, 9617, 1868}, {-2818, -5554, 8372}, {8372, -7012, -1360}},
    {{3490, 11715, 1180}, {-1917, -6455, 8372}, {8372, -7602, -770}},
};

template <typename Pixels>
void ConvertRgb16ToYuv422(const RowJob& job) {
    const ColorMatrix which = MatrixOf(job.settings.colorSpace);
    const DeepMatrix matrix = kDeepMatrices[static_cast<int>(which)];
    const int black = 4 * LumaOffset(which);
    const auto to10Bits = [](Rgb gains, Rgb c) {
        // The shift takes off 14 bits for the gains and 6 for going from 16 bits to 10. White
        // under the first matrix gives 65535 * 14074 >> 20 = 879, before black is added. Gains
        // near 16384 in sum keep the total within an int.
        return (gains.r * c.r + gains.g * c.g + gains.b * c.b) >> 20;
    };
    StorePairs(job, [&, source = job.source](int k) {
        const Rgb left = Pixels::Colour(source, 2 * k);
        const Rgb right = Pixels::Colour(source, 2 * k + 1);
        const auto luma = [&](Rgb c) { return ClampToBits(to10Bits(matrix.y, c) + black, 10); };
        const auto chroma = [&](Rgb gains) {
            // Both pixels count here: their chroma is averaged while still signed, and only then
            // moved to its centre at 512 and clamped.
            return ClampToBits(((to10Bits(gains, left) + to10Bits(gains, right)) >> 1) + 512, 10);
        };
        return YuvPair{luma(left), luma(right), chroma(matrix.cb), chroma(matrix.cr)};
    });
}

// A null member means that there is no such conversion, as for alpha from a format that carries
// none.
struct Converters {
    CodecPixelFormat input;
    RowConverter yuv422;
    RowConverter rgb444;
    RowConverter rgba4444 = nullptr;
};

// `Rgb10Pixels` has no `Alpha`, so the RGBA member is left null.
template <CodecPixelFormat kFormat>
constexpr Converters kRgb10Converters = {kFormat, ConvertRgb16ToYuv422<Rgb10Pixels<kFormat>>,
                                         ConvertToRgb444<Rgb10Pixels<kFormat>>};

// The flag sets the byte order for both RGB conversions. The 4:2:2 converter is passed in
// ready-made and must suit the same order.
template <bool kAlphaFirst>
constexpr Converters Rgb8Converters(CodecPixelFormat input, RowConverter yuv422) {
    return {input, yuv422, ConvertRgb8ToRgb444<kAlphaFirst>, ConvertRgba8ToRgba4444<kAlphaFirst>};
}

using enum CodecPixelFormat;

// `Float4` has no 4:2:2 entry here, because `FindYuvConverter` serves that case.
constexpr Converters kConverters[] = {
    {Bgr8, ConvertRgb8ToYuv422<UnpackRowBgr24ToRgbPlanar16>, ConvertBgr24ToRgb444},
    Rgb8Converters<false>(Bgra8, ConvertRgb8ToYuv422<UnpackRowBgra8ToRgbPlanar16>),
    Rgb8Converters<false>(Bgra8Host, ConvertRgb8ToYuv422<UnpackRowBgra8ToRgbPlanar16>),
    Rgb8Converters<false>(Bgra8TopDown, ConvertBgra8ToYuv422),
    Rgb8Converters<true>(Argb8TopDown, ConvertRgb8ToYuv422<UnpackRowArgb8ToRgbPlanar16>),
    {Rgb16, ConvertRgb16ToYuv422<Rgb16Pixels>, ConvertRgb48ToRgb444},
    {Argb16, ConvertRgb16ToYuv422<Argb16Pixels>, ConvertArgb16ToRgb444<false>,
     ConvertArgb16ToRgb444<true>},
    {Rgba16, ConvertRgb16ToYuv422<Rgba16Pixels>, ConvertRgba64ToRgb444<false>,
     ConvertRgba64ToRgb444<true>},
    {Float4, nullptr, ConvertFloatYuvToRgb444, ConvertFloatYuvToRgba4444},
    kRgb10Converters<Rg30>,
    kRgb10Converters<R210>,
    kRgb10Converters<Ar10>,
    kRgb10Converters<Ab10>,
    kRgb10Converters<Dpx0>,
};

}  // namespace

// An unknown input and an encoding outside the three cases give null alike, so the result must be
// tested before it is called.
RowConverter FindRgbConverter(CodecPixelFormat input, EncodedFormat encoded) {
    const Converters* const found = std::ranges::find(kConverters, input, &Converters::input);
    if (found == std::end(kConverters)) return nullptr;
    switch (encoded) {
        case EncodedFormat::Yuv422: return found->yuv422;
        case EncodedFormat::Rgb444: return found->rgb444;
        case EncodedFormat::Rgba4444: return found->rgba4444;
        default: return nullptr;
    }
}

}  // namespace ZARN::Codec
