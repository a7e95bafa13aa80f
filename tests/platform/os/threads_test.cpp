#include "platform/os/threads.h"

#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <stdexcept>
#include <thread>
#include <vector>

#include <gmock/gmock.h>
#include <sched.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <time.h>
#include <unistd.h>

namespace ZARN::Platform {
namespace {

using namespace std::chrono_literals;
using testing::UnorderedElementsAreArray;

/// Threads that wait until they are let go, and then end.
struct Waiters {
    explicit Waiters(std::shared_future<void> letGo) : letGo(std::move(letGo)) {}

    void Start(int count, bool named) {
        for (int i = 0; i < count; ++i) {
            threads.emplace_back([this, named] {
                if (named) prctl(PR_SET_NAME, "named itself");
                {
                    const std::lock_guard lock(mutex);
                    (named ? renamed : unnamed).push_back(CurrentThreadId());
                }
                letGo.wait();
            });
        }
    }

    /// Until that many threads have begun, and those that name themselves have done so.
    void AwaitStarted(size_t count) {
        while (true) {
            {
                const std::lock_guard lock(mutex);
                if (unnamed.size() + renamed.size() == count) return;
            }
            std::this_thread::yield();
        }
    }

    void Join() {
        for (std::thread& thread : threads) thread.join();
    }

