#pragma once

#include <cstdint>
#include <optional>

#include "telemetry/klv_stream.h"
#include "telemetry/payload_sources.h"
#include "telemetry/track_timeline.h"

namespace ZARN::Telemetry {

/// Turns payloads into the samples of a timeline, one payload at a time.
class KTLMAssetTrack {
public:
    /// Returns a cursor that lasts until the source's next read. If the payload cannot be read, the
    /// cursor finds nothing.
    KlvStream LoadPayload(PayloadSource& source, uint32_t index);

    /// Adds the samples of the loaded payload's entries with this key, or of all its entries.
    /// `NoStream` if there are none.
    KTLMResult ReadStreams(KlvStream stream, std::optional<uint32_t> key);

    KTLMAssetTrackTimeline& Timeline() { return timeline; }
    const KTLMAssetTrackTimeline& Timeline() const { return timeline; }

private:
    PayloadTime payloadTime;
    KTLMAssetTrackTimeline timeline;
};

}  // namespace ZARN::Telemetry
