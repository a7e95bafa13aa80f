// The converters that take separate planes.

#include <cmath>

#include <gmock/gmock.h>

#include "codec/pixel/rgb_packers.h"
#include "codec/pixel/row_operations.h"
#include "codec/pixel/yuv422_packers.h"
#include "codec/pixel/yuv_to_rgb.h"
#include "support/packed_pixels.h"

namespace ZARN::Codec {
namespace {

using enum CodecPixelFormat;
using testing::ElementsAre;

// Selects how many planes there are and what they hold. YuvBytes has the samples of Yuv, but the
// strip points at the copies in bytes.
enum class Content { Rgb, Rgba, Yuv, YuvBytes };

/// One row of the test picture, in planes of exactly its size.
struct Planes {
    Planes(Content content, int precision, int width, ColorSpaceFlags flags) {
        const bool yuv = content == Content::Yuv || content == Content::YuvBytes;
        // Maps each plane to a channel of the colour: RGB planes lie in the order G, R, B, and
        // YCbCr planes in the order Y, Cr, Cb.
        const auto order = yuv ? std::array{0, 2, 1, 3} : std::array{1, 0, 2, 3};
        for (int plane = 0; plane < (content == Content::Rgba ? 4 : 3); ++plane) {
            // Chroma has one sample for two pixels, rounded up, so a width of 17 gives 9. It is
            // taken from the even pixel and not averaged.
            const int step = yuv && plane > 0 ? 2 : 1;
            words[plane].resize((width + step - 1) / step);
            for (int x = 0; x < width; x += step) {
                Colour colour = yuv ? RgbToYuv(TestColour(x, 0), flags) : TestColour(x, 0);
                // Alpha goes in companded, whereas Check expects the plain alpha back, so a
                // converter with alpha has to undo the companding.
                colour[3] = Companded(colour[3]);
                // Colours are on a scale of 0 to 255, so a precision of 14 multiplies them by 64
                // and one of 16 by 256. The precision must be at least 8, or the shift would be
                // negative.
                words[plane][x / step] = static_cast<uint16_t>(
                    std::lround(colour[order[plane]] * (1 << (precision - 8))));
            }
            // This keeps only the low byte of each sample, so the copy is of use at a precision of
            // 8 alone.
            bytes[plane].assign(words[plane].begin(), words[plane].end());
            // The strip points into this object's own vectors: a copied Planes would still refer
            // to the vectors of the first, and the strip must not outlive them.
            strip.planes[plane] = words[plane].data();
            if (content == Content::YuvBytes) strip.planes[plane] = bytes[plane].data();
        }
        strip.width = width;
    }

