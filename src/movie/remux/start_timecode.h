#pragma once

#include <optional>
#include <string>

#include "movie/file/quicktime_file.h"
#include "movie/file/timecode.h"

namespace ZARN::Movie {

/// The timecode of the first video track's first frame. Its frame number is split as if no frames
/// were dropped, and its flags are 0. A model error when there is none.
Answer<TimecodeSettings, MovieResult> ReadStartTimecode(QuickTimeFileReader& source,
                                                        bool bigEndian = true);

/// The timecode `frameOffset` frames after `start`, for video of `timeScale` / `sampleDuration`
/// frames a second. It counts in the nearest common rate, and faster video in 60 a second. Hours
/// wrap at 24 unless frames are dropped: then there is no timecode past hour 24.
std::optional<TimecodeSettings> AdvanceTimecode(uint32_t sampleDuration, uint32_t timeScale,
                                                uint32_t frameOffset,
                                                const TimecodeSettings& start);

/// The same as text, or "".
std::string TimecodeText(uint32_t sampleDuration, uint32_t timeScale, uint32_t frameOffset,
                         const TimecodeSettings& start, char separator);

}  // namespace ZARN::Movie
