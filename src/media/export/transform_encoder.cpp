/*
 * Turns the provider's pictures into encoded samples for the stream writer, a small step at a
 * time. A picture is converted to NV12 on the device, read back through `pending`, and then given
 * to the encoder, whose output goes to `streamWriter`. An asynchronous encoder's events decide
 * what a step does; a synchronous one is drained first, and fed when it has nothing to give. Steps
 * do nothing but report `Done` until `Begin` has made the encoder, and again once the stream has
 * ended.
 */
#include "media/export/transform_encoder.h"

#include <utility>

namespace ZARN {
namespace {

using Platform::EncoderEvent;
using Platform::VideoCodec;

// `SelectProfile` takes the first accepted entry of a codec, so a new one must go in its place in
// the descending order.
constexpr Platform::EncoderProfile kProfiles[] = {
    {VideoCodec::H264, Platform::kH264MainProfile, 52},
    {VideoCodec::H264, Platform::kH264MainProfile, 51},
    {VideoCodec::H264, Platform::kH264MainProfile, 50},
    {VideoCodec::Hevc, Platform::kHevcMainProfile, 180},
    {VideoCodec::Hevc, Platform::kHevcMainProfile, 156},
    {VideoCodec::Hevc, Platform::kHevcMainProfile, 153},
    {VideoCodec::Hevc, Platform::kHevcMainProfile, 150},
};

/// The device draws one frame while the one before it is handed to the encoder.
constexpr size_t kFramesInFlight = 2;

// Does not depend on the frame rate: 1920 x 1080 is 2,073,600 pixels, which gives 16,588,800. The
// product is taken in 64 bits, and a picture too large for the result gets UINT32_MAX instead of
// wrapping round.
uint32_t BitRate(const VideoFormat& format) {
    const uint64_t pixels = uint64_t{format.width} * format.height;
    return pixels <= UINT32_MAX / 8 ? static_cast<uint32_t>(pixels * 8) : UINT32_MAX;
}

}  // namespace

TransformEncoder::TransformEncoder(EncoderSetup setup, VideoCodec codec)
    : BaseMediaEncoder(std::move(setup)), codec(codec) {}

std::optional<Platform::EncoderSettings> TransformEncoder::SelectProfile(
    VideoCodec codec, const VideoFormat& format) {
    for (const Platform::EncoderProfile& profile : kProfiles) {
        const Platform::EncoderSettings settings{profile,
                                                 format.width,
                                                 format.height,
                                                 format.rate.numerator,
                                                 format.rate.denominator,
                                                 BitRate(format)};
        if (profile.codec == codec && Platform::VideoEncoder::Accepts(settings)) return settings;
    }
    return std::nullopt;
}

bool TransformEncoder::Begin() {
    using namespace Movie;
    const std::optional<Platform::EncoderSettings> settings = SelectProfile(codec, format);
    if (!settings) return false;

    converter.emplace(LockRender(), format.width, format.height);
    transform = Platform::VideoEncoder::Create(*settings);
    inputWanted = inputEnded = false;
    // Comes after the encoder is made, because the track's configuration is read from it. A rate
    // of 30000/1001 gives a time scale of 30000 and frames of 1001 ticks.
    streamWriter->Configure(VideoTrackFormat({
        .format = codec == VideoCodec::H264 ? "avc1"_cc : "hvc1"_cc,
        .width = static_cast<uint16_t>(format.width),
        .height = static_cast<uint16_t>(format.height),
        .timeScale = format.rate.numerator,
        .frameDuration = format.rate.denominator,
        .configuration = transform->GetConfiguration(),
    }));
    return true;
}

StepStatus TransformEncoder::EncodeNext() {
    if (!transform) return StepStatus::Done;
    if (!transform->IsAsynchronous()) return StepSynchronously();

    // The request stays noted while no frame is ready or the encoder refuses one, so that later
    // steps try again without a new event.
    if (inputWanted) inputWanted = !FeedInput();
    const std::optional<EncoderEvent> event = transform->NextEvent(kLongestStepWait);
    return event ? ProcessEvent(*event) : StepStatus::Idle;
}

// After `EndStream` there is no encoder left to close, and this reports `Closed`.
CodecEnd TransformEncoder::Finish() {
    // An encoder that was given up while it encoded is not waited for again.
    const bool closed = !transform || transform->Close();
    transform.reset();
    converter.reset();
    pending = {};
    return closed ? CodecEnd::Closed : CodecEnd::GivenUp;
}

StepStatus TransformEncoder::StepSynchronously() {
    if (DrainOutput()) return StepStatus::HandedOn;
    if (inputEnded) return EndStream();
    // The result can be ignored: the next step drains and feeds again in any case.
    FeedInput();
    return StepStatus::Idle;
}

StepStatus TransformEncoder::ProcessEvent(EncoderEvent event) {
    switch (event) {
        // A request that comes after the end of the input is dropped, so the encoder is not told
        // of the end twice.
        case EncoderEvent::NeedInput: inputWanted = !inputEnded; return StepStatus::Idle;
        case EncoderEvent::HaveOutput:
            return DrainOutput() ? StepStatus::HandedOn : StepStatus::Failed;
        case EncoderEvent::DrainComplete: return EndStream();
        default: return StepStatus::Failed;
    }
}

StepStatus TransformEncoder::EndStream() {
    transform.reset();
    streamWriter->End();
    return StepStatus::Done;
}

/// Whether a frame, or the end of the input, went in. A refused frame stays at the front.
bool TransformEncoder::FeedInput() {
    const std::shared_ptr<Render> gpu = LockRender();
    while (pending.Size() < kFramesInFlight) {
        const std::shared_ptr<ImageSample> frame = AcquireFrame();
        if (!frame) break;
        pending.Push(gpu->GetDevice(), converter->ConvertToNv12(gpu->GetDevice(), *frame));
    }

    // An empty queue means either that the provider has no frame yet or that it has ended. The end
    // is signalled only here, after the last frame in flight has gone in.
    if (pending.Size() == 0) {
        inputEnded = SourceEnded();
        if (inputEnded) transform->EndOfStream();
        return inputEnded;
    }
    // Waits for the oldest readback. The frame is popped only once it is accepted, since its
    // pixels lie in the buffer that popping frees for reuse.
    if (!transform->ProcessInput(pending.Pixels(0), pending.Time(0).count())) return false;
    pending.Pop();
    return true;
}

bool TransformEncoder::DrainOutput() {
    const std::optional<Platform::EncodedPicture> picture = transform->ProcessOutput();
    if (!picture) return false;
    streamWriter->WriteSample(picture->data, TimingOf(Microseconds(picture->time), picture->isKey));
    return true;
}

}  // namespace ZARN
