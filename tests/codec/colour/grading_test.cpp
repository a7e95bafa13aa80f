/*
 * Checks colour grading on single rows: tagged values are applied as override metadata, lookup
 * tables are built from the resulting parameters, and pixels run through those tables are compared
 * with levels worked out by hand. Later tests call the table builder and the row functions
 * directly, to look at memory use, row layouts and files. The scratch folder is the place where
 * looks are searched for and also where exports land. The fixture's helper builds new tables on
 * each call, so no grade carries over into the next.
 */
#include <gmock/gmock.h>

#include "codec/colour/grading/color_tables.h"
#include "codec/colour/metadata/active_metadata.h"
#include "counting_allocator.h"
#include "support/files.h"
#include "support/scratch_directory.h"
#include "support/tuples.h"

namespace ZARN::Codec {
namespace {

using Testing::Tuples;
using Pixel = std::array<int, 3>;

class Grading : public testing::Test {
protected:
    // The block is applied as an override because an export request is obeyed from that source,
    // while the same tag in a sample is ignored.
    ColorTables TablesFor(const Tuples& tuples, int threads = 1) {
        ActiveMetadata state;
        ApplyMetadataBlock(state, tuples.bytes, MetadataSource::Override);
        WorkerPool pool(threads);
        ColorTables tables;
        UpdateColorTables(tables, state.parameters, 0, CodecPixelFormat::Bgra8,
                          {.lutPath = folder.Path()}, pool);
        return tables;
    }

    /// Both at 16 bits.
    static Pixel Graded(const ColorTables& tables, Pixel pixel) {
        const std::vector<uint16_t> source(pixel.begin(), pixel.end());
        std::array<uint16_t, 3> target{};
        const SourceRows row =
            ProcessColorRow(tables, {.samples = source.data(), .width = 1}, target.data());
        for (int c = 0; c < 3; ++c) {
            // A row still at 16 bits is read where the result points, which need not be the target
            // buffer. Otherwise the target holds signed 13-bit values, and 8 times those is the
            // 16-bit scale: 4096 becomes 32768.
            pixel[c] = row.precision == 16 ? row.samples[c] : 8 * static_cast<int16_t>(target[c]);
        }
        return pixel;
    }

    // Allows one percent plus 24, which is three steps of a 13-bit value. For 32768 that is 32417
    // to 33119, and for 0 it is -24 to 24, so black has some room too.
    static auto IsNear(Pixel p) {
        const auto near = [](int v) {
            return testing::AllOf(testing::Ge(v - v / 100 - 24), testing::Le(v + v / 100 + 24));
        };
        return testing::ElementsAre(near(p[0]), near(p[1]), near(p[2]));
    }

