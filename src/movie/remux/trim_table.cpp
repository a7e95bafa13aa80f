/*
 * Prints a trim as a table of fixed-width text: first the spans asked for, then a row for each
 * track. `PrintTimes` writes the columns common to all rows and leaves the line open, so that
 * `PrintSpan` can end it and `PrintTrack` can add the sample range and edit offsets.
 */
#include "movie/remux/trim_table.h"

#include <cstdio>
#include <string>

namespace ZARN::Movie {
namespace {

// The width of a full track row: 25 for the label, 26 for the times, 20 for the indexes and 17 for
// the edits. Change it together with the formats below.
constexpr size_t kTableWidth = 88;

void PrintTimes(const char* label, double start, double end, double duration) {
    std::printf("%-25s%8.3f %8.3f %8.3f", label, start, end, duration);
}

void PrintSpan(const char* label, double start, double duration) {
    PrintTimes(label, start, start + duration, duration);
    std::printf("\n");
}

void PrintTrack(const char* label, const QuickTimeTrackInfo& info, const TrackTrim& trim) {
    PrintTimes(label, trim.startTime, trim.endTime, trim.endTime - trim.startTime);
    std::printf("   %5u %5u %5u  %7.3f %7.3f\n", trim.samples.start, trim.samples.end,
                trim.samples.Count(), info.EditOffset(), trim.outputEditOffset);
}

}  // namespace

void PrintTrimTable(double sourceDuration, const TrimRequest& request, double duration,
                    const SourceTracks& tracks) {
    std::printf(
        "                            ------- seconds -------   ----- index -----   -- EditList --\n"
        "                 output     start     end  duration   start   end   dur   source    dest\n"
        "%s\n",
        std::string(kTableWidth, '-').c_str());
    PrintSpan("source media", 0, sourceDuration);
    PrintSpan("video requested trim", request.start, duration);
    PrintSpan("ktlm requested trim", request.metadataStart, duration);

    for (const auto& [info, trim] : tracks.video) PrintTrack("video track", info, trim);
    for (const auto& [info, trim] : tracks.sound) PrintTrack("audio track", info, trim);
    // Without telemetry an empty track stands in, so the row is still printed, with zero times and
    // samples.
    const auto telemetry = tracks.telemetry.value_or(TrimmedTrack<QuickTimeTrackInfo>());
    PrintTrack("metadata track", telemetry.info, telemetry.trim);
}

}  // namespace ZARN::Movie
