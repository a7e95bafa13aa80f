// The composition and the warp, on frames of 13-bit RGB.

#include <gmock/gmock.h>

#include "codec/colour/framing/composition.h"
#include "codec/colour/framing/filters.h"
#include "codec/colour/framing/stereo.h"
#include "codec/colour/geometry/geometry_stage.h"

namespace ZARN::Codec {
namespace {

using testing::ElementsAre;
using Pixel = std::array<int16_t, 3>;

struct Frame {
    int width, height;
    std::vector<Pixel> pixels;

    Frame(int width, int height, Pixel fill = {})
        : width(width), height(height), pixels(width * height, fill) {}

    Pixel& At(int x, int y) { return pixels[y * width + x]; }
    FrameView View() {
        return {reinterpret_cast<uint8_t*>(pixels.data()), 6 * width, width, height,
                CodecPixelFormat::Rgb13};
    }

    void Mark(int x, int y) {
        for (int i = 0; i < 9; ++i) At(x - 1 + i % 3, y - 1 + i / 3) = {8000, 0, 0};
    }
    /// The centre of the red.
    std::array<double, 2> MarkedPoint() const {
        double x = 0, y = 0, sum = 0;
        for (int i = 0; i < width * height; ++i) {
            x += i % width * pixels[i][0], y += i / width * pixels[i][0], sum += pixels[i][0];
        }
        return {x / sum, y / sum};
    }
};

ColorParameters AllStages() {
    ColorParameters parameters;
    parameters.processingFlags = 0x1E02;
    return parameters;
}

Frame Compose(std::vector<Frame> eyes, const ColorParameters& parameters,
              Composition composition = {}) {
    composition.eyes = {eyes.front().View(), eyes.back().View()};
    composition.eyeCount = static_cast<int>(eyes.size());
    composition.outputWidth = eyes[0].width;
    composition.aspect = static_cast<float>(eyes[0].width) / static_cast<float>(eyes[0].height);
    Frame out(eyes[0].width, composition.OutputHeight(), {-1, -1, -1});
    WorkerPool pool(3);
    ComposeOutputFrame(composition, parameters, pool, [&](const SourceRows& row) {
        std::copy_n(row.samples, 3 * row.width, out.View().Row<uint16_t>(row.firstRow));
    });
    return out;
}

Frame Warp(Frame frame, ColorParameters parameters, GeometryStage stage = {}) {
    WorkerPool pool(3);
    parameters.geoMeshActive = true;
    ApplyDecoderGeometry(stage, parameters, frame.View(), pool);
    return frame;
}

ColorParameters Lens(LensType type, uint32_t sphere) {
    ColorParameters parameters;
    parameters.lensType = type;
    parameters.lensSphere = sphere;
    parameters.meshZoom = parameters.meshOffsetH = 1;
    return parameters;
}

TEST(Composition, EveryMixModeGivesItsPicture) {
    constexpr Pixel a = {6400, 3200, 1600};
    constexpr Pixel b = {800, 4800, 8000};
    constexpr int16_t lumaA = 4100, lumaB = 3750;
    struct Case {
        uint32_t mode;
        Pixel topLeft, bottomRight = topLeft;
    };
    ColorParameters parameters = AllStages();
    parameters.channelMixValueHigh = 128;
    for (const Case& c :
         {Case{0, a, b}, Case{1, a, b}, Case{2, a, b}, Case{3, a, b}, Case{4, {3600, 4000, 4800}},
          Case{5, {9695, 2495, -2305}}, Case{7, {}}, Case{8, a, b}, Case{16, {6400, 4800, 8000}},
          Case{17, {lumaA, lumaB, lumaB}}, Case{18, {6400, 3200, 8000}},
          Case{19, {lumaA, lumaA, lumaB}}, Case{20, {800, 3200, 8000}},
          Case{21, {lumaB, lumaA, lumaB}}, Case{22, {4327, 3278, 9036}}}) {
        Frame out = Compose({Frame(16, 20, a), Frame(16, 20, b)}, parameters,
                            {.mixMode = ChannelMixMode{c.mode}});
        EXPECT_EQ(out.height, c.mode == 0 ? 40 : 20);
        EXPECT_EQ(std::pair(out.pixels.front(), out.pixels.back()),
                  std::pair(c.topLeft, c.bottomRight))
            << c.mode;
        EXPECT_THAT(out.pixels, testing::Each(testing::Ne(Pixel{-1, -1, -1})));
        if (c.mode == 3) {
            EXPECT_EQ(out.At(0, 1), b);
        }
        if (c.mode == 7) {
            EXPECT_THAT((std::array{out.At(0, 4), out.At(0, 5), out.At(15, 14), out.At(15, 15)}),
                        ElementsAre(Pixel{}, a, b, Pixel{}));
        }
    }
    EXPECT_EQ(Compose({Frame(16, 20, a), Frame(16, 20, b)}, parameters,
                      {.mixMode = ChannelMixMode::SideBySide, .swapped = true})
                  .At(0, 0),
              b);
}

TEST(Composition, FramingMovesAMarkedPoint) {
    struct Case {
        void (*set)(ColorParameters&);
        double x, y;
    };
    const Case cases[] = {
        {[](ColorParameters& p) { p.eyes[1].zoom = 2; }, 120, 20},
        {[](ColorParameters& p) { p.OFFH = 2; }, 120, 30},
        {[](ColorParameters& p) { p.OFFX = -0.1F, p.OFFY = 0.25F; }, 116, 50},
        {[](ColorParameters& p) { p.eyes[1].horizontalOffset = 0.1F; }, 84, 30},
        {[](ColorParameters& p) { p.OFFR = 0.05F; }, 98.6, 28},
        {[](ColorParameters& p) { p.CHFP = 3, p.OFFY = 0.1F; }, 59, 57},
    };
    for (const Case& c : cases) {
        Frame frame(160, 80);
        frame.Mark(100, 30);
        ColorParameters parameters = AllStages();
        c.set(parameters);
        const auto point = Compose({frame}, parameters).MarkedPoint();
        EXPECT_THAT(point,
                    ElementsAre(testing::DoubleNear(c.x, 0.5), testing::DoubleNear(c.y, 0.5)))
            << &c - cases;
    }
}

TEST(Composition, StretchingTheCentreKeepsTheEnds) {
    Frame ramp(200, 4);
    for (int i = 0; i < 800; ++i) ramp.pixels[i].fill(static_cast<int16_t>(i % 200 * 40));
    ColorParameters parameters = AllStages();
    parameters.OFFD = 1.25F, parameters.OFFW = 1;
    Frame out = Compose({ramp}, parameters);
    EXPECT_NEAR(out.At(110, 0)[0] - out.At(90, 0)[0], 0.75 * 800, 10);
    EXPECT_NEAR(out.At(196, 0)[0], 196 * 40, 60);
}

TEST(Composition, MasksVignetteAndCrosstalkDarkenWhereTheyShould) {
    constexpr Pixel grey = {4000, 4000, 4000};
    ColorParameters parameters = AllStages();
    parameters.Common().maskLeft = 0.125F;
    parameters.Common().frameMask.corners = {0, 0.25F, 0.75F, 0, 0, 0, 0, 1};
    Frame out = Compose({Frame(20, 8, grey)}, parameters);
    EXPECT_THAT((std::array{out.At(1, 4)[0], out.At(2, 4)[0], out.At(14, 4)[0], out.At(15, 4)[0],
                            out.At(9, 1)[0]}),
                ElementsAre(0, 2000, 4000, 0, 0));

    parameters = AllStages();
    parameters.Common().vignetteStart = -0.5F, parameters.Common().vignetteEnd = -0.1F,
    parameters.Common().vignetteGain = 0.25F;
    out = Compose({Frame(20, 20, grey)}, parameters);
    EXPECT_THAT((std::array{out.At(0, 0)[0], out.At(19, 0)[0], out.At(10, 10)[0]}),
                ElementsAre(2000, 2000, 4000));

    // A bright ghost leaves the first eye darker than a dark one does.
    const auto firstEye = [&](Pixel other) {
        return Compose({Frame(4, 4, grey), Frame(4, 4, other)}, AllStages(),
                       {.crosstalk = {6554, 0}})
            .At(0, 0)[0];
    };
    EXPECT_NEAR(firstEye({8191, 8191, 8191}), 4000 * std::sqrt(0.9), 20);
    EXPECT_NEAR(firstEye({}), std::sqrt(0.9 * 4000 * 4000 + 0.1 * 8192 * 8192), 20);
}

TEST(Composition, SharpenAndBlurChangeOnlyEdges) {
    struct Case {
        float amount;
        DecodedResolution resolution;
        std::array<int, 2> beforeAndAfterEdge;
    };
    for (const Case& c : {Case{1, DecodedResolution::Full, {1200, 4400}},
                          Case{0.2F, DecodedResolution::Full, {2300, 3300}},
                          Case{-0.25F, DecodedResolution::Full, {2400, 3200}},
                          Case{-1, DecodedResolution::Full, {2711, 2888}},
                          Case{-1, DecodedResolution::Half, {2600, 3000}},
                          Case{1, DecodedResolution::Quarter, {2000, 3600}}}) {
        ColorParameters parameters = AllStages();
        parameters.eyes[1].blurSharpen = c.amount;
        for (const bool across : {true, false}) {
            Frame frame(32, 32);
            for (int i = 0; i < 32 * 32; ++i)
                frame.pixels[i].fill((across ? i % 32 : i / 32) < 16 ? 2000 : 3600);
            Frame out = Compose({frame}, parameters, {.resolution = c.resolution});
            const auto at = [&](int i) { return across ? out.At(i, 9)[1] : out.At(9, i)[1]; };
            EXPECT_NEAR(at(15), c.beforeAndAfterEdge[0], 4) << c.amount;
            EXPECT_NEAR(at(16), c.beforeAndAfterEdge[1], 4) << c.amount;
            EXPECT_NEAR(at(0), 2000, 2);
            EXPECT_NEAR(at(31), 3600, 2);
        }
    }
}

TEST(Resamplers, TheKernelsHaveTheirWeights) {
    EXPECT_THAT(ShiftKernel()[1], ElementsAre(0, 256, 32767, -256));
    EXPECT_THAT(ShiftKernel()[16], ElementsAre(-512, 7680, 28288, -2688));
    EXPECT_THAT(ShiftKernel()[32], ElementsAre(-2048, 18432, 18432, -2048));
    EXPECT_THAT(ScaleKernel()[32], ElementsAre(-2086, 18781, 18159, -2086));
    EXPECT_THAT(ScaleKernel()[63], ElementsAre(-315, 32749, 336, -2));

    std::vector<uint8_t> column = {10, 20, 30, 40}, scratch;
    ResampleRowShift(ColumnStrip<uint8_t>{column.data(), 1, 1, 4}, scratch, 0.5F);
    EXPECT_THAT(column, ElementsAre(29, 39, 0, 0));
}

TEST(Warp, TheIdentityKeepsEveryPixel) {
    Frame frame(50, 31);
    for (int16_t i = 0; Pixel & pixel : frame.pixels) pixel = {++i, static_cast<int16_t>(-i), 7};
    EXPECT_EQ(Warp(frame, Lens(LensType::None, 0)).pixels, frame.pixels);
}

TEST(Warp, APanoramaTurnsAndWrapsAtItsSeam) {
    Frame frame(1024, 512, {0, 1000, 0});
    frame.Mark(256, 256);
    for (int y = 0; y < 512; ++y) frame.At(900, y)[2] = 5000;
    ColorParameters parameters = Lens(LensType::Equirectangular, 1);
    Frame same = Warp(frame, parameters);
    EXPECT_TRUE(std::equal(&same.At(0, 200), &same.At(0, 312), &frame.At(0, 200)));

    parameters.meshOffsetX = -0.125F;
    Frame turned = Warp(frame, parameters);
    EXPECT_THAT(turned.MarkedPoint(),
                ElementsAre(testing::DoubleNear(512, 0.1), testing::DoubleNear(256, 0.1)));
    EXPECT_EQ(turned.At(900 + 256 - 1024, 100)[2], 5000);
    EXPECT_TRUE(
        std::ranges::all_of(turned.pixels, [](Pixel p) { return p[0] > 0 || p[1] == 1000; }));
}

TEST(Warp, WhatLiesOutsideIsBlackOrFilled) {
    Frame frame(320, 180, {0, 1000, 0});
    frame.Mark(180, 80);
    for (const uint32_t sphere : {0, 1}) {
        ColorParameters parameters = Lens(LensType::Fisheye, sphere);
        parameters.meshZoom = 0.5F;
        Frame small = Warp(frame, parameters);
        EXPECT_THAT(small.MarkedPoint(),
                    ElementsAre(testing::DoubleNear(170, 0.6), testing::DoubleNear(85, 0.6)));
        EXPECT_EQ(small.At(3, 3), Pixel{});
        parameters.lensFill = 1;
        EXPECT_EQ(Warp(frame, parameters).At(3, 3), (Pixel{0, 1000, 0}));
    }
}

TEST(Warp, OneStageServesFramesOfAnySizeAndLayout) {
    WorkerPool pool(2);
    GeometryStage stage;
    ColorParameters parameters = Lens(LensType::None, 0);
    parameters.geoMeshActive = true;
    parameters.meshOffsetX = 0.25F;
    parameters.meshMask.corners = {0.25F, 0, 1, 0, 0, 0, 0, 1};
    for (const int height : {1, 40}) {
        std::vector<uint8_t> bytes;
        for (int y = 0; y < height; ++y)
            bytes.insert(bytes.end(), {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16});
        const FrameView frame{bytes.data(), 16, 8, height, CodecPixelFormat::YCbYCr8};
        ApplyDecoderGeometry(stage, parameters, frame, pool);
        ApplyFrameMask(parameters, frame);
        EXPECT_THAT(std::span(bytes).last(16),
                    ElementsAre(16, 128, 16, 128, 9, 10, 11, 12, 13, 14, 15, 16, 0, 128, 0, 128));
    }
}

}  // namespace
}  // namespace ZARN::Codec
