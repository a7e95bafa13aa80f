/*
 * Tests the bit-level writer and reader, partly against literal bytes and partly by reading back
 * what was written. Neither side reports failure from the call that fails: an error is recorded in
 * the object, later calls may still be made, and the tests look at Error() at the end. The cases
 * aim at the edges, such as nested chunks, full buffers, bit fields of 0 and 32 bits and tags in
 * the wrong place.
 */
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
    BitstreamWriteOptionalTagValue(writer, BitstreamTag::AspectRatioX, 1);
    BitstreamOpenChunk(writer, BitstreamTag::HighpassChunk);
    BitstreamOpenChunk(writer, BitstreamTag::BandChunk);
    BitstreamCloseChunk(writer);
    BitstreamWriteBits(writer, 0xFD, 3);
    BitstreamAlignWriteWord(writer);
    BitstreamWriteMarker(writer, SectionMarker::LowpassHeader);
    // The outer chunk holds three words so far, and the argument counts 0x12342 more that are
    // never written, making 0x12345.
    BitstreamCloseChunk(writer, 4 * 0x12342);
    EXPECT_EQ(writer.Error(), BitstreamError::None);

    std::array<uint32_t, 5> words;
    BitstreamReader reader(writer.Written());
    BitstreamReadWords(reader, words);
    EXPECT_THAT(std::span(buffer).first(4), ElementsAre(0xFF, 0xBF, 0x00, 0x01));
    // Optional tags are stored negated, so 0xFFBF is -65. 0xDEFF is -0x2101, whose low byte 1 is
    // the top of the size 0x12345. Of 0xFD only the low three bits, 101, are written, giving
    // 0xA0000000.
    EXPECT_THAT(words, ElementsAre(0xFFBF0001, 0xDEFF2345, 0xE0000000, 0xA0000000, 0x00041A4A));
    EXPECT_EQ(TagWord{words[1]}.Tag(), BitstreamTag::HighpassChunk);
    EXPECT_EQ(TagWord{words[1]}.ChunkBytes(), 4 * 0x12345);
}

TEST(BitstreamWriter, FailsAtEveryCapacityThatIsTooSmall) {
    // The steps add up to 4 + 8 = 12 bytes, 16 after the 19 bits and their padding, 28 after the
    // next bytes and 32 after the last word, which is the one patched at 28.
    constexpr size_t kNeeded = 32;
    for (size_t capacity = 0; capacity <= kNeeded; ++capacity) {
        // The writer is told of `capacity` bytes only; the 8 behind them must keep their pattern
        // even when it fails.
        Bytes buffer(capacity + 8, 0xEE);
        BitstreamWriter writer({buffer.data(), capacity});
        BitstreamOpenChunk(writer, BitstreamTag::BandChunk);
        BitstreamWriteBytes(writer, Bytes(8));
        BitstreamWriteBits(writer, 1, 19);
        BitstreamFlushAndPad(writer, 16);
        BitstreamWriteBytes(writer, Bytes(12));
        BitstreamWriteWord(writer, 0);
        BitstreamPatchWord(writer, 28, 1);
        BitstreamCloseChunk(writer);
        EXPECT_EQ(writer.Error() == BitstreamError::None, capacity == kNeeded) << capacity;
        EXPECT_THAT(std::span(buffer).last(8), testing::Each(0xEE));
    }
}

TEST(BitstreamWriter, FailsOnAChunkTooLargeForItsSizeField) {
    for (const size_t words : {kMaxChunkWords, kMaxChunkWords + 1}) {
        // Room for the tag word is enough, since the content is only declared when the chunk is
        // closed.
        Bytes buffer(4);
        BitstreamWriter writer(buffer);
        BitstreamOpenChunk(writer, BitstreamTag::MetadataChunk);
        BitstreamCloseChunk(writer, 4 * words);
        EXPECT_EQ(writer.Error() == BitstreamError::None, words == kMaxChunkWords);
    }
}

TEST(Bitstream, BitFieldsOfEveryLengthComeBack) {
    Bytes buffer(2000);
    BitstreamWriter writer(buffer);
    std::mt19937 random;
    // As 7 and 33 share no factor, the lengths run through all of 0 to 32. The value is passed
    // with its upper bits set, and the writer must ignore them.
    for (int i = 0; i < 500; ++i) BitstreamWriteBits(writer, random(), i * 7 % 33);
    BitstreamAlignWriteByte(writer);

    BitstreamReader reader(writer.Written());
    // Seeding again restarts the same sequence. One number is drawn per field, even for length 0,
    // to stay in step with the writing loop.
    random.seed();
    for (int i = 0; i < 500; ++i) {
        const int count = i * 7 % 33;
        // The mask is built in 64 bits because shifting a 32-bit value by 32 is undefined.
        ASSERT_EQ(BitstreamReadBits(reader, count), random() & ((uint64_t{1} << count) - 1));
    }
    EXPECT_EQ(reader.Error(), BitstreamError::None);
    // At most 7 padding bits are left, so eight bits cannot be read: the result is 0 and the error
    // is set.
    EXPECT_EQ(BitstreamReadBits(reader, 8), 0);
    EXPECT_EQ(reader.Error(), BitstreamError::EndOfData);
}

TEST(BitstreamReader, PassesOverOptionalWordsAndKeepsItsFirstError) {
    const Bytes bytes = {0xFF, 0xBF, 0, 1, 0, 62, 0, 2, 0, 20, 0, 3, 0, 62, 0, 4, 0, 0, 0, 0, 9};
    BitstreamReader reader(bytes);
    EXPECT_EQ(ReadChannelNumber(reader), 2);
    EXPECT_EQ(ReadChannelNumber(reader), std::nullopt);
    // This word has the right tag and the value 4, but the wrong tag before it has left an error,
    // so the result is still empty.
    EXPECT_EQ(ReadChannelNumber(reader), std::nullopt);
    EXPECT_EQ(BitstreamReadRequiredTagWord(reader), kEndOfDataWord);
    EXPECT_EQ(BitstreamReadU16(reader), 0);
    EXPECT_EQ(reader.BytesLeft(), 1);
    // Reading two bytes with one left also fails, but that must not replace the earlier error.
    EXPECT_EQ(reader.Error(), BitstreamError::UnexpectedTag);
}

TEST(BitstreamReader, FindsTheBandTrailer) {
    // The trailer's bytes also occur at offset 1, where they must not count because they do not
    // start on a word. The real one is at offset 8.
    const Bytes bytes = {1, 0, 56, 0, 0, 2, 3, 4, 0, 56, 0, 0};
    BitstreamReader reader(bytes);
    BitstreamSkipBits(reader, 3);
    // The copy has its own position, so the failed attempt does not move `reader`.
    BitstreamReader early = reader;
    EXPECT_EQ(ReadBandTrailer(early), CodecStatus::BandTrailerMissing);
    BitstreamSeekBandTrailer(reader);
    EXPECT_EQ(ReadBandTrailer(reader), CodecStatus::Ok);
    BitstreamSeekBandTrailer(reader);
    EXPECT_EQ(reader.Error(), BitstreamError::EndOfData);
}

}  // namespace
}  // namespace ZARN::Codec
