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
#include <thread>

#include <fcntl.h>
#include <sys/prctl.h>
#include <unistd.h>

namespace ZARN::Platform {
namespace {

namespace fs = std::filesystem;

/// The kernel keeps 15 bytes of a thread's name.
constexpr size_t kLongestName = 15;

fs::path TaskFolder(ThreadId thread) {
    return fs::path("/proc/self/task") / std::to_string(thread);
}

/// The whole of a small file of the kernel's, or nothing when it cannot be read: a thread's files
/// fail to read once it has ended.
std::string ReadKernelFile(const fs::path& path) {
    const int descriptor = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (descriptor < 0) return {};
    std::string text;
    char buffer[512];
    ssize_t size = 0;
    while ((size = read(descriptor, buffer, sizeof buffer)) > 0 || (size < 0 && errno == EINTR)) {
        if (size > 0) text.append(buffer, size);
    }
    close(descriptor);
    return size < 0 ? std::string() : text;
}

struct NamedThread {
    ThreadId thread;
    std::string name;
};

std::vector<NamedThread> ListThreads() {
    std::vector<NamedThread> threads;
    std::error_code error;
    // Threads come and go meanwhile, so nothing here may throw.
    for (fs::directory_iterator entry("/proc/self/task", error), end; !error && entry != end;
         entry.increment(error)) {
        const std::string number = entry->path().filename().string();
        ThreadId thread = 0;
        if (std::from_chars(number.data(), number.data() + number.size(), thread).ec != std::errc{})
            continue;
        std::string name = ReadKernelFile(entry->path() / "comm");
        if (name.ends_with('\n')) name.pop_back();
        threads.push_back({thread, std::move(name)});
    }
    return threads;
}

std::string UnusedName(std::string_view prefix, const std::vector<NamedThread>& threads) {
    static std::atomic<unsigned> named{0};
    const std::string_view stem = prefix.substr(0, kLongestName - 6);  // Room for the number.
    for (;;) {
        const std::string name = std::string(stem) + " " + std::to_string(++named % 100'000);
        if (std::ranges::none_of(threads, [&](const NamedThread& t) { return t.name == name; }))
            return name;
    }
}

std::vector<ThreadId> ThreadsNamed(const std::string& name) {
    std::vector<ThreadId> named;
    for (const NamedThread& thread : ListThreads()) {
        if (thread.name == name) named.push_back(thread.thread);
    }
    return named;
}

/// Where a thread stands, as one letter of the kernel's, and how long it has run; nothing when it
/// has ended.
struct TaskStatus {
    char state;
    uint64_t ticks;
};

std::optional<TaskStatus> StatusOfTask(ThreadId thread) {
    // The name, which may hold anything, is in brackets; after them come the state and, ten fields
    // on, the time in the user's code and in the kernel's.
    const std::string stat = ReadKernelFile(TaskFolder(thread) / "stat");
    const size_t name = stat.rfind(')');
    if (name == std::string::npos) return std::nullopt;
    std::istringstream fields(stat.substr(name + 1));
    TaskStatus status{};
    fields >> status.state;
    std::string skipped;
    for (int field = 0; field < 10; ++field) fields >> skipped;
    uint64_t user = 0;
    uint64_t kernel = 0;
    fields >> user >> kernel;
    if (!fields || status.state == 'Z' || status.state == 'X') return std::nullopt;
    status.ticks = user + kernel;
    return status;
}

struct ThreadsActivity {
    uint64_t ticks = 0;      ///< The time they have run, all together.
    bool allWaiting = true;  ///< None runs, waits for a processor or a device, or is stopped.
};

ThreadsActivity ActivityOf(const std::vector<ThreadId>& threads) {
    ThreadsActivity activity;
    for (const ThreadId thread : threads) {
        const std::optional<TaskStatus> status = StatusOfTask(thread);
        if (!status) continue;
        activity.ticks += status->ticks;
        // Asleep until woken, or idle; anything else may go on by itself.
        if (status->state != 'S' && status->state != 'I') activity.allWaiting = false;
    }
    return activity;
}

constexpr std::chrono::seconds kFirstLook{1};
// Long enough that a thread which waits on a lock that some other thread holds gets it back even
// when the machine has far more threads to run than processors.
constexpr std::chrono::seconds kStillest{10};

}  // namespace

ThreadId CurrentThreadId() {
    return gettid();
}

void StallWatch::Begin(std::vector<ThreadId> watched, Clock::time_point since) {
    threads = std::move(watched);
    began = since;
    looked = {};
    stillSince.reset();
}

bool StallWatch::IsStuck() {
    const Clock::time_point now = Clock::now();
    if (threads.empty() || now - began < kFirstLook || now - looked < kBetweenLooks) return false;
    const bool late = now - looked > 4 * kBetweenLooks;
    looked = now;
    const ThreadsActivity activity = ActivityOf(threads);
    if (late || !activity.allWaiting || !stillSince || activity.ticks != ticks) {
        ticks = activity.ticks;
        if (late || !activity.allWaiting) {
            stillSince.reset();
        } else {
            stillSince = now;
        }
        return false;
    }
    return now - *stillSince >= kStillest;
}

std::optional<std::vector<ThreadId>> RunWatched(std::string_view prefix,
                                                const std::function<void()>& work) {
    // The thread shares this with its caller, which may let it go.
    struct Run {
        std::function<void()> work;
        std::mutex mutex;
        std::condition_variable ended;
        bool done = false;
        std::exception_ptr failure;
        ThreadId thread = 0;
    };
    const auto run = std::make_shared<Run>();
    run->work = work;
    const std::string name = UnusedName(prefix, ListThreads());
    std::thread thread([run, name] {
        prctl(PR_SET_NAME, name.c_str());
        {
            const std::lock_guard lock(run->mutex);
            run->thread = CurrentThreadId();
        }
        try {
            run->work();
        } catch (...) {
            run->failure = std::current_exception();
        }
        const std::lock_guard lock(run->mutex);
        run->done = true;
        run->ended.notify_all();
    });

    const StallWatch::Clock::time_point started = StallWatch::Clock::now();
    StallWatch watch;
    std::vector<ThreadId> watched;
    std::unique_lock lock(run->mutex);
    while (!run->ended.wait_for(lock, StallWatch::kBetweenLooks, [&] { return run->done; })) {
        lock.unlock();
        // The work may still be starting threads.
        std::vector<ThreadId> named = ThreadsNamed(name);
        if (named != watched) watch.Begin(watched = std::move(named), started);
        const bool stuck = watch.IsStuck();
        lock.lock();
        if (stuck && !run->done) {
            thread.detach();
            return std::nullopt;
        }
    }
    lock.unlock();
    thread.join();
    if (run->failure) std::rethrow_exception(run->failure);
    std::vector<ThreadId> left = ThreadsNamed(name);
    std::erase(left, run->thread);
    return left;
}

}  // namespace ZARN::Platform
