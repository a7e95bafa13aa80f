#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "telemetry/klv_stream.h"
#include "telemetry/rational.h"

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
    uint32_t scale = 0;  ///< 1, or the first SCAL of complex data, which is not converted.
    std::string deviceName;
    uint32_t deviceId = 0;
    std::string typeText;   ///< The TYPE of complex data.
    double sampleRate = 1;  ///< Structures per second.
    ByteSpan data;          ///< Borrowed from the timeline.
};

/// One entry of one payload: what its samples have in common, and the bytes of them all.
struct KTLMAssetTrackSegment {
    KTLMSampleRecord description;
    std::vector<uint8_t> bytes;
};

struct KTLMAssetSample {
    double time = 0;
    std::shared_ptr<const KTLMAssetTrackSegment> segment;
    uint32_t index = 0;  ///< Within the segment.
};

/// In seconds.
struct PayloadSpan {
    double start = 0;
    double duration = 0;
};

/// The samples that have been read, by key and in order of time.
class KTLMAssetTrackTimeline {
public:
    void AddSample(KTLMAssetSample sample);
    void AddPayloadSpan(double start, double end) { payloadSpans.push_back({start, end - start}); }

    /// Samples of equal time are in the order in which they were added.
    std::span<const KTLMAssetSample> SelectSamples(uint32_t key);
    /// The record's data stays valid until `Clear`.
    std::optional<KTLMSampleRecord> GetSample(uint32_t key, uint32_t index);
    uint32_t GetSampleCount(uint32_t key) const;
    std::span<const PayloadSpan> GetPayloadSpans() const { return payloadSpans; }

    /// Forgets the samples. The spans stay, since they belong to the file.
    void Clear() { selections.clear(); }
    void ClearPayloadSpans() { payloadSpans.clear(); }

private:
    struct Selection {
        std::vector<KTLMAssetSample> samples;
        bool sorted = true;
    };

    std::map<uint32_t, Selection> selections;
    std::vector<PayloadSpan> payloadSpans;
};

}  // namespace ZARN::Telemetry
