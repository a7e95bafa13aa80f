#pragma once

#include <string>
#include <vector>

#include "support/files.h"

namespace ZARN::Testing {

/// A small movie from a foreign writer with something of everything: `ftyp`, `mdat`, then a `moov`
/// with video, sound, timecode and telemetry tracks and all of the camera's user data.
Bytes CameraMovie();
Bytes CameraMoov();

struct DamagedMovie {
    std::string damage;
    Bytes bytes;
};

/// The movie with sizes and counts that claim more than is there, or less than is possible.
std::vector<DamagedMovie> MoviesWithLyingSizes();
/// The movie with one byte of its `moov` changed, for every byte. Many of these still parse.
std::vector<DamagedMovie> MoviesWithAChangedByte();

}  // namespace ZARN::Testing
