/*
 * Feeds the decoder samples that are patched, cut short, randomly damaged or too wide, and checks
 * what it reports and what it leaves in the output. A sample is encoded intact, altered as plain
 * bytes and then decoded into a frame that is compared with kUntouched, with zeros or with the
 * result of a fresh decoder. Several tests go on using the same decoder after a failure, so state
 * left behind by a refused sample would show in the next picture. The last test turns from bad
 * input to failing allocations and counts the blocks taken and given back.
 */
#include <algorithm>
#include <random>

#include "codec/decoder/sample/sample_info.h"
#include "codec/decoder/thumbnail.h"
#include "codec/pixel/samples.h"
#include "fixtures.h"

namespace ZARN::Codec {
namespace {

using Tag = BitstreamTag;

EncodedBytes SmallSample(std::string_view code = "YUY2") {
    return EncodePicture(Paint(code, 64, 48, Testing::DetailedScene), OptionsFor(code));
}

/// Replaces the first word that has `tag`.
EncodedBytes Patched(EncodedBytes sample, Tag tag, TagWord word) {
    // The loop has no bound of its own: if the tag is missing, the range check in at() ends the
    // search. Words are stored big-endian, so the bytes are swapped before the tag is read and
    // swapped back when the new word is stored.
    for (int i = 0;; ++i) {
        if (TagWord{__builtin_bswap32(LoadWord<uint32_t>(&sample.at(4 * i), 0))}.Tag() != tag)
            continue;
        StoreWord(sample.data(), i, __builtin_bswap32(word.bits));
        return sample;
    }
}

/// Decodes into the middle of a larger buffer, and checks the bytes on both sides.
CodecStatus DecodeBetweenGuards(TestDecoder& decoder, std::span<const uint8_t> sample) {
    const size_t size = decoder.frame.size();
    std::vector<uint8_t> buffer(3 * size, TestDecoder::kUntouched);
    const std::span<uint8_t> all(buffer);
    // The span passed on runs through the last guard too, so a decoder that fills whatever room it
    // is given, rather than the size of its frame, writes into bytes that are checked below.
    DecodeSample(decoder.state, sample, all.subspan(size), decoder.pitch);
    for (const std::span<uint8_t> guard : {all.first(size), all.last(size)}) {
        EXPECT_EQ(std::ranges::count(guard, TestDecoder::kUntouched), size);
    }
    // The middle third becomes the decoder's own frame, so that callers can examine it just as
    // they do after Decode.
    std::ranges::copy(all.subspan(size, size), decoder.frame.begin());
    return decoder.state.error;
}

bool IsCleared(const TestDecoder& decoder) {
    return std::ranges::count(decoder.frame, 0) == std::ssize(decoder.frame);
}

TEST(Robustness, EachMalformedWordHasItsError) {
    struct Case {
        Tag tag;
        uint32_t value;
        int error;
        // Unless a case names another tag, only the value of the word changes. The default reads
        // `tag`, which therefore has to be declared first.
        Tag replacement = tag;
    };
    const EncodedBytes good = SmallSample();
    TestDecoder decoder(64, 48, Format::Bgra8);
    // A fourth entry swaps the word for one with another tag. {TypeOfSample, 9, 256, FrameWidth}
    // overwrites the TypeOfSample word with FrameWidth = 9 and expects error 256. The row with
    // error 0 is a replacement that the decoder has to accept.
    for (const Case& c : {Case{Tag::TypeOfSample, 5, 37},
                          Case{Tag::TypeOfSample, 9, 256, Tag::FrameWidth},
                          Case{Tag::TransformType, 3, 38},
                          Case{Tag::TransformType, 1, 38},
                          Case{Tag::GroupLength, 3, 39},
                          Case{Tag::ChannelCount, 5, 40},
                          Case{Tag::SampleIndexTable, 5, 40},
                          Case{Tag::ChannelCount, 2, 35},
                          Case{Tag::WaveletCount, 7, 41},
                          Case{Tag::SubbandCount, 18, 42},
                          Case{Tag::SpatialLevels, 4, 43},
                          Case{Tag::FirstWaveletType, 5, 44},
                          Case{Tag::MarginTop, 0, 46, Tag{100}},
                          Case{Tag::MarginTop, 0, 54, Tag::Unused},
                          Case{Tag::MarginTop, 64, 0, Tag::PresentationWidth},
                          Case{Tag::ChannelNumber, 0, 52, Tag::MarginTop},
                          Case{Tag::BandQuantization, 0, 51},
                          Case{Tag::BandNumber, 7, 51},
                          Case{Tag::SubbandNumber, 2, 51},
                          Case{Tag::SubbandNumber, 17, 51},
                          Case{Tag::BandScale, 3, 51, Tag::BandCodingMode},
                          Case{Tag::BandNumber, 0, 51, Tag::FrameTrailer},
                          Case{Tag::BandWidth, 9, 35},
                          Case{Tag::Precision, 16, 35},
                          Case{Tag::EncodedFormat, 5, 55},
                          Case{Tag::EncodedFormat, 3, 35}}) {
        // Patched takes its sample by value, so `good` stays intact and each case carries a single
        // changed word. The decoder is shared, so a case also runs on whatever state the one
        // before it left.
        const CodecStatus status =
            decoder.Decode(Patched(good, c.tag, TagWord::Required(c.replacement, c.value)));
        EXPECT_EQ(static_cast<int>(status), c.error) << static_cast<int>(c.tag) << " = " << c.value;
        EXPECT_TRUE(status == kOk || IsCleared(decoder));
    }
}

TEST(Robustness, ASampleThatIsTooWideIsRefusedOnEveryRoute) {
    const EncodedBytes good = SmallSample();
    const std::pair<std::string_view, uint32_t> kinds[] = {
        {"YUY2", 3}, {"RG48", 3}, {"BYR4", 3}, {"v210", kUncompressed}, {"DPX0", kUncompressed}};
    for (const auto& [code, quality] : kinds) {
        EncodeOptions options = OptionsFor(code);
        options.quality = quality;
        // The height equals the decoder's 48 rows, which leaves the width, 1920 against 320, as
        // the reason for refusal.
        const EncodedBytes wide = EncodePicture(Paint(code, 1920, 48, Flat({})), options);
        for (const Format format :
             {Format::YCbYCr8, Format::V210, Format::Dpx0, Format::Yuv420SemiPlanar8}) {
            TestDecoder decoder(320, 48, format);
            EXPECT_EQ(DecodeBetweenGuards(decoder, wide), CodecStatus::FrameSize) << code;
            EXPECT_TRUE(IsCleared(decoder)) << code;

            // A decoder that has just refused a sample must give the same bytes as one that has
            // seen nothing before.
            TestDecoder fresh(320, 48, format);
            ASSERT_EQ(fresh.Decode(good), kOk);
            ASSERT_EQ(decoder.Decode(good), kOk);
            EXPECT_TRUE(decoder.frame == fresh.frame) << code;
        }
    }
}

TEST(Robustness, ADamagedSecondViewFailsBothFramesOfItsSampleAlone) {
    const EncodedBytes good =
        EncodePicture(Paint("YUY2", 64, 96, Testing::DetailedScene), {.views = 2});
    const std::span<const uint8_t> second = SeekSecondChannelSample(good);
    // The second view's sample reaches to the end of the whole, so cutting off its length leaves
    // the first view's part. The patch is applied to the second part by itself because Patched
    // changes the first match, which in the whole sample could lie in the first view.
    EncodedBytes damaged(good.begin(), good.end() - std::ssize(second));
    std::ranges::copy(Patched({second.begin(), second.end()}, Tag::SpatialLevels,
                              TagWord::Required(Tag::SpatialLevels, 4)),
                      std::back_inserter(damaged));

    TestDecoder decoder(64, 48, Format::Bgra8, Resolution::Full, 2);
    ColorParameters callers;
    callers.channelWordOverride = 3;
    EXPECT_EQ(decoder.Decode(damaged, &callers), CodecStatus::SpatialLevels);
    EXPECT_TRUE(IsCleared(decoder));
    ASSERT_EQ(decoder.Decode(good, &callers), kOk);
    // Alpha is the fourth byte of a Bgra8 pixel. Finding 255 in the first pixel and in the
    // buffer's last byte shows that the intact sample wrote both ends of the buffer.
    EXPECT_EQ(decoder.frame.back(), 255);
    EXPECT_EQ(decoder.frame[3], 255);
}

TEST(Robustness, NothingIsWrittenWhereThereIsNoRoomOrNoWish) {
    TestDecoder decoder(320, 48, Format::YCbYCr8);
    EXPECT_FALSE(DecodeSample(decoder.state, {}, {}, decoder.pitch));

    const EncodedBytes narrow = SmallSample();
    // Dropping one byte of the frame, or one byte of the pitch, is already enough for a refusal.
    EXPECT_FALSE(
        DecodeSample(decoder.state, narrow, std::span(decoder.frame).subspan(1), decoder.pitch));
    EXPECT_FALSE(DecodeSample(decoder.state, narrow, decoder.frame, decoder.pitch - 1));
    ASSERT_EQ(decoder.Decode(narrow), kOk);
    // The sample is 64 pixels wide and the decoder 320, so column 319 lies outside the picture and
    // must hold exact video black.
    EXPECT_TRUE(Near(PixelOf(decoder, 319, 47), {16, 128, 128, 255}, 0));

    decoder.state.decodeFlags = DecodeFlags::None;
    // Decoding succeeds without writing. The count below can only hold if Decode first resets the
    // frame to kUntouched, since the previous call filled it.
    ASSERT_EQ(decoder.Decode(narrow), kOk);
    EXPECT_EQ(std::ranges::count(decoder.frame, TestDecoder::kUntouched),
              std::ssize(decoder.frame));

    EXPECT_EQ(TestDecoder(64, 48, Format::Bgr8, Resolution::HalfHeight).Decode(narrow),
              CodecStatus::Resolution);
    EXPECT_FALSE(InitDecoder(nullptr, decoder.state, 0, 48, Format::Bgr8, Resolution::Full));
    EXPECT_NE(decoder.Decode(narrow), kOk);
}

TEST(Robustness, DamagedSamplesAreSafeAndAFailureLeavesNoTrace) {
    // Two equal frames are encoded and the last sample is kept, because the first sample of a
    // stream in groups of two carries no picture. The height grows with the number of views.
    const auto stream = [](std::string_view code, const EncodeOptions& options) {
        const HostFrame frame = Paint(code, 64, 48 * options.views, Testing::DetailedScene);
        return Testing::EncodePictures(std::vector(2, frame), options).back();
    };
    const Tuples mixed = Tuples().Word("CACT", 3).Word("CMIX", 2).Float("ZOOM", 1.5F);
    const std::vector<EncodedBytes> samples = {
        SmallSample(),
        SmallSample("b64a"),
        SmallSample("BYR4"),
        stream("YUY2", {.flags = ODHD_EncodeFlags::GroupsOfTwo | ODHD_EncodeFlags::Interlaced}),
        stream("v210", {.quality = kUncompressed}),
        stream("YUY2", With(Tuples().Block("COL1", mixed).Float("OFFX", 0.1F), {.views = 2}))};
    TestDecoder fresh(64, 48, Format::Bgra8);
    ASSERT_EQ(fresh.Decode(samples[0]), kOk);

    // The fixed seed makes the damage repeat from run to run, so a round number in a failure
    // message is enough to find the case again.
    std::mt19937 random(1);
    for (int round = 0; round < 900; ++round) {
        EncodedBytes sample = samples[round % samples.size()];
        // Five and the six samples share no factor, so the 180 truncated rounds fall evenly, 30 on
        // each sample. The length kept is below a third of the original and may be zero.
        const bool truncated = round % 5 == 0;
        if (truncated)
            sample = EncodedBytes(sample.begin(), sample.begin() + random() % (sample.size() / 3));
        // The first of the three hits falls within the first 200 bytes, so a sample must be at
        // least that long. The others may land anywhere.
        for (int i = 0; i < 3 && !truncated; ++i)
            sample[random() % (i == 0 ? 200 : sample.size())] = random();

        TestDecoder decoder(64, 48, Format::Bgra8);
        decoder.state.threadLimit = 1;
        const CodecStatus status = DecodeBetweenGuards(decoder, sample);
        // Truncation must be noticed, but a changed byte may still decode, or may have received
        // its old value, so those rounds can end either way.
        ASSERT_TRUE(!truncated || status != kOk) << round;
        if (status != kOk) {
            ASSERT_EQ(decoder.Decode(samples[0]), kOk);
            ASSERT_TRUE(decoder.frame == fresh.frame) << round;
        }
        // The result is ignored, as damage may or may not reach what a thumbnail needs. The call
        // just has to return.
        CreateThumbnail(sample, decoder.frame);
    }
}

TEST(Robustness, AnAllocatorThatRunsDryIsReported) {
    struct Rationed : BufferAllocator {
        // `left` is how many more allocations will be granted and `held` how many blocks are out.
        // Both entry points draw on the same ration, since Allocate and Free forward to the
        // aligned pair.
        int left = 0;
        int held = 0;

        void* Allocate(size_t size) override { return AllocateAligned(size, 16); }
        void Free(void* block) override { FreeAligned(block); }
        void* AllocateAligned(size_t size, size_t alignment) override {
            if (left-- <= 0) return nullptr;
            ++held;
            return AllocatorOrHeap(nullptr).AllocateAligned(size, alignment);
        }
        void FreeAligned(void* block) override {
            --held;
            AllocatorOrHeap(nullptr).FreeAligned(block);
        }
    } allocator;
    TestDecoder decoder(64, 48, Format::Bgra8);
    const auto init = [&] {
        return InitDecoder(&allocator, decoder.state, 64, 48, Format::Bgra8, Resolution::Full);
    };
    EXPECT_FALSE(init());
    // Four blocks are enough for InitDecoder but not for the buffers that decoding asks for.
    // Raising the ration afterwards lets the same decoder succeed without another init.
    allocator.left = 4;
    ASSERT_TRUE(init());
    EXPECT_EQ(decoder.Decode(SmallSample()), CodecStatus::OutOfMemory);
    allocator.left = 100;
    EXPECT_EQ(decoder.Decode(SmallSample()), kOk);
    ClearDecoder(decoder.state);
    EXPECT_EQ(allocator.held, 0);

    // A Bayer thumbnail makes do with the lowpass bands.
    allocator.left = 0;
    // One eighth of the mosaic on each side: 768 / 8 = 96 and 192 / 8 = 24. With `left` at zero, a
    // request to this allocator would get null.
    TestDecoder small(96, 24, Format::Dpx0);
    const HostFrame mosaic = Paint("BYR5", 768, 192, Bars(768, 192));
    ASSERT_TRUE(
        CreateThumbnail(EncodePicture(mosaic, OptionsFor("BYR5")), small.frame, &allocator));
    EXPECT_TRUE(ShowsBars(small));
}

}  // namespace
}  // namespace ZARN::Codec
