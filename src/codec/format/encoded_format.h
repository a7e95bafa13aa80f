#pragma once

#include <cstdint>

#include "codec/format/quality_word.h"
#include "codec/pixel/pixel_format.h"

namespace ZARN::Codec {

/// What the channels of a sample are.
enum class EncodedFormat : uint32_t {
    Unknown = 0,
    Yuv422 = 1,    ///< Y, and Cr and Cb at half its width; 10 bits.
    Bayer = 2,     ///< Green and three differences, one sample for each 2x2 cell of the mosaic.
    Rgb444 = 3,    ///< G, R, B; 12 bits.
    Rgba4444 = 4,  ///< G, R, B and companded alpha; 12 bits.
};

inline constexpr int kMaxChannels = 4;

constexpr int ChannelCountOf(EncodedFormat format) {
    return format == EncodedFormat::Bayer || format == EncodedFormat::Rgba4444 ? 4 : 3;
}

constexpr int ChannelWidth(EncodedFormat format, int frameWidth, int channel) {
    return format == EncodedFormat::Yuv422 && channel > 0 ? frameWidth / 2 : frameWidth;
}

/// The format in which an input is encoded when nothing else is asked for.
EncodedFormat EncodedFormatOfPixelFormat(CodecPixelFormat input, int channelCount);

/// With `QualityWord::kRgbRequest`: 8-bit and float inputs that have full chroma become RGB, while
/// deeper RGB inputs become 4:2:2.
EncodedFormat EncodedFormatForRgbRequest(CodecPixelFormat input, int channelCount);

/// With `QualityWord::kRgbaRequest`: inputs that have alpha keep it.
EncodedFormat EncodedFormatForRgbaRequest(CodecPixelFormat input, int channelCount);

/// With both: 8-bit and float inputs keep their alpha, while deeper RGB inputs become 4:2:2.
EncodedFormat EncodedFormatForYuvRequest(CodecPixelFormat input, int channelCount);

/// Applies the request in `quality`; of two, the one for RGB.
EncodedFormat SelectEncodedFormat(CodecPixelFormat input, QualityWord quality, int channelCount);

}  // namespace ZARN::Codec
