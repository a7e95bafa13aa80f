// The operations of `MovieAtom` that build a new movie.
#include <algorithm>

#include "movie/atoms/movie_atom.h"

namespace ZARN::Movie {
// Builds a movie in memory: a track is made from the caller's settings, gets chunks appended to
// its sample table, and finally receives its edit and durations. The sample and timecode calls go
// through small helpers that find the table and hand it to a lambda, so a missing track or
// mismatched table is reported in one place. The movie header is shared state: it numbers the new
// tracks, and the range calls for sound and metadata work with the time scale and duration that
// the video call puts there. The video range is therefore set first and the timecode's after it.
inline namespace OndalineQuickTime64Atom {
namespace {

VideoSampleDescription DescribeVideo(const VideoTrackSettings& settings) {
    VideoSampleDescription video;
    video.DataFormat = settings.format;
    video.Vendor = settings.vendor;
    video.Version = settings.version;
    video.Width = settings.width;
    video.Height = settings.height;
    video.Depth = settings.depth;
    video.SetCompressorName(settings.compressorName);

    video.PixelAspect.emplace().HorizontalSpacing = settings.pixelAspect.horizontal;
    video.PixelAspect->VerticalSpacing = settings.pixelAspect.vertical;
    video.Gamma.emplace();
    video.Color.emplace();
    video.Fields.emplace();
    // The aperture is stored as fractions, so whole pixels get a denominator of 1: a width of 1920
    // becomes 1920/1. These are the stored pixels, not the width stretched by the pixel aspect.
    video.ClearAperture.emplace().Width = {settings.width, 1};
    video.ClearAperture->Height = {settings.height, 1};
    return video;
}

SoundSampleDescription DescribeSound(const SoundTrackSettings& settings) {
    SoundSampleDescription sound;
    sound.DataFormat = settings.format;
    sound.NumberOfChannels = settings.channels;
    sound.BytesPerPacket = settings.bytesPerSample;
    // Two channels of 2 bytes each give 4 bytes a frame.
    sound.BytesPerFrame = settings.channels * settings.bytesPerSample;
    // `fl32` is described as 16 bits whatever `bitsPerSample` says; its width then shows only in
    // the byte counts above.
    sound.SampleSize = settings.format == "fl32"_cc ? 16 : settings.bitsPerSample;
    sound.SetSampleRate(settings.sampleRate);

    if (sound.IsPcm()) {
        sound.Wave.emplace().Format.DataFormat = settings.format;
        sound.Wave->Endian.emplace(static_cast<uint16_t>(settings.byteOrder));
    } else {
        sound.Version = 0;
        sound.CompressionID = SoundSampleDescription::kVariableCompression;
    }
    return sound;
}

TimeCodeSampleDescription DescribeTimecode(const TimecodeTrackSettings& settings) {
    TimeCodeSampleDescription timecode;
    timecode.TimeScale = settings.timeScale;
    timecode.FrameDuration = settings.frameDuration;
    timecode.NumberOfFrames = settings.framesPerSecond;
    return timecode;
}

// Runs `edit` on the track's sample table and passes its result on. A null track becomes
// `NotFound`, so callers can hand over what `FindTrack` returns without a check. A table made for
// another media kind than the track's handler names is refused before anything is changed.
template <typename Edit>
AtomResult EditTable(TrackAtom* track, Edit edit) {
    if (!track) return AtomResult::NotFound;
    SampleTableAtom* table = track->SampleTable();
    if (!table || table->MediaKind() != track->MediaKind()) return AtomResult::InvalidState;
    return edit(*table);
}

// The index comes from a reference stored in the video track, which may lead to a track of any
// kind, so the kind is checked before the table is touched.
template <typename Edit>
AtomResult EditTimecodeTable(MovieAtom& movie, Edit edit) {
    const Answer<uint32_t> index = movie.FindTimecodeTrack();
    if (!index) return index.Error();
    TrackAtom& track = movie.Tracks[*index];
    return track.MediaKind() == kTimecodeMedia ? EditTable(&track, edit) : AtomResult::InvalidState;
}

// `edit` returns nothing: once the first timecode description is found, the call succeeds. Further
// descriptions in the table stay as they are.
template <typename Edit>
AtomResult EditTimecodeDescription(MovieAtom& movie, Edit edit) {
    return EditTimecodeTable(movie, [&](SampleTableAtom& table) {
        auto* description = table.SampleDescriptions.First<TimeCodeSampleDescription>();
        if (!description) return AtomResult::InvalidState;
        edit(*description);
        return AtomResult::Success;
    });
}

/// `whole`, or `duration` seconds of it if one is given.
uint64_t Shortened(uint64_t whole, double duration, uint32_t timeScale, Rounding rounding) {
    // With a `whole` of 6000 at 600 ticks a second, 5 seconds give 3000, while 20 seconds would be
    // 12000 and are capped at 6000.
    return duration > 0 ? std::min(whole, ToTicks(duration, timeScale, rounding)) : whole;
}

/// Where the last picture ends, in the movie's time scale.
uint64_t VideoEnd(const TrackAtom& track, uint32_t movieTimeScale) {
    // Needs a track that `SetVideoEditList` has accepted: that call makes sure of the sample table
    // and replaces a media time scale of 0.
    const SampleTableAtom& table = *track.SampleTable();
    return Rescale(table.PresentationEnd(table.SampleCount()), track.Media.MediaHeader.TimeScale,
                   movieTimeScale, Rounding::Up);
}

AtomResult SetVideoEditList(TrackAtom& track, uint32_t movieTimeScale, double start,
                            double duration) {
    const SampleTableAtom* table = track.SampleTable();
    if (!table) return AtomResult::NotApplicable;
    MediaHeaderAtom& media = track.Media.MediaHeader;
    // A track without a time scale of its own counts in the movie's, so its sample durations must
    // have been given in that scale.
    const uint32_t timeScale = media.TimeScale != 0 ? media.TimeScale : movieTimeScale;

    const uint64_t mediaTime = ToTicks(start, timeScale, Rounding::Nearest);
    uint64_t shown = table->PresentationEnd(table->SampleCount());
    // The comparison keeps the unsigned difference from wrapping; a start at or behind the end
    // takes nothing off. With media at 24000, a movie at 600, 10 seconds of pictures and a start
    // of 2, 240000 - 48000 = 192000 media ticks remain, which become 4800 movie ticks.
    if (duration == 0 && mediaTime < shown) shown -= mediaTime;
    shown = Shortened(Rescale(shown, timeScale, movieTimeScale, Rounding::Up), duration,
                      movieTimeScale, Rounding::Down);
    // The edit comes before the media header, so that a refused edit leaves the header's time
    // scale and duration alone.
    if (const AtomResult result = track.SetEdit(shown, mediaTime); Failed(result)) return result;

    media.TimeScale = timeScale;
    media.Duration = table->MediaDuration();
    return AtomResult::Success;
}

}  // namespace

// ---- Tracks ----

TrackAtom& MovieAtom::AddEmptyTrack(FourCC mediaKind,
                                    Polymorphic<SampleDescriptionOD> description) {
    TrackAtom track = TrackAtom::Empty(MovieHeader.NextTrackNumber, mediaKind);
    track.SampleTable()->SampleDescriptions.Entries.push_back(std::move(description));
    Tracks.push_back(std::move(track));
    ++MovieHeader.NextTrackNumber;
    return Tracks.back();
}

Answer<uint32_t> MovieAtom::AddVideoTrack(const VideoTrackSettings& settings) {
    // Stretches the stored width by the pixel aspect, horizontal over vertical: 1440 pixels at 4:3
    // are shown 1920 wide. The result must fit the whole part of a 16.16 number, and it is checked
    // before a track is added, so a refused picture leaves the movie as it was.
    const uint64_t shownWidth = Rescale(settings.width, settings.pixelAspect.vertical,
                                        settings.pixelAspect.horizontal, Rounding::Down);
    if (shownWidth == 0 || shownWidth > kLargestWhole16_16 || settings.height == 0) {
        return AtomResult::NotFound;
    }

    TrackAtom& track = AddEmptyTrack(kVideoMedia, DescribeVideo(settings));
    track.Media.HandlerReference->SetComponentName(settings.handlerName);
    track.Media.MediaInformation->HandlerReference.emplace(kVideoMedia);
    track.TrackHeader.Volume = 0;
    // The track header holds the size on screen in 16.16 fixed point, so 1920 is stored as 1920 *
    // 65536. The sample description keeps the stored width.
    track.TrackHeader.Width = static_cast<uint32_t>(shownWidth) * kOne16_16;
    track.TrackHeader.Height = settings.height * kOne16_16;
    // New tracks go to the back, so the last one of its kind has the highest `n`.
    return CountTracks(kVideoMedia) - 1;
}

Answer<uint32_t> MovieAtom::AddSoundTrack(const SoundTrackSettings& settings) {
    constexpr std::array kFormats = {"lpcm"_cc, "fl32"_cc, "in24"_cc, "in32"_cc,
                                     "twos"_cc, "sowt"_cc, "mp4a"_cc};
    if (std::ranges::count(kFormats, settings.format) == 0) return AtomResult::NotFound;

    TrackAtom& track = AddEmptyTrack(kSoundMedia, DescribeSound(settings));
    // One tick is one sample frame, so a second of sound at 48000 Hz lasts 48000 ticks.
    track.Media.MediaHeader.TimeScale = settings.sampleRate;
    track.Media.MediaInformation->HandlerReference.emplace(kSoundMedia);
    return CountTracks(kSoundMedia) - 1;
}

AtomResult MovieAtom::AddMetadataTrack(std::string_view handlerName) {
    if (!FindMetadataTracksByName(handlerName).empty()) return AtomResult::NotFound;
    const KavriMetadataSampleDescription telemetry(
        KavriMetadataSampleDescription::kTelemetryFormat);
    // The handler's name is what identifies the track afterwards: `FindMetadataTracksByName`
    // searches it, also when the next metadata track is added.
    AddEmptyTrack(kMetadataMedia, telemetry).Media.HandlerReference->SetComponentName(handlerName);
    return AtomResult::Success;
}

AtomResult MovieAtom::AddTimecodeTrack(const TimecodeTrackSettings& settings) {
    TrackAtom* video = FindTrack(kVideoMedia, 0);
    if (!video) return AtomResult::NotFound;
    if (!video->TrackReference) video->TrackReference.emplace();
    if (video->TrackReference->FindReference(kTimecodeMedia)) return AtomResult::NotApplicable;
    // `AddEmptyTrack` will give the new track this very number. The reference has to be made
    // first, because adding a track can move the elements of `Tracks` and leave `video` dangling.
    video->TrackReference->AddReference(kTimecodeMedia, MovieHeader.NextTrackNumber);

    TrackAtom& track = AddEmptyTrack(kTimecodeMedia, DescribeTimecode(settings));
    TrackHeaderAtom& header = track.TrackHeader;
    // Only the enabled bit is cleared; the other flags keep what an empty track has.
    header.Flags.back() &= ~TrackHeaderAtom::kEnabled;
    header.Volume = 0;
    header.Width = settings.width * kOne16_16;
    header.Height = settings.height * kOne16_16;
    // Also 16.16 fixed point, with a sign: an offset of -2 is stored as -131072.
    header.Matrix[kMatrixVerticalOffset] =
        static_cast<int32_t>(settings.verticalOffset * kOne16_16);

    // The cast is unchecked and relies on `TrackAtom::Empty` giving a timecode track this class of
    // media information.
    auto& information = static_cast<BaseMediaInformationAtom&>(*track.Media.MediaInformation);
    // This handler describes where the data is, not the media, so its component type replaces the
    // default `mhlr`.
    information.HandlerReference.emplace("alis"_cc).ComponentType = "dhlr"_cc;
    information.Header.TimeCodeMediaHandler.emplace();
    return AtomResult::Success;
}

// ---- Samples ----

AtomResult MovieAtom::AddVideoSample(uint32_t n, uint64_t chunkOffset,
                                     std::span<const uint32_t> sizes, uint32_t duration) {
    return EditTable(FindTrack(kVideoMedia, n), [&](SampleTableAtom& table) {
        return table.AppendChunk(chunkOffset, sizes, duration);
    });
}

AtomResult MovieAtom::AddSoundSamples(uint32_t n, uint64_t chunkOffset,
                                      std::span<const uint32_t> sizes, uint32_t duration) {
    return EditTable(FindTrack(kSoundMedia, n), [&](SampleTableAtom& table) {
        return table.AppendSoundChunk(chunkOffset, sizes, duration);
    });
}

AtomResult MovieAtom::AddSoundFrames(uint32_t n, uint64_t chunkOffset, uint32_t frameCount) {
    return EditTable(FindTrack(kSoundMedia, n), [&](SampleTableAtom& table) {
        return table.AppendFrames(chunkOffset, frameCount);
    });
}

AtomResult MovieAtom::AddMetadataSample(uint32_t n, uint64_t fileOffset, uint32_t size,
                                        uint32_t duration) {
    // The one size is passed as a span over the parameter, which lives only until this call
    // returns.
    return EditTable(FindTrack(kMetadataMedia, n), [&](SampleTableAtom& table) {
        return table.AppendChunk(fileOffset, {&size, 1}, duration);
    });
}

AtomResult MovieAtom::AddTimecodeSample(uint64_t fileOffset, uint32_t size) {
    // The sample gets no entry in the time table here; `SetTimecodeEditList` adds it once the
    // length of the video is known.
    return EditTimecodeTable(*this, [&](SampleTableAtom& table) {
        return table.AppendUntimedChunk(fileOffset, 1, size);
    });
}

// ---- The time range ----

AtomResult MovieAtom::SetVideoEditLists(uint32_t timeScale, double start, double duration) {
    const TrackAtom* last = nullptr;
    for (TrackAtom& track : Tracks) {
        if (track.MediaKind() != kVideoMedia) continue;
        const AtomResult result = SetVideoEditList(track, timeScale, start, duration);
        if (Failed(result)) return result;
        last = &track;
    }
    if (!last) return AtomResult::InvalidState;

    MovieHeader.TimeScale = timeScale;
    MovieHeader.Duration = last->TrackHeader.Duration;
    if (duration == 0) {
        // The start is rounded down here, so the movie may be a tick longer than its edit.
        const uint64_t end = VideoEnd(*last, timeScale);
        const uint64_t skipped = ToTicks(start, timeScale, Rounding::Down);
        MovieHeader.Duration = skipped < end ? end - skipped : end;
    }
    return AtomResult::Success;
}

AtomResult MovieAtom::SetSoundTimeRange(double start, double duration) {
    // Removing tracks shifts the index of those behind them and the `n` of later sound tracks, and
    // invalidates pointers into `Tracks`. That is why `first` is looked up afterwards.
    std::erase_if(Tracks, [](const TrackAtom& track) {
        const SampleTableAtom* table = track.SampleTable();
        return track.MediaKind() == kSoundMedia && (!table || table->SampleCount() == 0);
    });
    const TrackAtom* first = FindTrack(kSoundMedia, 0);
    if (!first) return AtomResult::NotFound;

    // Without video the first sound track gives the movie its time scale and its duration.
    if (MovieHeader.Duration == 0) MovieHeader.TimeScale = first->Media.MediaHeader.TimeScale;
    for (TrackAtom& track : Tracks) {
        if (track.MediaKind() != kSoundMedia) continue;
        const AtomResult result = SetSoundEditList(track, MovieHeader.TimeScale, start, duration);
        if (Failed(result)) return result;
    }
    // The duration has to wait for the loop, which sets the first track's edit, whereas the time
    // scale had to be known before it. The loop leaves the movie's duration alone, so both tests
    // agree.
    if (MovieHeader.Duration == 0) MovieHeader.Duration = first->TrackHeader.Duration;
    return AtomResult::Success;
}

AtomResult MovieAtom::SetSoundEditList(TrackAtom& track, uint32_t movieTimeScale, double start,
                                       double duration) {
    if (!track.Media.HandlerReference) return AtomResult::NotApplicable;
    if (track.MediaKind() != kSoundMedia) return AtomResult::Unavailable;
    if (!track.Media.MediaInformation) return AtomResult::NotApplicable;
    // The longest duration itself is not used; the query only has to succeed before the sample
    // table is read below.
    if (const auto longest = track.Media.MediaInformation->GetMaxSampleDuration(); !longest) {
        return longest.Error();
    }

    MediaHeaderAtom& media = track.Media.MediaHeader;
    media.Duration = track.SampleTable()->MediaDuration();
    if (media.TimeScale == 0) return AtomResult::ZeroTimeScale;

    // Without a movie time scale the length stays in media ticks and `duration` is ignored.
    // Otherwise 480000 ticks at 48000 become 6000 at 600, and a `duration` of 4 seconds cuts them
    // to 2400.
    uint64_t shown = media.Duration;
    if (movieTimeScale != 0) {
        shown = Shortened(Rescale(shown, media.TimeScale, movieTimeScale, Rounding::Nearest),
                          duration, movieTimeScale, Rounding::Nearest);
    }
    // An edit mixes two scales: its length counts movie ticks, its start media ticks. A start of
    // 0.5 seconds at 48000 is 24000.
    return track.SetEdit(shown, ToTicks(start, media.TimeScale, Rounding::Nearest));
}

AtomResult MovieAtom::SetMetadataEditList(uint32_t n, uint32_t timeScale, double start,
                                          double duration) {
    TrackAtom* track = FindTrack(kMetadataMedia, n);
    if (!track || !track->SampleTable()) return AtomResult::NotApplicable;
    if (timeScale == 0) return AtomResult::ZeroTimeScale;

    // The total is taken over without conversion, so the durations given to `AddMetadataSample`
    // must already count in `timeScale`.
    const uint64_t mediaDuration = track->SampleTable()->MediaDuration();
    // Only a metadata track that is the first of all tracks may give the movie its timing, and
    // only while the movie has none. In other movies the video or sound range has to be set before
    // this call.
    if (track == &Tracks.front() && (MovieHeader.TimeScale == 0 || MovieHeader.Duration == 0)) {
        MovieHeader.TimeScale = timeScale;
        MovieHeader.Duration = mediaDuration;
    }

    // Rounded down, so the edit does not outlast the samples: 10009 ticks at 1000 are 6005.4 at
    // 600 and become 6005.
    const uint64_t whole = Rescale(mediaDuration, timeScale, MovieHeader.TimeScale, Rounding::Down);
    const AtomResult result =
        track->SetEdit(Shortened(whole, duration, MovieHeader.TimeScale, Rounding::Down),
                       ToTicks(start, timeScale, Rounding::Nearest));
    if (Failed(result)) return result;

    track->Media.MediaHeader.TimeScale = timeScale;
    track->Media.MediaHeader.Duration = mediaDuration;
    return AtomResult::Success;
}

// Call it after `SetVideoEditLists`, which gives the video track the duration read here. That
// duration counts movie ticks and becomes the media duration unconverted, so `timeScale` should be
// the movie's.
AtomResult MovieAtom::SetTimecodeEditList(uint32_t timeScale) {
    const TrackAtom* video = FindTrack(kVideoMedia, 0);
    if (!video) return AtomResult::NotFound;
    const Answer<uint32_t> index = FindTimecodeTrack();
    if (!index) return index.Error();

    TrackAtom& track = Tracks[*index];
    if (!track.Media.HandlerReference) return AtomResult::NotApplicable;
    if (track.MediaKind() != kTimecodeMedia) return AtomResult::Unavailable;
    SampleTableAtom* table = track.SampleTable();
    if (!table || !table->TimeToSample) return AtomResult::InvalidState;

    // One sample can last no longer.
    const auto shown = static_cast<uint32_t>(std::min(video->TrackHeader.Duration, kMax32));
    // Since a second edit is refused, returning here also keeps a repeated call from adding a
    // second entry to the time table.
    if (const AtomResult result = track.SetEdit(shown, 0); Failed(result)) return result;
    table->TimeToSample->AppendSamples(1, shown);
    track.Media.MediaHeader.TimeScale = timeScale;
    track.Media.MediaHeader.Duration = shown;
    return AtomResult::Success;
}

// ---- The timecode's description ----

AtomResult MovieAtom::SetTimecodeDropFrame() {
    return EditTimecodeDescription(*this, [](TimeCodeSampleDescription& timecode) {
        timecode.Flags |= TimeCodeSampleDescription::kDropFrame;
    });
}

AtomResult MovieAtom::ClearTimecodeDropFrame() {
    return EditTimecodeDescription(*this, [](TimeCodeSampleDescription& timecode) {
        timecode.Flags &= ~TimeCodeSampleDescription::kDropFrame;
    });
}

AtomResult MovieAtom::SetTimecodeReelName(std::string_view name) {
    // Replaces an earlier name. `NameAtom` keeps at most 65535 bytes of the new one.
    return EditTimecodeDescription(
        *this, [&](TimeCodeSampleDescription& timecode) { timecode.Name.emplace(name); });
}

}  // namespace OndalineQuickTime64Atom
}  // namespace ZARN::Movie