    Testing::ScratchDirectory folder;
};

// The levels follow from arithmetic on the range 0 to 1. Exposure works in linear light, so
// doubling it under a 2.2 power curve turns 32768 into 32768 * 2^(1/2.2) = 44904. Halving the red
// gain likewise gives 23912, but with CCRV set to 1 the coded value itself is halved, to 16384.
TEST_F(Grading, EachControlHasItsEffect) {
    struct Case {
        Tuples tuples;
        Pixel in, out;
    };
    constexpr Pixel kGrey = {32768, 32768, 32768};
    const auto linear = [] { return Tuples().Word("ECRV", 0x40101).Word("PRCS", 0x27); };
    const auto gamma = [] { return Tuples().Word("ECRV", 0x2160A).Word("PRCS", 0x27); };
    // White balance has four values, of which the third is dropped, hence the 9 that leaves no
    // trace. GAMT is a power of one over the value: 0.5 squared is 16384. COLM holds three rows of
    // four, the last of each an offset, so 0.25 adds 16384 to blue. A huge product stops at the
    // largest signed 16-bit value, 32767, which reads as 8 * 32767 here. Contrast leaves mid-grey
    // in place and moves the other two levels by equal amounts.
    const Case cases[] = {
        {gamma(), kGrey, kGrey},
        {gamma().Float("EXPS", 2), kGrey, {44904, 44904, 44904}},
        {gamma().Word("DCRV", 0x40101), kGrey, {14263, 14263, 14263}},
        {Tuples().Word("DCRV", 0x40101), kGrey, {6249, 6249, 6249}},
        {linear().Float("SATU", 0), {65535, 0, 0}, {20250, 20250, 20250}},
        {linear().Float("ASCS", 0), {65535, 0, 0}, {13904, 13904, 13904}},
        {linear().Floats("WBAL", {1.5F, 1, 9, 0.5F}), kGrey, {49152, 32768, 16384}},
        {linear().Floats("GAMT", {0.5F, 1, 2}), kGrey, {16384, 32768, 46341}},
        {linear().Floats("COLM", {0, 1, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0.25F}),
         {8000, 16000, 0},
         {16000, 8000, 16384}},
        {linear().Floats("COLM", {100, 0, 0, 0, 0, 1e30F}), {400, 800, 0}, {40000, 8 * 32767, 0}},
        {linear().Float("CTRS", 2), {16384, 32768, 49152}, {5632, 32768, 59904}},
        // The highlights of a power curve do not fold back.
        {linear().Word("DCRV", 0x60101).Float("EXPS", 4), kGrey, {65535, 65535, 65535}},
        {gamma().Floats("RGBG", {0.5F, 1, 1}), kGrey, {23912, 32768, 32768}},
        {gamma().Word("CCRV", 1).Floats("RGBG", {0.5F, 1, 1}), kGrey, {16384, 32768, 32768}},
        {Tuples().Word("ECRV", 0x80040101).Word("DCRV", 0x40101),
         {16384, 0, 65535},
         {49152, 65535, 0}},
        {Tuples().Word("ECRV", 0x10100).Float("EXPS", 0.5F), kGrey, {16384, 16384, 16384}},
        {linear().Word("PRCS", 9).Word("LCRC", kBuiltInLook),
         {16384, 32768, 49152},
         {9598, 32768, 55938}},
        // On the cube's grid, which a matrix shrinks by a sixteenth.
        {linear().Float("SATU", 4), kGrey, {31208, 31208, 31208}},
    };
    for (const Case& c : cases) {
        // The streamed pointer difference is the index of the failing case in the table.
        EXPECT_THAT(Graded(TablesFor(c.tuples), c.in), IsNear(c.out)) << &c - cases;
    }
}

TEST_F(Grading, TheUsersDefaultLimitsTheGradeButNotTheFraming) {
    using namespace ProcessingFlags;
    ColorParameters parameters;
    parameters.processingFlags = kBasicGrade | kFraming;
    parameters.defaultColorSpace = kActive;
    parameters.eyes[1].exposure = parameters.eyes[1].ascSaturation = 1;
    // The default limits the stages in the parameters themselves: the grade flag is gone after the
    // call while the framing flag stays, although exposure and saturation are still set.
    EXPECT_FALSE(PrepareGrade(parameters, 0).ChangesColours());
    EXPECT_EQ(parameters.processingFlags, kActive | kFraming);
}

TEST_F(Grading, EveryCurveIsUndoneByItsInverse) {
    for (const uint32_t word : {0x15A01U, 0x10102U, 0x400101F4U, 0x2160AU, 0x5110AU, 0x6FF01U,
                                0x80000U, 0x90000U, 0xA0000U}) {
        const TransferCurve curve(word);
        // A word that fell back to the default curve could pass the round trip without testing its
        // own formula.
        EXPECT_NE(curve, TransferCurve());
        for (const float x : {0.2F, 0.5F, 0.9F}) {
            EXPECT_NEAR(curve.FromLinear(curve.ToLinear(x)), x, 1e-3) << word;
        }
    }
}

TEST_F(Grading, TablesDoNotDependOnTheThreads) {
    // Exposure alone is served by per-channel curves, whereas the saturation below needs a cube,
    // so both kinds of table are compared.
    const Tuples curves = Tuples().Float("EXPS", 2);
    EXPECT_EQ(TablesFor(curves, 1).curves->output, TablesFor(curves, 8).curves->output);
    const Tuples cube = Tuples().Float("SATU", 3);
    EXPECT_EQ(TablesFor(cube, 1).cube->cube.entries, TablesFor(cube, 8).cube->cube.entries);
}

TEST_F(Grading, TablesLiveInTheCallersMemory) {
    // Declared before the tables, so that it is destroyed after them and can still take back their
    // memory.
    CountingAllocator allocator;
    WorkerPool pool(1);
    ColorTables tables{.allocator = &allocator};
    ColorParameters parameters;
    const auto update = [&] {
        UpdateColorTables(tables, parameters, 0, CodecPixelFormat::Bgra8, {}, pool);
    };
    // Stored exposure is one less than the tag's value, so 1 means a doubling.
    parameters.eyes[1].exposure = 1;
    update();
    EXPECT_GT(allocator.blocks, 0);

    parameters.eyes[1].saturation = 3;
    // The change to saturation calls for a cube that cannot be allocated. The count of 0
    // afterwards shows that the old curves are gone as well, and the retry must then build the
    // cube instead of taking the tables for current.
    allocator.exhausted = true;
    EXPECT_THROW(update(), std::bad_alloc);
    EXPECT_EQ(allocator.blocks, 0);
    allocator.exhausted = false;
    update();
    EXPECT_TRUE(tables.cube);
}

TEST_F(Grading, WithoutTablesOnlyTheLayoutChanges) {
    const std::vector<uint16_t> samples = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    std::vector<uint16_t> out(12);
    SourceRows rows{.samples = samples.data(), .width = 2, .rows = 2};
    // Interleaved rows need no work, so the result points at the source itself.
    EXPECT_EQ(ProcessColorRow({}, rows, out.data(), true).samples, samples.data());
    rows.layout = RowLayoutFlags::PlanarRows;
    EXPECT_EQ(ProcessColorRow({}, rows, out.data(), true).layout, RowLayoutFlags::Unsigned);
    // Each planar row is three runs of two samples: 1 2, 3 4, 5 6. The first run goes to the
    // second place of each pixel, which gives 3 1 5 and 4 2 6.
    EXPECT_THAT(out, testing::ElementsAre(3, 1, 5, 4, 2, 6, 9, 7, 11, 10, 8, 12));
}

TEST_F(Grading, RowsComeOutInterleavedWithTheirAlphaAndTheirSplit) {
    const ColorTables tables = TablesFor(Tuples().Float("EXPS", 0).Float("SPLT", 0.5F));
    std::vector<uint16_t> runs(4 * 100, 65535);
    std::vector<uint16_t> out(runs.size());
    const SourceRows planar{
        .samples = runs.data(), .width = 100, .layout = RowLayoutFlags::PlanarRows};
    EXPECT_EQ(ProcessColorRowAlpha(tables, planar, out.data()).precision, 13);
    // Exposure 0 blackens the colours, while alpha only changes depth: 65535 >> 3 = 8191. Pixel 0
    // is graded here, so the split does not apply to rows with alpha.
    EXPECT_THAT(std::span(out).first(4), testing::ElementsAre(0, 0, 0, 8191));
    ProcessColorRow(tables, planar, out.data());
    // Pixels left of the split stay ungraded. It falls at 48 and not at 50, the half of 100.
    EXPECT_EQ(std::pair(out[3 * 47], out[3 * 48]), std::pair(uint16_t{8191}, uint16_t{0}));
}

TEST_F(Grading, ALookLoadsInBothByteOrdersOrNotAtAll) {
    const Tuples tuples = Tuples().Word("PRCS", 9).Word("LCRC", 0xABC);
    const auto load = [&](const Testing::Bytes& file) {
        Testing::WriteFile(folder / "00000ABC.odlook", file);
        return TablesFor(tuples);
    };
    for (const bool bigEndian : {false, true}) {
        EXPECT_THAT(Graded(load(Testing::RedBlueSwapLook(bigEndian)), {60000, 30000, 5000}),
                    IsNear({5000, 30000, 60000}));
    }
    // The damaged files each differ from this good one in a single respect, so a refusal can be
    // put down to that change.
    const Testing::Bytes good = Testing::RedBlueSwapLook(false);
    EXPECT_FALSE(load({good.begin(), good.end() - 1}).Active());
    Testing::Bytes infinite = good;
    // These are the upper bytes of a little-endian float. 0x7F80 sets all its exponent bits, which
    // makes it infinite or not a number.
    infinite[66] = 0x80, infinite[67] = 0x7F;
    EXPECT_FALSE(load(infinite).Active());
    for (const auto& [offset, value] :
         {std::pair(0, 'X'), std::pair(12, '\7'), std::pair(12, 'B'), std::pair(11, '\x7F')}) {
        Testing::Bytes bad = good;
        bad[offset] = value;
        EXPECT_FALSE(load(bad).Active()) << offset;
    }
}

TEST_F(Grading, ExportsALookAndACubeThatStayInTheirFolder) {
    const auto text = [&](const char* name) {
        const Testing::Bytes bytes = Testing::ReadFile(folder / name);
        return std::string(bytes.begin(), bytes.begin() + 200);
    };
    // One request writes two files, the second with the ending changed to cube. In it red runs
    // fastest: the second entry begins with 1/63 = 0.0159.
    TablesFor(Tuples().Text("LKEX", (folder / "grade.look").string()));
    EXPECT_THAT(text("grade.look"),
                testing::HasSubstr("<size>\"64\"</size>\r\n    <data>\"\r\n      00000000"));
    EXPECT_THAT(text("grade.cube"),
                testing::StartsWith("\r\nTITLE \"grade\"\r\n\r\nLUT_3D_SIZE 64\r\n\r\n0.0000 "
                                    "0.0000 0.0000\r\n0.015"));

    std::filesystem::create_directory(folder / "in");
    // A name without an ending must not lose its last four characters: "in/abc" would become "in"
    // and, with "cube" added, a file outside the folder.
    ExportLut(ColorCube(3), folder / "in/abc");
    EXPECT_TRUE(std::filesystem::exists(folder / "in/abc"));
    EXPECT_FALSE(std::filesystem::exists(folder / "incube"));
}

}  // namespace
}  // namespace ZARN::Codec
