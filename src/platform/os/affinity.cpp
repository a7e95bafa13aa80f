/*
 * Turns a bit mask into the set of processors that the calling thread may run on.
 */
#include "platform/os/affinity.h"

#include <sched.h>

namespace ZARN::Platform {

void SetThreadAffinity(uint32_t processorMask) {
    cpu_set_t processors;
    CPU_ZERO(&processors);
    // Bit n is processor n: 0b101 gives 0 and 2.
    for (int processor = 0; processorMask != 0; ++processor, processorMask >>= 1) {
        if (processorMask & 1) CPU_SET(processor, &processors);
    }
    sched_setaffinity(0, sizeof processors, &processors);
}

}  // namespace ZARN::Platform
