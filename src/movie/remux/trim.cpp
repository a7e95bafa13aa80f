/*
 * Turns a range of time into the samples that each track keeps, their rebuilt tables and the part
 * that the output's edit hides. `TrimTracks` cuts the video first, because decoding has to begin
 * at a sync sample, and the span that the first video track really keeps then decides what sound
 * and telemetry cover. A track's media time is the request's time plus that track's own edit
 * offset, so the offset is added before a table is searched and taken off before tracks are
 * compared. A last, optional step moves the visible start back to the first picture.
 */
#include "movie/remux/trim.h"

#include <algorithm>
#include <cmath>

namespace ZARN::Movie {
namespace {

/// Keeps a start that lies on the boundary of two samples from rounding into the earlier.
constexpr double kNudge = 1e-6;

// An index too large for 32 bits becomes the largest one instead of wrapping round to a small,
// valid-looking sample.
uint32_t Saturated(uint64_t index) {
    return static_cast<uint32_t>(std::min(index, kMax32));
}

/// Calls `take(count, row)` for the part of each run of samples that lies in the range.
template <typename Row, typename Take>
void SliceRuns(const std::vector<Row>& rows, SampleRange range, Take take) {
    // Counts in 64 bits, so that the sum of the runs cannot wrap. Runs of 3, 5 and 2 samples cut
    // to the range 2 to 9 give parts of 1, 5 and 1.
    uint64_t first = 0;
    for (const Row& row : rows) {
        const uint64_t from = std::max<uint64_t>(first, range.start);
        first += row.SampleCount;
        const uint64_t to = std::min<uint64_t>(first, range.end);
        if (from < to) take(static_cast<uint32_t>(to - from), row);
    }
}

// An absent table and an empty one look the same to the callers.
std::span<const uint32_t> SyncNumbersOf(const SampleTableAtom& table) {
    return table.SyncSamples ? table.SyncSamples->Entries() : std::span<const uint32_t>();
}

double StartOf(const QuickTimeTrackInfo& track, uint32_t sample) {
    return SampleStartTime(track.Durations(), sample, track.timeScale);
}

/// How much later than it is decoded a sample is shown.
double CompositionDelay(const QuickTimeTrackInfo& track, uint32_t sample) {
    // Without a table of offsets, pictures are shown in the order and at the times they are
    // decoded.
    const auto& offsets = track.Table().CompositionOffsets;
    return offsets ? ToSeconds(offsets->OffsetOf(sample), track.timeScale) : 0;
}

// Steps back one sample before snapping, so that a sync sample does not find itself. At the first
// sync sample there is nothing earlier and the result is no smaller than `sample`, which callers
// must expect.
uint32_t PreviousSyncSample(const QuickTimeTrackInfo& video, uint32_t sample) {
    const SampleTableAtom& table = video.Table();
    return SnapToSyncSample(SyncNumbersOf(table), std::max(sample, 1U) - 1, table.SampleCount());
}

/// The time of the sync sample at the start or of the one before, whichever lies nearer to the
/// beginning of the telemetry sample that goes with the former.
double AlignStart(const QuickTimeTrackInfo& video, const QuickTimeTrackInfo& telemetry,
                  double start) {
    const uint32_t sync = SyncSampleAtTime(video, video.EditOffset() + start + kNudge);
    const double later = StartOf(video, sync) - video.EditOffset();
    const double earlier = StartOf(video, PreviousSyncSample(video, sync)) - video.EditOffset();

    // Both sync times are now free of the video's edit offset, so the telemetry's own is added for
    // the search and taken off again below. With sync samples at 9.0 and 10.0 and a telemetry
    // sample that begins at 9.3, the distances are 0.3 and 0.7, and 9.0 wins. A tie keeps the
    // later one.
    const uint32_t sample = SampleIndexAtTime(
        telemetry.Durations(), later + telemetry.EditOffset() + kNudge, telemetry.timeScale);
    const double boundary = StartOf(telemetry, sample) - telemetry.EditOffset();
    return std::abs(boundary - later) <= std::abs(boundary - earlier) ? later : earlier;
}

/// The samples are found by their decoding times. Where pictures are reordered, the range grows
/// until it has all that are shown between the media times `from` and `to`.
SampleRange CoverReordering(const QuickTimeTrackInfo& video, SampleRange range, double from,
                            double to) {
    const auto& offsets = video.Table().CompositionOffsets;
    if (!offsets || offsets->Entries().empty()) return range;
    const auto shownAt = [&](uint32_t sample) {
        return StartOf(video, sample) + CompositionDelay(video, sample);
    };

    // Goes back one sync sample at a time until the first picture is shown no later than `from`.
    while (shownAt(range.start) > from + kNudge) {
        const uint32_t previous = PreviousSyncSample(video, range.start);
        // No earlier sync sample is left; without this the loop would never end.
        if (previous >= range.start) break;
        range.start = previous;
    }

    // Within a run of one offset the times only rise, so each run has one last sample to ask for.
    const uint32_t count = video.Table().SampleCount();
    uint32_t first = range.end;
    // The range is passed by value, so changing `range.end` inside does not disturb the walk. Take
    // samples of 0.1 s, `to` at 1.0 and `range.end` at 11: a run with an offset of -0.3 is
    // searched at just under 1.3, which gives an end of 13. Samples 11 and 12, shown at 0.8 and
    // 0.9, are thus added. The end is capped at the run's own, as the offset holds no further.
    SliceRuns(offsets->Entries(), {range.end, count}, [&](uint32_t length, const auto& run) {
        const double decodedBy = to - kNudge - ToSeconds(run.Offset, video.timeScale);
        const uint32_t end = SampleEndAtTime(video.Durations(), decodedBy, video.timeScale);
        if (end > first) range.end = std::min(end, first + length);
        first += length;
    });
    return range;
}

/// `shownFrom` is the media time at which the output is to start.
TrackTrim MakeTrim(const QuickTimeTrackInfo& track, SampleRange range, double shownFrom) {
    TrackTrim trim = {range, StartOf(track, range.start), StartOf(track, range.end)};
    // A video asked for from 10.0 whose sync sample lies at 9.5 hides 0.5 s. The offset is 0 when
    // the samples begin later than the time asked for.
    trim.outputEditOffset = std::max(0.0, shownFrom - trim.startTime);
    trim.timeToSample = TrimTimeToSample(track.Durations(), range);
    return trim;
}

// Only the start is nudged. The end takes in the whole sample that holds `to`.
SampleRange RangeBetween(const QuickTimeTrackInfo& track, double from, double to) {
    return {SampleIndexAtTime(track.Durations(), from + kNudge, track.timeScale),
            SampleEndAtTime(track.Durations(), to, track.timeScale)};
}

Answer<TrackTrim, MovieResult> TrimVideo(const QuickTimeTrackInfo& video, double alignedStart,
                                         const TrimRequest& request) {
    const SampleTableAtom& table = video.Table();
    const double from = video.EditOffset() + request.start;
    const double to = video.EditOffset() + request.end;
    // The aligned start picks the first sample, while `from` keeps the time asked for, so that the
    // edit hides whatever alignment adds in front.
    SampleRange range = {SyncSampleAtTime(video, video.EditOffset() + alignedStart + kNudge),
                         SampleEndAtTime(video.Durations(), to, video.timeScale)};
    if (range.start >= range.end) return MovieResult::BadArgument;
    const auto& offsets = table.CompositionOffsets;
    // The offsets must reach at least the first sample kept, since its delay is looked up from
    // here on.
    if (offsets && !offsets->Entries().empty() && offsets->SampleCount() <= range.start) {
        return MovieResult::TableTooShort;
    }
    range = CoverReordering(video, range, from, to);

    TrackTrim trim = MakeTrim(video, range, from);
    trim.syncSamples = TrimSyncSamples(SyncNumbersOf(table), range);
    if (offsets) {
        SliceRuns(offsets->Entries(), range, [&](uint32_t count, const auto& run) {
            trim.compositionOffsets.push_back({count, run.Offset});
        });
    }

    // There is one byte for each sample. The table may be shorter than the track, so the start is
    // checked and the end is cut to its size.
    if (const auto& known = table.SampleDependencies;
        known && range.start < known->Dependencies.size()) {
        const Bytes& all = known->Dependencies;
        trim.sampleDependencies.assign(all.begin() + range.start,
                                       all.begin() + std::min<size_t>(range.end, all.size()));
    }
    return trim;
}

void ShowFromFirstFrame(SourceTracks& tracks) {
    const auto& [video, trim] = tracks.video.front();
    const double hidden =
        std::max(0.0, trim.outputEditOffset - CompositionDelay(video, trim.samples.start));
    const auto reveal = [&](TrackTrim& other) {
        other.outputEditOffset = std::max(0.0, other.outputEditOffset - hidden);
    };
    for (auto& track : tracks.video) reveal(track.trim);
    for (auto& track : tracks.sound) reveal(track.trim);
    if (tracks.telemetry) reveal(tracks.telemetry->trim);
}

}  // namespace

uint32_t SampleIndexAtTime(const TimeToSampleAtom& durations, double time, uint32_t timeScale) {
    return Saturated(durations.SampleAt(ToTicks(time, timeScale, Rounding::Down)));
}

uint32_t SampleEndAtTime(const TimeToSampleAtom& durations, double time, uint32_t timeScale) {
    // Held in 64 bits, so that adding one to a saturated index does not wrap to 0.
    const uint64_t index = SampleIndexAtTime(durations, time, timeScale);
    return Saturated(std::min(index + 1, durations.SampleCount()));
}

uint32_t SampleDuration(const TimeToSampleAtom& durations, uint32_t index) {
    return durations.DurationOf(index);
}

double SampleStartTime(const TimeToSampleAtom& durations, uint32_t index, uint32_t timeScale) {
    return ToSeconds(static_cast<int64_t>(durations.StartOf(index)), timeScale);
}

uint32_t SnapToSyncSample(std::span<const uint32_t> syncNumbers, uint32_t index,
                          uint32_t sampleCount) {
    if (!syncNumbers.empty()) {
        // The numbers count from 1 and `index` from 0, hence the + 1 here and the - 1 below. With
        // numbers 1, 31 and 61, index 40 looks for the first number above 41, steps back from 61
        // to 31 and gives index 30. The `max` keeps a number of 0 from wrapping.
        const auto after =
            std::upper_bound(syncNumbers.begin(), syncNumbers.end(), uint64_t{index} + 1);
        index = std::max(after == syncNumbers.begin() ? *after : after[-1], 1U) - 1;
    }
    return index < sampleCount ? index : sampleCount - 1;
}

uint32_t SyncSampleAtTime(const QuickTimeTrackInfo& track, double time) {
    return SnapToSyncSample(SyncNumbersOf(track.Table()),
                            SampleIndexAtTime(track.Durations(), time, track.timeScale),
                            track.Table().SampleCount());
}

// The result fits the trimmed track when the range starts on a sync sample, as new number 1 stands
// for that sample.
std::vector<uint32_t> TrimSyncSamples(std::span<const uint32_t> syncNumbers, SampleRange range) {
    const auto after =
        std::upper_bound(syncNumbers.begin(), syncNumbers.end(), uint64_t{range.start} + 1);
    if (after == syncNumbers.begin()) return {};

    const uint32_t first = after[-1];
    std::vector<uint32_t> trimmed;
    for (const uint32_t number : syncNumbers) {
        // `range.end` counts from 0 and is excluded, which makes it the number of the last sample
        // kept. For the range 30 to 61, numbers 31 and 61 become 1 and 31.
        if (number >= first && number <= range.end) trimmed.push_back(number - first + 1);
    }
    return trimmed;
}

TimeToSampleAtom::Table TrimTimeToSample(const TimeToSampleAtom& durations, SampleRange range) {
    if (range.Count() == 0 && !durations.Entries().empty()) return {TimeToSampleTableEntry()};
    TimeToSampleAtom trimmed;
    SliceRuns(durations.Entries(), range, [&](uint32_t count, const TimeToSampleTableEntry& run) {
        trimmed.AppendSamples(count, run.SampleDuration);
    });
    return trimmed.Entries();
}

Answer<double, MovieResult> TrimTracks(const TrimRequest& request, SourceTracks& tracks) {
    double alignedStart = request.start;
    if (request.alignWithTelemetry && tracks.telemetry && !tracks.video.empty()) {
        alignedStart = AlignStart(tracks.video.front().info, tracks.telemetry->info, request.start);
        // A start before the first sync sample snaps forward to it, which may be past the end.
        if (request.end <= alignedStart) return MovieResult::BadArgument;
    }
    // On an error the trims of the tracks already done stay filled in.
    for (auto& [video, trim] : tracks.video) {
        const Answer<TrackTrim, MovieResult> trimmed = TrimVideo(video, alignedStart, request);
        if (!trimmed) return trimmed.Error();
        trim = *trimmed;
    }

    // The others cover all that is kept of the first video track.
    double from = request.start;
    double to = request.end;
    if (!tracks.video.empty()) {
        const auto& [video, trim] = tracks.video.front();
        // Reordered pictures may be shown after the last decoding time, so the end comes from
        // presentation.
        const auto end = static_cast<int64_t>(video.Table().PresentationEnd(trim.samples.end));
        from = trim.startTime - video.EditOffset();
        to = ToSeconds(end, video.timeScale) - video.EditOffset();
        if (to <= request.start) return MovieResult::BadArgument;
    }

    for (auto& [sound, trim] : tracks.sound) {
        const double offset = sound.EditOffset();
        SampleRange range = RangeBetween(sound, offset + from, offset + to);
        // Keeps `Count()` from wrapping; a sound track with nothing in the range gets an empty
        // trim, not an error.
        range.end = std::max(range.end, range.start);
        trim = MakeTrim(sound, range, offset + request.start);
    }

    if (tracks.telemetry) {
        auto& [telemetry, trim] = *tracks.telemetry;
        const double start = telemetry.EditOffset() + request.metadataStart;
        // With the same start, telemetry ends where the video does. With its own start it runs for
        // the length of the kept video: from 9.5, to 20 and a metadata start of 12 give 12 to
        // 22.5.
        const double end = request.metadataStart == request.start ? telemetry.EditOffset() + to
                                                                  : start + (to - from);
        const SampleRange range = RangeBetween(telemetry, start, end);
        if (range.start > range.end) return MovieResult::BadArgument;
        trim = MakeTrim(telemetry, range, start);
    }

    // Comes last, because it lowers offsets that the steps above have set.
    if (request.showFromFirstFrame && !tracks.video.empty()) ShowFromFirstFrame(tracks);
    return to;
}

}  // namespace ZARN::Movie
