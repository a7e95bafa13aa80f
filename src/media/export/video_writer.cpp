/*
 * Gathers the tracks of an export into one movie file. Each stream gets a receiver that notes its
 * format and passes its samples to the shared muxer under its track index. Streams must be created
 * and configured before `Begin`, which adds the tracks with the formats they have then. How far
 * each track has come is kept under `lock`; it drives the callbacks and holds copied tracks back
 * until the encoded ones catch up.
 */
#include "media/export/video_writer.h"

#include <algorithm>
#include <utility>

#include "pipeline/exception.h"
#include "platform/os/unicode.h"

namespace ZARN {
namespace {

// Callers see a muxer's failure as the pipeline's own exception; other exceptions pass through
// unchanged.
template <typename Action>
void UseMuxer(Action action) {
    try {
        action();
    } catch (const Movie::MovieError&) {
        throw ServiceUnavailableException(u"Sink Writer");
    }
}

}  // namespace

// Refers to its owner without keeping it alive, so it must not be used after the `VideoWriter` is
// gone.
class VideoWriter::SinkReceiver final : public BaseMediaStreamWriter {
public:
    SinkReceiver(VideoWriter& owner, size_t streamIndex) : owner(owner), streamIndex(streamIndex) {}

    void Configure(const Movie::TrackFormat& format) override {
        owner.tracks[streamIndex].format = format;
    }

    void WriteSample(std::span<const uint8_t> bytes, const Movie::SampleTiming& timing) override {
        owner.WriteSample(streamIndex, bytes, timing);
    }

    void End() override { owner.EndTrack(streamIndex); }

    bool AwaitTurn(int64_t ticks, std::chrono::milliseconds limit) override {
        const Microseconds time = owner.tracks[streamIndex].format.ToMicroseconds(ticks);
        return owner.AwaitEncodedTracks(time, limit);
    }

private:
    VideoWriter& owner;
    size_t streamIndex;
};

std::shared_ptr<BaseMediaStreamWriter> VideoWriter::CreateStreamWriter(StreamType /*type*/,
                                                                       bool compressed) {
    tracks.push_back({.copied = compressed});
    return std::make_shared<SinkReceiver>(*this, tracks.size() - 1);
}

void VideoWriter::Begin(Platform::File file) {
    try {
        muxer = std::make_unique<Movie::Muxer>(std::move(file));
    } catch (const Movie::MovieError&) {
        throw FileNotFoundException(ToUtf16(path.string()));
    }
    // The order matters, as samples are later written under the index that a track has in
    // `tracks`.
    for (const Track& track : tracks) UseMuxer([&] { muxer->AddTrack(track.format); });
}

void VideoWriter::Finalize() {
    UseMuxer([this] { Opened().Finish(); });
}

bool VideoWriter::HasPictures() const {
    const std::lock_guard guard(lock);
    return std::ranges::any_of(tracks, [](const Track& t) { return t.written && !t.copied; });
}

void VideoWriter::WriteSample(size_t track, std::span<const uint8_t> bytes,
                              const Movie::SampleTiming& timing) {
    UseMuxer([&] { Opened().WriteSample(track, bytes, timing); });
    ReportProgress(track, tracks[track].format.ToMicroseconds(timing.presentationTime));
}

void VideoWriter::ReportProgress(size_t track, Microseconds time) {
    // Reported under the lock, so that the positions of several threads never go backwards.
    const std::lock_guard guard(lock);
    tracks[track].written = true;
    // Samples may arrive out of presentation order, so an earlier time must not pull the track
    // back.
    tracks[track].latest = std::max(tracks[track].latest, time);
    advanced.notify_all();

    Microseconds position{0};
    for (const Track& each : tracks) position += each.latest;
    // The mean over the tracks: one at 4 s and one at 2 s report 3 s. The callback runs with
    // `lock` held, so a slow one holds up the other tracks.
    if (onProgress) onProgress(position / std::ssize(tracks), duration);
}

void VideoWriter::EndTrack(size_t track) {
    const std::lock_guard guard(lock);
    // A repeated end changes nothing, so `onFinished` is not called again for it.
    if (std::exchange(tracks[track].ended, true)) return;
    advanced.notify_all();
    if (onFinished && std::ranges::all_of(tracks, &Track::ended)) onFinished();
}

Movie::Muxer& VideoWriter::Opened() const {
    // An encoder that is stopped after a start that failed may still hand on what it holds.
    if (!muxer) throw ServiceUnavailableException(u"Sink Writer");
    return *muxer;
}

bool VideoWriter::AwaitEncodedTracks(Microseconds time, std::chrono::milliseconds limit) {
    const auto hasReached = [time](const Track& t) {
        // Copied tracks do not wait for each other, and an ended track counts as having arrived,
        // or sound that outlasts the pictures would never get its turn.
        return t.copied || t.ended || t.latest >= time;
    };
    std::unique_lock guard(lock);
    // False when the limit passes first, so the caller can try again.
    return advanced.wait_for(guard, limit, [&] { return std::ranges::all_of(tracks, hasReached); });
}

}  // namespace ZARN
