/*
 * Hands jobs to one waiting worker under a mutex, and keeps quitting as a flag apart from them.
 */
#include "codec/encoder/message_queue.h"

namespace ZARN::Codec {

void MessageQueue::Post(WorkerMessage message) {
    const std::lock_guard lock(mutex);
    if (message.kind == WorkerMessage::Kind::Quit) {
        quit = true;
    } else {
        jobs.push_back(message.job);
    }
    posted.notify_one();
}

WorkerMessage MessageQueue::Wait() {
    std::unique_lock lock(mutex);
    posted.wait(lock, [&] { return quit || !jobs.empty(); });
    if (jobs.empty()) {
        // Cleared so that the queue can serve again; several quits posted before this count as
        // one.
        quit = false;
        return {WorkerMessage::Kind::Quit};
    }
    EncoderJob* const job = jobs.front();
    jobs.pop_front();
    return {WorkerMessage::Kind::Encode, job};
}

}  // namespace ZARN::Codec
