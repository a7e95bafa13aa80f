/*
 * Runs an output track on a thread of its own, one short step at a time. `Start`, `Pause` and
 * `Stop` set a state under `lock`, and the thread looks at it between steps, so a change takes
 * effect once the current step returns. One kind of stream links a provider to an encoder through
 * callbacks; the other copies samples that are already encoded.
 */
#include "media/export/output_stream.h"

#include <utility>

#include "pipeline/exception.h"

namespace ZARN {

void BaseMediaOutputStream::Prepare() {
    // A failed `Begin` leaves `begun` false, so `Stop` will not call `End` for it.
    if (!begun && !Begin()) throw ServiceUnavailableException(u"Stream");
    begun = true;
}

void BaseMediaOutputStream::Start() {
    SetState(StreamState::Running);
    // After a pause the thread still exists, and the new state is enough to wake it.
    if (thread.joinable()) return;
    thread = std::thread([this] {
        // An exception that left the thread's function would terminate the process, so it becomes
        // a code for `onFailed`.
        const ResultCode result = CatchAsCode([this] { Run(); });
        if (Failed(result) && onFailed) onFailed(result);
    });
}

void BaseMediaOutputStream::Pause() {
    SetState(StreamState::Paused);
}

void BaseMediaOutputStream::Stop() {
    // The thread must be gone before `End` releases what a step uses. Clearing `begun` makes a
    // second `Stop` skip `End`.
    Join();
    if (!std::exchange(begun, false)) return;
    switch (End()) {
        case CodecEnd::Closed: return;
        case CodecEnd::GivenUp:
            if (onFailed) onFailed(ResultCode::ServiceUnavailable);
            return;
        case CodecEnd::Failed: break;
    }
    throw ServiceUnavailableException(u"Stream");
}

void BaseMediaOutputStream::Join() {
    SetState(StreamState::Stopped);
    // A thread cannot join itself, so an `onFailed` that runs on this thread must not call `Stop`.
    if (thread.joinable()) thread.join();
}

void BaseMediaOutputStream::Run() {
    while (AwaitRunning()) {
        const StepStatus status = Step();
        if (status == StepStatus::Failed) throw ServiceUnavailableException(u"Stream");
        if (status == StepStatus::Done) {
            const std::lock_guard guard(lock);
            // The thread parks instead of ending. Another thread may have changed the state during
            // the step, and overwriting `Stopped` would leave `Join` waiting for ever.
            if (state == StreamState::Running) state = StreamState::Paused;
        }
    }
}

/// False once the stream has been stopped.
bool BaseMediaOutputStream::AwaitRunning() {
    std::unique_lock guard(lock);
    wake.wait(guard, [this] { return state != StreamState::Paused; });
    return state == StreamState::Running;
}

void BaseMediaOutputStream::SetState(StreamState next) {
    const std::lock_guard guard(lock);
    state = next;
    wake.notify_all();
}

MediaOutputStream::MediaOutputStream(std::unique_ptr<BaseMediaEncoder> newEncoder)
    : encoder(std::move(newEncoder)) {
    // Both callbacks hold `this`, so the stream must stay at its address while the encoder is in
    // use.
    encoder->renderInto = [this](const auto& target) { return RenderInto(target); };
    encoder->getSample = [this] { return GetSample(); };
}

ObjectState MediaOutputStream::RenderInto(const std::shared_ptr<AssetSample>& target) {
    // Makes the encoder ask again later, where `Completed` would end the track.
    if (!provider) return ObjectState::Loading;
    provider->SetSample(target);
    return provider->GetState(target->time);
}

std::shared_ptr<AssetSample> MediaOutputStream::GetSample() {
    return provider ? provider->GetSample() : nullptr;
}

CompressedMediaOutputStream::CompressedMediaOutputStream(
    std::shared_ptr<BaseMediaStreamWriter> streamWriter)
    : streamWriter(std::move(streamWriter)) {}

bool CompressedMediaOutputStream::Begin() {
    const std::shared_ptr<const MediaType> type = provider ? provider->GetMediaType() : nullptr;
    if (!type) return false;
    streamWriter->Configure({.handlerType = Movie::kSoundMedia,
                             .handlerName = type->handlerName,
                             .sampleDescription = type->sampleDescription,
                             .timeScale = type->timeScale});
    return true;
}

StepStatus CompressedMediaOutputStream::Step() {
    // A sample whose turn has not come stays in `waiting` for the next step, so the provider is
    // not asked for another until it is written.
    if (!waiting) waiting = std::dynamic_pointer_cast<EncodedSample>(provider->GetSample());
    if (!waiting) return StepStatus::Idle;
    if (waiting->data.empty() && waiting->endOfStream) {
        streamWriter->End();
        return StepStatus::Done;
    }

    // The short limit returns control to `Run`, which can then notice a pause or stop.
    if (!streamWriter->AwaitTurn(waiting->timeTicks, kLongestStepWait)) return StepStatus::Idle;
    streamWriter->WriteSample(waiting->data,
                              {waiting->timeTicks, waiting->durationTicks, waiting->isSync});
    waiting.reset();
    return StepStatus::HandedOn;
}

}  // namespace ZARN
