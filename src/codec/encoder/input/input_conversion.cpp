#include "codec/encoder/input/input_conversion.h"

#include <algorithm>

#include "codec/encoder/input/bayer_input.h"
#include "codec/encoder/input/rgb_input.h"
#include "codec/encoder/input/yuv_input.h"

namespace ZARN::Codec {
namespace {

using enum CodecPixelFormat;

bool IsEightBitRgb(CodecPixelFormat format) {
    return format == Bgr8 || format == Bgra8 || format == Bgra8TopDown || format == Bgra8Host ||
           format == Argb8TopDown;
}

InputConversion ToYuv422(CodecPixelFormat input) {
    InputConversion conversion{.convertRow = IsYuvFormat(input)
                                                 ? FindYuvConverter(input)
                                                 : FindRgbConverter(input, EncodedFormat::Yuv422)};
    if (input == CbYCrY8 || input == YCbYCr8) conversion.padding = RowPadding::Grey;
    if (IsEightBitRgb(input) || input == Yuv420SemiPlanar8 || input == Yuv420Planar8) {
        conversion.padding = RowPadding::Black;
        conversion.recordedQuality = QualityWord::kEightBitInput;
    }
    return conversion;
}

InputConversion ToRgb(CodecPixelFormat input, EncodedFormat encoded) {
    return {.convertRow = FindRgbConverter(input, encoded),
            .precision = 12,
            .recordedQuality = IsEightBitRgb(input) ? QualityWord::kEightBitInput : 0,
            .hasEqualChannels = input != Argb16 && input != Float4};
}

InputConversion ToBayer(CodecPixelFormat input) {
    const bool isDeep = input == Byr4 || input == Byr5;
    return {.convertRow = FindBayerConverter(input),
            .precision = isDeep ? 12 : 10,
            .quantiserQuality = isDeep ? QualityWord::kBayerInput : 0,
            .hasEqualChannels = true};
}

}  // namespace

std::optional<InputConversion> FindInputConversion(CodecPixelFormat input, EncodedFormat encoded) {
    const InputConversion conversion = encoded == EncodedFormat::Yuv422  ? ToYuv422(input)
                                       : encoded == EncodedFormat::Bayer ? ToBayer(input)
                                                                         : ToRgb(input, encoded);
    if (!conversion.convertRow) return std::nullopt;
    return conversion;
}

void PadRow(const InputConversion& conversion, RowJob job) {
    if (conversion.padding == RowPadding::Black) {
        StorePairs(job, [](int) { return YuvPair{64, 64, 512, 512}; });
    } else if (conversion.padding == RowPadding::Grey) {
        std::fill_n(job.scratch, job.width, 0x8080);
        job.source = reinterpret_cast<const uint8_t*>(job.scratch);
        conversion.convertRow(job);
    }
}

}  // namespace ZARN::Codec
