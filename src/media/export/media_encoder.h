#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>

#include "media/export/media_writer.h"
#include "pipeline/image_sample.h"
#include "pipeline/render.h"

namespace ZARN {

enum class StepStatus : uint32_t {
    Idle = 0,      ///< Nothing was handed on; step again.
    HandedOn = 1,  ///< A sample was; step again.
    Done = 2,
    Failed = 3,
};

/// How `BaseMediaEncoder::Finish` let the codec go.
enum class CodecEnd {
    Closed,
    Failed,   ///< It could not be stopped, and the movie cannot be finished.
    GivenUp,  ///< Its threads were given up for lost, as if it had failed while it encoded.
};

/// A step that has nothing to do waits this long at most, so that a pause or stop is soon noticed.
inline constexpr std::chrono::milliseconds kLongestStepWait{10};

/// What an encoder is asked to make.
struct VideoFormat {
    uint32_t width = 0;
    uint32_t height = 0;
    FrameRate rate;
};

struct EncoderSetup {
    std::weak_ptr<Render> render;
    std::shared_ptr<BaseMediaStreamWriter> streamWriter;
    VideoFormat format;
};

/// Pulls pictures at a fixed rate and writes them encoded. One thread at a time uses it. Besides
/// the failures that the operations return, whatever the source, the device or the writer throws
/// passes through.
class BaseMediaEncoder {
public:
    explicit BaseMediaEncoder(EncoderSetup setup);
    virtual ~BaseMediaEncoder() = default;

    /// Sets the codec up and configures the stream writer.
    [[nodiscard]] virtual bool Begin() = 0;
    /// Does a little work. After the last sample it ends the stream writer and answers `Done`.
    virtual StepStatus EncodeNext() = 0;
    /// Releases the codec, and discards the pictures that are still inside.
    [[nodiscard]] virtual CodecEnd Finish() = 0;

    // Set by the output stream before `Begin`.
    /// Brings the source up to the image's time, to be drawn into that image.
    std::function<ObjectState(const std::shared_ptr<AssetSample>&)> renderInto;
    std::function<std::shared_ptr<AssetSample>()> getSample;

protected:
    /// The next BGRA frame, valid until the next call. It shows the middle of its interval and is
    /// stamped with its start. Where the source has no new picture, the current one is repeated.
    /// Null while the source is loading, and from its end on.
    std::shared_ptr<ImageSample> AcquireFrame();
    bool SourceEnded() const { return sourceEnded; }

    /// Throws `ServiceUnavailableException` once the `Render` is gone.
    std::shared_ptr<Render> LockRender() const;

    /// In a track whose time scale is the rate's numerator.
    Movie::SampleTiming TimingOf(Microseconds time, bool isSync) const;

    const std::weak_ptr<Render> render;
    const std::shared_ptr<BaseMediaStreamWriter> streamWriter;
    const VideoFormat format;

private:
    uint64_t frameIndex = 0;
    bool sourceEnded = false;
    std::shared_ptr<ImageSample> image;
};

}  // namespace ZARN
