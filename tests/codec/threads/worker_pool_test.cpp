/*
 * Checks that the worker pool gives out each item once, under the right thread index, whatever the
 * thread count, affinity mask or number of threads that could be started. The item functions count
 * visits in arrays, which are inspected after the pool's call has returned. Stage order and
 * recovery from exceptions are covered as well.
 */
#include "codec/threads/worker_pool.h"

#include <array>
#include <latch>
#include <stdexcept>

#include <gmock/gmock.h>

#include "support/refusing_threads.h"

namespace ZARN::Codec {
namespace {

using testing::Each;

TEST(WorkerPool, KeepsItsThreadCountInRange) {
    EXPECT_EQ(WorkerPool(-1).ThreadCount(), 1);
    EXPECT_EQ(WorkerPool(40).ThreadCount(), 32);
}

TEST(WorkerPool, RunsAllItsThreadsAtOnceEachUnderItsOwnIndex) {
    for (const uint32_t affinityMask : {0u, 1u}) {
        WorkerPool pool(4, affinityMask);
        // Each item blocks until four are running, so the job can finish only if four threads take
        // one item each. A pool that fails this hangs instead of reporting an error.
        std::latch allBusy(4);
        std::array<int, 4> items{};
        pool.Run(4, [&](int, int thread) {
            ++items.at(thread);
            allBusy.arrive_and_wait();
        });
        EXPECT_THAT(items, Each(1));
    }
}

TEST(WorkerPool, CoversEveryRangeOnceJobAfterJob) {
    WorkerPool pool(4);
    // Counts from 0 to 69 include an empty job and those that are not a multiple of the range size
    // 8.
    for (int count = 0; count < 70; ++count) {
        std::vector<int> visits(count);
        pool.RunRanges(count, 8, [&](int first, int end, int) {
            for (int i = first; i < end; ++i) ++visits.at(i);
        });
        EXPECT_THAT(visits, Each(1));
    }
}

TEST(WorkerPool, AStageSeesTheFinishedItemsAroundItsOwn) {
    static constexpr int kItems = 200;
    for (const int threads : {1, 8}) {
        std::array<std::array<int, kItems>, 3> done{};
        const auto stage = [&](int index) -> WorkerPool::ItemWork {
            return [&done, index](int item, int) {
                if (index > 0) {
                    // An item may read the previous stage up to kStageLag items past its own, cut
                    // off at the last item.
                    const int end = std::min(item + WorkerPool::kStageLag + 1, kItems);
                    EXPECT_THAT(std::span(done[index - 1]).first(end), Each(1));
                }
                ++done[index][item];
            };
        };
        WorkerPool(threads).RunStages(kItems, std::array{stage(0), stage(1), stage(2)});
        EXPECT_THAT(done, Each(Each(1)));
    }
}

TEST(WorkerPool, DoesNotWaitForThreadsThatNeverStarted) {
    const struct {
        uint32_t affinityMask;
        // With mask 0 the count is the granted threads plus one; with mask 1 it is the granted
        // threads alone, but at least 1.
        int granted, threads;
    } cases[] = {{0, 0, 1}, {0, 2, 3}, {1, 0, 1}, {1, 2, 2}};
    for (const auto& test : cases) {
        WorkerPool pool(8, test.affinityMask, Testing::RefuseThreadAfter(test.granted));
        EXPECT_EQ(pool.ThreadCount(), test.threads);
        std::array<int, 20> visits{};
        pool.Run(20, [&](int item, int) { ++visits[item]; });
        EXPECT_THAT(visits, Each(1));
    }
}

TEST(WorkerPool, RethrowsAndStaysUsable) {
    WorkerPool pool(4);
    // Many items may throw, yet the caller gets one exception, and the next job must still cover
    // all its items.
    EXPECT_THROW(pool.Run(50, [](int, int) { throw std::range_error("item"); }), std::range_error);
    std::array<int, 50> visits{};
    pool.Run(50, [&](int item, int) { ++visits[item]; });
    EXPECT_THAT(visits, Each(1));
}

}  // namespace
}  // namespace ZARN::Codec
