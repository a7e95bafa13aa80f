#pragma once

#include <vector>

#include "movie/remux/trim.h"

namespace ZARN::Movie {

/// Samples of one track that follow each other in the output.
struct PlannedSamples {
    FourCC mediaKind = 0;
    uint32_t n = 0;  ///< Counts the output's tracks of that kind.
    const QuickTimeTrackInfo* source = nullptr;
    SampleRange samples;
};

/// About half a second of each video track, then of each sound track, then the telemetry that
/// has fallen more than a second behind.
using RemuxChunkPlan = std::vector<PlannedSamples>;

/// The order of the output's samples. The plan points into `tracks`.
std::vector<RemuxChunkPlan> PlanChunks(const SourceTracks& tracks);

}  // namespace ZARN::Movie
