// The little of H.264 and HEVC syntax that is read outside the codec libraries. Whatever is cut
// short or malformed throws `DecoderError`.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "platform/gpu/formats.h"
#include "platform/video/video_codec.h"

namespace ZARN::Platform {

/// Never empty.
using NalUnit = std::span<const uint8_t>;

/// Drops the 3 that follows each pair of zeros, which keeps start codes out of a unit.
std::vector<uint8_t> Unescape(std::span<const uint8_t> payload);

/// Splits units that each follow a big-endian length of `lengthBytes` bytes.
std::vector<NalUnit> SplitAccessUnit(std::span<const uint8_t> accessUnit, size_t lengthBytes);

/// The content of `avcC` or `hvcC`, pointing into it.
struct DecoderConfiguration {
    bool isDecodable = false;
    size_t lengthBytes = 0;
    std::vector<NalUnit> parameterSets;
};

DecoderConfiguration ParseConfiguration(VideoCodec codec, std::span<const uint8_t> payload);

struct H264Sequence {
    bool isDecodable = false;
    ColorSpace colorSpace;
};

bool IsH264SequenceParameterSet(NalUnit unit);
H264Sequence ParseH264Sequence(NalUnit unit);

}  // namespace ZARN::Platform
