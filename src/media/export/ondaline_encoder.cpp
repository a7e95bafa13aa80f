/*
 * Encodes frames into ODHD samples on a pool of threads, with one queue that follows each frame
 * from readback to writing. New frames join `frames` at the back, the first `inFlight` entries are
 * in the pool, and the oldest leaves once its sample is written. A step writes a finished sample
 * if there is one; otherwise it submits what it can, and then reads back another frame, waits for
 * the pool or ends the track.
 */
#include "media/export/ondaline_encoder.h"

#include <string_view>

namespace ZARN {
namespace {

using namespace Codec;
using enum ODHD_Error;

constexpr int kWorkers = 4;
constexpr size_t kMostInFlight = 8;
// Counts frames not yet submitted. With those in the pool, `frames` holds 16 at most.
constexpr size_t kMostPending = 8;
constexpr uint32_t kQuality = 3;

/// The whole `stsd`. Its one entry ends in two spare bytes, and the `colr` atom follows the entry
/// rather than lying inside it: that is how readers of the format know it.
Movie::Bytes SampleDescription(uint32_t width, uint32_t height) {
    using namespace Movie;
    constexpr std::string_view kCompressor = "Ondaline HD";
    constexpr uint32_t k72Dpi = 72 << 16;

    Bytes bytes;
    const auto put = [&bytes](int size, std::initializer_list<uint32_t> values) {
        for (const uint32_t value : values) {
            for (int i = size - 1; i >= 0; --i)
                bytes.push_back(static_cast<uint8_t>(value >> 8 * i));
        }
    };
    // The sizes are written by hand and must follow any change below: 16 bytes up to the entry
    // count, 88 for the entry and 20 for `colr` make 124.
    put(4, {124, "stsd"_cc, 0, 1});
    put(4, {88, "ODHD"_cc, 0, 0});
    put(2, {1, 0});             // Version and revision.
    put(4, {"kavr"_cc, 0, 0});  // Vendor and qualities.
    put(2, {width, height});
    put(4, {k72Dpi, k72Dpi, 0});
    put(2, {1});  // Frames in a sample.
    put(1, {kCompressor.size()});
    bytes.insert(bytes.end(), kCompressor.begin(), kCompressor.end());
    // The name has a fixed field of 31 bytes after its length, so 20 zeros follow these 11
    // characters.
    bytes.resize(bytes.size() + 31 - kCompressor.size());
    put(2, {24, 0xFFFF, 0});  // Depth; no colour table.
    put(4, {20, "colr"_cc, "nclc"_cc});
    put(2, {1, 1, 1, 0});  // BT.709 primaries, transfer and matrix.
    return bytes;
}

}  // namespace

bool OndalineEncoder::CanEncode(const VideoFormat& format) {
    // The numerator is a divisor in `AcquireFrame` and becomes the track's time scale.
    return format.rate.numerator != 0 && format.rate.denominator != 0 &&
           ODHD_CanEncodeSize(format.width, format.height);
}

Movie::TrackFormat OndalineEncoder::BuildMediaType(const VideoFormat& format) {
    return {
        .handlerType = Movie::kVideoMedia,
        .handlerName = "VideoHandler",
        .sampleDescription = SampleDescription(format.width, format.height),
        .timeScale = format.rate.numerator,
        .width = static_cast<uint16_t>(format.width),
        .height = static_cast<uint16_t>(format.height),
        .frameDuration = format.rate.denominator,
    };
}

bool OndalineEncoder::Begin() {
    EncoderPool* created = nullptr;
    if (!CanEncode(format) ||
        ODHD_CreateEncoderPool(&created, kWorkers, kMostInFlight, nullptr) != Ok) {
        return false;
    }
    pool.reset(created);
    streamWriter->Configure(BuildMediaType(format));
    return ODHD_PrepareEncoderPool(created, static_cast<int>(format.width),
                                   static_cast<int>(format.height), ODHD_Fourcc("BGRa"),
                                   ODHD_EncodedFormat::Yuv422, ODHD_EncodeFlags::None,
                                   kQuality) == Ok &&
           ODHD_StartEncoderPool(created) == Ok;
}

StepStatus OndalineEncoder::EncodeNext() {
    if (const StepStatus status = WriteOldestSample(); status != StepStatus::Idle) return status;

    const bool canDraw = !SourceEnded() && Pending() < kMostPending;
    // With nothing to draw, this thread can afford to wait for a readback; otherwise it takes just
    // the frames that have arrived.
    if (!SubmitPending(!canDraw)) return StepStatus::Failed;
    if (canDraw) {
        ReadBackFrame();
    } else if (inFlight > 0) {
        if (ODHD_WaitForSample(pool.get()) != Ok) return StepStatus::Failed;
    } else {
        // The queue is empty here: the call above would have submitted a pending frame, and none
        // is in the pool. So it was the source's end, not a full queue, that ruled out drawing.
        streamWriter->End();
        return StepStatus::Done;
    }
    return StepStatus::Idle;
}

CodecEnd OndalineEncoder::Finish() {
    const bool stopped = !pool || ODHD_StopEncoderPool(pool.get()) == Ok;
    // The pool reads the pixels in place, so it has to go before `frames` is emptied.
    pool.reset();
    frames = {};
    inFlight = submitIndex = 0;
    return stopped ? CodecEnd::Closed : CodecEnd::Failed;
}

/// `Idle` while that sample is not ready.
StepStatus OndalineEncoder::WriteOldestSample() {
    uint32_t frameNumber = 0;
    SampleBuffer* taken = nullptr;
    const ODHD_Error result = ODHD_TakeEncodedSample(pool.get(), &frameNumber, &taken);
    if (result == SampleNotReady) return StepStatus::Idle;

    const auto release = [this](SampleBuffer* sample) { ODHD_ReleaseSample(pool.get(), sample); };
    // Gives the sample back on every way out, also when the writer throws.
    const std::unique_ptr<SampleBuffer, decltype(release)> sample(taken, release);
    const uint8_t* data = nullptr;
    size_t size = 0;
    if (result != Ok || ODHD_GetSampleData(taken, &data, &size) != Ok) return StepStatus::Failed;

    // The time comes from the front of the queue, which relies on the pool handing samples out in
    // the order of submission.
    streamWriter->WriteSample({data, size}, TimingOf(frames.Time(0), true));
    frames.Pop();
    --inFlight;
    return StepStatus::HandedOn;
}

/// Submits the frames that have arrived or, with `wait`, all that the pool has room for.
bool OndalineEncoder::SubmitPending(bool wait) {
    const ptrdiff_t pitch = ptrdiff_t{4} * format.width;
    // `inFlight` is also the index of the first pending frame. With 10 frames and 6 in the pool,
    // entries 6 and 7 are submitted, and the limit of 8 leaves two pending.
    for (; Pending() > 0 && inFlight < kMostInFlight; ++inFlight) {
        if (!wait && !frames.IsReady(inFlight)) break;
        const uint8_t* pixels = frames.Pixels(inFlight).data();
        if (ODHD_SubmitFrame(pool.get(), submitIndex++, pixels, pitch) != Ok) return false;
    }
    return true;
}

void OndalineEncoder::ReadBackFrame() {
    // Null while the source is loading or at its end; the step then stays idle and nothing is
    // queued.
    if (const std::shared_ptr<ImageSample> frame = AcquireFrame()) {
        frames.Push(LockRender()->GetDevice(), *frame);
    }
}

}  // namespace ZARN
