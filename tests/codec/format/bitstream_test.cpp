#include <array>
#include <random>

#include <gmock/gmock.h>

#include "codec/format/bitstream_reader.h"
#include "codec/format/bitstream_writer.h"

namespace ZARN::Codec {
namespace {

using Bytes = std::vector<uint8_t>;
using testing::ElementsAre;

TEST(BitstreamWriter, WritesBigEndianWordsAndNestedChunks) {
    Bytes buffer(20);
    BitstreamWriter writer(buffer);
    writer.WriteOptionalTagValue(BitstreamTag::AspectRatioX, 1);
    writer.OpenChunk(BitstreamTag::HighpassChunk);
    writer.OpenChunk(BitstreamTag::BandChunk);
    writer.CloseChunk();
    writer.WriteBits(0xFD, 3);
    writer.AlignWord();
    writer.WriteMarker(SectionMarker::LowpassHeader);
    writer.CloseChunk(4 * 0x12342);
    EXPECT_EQ(writer.Error(), BitstreamError::None);

    std::array<uint32_t, 5> words;
    BitstreamReader(writer.Written()).ReadWords(words);
    EXPECT_THAT(std::span(buffer).first(4), ElementsAre(0xFF, 0xBF, 0x00, 0x01));
    EXPECT_THAT(words, ElementsAre(0xFFBF0001, 0xDEFF2345, 0xE0000000, 0xA0000000, 0x00041A4A));
    EXPECT_EQ(TagWord{words[1]}.Tag(), BitstreamTag::HighpassChunk);
    EXPECT_EQ(TagWord{words[1]}.ChunkBytes(), 4 * 0x12345);
}

TEST(BitstreamWriter, FailsAtEveryCapacityThatIsTooSmall) {
    constexpr size_t kNeeded = 32;
    for (size_t capacity = 0; capacity <= kNeeded; ++capacity) {
        Bytes buffer(capacity + 8, 0xEE);
        BitstreamWriter writer({buffer.data(), capacity});
        writer.OpenChunk(BitstreamTag::BandChunk);
        writer.WriteBytes(Bytes(8));
        writer.WriteBits(1, 19);
        writer.AlignTo(16);
        writer.WriteBytes(Bytes(12));
        writer.WriteWord(0);
        writer.PatchWord(28, 1);
        writer.CloseChunk();
        EXPECT_EQ(writer.Error() == BitstreamError::None, capacity == kNeeded) << capacity;
        EXPECT_THAT(std::span(buffer).last(8), testing::Each(0xEE));
    }
}

TEST(BitstreamWriter, FailsOnAChunkTooLargeForItsSizeField) {
    for (const size_t words : {kMaxChunkWords, kMaxChunkWords + 1}) {
        Bytes buffer(4);
        BitstreamWriter writer(buffer);
        writer.OpenChunk(BitstreamTag::MetadataChunk);
        writer.CloseChunk(4 * words);
        EXPECT_EQ(writer.Error() == BitstreamError::None, words == kMaxChunkWords);
    }
}

TEST(Bitstream, BitFieldsOfEveryLengthComeBack) {
    Bytes buffer(2000);
    BitstreamWriter writer(buffer);
    std::mt19937 random;
    for (int i = 0; i < 500; ++i) writer.WriteBits(random(), i * 7 % 33);
    writer.AlignByte();

    BitstreamReader reader(writer.Written());
    random.seed();
    for (int i = 0; i < 500; ++i) {
        const int count = i * 7 % 33;
        ASSERT_EQ(reader.ReadBits(count), random() & ((uint64_t{1} << count) - 1));
    }
    EXPECT_EQ(reader.Error(), BitstreamError::None);
    EXPECT_EQ(reader.ReadBits(8), 0);
    EXPECT_EQ(reader.Error(), BitstreamError::EndOfData);
}

TEST(BitstreamReader, PassesOverOptionalWordsAndKeepsItsFirstError) {
    const Bytes bytes = {0xFF, 0xBF, 0, 1, 0, 62, 0, 2, 0, 20, 0, 3, 0, 62, 0, 4, 0, 0, 0, 0, 9};
    BitstreamReader reader(bytes);
    EXPECT_EQ(ReadChannelNumber(reader), 2);
    EXPECT_EQ(ReadChannelNumber(reader), std::nullopt);
    EXPECT_EQ(ReadChannelNumber(reader), std::nullopt);
    EXPECT_EQ(reader.ReadRequiredTagWord(), kEndOfDataWord);
    EXPECT_EQ(reader.ReadU16(), 0);
    EXPECT_EQ(reader.BytesLeft(), 1);
    EXPECT_EQ(reader.Error(), BitstreamError::UnexpectedTag);
}

TEST(BitstreamReader, FindsTheBandTrailer) {
    const Bytes bytes = {1, 0, 56, 0, 0, 2, 3, 4, 0, 56, 0, 0};
    BitstreamReader reader(bytes);
    reader.SkipBits(3);
    BitstreamReader early = reader;
    EXPECT_EQ(ReadBandTrailer(early), CodecStatus::BandTrailerMissing);
    reader.SeekBandTrailer();
    EXPECT_EQ(ReadBandTrailer(reader), CodecStatus::Ok);
    reader.SeekBandTrailer();
    EXPECT_EQ(reader.Error(), BitstreamError::EndOfData);
}

}  // namespace
}  // namespace ZARN::Codec
