#pragma once

#include <cstdint>
#include <string>

namespace ZARN {

/// A provider's answer for a presentation time: any combination of these flags.
enum class ObjectState : uint32_t {
    None = 0,
    Changed = 1,    ///< There is new content.
    Moved = 2,      ///< The same content is seen from elsewhere.
    Loading = 4,    ///< Nothing new is available yet.
    Completed = 8,  ///< There is nothing more to give.
};

constexpr ObjectState operator|(ObjectState a, ObjectState b) {
    return static_cast<ObjectState>(static_cast<uint32_t>(a) | static_cast<uint32_t>(b));
}

constexpr ObjectState operator&(ObjectState a, ObjectState b) {
    return static_cast<ObjectState>(static_cast<uint32_t>(a) & static_cast<uint32_t>(b));
}

constexpr ObjectState operator~(ObjectState a) {
    return static_cast<ObjectState>(~static_cast<uint32_t>(a));
}

constexpr ObjectState& operator|=(ObjectState& a, ObjectState b) {
    return a = a | b;
}

constexpr bool HasAny(ObjectState state, ObjectState flags) {
    return (state & flags) != ObjectState::None;
}

/// The set flags in ascending order, as in "[Changed][Completed]".
std::string ObjectStateToString(ObjectState state);

}  // namespace ZARN
