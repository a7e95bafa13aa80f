/*
 * Passes commands from any thread to one worker through a queue whose mutex guards the pending
 * list and the stop flag. The worker swaps the whole list out under the lock and runs it unlocked,
 * so commands may append more. A stop request bars new commands but lets the pending ones finish.
 * When a command closes the thread from within, a nested `Run` finishes the queue and the outer
 * one then unwinds without touching the handler again.
 */
#include "engine/command_thread.h"

#include <condition_variable>
#include <mutex>
#include <utility>
#include <vector>

#include "pipeline/exception.h"

namespace ZARN {

class CommandThread::Queue {
public:
    explicit Queue(std::function<void(ResultCode)> onFailure) : onFailure(std::move(onFailure)) {}

    enum class Pending { Keep, Drop };

    void Append(std::initializer_list<SessionCommand> commands, Pending earlier) {
        // Notified under the lock: once it is released, a command may destroy the queue.
        const std::lock_guard lock(mutex);
        if (stopRequested) return;
        if (earlier == Pending::Drop) pending.clear();
        pending.insert(pending.end(), commands);
        wake.notify_all();
    }

    void RequestStop() {
        const std::lock_guard lock(mutex);
        stopRequested = true;
        wake.notify_all();
    }

    /// Returns once a stop has been requested and nothing is pending.
    void Run() {
        CommandBuffer executing;
        while (TakeBatch(executing)) {
            const ResultCode result = RunBatch(executing);
            // Destroys the commands with all they captured, and leaves an empty buffer for the
            // next swap to hand to `pending`.
            executing.clear();
            if (Failed(result) && !ended) Report(result);
        }
        ended = true;
    }

private:
    using CommandBuffer = std::vector<SessionCommand>;

    bool TakeBatch(CommandBuffer& batch) {
        std::unique_lock lock(mutex);
        // After a stop the wait no longer blocks, so an empty batch, which ends `Run`, can only
        // mean that a stop was requested.
        wake.wait(lock, [this] { return !pending.empty() || stopRequested; });
        batch.swap(pending);
        return !batch.empty();
    }

    ResultCode RunBatch(const CommandBuffer& batch) const {
        for (const SessionCommand& command : batch) {
            if (const ResultCode result = CatchAsCode(command); Failed(result)) return result;
            // The command just run has closed the queue, and the nested `Run` has already dealt
            // with everything pending.
            if (ended) break;
        }
        return ResultCode::Success;
    }

    void Report(ResultCode code) const {
        // The resulting code is dropped, so a handler that throws does not end the worker.
        CatchAsCode([&] { onFailure(code); });
    }

    const std::function<void(ResultCode)> onFailure;

    /// Worker only. Tells an outer `Run` that one of its commands has closed the queue.
    bool ended = false;

    std::mutex mutex;
    std::condition_variable wake;
    CommandBuffer pending;
    bool stopRequested = false;
};

// The worker captures its own share of the queue, which is built before it because `queue` is
// declared first.
CommandThread::CommandThread(std::function<void(ResultCode)> onFailure)
    : queue(std::make_shared<Queue>(std::move(onFailure))),
      worker([queue = queue] { queue->Run(); }) {}

CommandThread::~CommandThread() {
    Close();
}

void CommandThread::Append(std::initializer_list<SessionCommand> commands) {
    queue->Append(commands, Queue::Pending::Keep);
}

void CommandThread::ReplacePending(SessionCommand command) {
    queue->Append({std::move(command)}, Queue::Pending::Drop);
}

void CommandThread::Close() {
    // Makes a second call harmless, such as the destructor's after an explicit `Close`.
    if (!worker.joinable()) return;
    queue->RequestStop();
    if (worker.get_id() == std::this_thread::get_id()) {
        // A thread cannot join itself, and destroying a `std::thread` that is still joinable would
        // terminate the program.
        worker.detach();
        queue->Run();
    } else {
        worker.join();
    }
}

}  // namespace ZARN
