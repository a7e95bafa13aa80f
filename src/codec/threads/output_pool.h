// A pool of four threads that write a frame in blocks of rows.
#pragma once

#include <cstdint>
#include <optional>

#include "codec/threads/worker_pool.h"

namespace ZARN::Codec {

inline constexpr int kOutputPoolThreads = 4;
inline constexpr int kOutputBlockRows = 8;

/// Makes `pool` on first use, and from then on leaves it as it is.
inline WorkerPool& StartOutputPool(std::optional<WorkerPool>& pool, uint32_t affinityMask = 0) {
    return pool ? *pool : pool.emplace(kOutputPoolThreads, affinityMask);
}

/// Hands `work` each block of `rowCount` rows once, and returns when all are finished.
inline void RunOutputPoolJob(WorkerPool& pool, int rowCount, const WorkerPool::RangeWork& work) {
    pool.RunRanges(rowCount, kOutputBlockRows, work);
}

}  // namespace ZARN::Codec
