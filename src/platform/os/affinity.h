#pragma once

#include <cstdint>

namespace ZARN::Platform {

/// Lets the calling thread run only on the processors whose bits are set. A mask that names no
/// usable processor changes nothing.
void SetThreadAffinity(uint32_t processorMask);

}  // namespace ZARN::Platform
