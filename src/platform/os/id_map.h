// For the sources of this folder alone.
#pragma once

#include <cstdint>
#include <vector>

namespace ZARN::Platform {

/// How the process's user namespace shows the ids of users, or of groups. The kernel reports an id
/// that the namespace does not map as the overflow id (65534 as a rule), so where the namespace
/// maps fewer than every id, that one number may stand for one of its own users or for any user
/// outside it. In the initial namespace every id is mapped, and every id that is read is the id
/// itself.
class IdMap {
public:
    enum class Of { Users, Groups };

    /// The process's own map, from /proc; one that maps no id when that cannot be read.
    static IdMap OfProcess(Of ids);

    /// Whether an id that reads as `id` is the namespace's id `id`, and nothing else.
    bool Names(uint32_t id) const { return Maps(id) && (MapsEveryId() || id != overflow); }
    /// Whether the namespace maps an id that reads as `id`.
    bool Maps(uint32_t id) const;

private:
    struct Range {
        uint32_t first;  ///< As the namespace sees it.
        uint32_t count;
    };

    bool MapsEveryId() const;

    std::vector<Range> ranges;
    uint32_t overflow = 65534;
};

}  // namespace ZARN::Platform
