// The forms of a band that are valid, or tolerated, although our encoder never writes them.

#include <gmock/gmock.h>

#include "codec/decoder/sample/band_decoder.h"
#include "codec/decoder/transform/inverse_wavelet.h"
#include "codec/format/bitstream_writer.h"
#include "codec/format/code_tables.h"

namespace ZARN::Codec {
namespace {

using testing::ElementsAre;

// A value is multiplied by the quantization, the offset is added, and the result is scaled to 12
// bits. For 0x12 at 8 bits that is 2 * 18 + 1 = 37, then 37 * 16 = 592. At 12 bits the three bytes
// split into 0x123 and 0x456 and need no scaling. At 16 bits two pixels would take four bytes, so
// the read fails and the band keeps its zeros.
TEST(Bands, ALowpassBandMayHaveAnyDepth) {
    const std::vector<uint8_t> bytes = {0x12, 0x34, 0x56};
    const auto decode = [&](int bits) {
        const LowpassHeader header{
            .width = 2, .height = 1, .pixelOffset = 1, .quantization = 2, .bitsPerPixel = bits};
        std::array<int16_t, 2> band{};
        if (const auto coded = ReadLowpassBand(header, bytes))
            DecodeLowpassBand(*coded, 99, band.data(), 2);
        return band;
    };
    EXPECT_THAT(decode(8), ElementsAre(16 * (2 * 0x12 + 1), 16 * (2 * 0x34 + 1)));
    EXPECT_THAT(decode(12), ElementsAre(2 * 0x123 + 1, 2 * 0x456 + 1));
    EXPECT_THAT(decode(16), ElementsAre(0, 0)) << "too few bytes";
}

TEST(Bands, RunsThatEndEarlyOrLateFillExactlyTheBand) {
    for (int set = 0; set < kCodebookSetCount; ++set) {
        // The band has 800 places: four values end far too early, and 4000 run 3200 past its end.
        for (const int count : {4, 4000}) {
            std::vector<uint8_t> data(4096);
            BitstreamWriter writer(data);
            // The last entry of the table is the code for -1, which the quantization of 3 turns
            // into -3.
            const Codeword code =
                GetEncoderCodeTables(set).values[EncoderCodeTables::kValueCount - 1];
            for (int i = 0; i < count; ++i)
                BitstreamWriteBits(writer, code.bits, static_cast<int>(code.length));
            BitstreamAlignWriteWord(writer);
            data.resize(BitstreamByteCount(writer));

            // The filler 77 shows up places the decoder never wrote. After a short run the
            // remaining 796 must be cleared, not left as they were.
            std::vector<int16_t> band(8 * 100, 77);
            DecodeHighpassBand(
                {{.codingMode = {set}, .width = 8, .height = 100, .quantization = 3}, data},
                band.data(), 8);
            EXPECT_EQ(std::ranges::count(band, -3), std::min(count, 800));
            EXPECT_EQ(std::ranges::count(band, 77), 0);
        }
    }
}

TEST(InverseWavelet, RestoresARampToItsEdgesAndSaturatesAtEachStep) {
    using Band = std::array<int16_t, 4>;
    std::array<int16_t, 8> row{};
    // With no highpass, the inner pairs come from the neighbours' slope: 50 - 80 / 8 = 40 and 50 +
    // 80 / 8 = 60, halved to 20 and 30. The edges have no neighbour on one side and use weights of
    // their own.
    InverseHorizontalRow(Band{10, 50, 90, 130}.data(), Band{}.data(), row.data(), 4);
    EXPECT_THAT(row, ElementsAre(0, 10, 20, 30, 40, 50, 60, 70));

    // The edge pairs are exact, and the inner ones limited before they are halved.
    InverseHorizontalRow(Band{30000, 30000, 30000, 30000}.data(),
                         Band{10000, 10000, -10000, -10000}.data(), row.data(), 4);
    // Inside, 30000 + 10000 is limited to 32767 and halved to 16383. At the edges the full 40000
    // is halved to 20000.
    EXPECT_THAT(row, ElementsAre(20000, 10000, 16383, 10000, 10000, 16383, 10000, 20000));

    // The difference of the neighbours, 60000, is itself limited to 32767 before it is divided by
    // 8 and halved, which gives 2047. Without that limit the result would be 3750.
    InverseHorizontalRow(Band{30000, 0, -30000, 0}.data(), Band{}.data(), row.data(), 4);
    EXPECT_THAT(std::span(row).subspan(2, 2), ElementsAre(2047, -2048));
}

TEST(InverseWavelet, UndoesEachPrescale) {
    WaveletImage wavelet = CreateWavelet(nullptr, 3, 3, 2, WaveletType::Spatial);
    // Only the lowpass band is filled, so each output sample has the same level. The odd 1003
    // shows the order of the steps: halved it is 501, halved again 250, and doubling 501 gives
    // 1002, never 1003.
    for (int i = 0; i < 12; ++i) std::fill_n(wavelet.Row(i / 3, i % 3), 3, i < 3 ? 1003 : 0);
    struct Case {
        void (*invert)(const SpatialStep&, int, int);
        int prescale, precision, level;
    };
    for (const Case& c :
         {Case{InverseTransformWavelet, 0, 10, 250}, Case{InverseTransformWavelet, 1, 10, 501},
          Case{InverseTransformWavelet, 2, 8, 501}, Case{InverseTransformWavelet, 3, 10, 1002},
          Case{InverseTransformTemporalHighpass, 2, 8, 250},
          Case{InverseTransformTemporalHighpass, 2, 12, 1002},
          Case{InverseTransformTemporalHighpass, 3, 12, 501}}) {
        std::array<int16_t, 12> rows{};
        std::array<int16_t, 12> spare{};
        c.invert({wavelet, 1, {&rows[0], &rows[6]}, spare.data()}, c.prescale, c.precision);
        EXPECT_THAT(rows, testing::Each(c.level)) << c.prescale << ' ' << c.precision;
    }
}

TEST(InverseWavelet, AtHalfHeightLeavesOutTheDifferencesBetweenRows) {
    WaveletImage wavelet = CreateWavelet(nullptr, 3, 3, 1, WaveletType::Spatial);
    // The first two bands give (400 + 40) / 4 = 110 and (400 - 40) / 4 = 90. The 999s belong to
    // the differences between rows and would show at once if they were used.
    constexpr std::array<int16_t, 4> kByBand = {400, 40, 999, 999};
    for (int band = 0; band < 4; ++band) std::fill_n(wavelet.Row(band, 1), 3, kByBand[band]);
    std::array<std::array<int16_t, 6>, 2> rows{};
    std::array<int16_t, 12> spare{};
    InverseSpatialHalfHeight({wavelet, 1, {rows[0].data(), rows[1].data()}, spare.data()});
    EXPECT_THAT(rows, testing::Each(ElementsAre(110, 90, 110, 90, 110, 90)));
}

TEST(InverseWavelet, RoundsTheSecondFrameOf8BitGroupsInACheckerboard) {
    const std::array<int16_t, 2> sums = {101, 101};
    const std::array<int16_t, 2> differences = {20, 20};
    const auto frames = [&](int row, int precision) {
        std::array<int16_t, 4> out{};
        InverseTemporalRows(sums.data(), differences.data(), {&out[0], &out[2]}, 2, row, precision);
        return out;
    };
    // The first frame is (101 - 20) / 2, rounded down to 40. The second is 60.5, which at 8 bits
    // goes up or down by turns along the row and starts the other way on the next row. At 10 bits
    // it is always rounded down.
    EXPECT_THAT(frames(0, 8), ElementsAre(40, 40, 61, 60));
    EXPECT_THAT(frames(1, 8), ElementsAre(40, 40, 60, 61));
    EXPECT_THAT(frames(0, 10), ElementsAre(40, 40, 60, 60));
}

}  // namespace
}  // namespace ZARN::Codec
