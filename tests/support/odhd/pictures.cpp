/*
 * Paints synthetic pictures and stores them in the pixel format that a four-character code names.
 * A painter gives the colour of each pixel from its coordinates alone, so a picture comes out the
 * same on every run. Rows are painted as 8-bit RGBA from the top down, and one of three storing
 * functions, for mosaic, YUV or RGB, converts and packs each. Packed formats build up words and
 * bytes by OR, so they rely on a buffer that starts out as zeros.
 */
#include "support/odhd/pictures.h"

#include <algorithm>
#include <bit>
#include <cmath>

#include "codec/pixel/stores.h"

namespace ZARN::Testing {
namespace {

using namespace Codec;
using enum CodecPixelFormat;
using Row = std::vector<Rgba8>;

uint32_t Hash(int x, int y) {
    // Unsigned arithmetic is meant to wrap here; in `int` the overflow would be undefined.
    uint32_t bits = static_cast<uint32_t>(x) * 0x9E3779B1U + static_cast<uint32_t>(y) * 0x7FEB352DU;
    bits = (bits ^ bits >> 15) * 0x2C1B3C6DU;
    bits = (bits ^ bits >> 13) * 0x297A2D39U;
    return bits ^ bits >> 16;
}

/// From -1 to 1, with features of about `size` pixels.
float SmoothNoise(int x, int y, int size) {
    // The upper 16 bits map to -1 up to just below 1, with 0x8000 as 0. The term 977 * size moves
    // each size to another part of the hash, so layers of different sizes do not share corners.
    const auto corner = [&](int dx, int dy) {
        return static_cast<float>(Hash(x / size + dx + 977 * size, y / size + dy) >> 16) / 32768 -
               1;
    };
    // The position within the cell blends its four corners: with size 23, x = 30 lies in cell 1 at
    // 7 / 23. Neighbouring cells share corners, so there is no step between them. Coordinates must
    // not be negative.
    const float u = static_cast<float>(x % size) / static_cast<float>(size);
    const float v = static_cast<float>(y % size) / static_cast<float>(size);
    return (corner(0, 0) * (1 - u) + corner(1, 0) * u) * (1 - v) +
           (corner(0, 1) * (1 - u) + corner(1, 1) * u) * v;
}

/// At 10 bits.
YuvPair PairAt(const Row& row, int k) {
    const auto luma = [](Rgba8 c) { return 0.2126 * c.r + 0.7152 * c.g + 0.0722 * c.b; };
    // Video range at 10 bits: black is 64 and white 64 + 876 = 940. Chroma spans 512 ± 448, so
    // pure blue has a Cb of 960.
    const auto code = [](int zero, double value) {
        return zero + static_cast<int>(std::lround(value / 255));
    };
    // Both pixels give luma, but chroma comes from the left one alone, without averaging.
    const Rgba8 left = row[2 * k];
    return {code(64, 876 * luma(left)), code(64, 876 * luma(row[2 * k + 1])),
            code(512, 896 * (left.b - luma(left)) / 1.8556),
            code(512, 896 * (left.r - luma(left)) / 1.5748)};
}

void StoreYuvPair(CodecPixelFormat format, uint8_t* out, int k, YuvPair p) {
    const auto byte = [](int value) { return (value + 2) >> 2; };
    // These formulas set 1.0 to 16384: white at 940 gives 16384, and the highest chroma of 960
    // gives 8192.
    const auto luma = [](int y) { return (y - 64) * 16384 / 876; };
    const auto chroma = [](int c) { return (c - 512) * 16384 / 896; };
    switch (format) {
        case YCbYCr8:
            return StoreGroup<uint8_t>(out, k, byte(p.y0), byte(p.cb), byte(p.y1), byte(p.cr));
        case Yu64: return StoreYu64(out, k, {p.y0 << 6, p.y1 << 6, p.cb << 6, p.cr << 6});
        case Av16:
        case A106: return StoreGroup<uint16_t>(out, k, p.cb << 6, p.y0 << 6, p.cr << 6, p.y1 << 6);
        // Only the upper 8 bits go here; `StoreYuvRow` puts the lower 2 in a plane of their own.
        case Av28: return StoreGroup<uint8_t>(out, k, p.cb >> 2, p.y0 >> 2, p.cr >> 2, p.y1 >> 2);
        case A214:
            return StoreGroup<int16_t>(out, k, chroma(p.cb), luma(p.y0), chroma(p.cr), luma(p.y1));
        case V210:
            // Three 10-bit values share a 32-bit word, so pairs straddle words. Pair 1 starts with
            // value 4, which goes to word 1 at bit 10.
            for (int i = 4 * k; const uint32_t value : {p.cb, p.y0, p.cr, p.y1}) {
                StoreWord(out, i / 3, LoadWord<uint32_t>(out, i / 3) | value << (i % 3 * 10));
                ++i;
            }
            return;
        default: return StoreGroup<uint8_t>(out, k, byte(p.cb), byte(p.y0), byte(p.cr), byte(p.y1));
    }
}

void StoreYuvRow(HostFrame& picture, CodecPixelFormat format, int y, const Row& row) {
    const int pairs = picture.width / 2;
    // Counting from the end skips the plane of low bits that Av28 has at the front; in other
    // formats this is simply row `y`.
    uint8_t* const out = &*(picture.bytes.end() - (picture.height - y) * picture.pitch);
    for (int k = 0; k < pairs; ++k) {
        const YuvPair p = PairAt(row, k);
        StoreYuvPair(format, out, k, p);
        if (format != Av28) continue;
        // One byte a pair, with the low 2 bits of Cb, Y0, Cr and Y1 from the top down.
        picture.bytes[y * pairs + k] =
            (p.cb & 3) << 6 | (p.y0 & 3) << 4 | (p.cr & 3) << 2 | (p.y1 & 3);
    }
}

void StoreRgbRow(HostFrame& picture, CodecPixelFormat format, int y, const Row& row) {
    uint8_t* const out =
        &picture.bytes[(IsBottomUp(format) ? picture.height - 1 - y : y) * picture.pitch];
    const auto colour = [&](int x) { return Rgb{row[x].r, row[x].g, row[x].b}; };
    for (int x = 0; x < picture.width; ++x) {
        if (format == Bgr8) StoreBgr8(out, x, colour(x));
        if (format == Bgra8Host || format == Bgra8TopDown) StoreBgra8(out, x, colour(x), row[x].a);
    }
    // Multiplying by 257 widens 8 bits to 16 exactly, from 255 to 65535. The call is made for the
    // 8-bit formats too.
    StoreDeepRgbRow(
        format, out, picture.width,
        [&](int x) { return colour(x).Map([](int value) { return 257 * value; }); },
        [&](int x) { return 257 * row[x].a; });
}

void StoreMosaicRow(HostFrame& picture, CodecPixelFormat format, int y, const Row& row) {
    const int cells = picture.width / 2;
    for (int x = 0; x < picture.width; ++x) {
        // Site 0 is red, 1 and 2 are green and 3 is blue, so even rows alternate red and green,
        // odd rows green and blue.
        const int site = y % 2 * 2 + x % 2;
        const int value = 257 * (site == 0 ? row[x].r : site == 3 ? row[x].b : row[x].g);
        if (format == Byr4) {
            StoreWord<uint16_t>(&picture.bytes[y * picture.pitch], x, value);
            continue;
        }
        // Two rows are packed together: the high bytes of the four sites in turn, then the next 4
        // bits of each, two to a byte. At width 8, x = 5 and y = 1 give k = 3 * 4 + 2 = 14, with
        // the low half of byte 16 + 7 = 23. The height must be even.
        uint8_t* const pair = &picture.bytes[y / 2 * 2 * picture.pitch];
        const int k = site * cells + x / 2;
        pair[k] = value >> 8;
        pair[4 * cells + k / 2] |= (value >> 4 & 15) << (k % 2 * 4);
    }
}

}  // namespace

Rgba8 RampsAndCheckers(int x, int y) {
    // Red repeats every 256 columns and green every 128 rows; blue switches between 0 and 255 in
    // squares of 13.
    return {static_cast<uint8_t>(x), static_cast<uint8_t>(2 * y),
            static_cast<uint8_t>((x / 13 + y / 13) % 2 * 255)};
}

Rgba8 Noise(int x, int y) {
    return std::bit_cast<Rgba8>(Hash(x, y));
}

Rgba8 DetailedScene(int x, int y) {
    const float shapes = SmoothNoise(x, y, 150) + 0.3F * SmoothNoise(x, y, 23);
    const float texture = 12 * SmoothNoise(x, y, 9) + 9 * SmoothNoise(x, y, 3);
    const float grain = static_cast<float>(Hash(x, y) % 7) - 3;
    // The sign of `shapes` picks one of two base levels, which leaves hard edges between otherwise
    // smooth areas. Grain adds -3 to 3.
    const float light = (shapes > 0 ? 150 : 90) + 30 * shapes + texture + grain;
    const float warmth = 35 * SmoothNoise(x, y, 210) + 6 * SmoothNoise(x, y, 7);
    const float green = 25 * SmoothNoise(x, y, 90);
    const auto byte = [](float value) {
        // The sum can leave the range of a byte, and converting such a float directly would be
        // undefined.
        return static_cast<uint8_t>(std::clamp(value, 0.F, 255.F));
    };
    return {byte(light + warmth), byte(light + green), byte(light - warmth)};
}

uint32_t FourccOf(std::string_view code) {
    uint32_t fourcc = 0;
    // The first character ends up in the highest byte: "ab" gives 0x6162. The cast keeps a
    // negative `char` from setting the bits above it.
    for (const char character : code) fourcc = fourcc << 8 | static_cast<uint8_t>(character);
    return fourcc;
}

HostFrame Paint(std::string_view code, int width, int height, const Painter& painter) {
    const CodecPixelFormat format = PixelFormatFromFourcc(FourccOf(code));
    const ptrdiff_t pitch = format == Byr4   ? 2 * width
                            : format == Byr5 ? 3 * width / 2
                                             : RowBytes(format, width);
    HostFrame picture = {width, height, FourccOf(code), pitch};
    // Av28 needs another half byte per pixel for its plane of low bits, which `pitch` leaves out.
    picture.bytes.resize(height * (pitch + (format == Av28 ? width / 2 : 0)));

    const auto store = IsBayerFormat(format) ? StoreMosaicRow
                       : IsYuvFormat(format) ? StoreYuvRow
                                             : StoreRgbRow;
    Row row(width);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) row[x] = painter(x, y);
        store(picture, format, y, row);
    }
    return picture;
}

}  // namespace ZARN::Testing
