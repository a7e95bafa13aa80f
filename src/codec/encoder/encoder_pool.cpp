/*
 * Spreads frames over several encoders, each with its own thread and message queue, and returns
 * the samples in the order of submission. `SubmitFrame` appends a job to `jobs` and posts its
 * address to one worker, which encodes it without holding the pool's lock and then stores the
 * result in the job. `TakeEncodedSample` looks only at the oldest job, so a sample that is
 * finished early waits for those before it. The pool must be prepared and started before frames
 * are submitted, and a full list of jobs blocks the submitter until a sample is taken.
 */
#include "codec/encoder/encoder_pool.h"

#include <algorithm>
#include <new>
#include <utility>

namespace ZARN::Codec {
namespace {

constexpr int kDefaultQueueLength = 1024;

}  // namespace

EncoderPool::EncoderPool(int workerCount, int queueLength, BufferAllocator* allocator,
                         const EncoderEnvironment& environment)
    : capacity(queueLength > 0 ? queueLength : kDefaultQueueLength), environment(environment) {
    // The threads keep references to these elements, which a deque does not move as it grows.
    for (int i = 0; i < workerCount; ++i) workers.emplace_back(allocator, environment);
}

EncoderPool::~EncoderPool() {
    // A `std::thread` that is destroyed while joinable ends the program, and the workers use
    // members of the pool. If the pool never started, this does nothing.
    Stop();
}

ODHD_Error EncoderPool::Prepare(const StreamFormat& format, QualityWord newQuality) {
    if (newQuality.Has(QualityWord::kPayloadElsewhere)) return ODHD_Error::UnsupportedQuality;
    // Once the pool runs, the format is ignored and only the quality changes, from the next
    // submitted frame on.
    if (!started) {
        // Cleared first, so that after a failure `SubmitFrame` refuses frames instead of using
        // workers that are only partly prepared.
        stream.reset();
        for (WorkerThread& each : workers) {
            // The worker may add format bits to `newQuality`, which then reach the following
            // workers and the frames.
            const ODHD_Error error = each.worker.PrepareEncoderWorker(format, newQuality);
            if (error != ODHD_Error::Ok) return error;
        }
        stream = format;
    }
    quality = newQuality;
    return ODHD_Error::Ok;
}

ODHD_Error EncoderPool::Start() {
    if (started) return ODHD_Error::Failed;
    // Set before any thread exists, because `Stop` would otherwise return at once and leave the
    // threads of a failed start running.
    started = true;
    try {
        for (WorkerThread& each : workers) {
            each.thread = environment.startThread(
                [this, &each] { EncoderWorkerThread(each.worker, each.queue); });
        }
    } catch (...) {
        Stop();
        throw;
    }
    return ODHD_Error::Ok;
}

ODHD_Error EncoderPool::Stop() {
    if (!started) return ODHD_Error::NotStarted;
    // After a failed start, only some of the workers have a thread.
    for (WorkerThread& each : workers) {
        // Every worker is told to quit before the first is joined, so they wind down side by side.
        if (each.thread.joinable()) each.queue.Post({WorkerMessage::Kind::Quit});
    }
    for (WorkerThread& each : workers) {
        if (each.thread.joinable()) each.thread.join();
    }
    started = false;
    return ODHD_Error::Ok;
}

// The pixels are not copied: they must stay valid until the frame has been encoded. The metadata
// is copied and may change after the call.
ODHD_Error EncoderPool::SubmitFrame(uint32_t frameNumber, const uint8_t* pixels, ptrdiff_t pitch,
                                    EncoderMetadata* callerMetadata) {
    if (const ODHD_Error error = CheckRunning(); error != ODHD_Error::Ok) return error;
    if (!stream) return ODHD_Error::Failed;
    if (!pixels) return ODHD_Error::NullArgument;
    std::optional<EncoderMetadata> copy = CopyMetadataForJob(callerMetadata);
    if (!copy) return ODHD_Error::MetadataFailed;

    // A group needs both its frames in one encoder, and only one may write a sequence header.
    if (!stream->HasYuvFlag(ODHD_EncodeFlags::GroupsOfTwo)) {
        // With three workers the frames go to 1, 2, 0, 1 and so on. `CheckRunning` has ruled out a
        // division by zero.
        nextWorker = (nextWorker + 1) % workers.size();
    }
    return QueueJob({frameNumber, {pixels, pitch, quality, std::move(*copy)}},
                    workers[nextWorker].queue);
}

ODHD_Error EncoderPool::WaitForSample() {
    if (const ODHD_Error error = CheckRunning(); error != ODHD_Error::Ok) return error;
    std::unique_lock lock(mutex);
    // Waits for the oldest job, not for just any. An empty list ends the wait too, as there would
    // be nothing to wake it.
    jobDone.wait(lock, [&] { return jobs.empty() || jobs.front().result; });
    return jobs.empty() ? ODHD_Error::SampleNotReady : ODHD_Error::Ok;
}

ODHD_Error EncoderPool::TakeEncodedSample(EncodedFrame& frame) {
    if (const ODHD_Error error = CheckRunning(); error != ODHD_Error::Ok) return error;
    const std::lock_guard lock(mutex);
    if (jobs.empty() || !jobs.front().result) return ODHD_Error::SampleNotReady;
    frame = std::move(*jobs.front().result);
    jobs.pop_front();
    slotFreed.notify_one();
    return ODHD_Error::Ok;
}

void EncoderPool::ReleaseSample(std::unique_ptr<SampleBuffer> sample) {
    const std::lock_guard lock(mutex);
    // A sample beyond the limit is freed.
    if (spareSamples.size() < workers.size()) spareSamples.push_back(std::move(sample));
}

ODHD_Error EncoderPool::CheckRunning() const {
    if (!started) return ODHD_Error::NotStarted;
    return workers.empty() ? ODHD_Error::Failed : ODHD_Error::Ok;
}

std::optional<EncoderMetadata> EncoderPool::CopyMetadataForJob(EncoderMetadata* callerMetadata) {
    // A null pointer means the metadata of the last call that gave some, so that object must
    // outlive later calls with null. The stamp is written into it, not only into the copy.
    if (callerMetadata) metadata = callerMetadata;
    try {
        stamper.UpdateFrameMetadata(*metadata, environment.localTime());
        return EncoderMetadata{.globalMetadata = metadata->globalMetadata,
                               .frameMetadata = metadata->frameMetadata};
    } catch (const std::bad_alloc&) {
        return std::nullopt;
    }
}

ODHD_Error EncoderPool::QueueJob(EncoderJob job, MessageQueue& queue) {
    EncoderJob* queued = nullptr;
    {
        std::unique_lock lock(mutex);
        slotFreed.wait(lock, [&] { return jobs.size() < capacity; });
        // The address remains valid while other jobs are added at the back or taken from the
        // front.
        queued = &jobs.emplace_back(std::move(job));
    }
    // The queue's lock is not taken under the pool's.
    try {
        queue.Post({WorkerMessage::Kind::Encode, queued});
    } catch (const std::bad_alloc&) {
        // A job that no worker has heard of would hold up all those after it. Only the
        // submitting thread adds jobs, and no other takes one that is not done, so it is last.
        const std::lock_guard lock(mutex);
        jobs.pop_back();
        return ODHD_Error::OutOfMemory;
    }
    return ODHD_Error::Ok;
}

void EncoderPool::EncoderWorkerThread(EncoderWorker& worker, MessageQueue& queue) {
    while (true) {
        const WorkerMessage message = queue.Wait();
        if (message.kind == WorkerMessage::Kind::Quit) return;
        EncoderJob& job = *message.job;

        std::unique_lock lock(mutex);
        worker.ReuseSampleBuffer(spareSamples);
        // Encoding runs unlocked, so other workers and the submitter are not held up.
        lock.unlock();
        // Does not throw: a failure comes back as a result with an error. Every job that is
        // encoded thus gets a result, without which the jobs behind it could never be taken.
        EncodedFrame result = worker.EncodeJobFrame(job.frameNumber, std::move(job.frame));
        lock.lock();
        // Once the lock is released, the job may be taken and destroyed, so it must not be touched
        // after this.
        job.result = std::move(result);
        jobDone.notify_all();
    }
}

}  // namespace ZARN::Codec
