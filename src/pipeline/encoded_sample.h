// Compressed media, as a container stores it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "pipeline/asset.h"
#include "platform/gpu/formats.h"

namespace ZARN {

enum class MediaSubtype { None, Other, Jpeg, Png, H264, Hevc, Aac, Pcm };

/// How a stream is encoded.
struct MediaType {
    MediaSubtype subtype = MediaSubtype::None;
    /// The payload of `avcC` or `hvcC`, or AAC's AudioSpecificConfig.
    std::vector<uint8_t> configuration;

    // What a muxer needs to carry the stream over unchanged.
    std::vector<uint8_t> sampleDescription;  ///< The whole `stsd` atom.
    std::string handlerName;
    uint32_t timeScale = 0;  ///< Ticks in a second.
    bool isSpatial = false;  ///< Sound with an 'SA3D' atom.

    // Video. The colour is as far as the container, rather than the bitstream, signals it.
    FrameSize frameSize;
    std::optional<ColorMatrix> colorMatrix;
    bool fullRange = false;
    Microseconds end{0};  ///< Pictures from here on, like those before 0, are not to be shown.
};

class EncodedSample final : public AssetSample {
public:
    EncodedSample() : AssetSample(SampleKind::Encoded) {}

    /// Empty in the sample that only marks the end of a stream, with `endOfStream`.
    std::vector<uint8_t> data;
    // `time` and `duration` exactly, in the ticks of the stream's `MediaType`.
    int64_t timeTicks = 0;
    uint32_t durationTicks = 0;
    bool isSync = true;
    Microseconds earliestFollowing{0};  ///< No later sample of the stream is shown before this.
};

}  // namespace ZARN
