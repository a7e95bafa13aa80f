/*
 * Drives a MediaSourceStream with a decoder that only moves when the test permits it, so what is
 * queued at each GetState call does not depend on timing. Test and decoder meet in one event log:
 * the decoder adds "asked" and waits, the test adds "allow", and recycled samples are logged too.
 * GetState picks the frame for a time, and GetSample is called after it to fetch that frame.
 */
#include "media/source/source_stream.h"

#include <gtest/gtest.h>

#include "pipeline/exception.h"
#include "support/event_log.h"

namespace ZARN {
namespace {

using enum ObjectState;

constexpr Microseconds kFrame{1000};

/// Delivers frame n only once "allow" has happened more than n times, and tells when it gets there.
class GatedDecoder final : public BaseMediaDecoder {
public:
    GatedDecoder(Testing::EventLog& log, int frames, bool fails)
        : log(log), frames(frames), fails(fails) {}

    void Open(std::shared_ptr<BaseMediaStreamReader>) override {}
    void Seek(Microseconds) override {}
    void Recycle(std::shared_ptr<AssetSample>) override { log.Add("recycled"); }

    std::shared_ptr<AssetSample> Decode() override {
        log.Add("asked");
        EXPECT_TRUE(log.WaitFor("allow", next + 1));
        // The call after the last frame needs a permit too, and it either throws or returns null
        // with ended set, so a source of 1 frame uses 2 permits.
        if (next == frames && fails) throw FileCorruptedException(u"source");
        ended = next == frames;
        if (ended) return nullptr;
        auto picture = std::make_shared<AssetSample>(SampleKind::Encoded);
        picture->time = next++ * kFrame;
        picture->duration = kFrame;
        return picture;
    }

private:
    Testing::EventLog& log;
    int frames;
    bool fails;
    int next = 0;
};

struct GatedStream {
    GatedStream(Pacing pacing, int frames, bool fails = false,
                std::shared_ptr<Lockstep> lockstep = std::make_shared<Lockstep>())
        : frames(frames),
          stream(std::make_unique<GatedDecoder>(log, frames, fails), pacing, std::move(lockstep)) {}
    // This body runs before the members are destroyed, so a decoder still waiting for a permit is
    // let go before the stream is torn down.
    ~GatedStream() { Allow(frames + 1); }

    void Allow(int count) {
        while (count-- > 0) log.Add("allow");
    }

    /// Returns when they are in the queue.
    void Decode(int count) {
        Allow(count);
        decoded += count;
        // Request n + 1 comes only after frame n was returned: after Decode(4) the fifth "asked"
        // shows that frames 0 to 3 were handed over.
        ASSERT_TRUE(log.WaitFor("asked", decoded + 1));
    }

    int64_t TakeFrame() { return stream.GetSample()->time / kFrame; }

    // Must stay above stream, because the decoder inside it keeps a reference to the log and may
    // use it until the stream is gone.
    Testing::EventLog log;
    int frames;
    int decoded = 0;
    MediaSourceStream stream;
};

TEST(SourceStream, InRealTimeShowsTheNewestFrameWhoseTimeHasCome) {
    GatedStream source(Pacing::RealTime, 20);
    EXPECT_EQ(source.stream.GetState({}), Loading);
    source.Decode(4);
    EXPECT_EQ(source.stream.GetState(-kFrame), Changed);
    EXPECT_EQ(source.TakeFrame(), 0);
    // Frame 1 is due at 1000, so at 500 frame 0 is still the right one.
    EXPECT_EQ(source.stream.GetState(kFrame / 2), None);

    // The dual-lens graph asks twice, and must not be told to wait for a frame that is there.
    EXPECT_EQ(source.stream.GetState(10 * kFrame), Changed);
    EXPECT_EQ(source.stream.GetState(10 * kFrame), Changed);
    EXPECT_EQ(source.TakeFrame(), 3);
    // Frame 0 was replaced, and frames 1 and 2 were passed over without being shown.
    EXPECT_EQ(std::ranges::count(source.log.Events(), "recycled"), 3);
    EXPECT_EQ(source.stream.GetState(10 * kFrame), Loading);
}

TEST(SourceStream, InRealTimeWaitsForItsSlowerPartner) {
    const auto lockstep = std::make_shared<Lockstep>();
    GatedStream slow(Pacing::RealTime, 20, false, lockstep);
    GatedStream fast(Pacing::RealTime, 20, false, lockstep);
    slow.Decode(3);
    fast.Decode(7);
    slow.stream.GetState(10 * kFrame);
    slow.Decode(2);
    fast.stream.GetState(10 * kFrame);
    // Both give frame 2, the newest the slow stream had when it was first asked. Its later frames
    // 3 and 4 and the fast stream's frames up to 6 change nothing for this time.
    EXPECT_EQ(slow.TakeFrame(), 2);
    EXPECT_EQ(fast.TakeFrame(), 2);
}

TEST(SourceStream, ForAnExportGivesExactlyTheFrameAskedForHoweverSlowTheDecoder) {
    GatedStream source(Pacing::EveryFrame, 41);
    // Declared after source, so it is joined while the log still exists. It permits a frame only
    // once it is requested, which leaves GetState to wait for the decoder.
    const std::jthread feeder([&] {
        for (int frame = 0; frame <= 41 && source.log.WaitFor("asked", frame + 1); ++frame)
            source.Allow(1);
    });
    // Some steps are longer than the queue.
    for (const int frame : {0, 1, 2, 20, 21, 39, 40}) {
        EXPECT_EQ(source.stream.GetState(frame * kFrame),
                  frame == 40 ? Changed | Completed : Changed);
        EXPECT_EQ(source.TakeFrame(), frame);
    }
    EXPECT_EQ(source.stream.GetState(41 * kFrame), Completed);
    // These are 41 frames and the one call that reports the end.
    EXPECT_EQ(std::ranges::count(source.log.Events(), "asked"), 42);
}

TEST(SourceStream, ThrowsAFailureAfterTheFramesBeforeIt) {
    GatedStream source(Pacing::EveryFrame, 1, true);
    source.Allow(2);
    EXPECT_EQ(source.stream.GetState({}), Changed);
    EXPECT_EQ(source.TakeFrame(), 0);
    EXPECT_THROW(source.stream.GetState(kFrame), FileCorruptedException);
}

}  // namespace
}  // namespace ZARN
