/*
 * Adds pixels of one output row to the counts of a `ScopeBuffer`. The row is walked in even steps,
 * and each pixel met is turned into 8-bit R, G, B, Cb and Cr, which then serve directly as indices
 * into the tables. The buffer is written through atomic references, so several threads can count
 * rows without a lock.
 */
#include "codec/colour/scopes/scopes.h"

#include <atomic>
#include <optional>

#include "codec/pixel/samples.h"
#include "codec/pixel/stores.h"

namespace ZARN::Codec {
namespace {

constexpr uint32_t kFormatBits = 0xFFFFFF;

struct ScopePixel {
    std::array<int, 3> rgb;
    int cb, cr;
};

int Level(int value) {
    return ClampToBits(value, 8);
}

// Cb and Cr are centred on 128: full blue gives 3596 * 255 >> 13 = 111, so Cb is 239. The Cr
// weights add up to -1, so a grey above black lands on 127 instead.
ScopePixel FromRgb(int r, int g, int b) {
    return {{r, g, b},
            Level(((3596 * b - 2769 * g - 827 * r) >> 13) + 128),
            Level(((3596 * r - 3269 * g - 328 * b) >> 13) + 128)};
}

/// A pair of pixels counts with its mean luma.
ScopePixel FromYuv(int y0, int y1, int cb, int cr) {
    // Black at 16 comes off each luma: two at 235 give a mean of 219, and 9535 * 219 >> 13 is 254.
    const int luma = 9535 * ((y0 + y1 - 32) >> 1);
    return {{Level((luma + 14688 * (cr - 128)) >> 13),
             Level((luma - 4375 * (cr - 128) - 1745 * (cb - 128)) >> 13),
             Level((luma + 17326 * (cb - 128)) >> 13)},
            cb,
            cr};
}

std::optional<ScopePixel> ReadPixel(const uint8_t* row, int x, CodecPixelFormat format) {
    const auto bytes = [&](int size, int r, int g, int b) {
        return FromRgb(row[size * x + r], row[size * x + g], row[size * x + b]);
    };
    const auto signed13 = [&](int channels) {
        const auto at = [&](int c) { return Level(LoadWord<int16_t>(row, channels * x + c) >> 5); };
        return FromRgb(at(0), at(1), at(2));
    };
    const auto pair = [&](int size, int y0, int y1, int cb, int cr) {
        const uint8_t* at = row + x / 2 * size;
        return FromYuv(at[y0], at[y1], at[cb], at[cr]);
    };
    // Three 10-bit samples share a word, and the upper 8 bits of one are kept. For x = 2 and place
    // 1 the sample is number 5: word 1, shift 22.
    const auto v210 = [&](int place) {
        const int sample = x / 2 * 4 + place;
        return static_cast<int>(LoadWord<uint32_t>(row, sample / 3) >> (sample % 3 * 10 + 2) &
                                0xFF);
    };

    if (const auto packing = Rgb10Packing::Of(format)) {
        const Rgb colour = packing->Unpack(LoadWord<uint32_t>(row, x));
        return FromRgb(colour.r >> 8, colour.g >> 8, colour.b >> 8);
    }
    using enum CodecPixelFormat;
    switch (format) {
        case Bgr8: return bytes(3, 2, 1, 0);
        case Bgra8: return bytes(4, 2, 1, 0);
        case Argb16: return bytes(8, 3, 5, 7);
        case Rgb16: return bytes(6, 1, 3, 5);
        case Rgba16: return bytes(8, 1, 3, 5);
        case Rgb13: return signed13(3);
        case Rgba13: return signed13(4);
        case CbYCrY8:
        case Avu8: return pair(4, 1, 3, 0, 2);
        case YCbYCr8: return pair(4, 0, 2, 1, 3);
        case Yu64: return pair(8, 1, 5, 7, 3);
        case V210: return FromYuv(v210(1), v210(3), v210(0), v210(2));
        default: return std::nullopt;
    }
}

template <typename Count>
void Increment(Count& count) {
    // Relaxed order is enough for the counts alone; a reader has to wait for the writing threads
    // by other means.
    std::atomic_ref(count).fetch_add(1, std::memory_order_relaxed);
}

}  // namespace

void CollectScopeData(ScopeBuffer& scopes, const uint8_t* row, int width, CodecPixelFormat format,
                      int precision) {
    using enum CodecPixelFormat;
    format = CodecPixelFormat{static_cast<uint32_t>(format) & kFormatBits};
    if (precision == 13) format = format == Rgba16 || format == Rgba13 ? Rgba13 : Rgb13;

    // A width of 1920 takes the step to 8 and gives 240 columns. A width of 721 gives step 2 and
    // 360 columns, with no room for the pixel at 720.
    int step = 1;
    while (width / step > ScopeBuffer::kMaxColumns) step *= 2;
    std::atomic_ref(scopes.columnCount).store(width / step, std::memory_order_relaxed);
    for (int column = 0; column < ScopeBuffer::kMaxColumns && column * step < width; ++column) {
        const std::optional<ScopePixel> pixel = ReadPixel(row, column * step, format);
        if (!pixel) return;
        for (int c = 0; c < 3; ++c) {
            Increment(scopes.histograms[c][pixel->rgb[c]]);
            Increment(scopes.waveform[c][column][pixel->rgb[c]]);
        }
        Increment(scopes.vectorscope[pixel->cb][pixel->cr]);
    }
    std::atomic_ref(scopes.filled).store(1, std::memory_order_relaxed);
}

}  // namespace ZARN::Codec
