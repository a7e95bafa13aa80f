/*
 * Checks how blocks of tagged metadata turn into colour parameters. The first tests apply blocks
 * straight to a state and read the parameters back, covering limits, malformed input, keyframes
 * and the blocks a state saves for others to copy. The tests on the Database fixture go through
 * its update step instead, where override files, a clip's own file and the sample compete for the
 * same values. There the outcome also depends on time, so those tests move the fixture's clocks by
 * hand to decide when files are read again.
 */
#include <gmock/gmock.h>

#include "codec/colour/metadata/color_database.h"
#include "counting_allocator.h"
#include "database.h"
#include "support/files.h"
#include "support/tuples.h"

namespace ZARN::Codec {
namespace {

using testing::ElementsAre;
using Testing::Tuples;

ActiveMetadata Applied(const Tuples& tuples, MetadataSource source = MetadataSource::Sample) {
    ActiveMetadata state;
    ApplyMetadataBlock(state, tuples.bytes, source);
    return state;
}

TEST(Tags, AreLimitedAndOneEyeIsRelativeToBoth) {
    // Saturation and exposure are stored less one, so 2.5 reads back as 1.5. A zoom of 0.05 is
    // raised to 0.1, and an offset of 0.7 is limited to 0.5 and changes sign.
    ActiveMetadata state = Applied(Tuples()
                                       .Float("SATU", 2.5F)
                                       .Float("ZOOM", 0.05F)
                                       .Float("EXPS", 2)
                                       .Float("OFFX", 0.7F)
                                       .Floats("WBAL", {2, 1, 1, 3})
                                       .Word("LSTL", 0)
                                       .Word("CACT", 3)
                                       .Word("CMVL", 0x70005));
    // The second eye's values combine with the shared ones. Saturation adds, 2.5 + 0.5 - 1 = 2,
    // while exposure multiplies, 2 * 2 - 1 = 3. Zoom multiplies too, and here 0.05 is not raised
    // first.
    ApplyMetadataBlock(state,
                       Tuples()
                           .Float("SATU", 0.5F)
                           .Float("ZOOM", 0.05F)
                           .Float("EXPS", 2)
                           .Float("TILT", 0.1F)
                           .Word("CACT", 1)
                           .bytes,
                       MetadataSource::Sample, MetadataChannel::SecondEye);
    const ColorParameters& p = state.parameters;
    EXPECT_THAT((std::array{p.Eye(0).saturation, p.Eye(1).saturation, p.Eye(0).zoom, p.Eye(1).zoom,
                            p.Eye(1).exposure, p.Eye(1).tilt, p.OFFX}),
                ElementsAre(1.5F, 2, 0.1F, 0.1F * 0.05F, 3, 0, -0.5F));
    EXPECT_THAT(p.Eye(1).whiteBalance, ElementsAre(2, 1, 3));
    // CMVL is split in two: its low half, 5, sits above the 3 from CACT in the channel word, and
    // its high half, 7, is kept apart. The second eye's CACT of 1 does not replace the shared 3.
    EXPECT_EQ(std::tuple(p.lensType, p.channelWord, p.channelMixValueHigh),
              std::tuple(LensType::None, 0x50003U, 7U));
}

TEST(Tags, DisplayTextsChooseToolsAndAreListedOnce) {
    Tuples tuples;
    for (const char* text :
         {"Tool:Gridlines", "Tool:Histograms", "Tool:Waveform", "Tool:Gridlines"}) {
        tuples.Block("DSPm", Tuples().Text("DFFM", text));
    }
    const ActiveMetadata state = Applied(tuples.Block("DSPm", Tuples().Text("DTAG", "TIMC")));
    // The histogram text is listed below but sets no tool flag, and the repeated grid text appears
    // once.
    EXPECT_EQ(state.parameters.overlayTools, OverlayToolFlags::kGrid | OverlayToolFlags::kWaveform);
    EXPECT_THAT(state.overlay.displayTexts,
                ElementsAre("Tool:Gridlines", "Tool:Histograms", "Tool:Waveform", "TAG:TIMC"));
}

TEST(Tags, MalformedBlocksEndTheWalkAndChangeNothing) {
    Tuples endless = Tuples().Word("FREE", 0);
    // Bytes 4 to 6 hold the size, made far larger than the block, so the exposure appended later
    // must not be reached.
    endless.bytes[4] = 0xF8, endless.bytes[5] = endless.bytes[6] = 0xFF;
    Tuples nested = Tuples().Float("EXPS", 5);
    // Eight keyframes, one inside the other, are deeper than the walk will follow, so the exposure
    // at the centre stays unused.
    for (int depth = 0; depth < 8; ++depth) nested = Tuples().Keyframe(1, 0, nested);
    for (const Tuples& tuples :
         {endless.Float("EXPS", 5), nested, Tuples().Text("EXPS", "ab"),
          Tuples().Float("EXPS", NAN),
          Tuples().Text("DFCL", "abcd").Text("CTLp", "123456789").Text("BFMT", "")}) {
        // Stored exposure is 0 when no tag has set it, so a value of 5 that slipped through would
        // read as 4.
        EXPECT_EQ(Applied(tuples).parameters.Common().exposure, 0);
    }
}

TEST(Tags, OnlyATrustedBlockAsksForAnExport) {
    const Tuples request = Tuples().Text("LKEX", std::string(300, 'x'));
    EXPECT_EQ(Applied(request, MetadataSource::Clip).parameters.lutExportPath.size(), 300U);
    EXPECT_FALSE(Applied(request).parameters.lutExportRequest);
    // Even an override cannot request an export from within a keyframe.
    EXPECT_FALSE(
        Applied(Tuples().Keyframe(1, 0, Tuples().Text("LKEX", "x")), MetadataSource::Override)
            .parameters.lutExportRequest);
}

TEST(Tags, AutomaticZoomCoversTheOffsets) {
    ActiveMetadata state = Applied(Tuples().Word("ATZM", 1).Float("HOFF", 0.1F));
    UpdateFrameZoom(state.parameters, {16, 9});
    // An offset of 0.1 uncovers a tenth on one side, and zooming about the centre needs the same
    // on both: 1 / (1 - 2 * 0.1) = 1.25.
    EXPECT_FLOAT_EQ(state.parameters.Common().frameZoom, 1.25F);
}

TEST(SavedBlocks, HoldTheLatestOfEachKindWhileThereIsMemory) {
    CountingAllocator allocator;
    ActiveMetadata parent{.allocator = &allocator};
    const Tuples exposure = Tuples().Float("EXPS", 3);
    const Tuples zoom = Tuples().Float("ZOOM", 2);
    for (const Tuples& tuples : {Tuples().Float("EXPS", 2), zoom, exposure}) {
        ApplyMetadataBlock(parent, tuples.bytes, MetadataSource::Sample);
    }
    // Three blocks leave two, since the later exposure takes the place of the earlier one. That is
    // also why exposure comes before zoom in the child's list.
    EXPECT_EQ(allocator.blocks, 2);
    allocator.exhausted = true;
    ApplyMetadataBlock(parent, Tuples().Word("CALI", 1).bytes, MetadataSource::Sample);
    // A block that cannot be saved for lack of memory is still applied.
    EXPECT_EQ(parent.parameters.CALI, 1U);

    ActiveMetadata child = Applied(Tuples().Word("UFRM", 1));
    // The child's copies use its own allocator: the parent's is still exhausted here, and its
    // count falls to 0 below while the child is alive.
    CopyParentMetadata(child, &parent);
    EXPECT_THAT(child.savedBlocks, ElementsAre(testing::ElementsAreArray(exposure.bytes),
                                               testing::ElementsAreArray(zoom.bytes)));
    CopyParentMetadata(parent, nullptr);
    EXPECT_EQ(allocator.blocks, 0);
}

TEST(Keyframes, EaseFromOneToTheNext) {
    // The ease follows a cosine. Frame 12 is a fifth of the way, (1 - cos 36°) / 2 = 0.0955, and 1
    // + 2 * 0.0955 = 1.191. Past the last key its value holds.
    for (const auto& [frame, zoom] :
         {std::pair(10U, 1.0), std::pair(12U, 1.191), std::pair(15U, 2.0), std::pair(30U, 3.0)}) {
        const Tuples tuples = Tuples()
                                  .Word("UFRM", frame)
                                  .Keyframe(1, 10, Tuples().Float("ZOOM", 1))
                                  .Keyframe(1, 20, Tuples().Float("ZOOM", 3));
        EXPECT_NEAR(Applied(tuples).parameters.Common().zoom, zoom, 0.001) << frame;
    }
    // With keys before and after, the value keeps moving at both ends.
    Tuples ramp = Tuples().Word("UFRM", 12);
    for (const uint32_t key : {0, 10, 20, 30}) {
        ramp.Keyframe(1, key, Tuples().Float("OFFH", 1 + key));
    }
    // A straight line would give 13 here and the cosine ease 11.955. The neighbouring keys bring
    // the value in between.
    EXPECT_NEAR(Applied(ramp).parameters.OFFH, 12.512, 0.001);

    Tuples tracks;
    for (uint8_t track = 1; track <= 8; ++track) {
        tracks.Keyframe(track, 0, Tuples().Word("CALI", track));
    }
    // Seven tracks are kept, so the eighth is ignored, and among the others the last one wins.
    EXPECT_EQ(Applied(tracks).parameters.CALI, 7U);
    // At 50 frames a second the last field counts pairs: 3600 * 50 + 2 * 10 = 180020. A rate of 0
    // counts as 24, and an incomplete timecode gives 0.
    EXPECT_THAT((std::array{TimecodeToFrame("01:00:00:10", 50), TimecodeToFrame("01:00:00:10", 0),
                            TimecodeToFrame("01:00", 0)}),
                ElementsAre(180020, 86410, 0));
}

TEST_F(Database, TheOverrideBeatsTheClipsFileWhichBeatsTheSample) {
    const Tuples sample =
        Tuples().Text("GUID", "0123456789abcdef").Float("EXPS", 1).Word("UFRM", 7);
    // The file name is the clip's GUID in hexadecimal. Its first three groups are little-endian,
    // so the characters 0123 appear as 33323130.
    Testing::WriteFile(folder / "db/33323130-3534-3736-3839-616263646566.colr",
                       Tuples().Float("EXPS", 2).bytes);
    Testing::WriteFile(folder / "override.colr", Tuples().Float("EXPS", 0.5F).bytes);
    Update(sample);
    EXPECT_EQ(Exposure(), 0.5F);
    EXPECT_EQ(SettingsFile::Open(colors.settingsFile)->Number("LastFrameCount"), 7U);

    std::filesystem::remove(folder / "override.colr");
    // Exactly 100 ms is still too soon to look at the files again. One more millisecond brings the
    // deletion to light.
    now.steady += std::chrono::milliseconds(100);
    Update(sample);
    EXPECT_EQ(Exposure(), 0.5F) << "the files are not read for every sample";
    now.steady += std::chrono::milliseconds(1);
    Update(sample);
    EXPECT_EQ(Exposure(), 2);

    colors.overrideBlock = Tuples().Float("EXPS", 3).bytes;
    for (const int seconds : {0, 1}) {
        now.calendar += std::chrono::seconds(seconds);
        Update(sample);
        EXPECT_EQ(Exposure(), 3) << "whether or not the files are read";
    }
}

TEST_F(Database, AGroupsSecondFrameCountsOn) {
    Update(Tuples().Word("UFRM", 4));
    Update(Tuples(), SampleType::Frame);
    // The second sample has no UFRM, so its number is the previous one plus one.
    EXPECT_EQ(colors.frameNumber, 5U);
}

TEST_F(Database, AnEyeBlockReplacesThatEyesFileButCannotHoldAnother) {
    Testing::WriteFile(folder / "override.col1", Tuples().Float("EXPS", 5).bytes);
    Testing::WriteFile(folder / "override.col2", Tuples().Float("EXPS", 3).bytes);
    const Tuples first = Tuples().Float("EXPS", 2).Block("COL2", Tuples().Float("EXPS", 7));
    Testing::WriteFile(folder / "override.colr", Tuples().Block("COL1", first).bytes);
    // The COL1 block's 2 beats the 5 in that eye's file, and the 7 nested inside it never reaches
    // the second eye, which keeps 3 from its own file. The second pass repeats this after a
    // reload.
    for (int reload = 0; reload < 2; ++reload, ++now.calendar) {
        Update(Tuples());
        EXPECT_EQ(Exposure(), 2);
        EXPECT_EQ(colors.parameters.Eye(1).exposure + 1, 3);
    }
}

TEST_F(Database, OneEyesMatrixIsAddedOnce) {
    // The block adds 0.5 to the identity's 1 on each update. Adding to the previous result instead
    // would give 2 on the second frame.
    for (int frame = 0; frame < 3; ++frame) {
        Update(Tuples().Block("COL1", Tuples().Floats("COLM", {0.5F})));
        EXPECT_EQ(colors.parameters.colorMatrix[0], 1.5F);
    }
}

TEST_F(Database, TheSettingsOverrideTheColourSpaceAndLimitTheStages) {
    SettingsFile::Write({{"ColorSpaceOverride", "5"}, {"Default", "6"}, {"Premiere", "2"}},
                        colors.settingsFile);
    Update(Tuples());
    EXPECT_EQ(colorSpace, ColorSpaceFlags::Bt601 | ColorSpaceFlags::StudioRgb);
    EXPECT_EQ(colors.parameters.defaultColorSpace, 7U);
}

}  // namespace
}  // namespace ZARN::Codec
