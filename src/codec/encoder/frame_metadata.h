#pragma once

#include <array>
#include <cstdint>
#include <ctime>
#include <optional>

#include "codec/format/metadata.h"

namespace ZARN::Codec {

/// The tuples that go into a sample, and that steer its encoding.
struct EncoderMetadata {
    MetadataBlock globalMetadata;  ///< Meant for every sample.
    /// The owner's: the encoder neither reads nor fills these, and a job's copy has none.
    std::array<MetadataBlock, 4> carried;
    MetadataBlock frameMetadata;  ///< Meant for this sample.
};

/// Gives the frames of a stream their identity and time.
class FrameStamper {
public:
    /// Adds a "GUID" if there is none, and sets "DATE" and "TIME". A "TIMC" and a "UFRM" that the
    /// caller advances pass through, and ones that repeat are advanced; the timecode at "TIMB"
    /// frames per second, unless that is above 30. Missing ones start at the time of day, at 24
    /// frames per second, and at 0.
    void UpdateFrameMetadata(EncoderMetadata& metadata, const std::tm& now);

private:
    void UpdateTimecode(EncoderMetadata& metadata, const std::tm& now);
    void UpdateFrameNumber(EncoderMetadata& metadata);

    int timecodeRate = 0;
    std::optional<int> lastTimecode;  ///< In frames.
    std::optional<uint32_t> lastFrameNumber;
};

}  // namespace ZARN::Codec
