// How pixels are laid out in the packed formats. Every converter writes through these.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>

#include "codec/pixel/pixel_format.h"
#include "codec/pixel/rows.h"
#include "codec/pixel/samples.h"

namespace ZARN::Codec {

struct Rgb {
    int r;
    int g;
    int b;

    constexpr Rgb Map(auto function) const { return {function(r), function(g), function(b)}; }

    constexpr Rgb ClampedTo(int bits) const {
        return Map([bits](int value) { return ClampToBits(value, bits); });
    }
};

struct Yuv {
    int y;
    int cb;
    int cr;
};

/// Two pixels of a 4:2:2 row.
struct YuvPair {
    int y0;
    int y1;
    int cb;
    int cr;
};

/// Reads a row of G, R, B and optional alpha planes.
template <typename Sample>
struct RgbPlanes {
    explicit RgbPlanes(const PlanarRowSet& set)
        : g(static_cast<const Sample*>(set[0])),
          r(static_cast<const Sample*>(set[1])),
          b(static_cast<const Sample*>(set[2])),
          alpha(static_cast<const Sample*>(set[3])) {}

    Rgb operator[](int x) const { return {r[x], g[x], b[x]}; }

    const Sample* g;
    const Sample* r;
    const Sample* b;
    const Sample* alpha;
};

/// Reads a row of Y, Cr and Cb planes.
template <typename Sample>
struct Yuv422Planes {
    explicit Yuv422Planes(const PlanarRowSet& set)
        : y(static_cast<const Sample*>(set[0])),
          cr(static_cast<const Sample*>(set[1])),
          cb(static_cast<const Sample*>(set[2])) {}

    /// With the chroma of its pair.
    Yuv operator[](int x) const { return {y[x], cb[x / 2], cr[x / 2]}; }
    YuvPair Pair(int k) const { return {y[2 * k], y[2 * k + 1], cb[k], cr[k]}; }
    /// In a row of `width` pixels, where a last odd pixel is its own partner.
    YuvPair Pair(int k, int width) const {
        return {y[2 * k], y[std::min(2 * k + 1, width - 1)], cb[k], cr[k]};
    }

    const Sample* y;
    const Sample* cr;
    const Sample* cb;
};

/// The pairs of a 4:2:2 row of `width` pixels.
constexpr int PairsOf(int width) {
    return (width + 1) / 2;
}

/// Stores `values` as the `index`th group of that many words.
template <typename Word, typename... Values>
void StoreGroup(uint8_t* row, int index, Values... values) {
    uint8_t* group = row + sizeof(Word) * sizeof...(values) * index;
    int i = 0;
    (StoreWord(group, i++, static_cast<Word>(values)), ...);
}

inline void StoreBgr8(uint8_t* row, int x, Rgb colour) {
    StoreGroup<uint8_t>(row, x, colour.b, colour.g, colour.r);
}

inline void StoreBgra8(uint8_t* row, int x, Rgb colour, uint32_t alpha = 255) {
    StoreWord<uint32_t>(row, x, colour.b | colour.g << 8 | colour.r << 16 | alpha << 24);
}

/// Writes 8-bit 4:2:2, limiting each sample, in the order of `CbYCrY8`, of `YCrYCb8`, or for any
/// other format of `YCbYCr8`. `pairAt(k)` gives a `YuvPair`.
void StoreYuv422Row8(CodecPixelFormat format, uint8_t* row, int pairs, auto pairAt) {
    const bool chromaFirst = format == CodecPixelFormat::CbYCrY8;
    const bool crFirst = format == CodecPixelFormat::YCrYCb8;
    const int y = chromaFirst ? 8 : 0;
    const int cb = chromaFirst ? 0 : crFirst ? 24 : 8;
    const int cr = cb ^ 16;
    const auto byte = [](int value) { return static_cast<uint32_t>(ClampToBits(value, 8)); };
    for (int k = 0; k < pairs; ++k) {
        const YuvPair pair = pairAt(k);
        StoreWord(
            row, k,
            (byte(pair.y0) | byte(pair.y1) << 16) << y | byte(pair.cb) << cb | byte(pair.cr) << cr);
    }
}

/// As `CbYCrA8`, or for any other format as `AYCbCr8`.
inline void StoreYuva8(CodecPixelFormat format, uint8_t* row, int x, Yuv pixel, int alpha) {
    if (format == CodecPixelFormat::CbYCrA8) {
        StoreGroup<uint8_t>(row, x, pixel.cb, pixel.y, pixel.cr, alpha);
    } else {
        StoreGroup<uint8_t>(row, x, alpha, std::max(pixel.y - 16, 0), pixel.cb, pixel.cr);
    }
}

inline void StoreYu64(uint8_t* row, int k, YuvPair pair) {
    StoreGroup<uint16_t>(row, k, pair.y0, pair.cr, pair.y1, pair.cb);
}

/// Three 10-bit fields in a 32-bit word.
struct Rgb10Packing {
    Rgb shifts;
    bool bigEndian;

