/*
 * Decodes painted pictures into many pixel formats and sizes and compares the result with what was
 * painted. EveryOutput runs the same checks over nine kinds of sample. Its fixture holds one
 * encoded sample, which a test may replace by encoding again at another width. Where a format is
 * accepted, the bars must show and a second decode over other bytes must give the same frame. The
 * tests after it take up single concerns: narrow widths, grouped frames, alpha, pitch, stored
 * payloads and mosaics.
 */
#include "codec/decoder/sample/sample_info.h"
#include "codec/encoder/encoder.h"
#include "codec/pixel/samples.h"
#include "fixtures.h"

namespace ZARN::Codec {
namespace {

using enum CodecPixelFormat;

// These divide each side by 1, 2, 4 and 8. HalfWidth and BayerHalfWidth are asked for apart,
// because the width of their frames follows other rules.
constexpr Resolution kResolutions[] = {Resolution::Full, Resolution::Half, Resolution::Quarter,
                                       Resolution::Lowpass};

// A format listed here must show the bars or be refused by IsRefused or by the rule for pairs. One
// that has no route at all belongs in RefusesWhatHasNoRoute instead.
constexpr Format kOutputs[] = {CbYCrY8,
                               YCbYCr8,
                               YCrYCb8,
                               Bgr8,
                               WithTopDownBit(Bgr8),
                               Bgra8,
                               WithTopDownBit(Bgra8),
                               Bgra8TopDown,
                               Bgra8Host,
                               V210,
                               Yu64,
                               YuvRowPlanar16,
                               Yuv420SemiPlanar8,
                               Yuv420Planar8,
                               Argb16,
                               AYCbCr8,
                               CbYCrA8,
                               Avu8,
                               Av16,
                               Av28,
                               A214,
                               A106,
                               Rgb16,
                               Rgba16,
                               Rg30,
                               R210,
                               Ar10,
                               Ab10,
                               Rgb13,
                               Dpx0,
                               Rgba13};

struct Source {
    const char* name;
    std::string_view code;
    ODHD_EncodeFlags flags = ODHD_EncodeFlags::None;
    uint32_t quality = 3;
};

// A quarter of either width is no multiple of 16, and an eighth none of 8.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr int kWidth = 288;
#else
// A quarter is 360, or 22.5 times 16, and an eighth is 180, or 22.5 times 8. The 288 of the
// sanitizer builds gives 72 and 36, which are 4.5 times the same numbers.
constexpr int kWidth = 1440;
#endif
/// An eighth of this one is a multiple of 8, and so does not go through the image stage.
constexpr int kEvenWidth = 192;
/// An eighth of this one is odd, which only RGB may be.
constexpr int kOddWidth = 8 * 51;
// An eighth is 12 rows, of which the grey band takes two.
constexpr int kHeight = 96;

class EveryOutput : public testing::TestWithParam<Source> {
protected:
    EveryOutput() { Encode(kWidth); }

    void Encode(int width) {
        EncodeOptions options = OptionsFor(GetParam().code);
        options.flags = GetParam().flags;
        options.quality = GetParam().quality;
        const HostFrame frame = Paint(GetParam().code, width, kHeight, Bars(width, kHeight));
        // Two equal frames are encoded and the last sample is kept. In a group of two that sample
        // brings the first frame, not the second, and with equal frames the difference does not
        // matter.
        sample = Testing::EncodePictures(std::vector(2, frame), options).back();
    }

    static bool IsBayer() { return GetParam().code.starts_with("BYR"); }
    static bool IsCodedRgb() {
        // Goes by position in the enum, so it does not by itself rule out a mosaic. A caller that
        // means RGB alone has to ask IsBayer as well.
        return PixelFormatFromFourcc(Testing::FourccOf(GetParam().code)) >= Rgb16;
    }

    /// Coded RGB at full size has no way to two of the formats.
    static bool IsRefused(Resolution resolution, Format format) {
        // These are the compressed RGB sources. r210 is not among them: it comes as a stored
        // payload and is expected to reach both formats.
        const bool codedRgb = GetParam().code == "RG48" || GetParam().code == "b64a";
        // BayerHalfWidth counts as full size, because a sample that is not a mosaic keeps its
        // whole width there.
        const bool full =
            resolution == Resolution::Full || resolution == Resolution::BayerHalfWidth;
        return codedRgb && full && (format == YCrYCb8 || format == Yuv420Planar8);
    }

