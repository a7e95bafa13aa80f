#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>
#include <thread>
#include <vector>

#include <sys/types.h>

#include "platform/os/loaded_library.h"

namespace ZARN::Platform {

/// A thread as the kernel numbers it.
using ThreadId = pid_t;

ThreadId CurrentThreadId();

/// What the kernel tells of a thread.
struct ThreadStatus {
    /// How often a thread has left the processor: of its own accord, to sleep or wait, and because
    /// it was made to.
    struct Switches {
        uint64_t slept = 0;
        uint64_t forced = 0;
    };

    /// One of the kernel's letters: 'R' running or ready to, 'S' asleep until woken, 'D' waiting
    /// for a device, ...; 'X' once the thread has ended.
    char state = 'X';
    uint64_t ticks = 0;    ///< How long it has run, in clock ticks.
    uint64_t started = 0;  ///< When it began, in clock ticks after the system's start.
    /// Asleep in a call that waits for a clock, rather than for another thread or a device.
    bool onClock = false;
    /// Read of a thread that runs, is ready to, or sleeps on a clock.
    std::optional<Switches> switches;
};

/// Nothing when the kernel's files of the thread cannot be read, as when the process has no file
/// descriptor to spare.
std::optional<ThreadStatus> ReadThreadStatus(ThreadId thread);

using WatchClock = std::chrono::steady_clock;

/// The longest time to leave between two looks at work that may never end.
inline constexpr std::chrono::milliseconds kBetweenLooks{250};

/// How long something has gone on in time in which the process could run, as looks at most
/// `kBetweenLooks` apart count it: a look that comes much later than that, as after the process
/// was stopped, begins the count again.
class RunningTime {
public:
    void Begin(WatchClock::time_point now) { since = looked = now; }
    WatchClock::duration Look(WatchClock::time_point now);
    /// Leaves the time since the last look out of the count.
    void Skip(WatchClock::time_point now);

private:
    WatchClock::time_point since;
    WatchClock::time_point looked;
};

/// Tells work that waits for ever from work that is only slow, by what the kernel tells of the
/// threads that do it: once the work has gone on for a while, it is stuck when, for a whole period
/// of looks, none of its threads runs but to look at a clock. At each look, each thread either
/// sleeps until another wakes it, and none of those has run since the period began, or polls a
/// clock: it is found asleep on one or ready to run, and whenever it ran since the look before, it
/// went back to sleep of its own accord, at least as often as it was made to leave the processor
/// and after running only briefly each time. A thread that polls a clock for a sign from outside
/// the work would look the same, so it suits only work that never does. Time in which a thread
/// found polling has not run since, but only waited for a processor, does not count, as it tells
/// nothing of what the thread does once it runs. Threads that have ended count for nothing, and so
/// does a thread that has since been given the number of one that ended, as the watch tells by when
/// it began. A look that cannot read the state of every thread tells nothing, and neither does one
/// that comes late: each begins the period again.
class StallWatch {
public:
    using Clock = WatchClock;
    using StatusReader = std::function<std::optional<ThreadStatus>(ThreadId)>;

    explicit StallWatch(StatusReader read = ReadThreadStatus) : read(std::move(read)) {}

    /// Watches anew, from `since`, work done by `threads`; of those that it watched before, it
    /// still knows when they began.
    void Begin(std::vector<ThreadId> threads, Clock::time_point since = Clock::now());
    /// Looks at the threads, once `kBetweenLooks` has passed since the last look.
    bool IsStuck(Clock::time_point now = Clock::now());

    /// A thread of the work, as the watch last saw it.
    struct Observed {
        ThreadId thread;
        uint64_t started = 0;              ///< As first read; 0 until then.
        std::optional<ThreadStatus> seen;  ///< At the last look; nothing before the first.
        /// Found polling a clock at that look, or since then only waiting for a processor.
        bool polled = false;
    };

private:
    StatusReader read;
    std::vector<Observed> threads;
    Clock::time_point began;
    std::optional<Clock::time_point> looked;
    std::optional<RunningTime> still;  ///< Of the looks that found the threads still.
    uint64_t ticks = 0;
};

/// Work on a thread of its own, which its owner may give up for lost while it is in a call that
/// never ends: the thread is then let go, to wait for ever with what the work holds, and the
/// library that holds this code stays loaded until the process ends, lest the work return into
/// none.
class WatchedThread {
public:
    /// A call of the work's that is under way.
    struct Call {
        uint64_t number;  ///< Rises with every call.
        WatchClock::time_point since;
        ThreadId thread;  ///< That makes it.
    };

