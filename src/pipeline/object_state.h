#pragma once

#include <cstdint>
#include <string>

#include "platform/os/bit_flags.h"

namespace ZARN {

/// A provider's answer for a presentation time: any combination of these flags.
enum class ObjectState : uint32_t {
    None = 0,
    Changed = 1,    ///< There is new content.
    Moved = 2,      ///< The same content is seen from elsewhere.
    Loading = 4,    ///< Nothing new is available yet.
    Completed = 8,  ///< There is nothing more to give.
};
ZARN_BIT_FLAGS(ObjectState)

/// The set flags in ascending order, as in "[Changed][Completed]".
std::string ObjectStateToString(ObjectState state);

}  // namespace ZARN
