#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "codec/encoder/encoder_worker.h"
#include "codec/encoder/message_queue.h"

namespace ZARN::Codec {

struct EncoderJob {
    uint32_t frameNumber = 0;
    InputFrame frame;
    std::optional<EncodedFrame> result;  ///< Set under the pool's lock.
};

/// Deals frames to its workers in turn and hands their samples back in order. odhd.h describes the
/// operations and which threads may call them.
class EncoderPool {
public:
    EncoderPool(int workerCount, int queueLength, BufferAllocator* allocator = nullptr,
                const EncoderEnvironment& environment = {});
    ~EncoderPool();

    ODHD_Error Prepare(const StreamFormat& format, QualityWord newQuality);
    ODHD_Error Start();
    ODHD_Error Stop();

    ODHD_Error SubmitFrame(uint32_t frameNumber, const uint8_t* pixels, ptrdiff_t pitch,
                           EncoderMetadata* callerMetadata);
    ODHD_Error WaitForSample();
    ODHD_Error TakeEncodedSample(EncodedFrame& frame);
    void ReleaseSample(std::unique_ptr<SampleBuffer> sample);

private:
    struct WorkerThread {
        WorkerThread(BufferAllocator* allocator, const EncoderEnvironment& environment)
            : worker(allocator, environment) {}

        EncoderWorker worker;
        MessageQueue queue;
        std::thread thread;
    };

    ODHD_Error CheckRunning() const;
    std::optional<EncoderMetadata> CopyMetadataForJob(EncoderMetadata* callerMetadata);
    ODHD_Error QueueJob(EncoderJob job, MessageQueue& queue);
    void EncoderWorkerThread(EncoderWorker& worker, MessageQueue& queue);

    const size_t capacity;
    const EncoderEnvironment environment;
    std::deque<WorkerThread> workers;
    bool started = false;
    std::optional<StreamFormat> stream;  ///< Set once every worker is prepared.
    QualityWord quality;

    // For the submitting thread.
    size_t nextWorker = 0;
    EncoderMetadata ownMetadata;
    EncoderMetadata* metadata = &ownMetadata;
    FrameStamper stamper;

    std::mutex mutex;
    std::condition_variable jobDone;
    std::condition_variable slotFreed;
    /// Oldest first. A deque's elements stay where they are, so a worker reads its job unlocked.
    std::deque<EncoderJob> jobs;
    /// Released samples, at most one for each worker: fresh memory costs a page fault every 4 KB.
    std::vector<std::unique_ptr<SampleBuffer>> spareSamples;
};

}  // namespace ZARN::Codec