    /// Decodes again over other bytes, to show that none is left as it was.
    bool WritesEveryByte(TestDecoder& decoder) const {
        std::vector<uint8_t> again(decoder.frame.size(), 0x11);
        // The state is the one that the first decode left, so equality also shows that repeating a
        // decode gives the same picture.
        return DecodeSample(decoder.state, sample, again, decoder.pitch) && again == decoder.frame;
    }

    void ExpectBars(int width, Resolution resolution) const {
        for (const Format format : kOutputs) {
            SCOPED_TRACE(testing::Message() << "resolution " << static_cast<int>(resolution)
                                            << ", format " << static_cast<uint32_t>(format));
            // `width` is what the decoder is told, which for HalfWidth is half of what was
            // encoded.
            TestDecoder decoder(width, kHeight, format, resolution);
            // ShowsBars expects Bt709, so the matrix is fixed here instead of being left to follow
            // from the size of the picture.
            decoder.state.colorSpace = ColorSpaceFlags::Bt709;
            // Planes are laid out in whole pairs of pixels.
            const bool inPairs = HasSeveralPlanes(format) || format == YuvRowPlanar16;
            // The width turns odd at an eighth of 408, which is 51. Formats in pairs are refused
            // there, whatever the source.
            const bool refused =
                IsRefused(resolution, format) || (inPairs && decoder.Width() % 2 != 0);
            // The refused cases are checked for their status too, so a route that is gained or
            // lost shows up here until IsRefused is changed to match.
            ASSERT_EQ(decoder.Decode(sample), refused ? CodecStatus::InvalidFormat : kOk);
            if (refused) continue;
            EXPECT_TRUE(ShowsBars(decoder));
            EXPECT_TRUE(WritesEveryByte(decoder));
        }
    }

