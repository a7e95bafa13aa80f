// What the output streams write to. The operations throw the exceptions of the engine.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <span>

#include "movie/mux/muxer.h"
#include "pipeline/media_types.h"
#include "platform/os/file.h"

namespace ZARN {

/// One track. It is configured before the writer begins, and from then on used by one thread.
class BaseMediaStreamWriter {
public:
    virtual ~BaseMediaStreamWriter() = default;

    virtual void Configure(const Movie::TrackFormat& format) = 0;
    /// In the order of decoding.
    virtual void WriteSample(std::span<const uint8_t> bytes, const Movie::SampleTiming& timing) = 0;
    /// The last sample has been written.
    virtual void End() = 0;

    /// Waits, for `limit` at most, until the encoded tracks have reached `ticks` of this one, and
    /// says whether they have. A track that is only copied would otherwise race ahead, and leave
    /// all its samples at the front of the file.
    virtual bool AwaitTurn(int64_t ticks, std::chrono::milliseconds limit) = 0;
};

/// A movie that is being written. It must outlive the use of its stream writers.
class BaseMediaWriter {
public:
    virtual ~BaseMediaWriter() = default;

    virtual std::shared_ptr<BaseMediaStreamWriter> CreateStreamWriter(StreamType type,
                                                                      bool compressed) = 0;
    /// Once every stream writer has been configured, and before any writes. The movie is written
    /// into `file`, an open file that the writer owns from now on, whatever lies at its path.
    virtual void Begin(Platform::File file) = 0;
    /// Completes and closes the file, once nothing writes any more.
    virtual void Finalize() = 0;
    /// Whether any encoded track has a sample.
    virtual bool HasPictures() const = 0;

    // Set before `Begin`, and called on the threads that write. Either function may be empty.
    Microseconds duration{-1};
    /// The position is the mean of the latest times of all tracks.
    std::function<void(Microseconds position, Microseconds total)> onProgress;
    /// Every track has ended.
    std::function<void()> onFinished;
};

}  // namespace ZARN
