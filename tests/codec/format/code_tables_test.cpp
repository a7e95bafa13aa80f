/*
 * Checks the encoder's code tables, the companding of values and the decoder's state machine
 * against known entries and against each other. Constants pin single codes, while the round trip
 * writes a band with the encoder's tables and reads it back through GetFsmTable. What returns is
 * the companded and expanded value, so the two kinds of table and the CodebookSet have to agree
 * for each set.
 */
#include "codec/format/code_tables.h"

#include <gmock/gmock.h>

#include "codec/format/bitstream_reader.h"
#include "codec/format/bitstream_writer.h"

namespace ZARN::Codec {
namespace {

TEST(CodeTables, HoldTheKnownCodes) {
    const EncoderCodeTables& tables = GetEncoderCodeTables(kLinearCodebookSet);
    EXPECT_EQ(tables.values[0], (Codeword{1, 0}));
    EXPECT_EQ(tables.values[1], (Codeword{3, 0b100}));
    // The index is the value's low eleven bits, so -1 lies at 2047; its code is that of 1 with the
    // last bit set.
    EXPECT_EQ(tables.values[2047], (Codeword{3, 0b101}));
    EXPECT_EQ(tables.runs[25].code, (Codeword{13, 209 << 5}));
    // An entry can cover fewer zeros than its index, so a writer has to go by the zeros field.
    EXPECT_EQ(tables.runs[3071].zeros, 640);
    EXPECT_EQ(GetFsmTable(0).size(), 136);
    EXPECT_EQ(GetFsmTable(1).size(), 518);
}

TEST(CodeTables, NoPlaceOfABandTakesMoreThanTheMost) {
    // Sample buffers are sized by this.
    constexpr uint32_t kMost = EncoderCodeTables::kMostBitsPerPlace;
    for (int set = 0; set < kCodebookSetCount; ++set) {
        const EncoderCodeTables& tables = GetEncoderCodeTables(set);
        for (const Codeword& value : tables.values) EXPECT_LE(value.length, kMost) << set;
        for (const RunCodeword& run : tables.runs) {
            EXPECT_LE(run.code.length, run.zeros * kMost) << set << ' ' << run.zeros;
        }
    }
}

// Companding loses detail: in set 0, 42 gets index 41 and returns as 44, and in set 2, 1000 is
// held at 255.
TEST(CodeTables, CompandLargeMagnitudes) {
    const struct {
        int set, magnitude, index, expanded;
    } cases[] = {{0, 41, 40, 40}, {0, 42, 41, 44},      {0, 94, 54, 96},      {0, 1023, 63, 240},
                 {1, 20, 20, 20}, {1, 1013, 254, 1004}, {1, 1014, 255, 1014}, {2, 1000, 255, 255}};
    for (const auto& test : cases) {
        EXPECT_EQ(GetCodebookSet(test.set).Compand(test.magnitude), test.index);
        EXPECT_EQ(GetCodebookSet(test.set).Expand(test.index), test.expanded);
    }
}

TEST(CodeTables, TheStateMachineReadsEveryValueAfterRunsOfManyLengths) {
    for (int index = 0; index < kCodebookSetCount; ++index) {
        const CodebookSet& set = GetCodebookSet(index);
        const EncoderCodeTables& tables = GetEncoderCodeTables(index);
        std::vector<uint8_t> buffer(50'000);
        BitstreamWriter writer(buffer);
        const auto write = [&](Codeword code) {
            BitstreamWriteBits(writer, code.bits, code.length);
        };
        std::vector<int> expected;
        for (int value = -1023; value <= 1023; ++value) {
            // Entries 0 to 400 are each used at least five times; -1023 takes entry 0 and 1023
            // takes entry 41.
            const RunCodeword& run = tables.runs[(value + 1023) % 401];
            write(run.code);
            expected.resize(expected.size() + run.zeros);
            for (const int next : {value, value % 2}) {
                write(tables.values[next & 2047]);
                expected.push_back(set.Expand(set.Compand(std::abs(next))) * (next < 0 ? -1 : 1));
            }
        }
        write(set.BandEnd());
        BitstreamAlignWriteByte(writer);

        std::vector<int> decoded;
        BitstreamReader reader(writer.Written());
        for (FsmEntry entry; entry.value0 != FsmEntry::kBandEnd;) {
            entry = GetFsmTable(index)[entry.nextState][BitstreamReadBits(reader, 4)];
            ASSERT_EQ(reader.Error(), BitstreamError::None);
            // The last two places are 0, so an Advance above two adds zeros after the values.
            const std::array<int, 4> placed = {entry.value0, entry.value1};
            decoded.resize(decoded.size() + entry.Skip());
            decoded.insert(decoded.end(), placed.begin(), placed.begin() + entry.Advance());
        }
        EXPECT_TRUE(decoded == expected) << index;
    }
}

TEST(CodeTables, TheFastLookupKnowsZerosRunsAndLongCodes) {
    using testing::FieldsAre;
    // The index is the next twelve bits, first bit on top: 209 << 4 is an 8-bit code with four
    // bits behind it, and the last field gives the 8 bits used.
    const FastLookupTable& table = GetEncoderCodeTables(1).fastLookup;
    EXPECT_THAT(table[0b000100000000], FieldsAre(3, 0, 3));
    EXPECT_THAT(table[0b111000000001], FieldsAre(1, 2, 3));
    EXPECT_THAT(table[209 << 4], FieldsAre(20, 0, 8));
    EXPECT_THAT(table[6283 >> 1], FieldsAre(0, 30, 12));
}

}  // namespace
}  // namespace ZARN::Codec
