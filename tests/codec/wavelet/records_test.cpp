/*
 * Checks the records behind the transform: how wavelet images lay out their bands, when a slot's
 * image is reused, which wavelets make up each kind of pyramid, which prescale shifts count as
 * default, and how the bump allocator deals with running out. Layout expectations are given as
 * numbers, so a change in padding or alignment shows up here.
 */
#include <gmock/gmock.h>

#include "codec/wavelet/channel_transform.h"

namespace ZARN::Codec {
namespace {

using testing::ElementsAre;

TEST(WaveletImage, Layouts) {
    // Samples take two bytes: 31 of them need 62, padded to 64, and 33 need 66, padded to 128. The
    // 16 bytes of a row of 8 are not padded to 64.
    for (const auto& [width, pitch] : {std::pair{8, 16}, {31, 64}, {32, 64}, {33, 128}}) {
        EXPECT_EQ(CreateWaveletImage(nullptr, width, 2).pitch, pitch);
    }
    const WaveletImage stacked = CreateWavelet(nullptr, 100, 50, 1, WaveletType::Frame);
    EXPECT_EQ(stacked.pitch, 208);
    // The pointers count samples, hence the halving. A band takes 50 * 208 = 10400 bytes, padded
    // to 10432, and three of them make 31296.
    EXPECT_EQ(stacked.bands[3] - stacked.bands[0], 31'296 / 2);

    const WaveletImage quadrants = CreateSpatialWavelet(nullptr, 20, 5, 2);
    EXPECT_EQ(quadrants.pitch, 128);
    // Bands sit side by side in pairs here: band 3 starts five rows of 64 samples down and 32
    // samples across.
    EXPECT_EQ(quadrants.bands[3] - quadrants.bands[0], 5 * 64 + 32);
}

TEST(WaveletImage, IsReusedOnlyIfItHasRoom) {
    const struct {
        WaveletType had;
        int width, height, level;
        bool kept;
    } cases[] = {{WaveletType::Frame, 16, 7, 1, true},
                 {WaveletType::Spatial, 16, 9, 1, false},
                 {WaveletType::Spatial, 15, 8, 1, false},
                 {WaveletType::Spatial, 16, 8, 2, false},
                 {WaveletType::Temporal, 16, 8, 1, false}};
    for (const auto& test : cases) {
        std::unique_ptr<WaveletImage> slot;
        // The 7 marks the first image; finding it after the second call shows that the image was
        // kept. A kept Frame image must take on the new type.
        ReuseOrCreateWavelet(nullptr, slot, 16, 8, 1, test.had).bandQuant[0] = 7;
        ReuseOrCreateWavelet(nullptr, slot, test.width, test.height, test.level,
                             WaveletType::Spatial);
        EXPECT_EQ(slot->bandQuant[0] == 7, test.kept);
        EXPECT_EQ(slot->waveletType, WaveletType::Spatial);
    }
}

TEST(ChannelTransform, Pyramids) {
    const struct {
        TransformType type;
        int spatialLevels, subbands;
        const char* outline;  // Type, level, width and the scale of band 0, by slot.
    } cases[] = {
        {TransformType::Spatial, 2, 10, "5,1,32,4 3,2,16,16 3,3,8,64 "},
        {TransformType::FramePair, 2, 14, "5,1,32,1 5,1,32,1 4,2,32,2 3,3,16,8 3,4,8,32 "},
        {TransformType::FieldPair, 3, 17,
         "5,1,32,4 5,1,32,4 4,2,32,8 3,3,16,16 3,3,16,32 3,4,8,128 "},
    };
    for (const auto& test : cases) {
        const ChannelTransform transform =
            AllocateChannelWavelets(nullptr, test.type, 64, 32, test.spatialLevels);
        std::ostringstream outline;
        for (const auto& wavelet : std::span(transform.wavelets).first(transform.waveletCount)) {
            outline << static_cast<int>(wavelet->waveletType) << ',' << wavelet->level << ','
                    << wavelet->width << ',' << wavelet->bandScale[0] << ' ';
        }
        EXPECT_EQ(outline.str(), test.outline);
        // Spatial gives 3 * 3 highpass bands and one lowpass. FramePair has four such wavelets,
        // the temporal difference and the lowpass: 12 + 1 + 1 = 14. In FieldPair the difference is
        // itself split into four bands: 6 + 4 + 3 + 3 + 1 = 17.
        EXPECT_EQ(CountEncodedSubbands(transform), test.subbands);
    }
}

TEST(ChannelTransform, OnlyTheTenBitShiftsGoWithoutSaying) {
    ChannelTransform transform{.transformType = TransformType::FieldPair};
    SetDefaultPrescale(transform, transform.transformType, 10);
    // The 10-bit shifts count as default even when the question is about 12 bits.
    EXPECT_TRUE(IsDefaultPrescale(transform, 12));
    SetDefaultPrescale(transform, transform.transformType, 12);
    SetDefaultPrescale(transform, transform.transformType, 16);
    EXPECT_THAT(transform.prescale, ElementsAre(0, 0, 0, 2, 2, 2, 0, 0));
    EXPECT_FALSE(IsDefaultPrescale(transform, 12));
}

TEST(BumpAllocator, HandsOutNoMoreThanItHas) {
    const AlignedBuffer block(nullptr, 10);
    BumpAllocator pieces(block.Bytes());
    EXPECT_EQ(BumpAllocate<int16_t>(pieces, 2), block.As<int16_t>().data());
    // Eight bytes are wanted and six are left. The refusal must use up nothing, so the next
    // request for six starts at byte 4.
    EXPECT_EQ(BumpAllocate<int16_t>(pieces, 4), nullptr);
    EXPECT_EQ(BumpAllocate<uint8_t>(pieces, 6), &block.Bytes()[4]);
}

}  // namespace
}  // namespace ZARN::Codec
