/*
 * Checks what is done to a picture besides decoding it: stereo views, grading, framing, masks and
 * looks, and which settings may steer them. The tests encode a painted picture, often with tuples
 * in its metadata, decode it and compare single pixels with the colours that the settings should
 * give. Settings arrive in the sample, in an override block or file, or in the caller's
 * parameters. The ImageStage fixture keeps one decoder through a test, so its later decodes also
 * show whether earlier settings linger.
 */
#include <filesystem>
#include <limits>

#include "codec/decoder/thumbnail.h"
#include "fixtures.h"
#include "support/files.h"
#include "support/scratch_directory.h"

namespace ZARN::Codec {
namespace {

// The two eyes differ in each channel, so a mix or a wrong eye shows in all of them.
constexpr Rgba8 kFirst = {200, 60, 30};
constexpr Rgba8 kSecond = {40, 120, 220};
constexpr Colour kBlack = {0, 0, 0, 255};

Testing::Painter TwoEyes(int rowsOfFirst) {
    return [=](int, int y) { return y < rowsOfFirst ? kFirst : kSecond; };
}

uint32_t BothEyes(ChannelMixMode mode) {
    // The low bits hold 3, for both eyes, and the mix mode starts at bit 8. A plain 3 asks for the
    // eyes as separate frames.
    return 3 | static_cast<uint32_t>(mode) << 8;
}

TEST(Stereo, GivesEachEyeBothAndAMix) {
    struct Case {
        uint32_t channelWord;
        int frames;
        Colour topLeft, bottomRight;
    };
    const Colour first = ColourOf(kFirst);
    const Colour second = ColourOf(kSecond);
    struct Kind {
        std::string_view code;
        ODHD_EncodeFlags flags = ODHD_EncodeFlags::None;
    };
    for (const Kind& kind : {Kind{"YUY2"}, Kind{"YUY2", ODHD_EncodeFlags::GroupsOfTwo},
                             Kind{"YUY2", ODHD_EncodeFlags::Interlaced}, Kind{"BYR5"}}) {
        EncodeOptions options = OptionsFor(kind.code);
        options.flags = kind.flags;
        options.views = 2;
        // Three pictures of 96 rows, each holding two eyes of 48 rows.
        const auto samples =
            Testing::EncodePictures(std::vector(3, Paint(kind.code, 64, 96, TwoEyes(48))), options);
        // Words 0 and 1 give the first eye, 2 the second, and 3 both, one frame below the other.
        // RedCyan takes red from the first eye and green and blue from the second, hence 200, 120
        // and 220.
        for (const Case& c : {Case{0, 1, first, first}, Case{1, 1, first, first},
                              Case{2, 1, second, second}, Case{3, 2, first, second},
                              Case{BothEyes(ChannelMixMode::OverUnder), 1, first, second},
                              Case{BothEyes(ChannelMixMode::SideBySide), 1, first, second},
                              Case{BothEyes(ChannelMixMode::RedCyan),
                                   1,
                                   {200, 120, 220, 255},
                                   {200, 120, 220, 255}}}) {
            for (const Format format : {Format::Bgra8, Format::Rgb16}) {
                TestDecoder decoder(64, 48, format, Resolution::Full, c.frames);
                decoder.state.colors.parameters.channelWordOverride = c.channelWord;
                // One decoder takes both samples, so the second decode runs on the state that the
                // first one left.
                for (const size_t i : {1, 2}) {
                    SCOPED_TRACE(testing::Message()
                                 << kind.code << ' ' << c.channelWord << ' ' << i);
                    ASSERT_EQ(decoder.Decode(samples[i]), kOk);
                    EXPECT_TRUE(Near(PixelOf(decoder, 0, 0, c.frames), c.topLeft, 5));
                    EXPECT_TRUE(
                        Near(PixelOf(decoder, 63, 48 * c.frames - 1, c.frames), c.bottomRight, 5));
                }
            }
        }
    }
}

TEST(Stereo, OnlyTheCallerCanAskForTwoFrames) {
    // CSWP swaps the eyes, and an exposure of 0 in COL2 blackens the second one, so both the place
    // and the grade of an eye can be told.
    const EncodedBytes sample = EncodePicture(
        Paint("YUY2", 64, 96, TwoEyes(48)),
        With(Tuples().Word("CSWP", 1).Block("COL2", Tuples().Float("EXPS", 0)), {.views = 2}));
    TestDecoder decoder(64, 48, Format::Rgb16, Resolution::Full, 2);
    // Here the override block asks for both eyes, not the caller. A single frame comes out, and
    // the last byte of the buffer, which has room for two, stays untouched.
    decoder.state.colors.overrideBlock = Tuples().Word("CACT", 3).bytes;
    ASSERT_EQ(decoder.Decode(sample), kOk);
    EXPECT_TRUE(Near(PixelOf(decoder, 0, 0), ColourOf(kSecond), 5));
    EXPECT_EQ(decoder.frame.back(), TestDecoder::kUntouched);

    TestDecoder both(64, 48, Format::Rgb16, Resolution::Full, 2);
    // Asked for by the caller, the eyes fill both frames. After the swap the upper one shows
    // kSecond, and row 95, the last of the lower one, is black.
    ColorParameters callers;
    callers.channelWordOverride = 3;
    ASSERT_EQ(both.Decode(sample, &callers), kOk);
    EXPECT_TRUE(Near(PixelOf(both, 0, 0, 2), ColourOf(kSecond), 5));
    EXPECT_TRUE(Near(PixelOf(both, 0, 95, 2), kBlack, 1))
        << "the second eye has a grade of its own";
    // The decode writes its flags back into the parameters that the caller passed.
    EXPECT_EQ(callers.frameFlags, FrameFlags::kSwapEyes);

    EXPECT_NE(both.Decode(std::span(sample).first(sample.size() - 64)), kOk);
    // Half of the buffer has no room for the second frame.
    both.frame.resize(both.frame.size() / 2);
    EXPECT_EQ(both.Decode(sample), CodecStatus::FrameSize);
}

TEST(Stereo, TakesApartEyesThatShareOnePicture) {
    const auto sideBySide = [](int x, int) { return x < 48 ? kFirst : kSecond; };
    // Packing 1 stacks the eyes within the 48 rows, and packing 2 sets them side by side in the 96
    // columns. With word 2 the second eye must cover the whole frame, so (40, 40) and (56, 8) both
    // show kSecond. Were the picture left packed, one of those points would fall in the first eye.
    for (const uint32_t packing : {1, 2}) {
        const EncodedBytes sample =
            EncodePicture(Paint("RG48", 96, 48, packing == 1 ? TwoEyes(24) : sideBySide),
                          With(Tuples().Word("PF3D", packing), OptionsFor("RG48")));
        for (const uint32_t word : {2U, 3U, BothEyes(ChannelMixMode::SideBySide)}) {
            const int frames = word == 3 ? 2 : 1;
            TestDecoder decoder(96, 48, Format::Bgr8, Resolution::Full, frames);
            decoder.state.colors.parameters.channelWordOverride = word;
            ASSERT_EQ(decoder.Decode(sample), kOk);
            EXPECT_TRUE(
                Near(PixelOf(decoder, 40, 40, frames), ColourOf(word == 2 ? kSecond : kFirst), 5));
            // With two frames this is row 96 - 40 = 56, which is row 8 of the lower frame.
            EXPECT_TRUE(Near(PixelOf(decoder, 56, 48 * frames - 40, frames), ColourOf(kSecond), 5));
        }
    }
}

/// Decodes 96x48 pictures with a clock and colour folders of its own.
class ImageStage : public testing::Test {
protected:
    ImageStage() {
        DecoderColors& colors = decoder.state.colors;
        colors.settingsFile = folder / "settings.conf";
        // Time comes from `now`, so a test moves it by hand and need not wait. The lambda holds
        // `this`, which suits a decoder that lives in the same fixture.
        colors.clock = [this] { return now; };
        SettingsFile::Write({{"LUTPath", folder.Path()}, {"OverridePath", folder.Path()}},
                            colors.settingsFile);
    }

