#include "platform/os/threads.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <condition_variable>
#include <exception>
#include <filesystem>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <system_error>
#include <thread>
#include <utility>

#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace ZARN::Platform {
namespace {

namespace fs = std::filesystem;

/// The kernel keeps 15 bytes of a thread's name.
constexpr size_t kLongestName = 15;

fs::path TaskFolder(ThreadId thread) {
    return fs::path("/proc/self/task") / std::to_string(thread);
}

/// A small file of the kernel's: its whole text, or why it could not be read.
struct KernelFile {
    std::string text;
    int error = 0;
};

KernelFile ReadKernelFile(const fs::path& path) {
    KernelFile file;
    const int descriptor = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (descriptor < 0) return {{}, errno};
    char buffer[512];
    ssize_t size = 0;
    while ((size = read(descriptor, buffer, sizeof buffer)) > 0 || (size < 0 && errno == EINTR)) {
        if (size > 0) file.text.append(buffer, size);
    }
    if (size < 0) file = {{}, errno};
    close(descriptor);
    return file;
}

/// A thread's files fail to open or read so once it has ended.
bool HasEnded(const KernelFile& file) {
    return file.error == ENOENT || file.error == ESRCH;
}

struct NamedThread {
    ThreadId thread;
    std::string name;
};

/// Nothing when a thread's name, or the list itself, cannot be read.
std::optional<std::vector<NamedThread>> ListThreads() {
    std::vector<NamedThread> threads;
    std::error_code error;
    // Threads come and go meanwhile, so nothing here may throw.
    for (fs::directory_iterator entry("/proc/self/task", error), end; entry != end;
         entry.increment(error)) {
        if (error) break;
        const std::string number = entry->path().filename().string();
        ThreadId thread = 0;
        if (std::from_chars(number.data(), number.data() + number.size(), thread).ec != std::errc{})
            continue;
        KernelFile name = ReadKernelFile(entry->path() / "comm");
        if (HasEnded(name)) continue;
        if (name.error != 0) return std::nullopt;
        if (name.text.ends_with('\n')) name.text.pop_back();
        threads.push_back({thread, std::move(name.text)});
    }
    if (error) return std::nullopt;
    return threads;
}

/// `threads`, when they could be listed.
template <typename Threads>
Threads Listed(std::optional<Threads> threads) {
    if (!threads) throw std::system_error(errno, std::generic_category(), "threads unlisted");
    return std::move(*threads);
}

/// A name that none of `threads` bears.
std::string UnusedName(std::string_view prefix, const std::vector<NamedThread>& threads) {
    static std::atomic<unsigned> named{0};
    const std::string_view stem = prefix.substr(0, kLongestName - 6);  // Room for the number.
    for (;;) {
        const std::string name = std::string(stem) + " " + std::to_string(++named % 100'000);
        if (std::ranges::none_of(threads, [&](const NamedThread& t) { return t.name == name; })) {
            return name;
        }
    }
}

std::optional<std::vector<ThreadId>> ThreadsNamed(const std::string& name) {
    const std::optional<std::vector<NamedThread>> threads = ListThreads();
    if (!threads) return std::nullopt;
    std::vector<ThreadId> named;
    for (const NamedThread& thread : *threads) {
        if (thread.name == name) named.push_back(thread.thread);
    }
    return named;
}

struct ThreadsActivity {
    uint64_t ticks = 0;      ///< The time that those that sleep until woken have run, all together.
    bool allWaiting = true;  ///< None runs but to poll a clock.
    /// Unless a thread that was found polling a clock has only waited for a processor since.
    bool told = true;
};

/// What a thread did between two looks.
enum class Verdict {
    Works,  ///< Ran, or may go on by itself.
    SleepsUntilWoken,
    PollsAClock,
    /// Only waited for a processor since it was found polling a clock, which tells nothing of
    /// whether it still polls, or works once it runs.
    AwaitsAProcessor,
};

/// A thread that polls a clock runs for some microseconds each time it wakes, to look and sleep
/// again, and one that works between its sleeps runs for milliseconds; a tick is 10 ms.
constexpr uint64_t kPollsPerTick = 100;

/// Of a thread found as `now`, that was found as `then` and then polling a clock if `polled`. It
/// polls a clock when it is found asleep on one or ready to run, and whenever it ran since, it
/// went back to sleep, at least as often as it was made to leave the processor and after running
/// only briefly each time.
Verdict Judge(const ThreadStatus& now, const std::optional<ThreadStatus>& then, bool polled) {
    const bool asleep = now.state == 'S' || now.state == 'I';
    if (asleep && !now.onClock) return Verdict::SleepsUntilWoken;
    if ((!asleep && now.state != 'R') || !now.switches || !then || !then->switches) {
        return Verdict::Works;
    }
    const uint64_t slept = now.switches->slept - then->switches->slept;
    const uint64_t forced = now.switches->forced - then->switches->forced;
    const uint64_t ticks = now.ticks - then->ticks;
    if (slept == 0 && forced == 0 && ticks == 0) {
        if (asleep) return Verdict::PollsAClock;  // Asleep on a clock all along.
        return polled ? Verdict::AwaitsAProcessor : Verdict::Works;
    }
    return slept > 0 && forced <= slept && ticks * kPollsPerTick <= slept ? Verdict::PollsAClock
                                                                          : Verdict::Works;
}

/// Nothing when the status of one of the threads cannot be read. Updates what `threads` hold.
std::optional<ThreadsActivity> ActivityOf(std::vector<StallWatch::Observed>& threads,
                                          const StallWatch::StatusReader& read) {
    ThreadsActivity activity;
    for (StallWatch::Observed& observed : threads) {
        std::optional<ThreadStatus> status = read(observed.thread);
        if (!status) {
            for (StallWatch::Observed& forgotten : threads) forgotten.seen.reset();
            return std::nullopt;
        }
        const bool ended = status->state == 'Z' || status->state == 'X';
        if (!ended && observed.started == 0) observed.started = status->started;
        // Another thread, with an ended one's number, counts as ended too.
        if (ended || status->started != observed.started) {
            observed.seen.reset();
            continue;
        }
        const Verdict verdict = Judge(*status, observed.seen, observed.polled);
        observed.polled = verdict == Verdict::PollsAClock || verdict == Verdict::AwaitsAProcessor;
        observed.seen = std::move(status);
        switch (verdict) {
            case Verdict::Works: activity.allWaiting = false; break;
            case Verdict::SleepsUntilWoken: activity.ticks += observed.seen->ticks; break;
            case Verdict::PollsAClock: break;
            case Verdict::AwaitsAProcessor: activity.told = false; break;
        }
    }
    return activity;
}

constexpr std::chrono::seconds kFirstLook{1};
// Long enough that a thread which waits on a lock that some other thread holds gets it back even
// when the machine has far more threads to run than processors.
constexpr std::chrono::seconds kStillest{10};
/// A look later than this after the one before tells nothing of the time between them.
constexpr auto kLate = 4 * kBetweenLooks;

/// The number of the system call in which a thread that does not run waits, from the first field
/// of its "syscall" file; nothing when it runs, or when it waits in none.
std::optional<long> SystemCallOf(const std::string& text) {
    long call = -1;
    if (std::from_chars(text.data(), text.data() + text.size(), call).ec != std::errc{} ||
        call < 0) {
        return std::nullopt;
    }
    return call;
}

/// The number on the line of a thread's "status" file that begins with `label`.
std::optional<uint64_t> StatusField(const std::string& text, std::string_view label) {
    const size_t line = text.find("\n" + std::string(label));
    if (line == std::string::npos) return std::nullopt;
    const size_t digits = text.find_first_not_of(" \t", line + 1 + label.size());
    uint64_t value = 0;
    if (digits == std::string::npos ||
        std::from_chars(text.data() + digits, text.data() + text.size(), value).ec != std::errc{}) {
        return std::nullopt;
    }
    return value;
}

std::optional<ThreadStatus::Switches> SwitchesOf(const std::string& text) {
    const std::optional<uint64_t> slept = StatusField(text, "voluntary_ctxt_switches:");
    const std::optional<uint64_t> forced = StatusField(text, "nonvoluntary_ctxt_switches:");
    if (!slept || !forced) return std::nullopt;
    return ThreadStatus::Switches{*slept, *forced};
}

}  // namespace

ThreadId CurrentThreadId() {
    return gettid();
}

std::optional<ThreadStatus> ReadThreadStatus(ThreadId thread) {
    const KernelFile stat = ReadKernelFile(TaskFolder(thread) / "stat");
    if (HasEnded(stat)) return ThreadStatus{};
    // The name, which may hold anything, is in brackets; after them come the state and, ten fields
    // on, the time in the user's code and in the kernel's.
    const size_t name = stat.text.rfind(')');
    if (stat.error != 0 || name == std::string::npos) return std::nullopt;
    std::istringstream fields(stat.text.substr(name + 1));
    ThreadStatus status;
    fields >> status.state;
    std::string skipped;
    const auto skip = [&](int count) {
        for (int field = 0; field < count; ++field) fields >> skipped;
    };
    skip(10);
    uint64_t user = 0;
    uint64_t kernel = 0;
    fields >> user >> kernel;
    skip(6);  // Its children's times, its priorities, its process's threads and a timer.
    fields >> status.started;
    if (!fields) return std::nullopt;
    status.ticks = user + kernel;

    if (status.state == 'S') {
        const KernelFile call = ReadKernelFile(TaskFolder(thread) / "syscall");
        if (HasEnded(call)) return ThreadStatus{};
        if (call.error != 0) return std::nullopt;
        const std::optional<long> number = SystemCallOf(call.text);
        status.onClock = number == SYS_clock_nanosleep || number == SYS_nanosleep;
        // Woken since, as it tells only of a thread that does not run.
        if (call.text.starts_with("running")) status.state = 'R';
    }
    if (status.state == 'R' || status.onClock) {
        const KernelFile counts = ReadKernelFile(TaskFolder(thread) / "status");
        if (HasEnded(counts)) return ThreadStatus{};
        status.switches = SwitchesOf(counts.text);
        if (counts.error != 0 || !status.switches) return std::nullopt;
    }
    return status;
}

void RunningTime::Skip(WatchClock::time_point now) {
    since += now - looked;
    looked = now;
}

WatchClock::duration RunningTime::Look(WatchClock::time_point now) {
    if (now - looked > kLate) since = now;
    looked = now;
    return now - since;
}

void StallWatch::Begin(std::vector<ThreadId> watched, Clock::time_point since) {
    std::vector<Observed> observed;
    for (const ThreadId thread : watched) {
        const auto before = std::ranges::find(threads, thread, &Observed::thread);
        observed.push_back({thread, before != threads.end() ? before->started : 0});
    }
    threads = std::move(observed);
    began = since;
    looked.reset();
    still.reset();
}

bool StallWatch::IsStuck(Clock::time_point now) {
    if (threads.empty() || now - began < kFirstLook) return false;
    if (looked && now - *looked < kBetweenLooks) return false;
    looked = now;
    const std::optional<ThreadsActivity> activity = ActivityOf(threads, read);
    if (!activity || !activity->allWaiting) {
        still.reset();
        return false;
    }
    if (!still || activity->ticks != ticks) {
        ticks = activity->ticks;
        still.emplace().Begin(now);
        return false;
    }
    if (!activity->told) {
        still->Skip(now);
        return false;
    }
    return still->Look(now) >= kStillest;
}

void WatchedThread::State::Enter() {
    const std::lock_guard lock(mutex);
    ++calls;
    inCallSince = WatchClock::now();
}

void WatchedThread::State::Leave() {
    const std::lock_guard lock(mutex);
    inCallSince.reset();
}

WatchedThread::WatchedThread(std::shared_ptr<State> shared, std::function<void()> work, Judge judge)
    : state(std::move(shared)), judge(std::move(judge)) {
    thread = std::thread([state = state, work = std::move(work)] {
        {
            const std::lock_guard lock(state->mutex);
            state->thread = CurrentThreadId();
        }
        std::exception_ptr failure;
        try {
            work();
        } catch (...) {
            failure = std::current_exception();
        }
        const std::lock_guard lock(state->mutex);
        state->failure = failure;
        state->ended = true;
        state->changed.notify_all();
    });
}

WatchedThread::~WatchedThread() {
    if (!thread.joinable()) return;
    try {
        Join();
    } catch (...) {  // The owner did not ask for it.
    }
}

bool WatchedThread::Join() {
    std::unique_lock lock(state->mutex);
    while (!state->ended && Wait(lock, kBetweenLooks, [] { return false; })) {
    }
    lock.unlock();
    // A thread that was given up keeps the state, and what the work holds, while it waits.
    if (givenUp) {
        thread.detach();
        return false;
    }
    thread.join();
    if (state->failure) std::rethrow_exception(std::exchange(state->failure, nullptr));
    return true;
}

bool WatchedThread::JudgeCallUnderWay(std::unique_lock<std::mutex>& lock) {
    if (!state->inCallSince) return false;
    const Call call{state->calls, *state->inCallSince, state->thread};
    lock.unlock();
    const bool endless = judge(call);
    lock.lock();
    // The call may have ended meanwhile.
    givenUp = endless && !state->ended && state->inCallSince && state->calls == call.number;
    if (givenUp) library.KeepUntilExit();
    return givenUp;
}

std::optional<std::vector<ThreadId>> RunWatched(std::string_view prefix,
                                                const std::function<void()>& work) {
    // Work whose threads could not be told apart is never begun.
    const std::string name = UnusedName(prefix, Listed(ListThreads()));
    const auto state = std::make_shared<WatchedThread::State>();
    StallWatch watch;
    std::vector<ThreadId> watched;
    WatchedThread thread(
        state,
        [&state = *state, name, work] {
            prctl(PR_SET_NAME, name.c_str());
            state.Watched(work);
        },
        [&](const WatchedThread::Call& call) {
            // The work may still be starting threads. Those that cannot be listed tell nothing.
            std::optional<std::vector<ThreadId>> named = ThreadsNamed(name);
            if (!named) {
                watch.Begin(watched, call.since);
                return false;
            }
            if (*named != watched) watch.Begin(watched = std::move(*named), call.since);
            return watch.IsStuck();
        });
    if (!thread.Join()) return std::nullopt;
    std::vector<ThreadId> left = Listed(ThreadsNamed(name));
    std::erase(left, thread.Thread());  // Ended, and its number free for another.
    return left;
}

}  // namespace ZARN::Platform
