/*
 * Checks the packing of decoded rows into each output format, from three or four channels. A
 * Picture holds the samples of a small frame in a chosen row layout, and its Pack sends them
 * through the packer in one call or several. CheckPacking compares the frames from different
 * layouts and call sizes with each other, and then each pixel with the colour it was made from.
 * The remaining tests pin exact bytes, refusals, the limiting of overshoot and the checkerboard
 * behind clear pixels.
 */
#include "codec/pixel/output_packer.h"

#include <gmock/gmock.h>

#include "support/packed_pixels.h"

namespace ZARN::Codec {
namespace {

using enum CodecPixelFormat;
using testing::ElementsAre;
using Frame = std::vector<uint8_t>;

constexpr int kHeight = 4;

struct Picture {
    int width;
    int channels;
    int precision;
    RowLayoutFlags layout;
    std::vector<uint16_t> samples;

    Picture(int width, int channels, int precision, RowLayoutFlags layout, auto colourAt)
        : width(width), channels(channels), precision(precision), layout(layout) {
        const RowGeometry geometry{width, channels, layout};
        samples.resize(geometry.SampleCount() * kHeight);
        // Walks channels first, then pixels, then rows: with width 2 and 3 channels, i = 7 is
        // channel 1 of pixel 0 in row 1. IndexOf then finds the place that the layout gives it.
        for (int i = 0; i < width * kHeight * channels; ++i) {
            const int c = i % channels, x = i / channels % width, y = i / channels / width;
            // The inner cast to int lets negative colours wrap to their 16-bit pattern, because
            // converting a negative double straight to an unsigned type is undefined. At 13 bits,
            // -20 becomes -640 and is stored as 64896.
            samples[y * geometry.SampleCount() + geometry.IndexOf(x, c)] = static_cast<uint16_t>(
                static_cast<int>(Colour(colourAt(x, y))[c] * (1 << (precision - 8))));
        }
    }

