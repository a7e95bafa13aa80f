#pragma once

#include <condition_variable>
#include <deque>
#include <mutex>

namespace ZARN::Codec {

struct EncoderJob;

struct WorkerMessage {
    enum class Kind { Quit = 2, Encode = 3 };

    Kind kind = Kind::Quit;
    EncoderJob* job = nullptr;  ///< For `Kind::Encode`.
};

/// One worker's messages, first in, first out, and any number of them.
class MessageQueue {
public:
    /// Only a message to encode takes memory, so that a thread can always be made to quit.
    void Post(WorkerMessage message);
    /// A message to quit comes after every job that was posted.
    WorkerMessage Wait();

private:
    std::mutex mutex;
    std::condition_variable posted;
    std::deque<EncoderJob*> jobs;
    bool quit = false;
};

}  // namespace ZARN::Codec