    std::array<std::vector<uint16_t>, 4> words;
    std::array<std::vector<uint8_t>, 4> bytes;
    PlanarStrip strip;
};

/// The arguments that the converters choose from.
struct Call {
    // Both references belong to a Planes that Check keeps alive during the call; row is the
    // strip's own array of plane pointers.
    const PlanarStrip& strip;
    const PlanarRowSet& row;
    uint8_t* out;
    int width;
    CodecPixelFormat format;
    ColorSpaceFlags flags;
};

// Each format in the list is tried at the one precision given. The tolerance is on the scale of 0
// to 255 whatever the depth of the format, and run is a plain function pointer, so its lambdas
// cannot capture anything.
struct Converter {
    Content content;
    int precision;
    std::vector<CodecPixelFormat> formats;
    double tolerance;
    void (*run)(Call);
};

/// Goes through a packed row, for the converters that read one. Its pairs are whole.
template <typename Sample>
std::vector<Sample> Interleaved(Call c) {
    std::vector<Sample> samples;
    for (int x = 0; x < (c.width + 1) / 2 * 2; ++x) {
        // With an odd width the last luma is repeated to complete the pair: for 17 pixels, x = 17
        // reads luma 16 again and chroma 8.
        const int own = std::min(x, c.width - 1);
        samples.push_back(static_cast<Sample>(static_cast<const int16_t*>(c.row[0])[own]));
        // Even pixels take plane 2 and odd ones plane 1, which gives the order Y, Cb, Y, Cr.
        samples.push_back(
            static_cast<Sample>(static_cast<const int16_t*>(c.row[2 - x % 2])[x / 2]));
    }
    return samples;
}

// Takes the long way from 4:2:2 to RGB, in three steps that share one buffer of three runs, each
// as long as the row. The upsampling flags go to the first step alone, and the call's own flags to
// the colour conversion.
void ThroughYuv444(Call c, ColorSpaceFlags upsampling) {
    std::vector<uint16_t> runs(3 * c.width);
    UpsampleRowYuv422PlanarToYuv444(c.row, runs.data(), c.width, upsampling);
    ConvertRowYuv444PlanarToRgb16(runs.data(), runs.data(), c.width, c.flags);
    // The conversion leaves the runs as R, G, B, while a strip wants G first, hence the swapped
    // pointers.
    const PlanarStrip rgb{.planes = {&runs[c.width], &runs[0], &runs[2 * c.width]},
                          .width = c.width};
    PackRowsRgbPlanarToRg48Padded(rgb, {c.out}, c.width);
}

// The 8-bit conversions to RGB multiply the rounding of their input by up to 3.3.
// clang-format off
const Converter kConverters[] = {
    {Content::Rgba, 14, {Argb16}, 1, [](Call c) { PackRowRgbPlanarToB64a(c.row, c.out, c.width, 14); }},
    {Content::Rgb, 14, {Argb16}, 1, [](Call c) { PackRowRgbPlanarToB64a(c.row, c.out, c.width, 14); }},
    {Content::Rgb, 12, {Rgb16}, 0.1, [](Call c) { PackRowRgbPlanarToRg48(c.row, c.out, c.width, 12); }},
    {Content::Rgba, 14, {Rgba16}, 2.2, [](Call c) { PackRowRgbaPlanarToRg64(c.row, c.out, c.width, 14); }},
    {Content::Rgb, 14, {Rg30, R210, Ar10, Ab10, Dpx0}, 0.3, [](Call c) { PackRowRgbPlanarToRgb10(c.row, c.out, c.width, 14, c.format); }},
    {Content::Rgb, 14, {Bgr8}, 1, [](Call c) { PackRowsRgbPlanarToRg24(c.strip, {c.out}, 14); }},
    {Content::Rgba, 10, {Bgra8}, 2.2, [](Call c) { PackRowsRgbPlanarToRgb32(c.strip, {c.out}, 10); }},
    {Content::Rgb, 14, {CbYCrY8, YCbYCr8}, 1.8, [](Call c) { ConvertRowsRgbPlanarToYuv422Packed8(c.strip, {c.out}, 14, c.flags, c.format); }},
    {Content::Rgb, 10, {CbYCrY8}, 1.8, [](Call c) { ConvertRowsRgbPlanarTo2vuy(c.strip, {c.out}, 10, c.flags); }},
    {Content::Rgb, 16, {Bgr8}, 1, [](Call c) { PackRowsRgbPlanarToRg24Padded(c.strip, {c.out}, c.width, 8); }},
    {Content::Rgba, 14, {Bgra8}, 2.2, [](Call c) { PackRowsRgbaPlanarToRgb32Padded(c.strip, {c.out}, c.width, 6); }},
    {Content::Rgb, 16, {Rg30, Dpx0}, 0.3, [](Call c) { PackRowsRgbPlanarToRgb10Padded(c.strip, {c.out}, c.width, c.format); }},
    {Content::Rgba, 16, {Rgba16}, 0.3, [](Call c) { PackRowsRgbaPlanarToRg64Padded(c.strip, {c.out}, c.width); }},
    {Content::Rgb, 16, {Rgba16}, 1, [](Call c) { PackRowsRgbaPlanarToRg64Padded(c.strip, {c.out}, c.width); }},
    {Content::Rgb, 16, {Yu64}, 0.5, [](Call c) { ConvertRowsRgbPlanarToYuv422Packed16(c.strip, {c.out}, c.flags); }},
    {Content::Yuv, 12, {V210, Yu64, YuvRowPlanar16}, 0.5, [](Call c) { PackRowsYuv422PlanarToYuvFormat(c.strip, {c.out}, c.format, 12); }},
    {Content::Yuv, 16, {V210, Yu64, YuvRowPlanar16}, 0.5, [](Call c) { PackRowsYuv422PlanarToYuvFormat(c.strip, {c.out}, c.format, 16); }},
    {Content::Yuv, 10, {V210, Yu64}, 0.5, [](Call c) { PackRowYuv422PlanarToYu64Shifted(c.row, c.out, c.width, 6, c.format); }},
    {Content::Yuv, 12, {CbYCrY8, YCbYCr8}, 1.2, [](Call c) { PackRowYuv422Planar12ToYuv422Packed8(c.row, c.out, c.width, c.format); }},
    {Content::Yuv, 8, {CbYCrY8, YCbYCr8}, 1, [](Call c) { PackRowYuv422Planar8ToYuv422Packed8(c.row, c.out, c.width, c.format); }},
    {Content::YuvBytes, 8, {CbYCrY8}, 1, [](Call c) { PackRowsYuv422Planar8To2vuy(c.strip, {c.out}); }},
    {Content::YuvBytes, 8, {YCbYCr8}, 1, [](Call c) { PackRowsYuv422Planar8ToYuy2(c.strip, {c.out, 2 * c.width}, 2 * c.width, c.format); }},
    {Content::Yuv, 10, {V210}, 0.5, [](Call c) { PackRowYuv422Interleaved10ToV210(Interleaved<int16_t>(c).data(), c.out, c.width); }},
    {Content::Yuv, 10, {Yu64}, 0.5, [](Call c) { PackRowYuv422Interleaved10ToYu64(Interleaved<int16_t>(c).data(), c.out, c.width); }},
    {Content::Yuv, 8, {CbYCrY8}, 1, [](Call c) { PermuteRowByteQuads(Interleaved<uint8_t>(c).data(), c.out, c.width); }},
    {Content::Yuv, 8, {Bgr8, Bgra8}, 3, [](Call c) { ConvertRowYuv422Packed8ToRgb(Interleaved<uint8_t>(c).data(), c.out, c.width, c.format, c.flags, 8); }},
    {Content::Yuv, 12, {Bgr8}, 4.3, [](Call c) { ConvertRowYuv422PlanarToRg24(c.row, c.out, c.width, 4, c.flags); }},
    {Content::Yuv, 8, {Bgra8}, 3, [](Call c) { ConvertRowYuv422PlanarToRgb32(c.row, c.out, c.width, 0, c.flags, 255); }},
    {Content::Yuv, 8, {Argb16, Rgba16, R210}, 2.2, [](Call c) { ConvertRowYuv422PlanarToRgb16Packed(c.row, c.out, c.width, c.format, c.flags); }},
    {Content::Yuv, 16, {Bgr8}, 1.5, [](Call c) { ConvertRowsYuv422PlanarToRgbPacked8(c.strip, {c.out}, c.format, c.flags, false); }},
    {Content::Yuv, 8, {Bgra8}, 2.5, [](Call c) { ConvertRowsYuv422PlanarToRgbPacked8(c.strip, {c.out}, c.format, c.flags, false); }},
    {Content::Yuv, 16, {Argb16, Rgb16, Ar10, Rgb13, Rgb13Blocks}, 1, [](Call c) { ConvertRowsYuv422PlanarToRgb16(c.strip, {c.out}, c.format, c.flags); }},
    {Content::Yuv, 16, {Rgb16}, 1, [](Call c) { ConvertRowsYuv422PlanarToRgb16(c.strip, {c.out}, c.format, c.flags | ColorSpaceFlags::InterpolateChroma); }},
    {Content::Yuv, 16, {Rgb16}, 1, [](Call c) { ThroughYuv444(c, ColorSpaceFlags::None); }},
    {Content::Yuv, 16, {Rgb16}, 1, [](Call c) { ThroughYuv444(c, ColorSpaceFlags::InterpolateChroma); }},
};
// clang-format on

void Check(const Converter& converter, CodecPixelFormat format, int width, ColorSpaceFlags flags) {
    const Planes planes(converter.content, converter.precision, width, flags);
    std::vector<uint8_t> row = NewFrame(format, width, 1);
    // The same row is converted into two buffers with different fillings. A byte that the
    // converter does not write keeps its filling and shows up as a difference, provided NewFrame
    // does not fill with 0x11 itself.
    std::vector<uint8_t> otherFill(row.size(), 0x11);
    converter.run({planes.strip, planes.strip.planes, row.data(), width, format, flags});
    converter.run({planes.strip, planes.strip.planes, otherFill.data(), width, format, flags});
    // The last block of eight of the decoder's own layout has room to spare.
    ASSERT_TRUE(row == otherFill || format == Rgb13Blocks)
        << "converter " << &converter - kConverters << " leaves bytes of " << width
        << " pixels of format " << static_cast<int>(format);
    for (int x = 0; x < width; ++x) {
        // The expectation is computed in the colour space of the output format, with the same
        // flags as the input. Chroma was sampled at even pixels only, yet odd ones are compared
        // too, so TestColour has to give both pixels of a pair much the same chroma.
        Colour expected =
            IsYuvFormat(format) ? RgbToYuv(TestColour(x, 0), flags) : TestColour(x, 0);
        // Without an alpha plane the output has to be opaque.
        if (converter.content != Content::Rgba) expected[3] = 255;
        ASSERT_TRUE(Near(ReadPixel(format, row, width, 1, x, 0), expected, converter.tolerance))
            << "converter " << &converter - kConverters << ", format " << static_cast<int>(format)
            << ", flags " << static_cast<int>(flags) << ", pixel " << x << " of " << width;
    }
}

TEST(Converters, AgreeWithFloatingPointOnEveryPixel) {
    // Has to be a reference into the array, because Check works out the converter's number by
    // subtracting addresses.
    for (const Converter& converter : kConverters) {
        for (const CodecPixelFormat format : converter.formats) {
            for (const uint32_t flags : {0, 1, 2, 5, 6}) {
                // The widths cover a single pair, an odd width, whole groups of 16, and groups
                // with a remainder of 14.
                for (const int width : {2, 17, 32, 46})
                    Check(converter, format, width, ColorSpaceFlags{flags});
            }
        }
    }
}

TEST(Converters, DeepRgbIsComputedMoreFinelyAfterTheLastWholeGroup) {
    // 60160 is 235 * 256, white in video range, and 32768 is neutral chroma, so the exact result
    // would be 65280 in each channel. The first 16 pixels come out as 65248 and the last two as
    // 65255; changing the group size or the arithmetic of either path shows here.
    const std::vector<uint16_t> y(18, 60160), chroma(9, 32768);
    std::vector<uint16_t> rgb(3 * 18), expected(3 * 16, 65248);
    expected.resize(rgb.size(), 65255);
    ConvertRowsYuv422PlanarToRgb16(
        {.planes = {y.data(), chroma.data(), chroma.data()}, .width = 18},
        {reinterpret_cast<uint8_t*>(rgb.data())}, Rgb16, ColorSpaceFlags::Bt601);
    EXPECT_EQ(rgb, expected);
}

TEST(Converters, DitherDependsOnlyOnThePictureRow) {
    // The part below the upper byte, 150 of 256, is what dithering rounds up or down. A multiple
    // of 256 would leave it nothing to decide, and the two rows could not be told apart.
    const std::vector<uint16_t> grey(20, 100 * 256 + 150);
    PlanarStrip strip{
        .planes = {grey.data(), grey.data(), grey.data()}, .width = 20, .rows = 2, .firstRow = 7};
    // Rows are 22 pixels or 66 bytes long, of which the picture fills 60. The two buffers start
    // with different fillings, so comparing whole rows also shows that the six bytes of padding
    // are written.
    std::vector<uint8_t> both(2 * 66, 0xEE), second(66);
    PackRowsRgbPlanarToRg24Padded(strip, {both.data(), 66}, 22, 8);
    // Picture row 8 is now converted alone; before, it was the second row of a strip that began at
    // row 7.
    strip.rows = 1;
    strip.firstRow = 8;
    PackRowsRgbPlanarToRg24Padded(strip, {second.data()}, 22, 8);

    EXPECT_TRUE(std::equal(second.begin(), second.end(), both.begin() + 66));
    EXPECT_FALSE(std::equal(second.begin(), second.end(), both.begin()));
    EXPECT_EQ(second[60] | second[65], 0) << "padding";
}

TEST(Converters, BottomUpRowsStartAtTheEnd) {
    const int16_t y[] = {235, 235, 16, 16}, chroma[] = {128};
    std::vector<uint8_t> frame(16);
    // Pitches are in bytes: 4 steps over two luma samples, and 0 lets both rows share the one
    // chroma sample. The first source row is white and ends up in the lower row of the frame, at
    // byte 8.
    ConvertRowsYuv422PlanarToRgbPacked8({{y, chroma, chroma}, {4, 0, 0}, 2, 2}, {frame.data(), 8},
                                        Bgra8, ColorSpaceFlags::Bt601, true);
    EXPECT_EQ(frame[0], 0);
    EXPECT_EQ(frame[8], 255);
}

TEST(Converters, V210RoundTripsAndCompletesItsLastGroup) {
    // Multiples of 64 survive the way through ten bits unchanged, since only the low six bits are
    // dropped.
    const std::vector<uint16_t> y = {64, 128, 192, 256, 320, 384, 448, 512};
    const std::vector<uint16_t> cb = {640, 704, 768, 832}, cr = {896, 960, 1024, 1088};
    std::vector<uint8_t> packed(32);
    // The strip takes Cr before Cb, but the unpacking call below takes Cb before Cr.
    PackRowsYuv422PlanarToV210({.planes = {y.data(), cr.data(), cb.data()}, .width = 8},
                               {packed.data()}, 16);

    std::vector<uint16_t> y2(12), cb2(6), cr2(6);
    UnpackRowV210ToPlanar16(packed.data(), y2.data(), cb2.data(), cr2.data(), 12);
    // A group holds six pixels, so eight leave four places open in the second one. Luma fills them
    // from the last pair, as 448, 512, 512, 448, and chroma repeats its last sample.
    EXPECT_THAT(y2, ElementsAre(64, 128, 192, 256, 320, 384, 448, 512, 448, 512, 512, 448));
    EXPECT_THAT(cb2, ElementsAre(640, 704, 768, 832, 832, 832));
    EXPECT_THAT(cr2, ElementsAre(896, 960, 1024, 1088, 1088, 1088));
}

TEST(Converters, BlockUpsamplingAveragesWithTheChromaBefore) {
    const uint16_t y[] = {1, 2, 3, 4}, cr[] = {100, 200}, cb[] = {1000, 2000};
    std::vector<uint16_t> blocks(24);
    UpsampleRowsYuv422PlanarToYuv444Blocks({.planes = {y, cr, cb}, .width = 4},
                                           {reinterpret_cast<uint8_t*>(blocks.data())});
    // Each component has a block of eight places, in the order Y, Cb, Cr. An odd pixel keeps the
    // chroma of its pair and an even one takes the mean with the pair before: pixel 2 gets (1000 +
    // 2000) / 2 = 1500. Pixel 0 has no pair before it and keeps 1000.
    EXPECT_THAT(blocks, ElementsAre(1, 2, 3, 4, 0, 0, 0, 0, 1000, 1000, 1500, 2000, 0, 0, 0, 0, 100,
                                    100, 150, 200, 0, 0, 0, 0));
}

TEST(RowOperations, CombineSwapAndShift) {
    const int16_t a[] = {1000, 32767, -32768}, b[] = {400, 400, 400};
    int16_t combined[3];
    // The numbers agree with a plus a quarter of b, held to 16 bits and then divided by 32 with
    // rounding. 1000 + 100 gives 34, while 32767 + 100 stays at 32767 and gives 1023, not 1027.
    CombineBandRowsSum(a, b, combined, 3, 10);
    EXPECT_THAT(combined, ElementsAre(34, 1023, -1021));
    CombineBandRowsDifference(a, b, combined, 3, 10);
    EXPECT_THAT(combined, ElementsAre(28, 1021, -1024));

    const uint16_t runs[] = {1, 2, 3, 4, 5, 6, 0xFFFF, 9000};
    uint16_t copy[8];
    CopyRowPlanesSwapFirstPairRgba(copy, runs, 2);
    // Samples are read as signed before the shift: 0xFFFF counts as -1 and becomes 0, while 9000 *
    // 8 = 72000 is held at 65535.
    ShiftRowLeftClamp16(copy, 8, 3, ShiftMode::Clamp);
    EXPECT_THAT(copy, ElementsAre(24, 32, 8, 16, 40, 48, 0, 65535));
}

TEST(StudioRange, ScalesColoursAndNothingElse) {
    std::vector<uint16_t> rgb(9, 65535);
    rgb[0] = 0;
    // Rows marked as YCbCr have to stay as they are; had this call scaled them, the next one would
    // scale them twice.
    ScaleRowRgbToStudioRange(rgb.data(), 3, 16, RowLayoutFlags::Yuv);
    ScaleRowRgbToStudioRange(rgb.data(), 3, 16, RowLayoutFlags::None);
    // Black moves to 16 * 256 = 4096. For 65535 the exact result is 4096 + 65535 * 219 / 255 =
    // 60379, which only the ninth sample reaches; those among the first eight come out one lower.
    EXPECT_THAT(rgb, ElementsAre(4096, 60378, 60378, 60378, 60378, 60378, 60378, 60378, 60379));

    // At 13 bits black is 16 * 32 = 512. The third sample is -255 in 16 bits and is scaled with
    // its sign, to 512 - 219, and the alpha at the end is left alone.
    uint16_t rgba[] = {0, 8191, static_cast<uint16_t>(-255), 8191};
    ScaleRowRgbaToStudioRange(rgba, 1, 13, RowLayoutFlags::None);
    EXPECT_THAT(rgba, ElementsAre(512, 7546, 512 - 219, 8191));
}

}  // namespace
}  // namespace ZARN::Codec