    static constexpr std::optional<Rgb10Packing> Of(CodecPixelFormat format) {
        switch (format) {
            case CodecPixelFormat::Rg30:
            case CodecPixelFormat::Ab10: return Rgb10Packing{{0, 10, 20}, false};
            case CodecPixelFormat::R210: return Rgb10Packing{{20, 10, 0}, true};
            case CodecPixelFormat::Ar10: return Rgb10Packing{{20, 10, 0}, false};
            case CodecPixelFormat::Dpx0: return Rgb10Packing{{22, 12, 2}, true};
            default: return std::nullopt;
        }
    }

    /// From the top 10 bits of 16-bit samples.
    uint32_t Pack(Rgb colour) const {
        const auto field = [](int sample) { return static_cast<uint32_t>(sample >> 6); };
        const uint32_t word =
            field(colour.r) << shifts.r | field(colour.g) << shifts.g | field(colour.b) << shifts.b;
        return bigEndian ? __builtin_bswap32(word) : word;
    }

    /// Into the top 10 bits of 16-bit samples.
    Rgb Unpack(uint32_t stored) const {
        const uint32_t word = bigEndian ? __builtin_bswap32(stored) : stored;
        return shifts.Map(
            [word](int shift) { return static_cast<int>(word >> shift & 0x3FF) << 6; });
    }
};

inline constexpr int kOpaque16 = 65535;

/// Writes a row in any of the 16-bit and 10-bit RGB formats; nothing for another format.
/// `colourAt(x)` gives an `Rgb` and `alphaAt(x)` an `int`, in 0..65535.
void StoreDeepRgbRow(CodecPixelFormat format, uint8_t* row, int width, auto colourAt,
                     auto alphaAt) {
    const auto forEach = [&](auto store) {
        for (int x = 0; x < width; ++x) store(x, colourAt(x));
    };
    if (format == CodecPixelFormat::Rgb16) {
        forEach([&](int x, Rgb c) { StoreGroup<uint16_t>(row, x, c.r, c.g, c.b); });
    } else if (format == CodecPixelFormat::Rgba16) {
        forEach([&](int x, Rgb c) { StoreGroup<uint16_t>(row, x, c.r, c.g, c.b, alphaAt(x)); });
    } else if (format == CodecPixelFormat::Argb16) {
        forEach([&](int x, Rgb c) { StoreGroup<uint16_t>(row, x, alphaAt(x), c.r, c.g, c.b); });
    } else if (const auto packing = Rgb10Packing::Of(format)) {
        forEach([&](int x, Rgb c) { StoreWord(row, x, packing->Pack(c)); });
    }
}

void StoreDeepRgbRow(CodecPixelFormat format, uint8_t* row, int width, auto colourAt) {
    StoreDeepRgbRow(format, row, width, colourAt, [](int) { return kOpaque16; });
}

}  // namespace ZARN::Codec
