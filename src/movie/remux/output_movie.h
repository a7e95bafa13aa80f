// The second half of a remux: from trimmed tracks to a file.
#pragma once

#include <functional>
#include <optional>
#include <vector>

#include "movie/file/streaming_writer.h"
#include "movie/remux/trim.h"

namespace ZARN::Movie {

struct OutputTimecode {
    TimecodeTrackSettings track;
    TimecodeSettings start;
};

/// All that goes into the output.
struct RemuxContents {
    SourceTracks tracks;
    // Where the samples of each kind of track are read.
    SyncFileReader* videoSource = nullptr;
    SyncFileReader* soundSource = nullptr;
    SyncFileReader* telemetrySource = nullptr;

    std::optional<OutputTimecode> timecode;
    std::optional<UserDataAtom> userData;
    FtypAtom fileType;
    uint64_t creationTime = 0;
    double duration = 0;  ///< Seconds to show; 0 for all.
};

/// Writes the movie in one forward pass. `progress` gets the samples copied and their total, once
/// before the first is copied and then after each stretch of about half a second.
[[nodiscard]] MovieResult WriteRemuxedMovie(
    const RemuxContents& contents, FileIO& output,
    const std::function<void(uint64_t copied, uint64_t total)>& progress);

}  // namespace ZARN::Movie
