/*
 * Feeds tiny pictures through the input conversions and compares the first sample of each encoded
 * channel with numbers worked out by hand. Tests build raw bytes by repeating a pixel and joining
 * lines or planes, and Convert runs the same steps for each of them: look up the conversion,
 * prepare the Bayer table, convert one row. Channels come back as luma, red chroma, blue chroma
 * for YUV and as green, red, blue, alpha for RGB. The last test covers the packing of uncompressed
 * rows, which bypasses Convert.
 */
#include <cmath>

#include <gmock/gmock.h>

#include "codec/encoder/input/bayer_input.h"
#include "codec/encoder/input/input_conversion.h"
#include "codec/encoder/input/uncompressed_payload.h"

namespace ZARN::Codec {
namespace {

using enum CodecPixelFormat;
using enum EncodedFormat;
using Bytes = std::vector<uint8_t>;
using Samples = std::vector<int>;

// Width of the pictures given to Convert, whose row and scratch arrays are sized by it; a wider
// picture would overrun them.
constexpr int kWidth = 16;

// Words are copied as they lie in memory, so wider types take the byte order of the machine. The
// count is in repetitions of the whole list, not in words or bytes.
template <typename Word = uint8_t>
Bytes Repeat(std::initializer_list<Word> words, int count = kWidth) {
    Bytes bytes;
    const auto* first = reinterpret_cast<const uint8_t*>(words.begin());
    while (count-- > 0) bytes.insert(bytes.end(), first, first + words.size() * sizeof(Word));
    return bytes;
}

// Joins lines or planes in memory order. The left side is taken by value, so the operands stay
// unchanged.
Bytes operator+(Bytes first, const Bytes& second) {
    first.insert(first.end(), second.begin(), second.end());
    return first;
}

/// The first sample of each channel; of padding if `row` is below the picture.
Samples Convert(const InputPicture& picture, EncodedFormat encoded, const InputSettings& settings,
                int row = 0) {
    std::array<std::array<int16_t, kWidth>, kMaxChannels> rows{};
    std::array<uint16_t, RowJob::kScratchSamplesPerPixel * kWidth> scratch;
    BayerEncodeTable table;
    // An unsupported pair throws here, so tests of such pairs call FindInputConversion directly.
    const InputConversion conversion = FindInputConversion(picture.format, encoded).value();
    const RowSource source = {conversion, picture, settings, table.For(picture, settings, 12),
                              scratch.data()};
    source.Convert(row, {rows[0].data(), rows[1].data(), rows[2].data(), rows[3].data()});
    Samples samples = {rows[0][0], rows[1][0], rows[2][0], rows[3][0]};
    // Drops the rows that the encoded format does not use.
    samples.resize(ChannelCountOf(encoded));
    return samples;
}

TEST(InputConversion, KnownPixels) {
    // The mosaic 10 20 / 30 40 becomes 40 80 / 120 160 at ten bits. Green averages 100, seen as
    // 101. The others are halved differences around 512: red 512 + (40 - 100) / 2 = 482, blue 542,
    // and the two greens 492. With bayerFormat 1 the first pixel is green, which gives 502, 522
    // and 452.
    const Bytes mosaic8 = Repeat<uint8_t>({10, 20}) + Repeat<uint8_t>({30, 40});
    // Four runs of high bytes, then low halves packed two to a byte: 25 and 3 make 25 * 16 + 3 =
    // 403, and the others are 803, 1203 and 1603. Green is (803 + 1203) / 2 = 1003 and red 2048 +
    // (403 - 1003) / 2 = 1748.
    const Bytes runs12 = Repeat<uint8_t>({25}) + Repeat<uint8_t>({50}) + Repeat<uint8_t>({75}) +
                         Repeat<uint8_t>({100}) + Repeat<uint8_t>({0x33, 0x33});
    const Bytes whiteFloat = Repeat<float>({0.5F, 0.859F, 0.502F, 0.502F});
    // Alpha is not simply scaled: 254 gives 3796 rather than 254 * 16 = 4064, while an opaque 255
    // gives 4080. Floats out of range are clamped and NaN becomes 0. For the flat Byr4 mosaic the
    // differences stay at 2048 and only the curve moves the first channel.
    const struct {
        CodecPixelFormat format;
        EncodedFormat encoded;
        Bytes bytes;
        Samples expected;
        InputSettings settings;
    } cases[] = {
        {Bgra8, Yuv422, Repeat<uint8_t>({0, 0, 255, 9}), {250, 959, 409}},
        {Argb8TopDown, Yuv422, Repeat<uint8_t>({9, 0, 0, 255}), {127, 471, 959}},
        {Bgra8, Rgba4444, Repeat<uint8_t>({1, 2, 3, 254}), {32, 48, 16, 3796}},
        {Argb8TopDown, Rgba4444, Repeat<uint8_t>({255, 1, 2, 3}), {32, 16, 48, 4080}},
        {Argb16, Rgba4444, Repeat<uint16_t>({16, 32, 48, 64}), {3, 2, 4, 257}},
        {Rgba16, Rgba4444, Repeat<uint16_t>({32, 48, 64, 65535}), {3, 2, 4, 4095}},
        {Ar10, Rgb444, Repeat<uint32_t>({0x3FF00401}), {4, 4092, 4}},
        {Rgb16, Yuv422, Repeat<uint16_t>({65535, 65535, 65535}), {943, 512, 512}},
        {Rgb16, Yuv422, Repeat<uint16_t>({65535, 0, 0, 0, 0, 65535}), {251, 716, 684}},
        {Rgb16,
         Yuv422,
         Repeat<uint16_t>({65535, 65535, 65535}),
         {1023, 512, 512},
         {.colorSpace = ColorSpaceFlags::Bt601 | ColorSpaceFlags::StudioRgb}},
        {Float4, Yuv422, whiteFloat, {940, 512, 512}},
        {Float4, Yuv422, Repeat<float>({1, -1, NAN, 1e30F}), {64, 1023, 0}},
        {Float4, Rgba4444, whiteFloat, {4094, 4094, 4094, 2039}},
        {AYCbCr8, Yuv422, Repeat<uint8_t>({0, 255, 1, 2}), {1084, 8, 4}},
        {CbYCrA8, Yuv422, Repeat<uint8_t>({1, 3, 2, 0}), {12, 8, 4}},
        {Avu8, Yuv422, Repeat<uint8_t>({1, 2, 3, 4}), {8, 12, 4}},
        {YCbYCr8, Yuv422, Repeat<uint8_t>({255, 128, 0, 255}), {940, 956, 512}, {.lyuv = true}},
        {A214, Yuv422, Repeat<int16_t>({0, 16384, -20000, 0}), {940, 0, 512}},
        {Av28, Yuv422, Bytes(8, 0xE4) + Repeat<uint8_t>({10, 20, 30, 40}), {82, 121, 43}},
        {Bayer101, Bayer, mosaic8, {101, 482, 542, 492}},
        {Bayer101, Bayer, mosaic8, {101, 502, 522, 452}, {.bayerFormat = 1}},
        {Bayer101, Bayer, mosaic8, {101, 502, 522, 452}, {.bayerFormat = 5}},
        {Bayer102,
         Bayer,
         Repeat<uint16_t>({1000, 2000}) + Repeat<uint16_t>({3000, 4000}),
         {625, 324, 699, 387}},
        {Bayer103,
         Bayer,
         Repeat<uint16_t>({250}) + Repeat<uint16_t>({500}) + Repeat<uint16_t>({750}) +
             Repeat<uint16_t>({1000}),
         {625, 324, 699, 387}},
        {Byr5, Bayer, runs12, {1003, 1748, 2348, 1848}},
        {Byr5, Bayer, runs12, {1003, 2348, 1748, 1848}, {.bayerFormat = 3}},
        {Byr4, Bayer, Repeat<uint16_t>({0x4000}, 64), {2863, 2048, 2048, 2048}},
        {Byr4,
         Bayer,
         Repeat<uint16_t>({0x4000}, 64),
         {2047, 2048, 2048, 2048},
         {.encodeCurve = 0x20201}},
        {Byr4,
         Bayer,
         Repeat<uint16_t>({0x4000}, 64),
         {0, 2048, 2048, 2048},
         {.encodeCurve = 0x20001}},
        {Byr4,
         Bayer,
         Repeat<uint16_t>({0x4000}, 64),
         {1024, 2048, 2048, 2048},
         {.presentationCurve = 1}},
    };
    for (const auto& test : cases) {
        // Half the bytes is the pitch of one line in the two-line mosaics. The height is 1, so
        // only row 0 is converted.
        const InputPicture picture = {test.bytes.data(), std::ssize(test.bytes) / 2, kWidth, 1,
                                      test.format};
        EXPECT_EQ(Convert(picture, test.encoded, test.settings), test.expected) << &test - cases;
    }
}

TEST(InputConversion, PadsWithBlackOrGreyAndKnowsWhatItCannotDo) {
    const Bytes bytes(4 * kWidth);
    // Row 1 lies below a picture of height 1. Padding for RGB input is black; for YUV input, in
    // the next check, it is 512 in all three channels, luma too.
    EXPECT_EQ(Convert({bytes.data(), 0, kWidth, 1, Bgra8}, Yuv422, {}, 1), Samples({64, 512, 512}));
    EXPECT_EQ(Convert({bytes.data(), 0, kWidth, 1, CbYCrY8}, Yuv422, {}, 1), Samples(3, 512));
    EXPECT_FALSE(FindInputConversion(Bgr8, Rgba4444));
    EXPECT_FALSE(FindInputConversion(Bayer100, Bayer));
    EXPECT_FALSE(FindInputConversion(YCrYCb8, Yuv422));
}

TEST(InputConversion, InterpolatesHalfHeightChroma) {
    // Chroma row j holds 2j, so the result is the weighted row number in eighths.
    const struct {
        CodecPixelFormat format;
        bool progressive;
        Samples expected;
    } cases[] = {
        {Yuv420SemiPlanar8, true, {0, 2, 6, 10, 14, 18, 16, 16}},
        {Yuv420Planar8, true, {0, 2, 6, 10, 14, 18, 22, 24, 24}},
        {Yuv420Planar8, false, {0, 8, 6, 8, 14, 18, 22, 22, 30, 34, 32, 24}},
        {Yuv420Planar8, false, {0, 8, 6, 8, 14, 18, 22, 22, 30, 24}},
        {Yuv420SemiPlanar8, false, {0, 8, 6, 8, 14, 18, 22, 22, 16, 24}},
    };
    // Progressive row 1 mixes chroma rows 0 and 1 three to one: (3 * 0 + 8) / 4 = 2. Interlaced
    // row 2 stays within its field and mixes chroma rows 0 and 2 five to three: (5 * 0 + 3 * 16) /
    // 8 = 6.
    for (const auto& test : cases) {
        const int height = static_cast<int>(test.expected.size());
        const bool isPlanar = test.format == Yuv420Planar8;
        Bytes bytes(kWidth * height, 9);
        // Adds one chroma row for each full pair of picture rows, so a height of 9 gets four,
        // holding 0, 2, 4 and 6.
        for (uint8_t value = 0; value + 1 < height; value += 2) {
            // The changing value is in the first plane or in the second byte of a pair; either way
            // it ends up in channel 1. The constant 1 ends up in channel 2 as 4.
            bytes = bytes + (isPlanar ? Repeat({value}, 8) : Repeat<uint8_t>({1, value}, 8));
        }
        if (isPlanar) bytes = bytes + Bytes(height / 2 * 8, 1);
        for (int row = 0; row < height; ++row) {
            EXPECT_EQ(Convert({bytes.data(), 0, kWidth, height, test.format}, Yuv422,
                              {.progressive = test.progressive}, row),
                      Samples({36, test.expected[row], 4}))
                << &test - cases << ", row " << row;
        }
    }
}

TEST(UncompressedPayload, SplitsTenBitSamples) {
    Bytes row(8 * 8);
    // The line holds four runs of eight 16-bit samples, 16 bytes each. This sets the first sample
    // of run one to 1023 and that of run three, at byte 32, to 2.
    row[0] = 0xFF, row[1] = 0x03, row[32] = 2;
    // Preset to 1, so a byte that the packing leaves unwritten fails the comparison.
    Bytes payload(PayloadRowSize(Bayer103, Bayer, 8), 1);
    const InputPicture picture = {row.data(), 64, 8, 1, Bayer103};
    PackPayloadRow({picture, {}, 0, 8, row.data()}, payload);
    // The upper eight bits of the 32 samples come first: 1023 / 4 = 255 and 2 / 4 = 0. Then one
    // byte collects the low two bits of the first sample in each run: 3, 0, 2, 0 make 11001000, or
    // 0xC8.
    EXPECT_EQ(payload, Bytes{255} + Bytes(31) + Bytes{0xC8} + Bytes(15));
}

}  // namespace
}  // namespace ZARN::Codec
