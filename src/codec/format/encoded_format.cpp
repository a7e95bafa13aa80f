/*
 * Chooses the channel layout for encoding from the input's pixel format, its channel count and the
 * request flags in the quality word. `SelectEncodedFormat` looks at the flags, RGB before RGBA,
 * and passes on to a function for that request. Those handle their special cases and leave the
 * rest to `EncodedFormatOfPixelFormat`.
 */
#include "codec/format/encoded_format.h"

#include <algorithm>
#include <initializer_list>

namespace ZARN::Codec {
namespace {

using enum CodecPixelFormat;

bool IsOneOf(CodecPixelFormat format, std::initializer_list<CodecPixelFormat> formats) {
    return std::ranges::count(formats, format) != 0;
}

// `Rgb13` is left out on purpose of the result: a request for RGB turns these formats into 4:2:2,
// while `Rgb13` stays `Rgb444`.
bool IsDeepRgb(CodecPixelFormat format) {
    return IsOneOf(format, {Argb16, Rgb16, Rgba16, Rg30, R210, Ar10, Ab10, Dpx0, Rgba13});
}

bool IsShallowOrFloatRgba(CodecPixelFormat format) {
    return IsOneOf(format, {Bgra8, Bgra8TopDown, Float4, Bgra8Host, Argb8TopDown});
}

}  // namespace

EncodedFormat EncodedFormatOfPixelFormat(CodecPixelFormat input, int channelCount) {
    // Must come before the test for deep RGB, which includes these three formats: `Rgba16` gives
    // `Rgba4444` with four channels but `Rgb444` with three.
    if (channelCount == 4 && IsOneOf(input, {Argb16, Rgba16, Rgba13})) {
        return EncodedFormat::Rgba4444;
    }
    if (IsDeepRgb(input) || input == Rgb13) return EncodedFormat::Rgb444;
    return IsBayerFormat(input) ? EncodedFormat::Bayer : EncodedFormat::Yuv422;
}

EncodedFormat EncodedFormatForRgbRequest(CodecPixelFormat input, int channelCount) {
    if (IsShallowOrFloatRgba(input) || input == Bgr8) return EncodedFormat::Rgb444;
    if (IsDeepRgb(input)) return EncodedFormat::Yuv422;
    return EncodedFormatOfPixelFormat(input, channelCount);
}

EncodedFormat EncodedFormatForRgbaRequest(CodecPixelFormat input, int channelCount) {
    // `Argb16` and `Rgba16` keep alpha here whatever `channelCount` is; `Rgba13` still needs four
    // channels.
    if (IsShallowOrFloatRgba(input) || IsOneOf(input, {Argb16, Rgba16})) {
        return EncodedFormat::Rgba4444;
    }
    return EncodedFormatOfPixelFormat(input, channelCount);
}

EncodedFormat EncodedFormatForYuvRequest(CodecPixelFormat input, int channelCount) {
    if (IsShallowOrFloatRgba(input)) return EncodedFormat::Rgba4444;
    if (IsDeepRgb(input)) return EncodedFormat::Yuv422;
    return EncodedFormatOfPixelFormat(input, channelCount);
}

EncodedFormat SelectEncodedFormat(CodecPixelFormat input, QualityWord quality, int channelCount) {
    // `None` is in no list, so without this check the request would be ignored.
    const bool isUnknown = input == None;
    if (quality.Has(QualityWord::kRgbRequest)) {
        return isUnknown ? EncodedFormat::Rgb444 : EncodedFormatForRgbRequest(input, channelCount);
    }
    if (quality.Has(QualityWord::kRgbaRequest)) {
        return isUnknown ? EncodedFormat::Rgba4444
                         : EncodedFormatForRgbaRequest(input, channelCount);
    }
    return EncodedFormatOfPixelFormat(input, channelCount);
}

}  // namespace ZARN::Codec
