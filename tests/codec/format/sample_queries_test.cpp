/*
 * Checks what can be learned from an encoded sample without decoding its picture: its visible
 * metadata, whether it is a key frame, and the aspect ratio to show. The metadata test builds a
 * sample with the section writers, while the others use a few bytes or plain numbers.
 */
#include "codec/format/sample_queries.h"

#include <gmock/gmock.h>

#include "codec/format/metadata.h"
#include "codec/format/section_writers.h"

namespace ZARN::Codec {
namespace {

TEST(SampleQueries, FindTheVisibleMetadataOfAWholeSample) {
    MetadataBlock block;
    AddMetadataTuple(block, TupleCode("HIDE"), TupleType::Hidden, 1);
    AddMetadataTuple(block, TupleCode("SHOW"), TupleType::Unsigned, 2);
    std::vector<uint8_t> buffer(1000);
    BitstreamWriter writer(buffer);
    const SampleHeader header{.groupLength = 1};
    // A channel size that looks like the head of a metadata chunk.
    BitstreamPatchWord(writer, WriteIntraFrameHeader(writer, header, {}, true), 0x40020001);
    BitstreamOpenChunk(writer, BitstreamTag::MetadataChunk);
    WriteMetadataChunk(writer, block);
    WriteFreeMetadataChunk(writer);
    WriteFrameTrailer(writer);
    BitstreamCloseChunk(writer);
    const size_t firstView = BitstreamByteCount(writer);
    WriteMetadataChunk(writer, block);

    // Hidden tuples are dropped, so the first chunk shrinks to SHOW alone, 8 bytes of head and 4
    // of data. The block written after firstView adds no entry.
    const auto chunks = FindSampleMetadata(writer.Written());
    ASSERT_THAT(chunks, testing::ElementsAre(testing::SizeIs(12), testing::SizeIs(512)));
    EXPECT_TRUE(FindMetadataTuple(chunks[0], TupleCode("SHOW")));
    // A sample cut anywhere before the end of its first view yields nothing, not even chunks that
    // are complete.
    for (size_t size = 0; size < firstView; ++size) {
        EXPECT_THAT(FindSampleMetadata(writer.Written().first(size)), testing::IsEmpty());
    }
}

TEST(SampleQueries, OnlyTheFirstRequiredTypeMakesAKeyFrame) {
    for (uint8_t type = 0; type < 11; ++type) {
        // The bytes form pairs of 16-bit tag and value, high byte first. The pair with tag 0xFFFF
        // is passed over although its value is 9, and the last pair comes too late to count.
        const std::vector<uint8_t> sample = {0xFF, 0xFF, 0, 9, 0, 1, 0, type, 0, 1, 0, 9};
        EXPECT_EQ(IsKeyFrameSample(sample), type == 2 || type == 4 || type == 9);
    }
    EXPECT_FALSE(IsKeyFrameSample({}));
}

// The stored ratio does not decide every case: 2048 by 1080 keeps its own shape. In the last row
// the pixel shape widens the frame, 1920 * 4 to 1080 * 3, which is 64 to 27.
TEST(SampleQueries, PictureAspect) {
    const struct {
        int width, height;
        AspectRatio stored, pixel, expected;
    } cases[] = {
        {1440, 1080, {16, 9}, {}, {16, 9}}, {2048, 1080, {16, 9}, {}, {2048, 1080}},
        {960, 720, {0, 1}, {}, {16, 9}},    {640, 480, {16, 9}, {1, 0}, {640, 480}},
        {1920, 1080, {4, 3}, {}, {4, 3}},   {1920, 1080, {4, 3}, {4, 3}, {64, 27}},
    };
    for (const auto& test : cases) {
        EXPECT_EQ(GetPictureAspect(test.width, test.height, test.stored, test.pixel),
                  test.expected);
    }
}

}  // namespace
}  // namespace ZARN::Codec
