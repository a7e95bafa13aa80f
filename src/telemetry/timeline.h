#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "telemetry/asset_source.h"

namespace ZARN::Telemetry {

/// The way into a recording's telemetry: open it, read some keys, then take their samples.
class KTLMTimeline {
public:
    /// The path is UTF-8. A movie needs a telemetry track, and a still an APP6 segment.
    KTLMResult Open(const std::string& path) { return source.Open(path); }

    /// No keys means every key, and no window every payload.
    KTLMResult ReadKeys(KTLMSourceMode mode, const std::vector<std::string>& keys,
                        std::optional<KTLMTimeWindow> window = std::nullopt) {
        return source.ReadKeys(mode, keys, window);
    }

    // Null when there is no such sample, which is not a failure. The record is valid until the next
    // of these calls, and its data until the next `ReadKeys`.

    const KTLMSampleRecord* GetNextSample(const std::string& key, KTLMResult* result = nullptr) {
        return Answer(source.GetNextSample(key, record), result);
    }
    const KTLMSampleRecord* GetSample(const std::string& key, uint32_t index) {
        return Answer(source.GetSample(key, index, record), nullptr);
    }

    uint32_t GetSampleCount(const std::string& key) const { return source.GetSampleCount(key); }

private:
    const KTLMSampleRecord* Answer(KTLMResult code, KTLMResult* result) const {
        if (result) *result = code == KTLMResult::NotFound ? KTLMResult::Success : code;
        return code == KTLMResult::Success ? &record : nullptr;
    }

    KTLMAssetSource source;
    KTLMSampleRecord record;
};

}  // namespace ZARN::Telemetry
