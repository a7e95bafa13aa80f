#pragma once

#include <memory>
#include <optional>

#include "media/export/color_converter.h"
#include "media/export/media_encoder.h"
#include "media/export/readback_queue.h"
#include "platform/video/encoder.h"

namespace ZARN {

/// H.264 or HEVC through the platform's encoder, be that synchronous or asynchronous.
class TransformEncoder final : public BaseMediaEncoder {
public:
    TransformEncoder(EncoderSetup setup, Platform::VideoCodec codec);

    /// The settings for the first of the codec's levels, from the highest down, that the encoder
    /// accepts. The bit rate is eight bits per pixel of one frame.
    static std::optional<Platform::EncoderSettings> SelectProfile(Platform::VideoCodec codec,
                                                                  const VideoFormat& format);

    bool Begin() override;
    StepStatus EncodeNext() override;
    CodecEnd Finish() override;

private:
    StepStatus StepSynchronously();
    StepStatus ProcessEvent(Platform::EncoderEvent event);
    StepStatus EndStream();

    bool FeedInput();
    bool DrainOutput();

    const Platform::VideoCodec codec;
    std::unique_ptr<Platform::VideoEncoder> transform;
    std::optional<ColorConverter> converter;
    ReadbackQueue pending;
    bool inputWanted = false;  ///< An asynchronous encoder's request is still to be served.
    bool inputEnded = false;
};

}  // namespace ZARN
