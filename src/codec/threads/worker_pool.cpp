/*
 * Runs jobs made of stages, each over the same items, on a fixed set of threads. RunStages
 * publishes a job, wakes the threads and waits. Each thread takes tasks from FindReadyTask, runs
 * them and records its progress, which can make items of the next stage ready. The mutex guards
 * the shared job state and is released while an item's work runs.
 */
#include "codec/threads/worker_pool.h"

#include <algorithm>
#include <system_error>
#include <utility>

#include "platform/os/affinity.h"

namespace ZARN::Codec {

WorkerPool::WorkerPool(int threadCount, uint32_t affinityMask, const ThreadStarter& startThread) {
    // Without an affinity mask the calling thread counts as one of the pool: for 4 threads, 3 are
    // started. With a mask all 4 are, and the caller normally only waits.
    const int controllers = affinityMask == 0 ? 1 : 0;
    const int wanted = std::clamp(threadCount, 1, kMaxThreads) - controllers;
    threads.reserve(wanted);
    // Reserving now means the resize below need not allocate while threads are running, when an
    // exception would destroy joinable threads and end the program.
    inProgress.reserve(wanted + 1);

    // Holds back threads that have already started until inProgress has a slot for each.
    const std::lock_guard lock(mutex);
    try {
        for (int thread = 0; thread < wanted; ++thread) {
            threads.push_back(
                startThread([this, thread, affinityMask] { Serve(thread, affinityMask); }));
        }
    } catch (const std::system_error&) {
        // The threads that did start, or else the controlling one, do the work.
    }
    inProgress.resize(std::max<size_t>(threads.size() + controllers, 1));
}

WorkerPool::~WorkerPool() {
    {
        const std::lock_guard lock(mutex);
        WorkerPoolPostMessage(Message::Quit);
    }
    // Joining happens after the lock is released, because the threads need it to see the message
    // and leave.
    for (std::thread& thread : threads) thread.join();
}

void WorkerPool::Run(int itemCount, const ItemWork& work) {
    RunStages(itemCount, {&work, 1});
}

void WorkerPool::RunRanges(int count, int step, const RangeWork& work) {
    // With 20 rows in steps of 8, the ranges are 0 to 8, 8 to 16 and 16 to 20.
    Run((count + step - 1) / step, [&](int item, int thread) {
        work(item * step, std::min(item * step + step, count), thread);
    });
}

// Allows one caller at a time, as the job lives in members and the lock is let go while work runs.
void WorkerPool::RunStages(int itemCount, std::span<const ItemWork> stages) {
    std::unique_lock lock(mutex);
    WorkerPoolSetWorkItems(itemCount, stages);
    WorkerPoolPostMessage(Message::Run);
    WorkerPoolWaitAllDone(lock);
    if (failure) std::rethrow_exception(std::exchange(failure, nullptr));
}

void WorkerPool::Serve(int thread, uint32_t affinityMask) {
    if (affinityMask != 0) Platform::SetThreadAffinity(affinityMask);
    std::unique_lock lock(mutex);
    while (message != Message::Quit) {
        DoReadyTasks(lock, thread);
        taskReady.wait(lock, [&] { return message == Message::Quit || FindReadyTask(); });
    }
}

void WorkerPool::WorkerPoolSetWorkItems(int count, std::span<const ItemWork> stages) {
    progress.assign(stages.size(), {});
    jobStages = stages;
    jobItems = count;
}

void WorkerPool::WorkerPoolPostMessage(Message posted) {
    message = posted;
    taskReady.notify_all();
}

void WorkerPool::WorkerPoolWaitAllDone(std::unique_lock<std::mutex>& lock) {
    // There is a spare slot when the caller belongs to the pool, or when no thread could be
    // started.
    const bool takesPart = inProgress.size() > threads.size();
    while (true) {
        if (takesPart) DoReadyTasks(lock, ThreadCount() - 1);
        if (IsJobFinished()) break;
        jobProgressed.wait(lock);
    }
    message = Message::None;
}

void WorkerPool::WorkerPoolUpdateProgress(int thread, int stage) {
    inProgress[thread].reset();
    // Counts only the unbroken run of finished items: if the next is 5 and item 3 still runs, the
    // result is 3 even when 4 is done.
    int completed = progress[stage].next;
    for (const std::optional<Task>& task : inProgress) {
        if (task && task->stage == stage) completed = std::min(completed, task->item);
    }
    progress[stage].completed = completed;
}

void WorkerPool::DoReadyTasks(std::unique_lock<std::mutex>& lock, int thread) {
    while (const std::optional<Task> task = FindReadyTask()) {
        ++progress[task->stage].next;
        inProgress[thread] = task;
        lock.unlock();
        std::exception_ptr thrown;
        try {
            jobStages[task->stage](task->item, thread);
        } catch (...) {
            thrown = std::current_exception();
        }
        lock.lock();
        WorkerPoolUpdateProgress(thread, task->stage);
        // Keeps the first exception. From then on no new task is handed out, and the job ends once
        // the running ones return.
        if (thrown && !failure) failure = std::move(thrown);

        const bool feedsNextStage = task->stage + 1 < std::ssize(jobStages);
        if (feedsNextStage) taskReady.notify_all();
        if (feedsNextStage || IsJobFinished()) jobProgressed.notify_one();
    }
}

std::optional<WorkerPool::Task> WorkerPool::FindReadyTask() const {
    if (message != Message::Run || failure) return std::nullopt;
    // Late stages first, while their input is still in the cache.
    for (int stage = static_cast<int>(progress.size()) - 1; stage >= 0; --stage) {
        const int item = progress[stage].next;
        // An item needs its predecessors and kStageLag items beyond it from the stage before. With
        // a lag of 1, item 3 would need 5 completed. The minimum lets the last items start.
        const int needed = std::min(item + kStageLag + 1, jobItems);
        if (item < jobItems && (stage == 0 || progress[stage - 1].completed >= needed)) {
            return Task{stage, item};
        }
    }
    return std::nullopt;
}

bool WorkerPool::IsJobFinished() const {
    return !FindReadyTask() &&
           std::ranges::none_of(inProgress, [](const auto& task) { return task.has_value(); });
}

}  // namespace ZARN::Codec
