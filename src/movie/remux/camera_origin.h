#pragma once

#include "movie/file/quicktime_file.h"

namespace ZARN::Movie {

/// Whether a movie bears a mark of the camera: its name in the first video track's handler, a
/// firmware version, or its name as the encoding tool.
///
/// The model errors are `NotFound` without a video track and `InvalidState` when its handler has
/// no name.
Answer<bool, MovieResult> IsCameraOrigin(const QuickTimeFile& file);

}  // namespace ZARN::Movie
