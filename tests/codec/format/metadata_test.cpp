/*
 * Checks how metadata tuples are stored, found, placed, walked and stripped, mostly by comparing
 * whole blocks byte for byte. A tuple is a four-byte code, a three-byte size with the low byte
 * first, a type byte, and data padded with zeros to a multiple of four. Outline reduces a block to
 * codes and sizes, using the same walk that the tests examine.
 */
#include "codec/format/metadata.h"

#include <string>

#include <gmock/gmock.h>

namespace ZARN::Codec {
namespace {

using namespace std::string_literals;

// Callers pass literals with the s suffix, since a plain literal would end at its first zero byte.
MetadataBlock BlockOf(const std::string& bytes) {
    return {bytes.begin(), bytes.end()};
}

/// Codes and sizes, as in "TIMC:11 UFRM:4 ".
std::string Outline(const MetadataBlock& block) {
    std::string outline;
    for (const MetadataTuple& tuple : MetadataTuples(block)) {
        outline.append(tuple.whole.begin(), tuple.whole.begin() + 4);
        outline += ":" + std::to_string(tuple.data.size()) + " ";
    }
    return outline;
}

TEST(Metadata, StoresAndFindsTuples) {
    MetadataBlock block;
    AddMetadataTuple(block, TupleCode("NAME"), "hello");
    AddMetadataTuple(block, TupleCode("UFRM"), TupleType::Unsigned, 0x01020304);
    EXPECT_EQ(block, BlockOf("NAME\5\0\0chello\0\0\0UFRM\4\0\0L\4\3\2\1"s));

    const MetadataTuple name = FindMetadataTuple(block, TupleCode("NAME")).value();
    EXPECT_EQ(name.Text(), "hello");
    // Words count in steps of four bytes: word 1 is the last letter and its padding, and word 2
    // lies past the data and reads as 0.
    EXPECT_EQ(name.Word(1), 'o');
    EXPECT_EQ(name.Word(2), 0);
    EXPECT_EQ(FindMetadataTuple(block, TupleCode("UFRM"))->Word(), 0x01020304);
    EXPECT_FALSE(FindMetadataTuple(block, TupleCode("GUID")));
}

// A new tuple of 12 bytes takes 20 with its head. FREE:40 occupies 48, so 28 remain, a head and 20
// bytes. FREE:16 occupies 24, and the 4 left could not hold a head, so the tuple goes to the end.
// TIMC:11 is padded to 12 and is replaced where it stands.
TEST(Metadata, PlacesANewTuple) {
    const struct {
        uint32_t firstCode;
        size_t firstSize;
        uint32_t code;
        const char* outline;
    } cases[] = {
        {TupleCode("TIMC"), 11, TupleCode("TIMC"), "TIMC:12 LAST:1 "},
        {TupleCode("TIMC"), 16, TupleCode("TIMC"), "LAST:1 TIMC:12 "},
        {TupleCode("TAGN"), 12, TupleCode("TAGN"), "TAGN:12 LAST:1 TAGN:12 "},
        {TupleCode("DSPm"), 12, TupleCode("DSPm"), "DSPm:12 LAST:1 DSPm:12 "},
        {TupleCode("FREE"), 40, TupleCode("TIMC"), "TIMC:12 FREE:20 LAST:1 "},
        {TupleCode("FREE"), 12, TupleCode("TIMC"), "TIMC:12 LAST:1 "},
        {TupleCode("FREE"), 16, TupleCode("TIMC"), "FREE:16 LAST:1 TIMC:12 "},
    };
    for (const auto& test : cases) {
        MetadataBlock block;
        AddMetadataTuple(block, test.firstCode, std::string(test.firstSize, 'x'));
        // LAST goes in as raw bytes, because AddMetadataTuple could place it inside the FREE
        // tuple.
        const MetadataBlock last = BlockOf("LAST\1\0\0cx\0\0\0"s);
        block.insert(block.end(), last.begin(), last.end());
        EXPECT_TRUE(AddMetadataTuple(block, test.code, std::string(12, 'y')));
        EXPECT_EQ(Outline(block), test.outline);
    }
}

TEST(Metadata, RefusesNoDataAndAFullBlock) {
    // MORE needs 12 bytes, so a block may grow to 261'996 bytes but not to 262'000.
    for (const size_t used : {261'984, 261'988}) {
        MetadataBlock block;
        ASSERT_TRUE(AddMetadataTuple(block, TupleCode("BULK"), std::string(used - 8, 'x')));
        EXPECT_FALSE(AddMetadataTuple(block, TupleCode("NONE"), ""));
        EXPECT_EQ(AddMetadataTuple(block, TupleCode("MORE"), "four"), used == 261'984);
    }
}

TEST(Metadata, TheWalkEndsAtWhatDoesNotFit) {
    // The tails are a cut head, a size one byte too long, a size near the three-byte maximum, and
    // a zero code, which hides even the valid tuple after it.
    for (const std::string& tail : {"HALF\4\0"s, "LONG\5\0\0cfour"s, "HUGE\xF8\xFF\xFFLfour"s,
                                    "\0\0\0\0\0\0\0\0NEXT\0\0\0c"s}) {
        EXPECT_EQ(Outline(BlockOf("GOOD\0\0\0c"s + tail)), "GOOD:0 ");
    }
}

TEST(Metadata, StripsHiddenTuples) {
    // KEEP lacks its padding here; the walk accepts that in the last tuple, and the result has it
    // filled in.
    const MetadataBlock block = BlockOf("HID1\0\0\0hHID2\1\0\0hx\0\0\0KEEP\1\0\0cy"s);
    EXPECT_EQ(StripTypeHTuples(block), BlockOf("KEEP\1\0\0cy\0\0\0"s));
}

}  // namespace
}  // namespace ZARN::Codec
