#pragma once

#include <cstdint>
#include <tuple>

#include "zarn/zarn.h"

namespace ZARN::Testing {

/// Size, capabilities, the frame rate's two numbers, and duration.
using Findings = std::tuple<uint64_t, uint32_t, uint32_t, uint32_t, int64_t>;

/// What `zarn_file_descriptor_create` finds out about the engine's input.
Findings Probe(zarn_engine* engine);

}  // namespace ZARN::Testing
