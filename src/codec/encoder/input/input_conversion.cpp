/*
 * Matches an input format with an encoded format and then supplies the picture's rows in that
 * form. `FindInputConversion` settles the converter, precision, padding and quality bits once;
 * `RowSource` applies them to each row, and makes up rows below the picture so that the transforms
 * need not know where it ends. Converters and grey padding share one scratch buffer, so a
 * `RowSource` handles one row at a time.
 */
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
    if (IsPackedYuv8(input)) conversion.padding = RowPadding::Grey;
    // These two planar formats are treated like 8-bit RGB, both in their padding and in the bit
    // recorded for the sample.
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
    // The precision must equal the bits that the format's converter passes to `StoreCells`: 12 for
    // these two, 10 for the others.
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
    // The finders return null for a format that they do not handle, so this one check covers all
    // three encodings.
    if (!conversion.convertRow) return std::nullopt;
    return conversion;
}

const uint8_t* RowSource::Packed(int row) const {
    if (row < picture.height || conversion.padding != RowPadding::Grey) {
        // The limit repeats the last row: in a picture of 1080 rows, row 1083 reads row 1079.
        return picture.Row(std::min(row, picture.height - 1));
    }
    auto* const grey = reinterpret_cast<uint8_t*>(scratch);
    // The row lasts only until the scratch is next written. Both rows of a padding pair may point
    // to it, as their contents are the same.
    std::fill_n(grey, RowBytes(picture.format, picture.width), 128);
    return grey;
}

// The row number is limited as well as the source, because for planar formats `source` does not
// depend on the row. In a grey row `source` and `scratch` are the same memory, so a converter must
// read its source before it writes there.
RowJob RowSource::JobFor(int row, const ChannelRows& target) const {
    return {.picture = picture,
            .settings = settings,
            .row = std::min(row, picture.height - 1),
            .width = picture.width,
            .source = Packed(row),
            .target = target,
            .scratch = scratch,
            .bayerCurve = bayerCurve};
}

void RowSource::Convert(int row, const ChannelRows& target) const {
    const RowJob job = JobFor(row, target);
    if (row >= picture.height && conversion.padding == RowPadding::Black) {
        // Black luma and neutral chroma on the 10-bit scale, which is the precision of the
        // conversions that ask for this padding.
        StorePairs(job, [](int) { return YuvPair{64, 64, 512, 512}; });
    } else {
        conversion.convertRow(job);
    }
}

}  // namespace ZARN::Codec
