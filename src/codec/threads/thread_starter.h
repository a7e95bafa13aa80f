#pragma once

#include <functional>
#include <thread>
#include <utility>

namespace ZARN::Codec {

/// Gives a pool its threads. Throws `std::system_error` when the system refuses one.
using ThreadStarter = std::function<std::thread(std::function<void()> routine)>;

inline std::thread StartThread(std::function<void()> routine) {
    return std::thread(std::move(routine));
}

}  // namespace ZARN::Codec
