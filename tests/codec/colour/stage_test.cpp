// Whole frames, from the tags of a sample through every stage.

#include <limits>

#include <gmock/gmock.h>

#include "codec/colour/framing/composition.h"
#include "codec/colour/geometry/geometry_stage.h"
#include "codec/colour/grading/color_tables.h"
#include "database.h"
#include "frames.h"
#include "support/files.h"

namespace ZARN::Codec {
namespace {

using Testing::Tuples;

// Mid-grey at 13 bits: 8 * 4096 = 32768.
constexpr Pixel kGrey = {4096, 4096, 4096};

// Takes a sample's tags through the whole chain: metadata, tables, grading, geometry, mask and
// composition. The tables are a member, so one render starts with those the previous one left, as
// it would during playback.
class Stage : public Database {
protected:
    Frame Rendered(const Tuples& tuples, Frame frame, int threads = 2) {
        Update(tuples);
        ColorParameters& parameters = colors.parameters;
        WorkerPool pool(threads);
        UpdateColorTables(tables, parameters, 0, CodecPixelFormat::Bgra8, colors.paths, pool);
        // Grading reads the original frame and writes to this copy, on which the geometry and the
        // mask then work in place. Composition finally writes back into the original, which by
        // then is no longer needed as a source.
        Frame graded = frame;
        const FrameView view = graded.View();
        ProcessColorRow(tables,
                        {.samples = frame.View().Row<uint16_t>(0),
                         .width = frame.width,
                         .rows = frame.height,
                         .precision = 13},
                        view.Row<uint16_t>(0));

        GeometryStage geometry;
        ApplyDecoderGeometry(geometry, parameters, view, pool);
        ApplyFrameMask(parameters, view);
        ComposeOutputFrame({.eyes = {view}, .outputWidth = frame.width}, parameters, pool,
                           [&](const SourceRows& row) {
                               std::copy_n(row.samples, 3 * row.width,
                                           frame.View().Row<uint16_t>(row.firstRow));
                           });
        return frame;
    }

    /// What 16-bit mid-grey becomes.
    int RenderedGrey(const Tuples& tuples) {
        return 8 * Rendered(tuples, Frame(2, 2, kGrey)).At(1, 1)[1];
    }

