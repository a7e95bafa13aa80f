/*
 * Checks the render graphs that turn each camera layout into an equirectangular picture. Camera360
 * films a synthetic world into tracks, Stage draws them through the graph, and the outcome is
 * compared with the same world drawn directly. Further tests follow the blend between two lenses,
 * the number of times each pass is drawn and the sizes that are refused.
 */
#include "engine/graph/layout_graphs.h"

#include <cmath>

#include <gmock/gmock.h>

#include "pipeline/exception.h"
#include "support/drawing/drawing.h"

namespace ZARN {
namespace {

using namespace Testing;
using testing::ElementsAre;

constexpr uint32_t kFaceEdge = 336;
constexpr FrameSize kOutput = {1024, 512};

class LayoutGraphs : public testing::Test {
protected:
    // The test framework builds a fresh fixture for each test, so the stages within one test share
    // this object and different tests do not.
    std::shared_ptr<Render> render = std::make_shared<Render>();
};

TEST(Layouts, AreRecognisedByStreamsAndRatio) {
    // The stream count matters as much as the ratio. A 2:1 image is ComboEac while a 2:1 video is
    // Equirectangular, and 3:1 means SplitEac only with two videos. For two videos 4096x1344,
    // about 3.05, is DualLens, but 3020x1000, at 3.02, is Standard.
    const struct {
        uint64_t images, videos;
        FrameSize size;
        InputLayout layout;
    } cases[] = {
        {1, 0, {2000, 1000}, InputLayout::ComboEac},
        {0, 1, {5760, 2880}, InputLayout::Equirectangular},
        {0, 1, {4032, 2688}, InputLayout::ComboEac},
        {0, 1, {1600, 1000}, InputLayout::ComboEac},
        {0, 1, {1920, 1080}, InputLayout::Standard},
        {0, 1, {4032, 1344}, InputLayout::Standard},
        {0, 2, {4032, 1344}, InputLayout::SplitEac},
        {0, 2, {4096, 1344}, InputLayout::DualLens},
        {0, 2, {3020, 1000}, InputLayout::Standard},
        {0, 3, {4032, 1344}, InputLayout::Standard},
        {0, 0, {0, 0}, InputLayout::Standard},
    };
    for (const auto& test : cases) {
        EXPECT_EQ(RecognizeLayout(test.images, test.videos, test.size), test.layout)
            << test.videos << " of " << test.size.width << 'x' << test.size.height;
    }
}

TEST_F(LayoutGraphs, ShowTheWorldWithoutSeams) {
    const Picture world = Equirectangular(kOutput.width, kOutput.height);
    for (const Layout layout : {Layout::Combo, Layout::Split, Layout::DualLens}) {
        const std::vector<Picture> tracks = Camera360(layout, kFaceEdge).Film();
        for (const PixelFormat format : {PixelFormat::Nv12, PixelFormat::Bgra8}) {
            SCOPED_TRACE(testing::Message() << "layout " << static_cast<int>(layout) << ", format "
                                            << static_cast<int>(format));
            const Picture drawn = Stage(render, tracks, kOutput, format).Draw();
            // The PSNR averages over the whole picture and could hide a thin seam, which the
            // largest single difference then reveals.
            EXPECT_GE(Psnr(drawn, world), 40);
            EXPECT_LE(LargestDifference(drawn, world), 8);
        }
    }
}

TEST_F(LayoutGraphs, TheStandardLayoutIsUprightInEveryColourSpace) {
    const std::vector<Picture> tracks = Camera360(Layout::Standard, 90).Film();
    const FrameSize size = {tracks[0].width, tracks[0].height};
    // Bgra8 needs no colour conversion, so the picture must come back exactly. Nv12 below rounds
    // and stores chroma at half resolution, so it can merely come close.
    EXPECT_EQ(Stage(render, tracks, size, PixelFormat::Bgra8).Draw(), tracks[0]);
    for (const ColorMatrix matrix : {ColorMatrix::Bt709, ColorMatrix::Bt601, ColorMatrix::Bt2020}) {
        for (const bool fullRange : {false, true}) {
            Stage stage(render, tracks, size, PixelFormat::Nv12, {matrix, fullRange});
            EXPECT_GE(Psnr(stage.Draw(), tracks[0]), 48);
        }
    }
}

TEST_F(LayoutGraphs, AnOrientationUndoesTheCamerasTurn) {
    // Turning about three different axes makes a swapped axis or a wrong sign visible.
    const Rotation turn =
        Rotation::About(kForward, 25) * Rotation::About(kRight, -40) * Rotation::About(kDown, 70);
    Stage stage(render, Camera360(Layout::Split, kFaceEdge).Film(turn), kOutput);
    const Quaternion q = {static_cast<float>(turn.x), static_cast<float>(turn.y),
                          static_cast<float>(turn.z), static_cast<float>(turn.w)};
    // The film is turned throughout, but the first frame gets the identity, so it must not match
    // the world while the second must.
    stage.scene.SetOrientations({QuaternionIdentity(), q});

    const Picture world = Equirectangular(kOutput.width, kOutput.height);
    // The second frame begins at 33366.67 microseconds.
    EXPECT_LT(Psnr(stage.Draw(Microseconds(33365)), world), 20);
    // The start of the second frame counts in whole microseconds, so 33366 already belongs to it.
    EXPECT_GE(Psnr(stage.Draw(Microseconds(33366)), world), 40);
    // Past the last orientation, that one stays in force.
    EXPECT_GE(Psnr(stage.Draw(std::chrono::hours(1)), world), 40);
}

TEST_F(LayoutGraphs, ADarkerLensFadesIntoTheOther) {
    const World grey = [](Direction) { return Rgb{200, 200, 200}; };
    // One lens is filmed at 0.9 of the brightness, so the picture has to go from 200 ahead to 200
    // * 0.9 = 180 behind.
    const Picture drawn =
        Stage(render, Camera360(Layout::DualLens, kFaceEdge).Film({}, grey, 0.9F), kOutput).Draw();

    // From straight ahead to straight behind, by way of each side and each pole.
    std::vector<std::vector<int>> paths(4);
    for (uint32_t step = 0; step < 512; ++step) {
        // The pole paths leave the centre column at row 255, reach the pole at step 255, and
        // return along column 0, which lies behind the camera.
        const uint32_t column = step < 256 ? 512 : 0;
        const uint32_t fromPole = step < 256 ? 255 - step : step - 256;
        paths[0].push_back(drawn.At(512 + step, 256)[1]);
        paths[1].push_back(drawn.At(511 - step, 256)[1]);
        paths[2].push_back(drawn.At(column, fromPole)[1]);
        paths[3].push_back(drawn.At(column, 511 - fromPole)[1]);
    }
    for (const std::vector<int>& path : paths) {
        EXPECT_NEAR(path.front(), 200, 1);
        EXPECT_NEAR(path.back(), 180, 1);
        int darkest = path.front();
        for (size_t step = 1; step < path.size(); ++step) {
            // At most 2 levels may be lost per step, so the drop of 20 has to spread over ten
            // steps or more.
            ASSERT_LE(path[step - 1] - path[step], 2) << "a step at " << step;
            // The path may rise 1 level above its darkest value so far, which leaves room for
            // rounding but not for a bright fringe.
            ASSERT_LE(path[step], darkest + 1) << "ringing at " << step;
            darkest = std::min(darkest, path[step]);
        }
    }
}

TEST_F(LayoutGraphs, SharpDetailSurvivesTheBlendWhereTheLensesAgree) {
    const World stripes = [](Direction d) {
        const auto level = static_cast<uint8_t>(128 + 100 * std::sin(25 * (d.z + 0.3 * d.y)));
        return Rgb{level, level, level};
    };
    Stage stage(render, Camera360(Layout::DualLens, kFaceEdge).Film({}, stripes), kOutput);
    // Blending that blurred the overlap would flatten the stripes, which swing 100 levels either
    // way around 128.
    EXPECT_LE(LargestDifference(stage.Draw(), Equirectangular(1024, 512, {}, stripes)), 8);
}

TEST_F(LayoutGraphs, TheDualLensPyramidReachesDownToFifteenAndDrawsItsMaskOnce) {
    // Edges are halved until the next would fall below 15: 21 is the last, as half of it is about
    // 10.
    EXPECT_THAT(PyramidEdges(1344), ElementsAre(1344, 672, 336, 168, 84, 42, 21));
    EXPECT_THAT(PyramidEdges(15), ElementsAre(15));

    // An edge of 42 gives the levels 42 and 21, enough for a single Gaussian pass in each group.
    Stage stage(render, Camera360(Layout::DualLens, 42).Film(), {64, 32});
    stage.Draw();
    stage.Draw();
    std::vector<std::string> tree;
    for (const auto& group : stage.root->GetChildren()) {
        std::string line = group->GetName();
        for (const auto& pass : group->GetChildren()) {
            // The cast to a reference throws if a group holds anything but a render pass.
            line += ", " + pass->GetName() + " x" +
                    std::to_string(dynamic_cast<RenderPass&>(*pass).GetFramesDrawn());
        }
        tree.push_back(line);
    }
    // After two draws the mask passes still stand at 1, since the mask does not depend on the
    // frame.
    EXPECT_THAT(tree, ElementsAre("Mask Group, Mask Generator Pass x1, Gaussian Pass x1",
                                  "Back Lens Group, Back Half Cube Pass x2, Gaussian Pass x2",
                                  "Front Lens Group, Front Half Cube Pass x2, Gaussian Pass x2",
                                  "Meld Group, Meld First Pass x2, Meld Pass x2", "ERP"));
}

TEST_F(LayoutGraphs, WhatCannotBeDrawnIsRefused) {
    // Turns a thrown refusal into its code, so refusals and successes can be compared in the same
    // way.
    const auto build = [this](InputLayout layout, FrameSize size) {
        return CatchAsCode([&] {
            BuildFinalPass(render, layout, size,
                           [](uint64_t) { return std::make_shared<FixedSource>(); });
            return ResultCode::Success;
        });
    };
    // Both sizes have a ratio of about 3.07, so what separates them is the height: 14 is below the
    // smallest pyramid edge of 15.
    EXPECT_EQ(build(InputLayout::DualLens, {43, 14}), ResultCode::UnsupportedLayout);
    EXPECT_EQ(build(InputLayout::DualLens, {46, 15}), ResultCode::Success);
    EXPECT_EQ(build(InputLayout::Equirectangular, {200, 100}), ResultCode::UnsupportedLayout);
    // The ratio is a proper 3:1 here; it is the sheer size that has to be refused.
    EXPECT_EQ(build(InputLayout::SplitEac, {3 << 20, 1 << 20}), ResultCode::OutOfMemory);
}

}  // namespace
}  // namespace ZARN
