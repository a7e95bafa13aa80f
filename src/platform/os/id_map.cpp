#include "platform/os/id_map.h"

#include <fstream>
#include <limits>

namespace ZARN::Platform {

IdMap IdMap::OfProcess(Of ids) {
    const bool users = ids == Of::Users;
    IdMap map;
    // Each line maps `count` ids from `first`, as the namespace sees them, to ids outside it.
    std::ifstream lines(users ? "/proc/self/uid_map" : "/proc/self/gid_map");
    uint64_t first = 0;
    uint64_t outside = 0;
    uint64_t count = 0;
    while (lines >> first >> outside >> count) {
        map.ranges.push_back({static_cast<uint32_t>(first), static_cast<uint32_t>(count)});
    }
    std::ifstream overflow(users ? "/proc/sys/kernel/overflowuid" : "/proc/sys/kernel/overflowgid");
    if (uint32_t id = 0; overflow >> id) map.overflow = id;
    return map;
}

bool IdMap::Maps(uint32_t id) const {
    for (const Range& range : ranges) {
        if (id >= range.first && id - range.first < range.count) return true;
    }
    return false;
}

bool IdMap::MapsEveryId() const {
    // The ranges never overlap, and the last id, (uint32_t)-1, is no id at all.
    uint64_t mapped = 0;
    for (const Range& range : ranges) mapped += range.count;
    return mapped >= std::numeric_limits<uint32_t>::max();
}

}  // namespace ZARN::Platform
