#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "telemetry/asset_track.h"
#include "telemetry/payload_sources.h"

namespace ZARN::Telemetry {

enum class KTLMSourceKind : uint32_t { Movie = 0, Still = 1, None = 2, Unknown = 3, EmptyPath = 4 };

/// Where to read. A still's one payload counts as its track.
enum class KTLMSourceMode : uint32_t {
    UserDataAndTrack = 0,
    UserData = 1,
    Track = 2,
    NoContainer = 3,
};

/// In seconds. Only payloads that lie wholly inside are read, and those without a time.
struct KTLMTimeWindow {
    double start = 0;
    double duration = 0;
};

/// Reads the telemetry of one movie or JPEG still into a timeline. Keeps no file open.
class KTLMAssetSource {
public:
    /// Remembers the UTF-8 path, and says whether the file has a telemetry track. If the last
    /// `ReadKeys` was of a mode that leaves the track out, it is not looked for: `NotFound`.
    KTLMResult Open(const std::string& newPath);

    /// Replaces the samples by those of `keys`, or of every key if none is given. The result is
    /// that of looking for the last key in the last payload.
    KTLMResult ReadKeys(KTLMSourceMode newMode, const std::vector<std::string>& keys,
                        std::optional<KTLMTimeWindow> window);

    // These give `NotFound` past the last sample.

    /// Moves on whether or not there is one. With no keys requested, all share one position.
    KTLMResult GetNextSample(const std::string& key, KTLMSampleRecord& record);
    KTLMResult GetSample(const std::string& key, uint32_t index, KTLMSampleRecord& record);

    uint32_t GetSampleCount(const std::string& key) const;
    /// Of the track that `Open` found. A still has none.
    std::span<const PayloadSpan> GetPayloadSpans() const {
        return track.Timeline().GetPayloadSpans();
    }

private:
    struct RequestedKey {
        uint32_t key;
        uint32_t nextIndex = 0;
    };

    KTLMResult OpenTrack(std::unique_ptr<PayloadSource>& source) const;
    KTLMResult ReadTrack(std::optional<KTLMTimeWindow> window);
    KTLMResult ReadUserData(std::optional<KTLMTimeWindow> window);
    KTLMResult ReadPayloads(PayloadSource& source, std::optional<KTLMTimeWindow> window);
    KTLMResult ReadKey(PayloadSource& source, std::optional<uint32_t> key,
                       std::optional<KTLMTimeWindow> window);

    std::string path;
    KTLMSourceKind kind = KTLMSourceKind::Unknown;
    KTLMSourceMode mode = KTLMSourceMode::UserDataAndTrack;
    std::vector<RequestedKey> requested;
    uint32_t nextIndex = 0;
    KTLMAssetTrack track;
};

}  // namespace ZARN::Telemetry