    EncodedBytes sample;
};

/// The colour of the cell at `x`, `y` of a mosaic that begins with red.
Colour CellOf(const TestDecoder& decoder, int x, int y) {
    // Bayer103 keeps each site of a row in a run of its own, with 10 bits to a number. The other
    // mosaics read here interleave the sites in 16 bits. The divisors 4 and 256 bring both to the
    // scale of 0 to 255.
    const bool runs = decoder.state.output.outputFormat == Bayer103;
    const auto site = [&](int row, int column) {
        // For a width of 96, cell 12 and column 1, a run puts the number at 48 + 12 = 60, and
        // interleaving puts it at 24 + 1 = 25.
        const int index = runs ? column * decoder.Width() / 2 + x : 2 * x + column;
        return LoadWord<uint16_t>(&decoder.frame[(2 * y + row) * decoder.pitch], index) /
               (runs ? 4.0 : 256.0);
    };
    // The two greens, on the diagonal from the top right, are averaged. Alpha is set to 255
    // because the painted colours are opaque.
    return {site(0, 0), (site(0, 1) + site(1, 0)) / 2, site(1, 1), 255};
}

TEST_P(EveryOutput, ShowsTheBarsAtEveryResolution) {
    for (const Resolution resolution : kResolutions) ExpectBars(kWidth, resolution);
    ExpectBars(kWidth / 2, Resolution::HalfWidth);
    // BayerHalfWidth halves the width of a mosaic, while other samples keep all their columns.
    ExpectBars(IsBayer() ? kWidth / 2 : kWidth, Resolution::BayerHalfWidth);
    // 192 gives 24 columns at an eighth, a multiple of 8, and so takes the way that the 180 or 36
    // columns of `kWidth` did not.
    Encode(kEvenWidth);
    ExpectBars(kEvenWidth, Resolution::Lowpass);
    // An odd width is for RGB alone. IsCodedRgb goes by the order of the formats, so mosaics are
    // turned away by name as well.
    if (!IsCodedRgb() || IsBayer()) return;
    Encode(kOddWidth);
    ExpectBars(kOddWidth, Resolution::Lowpass);
}

TEST_P(EveryOutput, IsAMosaicOnlyFromAMosaic) {
    for (const Resolution resolution : kResolutions) {
        for (const Format format : {Bayer102, Bayer103, Byr4}) {
            TestDecoder decoder(kWidth, kHeight, format, resolution);
            // Other samples have to be refused at each size, not resampled into a mosaic.
            ASSERT_EQ(decoder.Decode(sample), IsBayer() ? kOk : CodecStatus::InvalidFormat);
            if (!IsBayer()) continue;
            // A cell is two sites wide and two high, so the bars are looked for in a picture of
            // half the size. It is compared as RGB, hence no conversion to YUV.
            EXPECT_TRUE(ShowsBars(decoder.Width() / 2, decoder.Height() / 2, false, 6,
                                  [&](int x, int y) { return CellOf(decoder, x, y); }))
                << static_cast<int>(resolution) << ", " << static_cast<int>(format);
            EXPECT_TRUE(WritesEveryByte(decoder));
        }
    }
}

TEST_P(EveryOutput, RefusesWhatHasNoRoute) {
    for (const Resolution resolution : kResolutions) {
        // Byr5 is refused even for the source that was made from BYR5, so being an input format
        // does not make it an output format.
        for (const Format format : {Float4, Argb8TopDown, Bayer100, Bayer101, Byr5, Rgb13Blocks}) {
            EXPECT_EQ(TestDecoder(kWidth, kHeight, format, resolution).Decode(sample),
                      CodecStatus::InvalidFormat);
        }
    }
    // Bgra8 is accepted at the supported sizes, so here the status must blame the resolution and
    // not the format.
    for (const int resolution : {0, 5, 6, 7, 10}) {
        EXPECT_EQ(
            TestDecoder(kWidth, kHeight, Bgra8, static_cast<Resolution>(resolution)).Decode(sample),
            CodecStatus::Resolution);
    }
}

INSTANTIATE_TEST_SUITE_P(Decoder, EveryOutput,
                         testing::Values(Source{"Yuv", "v210"},
                                         Source{"Interlaced", "YUY2", ODHD_EncodeFlags::Interlaced},
                                         Source{"Group", "YUY2", ODHD_EncodeFlags::GroupsOfTwo},
                                         Source{"Rgb", "RG48"}, Source{"Rgba", "b64a"},
                                         Source{"Bayer", "BYR4"},
                                         Source{"YuvPayload", "v210", {}, kUncompressed},
                                         Source{"RgbPayload", "r210", {}, kUncompressed},
                                         Source{"BayerPayload", "BYR5", {}, kUncompressed}),
                         [](const auto& info) { return info.param.name; });

TEST(Outputs, FortyPixelsOfRgbMakeFiveAtAnEighth) {
    // Two colours side by side, each across two and a half pixels of the output. The middle one
    // mixes them, and in 4:2:2 so does the chroma of the pixel beside it.
    const auto halves = [](int x, int) { return x < 20 ? Rgba8{200, 40, 40} : Rgba8{40, 40, 200}; };
    for (const std::string_view code : {"RG48", "b64a", "r210"}) {
        const EncodedBytes sample = EncodePicture(Paint(code, 40, 48, halves), OptionsFor(code));
        for (const Format format : kOutputs) {
            TestDecoder decoder(40, 48, format, Resolution::Lowpass);
            ASSERT_EQ(decoder.Width(), 5);
            decoder.state.colorSpace = ColorSpaceFlags::Bt709;
            // Five columns are odd, so the formats laid out in pairs must refuse.
            const bool inPairs = HasSeveralPlanes(format) || format == YuvRowPlanar16;
            ASSERT_EQ(decoder.Decode(sample), inPairs ? CodecStatus::InvalidFormat : kOk)
                << code << ' ' << static_cast<int>(format);
            if (inPairs) continue;
            std::vector<uint8_t> again(decoder.frame.size(), 0x11);
            EXPECT_TRUE(DecodeSample(decoder.state, sample, again, decoder.pitch));
            EXPECT_TRUE(again == decoder.frame) << code << ' ' << static_cast<int>(format);
            for (int y = 0; y < decoder.Height(); ++y) {
                for (const int x : {0, 1, 4}) {
                    // Output pixel x covers the painted columns from 8 * x, so pixel 4 stands for
                    // columns 32 to 39.
                    Colour expected = ColourOf(halves(8 * x, 0));
                    if (IsYuvFormat(format)) expected = RgbToYuv(expected, ColorSpaceFlags::Bt709);
                    EXPECT_TRUE(Near(PixelOf(decoder, x, y), expected, 3))
                        << code << ' ' << static_cast<int>(format) << " at " << x << ", " << y;
                }
            }
        }
    }
}

TEST(Outputs, AQuarterOfAGroupTellsItsFramesApart) {
    const std::vector frames = {Paint("v210", 96, 48, Flat({200, 0, 0})),
                                Paint("v210", 96, 48, Flat({0, 0, 200})),
                                Paint("v210", 96, 48, Flat({}))};
    const auto samples = Testing::EncodePictures(frames, {.flags = ODHD_EncodeFlags::GroupsOfTwo});
    for (const Resolution resolution : {Resolution::Half, Resolution::Quarter}) {
        TestDecoder decoder(96, 48, Rgb16, resolution);
        // The group lags by one: sample 1 brings the first frame and sample 2 the second. The
        // third frame is encoded so that there is a sample 2.
        ASSERT_EQ(decoder.Decode(samples[1]), kOk);
        EXPECT_TRUE(Near(PixelOf(decoder, 5, 5), {200, 0, 0, 255}, 6));
        ASSERT_EQ(decoder.Decode(samples[2]), kOk);
        EXPECT_TRUE(Near(PixelOf(decoder, 5, 5), {0, 0, 200, 255}, 6));
    }
}

TEST(Outputs, AlphaSurvivesEveryResolutionAndTheImageStage) {
    // Red stays at 255 under all three alphas, so a route that multiplied colour by alpha would
    // show black in the first third.
    const auto red = [](int x, int) {
        return Rgba8{255, 0, 0, std::array<uint8_t, 3>{0, 128, 255}[x / 64]};
    };
    // The second set sends the picture through the image stage, with an exposure so close to 1
    // that the colours stay within the tolerance of 3.
    for (const Tuples& tuples : {Tuples(), Tuples().Word("CHFP", 2).Float("EXPS", 1.01F)}) {
        const EncodedBytes sample =
            EncodePicture(Paint("b64a", 192, 48, red), With(tuples, OptionsFor("b64a")));
        for (const Resolution resolution : kResolutions) {
            for (const Format format : {Bgra8, Argb16, Rgba16, Rgba13, AYCbCr8, CbYCrA8}) {
                TestDecoder decoder(192, 48, format, resolution);
                decoder.state.colorSpace = ColorSpaceFlags::Bt709;
                ASSERT_EQ(decoder.Decode(sample), kOk);
                for (const int x : {32, 96, 160}) {
                    Colour expected = ColourOf(red(x, 0));
                    if (IsYuvFormat(format)) expected = RgbToYuv(expected, ColorSpaceFlags::Bt709);
                    // The probes are the middles of the thirds, scaled to the output. At an eighth
                    // the frame is 24 wide and they fall on columns 4, 12 and 20.
                    EXPECT_TRUE(Near(PixelOf(decoder, x * decoder.Width() / 192, 2), expected, 3));
                }
            }
        }
    }
}

TEST(Outputs, ANegativePitchTurnsThePictureOver) {
    const EncodedBytes sample = EncodePicture(Paint("YUY2", 96, 48, Bars(96, 48)));
    TestDecoder decoder(96, 48, Rgb16);
    // The grey band is painted in rows 0 to 7 and must turn up in row 47 once the sign of the
    // pitch is changed.
    decoder.pitch = -decoder.pitch;
    ASSERT_EQ(decoder.Decode(sample), kOk);
    EXPECT_TRUE(Near(PixelOf(decoder, 8, 47), {230, 230, 230, 255}, 6));
}

TEST(Payloads, ReturnBitForBitUnlessTheyAreShort) {
    for (const std::string_view code : {"DPX0", "AR10", "v210"}) {
        // The frame must equal the input bytes, and with noise any rounding or clamping on the way
        // would show.
        const HostFrame frame = Paint(code, 96, 50, Testing::Noise);
        EncodeOptions options = OptionsFor(code);
        options.quality = kUncompressed;
        EncodedBytes sample = EncodePicture(frame, options);
        TestDecoder decoder(96, 50, PixelFormatFromFourcc(frame.fourcc));
        ASSERT_EQ(decoder.Decode(sample), kOk);
        EXPECT_TRUE(decoder.frame == frame.bytes) << code;

        // Keep half of the payload, and the trailer.
        const auto start =
            sample.end() - std::ssize(*FindSampleTagData(sample, BitstreamTag::UncompressedChunk));
        // In DPX0 and AR10, 96 * 50 pixels of 4 bytes make 19200 bytes, so half is 9600.
        const auto half = static_cast<uint32_t>(frame.bytes.size() / 2);
        // The tag word stands just before the payload, at index -1, and gives its length in words
        // of four bytes, here 9600 / 4 = 2400. It is swapped because the stream is big-endian.
        // With the shorter length declared, the trailer again follows straight after the payload,
        // so what is left to object to is a payload too small for the picture.
        StoreWord(
            &*start, -1,
            __builtin_bswap32(TagWord::LongChunk(BitstreamTag::UncompressedChunk, half / 4).bits));
        sample.erase(start, start + half);
        EXPECT_EQ(decoder.Decode(sample), CodecStatus::Bitstream);
    }
}

TEST(Payloads, ARawPictureIsGradedLikeASample) {
    const HostFrame frame = Paint("RG24", 30, 12, Bars(30, 12));
    TestDecoder decoder(30, 12, Bgr8);
    // With RawInput the bytes are pixels with no header before them, so the size and the format
    // have to come from the decoder's own settings.
    decoder.state.decodeFlags |= DecodeFlags::RawInput;
    ASSERT_EQ(decoder.Decode(frame.bytes), kOk);
    EXPECT_TRUE(ShowsBars(decoder, 0));
    // An exposure of 0 turns the band from 230 to 0, which shows that the override block reaches
    // raw input too.
    decoder.state.colors.overrideBlock = Tuples().Float("EXPS", 0).bytes;
    ASSERT_EQ(decoder.Decode(frame.bytes), kOk);
    EXPECT_TRUE(Near(PixelOf(decoder, 0, 0), {0, 0, 0, 255}, 0));
    // One byte short of a full picture is already an error.
    EXPECT_EQ(decoder.Decode(std::span(frame.bytes).subspan(1)), CodecStatus::Bitstream);
}

TEST(Mosaics, ReturnAtEachSiteInEveryPhase) {
    constexpr std::array<uint8_t, 4> kSites = {200, 120, 90, 40};
    const auto mosaic = [&](int x, int y) {
        // The level depends on the place within the 2 by 2 cell, so a mosaic with its rows or
        // columns exchanged would show other numbers.
        const uint8_t level = kSites[y % 2 * 2 + x % 2];
        return Rgba8{level, level, level};
    };
    for (const std::string_view code : {"BYR4", "BYR5"}) {
        // The low two bits of `i` choose the phase, and from 4 on the sample is stored
        // uncompressed, so each of the four phases is tried both ways.
        for (uint32_t i = 0; i < 8; ++i) {
            // "BYR5" is handed in with its curve, which "Bayer102" leaves on.
            const EncodedBytes sample = EncodePicture(
                Paint(code, 128, 64, mosaic),
                With(Tuples().Word("BFMT", i % 4),
                     {.format = ODHD_EncodedFormat::Bayer, .quality = i < 4 ? 3 : kUncompressed}));
            for (const Resolution resolution : {Resolution::Full, Resolution::Half}) {
                TestDecoder decoder(128, 64, code == "BYR4" ? Byr4 : Bayer102, resolution);
                ASSERT_EQ(decoder.Decode(sample), kOk);
                for (int site = 0; site < 4; ++site) {
                    // Row 10 and column 20 are even and so begin a cell. Site 3 is number 11 * 128
                    // + 21 = 1429 at full size and 11 * 64 + 21 = 725 at half. This counts on rows
                    // that follow each other without a gap.
                    const int index = (10 + site / 2) * decoder.Width() + 20 + site % 2;
                    // 257 spreads 8 bits over 16, so 200 becomes 51400, and the tolerance is one
                    // percent of that, 514.
                    EXPECT_NEAR(LoadWord<uint16_t>(decoder.frame.data(), index), 257 * kSites[site],
                                2.57 * kSites[site])
                        << code << i;
                }
            }
        }
    }
}

TEST(Mosaics, TenBitRunsReturnCloselyAndFromTheirPayloadExactly) {
    constexpr int kCells = 40;
    constexpr int kCellRows = 24;
    constexpr int kSites = 4 * kCells * kCellRows;
    for (const bool stored : {false, true}) {
        const QualityWord quality{stored ? kUncompressed : 3};
        const auto site = [&](int i) {
            // 37 shares no factor with 1024, so the first 1024 sites of the payload take each
            // 10-bit value once. The compressed picture has flat runs of 40 instead, at 800, 630,
            // 460 and 290, which must come back to within 2.
            return stored ? i * 37 % 1024 : 800 - i / kCells % 4 * 170;
        };
        std::vector<uint8_t> runs(size_t{2} * kSites);
        for (int i = 0; i < kSites; ++i) StoreWord<uint16_t>(runs.data(), i, site(i));
        // The encoder counts cells, 40 by 24, where the decoder below counts sites, 80 by 48.
        Encoder encoder({.width = kCells,
                         .height = kCellRows,
                         .pixelFormat = Bayer103,
                         .channelCount = 4,
                         .quality = quality});
        std::vector<uint8_t> sample(1 << 16);
        BitstreamWriter writer(sample);
        // A row of cells is four runs of 40 numbers at two bytes each, which makes the pitch 320.
        ASSERT_EQ(encoder.EncodeSample({runs.data(), 8 * kCells, quality}, writer), kOk);

        TestDecoder decoder(2 * kCells, 2 * kCellRows, Bayer103);
        // The whole buffer of 65536 bytes is handed in, so the zeros after the encoded part must
        // not disturb the decode.
        ASSERT_EQ(decoder.Decode(sample), kOk);
        for (int i = 0; i < kSites; ++i) {
            ASSERT_NEAR(LoadWord<uint16_t>(decoder.frame.data(), i), site(i), stored ? 0 : 2) << i;
        }
    }
}

TEST(Mosaics, TakeTheMask) {
    // PCRV is given again because With replaces the metadata that OptionsFor sets.
    const Tuples masked =
        Tuples().Word("PCRV", 1).Word("LSTL", 3).Floats("MASK", {0.25F, 0, 1, 0, 0, 0, 0, 0.75F});
    const EncodedBytes sample = EncodePicture(Paint("BYR4", 96, 48, Flat({200, 120, 40})),
                                              With(masked, OptionsFor("BYR4")));
    for (const Format format : {Byr4, Bayer103}) {
        TestDecoder decoder(96, 48, format);
        ASSERT_EQ(decoder.Decode(sample), kOk);
        // Counted in cells the picture is 48 by 24, so the mask begins at column 0.25 * 48 = 12
        // and ends before row 0.75 * 24 = 18.
        EXPECT_TRUE(Near(CellOf(decoder, 12, 17), {200, 120, 40, 255}, 2));
        EXPECT_TRUE(Near(CellOf(decoder, 11, 17), {0, 0, 0, 255}, 0));
        EXPECT_TRUE(Near(CellOf(decoder, 12, 18), {0, 0, 0, 255}, 0));
    }
    for (const Format format : {Yuv420SemiPlanar8, Yuv420Planar8, Av28}) {
        TestDecoder decoder(96, 48, format);
        ASSERT_EQ(decoder.Decode(sample), kOk);
        EXPECT_GT(PixelOf(decoder, 48, 24)[0], 100);
        // Masked places must hold the black of YUV, luma 16 with both chromas at 128, and not zero
        // bytes. Column 10 lies left of 0.25 * 96 = 24, and row 40 lies below 0.75 * 48 = 36.
        EXPECT_TRUE(Near(PixelOf(decoder, 10, 24), {16, 128, 128, 255}, 0));
        EXPECT_TRUE(Near(PixelOf(decoder, 48, 40), {16, 128, 128, 255}, 0));
    }
}

TEST(Mosaics, EveryDemosaicSettingShowsTheBarsWhateverTheThreads) {
    const HostFrame frame = Paint("BYR4", 192, 96, Bars(192, 96));
    for (uint32_t setting = 1; setting <= 9; ++setting) {
        const EncodedBytes sample = EncodePicture(
            frame, With(Tuples().Word("PCRV", 1).Word("DEMO", setting), OptionsFor("BYR4")));
        for (const auto& [width, resolution] :
             {std::pair(192, Resolution::Full), std::pair(96, Resolution::HalfWidth)}) {
            TestDecoder one(width, 96, Rgb16, resolution);
            TestDecoder many(width, 96, Rgb16, resolution);
            // Both limits must give the same bytes, so no pixel may depend on how the work is
            // shared out among the threads.
            one.state.threadLimit = 1;
            many.state.threadLimit = 8;
            ASSERT_EQ(one.Decode(sample), kOk);
            ASSERT_EQ(many.Decode(sample), kOk);
            EXPECT_TRUE(ShowsBars(one)) << setting;
            EXPECT_TRUE(one.frame == many.frame) << setting;
        }
    }
}

}  // namespace
}  // namespace ZARN::Codec
