// The forms of a band that are valid, or tolerated, although our encoder never writes them.

#include <gmock/gmock.h>

#include "codec/decoder/sample/band_decoder.h"
#include "codec/decoder/transform/inverse_wavelet.h"
#include "codec/format/bitstream_writer.h"
#include "codec/format/code_tables.h"

namespace ZARN::Codec {
namespace {

using testing::ElementsAre;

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
        for (const int count : {4, 4000}) {
            std::vector<uint8_t> data(4096);
            BitstreamWriter writer(data);
            const Codeword code =
                GetEncoderCodeTables(set).values[EncoderCodeTables::kValueCount - 1];
            for (int i = 0; i < count; ++i)
                BitstreamWriteBits(writer, code.bits, static_cast<int>(code.length));
            BitstreamAlignWriteWord(writer);
            data.resize(BitstreamByteCount(writer));

            std::vector<int16_t> band(8 * 100, 77);
            DecodeHighpassBand(
                {{.codingMode = {set}, .width = 8, .height = 100, .quantization = 3}, data},
                band.data(), 8);
            EXPECT_EQ(std::ranges::count(band, -3), std::min(count, 800));
            EXPECT_EQ(std::ranges::count(band, 77), 0);
        }
    }
}

TEST(InverseWavelet, RestoresARampToItsEdgesAndSaturatesAtHigherLevels) {
    const std::array<int16_t, 4> sums = {10, 50, 90, 130};
    const std::array<int16_t, 4> none{};
    std::array<int16_t, 8> row{};
    for (const Arithmetic arithmetic : {Arithmetic::Narrow, Arithmetic::Wide}) {
        InverseHorizontalRow(sums.data(), none.data(), row.data(), 4, arithmetic);
        EXPECT_THAT(row, ElementsAre(0, 10, 20, 30, 40, 50, 60, 70));
    }
    const std::array<int16_t, 4> bright = {30000, 30000, 30000, 30000};
    InverseHorizontalRow(bright.data(), none.data(), row.data(), 4, Arithmetic::Wide, 2);
    EXPECT_THAT(row, testing::Each(INT16_MAX));
}

}  // namespace
}  // namespace ZARN::Codec
