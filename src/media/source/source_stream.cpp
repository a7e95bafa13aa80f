/*
 * Decodes ahead on a worker thread into a bounded queue, from which the pulling thread moves
 * pictures into current as their time comes. One mutex guards the queue, current and the flags;
 * roomMade wakes the worker and decoderAdvanced the puller. GetState chooses the picture, and
 * GetSample then hands it out. In real time the time asked for is first capped by the Lockstep,
 * whose own mutex is taken while the stream's is held, never the other way round.
 */
#include "media/source/source_stream.h"

#include <algorithm>
#include <utility>

#include "pipeline/image_sample.h"

namespace ZARN {
namespace {

bool IsStill(const AssetSample& picture) {
    return picture.duration < Microseconds::zero();
}

}  // namespace

size_t Lockstep::Join() {
    const std::lock_guard lock(mutex);
    members.emplace_back();
    return members.size() - 1;
}

void Lockstep::NoteDecoded(size_t member, Microseconds time) {
    const std::lock_guard lock(mutex);
    members[member].decoded = time;
}

// A member that asks a second time begins a new round, and only then is the horizon worked out
// again. With members at 40000us and 33000us both get 33000us, even when the slower one decodes
// more between the two questions.
Microseconds Lockstep::Horizon(size_t member) {
    const std::lock_guard lock(mutex);
    const bool beginsRound = members[member].hasAsked;
    if (beginsRound) {
        horizon = std::ranges::min(members, {}, &Member::decoded).decoded;
        for (Member& each : members) each.hasAsked = false;
    }
    members[member].hasAsked = true;
    return horizon;
}

// The thread starts in the initialiser list, so it must stay the last member declared:
// DecodeThread uses the others at once.
MediaSourceStream::MediaSourceStream(std::unique_ptr<BaseMediaDecoder> decoder, Pacing pacing,
                                     std::shared_ptr<Lockstep> lockstep)
    : decoder(std::move(decoder)),
      pacing(pacing),
      lockstep(std::move(lockstep)),
      member(this->lockstep->Join()),
      thread([this] { DecodeThread(); }) {}

MediaSourceStream::~MediaSourceStream() {
    {
        const std::lock_guard lock(mutex);
        // Set under the mutex, or the worker could test its condition, miss the notification and
        // sleep for ever.
        stopping = true;
    }
    roomMade.notify_all();
    thread.join();
}

ObjectState MediaSourceStream::GetState(Microseconds time) {
    const std::unique_ptr<std::ostringstream> line = logFactory ? logFactory() : nullptr;
    std::ostream nowhere(nullptr);
    std::ostream& log = line ? *line : nowhere;
    log << "Update to " << time.count() << "us - ";

    std::unique_lock lock(mutex);
    if (current && !queue.empty()) {
        log << "Current Frame is at " << current->time.count() << "us until "
            << (current->time + current->duration).count() << "us - ";
        if (!ShouldAdvance(time)) log << "No Change to Current Frame";
    }
    if (pacing == Pacing::RealTime) {
        Advance(std::min(time, lockstep->Horizon(member)), log);
    } else {
        // Only a later picture, or the end, shows that the current one is the right one.
        do {
            // Taking pictures can empty the queue again. With 0 and 33 queued and a time of 40
            // both are taken, and the loop waits for the picture after 33.
            decoderAdvanced.wait(lock, [this] { return !queue.empty() || ended || failure; });
            Advance(time, log);
        } while (queue.empty() && !ended && !failure);
    }
    const ObjectState state = Assess(time, log);
    log << '\n';
    return state;
}

std::shared_ptr<AssetSample> MediaSourceStream::GetSample() {
    const std::lock_guard lock(mutex);
    changed = false;
    if (const auto image = AsImage(current)) image->SetMediaSample(nullptr);
    return current;
}

bool MediaSourceStream::ShouldAdvance(Microseconds time) const {
    return !queue.empty() && (!current || queue.front()->time <= time);
}

void MediaSourceStream::Advance(Microseconds time, std::ostream& log) {
    while (ShouldAdvance(time)) {
        if (current) {
            log << "Discarding Frame At " << current->time.count() << "us";
            // The picture that GetSample handed out goes back for reuse here, so its taker must be
            // done with it before the next GetState.
            decoder->Recycle(std::move(current));
        }
        current = std::move(queue.front());
        queue.pop_front();
        changed = true;
        roomMade.notify_all();
    }
}

ObjectState MediaSourceStream::Assess(Microseconds time, std::ostream& log) {
    if (current && IsStill(*current) && pacing == Pacing::RealTime) return ObjectState::Changed;

    // The flag starts true, so the first wait is logged as loading; a shortage counts as an
    // underrun only when the answer before was not Loading.
    const bool wasLoading = std::exchange(loading, false);
    const ObjectState news = changed ? ObjectState::Changed : ObjectState::None;
    if (!queue.empty()) return news;
    if (ended) {
        log << "End of Stream";
        return news | ObjectState::Completed;
    }
    if (changed || (current && time < current->time + current->duration)) return news;
    if (failure) {
        log << '\n';
        std::rethrow_exception(failure);
    }
    log << (wasLoading ? "Source Still Loading" : "Source Buffer Underrun");
    loading = true;
    return ObjectState::Loading;
}

void MediaSourceStream::DecodeThread() {
    try {
        while (WaitForRoom()) {
            std::shared_ptr<AssetSample> picture = decoder->Decode();
            const bool isLast = decoder->HasEnded() || (picture && IsStill(*picture));
            Enqueue(std::move(picture), isLast);
        }
    } catch (...) {
        const std::lock_guard lock(mutex);
        // Kept for the pulling thread, as an exception that left this one would end the program.
        failure = std::current_exception();
        decoderAdvanced.notify_all();
    }
}

/// False when there is nothing more to do.
bool MediaSourceStream::WaitForRoom() {
    std::unique_lock lock(mutex);
    roomMade.wait(lock, [this] { return stopping || ended || queue.size() < kQueueLength; });
    return !stopping && !ended;
}

void MediaSourceStream::Enqueue(std::shared_ptr<AssetSample> picture, bool isLast) {
    const std::lock_guard lock(mutex);
    // No picture does not mean the end: the codec may need more input, or the picture was one to
    // leave out.
    if (picture) {
        lockstep->NoteDecoded(member, picture->time);
        queue.push_back(std::move(picture));
    }
    ended = isLast;
    decoderAdvanced.notify_all();
}

std::shared_ptr<AssetSample> CompressedMediaSourceStream::GetSample() {
    if (auto sample = reader->ReadSample()) return sample;
    auto end = std::make_shared<EncodedSample>();
    end->endOfStream = true;
    return end;
}

}  // namespace ZARN