    // The height must be a multiple of rowsPerCall, or the last call would read and write past the
    // end.
    Frame Pack(CodecPixelFormat format, PackContext context, int rowsPerCall = kHeight) const {
        Frame frame = NewFrame(format, width, kHeight);
        const auto pitch = static_cast<ptrdiff_t>(RowBytes(format, width));
        // In a split frame each call gets only the address of its own first row, so the context
        // also has to carry the start and height of the whole frame.
        if (rowsPerCall < kHeight) {
            context.outputFrameBase = frame.data();
            context.decodedHeight = kHeight;
        }
        const auto pack = channels == 3 ? PackRowsToOutputFormat : PackRowsRgbaToOutputFormat;
        for (int y = 0; y < kHeight; y += rowsPerCall) {
            const SourceRows rows{
                &samples[samples.size() / kHeight * y], width, rowsPerCall, y, precision, layout};
            EXPECT_TRUE(pack(context, rows, {&frame[pitch * y], pitch}, format));
        }
        return frame;
    }
};

/// Checks every pixel, and that neither the row layout nor the size of the calls matters.
void CheckPacking(CodecPixelFormat format, int width, int channels, int precision, bool fromYuv,
                  ColorSpaceFlags flags) {
    SCOPED_TRACE(testing::Message() << "format " << static_cast<int>(format) << ", width " << width
                                    << ", precision " << precision << ", from YCbCr " << fromYuv
                                    << ", flags " << static_cast<int>(flags));
    // Serves both as the source and as the expectation. They may be in different colour spaces,
    // since the source follows fromYuv and the expectation follows the output format.
    const auto colourAt = [&](int x, int y, bool yuv) {
        Colour colour = TestColour(x, y);
        if (channels == 3) colour[3] = 255;
        return yuv ? RgbToYuv(colour, flags) : colour;
    };
    const auto picture = [&](RowLayoutFlags layout) {
        if (fromYuv) layout |= RowLayoutFlags::Yuv;
        return Picture(width, channels, precision, layout, [&](int x, int y) {
            Colour colour = colourAt(x, y, fromYuv);
            // Only the source is companded; the expected alpha stays plain, so the packer has to
            // expand it.
            colour[3] = Companded(colour[3]);
            return colour;
        });
    };

    const Picture interleaved = picture(RowLayoutFlags::None);
    const Frame frame = interleaved.Pack(format, {flags});
    // One row per call must give the same bytes as the whole frame at once, so nothing may depend
    // on where a call begins.
    EXPECT_EQ(interleaved.Pack(format, {flags}, 1), frame);
    EXPECT_EQ(picture(RowLayoutFlags::PlanarRows).Pack(format, {flags}), frame);
    EXPECT_EQ(picture(RowLayoutFlags::Blocks8).Pack(format, {flags}), frame);
    for (int i = 0; i < width * kHeight; ++i) {
        const int x = i % width, y = i / width;
        ASSERT_TRUE(Near(ReadPixel(format, frame, width, kHeight, x, y),
                         colourAt(x, y, IsYuvFormat(format)), format == Avu8 ? 2 : 1.5))
            << "at " << x << ", " << y;
    }
}

void CheckPacking(std::initializer_list<CodecPixelFormat> formats, int channels) {
    for (const CodecPixelFormat format : formats) {
        for (const int precision : {13, 16}) {
            for (const int width : {2, 18, 46, 360}) {
                CheckPacking(format, width, channels, precision, false, ColorSpaceFlags::Bt709);
                // YCbCr sources are tried only with YCbCr formats; for RGB formats the rest of
                // this pass is skipped.
                if (!IsYuvFormat(format)) continue;
                CheckPacking(format, width, channels, precision, true, ColorSpaceFlags::Bt709);
            }
            // The other colour flags run at a single width and from RGB only, which keeps the
            // number of combinations down.
            for (const uint32_t flags : {1, 5, 6}) {
                CheckPacking(format, 18, channels, precision, false, ColorSpaceFlags{flags});
            }
        }
    }
}

TEST(OutputPacker, WritesEveryRgbFormat) {
    CheckPacking({Bgr8, Bgra8, Argb16, Rgb16, Rgba16, Rg30, R210, Ar10, Ab10, Rgb13, Dpx0, Rgba13},
                 3);
}

TEST(OutputPacker, WritesEveryYuvFormat) {
    CheckPacking({CbYCrY8, YCbYCr8, YCrYCb8, V210, Yu64, YuvRowPlanar16, Yuv420SemiPlanar8,
                  Yuv420Planar8, AYCbCr8, CbYCrA8, Avu8, Av16, Av28, A214, A106},
                 3);
}

TEST(OutputPacker, WritesEveryFormatWithAlpha) {
    CheckPacking({Bgra8, Argb16, Rgba16, Rgba13, AYCbCr8, CbYCrA8}, 4);
}

TEST(OutputPacker, RefusesOtherFormats) {
    const uint16_t samples[4] = {};
    for (const CodecPixelFormat format : {None, Bgra8TopDown, Float4, Byr4, Rgb13Blocks}) {
        // The destination is empty, so the format has to be refused before anything is written.
        EXPECT_FALSE(PackRowsToOutputFormat({}, {samples, 1}, {}, format));
    }
    // Rgb16 is accepted with three channels but not with four.
    EXPECT_FALSE(PackRowsRgbaToOutputFormat({}, {samples, 1}, {}, Rgb16));
}

TEST(OutputPacker, GivesTheseExactBytesForRed) {
    // 255.999 * 256 is cut to 65535, the largest sample, which a plain 255 would miss with 65280.
    const Picture red(2, 3, 16, RowLayoutFlags::None, [](int, int) { return Colour{255.999}; });
    const auto start = [&](CodecPixelFormat format, size_t count) {
        Frame frame = red.Pack(format, {ColorSpaceFlags::Bt709});
        frame.resize(count);
        return frame;
    };
    // Red is 1023 in ten bits. R210 keeps it at bit 20 and Dpx0 at bit 22, both with the high byte
    // first; Rg30 keeps it at bit 0 with the low byte first.
    EXPECT_THAT(start(R210, 4), ElementsAre(0x3F, 0xF0, 0, 0));
    EXPECT_THAT(start(Dpx0, 4), ElementsAre(0xFF, 0xC0, 0, 0));
    EXPECT_THAT(start(Rg30, 4), ElementsAre(0xFF, 0x03, 0, 0));
    EXPECT_THAT(start(Rgba16, 8), ElementsAre(0xFF, 0xFF, 0, 0, 0, 0, 0xFF, 0xFF));
    // Each value is a multiple of 64, a ten-bit number in the upper bits: 16064 is 251 * 64.
    EXPECT_EQ(ReadPixel(Yu64, start(Yu64, 8), 2, 1, 0, 0),
              (Colour{16064 / 256.0, 26112 / 256.0, 61504 / 256.0, 255}));
}

TEST(OutputPacker, LimitsOvershootAndDoesNotWrapIt) {
    const auto overshoot = [](int, int) { return Colour{-20, 300, -1}; };
    for (const CodecPixelFormat format : {Bgr8, Rgb16, R210, CbYCrA8, YCbYCr8, V210, Yu64, Av16}) {
        // The source already has the colour space of the format, so no matrix mixes the channels
        // and each limit can be seen by itself. At 13 bits, 300 becomes 9600, above the maximum of
        // 8191 but still within a signed 16-bit sample.
        const RowLayoutFlags layout =
            IsYuvFormat(format) ? RowLayoutFlags::Yuv : RowLayoutFlags::None;
        const Frame frame = Picture(2, 3, 13, layout, overshoot).Pack(format, {});
        EXPECT_TRUE(Near(ReadPixel(format, frame, 2, kHeight, 1, 1), {0, 255, 0, 255}, 1))
            << static_cast<int>(format);
    }
}

TEST(OutputPacker, ShowsACheckerboardThroughWhatIsClear) {
    // The first 32 pixels are fully clear and the last eight opaque.
    const Picture picture(40, 4, 16, RowLayoutFlags::None, [](int x, int) {
        return Colour{10, 20, 30, x < 32 ? 0. : 255.};
    });
    // The upper three bytes of each mix value are the red, green and blue of one kind of square.
    // With these settings the colour changes between pixels 15 and 16, and the result is opaque.
    PackContext context{
        .alphaRestored = true, .mixValues = {0x80604000, 0x11223300}, .decodedResolution = 2};
    for (const CodecPixelFormat format : {Bgra8, Argb16, Rgba16}) {
        const Frame frame = picture.Pack(format, context);
        EXPECT_TRUE(Near(ReadPixel(format, frame, 40, kHeight, 15, 0), {0x11, 0x22, 0x33, 255}, 1));
        EXPECT_TRUE(Near(ReadPixel(format, frame, 40, kHeight, 16, 0), {0x80, 0x60, 0x40, 255}, 1));
        EXPECT_TRUE(Near(ReadPixel(format, frame, 40, kHeight, 39, 0), {10, 20, 30, 255}, 1));
    }
    // With compositing suppressed the clear pixel keeps its own colour, and its alpha of 0 is
    // written out.
    context.compositeSuppressed = true;
    EXPECT_EQ(ReadPixel(Bgra8, picture.Pack(Bgra8, context), 40, kHeight, 0, 0),
              (Colour{10, 20, 30, 0}));
}

}  // namespace
}  // namespace ZARN::Codec
