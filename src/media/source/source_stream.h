// The providers through which the rest of the engine pulls a source's streams.
#pragma once

#include <condition_variable>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>
#include <sstream>
#include <thread>
#include <vector>

#include "media/source/interfaces.h"

namespace ZARN {

/// What a stream does when it is asked for a picture that has not been decoded yet.
enum class Pacing {
    RealTime,    ///< Shows the newest that it has, and answers `Loading` once that has been taken.
    EveryFrame,  ///< Waits for it, so the answer depends on the time alone and is never `Loading`.
};

/// Keeps real-time streams that are drawn together on the same frame, by holding all of them back
/// to what the slowest has decoded. They must be asked in turn. Any thread may use it.
class Lockstep {
public:
    /// Returns the new member's number.
    size_t Join();
    void NoteDecoded(size_t member, Microseconds time);
    /// The latest time that `member` may show. It is the same for all in one round of questions.
    Microseconds Horizon(size_t member);

private:
    struct Member {
        Microseconds decoded = Microseconds::min();
        bool hasAsked = true;
    };

    std::mutex mutex;
    std::vector<Member> members;
    Microseconds horizon = Microseconds::min();
};

/// Makes one line of the decode log, which is written when it is destroyed.
using SyncLogFactory = std::function<std::unique_ptr<std::ostringstream>()>;

/// Decodes ahead on a thread of its own, and shows the newest picture whose time has come. The
/// first picture is shown whatever its time. One thread at a time may pull from it.
///
/// A picture without a duration is a still. In real time it is `Changed` for ever; otherwise it is
/// the only frame.
class MediaSourceStream final : public AssetProvider {
public:
    static constexpr size_t kQueueLength = 8;

    /// `lockstep` applies in real time only.
    MediaSourceStream(std::unique_ptr<BaseMediaDecoder> decoder, Pacing pacing,
                      std::shared_ptr<Lockstep> lockstep = std::make_shared<Lockstep>());
    ~MediaSourceStream() override;

    void SetLogFactory(SyncLogFactory factory) { logFactory = std::move(factory); }

    /// `Changed` stays until the picture is taken. `Completed` comes with the last picture, or in
    /// real time possibly after it. When the pictures before a failure are used up, this throws
    /// what the decoder threw.
    ObjectState GetState(Microseconds time) override;
    /// Null before the first picture.
    std::shared_ptr<AssetSample> GetSample() override;

private:
    void DecodeThread();
    bool WaitForRoom();
    void Enqueue(std::shared_ptr<AssetSample> picture, bool isLast);

    // With `mutex` held.
    bool ShouldAdvance(Microseconds time) const;
    void Advance(Microseconds time, std::ostream& log);
    ObjectState Assess(Microseconds time, std::ostream& log);

    const std::unique_ptr<BaseMediaDecoder> decoder;
    const Pacing pacing;
    const std::shared_ptr<Lockstep> lockstep;
    const size_t member;
    SyncLogFactory logFactory;

    std::mutex mutex;
    std::condition_variable roomMade;
    std::condition_variable decoderAdvanced;
    std::deque<std::shared_ptr<AssetSample>> queue;
    std::shared_ptr<AssetSample> current;
    std::exception_ptr failure;
    bool changed = false;
    bool loading = true;
    bool ended = false;
    bool stopping = false;

    std::thread thread;
};

/// Hands a stream's encoded samples on unchanged, one for each `GetSample`, whatever the time.
class CompressedMediaSourceStream final : public AssetProvider {
public:
    explicit CompressedMediaSourceStream(std::shared_ptr<BaseMediaStreamReader> reader)
        : reader(std::move(reader)) {}

    std::shared_ptr<const MediaType> GetMediaType() const override {
        return reader->GetMediaType();
    }
    ObjectState GetState(Microseconds /*time*/) override { return ObjectState::Changed; }
    /// An `EncodedSample`; after the last, one without data that has `endOfStream` set. Throws
    /// `FileCorruptedException`.
    std::shared_ptr<AssetSample> GetSample() override;

private:
    std::shared_ptr<BaseMediaStreamReader> reader;
};

}  // namespace ZARN
