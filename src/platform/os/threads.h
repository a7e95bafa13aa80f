#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>
#include <vector>

#include <sys/types.h>

namespace ZARN::Platform {

/// A thread as the kernel numbers it.
using ThreadId = pid_t;

ThreadId CurrentThreadId();

/// Tells work that waits for ever from work that is only slow, by what the kernel tells of the
/// threads that do it: once the work has gone on for a while, it is stuck when, for a whole period
/// of looks, none of its threads has run and each sleeps until another wakes it. A thread that
/// sleeps on a clock would look the same, so it suits only work that never does; threads that
/// have ended count for nothing. Looks that come late, as in a process that was stopped, begin the
/// period again.
class StallWatch {
public:
    using Clock = std::chrono::steady_clock;

    /// The longest time to leave between two calls of `IsStuck`.
    static constexpr std::chrono::milliseconds kBetweenLooks{250};

    /// Watches anew, from `since`, work done by `threads`.
    void Begin(std::vector<ThreadId> threads, Clock::time_point since = Clock::now());
    /// Looks at the threads, once `kBetweenLooks` has passed since the last look.
    bool IsStuck();

private:
    std::vector<ThreadId> threads;
    Clock::time_point began;
    Clock::time_point looked;
    std::optional<Clock::time_point> stillSince;  ///< Of the looks that found the threads still.
    uint64_t ticks = 0;
};

/// Runs `work` on a thread of its own and waits for it to end. That thread is named `prefix` and
/// a number that no thread of the process bears, and the threads that `work` creates take that name
/// from it unless they choose another. Returns those left running, but for any that chose another
/// name; rethrows what `work` threw. Returns nothing when the thread and those that it created are
/// stuck, as `StallWatch` tells: the thread is then let go, to wait for ever with what `work`
/// holds.
std::optional<std::vector<ThreadId>> RunWatched(std::string_view prefix,
                                                const std::function<void()>& work);

}  // namespace ZARN::Platform
