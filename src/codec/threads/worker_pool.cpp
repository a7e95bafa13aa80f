#include "codec/threads/worker_pool.h"

#include <algorithm>
#include <system_error>
#include <utility>

#include "platform/os/affinity.h"

namespace ZARN::Codec {

WorkerPool::WorkerPool(int threadCount, uint32_t affinityMask) {
    const int controllers = affinityMask == 0 ? 1 : 0;
    const int wanted = std::clamp(threadCount, 1, kMaxThreads) - controllers;
    threads.reserve(wanted);
    inProgress.reserve(wanted + 1);

    const std::lock_guard lock(mutex);
    try {
        for (int thread = 0; thread < wanted; ++thread) {
            threads.emplace_back(&WorkerPool::Serve, this, thread, affinityMask);
        }
    } catch (const std::system_error&) {
        // The threads that did start, or else the controlling one, do the work.
    }
    inProgress.resize(std::max<size_t>(threads.size() + controllers, 1));
}

WorkerPool::~WorkerPool() {
    {
        const std::lock_guard lock(mutex);
        quit = true;
    }
    taskReady.notify_all();
    for (std::thread& thread : threads) thread.join();
}

void WorkerPool::Run(int itemCount, const ItemWork& work) {
    RunStages(itemCount, {&work, 1});
}

void WorkerPool::RunRanges(int count, int step, const RangeWork& work) {
    Run((count + step - 1) / step, [&](int item, int thread) {
        work(item * step, std::min(item * step + step, count), thread);
    });
}

void WorkerPool::RunStages(int itemCount, std::span<const ItemWork> stages) {
    std::unique_lock lock(mutex);
    nextItem.assign(stages.size(), 0);
    jobStages = stages;
    jobItems = itemCount;
    taskReady.notify_all();

    const bool takesPart = inProgress.size() > threads.size();
    while (true) {
        if (takesPart) DoReadyTasks(lock, ThreadCount() - 1);
        if (IsJobFinished()) break;
        jobProgressed.wait(lock);
    }
    jobStages = {};
    nextItem.clear();
    if (failure) std::rethrow_exception(std::exchange(failure, nullptr));
}

void WorkerPool::Serve(int thread, uint32_t affinityMask) {
    if (affinityMask != 0) Platform::SetThreadAffinity(affinityMask);
    std::unique_lock lock(mutex);
    while (!quit) {
        DoReadyTasks(lock, thread);
        taskReady.wait(lock, [&] { return quit || FindReadyTask(); });
    }
}

void WorkerPool::DoReadyTasks(std::unique_lock<std::mutex>& lock, int thread) {
    while (const std::optional<Task> task = FindReadyTask()) {
        ++nextItem[task->stage];
        inProgress[thread] = task;
        lock.unlock();
        std::exception_ptr thrown;
        try {
            jobStages[task->stage](task->item, thread);
        } catch (...) {
            thrown = std::current_exception();
        }
        lock.lock();
        inProgress[thread].reset();
        if (thrown && !failure) {
            failure = std::move(thrown);
            std::ranges::fill(nextItem, jobItems);
        }

        const bool feedsNextStage = task->stage + 1 < std::ssize(jobStages);
        if (feedsNextStage) taskReady.notify_all();
        if (feedsNextStage || IsJobFinished()) jobProgressed.notify_one();
    }
}

std::optional<WorkerPool::Task> WorkerPool::FindReadyTask() const {
    // Late stages first, while their input is still in the cache.
    for (int stage = static_cast<int>(nextItem.size()) - 1; stage >= 0; --stage) {
        const int item = nextItem[stage];
        if (item >= jobItems) continue;
        if (stage == 0 || CompletedItems(stage - 1) >= std::min(item + kStageLag + 1, jobItems)) {
            return Task{stage, item};
        }
    }
    return std::nullopt;
}

int WorkerPool::CompletedItems(int stage) const {
    int completed = nextItem[stage];
    for (const std::optional<Task>& task : inProgress) {
        if (task && task->stage == stage) completed = std::min(completed, task->item);
    }
    return completed;
}

bool WorkerPool::IsJobFinished() const {
    return std::ranges::all_of(nextItem, [&](int item) { return item >= jobItems; }) &&
           std::ranges::none_of(inProgress, [](const auto& task) { return task.has_value(); });
}

}  // namespace ZARN::Codec
