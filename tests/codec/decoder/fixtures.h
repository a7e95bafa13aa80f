/*
 * Supplies the pictures, encoder options and comparisons that the decoder tests share. A painter
 * gives the colour of each pixel, OptionsFor picks how an input code is encoded, and after a
 * decode PixelOf reads the frame back on a scale of 0 to 255 for ShowsBars or Near to compare.
 * ShowsBars makes its expected YUV colours with Bt709, so the decoder has to use that matrix too.
 */
#pragma once

#include <cmath>
#include <string_view>

#include "codec/decoder/decoder.h"
#include "support/decoding/decoding.h"
#include "support/odhd/encoding.h"
#include "support/packed_pixels.h"
#include "support/tuples.h"

namespace ZARN::Codec {

using Testing::EncodedBytes;
using Testing::EncodeOptions;
using Testing::EncodePicture;
using Testing::HostFrame;
using Testing::Paint;
using Testing::Rgba8;
using Testing::TestDecoder;
using Testing::Tuples;

using Format = CodecPixelFormat;
using Resolution = DecodedResolution;

inline constexpr CodecStatus kOk = CodecStatus::Ok;
/// Every sample is stored uncompressed.
inline constexpr uint32_t kUncompressed = 16 << 8 | 3;

inline Colour ColourOf(Rgba8 c) {
    // Braces refuse an integer variable where a floating-point number is wanted, and the product
    // with 1.0 converts it.
    return {1.0 * c.r, 1.0 * c.g, 1.0 * c.b, 1.0 * c.a};
}

inline Testing::Painter Flat(Rgba8 colour) {
    return [colour](int, int) { return colour; };
}

/// From the top left of the picture, whichever way up it is stored.
inline Colour PixelOf(const TestDecoder& decoder, int x, int y, int frames = 1) {
    const Format format = decoder.state.output.outputFormat;
    const int height = decoder.Height() * frames;
    // In a bottom-up frame of 48 rows, y = 0 reads row 47. With two frames the flip spans both of
    // them, 96 rows.
    return ReadPixel(BaseFormat(format), decoder.frame, decoder.Width(), height, x,
                     IsBottomUp(format) ? height - 1 - y : y);
}

inline EncodeOptions With(const Tuples& tuples, EncodeOptions options = {}) {
    // Replaces the metadata instead of adding to it, so tuples laid over OptionsFor("BYR4") must
    // repeat its PCRV word to keep it.
    options.metadata.globalMetadata = tuples.bytes;
    return options;
}

/// The options that keep the channels of an input code.
inline EncodeOptions OptionsFor(std::string_view code) {
    if (code.starts_with("BYR"))
        return With(Tuples().Word("PCRV", 1), {.format = ODHD_EncodedFormat::Bayer});
    if (code == "b64a" || code == "RG64") return {.format = ODHD_EncodedFormat::Rgba4444};
    const Format format = PixelFormatFromFourcc(Testing::FourccOf(code));
    // Leans on the order of the enum: formats from Rgb16 up are coded as RGB and those below as
    // 4:2:2. Mosaic and alpha codes have to be picked out before this point.
    return {.format =
                format >= Format::Rgb16 ? ODHD_EncodedFormat::Rgb444 : ODHD_EncodedFormat::Yuv422};
}

/// Six bars under a band of grey that marks the top sixth.
inline Testing::Painter Bars(int width, int height) {
    // The sizes are copied, so the painter may outlive this call. At 96 by 48 a bar is 16 columns
    // wide and the band takes rows 0 to 7.
    return [=](int x, int y) {
        constexpr Rgba8 kBars[] = {{200, 40, 40},  {40, 200, 40}, {40, 40, 200},
                                   {200, 200, 40}, {20, 20, 20},  {40, 180, 220}};
        return y < height / 6 ? Rgba8{230, 230, 230} : kBars[x * 6 / width];
    };
}

/// Checks the middle of each bar, the last column and the band.
testing::AssertionResult ShowsBars(int width, int height, bool yuv, double tolerance,
                                   auto pixelAt) {
    const Testing::Painter bars = Bars(width, height);
    for (const int y : {0, height / 2, height - 1}) {
        for (int bar = 0; bar <= 6; ++bar) {
            // At a width of 96 the middles are 8, 24 and so on up to 88. The seventh step gives
            // 104, which is cut to column 95.
            const int x = std::min((2 * bar + 1) * width / 12, width - 1);
            Colour expected = ColourOf(bars(x, y));
            if (yuv) expected = RgbToYuv(expected, ColorSpaceFlags::Bt709);
            auto result = Near(pixelAt(x, y), expected, tolerance);
            if (!result) return result << " at " << x << ", " << y;
        }
    }
    return testing::AssertionSuccess();
}

inline testing::AssertionResult ShowsBars(const TestDecoder& decoder, double tolerance = 6) {
    return ShowsBars(decoder.Width(), decoder.Height(),
                     IsYuvFormat(decoder.state.output.outputFormat), tolerance,
                     [&](int x, int y) { return PixelOf(decoder, x, y); });
}

}  // namespace ZARN::Codec
