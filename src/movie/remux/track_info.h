// What the remux needs to know of a source's tracks. The records point into the source's movie.
#pragma once

#include "movie/file/quicktime_file.h"
#include "movie/remux/remux_options.h"

namespace ZARN::Movie {

struct QuickTimeTrackInfo {
    /// The track has a sample table with durations.
    const SampleTableAtom& Table() const { return *track->SampleTable(); }
    const TimeToSampleAtom& Durations() const { return *Table().TimeToSample; }

    /// The seconds of media that the source's edit list skips.
    double EditOffset() const { return ToSeconds(editMediaTime, timeScale); }
    /// In seconds, as the media's header says.
    double MediaDuration() const;

    const TrackAtom* track = nullptr;
    uint32_t timeScale = 0;
    int64_t editMediaTime = 0;
    /// The mean for video, the longest for sound, the first for telemetry.
    uint32_t sampleDuration = 0;
};

struct QuickTimeVideoTrackInfo : QuickTimeTrackInfo {
    VideoTrackSettings settings;
};

struct QuickTimeAudioTrackInfo : QuickTimeTrackInfo {
    SoundTrackSettings settings;
};

// Of the `n`-th track of the kind. A track that cannot be copied gives a model error, or
// `TableTooShort` when it has no durations.
Answer<QuickTimeVideoTrackInfo, MovieResult> GatherVideoTrackInfo(const MovieAtom& movie,
                                                                  uint32_t n);
Answer<QuickTimeAudioTrackInfo, MovieResult> GatherAudioTrackInfo(const MovieAtom& movie,
                                                                  uint32_t n);
/// Nothing unless there is exactly one telemetry track, and it has times.
std::optional<QuickTimeTrackInfo> GatherTelemetryTrackInfo(const QuickTimeFile& source);

/// The media time of the first edit or, when that is empty, of the second; 0 without edits.
Answer<int64_t> GetEditMediaTime(const TrackAtom& track);
Answer<int64_t> GetMetadataEditMediaTime(const MovieAtom& movie, uint32_t n);

bool FiltersSound(RemuxFlags flags);
/// Whether the track passes the sound filter. It needs no gathering, so that a damaged track that
/// is not wanted does no harm.
bool KeepSoundTrack(const TrackAtom& track, RemuxFlags flags);

}  // namespace ZARN::Movie
