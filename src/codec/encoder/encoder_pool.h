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

namespace ZARN::Codec {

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
    struct EncoderJob {
        uint32_t frameNumber = 0;
        InputFrame frame;
        size_t worker = 0;
        std::optional<EncodedFrame> result;
    };

    ODHD_Error CheckRunning() const;
    std::optional<EncoderMetadata> CopyMetadataForJob(EncoderMetadata* callerMetadata);
    void EncoderWorkerThread(size_t worker);
    /// With `mutex` held: the worker's oldest unfinished job, or null.
    EncoderJob* NextJobOf(size_t worker);

    const size_t capacity;
    const EncoderEnvironment environment;
    std::deque<EncoderWorker> workers;
    std::vector<std::thread> threads;
    bool started = false;
    std::optional<StreamFormat> stream;  ///< Set once every worker is prepared.
    QualityWord quality;

    // For the submitting thread.
    size_t nextWorker = 0;
    EncoderMetadata ownMetadata;
    EncoderMetadata* metadata = &ownMetadata;
    FrameStamper stamper;

    std::mutex mutex;
    std::condition_variable jobPosted;
    std::condition_variable jobDone;
    std::condition_variable slotFreed;
    /// Oldest first. A deque's elements stay where they are, so a worker reads its job unlocked.
    std::deque<EncoderJob> jobs;
    /// Released samples, at most one for each worker: fresh memory costs a page fault every 4 KB.
    std::vector<std::unique_ptr<SampleBuffer>> spareSamples;
    bool quit = false;
};

}  // namespace ZARN::Codec
