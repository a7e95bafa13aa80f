// A summary of an untrusted sample, read without decoding it.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>

#include "codec/format/codec_status.h"
#include "codec/format/sample_header.h"
#include "codec/format/tags.h"
#include "platform/os/bit_flags.h"

namespace ZARN::Codec {

/// By channel: bytes from the start of the sample to its lowpass data; 0 if it is not known.
using LowpassOffsets = std::array<size_t, kMaxChannels>;

/// How far a summary reads at least. Without the first two it ends within the headers.
enum class ParseFlags : uint32_t {
    None = 0,
    ThreeLowpassBands = 1,
    OneLowpassBand = 2,
    FirstViewOnly = 4,
};
ZARN_BIT_FLAGS(ParseFlags)

struct SampleInfo {
    CodecStatus error = CodecStatus::Ok;
    int width = 0;  ///< Of the picture as it is shown; for Bayer, of the mosaic.
    int height = 0;
    int viewCount = 1;
    uint32_t encoderVersion = 0;  ///< Major in bits 16-19, minor in 8-11, revision in 0-7.
    bool keyFrame = false;
    bool laterFrame = false;
    bool singleFrame = false;
    bool tag68Flag = false;  ///< The frames are progressive.
    bool uncompressed = false;
    CodecPixelFormat pixelFormat{};
    EncodedFormat encodedFormat = EncodedFormat::Unknown;
    QualityWord qualityWord;
    uint32_t sampleNumber = 0;
    uint32_t interlacedFlags = 0;
    size_t secondSampleOffset = 0;  ///< Where the second view begins; 0 without one.
    LowpassOffsets lowpassOffsets{};
    LowpassOffsets secondLowpassOffsets{};
};

/// False if the sample does not say how large its picture is and what it was made from. A sample
/// that merely ends early is judged by what was read.
bool ParseSampleHeader(std::span<const uint8_t> sample, SampleInfo& info,
                       ParseFlags parseFlags = ParseFlags::None);

/// The bytes after the first word of the first view that has `tag`, required or not.
std::optional<std::span<const uint8_t>> FindSampleTagData(std::span<const uint8_t> sample,
                                                          BitstreamTag tag);
/// The value of that word.
std::optional<uint16_t> FindSampleTag(std::span<const uint8_t> sample, BitstreamTag tag);

/// The second view of a stereo sample, which is a sample in itself; empty if there is none.
std::span<const uint8_t> SeekSecondChannelSample(std::span<const uint8_t> sample);

}  // namespace ZARN::Codec
