// The values that the headers of a sample carry, for its writer and its readers alike.
#pragma once

#include <array>
#include <cstdint>

#include "codec/format/encoded_format.h"
#include "codec/format/quality_word.h"
#include "codec/pixel/color_space.h"
#include "codec/pixel/pixel_format.h"

namespace ZARN::Codec {

/// How the wavelets of a channel hang together. `ChannelTransform` lists their slots.
enum class TransformType : uint32_t {
    Spatial = 0,    ///< One frame.
    FramePair = 1,  ///< Two frames, their difference left as it is. Never written.
    FieldPair = 2,  ///< Two frames, their difference transformed once more.
};

enum class WaveletType : uint32_t {
    Image = 0,
    Spatial = 3,   ///< Bands: lowpass, horizontal highpass, vertical highpass, diagonal.
    Temporal = 4,  ///< Bands: sum and difference of two frames.
    Frame = 5,     ///< The first level of a frame, progressive or not; bands as for `Spatial`.
};

enum class EncodingMethod : uint32_t {
    Runs = 3,
    Raw = 4,         ///< 16 bits each, big-endian.
    BytePlanes = 5,  ///< Runs of the low bytes, then runs of the high bytes.
};

inline constexpr int kMaxWavelets = 8;
inline constexpr int kMaxSubbands = 17;
/// The number of a temporal wavelet's difference band, which has no data of its own.
inline constexpr int kEmptySubband = 255;

/// By slot: the right shift of the input that each wavelet is made from.
using PrescaleShifts = std::array<int, kMaxWavelets>;

struct BandCodingMode {
    int codebookSet = 0;  ///< For `GetCodebookSet`, once it is checked.
    bool deltas = false;  ///< Each value is the difference to the one on its left.

    static constexpr BandCodingMode FromValue(uint32_t value) {
        return {static_cast<int>(value & 15), (value & 16) != 0};
    }
    constexpr uint32_t Value() const { return codebookSet | (deltas ? 16 : 0); }
};

struct AspectRatio {
    int x = 0;
    int y = 0;

    bool operator==(const AspectRatio&) const = default;
};

struct LowpassHeader {
    int subband = 0;
    int level = 0;
    int width = 0;
    int height = 0;
    int marginLeft = 0;
    int marginTop = 0;
    int marginRight = 0;
    int marginBottom = 0;
    int pixelOffset = 0;
    int quantization = 1;
    int bitsPerPixel = 16;
};

struct HighpassHeader {
    WaveletType waveletType = WaveletType::Spatial;
    int index = 0;  ///< The wavelet's slot plus 1.
    int level = 0;
    int bandCount = 0;
    int width = 0;
    int height = 0;
    int scale = 0;
    int divisor = 0;
};

struct BandHeader {
    int band = 0;
    BandCodingMode codingMode;
    int width = 0;
    int height = 0;
    int subband = 0;
    EncodingMethod method = EncodingMethod::Runs;
    int quantization = 1;
    int scale = 0;
};

/// What holds for a whole view of a sample. The defaults stand for words that are absent.
struct SampleHeader {
    static constexpr int kDefaultPrecision = 8;

    int width = 720;
    int height = 480;  ///< Padded to a multiple of 8.
    int displayHeight = 0;
    uint32_t presentationWidth = 0;
    uint32_t presentationHeight = 0;
    AspectRatio aspect = {16, 9};
    uint32_t interlacedFlags = 0;
    bool progressive = false;

    CodecPixelFormat inputFormat{};
    EncodedFormat encodedFormat = EncodedFormat::Unknown;
    ColorSpaceFlags colorSpace{};
    int precision = kDefaultPrecision;  ///< Bits per sample of the channels.
    QualityWord quality;
    uint32_t frameNumber = 0;

    TransformType transformType = TransformType::FieldPair;
    int groupLength = 2;
    int channelCount = 3;
    int waveletCount = 6;
    int subbandCount = 0;
    int spatialLevels = 3;
    WaveletType firstWaveletType = WaveletType::Spatial;  ///< Of the smallest wavelet.
};

/// Readies `header` for the next sample, which need not repeat the encoded format or the number.
inline void InitDefaultSampleHeader(SampleHeader& header) {
    header = {.encodedFormat = header.encodedFormat, .frameNumber = header.frameNumber};
}

/// For a sample that has come to its bands without naming its format.
inline void DefaultEncodedFormat(SampleHeader& header) {
    if (header.encodedFormat == EncodedFormat::Unknown) {
        header.encodedFormat = EncodedFormat::Yuv422;
    }
}

}  // namespace ZARN::Codec
