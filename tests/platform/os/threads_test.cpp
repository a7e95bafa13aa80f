#include "platform/os/threads.h"

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <stdexcept>
#include <thread>
#include <vector>

#include <gmock/gmock.h>
#include <sys/prctl.h>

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
                    if (!named) unnamed.push_back(CurrentThreadId());
                }
                letGo.wait();
            });
        }
    }

    void AwaitUnnamed(size_t count) {
        while (true) {
            {
                const std::lock_guard lock(mutex);
                if (unnamed.size() == count) return;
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
    std::vector<std::thread> threads;
};

TEST(RunWatched, ReturnsTheThreadsThatItsWorkLeftRunningButThoseThatNamedThemselves) {
    std::promise<void> letGo;
    Waiters waiters(letGo.get_future().share());
    const std::optional<std::vector<ThreadId>> left = RunWatched("test", [&] {
        waiters.Start(3, false);
        waiters.Start(1, true);
        waiters.AwaitUnnamed(3);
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

}  // namespace
}  // namespace ZARN::Platform
