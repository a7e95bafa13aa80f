/*
 * Interleaves the tracks' kept samples, so that what plays together lies close together in the
 * output. Each turn of `PlanChunks` moves samples from the front of what is left of the video and
 * sound tracks into a new chunk, then lets the telemetry follow the first video track's clock. The
 * plan is complete when a turn finds nothing to move.
 */
#include "movie/remux/chunk_plan.h"

#include <algorithm>

namespace ZARN::Movie {
namespace {

constexpr double kChunkSeconds = 0.5;
constexpr double kTelemetryLagSeconds = 1;

/// Moves the first `count` samples of `left` into the chunk.
void Take(PlannedSamples& left, uint32_t count, RemuxChunkPlan& chunk) {
    if (count == 0) return;
    chunk.push_back(left);
    left.samples.start += count;
    chunk.back().samples.end = left.samples.start;
}

// At 30000 ticks a second and 1001 a sample, half a second is 15000 ticks, or 14.99 samples, which
// makes 15. Rounding up keeps long samples from yielding 0, which would end the plan early. A
// track without a fixed duration goes into one chunk whole.
uint32_t SamplesForChunk(const PlannedSamples& left) {
    const QuickTimeTrackInfo& track = *left.source;
    if (track.sampleDuration == 0) return left.samples.Count();
    const uint64_t ticks = ToTicks(kChunkSeconds, track.timeScale, Rounding::Up);
    const uint64_t count = Rescale(ticks, track.sampleDuration, 1, Rounding::Up);
    return static_cast<uint32_t>(std::min<uint64_t>(count, left.samples.Count()));
}

/// Hands out the telemetry as the first video track advances, and the rest when that has ended.
class TelemetryPacer {
public:
    explicit TelemetryPacer(const SourceTracks& tracks) {
        if (tracks.telemetry) {
            left = {kMetadataMedia, 0, &tracks.telemetry->info, tracks.telemetry->trim.samples};
        }
    }

    void TakeRest(RemuxChunkPlan& chunk) { Take(left, left.samples.Count(), chunk); }

    // The lag must exceed a second: with the video at 1.0 and the telemetry at 0, nothing is taken
    // yet.
    void CatchUp(double videoClock, RemuxChunkPlan& chunk) {
        uint32_t count = 0;
        while (count < left.samples.Count() && videoClock - clock > kTelemetryLagSeconds) {
            const uint32_t next = left.samples.start + ++count;
            clock +=
                ToSeconds(SampleDuration(left.source->Durations(), next), left.source->timeScale);
        }
        Take(left, count, chunk);
    }

private:
    // Without telemetry `source` stays null, and is read only while samples are left.
    PlannedSamples left;
    double clock = 0;
};

}  // namespace

std::vector<RemuxChunkPlan> PlanChunks(const SourceTracks& tracks) {
    std::vector<PlannedSamples> left;
    const auto addAll = [&](FourCC mediaKind, const auto& list) {
        for (uint32_t n = 0; n < list.size(); ++n) {
            left.push_back({mediaKind, n, &list[n].info, list[n].trim.samples});
        }
    };
    // Video goes in first, because the loop below takes `left.front()` for the first video track.
    addAll(kVideoMedia, tracks.video);
    addAll(kSoundMedia, tracks.sound);
    TelemetryPacer telemetry(tracks);

    std::vector<RemuxChunkPlan> plan;
    while (true) {
        RemuxChunkPlan chunk;
        for (PlannedSamples& track : left) Take(track, SamplesForChunk(track), chunk);

        if (tracks.video.empty() || left.front().samples.Count() == 0) {
            telemetry.TakeRest(chunk);
        } else {
            const auto& [video, trim] = tracks.video.front();
            // Counted from the start of the trim, so both clocks begin at 0.
            const double frames = left.front().samples.start - trim.samples.start;
            telemetry.CatchUp(frames * ToSeconds(video.sampleDuration, video.timeScale), chunk);
        }

        // While the first video track has samples, a turn takes some. A chunk can thus be empty
        // only after the telemetry's rest was handed out.
        if (chunk.empty()) return plan;
        plan.push_back(std::move(chunk));
    }
}

}  // namespace ZARN::Movie
