#pragma once

#include <functional>
#include <initializer_list>
#include <memory>
#include <thread>

#include "pipeline/result_code.h"

namespace ZARN {

using SessionCommand = std::function<ResultCode()>;

/// Runs commands in the order in which they were appended, on a thread of its own.
///
/// The thread takes all waiting commands as one batch. The first that fails or throws ends its
/// batch: the rest of it is dropped and the code goes to the failure handler.
class CommandThread {
public:
    explicit CommandThread(std::function<void(ResultCode)> onFailure);
    ~CommandThread();

    CommandThread(const CommandThread&) = delete;
    CommandThread& operator=(const CommandThread&) = delete;

    /// Any thread. Commands appended in one call always share a batch.
    void Append(std::initializer_list<SessionCommand> commands);

    /// Any thread. Drops the commands that the thread has not yet taken, and appends `command`.
    void ReplacePending(SessionCommand command);

    /// Runs what is pending, ignores whatever is appended from now on, and ends the thread.
    ///
    /// A command or the failure handler may call this, and may then destroy the object. In that
    /// case the pending commands run inside the call and the rest of the current batch is dropped.
    /// Either way, no command starts after this has returned.
    void Close();

private:
    class Queue;

    std::shared_ptr<Queue> queue;  ///< Shared with `worker`, which may outlive this object.
    std::thread worker;
};

}  // namespace ZARN
