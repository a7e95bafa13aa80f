// How an export ends when its scene never gives a picture.

#include "media/export/writer_dispatch.h"

#include <filesystem>

#include <gmock/gmock.h>

#include "pipeline/encoded_sample.h"
#include "support/event_log.h"
#include "support/file_size_limit.h"
#include "support/files.h"

namespace ZARN {
namespace {

using namespace Testing;

/// A scene that has either shown all it has, or is still loading, before its first picture.
class PicturelessScene final : public AssetProvider {
public:
    explicit PicturelessScene(ObjectState state) : state(state) {}
    ObjectState GetState(Microseconds) override { return state; }
    std::shared_ptr<AssetSample> GetSample() override { return nullptr; }

private:
    ObjectState state;
};

/// Sound that never ends, in samples of 4 KiB.
class EndlessSound final : public AssetProvider {
public:
    std::shared_ptr<const MediaType> GetMediaType() const override {
        auto type = std::make_shared<MediaType>();
        type->subtype = MediaSubtype::Aac;
        type->handlerName = "SoundHandler";
        type->timeScale = 48000;
        // Written as it is; no reader sees it.
        type->sampleDescription = {0, 0, 0, 16, 's', 't', 's', 'd', 0, 0, 0, 0, 0, 0, 0, 0};
        return type;
    }
    ObjectState GetState(Microseconds) override { return ObjectState::Changed; }
    std::shared_ptr<AssetSample> GetSample() override {
        auto sample = std::make_shared<EncodedSample>();
        sample->data.assign(4096, 7);
        sample->timeTicks = 1024 * next++;
        sample->durationTicks = 1024;
        return sample;
    }

private:
    int64_t next = 0;
};

TEST(WriterDispatch, LeavesTheTargetAsItWasWithoutAPicture) {
    const struct {
        ObjectState scene;
        ResultCode stop;
        /// Whether an earlier export left a whole movie at the side path that this one takes over
        /// and never writes.
        bool leftover;
    } cases[] = {
        {ObjectState::Completed, ResultCode::FinalisationFailed, false},  // finished, with nothing
        {ObjectState::Loading, ResultCode::Success, false},  // stopped before the first
        {ObjectState::Completed, ResultCode::FinalisationFailed, true},
        {ObjectState::Loading, ResultCode::Success, true},
    };
    const auto render = std::make_shared<Render>();
    const Bytes oldMovie = {1, 2, 3};
    const Bytes leftover(700, 9);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.leftover ? "over a leftover" : "without a leftover");
        WriteFile("out.mp4", oldMovie);
        std::filesystem::remove("out.mp4.remux.tmp");
        if (c.leftover) WriteFile("out.mp4.remux.tmp", leftover);
        EventLog events;
        MediaWriterDispatch dispatch(render);
        ASSERT_TRUE(dispatch.Open(u"out.mp4"));
        dispatch.SetSize(256, 128);
        dispatch.frameRate = {30, 1};
        dispatch.onFinished = [&] { events.Add("finished"); };
        dispatch.CreateInputStream(StreamType::Video, false)
            ->Connect(std::make_shared<PicturelessScene>(c.scene));
        ASSERT_EQ(dispatch.Start(), ResultCode::Success);
        if (c.scene == ObjectState::Completed) {
            ASSERT_TRUE(events.WaitFor("finished"));
        }

        EXPECT_EQ(dispatch.Stop(), c.stop);
        EXPECT_EQ(ReadFile("out.mp4"), oldMovie);
        EXPECT_FALSE(std::filesystem::exists("out.mp4.tmp"));
        // Let go as it was, for the next export to take over.
        if (c.leftover) {
            ASSERT_TRUE(std::filesystem::exists("out.mp4.remux.tmp")) << "the leftover is gone";
            EXPECT_EQ(ReadFile("out.mp4.remux.tmp"), leftover);
        }
    }
}

TEST(WriterDispatch, LetsALeftoverGoWhenStoppedAfterAFailureThatWasNotUndone) {
    // As when the host's stop drops the undo that the failure queued: the stop comes first.
    const Bytes oldMovie = {1, 2, 3};
    const Bytes leftover(700, 9);
    WriteFile("out.mp4", oldMovie);
    WriteFile("out.mp4.remux.tmp", leftover);
    EventLog events;
    const auto render = std::make_shared<Render>();
    MediaWriterDispatch dispatch(render);
    ASSERT_TRUE(dispatch.Open(u"out.mp4"));
    dispatch.SetSize(256, 128);
    dispatch.frameRate = {30, 1};
    dispatch.onFailed = [&](ResultCode code) {
        events.Add("failed " + std::to_string(static_cast<uint32_t>(code)));
    };
    dispatch.CreateInputStream(StreamType::Audio, true)->Connect(std::make_shared<EndlessSound>());
    ASSERT_EQ(dispatch.Start(), ResultCode::Success);
    {
        const FileSizeLimit fullDisk(64 << 10);
        ASSERT_TRUE(events.WaitFor("failed 5"));
        // The failure was reported already, and the movie is discarded.
        EXPECT_EQ(dispatch.Stop(), ResultCode::Success);
    }
    EXPECT_EQ(ReadFile("out.mp4"), oldMovie);
    EXPECT_FALSE(std::filesystem::exists("out.mp4.tmp"));
    ASSERT_TRUE(std::filesystem::exists("out.mp4.remux.tmp")) << "the leftover is gone";
    EXPECT_EQ(ReadFile("out.mp4.remux.tmp"), leftover);
    EXPECT_THAT(events.Events(), testing::ElementsAre("failed 5"));
}

}  // namespace
}  // namespace ZARN
