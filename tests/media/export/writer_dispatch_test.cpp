// How an export ends when its scene never gives a picture.

#include "media/export/writer_dispatch.h"

#include <filesystem>

#include <gmock/gmock.h>

#include "support/event_log.h"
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

TEST(WriterDispatch, LeavesTheTargetAsItWasWithoutAPicture) {
    const struct {
        ObjectState scene;
        ResultCode stop;
    } cases[] = {
        {ObjectState::Completed, ResultCode::FinalisationFailed},  // finished, with nothing
        {ObjectState::Loading, ResultCode::Success},               // stopped before the first
    };
    const auto render = std::make_shared<Render>();
    const Bytes oldMovie = {1, 2, 3};
    for (const auto& c : cases) {
        WriteFile("out.mp4", oldMovie);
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
    }
}

}  // namespace
}  // namespace ZARN
