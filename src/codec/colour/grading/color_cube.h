#pragma once

#include "codec/colour/grading/grade.h"
#include "codec/colour/grading/look.h"
#include "codec/threads/worker_pool.h"

namespace ZARN::Codec {

/// The grade, followed by the look if there is one, on 2^`exponent` + 1 points an axis.
/// `exponent` is 5 or 6.
ColorCube BuildColorCube(const Grade& grade, const LookCube* look, int exponent,
                         BufferAllocator* allocator, WorkerPool& pool);

/// Whether each channel depends on its own axis alone.
bool IsSeparable(const ColorCube& cube);

}  // namespace ZARN::Codec
