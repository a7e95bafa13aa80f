/*
 * Works out the constants with which a shader turns sampled channels into RGB. NV12 frames get a
 * matrix derived from their colour space, other formats get the identity, so both kinds go through
 * the same weights-and-offset form.
 */
#include "pipeline/frame_constants.h"

namespace ZARN {
namespace {

/// The shares of red and blue in luma.
struct LumaWeights {
    float red;
    float blue;
};

LumaWeights WeightsOf(ColorMatrix matrix) {
    switch (matrix) {
        case ColorMatrix::Bt601: return {0.299F, 0.114F};
        case ColorMatrix::Bt2020: return {0.2627F, 0.0593F};
        default: return {0.2126F, 0.0722F};
    }
}

FrameConstants::ToRgb YCbCrToRgb(const ColorSpace& colorSpace) {
    const float black = colorSpace.fullRange ? 0 : 16 / 255.0F;
    const float lumaGain = colorSpace.fullRange ? 1 : 255 / 219.0F;
    const float chromaGain = colorSpace.fullRange ? 1 : 255 / 224.0F;
    const auto row = [=](float cb, float cr) {
        // Stored chroma is centred on 128/255, so the fourth column subtracts that centre and the
        // black level after scaling. For limited-range red with the default weights, `crToRed` is
        // 1.5748 and the row becomes about {1.164, 0, 1.793, -0.973}.
        const float offset = -lumaGain * black - chromaGain * (cb + cr) * (128 / 255.0F);
        return std::array{lumaGain, chromaGain * cb, chromaGain * cr, offset};
    };

    const LumaWeights weights = WeightsOf(colorSpace.matrix);
    // The three shares add up to 1, so green needs no entry in `LumaWeights`.
    const float green = 1 - weights.red - weights.blue;
    const float crToRed = 2 * (1 - weights.red);
    const float cbToBlue = 2 * (1 - weights.blue);
    return {row(0, crToRed), row(-cbToBlue * weights.blue / green, -crToRed * weights.red / green),
            row(cbToBlue, 0)};
}

}  // namespace

FrameConstants DescribeFrame(PixelFormat format, const ColorSpace& colorSpace, float width,
                             float height) {
    constexpr FrameConstants::ToRgb kUnchanged = {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}}};
    const bool isPlanar = format == PixelFormat::Nv12;
    return {.toRgb = isPlanar ? YCbCrToRgb(colorSpace) : kUnchanged,
            .isPlanar = isPlanar ? 1.0F : 0.0F,
            .width = width,
            .height = height};
}

}  // namespace ZARN