    ColorTables tables;
};

TEST_F(Stage, TheOverrideFileGradesUntilItIsDeleted) {
    const Tuples sample =
        Tuples().Text("GUID", "0123456789abcdef").Word("ECRV", 0x2160A).Float("EXPS", 1);
    Testing::WriteFile(folder / "db/33323130-3534-3736-3839-616263646566.colr",
                       Tuples().Float("EXPS", 2).bytes);
    Testing::WriteFile(folder / "override.colr", Tuples().Float("EXPS", 0.5F).bytes);
    // An exposure of 0.5 under the 2.2 power curve gives 32768 * 0.5^(1/2.2) = 23912. The clip
    // file's 2 gives 44904 further down, and the sample's own 1 would leave 32768, so the level
    // tells which source won.
    EXPECT_NEAR(RenderedGrey(sample), 23912, 239);

    std::filesystem::remove(folder / "override.colr");
    // Just past the 100 ms during which the files are not looked at again.
    now.steady += std::chrono::milliseconds(101);
    EXPECT_NEAR(RenderedGrey(sample), 44904, 449);
}

TEST_F(Stage, OnlyTheOverrideFileExportsAndTheFrameDoesNotShowIt) {
    const Tuples tuples = Tuples().Float("EXPS", 2).Text("LKEX", (folder / "grade.look").string());
    const int level = RenderedGrey(tuples);
    EXPECT_FALSE(std::filesystem::exists(folder / "grade.look"));

    Testing::WriteFile(folder / "override.colr", tuples.bytes);
    // Moving the calendar makes the next update read the files, so the same tags now arrive from
    // the override file as well.
    ++now.calendar;
    EXPECT_EQ(RenderedGrey(tuples), level);
    EXPECT_TRUE(std::filesystem::exists(folder / "grade.look"));
    const Testing::Bytes cube = Testing::ReadFile(folder / "grade.cube");
    EXPECT_THAT(std::string(cube.begin(), cube.begin() + 64), testing::HasSubstr("LUT_3D_SIZE 64"));
}

TEST_F(Stage, AClipThatShunsTheColourFilesStillFindsItsLook) {
    Testing::WriteFile(folder / "00000ABC.odlook", Testing::RedBlueSwapLook(false));
    // IGNR turns off the colour files, yet the look named by LCRC must still be found. It swaps
    // red and blue, so the 8000 put into red comes out in blue.
    const Tuples tuples = Tuples().Word("IGNR", 1).Word("PRCS", 9).Word("LCRC", 0xABC);
    EXPECT_NEAR(Rendered(tuples, Frame(2, 2, {8000, 0, 0})).At(0, 0)[2], 8000, 80);
}

TEST_F(Stage, OneAndEightThreadsMakeTheSameFrame) {
    Frame noise(150, 90);
    uint32_t state = 1;
    for (Pixel& pixel : noise.pixels) {
        for (int16_t& sample : pixel) {
            // A shift by 19 leaves the top 13 of 32 bits, 0 to 8191, which is the range of a
            // sample. The fixed seed makes the same noise on each run.
            sample = static_cast<int16_t>((state = state * 69069 + 1) >> 19);
        }
    }
    const auto graded = [] {
        return Tuples().Word("PRCS", 0x1F27).Word("ECRV", 0x2160A).Floats("GAMT", {1, 2, 3});
    };
    // The first set is graded by curves and the second, through its saturation, by a cube.
    for (const Tuples& tuples :
         {graded().Float("EXPS", 2).Float("ZOOM", 1.2F).Float("ROFF", 0.01F).Float("BLSH", 0.5F),
          graded().Float("SATU", 3).Word("LSTL", 2).Float("ZOOM", 0.7F).Float("BLSH", -1)}) {
        const Frame alone = Rendered(tuples, noise, 1);
        // Without this, two renders that did nothing would count as equal.
        EXPECT_TRUE(alone.pixels != noise.pixels);
        // Drops the tables made by one thread, so that the eight threads have to build their own.
        tables = {};
        EXPECT_TRUE(Rendered(tuples, noise, 8).pixels == alone.pixels);
    }
}

// The sanitizers are the judge of these.
TEST_F(Stage, NoNumberInASampleLeadsOutsideTheFrame) {
    using Limits = std::numeric_limits<float>;
    const Tuples routes[] = {
        Tuples().Word("LSTL", 0).Word("ECRV", 0x10100).Word("DCRV", 0x60000),
        Tuples().Word("LSTL", 2).Word("CCRV", 1).Word("ECRV", 0x80020001),
        Tuples().Word("LSTL", 4).Word("ATZM", 1).Word("ECRV", 0x4001FFFF),
    };
    for (const char* code : {"COLM", "MASK", "ZOOM", "DZOM", "OFFH", "OFFR", "OFFF", "LSRC", "LDST",
                             "GAMT", "CTRS", "ASCS"}) {
        // Lowest is the most negative float, not the one nearest to zero.
        for (const float v : {0.0F, Limits::max(), Limits::lowest(), Limits::quiet_NaN()}) {
            for (Tuples tuples : routes) {
                const Tuples numbers = Tuples().Floats(code, {v, v, v, v, v, v, v, v, v, v, v, v});
                // The same numbers go in twice, through a keyframe and through one eye's block,
                // because the two take different paths into the parameters. The copy of the route
                // in the loop keeps these additions out of the next round.
                tuples.Word("PRCS", 0x1F27).Keyframe(1, 0, numbers).Block("COL1", numbers);
                // Clears what the previous round left, so that a failure belongs to the values of
                // this one.
                ResetColorParameters(colors.parameters, {});
                Rendered(tuples, Frame(16, 8, kGrey), 1);
            }
        }
    }
}

TEST_F(Stage, APanoramaTurnsAndWrapsAtItsSeam) {
    constexpr Pixel kGround = {0, 1000, 0}, kStripe = {8000, 1000, 0},
                    kLateStripe = {0, 1000, 5000};
    const auto striped = [&](int x, int lateX) {
        Frame frame(1024, 512, kGround);
        for (int y = 0; y < 512; ++y) frame.At(x, y) = kStripe, frame.At(lateX, y) = kLateStripe;
        return frame;
    };
    Frame frame = striped(256, 900);
    Frame same = Rendered(Tuples().Word("LSTL", 3), frame);
    // Compares rows 128 to 383, the middle half of the panorama, as one run of pixels.
    EXPECT_TRUE(std::equal(&same.At(0, 128), &same.At(0, 384), &frame.At(0, 128)));

    const Frame turned = Rendered(Tuples().Word("LSTL", 3).Float("OFFX", 0.125F), frame);
    // An offset of 0.125 turns the picture by 256 pixels, a quarter of its width. The first stripe
    // moves from 256 to 512. The late one would reach 1156 and so comes back in at 1156 - 1024 =
    // 132.
    EXPECT_TRUE(turned.pixels == striped(512, 900 + 256 - 1024).pixels);
}

}  // namespace
}  // namespace ZARN::Codec
