#pragma once

#include <functional>
#include <span>
#include <vector>

#include "codec/decoder/transform/plane_source.h"
#include "codec/threads/worker_pool.h"

namespace ZARN::Codec {

/// One row on its way to the output. Its sink may change the planes and use the spare rows.
struct DecodedRow {
    PlaneRow planes;  ///< Null for a channel that was not asked for.
    int y;
    int width;
    int precision;
    /// Each holds four channels of the row, rounded up to a whole block of eight.
    std::array<uint16_t*, 2> spare;
};

using RowSink = std::function<void(const DecodedRow&)>;

/// Hands `sink` the first `channels` channels of `height` rows of `width` pixels, from the pool's
/// threads. `width` is at least the source's; what the source does not cover is black.
void ReconstructOutputRows(const PlaneSource& source, int channels, int width, int height,
                           WorkerPool& pool, const RowSink& sink);

/// Signed samples of `precision` bits as unsigned full-scale ones. `target` may be `samples`.
void WidenSamples(const int16_t* samples, uint16_t* target, int count, int precision);

}  // namespace ZARN::Codec
