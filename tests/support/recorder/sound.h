#pragma once

#include <cstdint>

#include "movie/mux/muxer.h"

namespace ZARN::Testing {

inline constexpr uint32_t kSampleRate = 48000;

// Each adds a track of tones that lasts `frames` sound frames, or for AAC up to 1023 fewer.
void RecordAac(Movie::Muxer& muxer, size_t frames);
void RecordSpatialPcm(Movie::Muxer& muxer, size_t frames);

}  // namespace ZARN::Testing