    std::shared_future<void> letGo;
    std::mutex mutex;
    std::vector<ThreadId> unnamed;
    std::vector<ThreadId> renamed;
    std::vector<std::thread> threads;
};

TEST(RunWatched, ReturnsTheThreadsThatItsWorkLeftRunningButThoseThatNamedThemselves) {
    std::promise<void> letGo;
    Waiters waiters(letGo.get_future().share());
    const std::optional<std::vector<ThreadId>> left = RunWatched("test", [&] {
        waiters.Start(3, false);
        waiters.Start(1, true);
        waiters.AwaitStarted(4);
    });
    letGo.set_value();
    waiters.Join();
    ASSERT_TRUE(left);
    EXPECT_THAT(*left, UnorderedElementsAreArray(waiters.unnamed));
}

TEST(RunWatched, PassesOnWhatItsWorkThrew) {
    EXPECT_THROW(RunWatched("test", [] { throw std::range_error("thrown"); }), std::range_error);
}

TEST(RunWatched, LooksOnWhileThreadsEndAroundIt) {
    // Threads that end while their files are read: the work is neither failed nor given up.
    const std::optional<std::vector<ThreadId>> left = RunWatched("test", [] {
        const auto until = std::chrono::steady_clock::now() + 3s;
        std::vector<std::thread> churning;
        for (int i = 0; i < 8; ++i) {
            churning.emplace_back([until] {
                while (std::chrono::steady_clock::now() < until) std::thread([] {}).join();
            });
        }
        for (std::thread& thread : churning) thread.join();
    });
    ASSERT_TRUE(left);
    EXPECT_TRUE(left->empty());
}

TEST(RunWatched, LetsGoOfWorkWhoseThreadsWaitOnOneAnotherForEver) {
    // The work outlives the call, so it holds all that it uses.
    struct Shared {
        std::promise<void> letGo;
        std::promise<void> ended;
    };
    const auto shared = std::make_shared<Shared>();
    std::future<void> ended = shared->ended.get_future();
    const auto started = std::chrono::steady_clock::now();
    const std::optional<std::vector<ThreadId>> left = RunWatched("test", [shared] {
        auto waiters = std::make_unique<Waiters>(shared->letGo.get_future().share());
        waiters->Start(2, false);
        waiters->Join();
        shared->ended.set_value();
    });
    EXPECT_FALSE(left);
    EXPECT_LT(std::chrono::steady_clock::now() - started, 30s);
    shared->letGo.set_value();
    ended.wait();
}

TEST(RunWatched, WaitsForWorkThatIsOnlySlow) {
    std::atomic<bool> done = false;
    const std::optional<std::vector<ThreadId>> left = RunWatched("test", [&] {
        // Its own thread only waits, on another that computes for longer than it takes to let go of
        // work that is stuck.
        std::thread computing([&] {
            const auto until = std::chrono::steady_clock::now() + 13s;
            while (std::chrono::steady_clock::now() < until) {
            }
        });
        computing.join();
        done = true;
    });
    ASSERT_TRUE(left);
    EXPECT_TRUE(left->empty());
    EXPECT_TRUE(done);
}

/// How each of two threads looks at the n-th look; nothing where its state cannot be read.
using Script = std::function<std::optional<ThreadStatus>(ThreadId thread, int look)>;

const ThreadStatus kAsleep{'S', 7};

/// Whether the watch ever finds two threads stuck in a minute of looks `kBetweenLooks` apart, or
/// `gap` apart at every tenth look.
bool EverStuck(const Script& script, std::chrono::milliseconds gap = kBetweenLooks) {
    int look = 0;
    StallWatch watch([&](ThreadId thread) { return script(thread, look); });
    const auto began = WatchClock::now();
    watch.Begin({1, 2}, began);
    for (auto now = began; now - began < 60s; ++look) {
        now += look % 10 == 9 ? gap : kBetweenLooks;
        if (watch.IsStuck(now)) return true;
    }
    return false;
}

TEST(StallWatch, FindsStuckOnlyThreadsThatItSawStillForAWholePeriod) {
    const struct {
        const char* name;
        Script script;
        std::chrono::milliseconds gap = kBetweenLooks;
        bool stuck;
    } cases[] = {
        {"both asleep", [](ThreadId, int) { return kAsleep; }, kBetweenLooks, true},
        {"one ended", [](ThreadId thread, int) { return thread == 1 ? ThreadStatus{} : kAsleep; },
         kBetweenLooks, true},
        {"one running",
         [](ThreadId thread, int) {
             return thread == 1 ? ThreadStatus{'R', 7} : kAsleep;
         },
         kBetweenLooks, false},
        {"one waking now and then",
         [](ThreadId thread, int look) {
             return thread == 1 ? ThreadStatus{'S', static_cast<uint64_t>(look / 20)} : kAsleep;
         },
         kBetweenLooks, false},
        {"one unreadable",
         [](ThreadId thread, int) {
             return thread == 1 ? std::nullopt : std::optional<ThreadStatus>(kAsleep);
         },
         kBetweenLooks, false},
        {"one unreadable now and then",
         [](ThreadId thread, int look) {
             return thread == 1 && look % 20 == 0 ? std::nullopt
                                                  : std::optional<ThreadStatus>(kAsleep);
         },
         kBetweenLooks, false},
        {"looks late now and then", [](ThreadId, int) { return kAsleep; }, 2s, false},
        {"one polling a clock, found ready to run now and then",
         [](ThreadId thread, int look) {
             if (thread == 2) return kAsleep;
             return ThreadStatus{look % 3 == 0 ? 'R' : 'S', 7, 0, look % 3 != 0,
                                 ThreadStatus::Switches{50U * look, 0}};
         },
         kBetweenLooks, true},
        {"one found polling a clock, and since then only ready to run",
         [](ThreadId thread, int look) {
             if (thread == 2) return kAsleep;
             if (look < 8) return ThreadStatus{'S', 7, 0, true, ThreadStatus::Switches{50U * look}};
             return ThreadStatus{'R', 7, 0, false, ThreadStatus::Switches{400}};
         },
         kBetweenLooks, false},
        {"one ended, and its number now another's that runs",
         [](ThreadId thread, int look) {
             if (thread == 2 || look < 8) return ThreadStatus{'S', 7, 100};
             return ThreadStatus{'R', static_cast<uint64_t>(look), 200};
         },
         kBetweenLooks, true},
    };
    for (const auto& c : cases) EXPECT_EQ(EverStuck(c.script, c.gap), c.stuck) << c.name;
}

/// A real thread that does one kind of work until it is let go; starved, it runs at the lowest
/// priority on one processor, beside a busy loop there, as at the lowest priority on a busy
/// machine.
class Subject {
public:
    using Work = std::function<void(const Subject&)>;

    Subject(Work work, bool starved) {
        if (pipe(ends) != 0) throw std::runtime_error("no pipe");
        cpu_set_t processors;
        CPU_ZERO(&processors);
        sched_getaffinity(0, sizeof processors, &processors);
        int last = 0;
        for (int processor = 0; processor < CPU_SETSIZE; ++processor) {
            if (CPU_ISSET(processor, &processors)) last = processor;
        }
        cpu_set_t one;
        CPU_ZERO(&one);
        CPU_SET(last, &one);
        if (starved) {
            loop = std::thread([this, one] {
                sched_setaffinity(0, sizeof one, &one);
                while (going) {
                }
            });
        }
        std::promise<ThreadId> started;
        id = started.get_future();
        thread = std::thread([this, work = std::move(work), starved, one, &started] {
            if (starved) {
                sched_setaffinity(0, sizeof one, &one);
                const sched_param none{};
                sched_setscheduler(0, SCHED_IDLE, &none);
            }
            started.set_value(CurrentThreadId());
            work(*this);
        });
        id.wait();
    }

