/*
 * Composes output pictures from small synthetic eyes and compares them with levels and positions
 * worked out beforehand. Compose serves the tests on 13-bit frames, and MixedPixel those on other
 * formats at the precision of the rows that the composer hands out. The later tests call the
 * filter pass, the stereo assembly and the resamplers directly, to pin down rounding, saturation
 * and the weights of the kernels.
 */
#include <gmock/gmock.h>

#include "codec/colour/framing/composition.h"
#include "codec/colour/framing/eye_framing.h"
#include "codec/colour/framing/stereo.h"
#include "frames.h"

namespace ZARN::Codec {
namespace {

using testing::ElementsAre;
ColorParameters AllStages() {
    ColorParameters parameters;
    parameters.processingFlags = 0x1E02;
    return parameters;
}

// Takes the eyes by value because the composition keeps views into them. With a single eye both
// views show the same frame, and eyeCount tells the composer that there is only one.
Frame Compose(std::vector<Frame> eyes, const ColorParameters& parameters,
              Composition composition = {}) {
    composition.eyes = {eyes.front().View(), eyes.back().View()};
    composition.eyeCount = static_cast<int>(eyes.size());
    composition.outputWidth = eyes[0].width;
    composition.aspect = static_cast<float>(eyes[0].width) / static_cast<float>(eyes[0].height);
    // Starts at -1 in each channel, so that a pixel that no row reached can be told from black.
    Frame out(eyes[0].width, composition.OutputHeight(), {-1, -1, -1});
    WorkerPool pool(3);
    // Each row is copied to the place that its firstRow gives, so the result does not depend on
    // the order in which the rows arrive.
    ComposeOutputFrame(composition, parameters, pool, [&](const SourceRows& row) {
        std::copy_n(row.samples, 3 * row.width, out.View().Row<uint16_t>(row.firstRow));
    });
    return out;
}

TEST(Composition, EveryMixModeGivesItsPicture) {
    constexpr Pixel a = {6400, 3200, 1600};
    constexpr Pixel b = {800, 4800, 8000};
    // Both lumas weigh red, green and blue by 5, 10 and 1 sixteenths: (5 x 6400 + 10 x 3200 +
    // 1600) / 16 = 4100, and (5 x 800 + 10 x 4800 + 8000) / 16 = 3750.
    constexpr int16_t lumaA = 4100, lumaB = 3750;
    struct Case {
        uint32_t mode;
        // Modes that give one flat colour name it once, as the last pixel is then expected to
        // equal the first.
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
        // Mode 0 puts the two frames one above the other, which doubles the 20 rows; the other
        // modes keep the height of one eye.
        EXPECT_EQ(out.height, c.mode == 0 ? 40 : 20);
        EXPECT_EQ(std::pair(out.pixels.front(), out.pixels.back()),
                  std::pair(c.topLeft, c.bottomRight))
            << c.mode;
        EXPECT_THAT(out.pixels, testing::Each(testing::Ne(Pixel{-1, -1, -1})));
        // The corners alone would not tell alternating rows from halves, so the second row must
        // come from the second eye.
        if (c.mode == 3) {
            EXPECT_EQ(out.At(0, 1), b);
        }
        // Each eye is halved to 8 columns and keeps its shape with 10 rows, which leaves 5 black
        // rows above the picture and 5 below it.
        if (c.mode == 7) {
            EXPECT_THAT((std::array{out.At(0, 4), out.At(0, 5), out.At(15, 14), out.At(15, 15)}),
                        ElementsAre(Pixel{}, a, b, Pixel{}));
        }
    }
    // The first pixel of a side by side picture comes from the second eye once the eyes are
    // swapped.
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
        // The tolerance of half a pixel allows for resampling, which spreads the mark over its
        // neighbours. The pointer difference prints the index of the case.
        EXPECT_THAT(point,
                    ElementsAre(testing::DoubleNear(c.x, 0.5), testing::DoubleNear(c.y, 0.5)))
            << &c - cases;
    }
}

TEST(Composition, StretchingTheCentreKeepsTheEnds) {
    Frame ramp(200, 4);
    // Columns rise by 40, so a level tells which source column it was taken from.
    for (int i = 0; i < 800; ++i) ramp.pixels[i].fill(static_cast<int16_t>(i % 200 * 40));
    ColorParameters parameters = AllStages();
    parameters.OFFD = 1.25F, parameters.OFFW = 1;
    Frame out = Compose({ramp}, parameters);
    // Twenty columns would differ by 800 without the stretch. A centre stretched by a third covers
    // just 15 source columns, which makes 600, while column 196 keeps its level.
    EXPECT_NEAR(out.At(110, 0)[0] - out.At(90, 0)[0], 0.75 * 800, 10);
    EXPECT_NEAR(out.At(196, 0)[0], 196 * 40, 60);
}

TEST(Composition, MasksVignetteAndCrosstalkDarkenWhereTheyShould) {
    constexpr Pixel grey = {4000, 4000, 4000};
    ColorParameters parameters = AllStages();
    // A left mask of 0.125 covers 2.5 of the 20 columns, so column 2 is half covered and comes out
    // at 2000. The corners at 0.75 and 0.25 blacken the columns from 15 on and the rows above 2.
    parameters.Common().maskLeft = 0.125F;
    parameters.Common().frameMask.corners = {0, 0.25F, 0.75F, 0, 0, 0, 0, 1};
    Frame out = Compose({Frame(20, 8, grey)}, parameters);
    EXPECT_THAT((std::array{out.At(1, 4)[0], out.At(2, 4)[0], out.At(14, 4)[0], out.At(15, 4)[0],
                            out.At(9, 1)[0]}),
                ElementsAre(0, 2000, 4000, 0, 0));

    parameters = AllStages();
    // The gain acts on the squares of the levels: a quarter leaves 4000 x sqrt(0.25) = 2000 in the
    // corners, while the centre is untouched.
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
    // 6554 is a tenth of 65536. The eye keeps 0.9 of its square and gains 0.1 of what the other
    // eye's square lacks to 8192 squared: nearly nothing beside a white eye, which gives about
    // 3795, and the whole beside a black one, which gives about 4595.
    EXPECT_NEAR(firstEye({8191, 8191, 8191}), 4000 * std::sqrt(0.9), 20);
    EXPECT_NEAR(firstEye({}), std::sqrt(0.9 * 4000 * 4000 + 0.1 * 8192 * 8192), 20);
}

TEST(Composition, SharpenAndBlurChangeOnlyEdges) {
    struct Case {
        float amount;
        DecodedResolution resolution;
        std::array<int, 2> beforeAndAfterEdge;
    };
    // The edge steps from 2000 to 3600. An amount of 1 overshoots by half the step, 800 on each
    // side, and -0.25 moves each side a quarter of it, 400, towards the other. At full resolution
    // even 0.2 still softens, and at quarter resolution an amount of 1 changes nothing.
    for (const Case& c : {Case{1, DecodedResolution::Full, {1200, 4400}},
                          Case{0.2F, DecodedResolution::Full, {2300, 3300}},
                          Case{-0.25F, DecodedResolution::Full, {2400, 3200}},
                          Case{-1, DecodedResolution::Full, {2711, 2888}},
                          Case{-1, DecodedResolution::Half, {2600, 3000}},
                          Case{1, DecodedResolution::Quarter, {2000, 3600}}}) {
        ColorParameters parameters = AllStages();
        parameters.eyes[1].blurSharpen = c.amount;
        // Runs each case with the edge between columns and again between rows, since both
        // directions must filter alike.
        for (const bool across : {true, false}) {
            Frame frame(32, 32);
            for (int i = 0; i < 32 * 32; ++i) {
                frame.pixels[i].fill((across ? i % 32 : i / 32) < 16 ? 2000 : 3600);
            }
            Frame out = Compose({frame}, parameters, {.resolution = c.resolution});
            const auto at = [&](int i) { return across ? out.At(i, 9)[1] : out.At(9, i)[1]; };
            EXPECT_NEAR(at(15), c.beforeAndAfterEdge[0], 4) << c.amount;
            EXPECT_NEAR(at(16), c.beforeAndAfterEdge[1], 4) << c.amount;
            // The far ends must keep their levels, which also shows that nothing is drawn in from
            // beyond the frame.
            EXPECT_NEAR(at(0), 2000, 2);
            EXPECT_NEAR(at(31), 3600, 2);
        }
    }
}

/// A pixel from the middle of two flat eyes of any format, at the precision of the rows.
template <typename Sample>
std::vector<int> MixedPixel(CodecPixelFormat format,
                            const std::array<std::vector<Sample>, 2>& pixels,
                            Composition composition) {
    std::array<std::vector<Sample>, 2> rows;
    for (int eye = 0; eye < 2; ++eye) {
        for (int x = 0; x < 8; ++x) {
            rows[eye].insert(rows[eye].end(), pixels[eye].begin(), pixels[eye].end());
        }
        // A pitch of 0 will do, as the frame has a single row. The view points into rows, which
        // lives until the composition is done.
        composition.eyes[eye] = {reinterpret_cast<uint8_t*>(rows[eye].data()), 0, 8, 1, format};
    }
    composition.eyeCount = 2;
    composition.outputWidth = 8;
    ColorParameters parameters = AllStages();
    // The eyes are flat, so sharpening must leave their levels as they are.
    parameters.eyes[1].blurSharpen = parameters.eyes[2].blurSharpen = 1;
    WorkerPool pool(1);
    std::vector<int> pixel;
    ComposeOutputFrame(composition, parameters, pool, [&](const SourceRows& row) {
        // Two eyes may come out as two frames, one above the other, so that only the first output
        // row is kept. The fifth of its eight pixels lies away from both ends.
        for (size_t c = 0; c < pixels[0].size() && row.firstRow == 0; ++c) {
            pixel.push_back(row.samples[4 * pixels[0].size() + c]);
        }
    });
    return pixel;
}

TEST(Composition, MixesFullScaleAndByteRowsAndKeepsThemOpaque) {
    using enum CodecPixelFormat;
    using enum ChannelMixMode;
    EXPECT_THAT(
        MixedPixel<uint16_t>(Rgb16, {{{60000, 100, 0}, {20000, 300, 0}}}, {.mixMode = Blend}),
        ElementsAre(40000, 200, 0));
    // The first eye's red keeps three quarters of its square: 32768 x sqrt(0.75) is about 28378,
    // which becomes 443 steps of 64. Its green and blue are 0 and rise to about half scale,
    // because the other eye is black there.
    EXPECT_THAT(
        MixedPixel<uint16_t>(Rgb16, {{{32768, 0, 0}, {65535, 0, 0}}}, {.crosstalk = {16384, 0}}),
        ElementsAre(443 << 6, 511 << 6, 511 << 6));
    // The source stores blue first but the rows hold red first: red 3 comes from the first eye,
    // green 5 and blue 4 from the second. Bytes are widened by 8 bits.
    EXPECT_THAT(
        MixedPixel<uint8_t>(Bgra8, {{{1, 2, 3, 255}, {4, 5, 6, 255}}}, {.mixMode = RedCyan}),
        ElementsAre(3 << 8, 5 << 8, 4 << 8, 255 << 8));
    EXPECT_THAT(
        MixedPixel<int16_t>(Rgba13, {{{0, 0, 0, 8191}, {0, 0, 0, 8191}}}, {.mixMode = Difference}),
        ElementsAre(4095, 4095, 4095, 8191));
}

TEST(Composition, DifferenceAndOptimisedAnaglyphKeepTheScaleOfTheRows) {
    // Worked by hand: the difference lies around mid grey, 4095 on 13-bit rows and 32767 on
    // 16-bit ones, which bytes widen to; the anaglyph sums thousandths of the eyes' channels.
    using enum CodecPixelFormat;
    using enum ChannelMixMode;
    const Composition difference = {.mixMode = Difference};
    const Composition anaglyph = {.mixMode = RedCyanOptimised};
    EXPECT_THAT(MixedPixel<int16_t>(Rgb13, {{{6000, 1000, 100}, {1000, 3000, 100}}}, difference),
                ElementsAre(9095, 2095, 4095));
    EXPECT_THAT(
        MixedPixel<uint16_t>(Rgba16, {{{50000, 9, 0, 65535}, {40000, 9, 9000, 65535}}}, difference),
        ElementsAre(42767, 32767, 23767, 65535));
    // 65535 + 32767 and 0 - 65535 + 32767 both leave the 16-bit range, so they must stop at its
    // ends and not wrap round.
    EXPECT_THAT(MixedPixel<uint16_t>(Rgb16, {{{65535, 0, 7}, {0, 65535, 7}}}, difference),
                ElementsAre(65535, 0, 32767));
    // Red is (100 - 200) x 256 + 32767 = 7167 and green is (200 - 100) x 256 + 32767 = 58367.
    // Alpha is carried over and not subtracted.
    EXPECT_THAT(
        MixedPixel<uint8_t>(Bgra8, {{{10, 200, 100, 255}, {10, 100, 200, 255}}}, difference),
        ElementsAre(7167, 58367, 32767, 255 << 8));

    // The first eye's weights for red add up to more than one, so red stops at 16383; those for
    // green and blue are negative and stop at 0.
    EXPECT_THAT(MixedPixel<int16_t>(Rgb13, {{{16383, 16383, 16383}, {0, 0, 0}}}, anaglyph),
                ElementsAre(16383, 0, 0));
    // Red is 0.456 x 60000 + 0.5 x 30000 + 0.176 x 10000 = 44120 from the first eye, less 0.043 x
    // 5000 + 0.088 x 20000 + 0.002 x 40000 = 2055 for the second, which makes 42065.
    EXPECT_THAT(
        MixedPixel<uint16_t>(Rgb16, {{{60000, 30000, 10000}, {5000, 20000, 40000}}}, anaglyph),
        ElementsAre(42065, 12150, 44840));
    // The weights for red add up to 0.999, so white loses a thousandth there, while green and blue
    // stay at full scale.
    EXPECT_THAT(
        MixedPixel<uint16_t>(Rgb16, {{{65535, 65535, 65535}, {65535, 65535, 65535}}}, anaglyph),
        ElementsAre(65469, 65535, 65535));
    EXPECT_THAT(MixedPixel<uint8_t>(Bgr8, {{{0, 0, 255}, {0, 0, 0}}}, anaglyph),
                ElementsAre(29767, 0, 0));
}

// The blur weighs three rows by 1, 2 and 1 quarters, so the bright row 2 falls to 6000 and its
// neighbours rise to 5000. Row 0 stays at 4000, as it takes nothing from the frame above it. Row 5
// drops to 3000 because the mask has already blackened row 6.
TEST(Composition, EachOfTwoFramesIsFilteredAndMaskedByItself) {
    ColorParameters parameters = AllStages();
    parameters.eyes[1].blurSharpen = -0.25F;
    parameters.Common().frameMask.corners = {0, 0, 1, 0, 0, 0, 0, 0.75F};
    Frame second(8, 8, {4000, 0, 0});
    std::fill_n(&second.At(0, 2), 8, Pixel{8000, 0, 0});
    Frame out = Compose({Frame(8, 8, {1000, 0, 0}), second}, parameters);
    std::vector<int> column;
    for (int y = 8; y < 16; ++y) column.push_back(out.At(4, y)[0]);
    EXPECT_THAT(column, ElementsAre(4000, 5000, 6000, 5000, 4000, 3000, 0, 0));
}

TEST(FilterPass, SqueezedModesTakeEverySecondRowOfBothViews) {
    Frame views(1, 12);
    // Odd rows hold a level that must not show up at all, since a squeezed mode takes the even
    // ones: 100, 300, 100 from the first view and 900 three times from the second.
    for (int y = 0; y < 12; ++y) views.At(0, y)[0] = y % 2 != 0 ? 7777 : y < 6 ? 100 : 900;
    views.At(0, 2)[0] = 300;
    const auto column = [&](ChannelMixMode mode) {
        std::vector<int> levels(6);
        WorkerPool pool(1);
        FilterAndPackRows(
            {.source = views.View(), .viewHeight = 6, .amount = 0.8F, .mixMode = mode}, pool,
            [&](const SourceRows& row) { levels.at(row.firstRow) = row.samples[0]; });
        return levels;
    };
    // Sharpening turns 300 into 300 + (200 + 200) / 2 = 500 and 100 into 0. The second view's
    // first row stays at 900, so the filter does not reach across the border between the views.
    EXPECT_THAT(column(ChannelMixMode::OverUnder), ElementsAre(0, 500, 0, 900, 900, 900));
    EXPECT_THAT(column(ChannelMixMode::Interleaved), ElementsAre(900, 0, 900, 500, 900, 0));
}

TEST(Filters, SharpeningSaturates) {
    std::vector<int16_t> row = {0, 0, 0, 30000, 30000, 30000, 0, 0, 0}, scratch;
    // The middle pixel would pass the largest 16-bit value and must stop there, as wrapping would
    // turn it negative.
    SharpenRowHorizontal<int16_t>({row}, scratch, 1, DecodedResolution::Half);
    EXPECT_EQ(row[3], INT16_MAX);
}

TEST(Stereo, PackedBytesAreSeparatedOnlyIntoTwoFrames) {
    std::vector<uint8_t> first = {10, 1, 1, 20, 2, 2, 50, 5, 5, 70, 7, 7}, second(12);
    const std::array frames = {FrameView{first.data(), 12, 4, 1, CodecPixelFormat::Bgr8},
                               FrameView{second.data(), 12, 4, 1, CodecPixelFormat::Bgr8}};
    // With one frame the packed picture must stay as it is. The second call then stretches its
    // halves over both frames: 10 and 20 become 10, 15, 20, 20, and the last pixel repeats, as it
    // has no neighbour to blend with.
    AssembleStereoOutput(frames, 1, StereoPacking::SideBySide, 1);
    AssembleStereoOutput(frames, 2, StereoPacking::SideBySide, 0);
    EXPECT_THAT(first, ElementsAre(10, 1, 1, 15, 1, 1, 20, 2, 2, 20, 2, 2));
    EXPECT_THAT(second, ElementsAre(50, 5, 5, 60, 6, 6, 70, 7, 7, 70, 7, 7));
}

TEST(Resamplers, ColumnsOfEveryLayoutMoveAndLetBlackIn) {
    using enum CodecPixelFormat;
    struct Case {
        CodecPixelFormat format;
        float slope;
        std::array<int, 2> moved, black;
    };
    WorkerPool pool(2);
    // A lift of 0.5 moves the picture by 8 of 16 rows, so row 2 still shows it and row 14 lies in
    // the black. Rounding down turns 64 into 63 and 0x4040 into 0x4030, low byte first. Black has
    // a luma of 0 and a chroma of 127 in YCbYCr8, and zeros elsewhere.
    for (const Case& c : {Case{YCbYCr8, 0, {63, 63}, {0, 127}}, Case{Bgra8, 1, {63, 63}, {}},
                          Case{Bgr8, 0, {63, 63}, {}}, Case{Bgr8, 1, {63, 63}, {}},
                          Case{Rgba16, 0, {0x30, 0x40}, {}}}) {
        const size_t pitch = RowBytes(c.format, 22);
        std::vector<uint8_t> bytes(16 * pitch, 64);
        Framing framing{.slope = c.slope};
        framing.eyes[0].lift = 0.5F;
        ResampleFramedRows({bytes.data(), static_cast<ptrdiff_t>(pitch), 22, 16, c.format}, framing,
                           0, 1, pool);
        for (size_t i = 0; i < pitch; ++i) {
            ASSERT_EQ(bytes[2 * pitch + i], c.moved[i % 2]) << static_cast<int>(c.format);
            ASSERT_EQ(bytes[14 * pitch + i], c.black[i % 2]) << static_cast<int>(c.format);
        }
    }
}

TEST(Resamplers, AStripThatRunsUpwardsStartsAStepEarlier) {
    std::vector<int16_t> down = {0, 0, 0, 4000, 0, 0, 0}, up = down, scratch;
    ResampleRowScale<int16_t>({down.data(), 1, 1, 7}, scratch, 0, 1);
    // Starts at the last sample and steps back. The peak is the fourth sample from either end, yet
    // here it lands one step further along the strip, at index 2.
    ResampleRowScale<int16_t>({&up.back(), -1, 1, 7}, scratch, 0, 1);
    EXPECT_EQ(std::pair(down[3], up[2]), std::pair(int16_t{3996}, int16_t{3996}));
}

TEST(Resamplers, AMirrorKeepsAlphaWithItsPixel) {
    std::vector<uint16_t> row = {1, 2, 3, 4, 5, 6, 7, 8}, scratch;
    // The two pixels change places, but the four channels within each keep their order.
    ShiftEyeRowAlpha<uint16_t>(row, scratch, 0, true);
    EXPECT_THAT(row, ElementsAre(5, 6, 7, 8, 1, 2, 3, 4));
}

TEST(Resamplers, TheKernelsHaveTheirWeights) {
    // The weights are fixed point and add up to 32768, except in entry 1, which adds up to 32767.
    // Entry 32 lies halfway between two samples, so the shift kernel is symmetric there.
    EXPECT_THAT(ShiftKernel()[1], ElementsAre(0, 256, 32767, -256));
    EXPECT_THAT(ShiftKernel()[16], ElementsAre(-512, 7680, 28288, -2688));
    EXPECT_THAT(ShiftKernel()[32], ElementsAre(-2048, 18432, 18432, -2048));
    EXPECT_THAT(ScaleKernel()[32], ElementsAre(-2086, 18781, 18159, -2086));
    EXPECT_THAT(ScaleKernel()[63], ElementsAre(-315, 32749, 336, -2));

    std::vector<uint8_t> column = {10, 20, 30, 40}, scratch;
    // Half of four samples is a move by two: 30 and 40 arrive as 29 and 39 through rounding down,
    // and black follows them.
    ResampleRowShift(ColumnStrip<uint8_t>{column.data(), 1, 1, 4}, scratch, 0.5F);
    EXPECT_THAT(column, ElementsAre(29, 39, 0, 0));
}

}  // namespace
}  // namespace ZARN::Codec
