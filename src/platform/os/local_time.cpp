/*
 * Splits the clock's time into local calendar fields.
 */
#include "platform/os/local_time.h"

#include <time.h>

namespace ZARN::Platform {

std::tm LocalTime() {
    const std::time_t now = std::time(nullptr);
    std::tm fields{};
    // `localtime` would share one buffer between threads.
    localtime_r(&now, &fields);
    return fields;
}

}  // namespace ZARN::Platform
