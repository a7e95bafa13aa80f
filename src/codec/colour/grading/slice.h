#pragma once

#include <cstddef>

#include "codec/threads/worker_pool.h"

namespace ZARN::Codec {

/// One of `count` even shares of a table.
struct Slice {
    int index;
    int count;

    int First(size_t entries) const { return static_cast<int>(index * entries / count); }
    int End(size_t entries) const { return Slice{index + 1, count}.First(entries); }
};

/// Calls `compute` with one slice for each of the pool's threads, and waits for all.
template <typename Compute>
void RunSlices(WorkerPool& pool, Compute compute) {
    const int count = pool.ThreadCount();
    pool.Run(count, [&](int index, int) { compute(Slice{index, count}); });
}

}  // namespace ZARN::Codec
