/*
 * Decides whether a track can be used in a remux and collects what the trimming and the writing
 * need to know of it. Video and sound share a first check of the sample table and the time scale,
 * and each then adds its own tests, duration and format. A video or sound track that does not pass
 * gives an error, while telemetry simply counts as missing. The results point at tracks inside the
 * movie, which must therefore outlive them. Further down, the flags are applied to choose the
 * sound tracks.
 */
#include "movie/remux/track_info.h"

#include <algorithm>

namespace ZARN::Movie {
namespace {

/// Of a handler's name as stored, with its count byte if it has one.
constexpr size_t kHandlerNameBytes = 63;

std::string HandlerNameOf(const HandlerReferenceAtom& handler) {
    const std::string name = handler.PlainName();
    // The plain name differs from the stored one only if something was taken off it, which is
    // counted as one byte. The text then gets 62 bytes instead of 63.
    const bool isCounted = name != handler.ComponentName();
    return name.substr(0, kHandlerNameBytes - (isCounted ? 1 : 0));
}

/// What video and sound have in common.
template <typename Description>
MovieResult Gather(const TrackAtom* track, QuickTimeTrackInfo& info) {
    if (!track) return AsModelError(AtomResult::NotFound);
    const SampleTableAtom* table = track->SampleTable();
    if (!table || !table->SampleDescriptions.First<Description>()) {
        return AsModelError(AtomResult::NotApplicable);
    }
    // The output would give all samples the first description.
    if (table->ChangesFormat()) return AsModelError(AtomResult::Unsupported);

    info.track = track;
    info.timeScale = track->Media.MediaHeader.TimeScale;
    // A time scale of 0 is refused here, since durations in seconds are later computed with it.
    return info.timeScale != 0 ? MovieResult::Success : MovieResult::ModelError;
}

// Callers rely on this before they use the first entry of the table.
bool HasDurations(const SampleTableAtom& table) {
    return table.TimeToSample && !table.TimeToSample->Entries().empty();
}

/// Whether an edit that starts at `mediaTime` shows any of the media. One that does not would
/// leave a track of which nothing is to be seen, and the others cut to match it.
bool ShowsMedia(const SampleTableAtom& table, int64_t mediaTime) {
    // An edit must begin before the last sample ends. If the presentation ends at 9000, a start of
    // 8999 still shows something and 9000 does not. The sign is tested first, as the comparison is
    // unsigned.
    return mediaTime >= 0 &&
           static_cast<uint64_t>(mediaTime) < table.PresentationEnd(table.SampleCount());
}

}  // namespace

double QuickTimeTrackInfo::MediaDuration() const {
    // Limited before the cast, so that an oversized value in the header still fits the signed
    // type.
    const uint64_t ticks = std::min(track->Media.MediaHeader.Duration, kMaxTicks);
    return ToSeconds(static_cast<int64_t>(ticks), timeScale);
}

// A track with no edit atom plays from media time 0. An edit atom without a list, or with an empty
// one, is an error, and each caller decides what that means for it.
Answer<int64_t> GetEditMediaTime(const TrackAtom& track) {
    if (!track.Edit) return 0;
    if (!track.Edit->EditList) return AtomResult::NotApplicable;
    const std::span edits(track.Edit->EditList->Entries());
    if (edits.empty()) return AtomResult::NotFound;

    // An empty edit only delays the track and has no media time, so one at the front is passed
    // over: an empty edit followed by 1001 gives 1001. Entries after the second are not looked at,
    // and if those seen are all empty the result is 0.
    for (const EditListTableEntry& edit : edits.first(std::min<size_t>(edits.size(), 2))) {
        if (edit.MediaTime != EditListTableEntry::kEmpty) return edit.MediaTime;
    }
    return 0;
}

Answer<int64_t> GetMetadataEditMediaTime(const MovieAtom& movie, uint32_t n) {
    const TrackAtom* track = movie.FindTrack(kMetadataMedia, n);
    return track ? GetEditMediaTime(*track) : AtomResult::NotApplicable;
}

Answer<QuickTimeVideoTrackInfo, MovieResult> GatherVideoTrackInfo(const MovieAtom& movie,
                                                                  uint32_t n) {
    QuickTimeVideoTrackInfo info;
    const MovieResult result =
        Gather<VideoSampleDescription>(movie.FindTrack(kVideoMedia, n), info);
    if (Failed(result)) return result;
    const SampleTableAtom& table = info.Table();
    // Must come before the average below, which divides by this count.
    if (table.SampleCount() == 0) return AsModelError(AtomResult::NotApplicable);
    // Video with an unreadable edit is refused, whereas sound is taken from its beginning.
    const Answer<int64_t> editMediaTime = GetEditMediaTime(*info.track);
    if (!editMediaTime) return AsModelError(editMediaTime.Error());
    if (!HasDurations(table)) return MovieResult::ModelError;
    if (!ShowsMedia(table, *editMediaTime)) return AsModelError(AtomResult::Malformed);

    const MediaAtom& media = info.track->Media;
    const auto& video = *table.SampleDescriptions.First<VideoSampleDescription>();
    info.editMediaTime = *editMediaTime;
    // An average over the track: 300300 ticks for 300 samples give 1001. The result is limited to
    // what 32 bits can hold.
    info.sampleDuration =
        static_cast<uint32_t>(std::min(media.MediaHeader.Duration / table.SampleCount(), kMax32));
    info.settings = {
        .width = video.Width,
        .height = video.Height,
        .pixelAspect = *media.MediaInformation->GetPixelAspectRatio(),
        .depth = video.Depth,
        .format = video.DataFormat,
        .vendor = video.Vendor,
        .version = video.Version,
        .compressorName = video.GetCompressorName(),
        .handlerName = HandlerNameOf(*media.HandlerReference),
    };
    return info;
}

Answer<QuickTimeAudioTrackInfo, MovieResult> GatherAudioTrackInfo(const MovieAtom& movie,
                                                                  uint32_t n) {
    QuickTimeAudioTrackInfo info;
    const MovieResult result =
        Gather<SoundSampleDescription>(movie.FindTrack(kSoundMedia, n), info);
    if (Failed(result)) return result;
    if (!HasDurations(info.Table())) return MovieResult::TableTooShort;

    const MediaInformationAtom& media = *info.track->Media.MediaInformation;
    // An edit that cannot be read counts as none, so it does not cost the track its place.
    info.editMediaTime = GetEditMediaTime(*info.track).ValueOr(0);
    if (!ShowsMedia(info.Table(), info.editMediaTime)) return AsModelError(AtomResult::Malformed);
    info.sampleDuration = *media.GetMaxSampleDuration();
    // Neither a sample nor the track as a whole may have a length of 0.
    if (info.sampleDuration == 0 || info.MediaDuration() == 0) return MovieResult::ModelError;

    const auto& sound = *info.Table().SampleDescriptions.First<SoundSampleDescription>();
    // Any value other than the one for big-endian is taken as little-endian.
    const bool isBigEndian = *media.GetSoundByteOrder() == static_cast<uint16_t>(ByteOrder::Big);
    // A description without a sample rate gets the track's time scale instead, so 0 with a time
    // scale of 48000 gives 48000.
    info.settings = {
        .channels = static_cast<uint16_t>(sound.GetChannelCount()),
        .bytesPerSample = *media.GetBytesPerPacket(),
        .bitsPerSample = *media.GetBitsPerSample(),
        .sampleRate = sound.GetSampleRate() != 0 ? sound.GetSampleRate() : info.timeScale,
        .format = sound.DataFormat,
        .byteOrder = isBigEndian ? ByteOrder::Big : ByteOrder::Little,
    };
    return info;
}

// Each failed test gives no track instead of an error, so that a remux can go on without
// telemetry.
std::optional<QuickTimeTrackInfo> GatherTelemetryTrackInfo(const QuickTimeFile& source) {
    const std::optional<uint32_t> n = source.FindTelemetryTrack();
    if (!n) return std::nullopt;
    const TrackAtom* track = source.movie.FindTrack(kMetadataMedia, *n);
    const SampleTableAtom* table = track->SampleTable();
    const Answer<int64_t> editMediaTime = GetMetadataEditMediaTime(source.movie, *n);
    // The test for durations also protects the use of the first entry at the end.
    if (!editMediaTime || !table || !HasDurations(*table)) return std::nullopt;

    // The writer takes no track without a time scale. Such a track is as good as missing.
    const uint32_t timeScale = track->Media.MediaHeader.TimeScale;
    if (timeScale == 0 || !ShowsMedia(*table, *editMediaTime)) return std::nullopt;
    // The sample duration is that of the first entry, not an average as for video.
    return QuickTimeTrackInfo{track, timeScale, *editMediaTime,
                              table->TimeToSample->Entries().front().SampleDuration};
}

// Also decides which input the sound is read from, so a bit added here changes the source as well
// as the choice of tracks.
bool FiltersSound(RemuxFlags flags) {
    using enum RemuxFlags;
    return HasAny(flags, KeepAllSound | KeepSpatialSound | KeepPlainSound);
}

bool KeepSoundTrack(const TrackAtom& track, RemuxFlags flags) {
    // `KeepAllSound` wins over the narrower bits and spares the look at the description.
    if (!FiltersSound(flags) || HasAny(flags, RemuxFlags::KeepAllSound)) return true;
    const SampleTableAtom* table = track.SampleTable();
    // Without a table the kind of sound cannot be told, so neither of the narrower bits keeps the
    // track.
    if (!table) return false;
    SA3DAtom layout;
    // The copy serves only as a test: the track is spatial if it succeeds, and `layout` is not
    // used further. With `KeepPlainSound` alone, such a track is dropped.
    const bool isSpatial = !Failed(CopySoundDescriptionSA3D(table->SampleDescriptions, layout));
    return HasAny(flags, isSpatial ? RemuxFlags::KeepSpatialSound : RemuxFlags::KeepPlainSound);
}

}  // namespace ZARN::Movie