    ~Subject() {
        going = false;
        const char wake = 0;
        (void)!write(ends[1], &wake, 1);
        thread.join();
        if (loop.joinable()) loop.join();
        close(ends[0]);
        close(ends[1]);
    }

    Subject(const Subject&) = delete;
    Subject& operator=(const Subject&) = delete;

    ThreadId Thread() { return id.get(); }
    bool Going() const { return going; }
    /// Holds nothing until the thread is let go.
    int Pipe() const { return ends[0]; }

private:
    std::atomic<bool> going = true;
    int ends[2] = {-1, -1};
    std::future<ThreadId> id;
    std::thread loop;
    std::thread thread;
};

void PollsAClock(const Subject& subject) {
    const timespec none{};
    while (subject.Going()) nanosleep(&none, nullptr);
}

void Works(const Subject& subject) {
    while (subject.Going()) {
    }
}

void WorksBetweenSleepsOnAClock(const Subject& subject) {
    while (subject.Going()) {
        const auto until = std::chrono::steady_clock::now() + 2ms;
        while (std::chrono::steady_clock::now() < until) {
        }
        std::this_thread::sleep_for(100us);
    }
}

void SleepsOnAPipe(const Subject& subject) {
    char byte = 0;
    (void)!read(subject.Pipe(), &byte, 1);
}

/// Whether the watch finds `thread` stuck in a minute of looks, which it is told come
/// `kBetweenLooks` apart. They come 50 ms apart in fact, time enough for the thread to show what it
/// does, so that the minute passes in 12 seconds.
bool EverStuck(ThreadId thread) {
    StallWatch watch;
    const auto began = WatchClock::now();
    watch.Begin({thread}, began);
    for (auto now = began; now - began < 60s;) {
        std::this_thread::sleep_for(50ms);
        if (watch.IsStuck(now += kBetweenLooks)) return true;
    }
    return false;
}

TEST(StallWatch, FindsStuckOnlyRealThreadsThatWaitForEver) {
    const struct {
        const char* name;
        Subject::Work work;
        bool starved;
        bool stuck;
    } cases[] = {
        {"polls a clock", PollsAClock, false, true},
        {"polls a clock, starved", PollsAClock, true, true},
        {"sleeps on a pipe", SleepsOnAPipe, false, true},
        {"works", Works, false, false},
        {"works, starved", Works, true, false},
        {"works between sleeps on a clock", WorksBetweenSleepsOnAClock, false, false},
    };
    // All at once, as each is watched for a minute of looks.
    std::vector<std::future<bool>> judged;
    for (const auto& c : cases) {
        judged.push_back(std::async(std::launch::async, [&c] {
            Subject subject(c.work, c.starved);
            return EverStuck(subject.Thread());
        }));
    }
    for (size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_EQ(judged[i].get(), cases[i].stuck) << cases[i].name;
    }
}

TEST(ReadThreadStatus, TellsAnEndedThreadFromOneThatCannotBeRead) {
    ThreadId ended = 0;
    std::thread([&] { ended = CurrentThreadId(); }).join();
    const std::optional<ThreadStatus> gone = ReadThreadStatus(ended);
    ASSERT_TRUE(gone);
    EXPECT_EQ(gone->state, 'X');
    const std::optional<ThreadStatus> self = ReadThreadStatus(CurrentThreadId());
    ASSERT_TRUE(self);
    EXPECT_EQ(self->state, 'R');
    EXPECT_GT(self->started, 0U);

    // With no descriptor to spare, the file of a live thread cannot be opened.
    rlimit limit{};
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &limit), 0);
    const rlimit none{0, limit.rlim_max};
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &none), 0);
    const std::optional<ThreadStatus> unread = ReadThreadStatus(CurrentThreadId());
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &limit), 0);
    EXPECT_FALSE(unread);
}

TEST(RunningTime, CountsOnlyTimeInWhichTheProcessCouldRun) {
    RunningTime time;
    const auto began = WatchClock::now();
    time.Begin(began);
    auto now = began;
    for (int look = 0; look < 40; ++look) time.Look(now += kBetweenLooks);
    EXPECT_EQ(time.Look(now), 10s);
    // As after the process was stopped.
    EXPECT_EQ(time.Look(now += 22s), 0s);
    EXPECT_EQ(time.Look(now += kBetweenLooks), kBetweenLooks);
}

}  // namespace
}  // namespace ZARN::Platform