    static EncodedBytes Encode(const Testing::Painter& painter, const Tuples& tuples) {
        return EncodePicture(Paint("RG48", 96, 48, painter), With(tuples, OptionsFor("RG48")));
    }

    Colour At(int x, int y) const { return PixelOf(decoder, x, y); }

    // Declared before the decoder and so destroyed after it, which keeps the folder in place for
    // as long as the decoder may use it.
    Testing::ScratchDirectory folder;
    ClockReading now{};
    TestDecoder decoder{96, 48, Format::Rgb16};
};

TEST_F(ImageStage, GradesByTheSampleAndTheOverrideFile) {
    const EncodedBytes sample =
        Encode(Flat({128, 128, 128}), Tuples().Word("ECRV", 0x2160A).Float("EXPS", 2));
    // The file's 0.5 replaces the sample's 2. Multiplied together they would make 1 and leave the
    // grey near 128 * 257 = 32896.
    Testing::WriteFile(folder / "override.colr", Tuples().Float("EXPS", 0.5F).bytes);
    ASSERT_EQ(decoder.Decode(sample), kOk);
    EXPECT_NEAR(At(9, 9)[1] * 256, 23912, 240);

    std::filesystem::remove(folder / "override.colr");
    // The decoder is given its time by `now`, so without this step none would have passed since
    // the file was removed.
    now.steady += std::chrono::milliseconds(101);
    ASSERT_EQ(decoder.Decode(sample), kOk);
    // Four times the exposure gives 44904 / 23912, about 1.88 times the value, which is 4 to the
    // power of 1 / 2.2.
    EXPECT_NEAR(At(9, 9)[1] * 256, 44904, 450);
}

TEST_F(ImageStage, DesaturatesAndAppliesALookToYuvAsWell) {
    // The name is the number that LCRC gives below, 0xABC, written with eight hexadecimal digits.
    Testing::WriteFile(folder / "00000ABC.odlook", Testing::RedBlueSwapLook(false));
    const HostFrame red = Paint("v210", 96, 48, Flat({255, 0, 0}));
    ASSERT_EQ(
        decoder.Decode(EncodePicture(red, With(Tuples().Word("ECRV", 0x40101).Float("SATU", 0)))),
        kOk);
    EXPECT_TRUE(Near(At(9, 9), {79.1, 79.1, 79.1, 255}, 1.5));
    // Saturation is set back to 1, so the look receives pure red, and its swap of red and blue
    // turns that into pure blue.
    ASSERT_EQ(decoder.Decode(EncodePicture(
                  red, With(Tuples().Float("SATU", 1).Word("PRCS", 11).Word("LCRC", 0xABC)))),
              kOk);
    EXPECT_TRUE(Near(At(9, 9), {0, 0, 255, 255}, 3));
}

TEST_F(ImageStage, FramesWarpsAndMasksAndThenDecodesPlainlyAgain) {
    const auto stripe = [](int x, int) { return x >= 20 && x < 28 ? kFirst : kSecond; };
    // A quarter of 96 columns is 24, so the stripe moves from columns 20 to 27 to columns 44 to 51
    // and covers 48. The columns it uncovers on the left, 10 among them, are black.
    ASSERT_EQ(decoder.Decode(Encode(stripe, Tuples().Float("OFFX", 0.25F))), kOk);
    EXPECT_TRUE(Near(At(48, 24), ColourOf(kFirst), 5));
    EXPECT_TRUE(Near(At(10, 24), kBlack, 0));

    // The mask cuts at 0.1 * 96 = 9.6 and at 0.75 * 48 = 36, so column 10 shows while column 8 and
    // row 36 are black. Under LSTL 3 column 10 holds picture, where the plain offset before left
    // it black.
    const Tuples masked = Tuples()
                              .Word("LSTL", 3)
                              .Float("OFFX", 0.125F)
                              .Floats("MASK", {0.1F, 0, 1, 0, 0, 0, 0, 0.75F});
    ASSERT_EQ(decoder.Decode(Encode(stripe, masked)), kOk);
    EXPECT_TRUE(Near(At(48, 24), ColourOf(kFirst), 5));
    EXPECT_TRUE(Near(At(10, 24), ColourOf(kSecond), 5));
    EXPECT_TRUE(Near(At(8, 24), kBlack, 0));
    EXPECT_TRUE(Near(At(48, 36), kBlack, 0));

    // Neutral values are spelt out, so this sample asks for no shift. A mask or offset left over
    // from the two decodes before would spoil the bars.
    const Tuples neutral = Tuples().Word("LSTL", 0).Float("OFFX", 0);
    ASSERT_EQ(decoder.Decode(Encode(Bars(96, 48), neutral)), kOk);
    EXPECT_TRUE(ShowsBars(decoder));
}

TEST(Framing, MovesThePictureDownInEveryFormat) {
    // A quarter of 48 rows is 12, so rows 0 to 11 land on rows 12 to 23. Row 18 lies in the middle
    // of them and would show kSecond with no shift or with one the wrong way up.
    const EncodedBytes sample =
        EncodePicture(Paint("v210", 96, 48, TwoEyes(12)), With(Tuples().Float("OFFY", 0.25F)));
    for (const Format format : {Format::Bgra8, Format::Bgra8TopDown, Format::Rgb16, Format::Avu8,
                                Format::Yuv420Planar8}) {
        TestDecoder decoder(96, 48, format);
        ASSERT_EQ(decoder.Decode(sample), kOk);
        const Colour expected = IsYuvFormat(format)
                                    ? RgbToYuv(ColourOf(kFirst), ColorSpaceFlags::Bt709)
                                    : ColourOf(kFirst);
        EXPECT_TRUE(Near(PixelOf(decoder, 48, 18), expected, 5)) << static_cast<int>(format);
    }
}

TEST_F(ImageStage, ASampleNeverNamesAFileToWrite) {
    const std::filesystem::path target = folder / "grade.look";
    // The same tuples come first in the sample and later in the override file. From the sample no
    // file may appear, neither by a decode nor by a thumbnail. From the override file both the
    // look and a cube beside it are written.
    const Tuples tuples = Tuples().Text("LKEX", target.string()).Float("EXPS", 2);
    const EncodedBytes sample = EncodePicture(Paint("BYR4", 96, 48, Flat(kFirst)),
                                              With(tuples, {.format = ODHD_EncodedFormat::Bayer}));
    ASSERT_EQ(decoder.Decode(sample), kOk);
    ASSERT_TRUE(CreateThumbnail(sample, decoder.frame));
    EXPECT_FALSE(std::filesystem::exists(target));

    Testing::WriteFile(folder / "override.colr", tuples.bytes);
    ++now.calendar;
    ASSERT_EQ(decoder.Decode(sample), kOk);
    EXPECT_TRUE(std::filesystem::exists(target) && std::filesystem::exists(folder / "grade.cube"));
}

TEST(HostileMetadata, NoNumberHarmsTheDecoder) {
    // The largest finite float, so doubling it already overflows to infinity.
    constexpr float kHuge = std::numeric_limits<float>::max();
    const std::vector<Tuples> settings = {
        Tuples()
            .Word("PRCS", 0x2F)
            .Word("ECRV", 0x10100)
            .Word("DCRV", 0x80060000)
            .Word("CMIX", 8)
            .Word("CMVL", ~0U),
        Tuples()
            .Word("PRCS", 0x2F)
            .Word("CCRV", 1)
            .Word("LCRC", 0x3F6F5788)
            .Word("ECRV", 0x4002FFFF)
            .Word("LSTL", 4),
        Tuples()
            .Word("LSTL", 2)
            .Word("ATZM", 1)
            .Word("CMIX", 22)
            .Word("CMVL", 5)
            .Word("GHTL", ~0U)
            .Raw("PIXR", 'R', "\xFF\xFF\1\0", 4),
        Tuples().Word("CMIX", 7).Word("CHFP", 15).Word("ATZM", 1)};
    const EncodedBytes sample =
        EncodePicture(Paint("RG48", 48, 24, Testing::Noise), OptionsFor("RG48"));
    // Five numbers with four settings make twenty decodes, each on a new decoder. The status is
    // all that is checked, since the picture has no expected content here.
    for (const float v : {0.0F, -kHuge, kHuge, 1e-30F, std::numeric_limits<float>::quiet_NaN()}) {
        // A copy, so that what one round adds does not pile up in `settings`.
        for (Tuples tuples : settings) {
            Tuples numbers;
            for (const char* code :
                 {"COLM", "MASK", "LSRC", "LDST", "ZOOM", "DZOM", "OFFX", "OFFY", "OFFF", "OFFH",
                  "OFFD", "OFFC", "OFFW", "HOFF", "VOFF", "ROFF", "KYST", "TILT", "MSKL", "BLSH",
                  "VGNS", "VGNE", "VGNG", "GAMT", "CTRS", "ASCS", "RGBG", "WBAL", "HPNT"}) {
                // Each code gets twelve numbers, however many it has a use for, and one of them is
                // negated to mix the signs.
                numbers.Floats(code, {v, -v, v, v, v, v, v, v, v, v, v, v});
            }
            // The same numbers go in once for each eye, as a zoom in a keyframe and, further down,
            // at the top level, so that they arrive by all of these ways.
            tuples.Word("CACT", 3)
                .Block("COL1", numbers)
                .Block("COL2", numbers)
                .Keyframe(1, 0, Tuples().Float("ZOOM", v));
            tuples.bytes.insert(tuples.bytes.end(), numbers.bytes.begin(), numbers.bytes.end());
            TestDecoder decoder(48, 24, Format::Bgra8);
            decoder.state.colors.overrideBlock = tuples.bytes;
            EXPECT_EQ(decoder.Decode(sample), kOk);
        }
    }
}

}  // namespace
}  // namespace ZARN::Codec
