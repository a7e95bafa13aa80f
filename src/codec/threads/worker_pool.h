#pragma once

#include <condition_variable>
#include <cstdint>
#include <exception>
#include <functional>
#include <mutex>
#include <optional>
#include <span>
#include <thread>
#include <vector>

#include "codec/threads/thread_starter.h"

namespace ZARN::Codec {

/// Threads that share out the numbered items of one job at a time and sleep between jobs.
///
/// Jobs are run by one controlling thread, never from inside an item. Items are handed out in
/// increasing order. When an item throws, no further ones begin and the job rethrows.
class WorkerPool {
public:
    static constexpr int kMaxThreads = 32;
    /// How far a stage stays behind the one before it; see `RunStages`.
    static constexpr int kStageLag = 4;

    /// `thread` is below `ThreadCount()`, and no two items run with the same one at once.
    using ItemWork = std::function<void(int item, int thread)>;
    using RangeWork = std::function<void(int first, int end, int thread)>;

    /// `threadCount` is brought into 1 to `kMaxThreads`. The controlling thread counts as one of
    /// them, unless `affinityMask` confines the work to certain processors.
    explicit WorkerPool(int threadCount, uint32_t affinityMask = 0,
                        const ThreadStarter& startThread = StartThread);
    ~WorkerPool();

    /// At least 1; fewer than were asked for if the system refused to start some.
    int ThreadCount() const { return static_cast<int>(inProgress.size()); }

    /// Does items 0 to `itemCount` - 1 and returns when all are finished.
    void Run(int itemCount, const ItemWork& work);

    /// Does 0 to `count` - 1 in ranges of `step` (at least 1), of which the last may be shorter.
    void RunRanges(int count, int step, const RangeWork& work);

    /// Does every item once in each stage. Item i of a stage begins only when the stage before it
    /// has finished all its items up to i + `kStageLag`, so it may read their results.
    void RunStages(int itemCount, std::span<const ItemWork> stages);

private:
    struct Task {
        int stage = 0;
        int item = 0;
    };

    enum class Message { None, Run, Quit };

    struct StageProgress {
        int next = 0;       ///< The first item that has not been taken.
        int completed = 0;  ///< All the items below this are finished.
    };

    void Serve(int thread, uint32_t affinityMask);

    // All with `mutex` held.
    void WorkerPoolSetWorkItems(int count, std::span<const ItemWork> stages);
    void WorkerPoolPostMessage(Message posted);
    void WorkerPoolWaitAllDone(std::unique_lock<std::mutex>& lock);
    void WorkerPoolUpdateProgress(int thread, int stage);
    void DoReadyTasks(std::unique_lock<std::mutex>& lock, int thread);
    std::optional<Task> FindReadyTask() const;
    bool IsJobFinished() const;

    std::mutex mutex;
    std::condition_variable taskReady;
    std::condition_variable jobProgressed;
    Message message = Message::None;

    std::span<const ItemWork> jobStages;
    int jobItems = 0;
    std::vector<StageProgress> progress;          ///< By stage.
    std::vector<std::optional<Task>> inProgress;  ///< By thread.
    std::exception_ptr failure;

    std::vector<std::thread> threads;
};

}  // namespace ZARN::Codec
