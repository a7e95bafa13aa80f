#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "codec/decoder/transform/plane_source.h"
#include "codec/threads/worker_pool.h"
#include "codec/wavelet/memory.h"

namespace ZARN::Codec {

/// The rows that one thread works in. Each has room for a whole number of 64 samples.
class ThreadBuffer {
public:
    /// Throws `std::bad_alloc`.
    ThreadBuffer(BufferAllocator* allocator, int width);

    /// The first `channels` planes of row 0 or 1; the others are null.
    PlaneRow Planes(int row, int channels) const;

    /// Spare row 0 or 1, which holds four channels.
    template <typename Sample>
    Sample* Spare(int index) const {
        return samples.As<Sample>().data() + (2 + index) * kMaxChannels * stride;
    }

private:
    size_t stride;
    AlignedBuffer samples;
};

/// A decoder's threads and their memory, for pictures up to one width.
class DecoderWorkers {
public:
    DecoderWorkers(BufferAllocator* allocator, int width) : allocator(allocator), width(width) {}

    /// Makes sure of a buffer for each of `threads`. Throws `std::bad_alloc`.
    void AllocDecoderBuffers(int threads);

    /// Starts the threads, or starts them anew if their number or their place has changed.
    void Start(int threads, uint32_t affinityMask);

    /// After `Start`.
    WorkerPool& Pool() const { return *workerPool; }
    const ThreadBuffer& Buffer(int thread) const { return threadBuffers[thread]; }
    BufferAllocator* Allocator() const { return allocator; }

private:
    BufferAllocator* allocator;
    int width;
    std::vector<ThreadBuffer> threadBuffers;
    std::unique_ptr<WorkerPool> workerPool;
    int poolThreads = 0;
    uint32_t poolAffinity = 0;
};

}  // namespace ZARN::Codec
