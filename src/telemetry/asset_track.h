#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "telemetry/klv_stream.h"
#include "telemetry/payload_sources.h"
#include "telemetry/track_timeline.h"

namespace ZARN::Telemetry {

/// Turns payloads into the samples of a timeline, one payload at a time.
class KTLMAssetTrack {
public:
    /// Adds the times of the source's payloads, where they have any.
    void ReadPayloadSpans(const PayloadSource& source);

    /// Returns a cursor that lasts until the source's next read. If the payload cannot be read, the
    /// cursor finds nothing.
    KlvStream LoadPayload(PayloadSource& source, uint32_t index);

    /// Adds the samples of the loaded payload's entries with this key, or of all its entries.
    /// `NoStream` if there are none.
    KTLMResult ReadStreams(KlvStream stream, std::optional<uint32_t> key);

    std::optional<KTLMSampleRecord> GetSample(uint32_t key, uint32_t index) {
        return timeline.GetSample(key, index);
    }
    uint32_t GetSampleCount(uint32_t key) const { return timeline.GetSampleCount(key); }
    std::span<const PayloadSpan> GetPayloadSpans() const { return timeline.GetPayloadSpans(); }

    void Clear() { timeline.Clear(); }
    void ClearPayloadSpans() { timeline.ClearPayloadSpans(); }

private:
    PayloadTime payloadTime;
    KTLMAssetTrackTimeline timeline;
};

}  // namespace ZARN::Telemetry