    /// Whether the call under way never ends. Asked, between waits, at least every
    /// `kBetweenLooks` while the owner waits, by the owner's thread and without `State::mutex`.
    using Judge = std::function<bool(const Call&)>;

    /// What the thread shares with its owner. The thread keeps it for as long as it runs, so work
    /// keeps in it, or in a state derived from it, all that it uses.
    class State {
    public:
        virtual ~State() = default;

        /// Guards what a derived state adds, too.
        std::mutex mutex;
        /// Told of every change under `mutex`.
        std::condition_variable changed;

        /// Runs `action` on the thread as a call that its owner watches. Without `mutex`.
        template <typename Action>
        decltype(auto) Watched(Action&& action);

    private:
        friend class WatchedThread;
        void Enter();
        void Leave();

        ThreadId thread = 0;
        uint64_t calls = 0;
        std::optional<WatchClock::time_point> inCallSince;
        bool ended = false;
        std::exception_ptr failure;
    };

    /// Runs `work` on a thread of its own that keeps `state`, which `work` may use by reference.
    WatchedThread(std::shared_ptr<State> state, std::function<void()> work, Judge judge);
    /// Waits, as `Join` does, for work that has been told to end.
    ~WatchedThread();

    WatchedThread(const WatchedThread&) = delete;
    WatchedThread& operator=(const WatchedThread&) = delete;

    /// With `lock` on `State::mutex`: waits up to `limit` until `ready` holds or the work has
    /// ended, unless the call under way is found never to end. False then, and ever after.
    template <typename Ready>
    bool Wait(std::unique_lock<std::mutex>& lock, WatchClock::duration limit, Ready ready);

    /// Waits for the work to end, and rethrows what it threw. False when the thread was given up.
    bool Join();

    /// With `State::mutex` held.
    bool GivenUp() const { return givenUp; }
    /// The thread's number, once it has begun. With `State::mutex` held.
    ThreadId Thread() const { return state->thread; }

private:
    bool JudgeCallUnderWay(std::unique_lock<std::mutex>& lock);

    const std::shared_ptr<State> state;
    Judge judge;
    LibraryHold library;  ///< Kept once the work is given up, since it may still return into it.
    std::thread thread;
    bool givenUp = false;
};

template <typename Action>
decltype(auto) WatchedThread::State::Watched(Action&& action) {
    struct Leaving {
        ~Leaving() { state.Leave(); }
        State& state;
    };
    Enter();
    const Leaving leaving{*this};
    return std::forward<Action>(action)();
}

template <typename Ready>
bool WatchedThread::Wait(std::unique_lock<std::mutex>& lock, WatchClock::duration limit,
                         Ready ready) {
    if (givenUp) return false;
    const auto done = [&] { return state->ended || ready(); };
    const WatchClock::time_point until = WatchClock::now() + limit;
    while (!state->changed.wait_until(lock, std::min(until, WatchClock::now() + kBetweenLooks),
                                      done)) {
        if (JudgeCallUnderWay(lock)) return false;
        if (WatchClock::now() >= until) return true;
    }
    return true;
}

/// Runs `work` on a thread of its own and waits for it to end. That thread is named `prefix` and
/// a number that no thread of the process bears, and the threads that `work` creates take that name
/// from it unless they choose another. Returns those left running, but for any that chose another
/// name; rethrows what `work` threw, and throws `std::system_error` when the process's threads
/// cannot be listed, before `work`, which then never runs, or after it. Returns nothing when the
/// thread and those that it created are stuck, as `StallWatch` tells: the thread is then let go, to
/// wait for ever with what `work` holds.
std::optional<std::vector<ThreadId>> RunWatched(std::string_view prefix,
                                                const std::function<void()>& work);

}  // namespace ZARN::Platform
