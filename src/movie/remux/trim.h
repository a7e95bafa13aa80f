// From a range of time to ranges of samples. Times are in seconds, and samples count from 0.
#pragma once

#include <optional>
#include <span>
#include <vector>

#include "movie/remux/track_info.h"

namespace ZARN::Movie {

/// From `start` up to, and not including, `end`.
struct SampleRange {
    uint32_t start = 0;
    uint32_t end = 0;

    uint32_t Count() const { return end - start; }
};

/// The sample that holds a media time; the sample count for a time past the end.
uint32_t SampleIndexAtTime(const TimeToSampleAtom& durations, double time, uint32_t timeScale);
/// One more, but at most the sample count.
uint32_t SampleEndAtTime(const TimeToSampleAtom& durations, double time, uint32_t timeScale);
/// In ticks; 0 past the end.
uint32_t SampleDuration(const TimeToSampleAtom& durations, uint32_t index);
double SampleStartTime(const TimeToSampleAtom& durations, uint32_t index, uint32_t timeScale);

/// The sync sample at or before `index`, or else the first. `syncNumbers` ascend from 1; none means
/// that every sample is one.
uint32_t SnapToSyncSample(std::span<const uint32_t> syncNumbers, uint32_t index,
                          uint32_t sampleCount);
uint32_t SyncSampleAtTime(const QuickTimeTrackInfo& track, double time);

/// The sync samples of a range, numbered from the one at or before its start; none without such.
std::vector<uint32_t> TrimSyncSamples(std::span<const uint32_t> syncNumbers, SampleRange range);
/// The durations of a range. An empty range of a table with rows gives one row of zeros.
TimeToSampleAtom::Table TrimTimeToSample(const TimeToSampleAtom& durations, SampleRange range);

struct TrackTrim {
    SampleRange samples;
    // The decoding times of the samples `start` and `end` in the source's media.
    double startTime = 0;
    double endTime = 0;
    /// How much of the range the output's edit hides, so that it starts at the time asked for.
    double outputEditOffset = 0;

    TimeToSampleAtom::Table timeToSample;
    // Video only; empty where the source has none.
    std::vector<uint32_t> syncSamples;
    CompositionOffsetsAtom::Table compositionOffsets;
    Bytes sampleDependencies;
};

template <typename Info>
struct TrimmedTrack {
    Info info;
    TrackTrim trim;
};

struct SourceTracks {
    std::vector<TrimmedTrack<QuickTimeVideoTrackInfo>> video;
    std::vector<TrimmedTrack<QuickTimeAudioTrackInfo>> sound;
    std::optional<TrimmedTrack<QuickTimeTrackInfo>> telemetry;
};

struct TrimRequest {
    // In the time line that the source's edits make.
    double start = 0;
    double end = 0;
    double metadataStart = 0;
    /// Whether the video may start a sync sample earlier, to begin nearer a telemetry sample.
    bool alignWithTelemetry = false;
    /// Whether the output shows the video from its first sample, and the others in step with it.
    bool showFromFirstFrame = false;
};

/// Fills in the trims of all tracks, and returns the time up to which the output has something to
/// show. `BadArgument` for a range without samples, or `TableTooShort`.
Answer<double, MovieResult> TrimTracks(const TrimRequest& request, SourceTracks& tracks);

}  // namespace ZARN::Movie
