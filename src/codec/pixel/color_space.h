// The matrices between RGB and YCbCr, and the scaling of RGB into studio range.
#pragma once

#include <array>
#include <cstdint>

#include "codec/pixel/rows.h"
#include "platform/os/bit_flags.h"

namespace ZARN::Codec {

enum class ColorSpaceFlags : uint32_t {
    None = 0,
    Bt601 = 1,
    Bt709 = 2,
    StudioRgb = 4,          ///< RGB runs from 16 to 235, like luma.
    InterpolateChroma = 8,  ///< Upsampling averages neighbours and does not repeat samples.
};
ZARN_BIT_FLAGS(ColorSpaceFlags)

/// An index into the tables of coefficients.
enum class ColorMatrix { Bt709 = 0, Bt601 = 1, Bt601Studio = 2, Bt709Studio = 3 };

/// Flags that name neither standard, or both, mean BT.709 with full-range RGB.
constexpr ColorMatrix MatrixOf(ColorSpaceFlags flags) {
    switch (static_cast<uint32_t>(flags) & 7) {
        case 1: return ColorMatrix::Bt601;
        case 5: return ColorMatrix::Bt601Studio;
        case 6: return ColorMatrix::Bt709Studio;
        default: return ColorMatrix::Bt709;
    }
}

/// Rows Y, Cb and Cr: the factors of R, G and B, then an offset as a fraction of full scale.
using RgbToYcbcrMatrix = std::array<std::array<float, 4>, 3>;

// clang-format off
inline constexpr std::array<RgbToYcbcrMatrix, 4> RgbToYcbcrMatrices = {{
    {{{ 0.183F,  0.614F,  0.062F,  16 / 255.F},
      {-0.101F, -0.338F,  0.439F, 128 / 255.F},
      { 0.439F, -0.399F, -0.040F, 128 / 255.F}}},
    {{{ 0.257F,  0.504F,  0.098F,  16 / 255.F},
      {-0.148F, -0.291F,  0.439F, 128 / 255.F},
      { 0.439F, -0.368F, -0.071F, 128 / 255.F}}},
    {{{ 0.299F,  0.587F,  0.114F,   0},
      {-0.172F, -0.339F,  0.511F, 128 / 255.F},
      { 0.511F, -0.428F, -0.083F, 128 / 255.F}}},
    {{{ 0.213F,  0.715F,  0.072F,   0},
      {-0.117F, -0.394F,  0.511F, 128 / 255.F},
      { 0.511F, -0.464F, -0.047F, 128 / 255.F}}},
}};
// clang-format on

constexpr const RgbToYcbcrMatrix& RgbToYcbcr(ColorMatrix matrix) {
    return RgbToYcbcrMatrices[static_cast<size_t>(matrix)];
}

/// The 8-bit luma of RGB (0, 0, 0).
constexpr int LumaOffset(ColorMatrix matrix) {
    return RgbToYcbcr(matrix)[0][3] != 0 ? 16 : 0;
}

/// The gains of the integer conversions to RGB. Chroma is centred on zero first.
struct YuvToRgbCoefficients {
    int lumaGain;    ///< In 16384ths.
    int crToRed;     ///< In 128ths.
    int cbToGreen;   ///< In 256ths; subtracted.
    int crToGreen;   ///< In 256ths; subtracted.
    int cbToBlue;    ///< In 64ths.
    int lumaOffset;  ///< At 8 bits; subtracted before the gain.
    ColorSpaceFlags flags;
};

YuvToRgbCoefficients SetYuvToRgbCoefficients(ColorSpaceFlags flags);

// These scale the colours of a row from full to studio range, in place, at a precision of 8 to 16
// bits. They leave alpha alone, and a row of YCbCr too.

void ScaleRowRgbToStudioRange(uint16_t* row, int width, int precision, RowLayoutFlags layout);
void ScaleRowRgbaToStudioRange(uint16_t* row, int width, int precision, RowLayoutFlags layout);

// These convert a row of 16-bit R, G, B to 16-bit Y, Cb, Cr, of which 14 bits are significant.
// `target` may be `source`.

/// Interleaved.
void ConvertRowRgb16ToYuv16(const uint16_t* source, uint16_t* target, int width,
                            ColorSpaceFlags flags);
/// Three runs of `width` samples.
void ConvertRowRgbPlanar16ToYuvPlanar16(const uint16_t* source, uint16_t* target, int width,
                                        ColorSpaceFlags flags);

}  // namespace ZARN::Codec
