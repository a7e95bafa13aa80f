/*
 * Tells by a file's first bytes what it is, opens the payload source that suits it and feeds the
 * payloads to the track, which collects the samples. `Open` settles the path, the kind and the
 * payload spans; `ReadKeys` then opens the file anew, replaces the samples and resets the
 * positions that `GetNextSample` moves. The kind and the mode outlive each call and decide which
 * source a later one may open. The sources themselves are locals, so samples must not point into
 * their payloads.
 */
#include "telemetry/asset_source.h"

#include <algorithm>
#include <array>

namespace ZARN::Telemetry {
namespace {

KTLMSourceKind RecogniseFile(const std::string& path) {
    constexpr uint32_t kJpegWithExif = 0xFFD8FFE1;
    if (path.empty()) return KTLMSourceKind::EmptyPath;
    Platform::File file;
    std::array<uint8_t, 8> start{};
    // `Open` gives something true on failure and `Read` something false, so either failure ends
    // here.
    if (file.Open(path, Platform::File::Mode::Read, Platform::File::Accept::RegularFile) ||
        !file.Read(start)) {
        return KTLMSourceKind::Unknown;
    }
    // A JPEG whose first segment is another, such as a JFIF header, comes out as `Unknown`.
    if (ReadBigEndian32(start, 0) == kJpegWithExif) return KTLMSourceKind::Still;
    // The first four bytes of a movie are the size of its first box, so the type stands at byte 4.
    return ReadKey(start, 4) == KlvKey("ftyp") ? KTLMSourceKind::Movie : KTLMSourceKind::Unknown;
}

template <typename Source>
KTLMResult OpenAs(const std::string& path, std::unique_ptr<PayloadSource>& opened) {
    auto source = std::make_unique<Source>();
    const KTLMResult result = source->Open(path);
    // Handed over even on failure, so callers must test the result before they use the source.
    opened = std::move(source);
    return result;
}

}  // namespace

KTLMResult KTLMAssetSource::Open(const std::string& newPath) {
    path = newPath;
    kind = RecogniseFile(path);
    // Has to come before the test of the mode, or an early return would leave the spans of the
    // previous file.
    track.ClearPayloadSpans();
    if (mode != KTLMSourceMode::UserDataAndTrack && mode != KTLMSourceMode::Track) {
        return KTLMResult::NotFound;
    }

    std::unique_ptr<PayloadSource> source;
    const KTLMResult result = OpenTrack(source);
    if (result == KTLMResult::Success) track.ReadPayloadSpans(*source);
    return result;
}

KTLMResult KTLMAssetSource::ReadKeys(KTLMSourceMode newMode, const std::vector<std::string>& keys,
                                     std::optional<KTLMTimeWindow> window) {
    mode = newMode;
    requested.clear();
    for (const std::string& key : keys) requested.push_back({KlvKey(key)});
    nextIndex = 0;
    track.Clear();

    const bool movie = kind == KTLMSourceKind::Movie;
    switch (mode) {
        case KTLMSourceMode::UserDataAndTrack:
            // Only `NoTelemetry` from the user data ends the call. After any other result, even a
            // failure, the track is read too and its result is returned.
            if (movie && ReadUserData(window) == KTLMResult::NoTelemetry) {
                return KTLMResult::NoTelemetry;
            }
            return ReadTrack(window);
        case KTLMSourceMode::UserData: return movie ? ReadUserData(window) : KTLMResult::WrongMode;
        case KTLMSourceMode::Track: return ReadTrack(window);
        // The kind stays `None` until the next `Open`; until then, reading the track gives
        // `NotFound`.
        case KTLMSourceMode::NoContainer: kind = KTLMSourceKind::None; return KTLMResult::NoPayload;
    }
    return KTLMResult::WrongMode;
}

KTLMResult KTLMAssetSource::GetNextSample(const std::string& key, KTLMSampleRecord& record) {
    if (requested.empty()) return GetSample(key, nextIndex++, record);
    const auto found = std::ranges::find(requested, KlvKey(key), &RequestedKey::key);
    if (found == requested.end()) return KTLMResult::KeyNotRequested;
    return GetSample(key, found->nextIndex++, record);
}

KTLMResult KTLMAssetSource::GetSample(const std::string& key, uint32_t index,
                                      KTLMSampleRecord& record) {
    std::optional<KTLMSampleRecord> sample = track.GetSample(KlvKey(key), index);
    // On failure `record` keeps what it held.
    if (!sample) return KTLMResult::NotFound;
    record = std::move(*sample);
    return KTLMResult::Success;
}

uint32_t KTLMAssetSource::GetSampleCount(const std::string& key) const {
    return track.GetSampleCount(KlvKey(key));
}

KTLMResult KTLMAssetSource::OpenTrack(std::unique_ptr<PayloadSource>& source) const {
    if (kind == KTLMSourceKind::Movie) return OpenAs<KTLMAssetSourceVideo>(path, source);
    if (kind == KTLMSourceKind::Still) return OpenAs<KTLMAssetSourceImage>(path, source);
    return KTLMResult::NotFound;
}

KTLMResult KTLMAssetSource::ReadTrack(std::optional<KTLMTimeWindow> window) {
    std::unique_ptr<PayloadSource> source;
    const KTLMResult result = OpenTrack(source);
    return result == KTLMResult::Success ? ReadPayloads(*source, window) : result;
}

KTLMResult KTLMAssetSource::ReadUserData(std::optional<KTLMTimeWindow> window) {
    KTLMAssetSourceVideo userData;
    const KTLMResult result = userData.OpenUserData(path);
    return result == KTLMResult::Success ? ReadPayloads(userData, window) : result;
}

KTLMResult KTLMAssetSource::ReadPayloads(PayloadSource& source,
                                         std::optional<KTLMTimeWindow> window) {
    // Without requested keys the window is not applied, and every payload is read.
    if (requested.empty()) return ReadKey(source, std::nullopt, std::nullopt);
    KTLMResult result = KTLMResult::NoPayload;
    for (const RequestedKey& wanted : requested) result = ReadKey(source, wanted.key, window);
    return result;
}

KTLMResult KTLMAssetSource::ReadKey(PayloadSource& source, std::optional<uint32_t> key,
                                    std::optional<KTLMTimeWindow> window) {
    KTLMResult result = KTLMResult::NoPayload;
    for (uint32_t i = 0; i < source.GetPayloadCount(); ++i) {
        const PayloadTime time = source.GetPayloadTime(i);
        if (window && time.start != KTLMUnknownTime) {
            // Relies on payloads in order of time. With a window from 2 s lasting 3 s and payloads
            // of 1 s, those starting at 0 and 1 are skipped, those at 2, 3 and 4 are read, and the
            // one that ends at 6 stops the loop.
            if (time.end > window->start + window->duration) break;
            if (time.start < window->start) continue;
        }
        // Loading also stores the payload's time, which `ReadStreams` needs, and the cursor is
        // used up before the next load ends its life.
        result = track.ReadStreams(track.LoadPayload(source, i), key);
    }
    return result;
}

}  // namespace ZARN::Telemetry
