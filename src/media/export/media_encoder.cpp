/*
 * Does the part of encoding that no codec changes: it asks the source for the picture of each
 * interval, stamps it, and converts times to track ticks. A derived encoder pulls frames from here
 * and passes their times back for the sample timing.
 */
#include "media/export/media_encoder.h"

#include <utility>

#include "pipeline/exception.h"

namespace ZARN {

BaseMediaEncoder::BaseMediaEncoder(EncoderSetup setup)
    : render(std::move(setup.render)),
      streamWriter(std::move(setup.streamWriter)),
      format(setup.format) {}

std::shared_ptr<ImageSample> BaseMediaEncoder::AcquireFrame() {
    if (sourceEnded) return nullptr;
    if (!image) {
        image = std::make_shared<ImageSample>(
            render, ImageCreateFlags::RenderTarget | ImageCreateFlags::ShaderResource,
            "Encoder Sample");
        image->CreateTexture2D(PixelFormat::Bgra8, format.width, format.height);
    }

    // Works from the frame number, so that rounding does not add up. At 30000/1001, frame 3 starts
    // at 100100 µs, where three truncated steps of 33366 would give 100098.
    const auto startOf = [rate = format.rate](uint64_t frame) {
        const auto ticks = static_cast<double>(rate.denominator * frame);
        return Microseconds(static_cast<int64_t>(ticks * 1e6 / rate.numerator));
    };
    image->duration = startOf(1);
    image->time = startOf(frameIndex) + image->duration / 2;

    const ObjectState state = renderInto(image);
    // While loading, `frameIndex` stays, so the next call asks for the same time again.
    if (!HasAny(state, ObjectState::Changed)) {
        sourceEnded = HasAny(state, ObjectState::Completed);
        if (sourceEnded || HasAny(state, ObjectState::Loading)) return nullptr;
    }
    std::shared_ptr<ImageSample> frame = AsImage(getSample());
    if (!frame) throw ServiceUnavailableException(u"Stream");
    frame->time = startOf(frameIndex++);
    return frame;
}

std::shared_ptr<Render> BaseMediaEncoder::LockRender() const {
    std::shared_ptr<Render> locked = render.lock();
    if (!locked) throw ServiceUnavailableException(u"Encoder");
    return locked;
}

Movie::SampleTiming BaseMediaEncoder::TimingOf(Microseconds time, bool isSync) const {
    const Movie::TrackFormat clock{.timeScale = format.rate.numerator,
                                   .frameDuration = format.rate.denominator};
    return {clock.ToTicks(time), clock.frameDuration, isSync};
}

}  // namespace ZARN
