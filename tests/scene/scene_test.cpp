/*
 * Drives a scene the way a host does: ask GetState what has changed, then take the picture from
 * GetSample. The tests set the states of the streams by hand, count the frames drawn and compare
 * downloaded pictures, so that they cover both the decision to draw and what is drawn. Others
 * provoke failures of the device, of shader files and of images, and check what still works
 * afterwards.
 */
#include "scene/scene.h"

#include <sstream>

#include <gmock/gmock.h>

#include "pipeline/exception.h"
#include "support/drawing/drawing.h"
#include "support/klv/klv_builder.h"

namespace ZARN {
namespace {

using namespace Testing;
using enum ObjectState;

class SceneTest : public testing::Test {
protected:
    Stage MakeStage(Layout layout) { return {render, Camera360(layout, 18).Film(), {32, 16}}; }

    // Each test has a fixture and so a device of its own; what one test leaves bound cannot reach
    // the next.
    std::shared_ptr<Render> render = std::make_shared<Render>();
};

TEST_F(SceneTest, DrawsTheLastFrameOnceAndThenCompletes) {
    Stage stage = MakeStage(Layout::Split);
    const auto answer = [&](ObjectState first, ObjectState second) {
        stage.streams[0]->state = first;
        stage.streams[1]->state = second;
        return stage.scene.GetState({});
    };

    // One loading stream holds back the whole scene, and GetSample then draws nothing. The first
    // stream reports its change only in this call, yet the picture due after the next one has to
    // include it.
    EXPECT_EQ(answer(Changed, Loading), Loading);
    stage.scene.GetSample();
    EXPECT_EQ(stage.root->GetFramesDrawn(), 0);
    EXPECT_EQ(answer(None, Changed), Changed | Moved);
    EXPECT_FALSE(stage.scene.GetSample()->endOfStream);
    // The drawn frame has used up the changes, so with no new ones there is nothing to do.
    EXPECT_EQ(answer(None, None), None);

    EXPECT_EQ(answer(Changed | Completed, Loading), Loading);
    // The first stream has ended, but its last frame is still to be drawn: the answer is Changed
    // without Completed, and the end is told by the sample's endOfStream instead.
    EXPECT_EQ(answer(Changed | Completed, Changed), Changed);
    EXPECT_TRUE(stage.scene.GetSample()->endOfStream);
    // After that the end wins over a change in the other stream. Of the calls to GetSample only
    // the second and the third have drawn, hence the count of 2.
    EXPECT_EQ(answer(Completed, Changed), Completed);
    EXPECT_TRUE(stage.scene.GetSample()->endOfStream);
    EXPECT_EQ(stage.root->GetFramesDrawn(), 2);
}

TEST_F(SceneTest, CompletesWithoutDrawingWhenTheEndComesAfterTheLastFrame) {
    Stage stage = MakeStage(Layout::Standard);
    const Picture drawn = stage.Draw();
    stage.streams[0]->state = Completed;
    // The end arrives without a new frame, so the picture already in the target has to stay as it
    // is, with no second drawing.
    EXPECT_EQ(stage.scene.GetState({}), Completed);
    EXPECT_TRUE(stage.scene.GetSample()->endOfStream);
    EXPECT_EQ(stage.root->GetFramesDrawn(), 1);
    EXPECT_EQ(Download(*render, *stage.target), drawn);
}

TEST_F(SceneTest, TheHostsFlagsChooseWhatIsUndone) {
    // The camera has turned aside, in a world whose axes are not level.
    const Rotation turn = Rotation::About(kDown, 40);
    const Rotation tilt = Rotation::About(kForward, 20);
    const Direction down = (turn * tilt)(kDown);
    // All 30 frames are alike, so the result depends neither on the frame that is looked up nor on
    // any smoothing between them.
    const std::vector<FrameTelemetry> frames(
        30, {.cori = {turn.w, turn.x, turn.y, turn.z}, .grav = {down.x, down.y, down.z}});
    WriteFile("a.mp4", OrientationMovie(frames).Build());

    Stage stage(render, Camera360(Layout::Split, 96).Film(turn * tilt), {128, 64});
    const auto shows = [&](const Rotation& left) {
        // Resampling keeps the pictures from being equal byte for byte; 40 dB accepts that but not
        // a wrong rotation.
        return Psnr(stage.Draw(), Equirectangular(128, 64, left)) >= 40;
    };
    // Each case pairs the flags with the rotation still visible. 2 takes away the turn and leaves
    // the tilt, 6 takes away both, and 1 alone changes nothing in this view.
    const std::pair<uint32_t, Rotation> cases[] = {
        {0, turn * tilt}, {1, turn * tilt}, {2, tilt}, {6, {}}};
    for (const auto& [flags, left] : cases) {
        EXPECT_TRUE(stage.scene.LoadOrientation(u"a.mp4", flags));
        EXPECT_TRUE(shows(left)) << flags;
    }
    // A failed load must also drop the orientation loaded before: flags 6 would otherwise go on
    // showing the level picture of the last case.
    EXPECT_FALSE(stage.scene.LoadOrientation(u"missing.mp4", 6));
    EXPECT_TRUE(shows(turn * tilt));
}

TEST_F(SceneTest, IsLoadingWithoutARoot) {
    Scene scene(render);
    EXPECT_EQ(scene.GetState({}), Loading);
    EXPECT_EQ(scene.GetSample(), nullptr);
}

TEST_F(SceneTest, TracesChildrenBeforeTheirParents) {
    std::ostringstream trace;
    {
        // The scene ends with this block, since its destructor writes the last line of the trace.
        // The stream is declared outside because it has to outlive the scene.
        Scene scene(render);
        scene.EnableLog(trace);
        const auto root = std::make_shared<RenderPass>("Root");
        root->AddChild(std::make_shared<Drawable>("Group"));
        root->GetChildren()[0]->AddChild(std::make_shared<Drawable>("Leaf"));
        scene.SetRoot(root);
        EXPECT_EQ(scene.GetState({}), Moved);
        scene.GetSample();
    }
    // The whole tree is synced before anything is drawn. The indent follows the depth: none for
    // the root, an arrow for its child, three more spaces for the grandchild.
    EXPECT_EQ(trace.str(),
              "   -> Start [Leaf] Sync\n   -> Finish [Leaf] Sync [Moved]\n"
              "-> Start [Group] Sync\n-> Finish [Group] Sync [Moved]\n"
              "Start [Root] Sync\nFinish [Root] Sync \n"
              "   -> Start [Leaf] Draw\n   -> Finish [Leaf] Draw\n"
              "-> Start [Group] Draw\n-> Finish [Group] Draw\n"
              "Start [Root] Draw\nFinish [Root] Draw\nDestroying Scene\n");
}

TEST_F(SceneTest, ADrawThatTheDeviceRefusesIsAFailure) {
    Stage stage = MakeStage(Layout::Standard);
    const auto unfit = std::make_shared<ImageSample>(render, ImageCreateFlags::None, "Unfit");
    unfit->CreateTexture2D(PixelFormat::Bgra8, 32, 16);
    stage.scene.SetSample(unfit);
    EXPECT_THROW(stage.Draw(), Platform::GpuError);

    // The failure must not be lasting: after a reset and with a fit target, the same scene draws
    // something other than an empty picture.
    render->ResetState();
    stage.scene.SetSample(stage.target);
    EXPECT_NE(stage.Draw(), Picture(32, 16));
}

TEST_F(SceneTest, MissingAndDamagedShadersAreReported) {
    Program program(render);
    EXPECT_THAT([&] { program.Load(u"absent"); }, testing::ThrowsMessage<ResourceNotFoundException>(
                                                      testing::HasSubstr("'absent_vertex.cso'")));

    const Bytes whole = ReadShaderFile(u"standard_fragment.cso");
    // Nothing at all, the right size with wrong bytes, a file cut short, and an intact shader of
    // the wrong stage.
    const Bytes damaged[] = {{},
                             Bytes(whole.size(), 0xAB),
                             Bytes(whole.begin(), whole.begin() + 400),
                             ReadShaderFile(u"standard_vertex.cso")};
    for (const Bytes& bytes : damaged) {
        // The working directory is searched first.
        WriteFile("standard_fragment.cso", bytes);
        EXPECT_THROW(program.Load(u"standard"), InvalidShaderException) << bytes.size();
    }
    // Left in place, the damaged file would be found before the real one by whatever loads this
    // shader next.
    std::filesystem::remove("standard_fragment.cso");
}

TEST_F(SceneTest, AnImageTakesASlotForEachPlaneAndOutlivesTheDevice) {
    const auto nv12 = Upload(render, Picture(4, 4));
    // The return value is the next free slot: two planes from slot 1 take 1 and 2, which gives 3.
    // Unbinding counts in the same way, 5 to 7, and clears slot 2 although it starts elsewhere.
    EXPECT_EQ(nv12->BindShaderResources(1), 3);
    EXPECT_TRUE(render->GetBindings().inputs[2].plane);
    EXPECT_EQ(nv12->UnbindShaderResources(5), 7);
    EXPECT_FALSE(render->GetBindings().inputs[2].plane);

    // Without a resource the image takes no slot, so the 1 comes back unchanged, but it keeps its
    // size.
    nv12->AttachResource({});
    EXPECT_EQ(nv12->BindShaderResources(1), 1);
    EXPECT_EQ(nv12->GetWidth(), 4);

    const auto survivor = Upload(render, Picture(4, 4));
    // With the device gone, clearing has to be harmless and binding takes no slot.
    render = nullptr;
    survivor->Clear(0, 0, 0, 1);
    EXPECT_EQ(survivor->BindShaderResources(0), 0);
}

}  // namespace
}  // namespace ZARN
