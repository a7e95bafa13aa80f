/*
 * Answers what the codec asks about a pixel layout, such as its colour model, alpha, row size and
 * host code, from one constant table. The queries about model and size share a lookup that strips
 * the flag bits and, on a miss, returns an entry of unknown model and zero size, so an unlisted
 * format yields false or 0. The bottom-up test instead looks at the whole value, flag bits
 * included. No state is kept, so the calls may come in any order.
 */
#include "codec/pixel/pixel_format.h"

#include <algorithm>
#include <string_view>

namespace ZARN::Codec {
namespace {

// `Float4` is listed as `Yuv` although its layout has an A, so `CarriesAlpha` is false for it.
enum class Model { Unknown, Rgb, Rgba, Yuv, Yuva, Bayer };

struct FormatInfo {
    CodecPixelFormat format;
    std::string_view fourcc;
    Model model;
    // Must not be zero, since `RowBytes` divides by it. The Bayer entries keep both defaults, and
    // their zero bytes make `RowBytes` return 0.
    int groupPixels = 1;  ///< A row is made of groups of this many pixels...
    int groupBytes = 0;   ///< ...in this many bytes.
};

using enum CodecPixelFormat;

// clang-format off
constexpr FormatInfo kFormats[] = {
    {CbYCrY8,           "2vuy", Model::Yuv,  2, 4},
    {YCbYCr8,           "YUY2", Model::Yuv,  2, 4},
    {YCrYCb8,           "",     Model::Yuv,  2, 4},
    {Bgr8,              "RG24", Model::Rgb,  1, 3},
    {Bgra8,             "",     Model::Rgba, 1, 4},
    {Bgra8TopDown,      "BGRa", Model::Rgba, 1, 4},
    {V210,              "v210", Model::Yuv,  6, 16},
    {Yu64,              "YU64", Model::Yuv,  2, 8},
    {YuvRowPlanar16,    "",     Model::Yuv,  2, 8},
    {Yuv420SemiPlanar8, "",     Model::Yuv,  1, 1},
    {Yuv420Planar8,     "",     Model::Yuv,  1, 1},
    {Argb16,            "b64a", Model::Rgba, 1, 8},
    {Float4,            "",     Model::Yuv,  1, 16},
    {Bgra8Host,         "BGRA", Model::Rgba, 1, 4},
    {Argb8TopDown,      "",     Model::Rgba, 1, 4},
    {AYCbCr8,           "",     Model::Yuva, 1, 4},
    {CbYCrA8,           "",     Model::Yuva, 1, 4},
    {Avu8,              "avu8", Model::Yuv,  2, 4},
    {Av16,              "av16", Model::Yuv,  2, 8},
    {Av28,              "av28", Model::Yuv,  2, 4},
    {A214,              "a214", Model::Yuv,  2, 8},
    {A106,              "a106", Model::Yuv,  2, 8},
    {Bayer100,          "",     Model::Bayer},
    {Bayer101,          "",     Model::Bayer},
    {Bayer102,          "",     Model::Bayer},
    {Bayer103,          "",     Model::Bayer},
    {Byr4,              "BYR4", Model::Bayer},
    {Byr5,              "BYR5", Model::Bayer},
    {Rgb16,             "RG48", Model::Rgb,  1, 6},
    {Rgba16,            "RG64", Model::Rgba, 1, 8},
    {Rg30,              "RG30", Model::Rgb,  1, 4},
    {R210,              "r210", Model::Rgb,  1, 4},
    {Ar10,              "AR10", Model::Rgb,  1, 4},
    {Ab10,              "AB10", Model::Rgb,  1, 4},
    {Rgb13,             "",     Model::Rgb,  1, 6},
    {Rgb13Blocks,       "",     Model::Rgb,  8, 48},
    {Dpx0,              "DPX0", Model::Rgb,  1, 4},
    {Rgba13,            "",     Model::Rgba, 1, 8},
};
// clang-format on

FormatInfo InfoOf(CodecPixelFormat format) {
    const auto* found = std::ranges::find(kFormats, BaseFormat(format), &FormatInfo::format);
    return found != std::end(kFormats) ? *found : FormatInfo{None, "", Model::Unknown};
}

}  // namespace

CodecPixelFormat PixelFormatFromFourcc(uint32_t fourcc) {
    // The code 0x32767579 becomes the characters 2, v, u, y. No terminator follows them, so the
    // view below needs its explicit length.
    const char text[] = {static_cast<char>(fourcc >> 24), static_cast<char>(fourcc >> 16),
                         static_cast<char>(fourcc >> 8), static_cast<char>(fourcc)};
    // The match is case-sensitive: BGRA gives `Bgra8Host`, which is bottom-up, but BGRa gives
    // `Bgra8TopDown`.
    const auto* found = std::ranges::find(kFormats, std::string_view(text, 4), &FormatInfo::fourcc);
    return found != std::end(kFormats) ? found->format : None;
}

bool IsBottomUp(CodecPixelFormat format) {
    // The flag bits must stay on here: `Bgr8` with the top-down bit equals none of these and so
    // gives false.
    return format == Bgr8 || format == Bgra8 || format == Bgra8Host;
}

bool IsYuvFormat(CodecPixelFormat format) {
    const Model model = InfoOf(format).model;
    return model == Model::Yuv || model == Model::Yuva;
}

bool IsBayerFormat(CodecPixelFormat format) {
    return InfoOf(format).model == Model::Bayer;
}

bool CarriesAlpha(CodecPixelFormat format) {
    const Model model = InfoOf(format).model;
    return model == Model::Rgba || model == Model::Yuva;
}

bool HasSeveralPlanes(CodecPixelFormat format) {
    format = BaseFormat(format);
    return format == Yuv420SemiPlanar8 || format == Yuv420Planar8 || format == Av28;
}

size_t RowBytes(CodecPixelFormat format, int width) {
    const FormatInfo info = InfoOf(format);
    // Rounds up to whole groups: 7 pixels of `V210` make (7 + 5) / 6 = 2 groups, or 32 bytes. No
    // alignment beyond the group is added.
    const size_t groups = (static_cast<size_t>(width) + info.groupPixels - 1) / info.groupPixels;
    return groups * info.groupBytes;
}

}  // namespace ZARN::Codec
