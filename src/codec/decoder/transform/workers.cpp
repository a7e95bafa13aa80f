/*
 * Lays out each thread's rows in one zeroed block and replaces the pool only when its size or
 * affinity changes.
 */
#include "codec/decoder/transform/workers.h"

#include <algorithm>

namespace ZARN::Codec {

ThreadBuffer::ThreadBuffer(BufferAllocator* allocator, int width)
    : stride(RoundUp(width + 1, AlignedBuffer::kAlignment)),
      samples(allocator, sizeof(int16_t) * stride * 4 * kMaxChannels) {
    // Kernels run on to the end of their last block.
    std::ranges::fill(samples.Bytes(), 0);
}

PlaneRow ThreadBuffer::Planes(int row, int channels) const {
    PlaneRow planes{};
    for (int c = 0; c < channels; ++c) {
        // Row 1 starts `kMaxChannels` strides after row 0; the spare rows follow at twice that.
        planes[c] = samples.As<int16_t>().data() + (row * kMaxChannels + c) * stride;
    }
    return planes;
}

void DecoderWorkers::AllocDecoderBuffers(int threads) {
    while (std::ssize(threadBuffers) < threads) threadBuffers.emplace_back(allocator, width);
}

void DecoderWorkers::Start(int threads, uint32_t affinityMask) {
    if (threads == poolThreads && affinityMask == poolAffinity) return;
    // Buffers come first, so a failed allocation leaves the old pool and its settings in place.
    AllocDecoderBuffers(threads);
    workerPool = std::make_unique<WorkerPool>(threads, affinityMask);
    poolThreads = threads;
    poolAffinity = affinityMask;
}

}  // namespace ZARN::Codec
