#pragma once

#include <functional>
#include <system_error>
#include <thread>
#include <utility>

namespace ZARN::Testing {

/// Starts threads like a system that grants `granted` of them, refuses one, and then recovers.
inline auto RefuseThreadAfter(int granted) {
    return [granted](std::function<void()> routine) mutable {
        if (granted-- == 0) {
            throw std::system_error(
                std::make_error_code(std::errc::resource_unavailable_try_again));
        }
        return std::thread(std::move(routine));
    };
}

}  // namespace ZARN::Testing
