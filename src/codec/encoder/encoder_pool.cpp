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
    for (int i = 0; i < workerCount; ++i) workers.emplace_back(allocator, environment);
}

EncoderPool::~EncoderPool() {
    Stop();
}

ODHD_Error EncoderPool::Prepare(const StreamFormat& format, QualityWord newQuality) {
    if (!started) {
        stream.reset();
        for (EncoderWorker& worker : workers) {
            const ODHD_Error error = worker.Prepare(format, newQuality);
            if (error != ODHD_Error::Ok) return error;
        }
        stream = format;
    }
    quality = newQuality;
    return ODHD_Error::Ok;
}

ODHD_Error EncoderPool::Start() {
    if (started) return ODHD_Error::Failed;
    started = true;
    quit = false;
    try {
        for (size_t worker = 0; worker < workers.size(); ++worker) {
            threads.emplace_back(&EncoderPool::EncoderWorkerThread, this, worker);
        }
    } catch (...) {
        Stop();
        throw;
    }
    return ODHD_Error::Ok;
}

ODHD_Error EncoderPool::Stop() {
    if (!started) return ODHD_Error::NotStarted;
    {
        const std::lock_guard lock(mutex);
        quit = true;
    }
    jobPosted.notify_all();
    for (std::thread& thread : threads) thread.join();
    threads.clear();
    started = false;
    return ODHD_Error::Ok;
}

ODHD_Error EncoderPool::SubmitFrame(uint32_t frameNumber, const uint8_t* pixels, ptrdiff_t pitch,
                                    EncoderMetadata* callerMetadata) {
    if (const ODHD_Error error = CheckRunning(); error != ODHD_Error::Ok) return error;
    if (!stream) return ODHD_Error::Failed;
    if (!pixels) return ODHD_Error::NullArgument;
    std::optional<EncoderMetadata> copy = CopyMetadataForJob(callerMetadata);
    if (!copy) return ODHD_Error::MetadataFailed;

    // A group needs both its frames in one encoder, and only one may write a sequence header.
    if (!stream->HasYuvFlag(ODHD_EncodeFlags::GroupsOfTwo)) {
        nextWorker = (nextWorker + 1) % workers.size();
    }
    std::unique_lock lock(mutex);
    slotFreed.wait(lock, [&] { return jobs.size() < capacity; });
    jobs.push_back({frameNumber, {pixels, pitch, quality, std::move(*copy)}, nextWorker});
    jobPosted.notify_all();
    return ODHD_Error::Ok;
}

ODHD_Error EncoderPool::WaitForSample() {
    if (const ODHD_Error error = CheckRunning(); error != ODHD_Error::Ok) return error;
    std::unique_lock lock(mutex);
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
    if (spareSamples.size() < workers.size()) spareSamples.push_back(std::move(sample));
}

ODHD_Error EncoderPool::CheckRunning() const {
    if (!started) return ODHD_Error::NotStarted;
    return workers.empty() ? ODHD_Error::Failed : ODHD_Error::Ok;
}

std::optional<EncoderMetadata> EncoderPool::CopyMetadataForJob(EncoderMetadata* callerMetadata) {
    if (callerMetadata) metadata = callerMetadata;
    try {
        stamper.UpdateFrameMetadata(*metadata, environment.localTime());
        return EncoderMetadata{.globalMetadata = metadata->globalMetadata,
                               .frameMetadata = metadata->frameMetadata};
    } catch (const std::bad_alloc&) {
        return std::nullopt;
    }
}

void EncoderPool::EncoderWorkerThread(size_t worker) {
    std::unique_lock lock(mutex);
    while (true) {
        jobPosted.wait(lock, [&] { return quit || NextJobOf(worker); });
        EncoderJob* const job = NextJobOf(worker);
        if (!job) return;
        workers[worker].ReuseSampleBuffer(spareSamples);
        lock.unlock();
        EncodedFrame result =
            workers[worker].EncodeJobFrame(job->frameNumber, std::move(job->frame));
        lock.lock();
        job->result = std::move(result);
        jobDone.notify_all();
    }
}

EncoderPool::EncoderJob* EncoderPool::NextJobOf(size_t worker) {
    const auto found = std::ranges::find_if(
        jobs, [worker](const EncoderJob& job) { return job.worker == worker && !job.result; });
    return found != jobs.end() ? &*found : nullptr;
}

}  // namespace ZARN::Codec
