#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "telemetry/klv_stream.h"
#include "telemetry/payload_sources.h"

namespace ZARN::Telemetry {

/// One sample of a stream, in the host's byte order. A stream with a scale has been converted to
/// physical values: 'd' for GPS5, otherwise 'f'.
struct KTLMSampleRecord {
    Rational frameRate;  ///< Always 0/1.
    double time = 0;     ///< In seconds from the start of the movie, or `KTLMUnknownTime`.
    uint64_t stamp = 0;  ///< The stream's STMP.
    uint32_t key = 0;
    KlvType type = 0;
    uint32_t elementSize = 0;
    uint32_t structSize = 0;
    /// 1, except that text, complex data and whatever has no time stay in one piece.
    uint32_t sampleCount = 0;
    uint32_t elementCount = 0;
    uint32_t totalSamples = 0;  ///< The stream's TSMP.
    uint32_t nestLevel = 0;
    uint32_t scale = 1;  ///< The first SCAL of complex data, which is not converted.
    std::string deviceName;
    uint32_t deviceId = 0;
    std::string typeText;   ///< The TYPE of complex data.
    double sampleRate = 1;  ///< Structures per second.
    ByteSpan data;          ///< Borrowed from the timeline.
};

/// The samples that have been read, by key and in order of time.
class KTLMAssetTrackTimeline {
public:
    /// Cuts the current entry into samples, spread evenly over the payload's time. If its data
    /// cannot be converted they are all zeros.
    void Extract(const KlvStream& stream, PayloadTime time);

    uint32_t GetSampleCount(uint32_t key) const;
    /// Samples of equal time are in the order in which they were read. The data stays valid until
    /// `Clear`.
    std::optional<KTLMSampleRecord> GetSample(uint32_t key, uint32_t index);

    void Clear();

private:
    /// One entry: what its samples have in common, and their bytes.
    struct KTLMAssetTrackSegment {
        KTLMSampleRecord record;
        std::vector<uint8_t> bytes;
    };

    struct KTLMAssetSample {
        double time;
        const KTLMAssetTrackSegment* segment;
        uint32_t index;
    };

    struct Selection {
        std::vector<KTLMAssetSample> samples;
        bool sorted = false;
    };

    std::deque<KTLMAssetTrackSegment> segments;
    std::map<uint32_t, Selection> selections;
};

}  // namespace ZARN::Telemetry
