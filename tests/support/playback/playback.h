#pragma once

#include <filesystem>
#include <vector>

#include "support/picture/picture.h"

namespace ZARN::Testing {

/// Every picture of a movie's first track, be it H.264, HEVC or ODHD, in the order shown. Throws
/// if one does not decode.
std::vector<Picture> DecodeMovie(const std::filesystem::path& path);

}  // namespace ZARN::Testing
