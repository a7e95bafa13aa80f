/*
 * Checks how one channel's wavelet pyramid becomes part of a sample and how its quantisers are
 * picked. The writer tests start from a zeroed pyramid, plant a few coefficients, write the
 * channel into a fixed buffer and parse the bytes back into bands, so they judge the encoded
 * stream. In a one-frame channel band 0 is the lowpass and bands 7 to 9 are the highpass bands of
 * wavelet 0. The quantiser tests drive a QuantiserState instead, which carries history from call
 * to call and is reset wherever cases must not influence each other.
 */
#include <gmock/gmock.h>

#include "codec/encoder/channel_writer.h"
#include "codec/encoder/quantiser.h"
#include "parsed_sample.h"

namespace ZARN::Codec {
namespace {

using Tag = BitstreamTag;
using testing::ElementsAre;

ChannelTransform EmptyPyramid(int groupLength, int width = 48, int height = 24) {
    ChannelTransform transform = AllocateChannelWavelets(
        nullptr, groupLength == 1 ? TransformType::Spatial : TransformType::FieldPair, width,
        height, groupLength + 1);
    // A slot may hold no wavelet. The fill covers the whole block, row padding included, so tests
    // start from known memory.
    for (const auto& wavelet : transform.wavelets) {
        if (wavelet) std::ranges::fill(wavelet->block.Bytes(), 0);
    }
    return transform;
}

/// Nothing if the channel does not fit.
std::vector<ParsedSample::Band> Write(const ChannelTransform& transform, SampleHeader header,
                                      size_t capacity = 10'000) {
    // The header has to describe the transform being written, so these two fields replace whatever
    // the caller set.
    header.transformType = transform.transformType;
    header.groupLength = transform.groupLength;
    std::vector<uint8_t> buffer(capacity);
    BitstreamWriter writer(buffer);
    WriteChannel(writer, transform, header, {});
    if (writer.Error() != BitstreamError::None) return {};
    return ParsedSample(writer.Written()).bands;
}

TEST(WriteChannel, RunsOfAnyLengthCountTheRowsPadding) {
    ChannelTransform transform = EmptyPyramid(1, 280, 200);
    WaveletImage& wavelet = *transform.wavelets[0];
    // Puts junk in the padding, which is 4 of the 144 columns in a row; the next line clears the
    // 140 real ones. The junk must come back as zeros, not as 0x5555.
    std::ranges::fill(wavelet.block.Bytes(), 0x55);
    for (int y = 0; y < 100; ++y) std::fill_n(wavelet.Row(1, y), 140, 0);
    std::vector<int> expected(144 * 100);
    // The step grows by one each time, so values land at 0, 1, 3, 6, 10 and the zero runs between
    // them are 0, 1, 2, 3 long and so on. Rows 70 to 99 stay zero and form one long run at the
    // end.
    for (int at = 0, run = 0; at < 144 * 70; at += ++run) {
        if (at % 144 < 140) expected[at] = wavelet.bands[1][at] = run % 2 ? 2000 : -7;
        // Only the expectation is clamped: 2000 goes in and 1014 comes back, while -7 passes
        // unchanged.
        expected[at] = std::min(expected[at], 1014);
    }
    EXPECT_TRUE(Write(transform, {.progressive = true}, 200'000)[7].DecodeRuns() == expected);
}

TEST(WriteChannel, LargeFieldDifferencesEscape) {
    ChannelTransform transform = EmptyPyramid(1);
    transform.wavelets[0]->bandQuant[2] = 3;
    // 250 is still coded in place. 251, -2000 and 300 appear in the runs as 251 with their sign,
    // and their real values go to the escapes.
    std::ranges::copy(std::array<int16_t, 4>{250, 251, -2000, 300},
                      transform.wavelets[0]->bands[2]);
    const ParsedSample::Band band = Write(transform, {})[8];
    EXPECT_EQ(band.tags.at(Tag::BandCodingMode), 18);
    EXPECT_EQ(band.tags.at(Tag::BandScaledQuant), 750);
    EXPECT_EQ(band.tags.at(Tag::BandSizeLow), band.data.size() + 6 * kWordSize);
    EXPECT_THAT(std::span<const int>(band.DecodeRuns()).first(5),
                ElementsAre(250, 251, -251, 251, 0));
    // Escapes are the values times the quantiser 3, as little-endian 16-bit words: 251 gives 753
    // (0x02F1), -2000 gives -6000 (0xE890), 300 gives 900 (0x0384). Two zero bytes pad the six to
    // eight.
    EXPECT_THAT(band.escapes, ElementsAre(0xF1, 0x02, 0x90, 0xE8, 0x84, 0x03, 0, 0));
}

TEST(WriteChannel, FailsWithMoreEscapesThanAChunkHolds) {
    ChannelTransform transform = EmptyPyramid(1, 1024, 512);
    // The band has 512 * 256 = 0x20000 coefficients. 0x1FFFE escapes of two bytes take 262140
    // bytes, or 65535 words of four bytes, the largest 16-bit number; one more escape no longer
    // fits. The buffer is equally large in both calls, so it is not the limit.
    std::fill_n(transform.wavelets[0]->bands[2], 0x1FFFE, 300);
    EXPECT_FALSE(Write(transform, {}, 1'000'000).empty());
    transform.wavelets[0]->bands[2][0x1FFFE] = 300;
    EXPECT_TRUE(Write(transform, {}, 1'000'000).empty());
}

TEST(WriteChannel, TheDifferenceOfAGroupIsRawOrInBytePlanes) {
    ChannelTransform transform = EmptyPyramid(2);
    std::ranges::copy(std::array<int16_t, 4>{-256, -300, -255, 513},
                      transform.wavelets[ChannelTransform::kDifferenceSlot]->bands[0]);
    const ParsedSample::Band raw = Write(transform, {})[7];
    // Raw coefficients are big-endian 16-bit words: -256 is FF00 and -300 is FED4.
    EXPECT_THAT(std::span(raw.data).first(4), ElementsAre(0xFF, 0x00, 0xFE, 0xD4));

    const ParsedSample::Band planes = Write(transform, {.quality = {QualityWord::kBytePlanes}})[7];
    // These four bytes close the first plane; the second plane's runs start right after them.
    const std::array<uint8_t, 4> dataEnd = {0, 82, 0, 0};
    const auto middle =
        std::search(planes.data.begin(), planes.data.end(), dataEnd.begin(), dataEnd.end());
    // A value is the first plane plus 256 times the second, modulo 65536: -300 is 212 + 254 * 256
    // - 65536, and 513 is 1 + 2 * 256. -255 stays whole in the first plane with 0 in the second,
    // whereas -256 is split.
    EXPECT_THAT(std::span<const int>(planes.DecodeRuns()).first(4), ElementsAre(0, 212, -255, 1));
    EXPECT_THAT(
        std::span<const int>(planes.DecodeRuns(middle + dataEnd.size() - planes.data.begin()))
            .first(4),
        ElementsAre(255, 254, 0, 2));
}

TEST(WriteChannel, AGroupThatIsNearlyFullDropsItsFinestBands) {
    ChannelTransform transform = EmptyPyramid(2, 96, 96);
    // Bytes of 1 make each coefficient 257, which is costly to code in both of these wavelets.
    for (const int slot : {0, 1}) std::ranges::fill(transform.wavelets[slot]->block.Bytes(), 1);
    const auto bands = Write(transform, {.progressive = true}, 36'000);
    ASSERT_EQ(bands.size(), 18);
    EXPECT_THAT(bands[12].DecodeRuns(), testing::Each(testing::Gt(250)));
    // The last band is still present but decodes to zeros, so the channel fits instead of failing.
    EXPECT_THAT(bands[17].DecodeRuns(), testing::Each(0));
}

TEST(WriteChannel, AFlatLowpassBandOfEvenWidthMayBeOneValue) {
    const SampleHeader header = {.quality = {QualityWord::kConstantLowpass}};
    ChannelTransform transform = EmptyPyramid(1);
    // Four 0xFF bytes are followed by big-endian 32-bit words: 0, the width 48 / 8 = 6 and the
    // height 24 / 8 = 3.
    EXPECT_THAT(Write(transform, header)[0].data,
                ElementsAre(255, 255, 255, 255, 0, 0, 0, 0, 0, 0, 0, 6, 0, 0, 0, 3));
    // A width of 56 gives 7 columns, which is odd, so the band is written in full: 7 * 3 * 2 = 42
    // bytes, padded to 44.
    EXPECT_EQ(Write(EmptyPyramid(1, 56), header)[0].data.size(), 44);
    // Changes the very last coefficient, so a scan that stopped early would still see a flat band.
    // In full it takes 6 * 3 * 2 = 36 bytes.
    transform.wavelets[2]->Row(0, 2)[5] = 1;
    EXPECT_EQ(Write(transform, header)[0].data.size(), 36);
}

/// The highpass bands' quantisers in the order of a sample.
std::vector<int> Quantisers(QuantiserState& state, QualityWord quality,
                            const QuantisedFrames& frames, int channel,
                            int64_t lastSampleBits = 0) {
    ChannelTransform transform = EmptyPyramid(frames.groupLength);
    // Settings come first and rate control adjusts them afterwards. The former takes the last
    // sample's size in bytes, the latter in bits.
    ApplyEncoderSettings(state, quality, frames, lastSampleBits / 8, nullptr);
    UpdateRateControl(state, transform, channel, frames, quality, lastSampleBits, 0);
    std::vector<int> quantisers;
    for (int slot = transform.waveletCount - 1; slot >= 0; --slot) {
        const WaveletImage& wavelet = *transform.wavelets[slot];
        // Wavelets with fewer bands are left out, so the list has 9 entries for a single frame and
        // 15 for a group of two. Entry 0 of each wavelet, the lowpass, is skipped as well.
        if (wavelet.bandCount < kMaxBands) continue;
        quantisers.insert(quantisers.end(), wavelet.requestedQuant.begin() + 1,
                          wavelet.requestedQuant.end());
    }
    return quantisers;
}

constexpr QuantisedFrames kVideo = {.width = 1920, .height = 1080, .precision = 10};

TEST(Quantiser, ByQualityAndKindOfStream) {
    QuantisedFrames interlaced = kVideo, groups = kVideo, deep = kVideo;
    interlaced.progressive = false;
    groups.groupLength = 2;
    deep = {1920, 1080, EncodedFormat::Rgb444, true, 12};
    const struct {
        uint32_t quality;
        QuantisedFrames frames;
        int channel;
        std::vector<int> expected;
    } cases[] = {
        {1, kVideo, 0, {64, 64, 48, 16, 16, 12, 128, 128, 192}},
        {4, kVideo, 1, {24, 24, 12, 6, 6, 3, 24, 24, 48}},
        {10, kVideo, 0, {16, 16, 8, 4, 4, 2, 2, 2, 3}},
        {3, interlaced, 0, {32, 32, 24, 8, 8, 6, 48, 21, 48}},
        {3, groups, 0, {64, 64, 48, 16, 16, 12, 64, 64, 32, 32, 32, 48, 32, 32, 48}},
        {3, deep, 1, {32, 32, 24, 32, 32, 24, 256, 256, 384}},
        {0x6000003, deep, 1, {32, 32, 24, 32, 32, 24, 128, 128, 192}},
        {0x20003, kVideo, 0, {24, 24, 18, 6, 6, 4, 24, 24, 36}},
        {0x100E0003, kVideo, 0, {32, 32, 24, 8, 8, 6, 16, 16, 24}},
    };
    // Each case gets a fresh state, since Quantisers changes it. The two deep cases differ in the
    // upper quality bits alone, which halve just the last three quantisers.
    for (const auto& test : cases) {
        QuantiserState state;
        SetQuantiserDefaults(state);
        EXPECT_EQ(Quantisers(state, {test.quality}, test.frames, test.channel), test.expected)
            << &test - cases;
    }
}

TEST(Quantiser, AdaptsToTheCompressionRatio) {
    const QuantisedFrames frames = {360, 88, EncodedFormat::Rgb444, true, 8};
    const struct {
        uint32_t quality;
        double ratio;
        int change;
    } cases[] = {{5, 8, -4},   {5, 5.5, 0}, {6, 4.5, 0}, {6, 5, -1},
                 {10, 2.5, 0}, {5, 1.5, 5}, {4, 1, 0}};
    for (const auto& test : cases) {
        QuantiserState state;
        SetQuantiserDefaults(state);
        state.adaptiveStep = 10;
        // The last argument is the size of the previous sample: 3 * 360 * 88 = 95040 bytes
        // uncompressed, so a ratio of 8 means 11880. Small samples lower the step and large ones
        // raise it; the start at 10 leaves room both ways.
        SelectQuantisation(state, {test.quality}, frames, 3 * 360 * 88 / test.ratio);
        EXPECT_EQ(state.adaptiveStep - 10, test.change) << &test - cases;
    }
}

TEST(Quantiser, CoarsensAboveTheBitRateAndRecovers) {
    QuantiserState state;
    SetQuantiserDefaults(state);
    QuantisedFrames groups = kVideo;
    groups.groupLength = 2;
    std::vector<int> finest;
    // Dividing by 15 gives the bits of one two-frame group at 30 frames a second. The state is
    // kept between rounds, so the same 200 gives 60 and then 72, and 140 steps down to 48 and
    // stays there.
    for (const int64_t megabits : {100, 160, 200, 200, 140, 140, 140, 100}) {
        finest.push_back(Quantisers(state, {3}, groups, 0, megabits * 1'000'000 / 15)[12]);
    }
    EXPECT_THAT(finest, ElementsAre(32, 48, 60, 72, 60, 48, 48, 32));

    QuantiserState unset;
    SetQuantiserDefaults(unset);
    // Each round overwrites the entry, so only the value after twenty rounds is compared.
    for (int i = 0; i < 20; ++i) finest[0] = Quantisers(unset, {}, kVideo, 0, 2'000'000)[6];
    // Without this reset the second loop would start from the scale that the large samples left
    // behind.
    SetQuantiserDefaults(unset);
    EXPECT_EQ(unset.rateScale, 512);
    for (int i = 0; i < 20; ++i) finest[1] = Quantisers(unset, {}, kVideo, 0, 0)[6];
    EXPECT_THAT(std::span(finest).first(2), ElementsAre(32, 4));
}

}  // namespace
}  // namespace ZARN::Codec
