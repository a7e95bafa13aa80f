/*
 * Repacks 4:2:2 rows by wrapping the source in small readers and handing these to a store for the
 * target format. The strip functions walk the rows and build a plane view for each one, while the
 * row functions handle a single row. Readers bring samples to the target's bit depth as they are
 * fetched, so no intermediate row is needed. The last two functions go to 4:4:4 instead and have
 * to invent chroma for the pixels between samples. No state is kept between calls.
 */
#include "codec/pixel/yuv422_packers.h"

#include <algorithm>
#include <cstdlib>

#include "codec/pixel/samples.h"
#include "codec/pixel/stores.h"
#include "codec/pixel/v210.h"
#include "platform/os/cpu.h"

namespace ZARN::Codec {
namespace {

YuvPair Map(YuvPair pair, auto function) {
    return {function(pair.y0), function(pair.y1), function(pair.cb), function(pair.cr)};
}

// Reading the samples as int16_t keeps their sign through the shift. With a shift of 4, the
// neutral 12-bit chroma 2048 becomes 128.
void PackSignedPlanesTo8Bits(const PlanarRowSet& row, uint8_t* output, int width, int shift,
                             CodecPixelFormat format) {
    const Yuv422Planes<int16_t> planes(row);
    StoreYuv422Row8(format, output, PairsOf(width), [&](int k) {
        return Map(planes.Pair(k, width), [shift](int sample) { return sample >> shift; });
    });
}

// Each value is halved before the sum, so the low bits are lost: 3 and 5 give 3, and a value
// averaged with itself comes back with its lowest bit cleared.
int Mean(int a, int b) {
    return (a >> 1) + (b >> 1);
}

// Below `split`, an even x finds the same chroma sample twice and an odd x finds its own and the
// next. A width of 35 interpolates 32 pixels and repeats chroma for the other three. `last`
// matters when the width is a multiple of 16: at a width of 16, pixel 15 would ask for chroma 8
// where the last is 7.
void UpsampleChroma(const uint16_t* chroma, uint16_t* run, int width, bool interpolate) {
    const int split = interpolate ? width & ~15 : 0;
    const int last = (width - 1) / 2;
    for (int x = 0; x < split; ++x) {
        run[x] = static_cast<uint16_t>(Mean(chroma[x / 2], chroma[std::min((x + 1) / 2, last)]));
    }
    for (int x = split; x < width; ++x) run[x] = chroma[x / 2];
}

}  // namespace

// StoreV210Row asks for luma by pixel and for chroma by pair, so the same reader serves all three
// planes. It never asks for a pixel at or beyond the width.
void PackRowsYuv422PlanarToV210(const PlanarStrip& strip, OutputRows output, int precision) {
    const auto reader = [precision](const uint16_t* plane) {
        return [=](int i) { return SampleAs(plane[i], precision, 10); };
    };
    for (int row = 0; row < strip.rows; ++row) {
        const Yuv422Planes<uint16_t> planes(strip.Row(row));
        StoreV210Row(output.Row(row), strip.width, reader(planes.y), reader(planes.cb),
                     reader(planes.cr));
    }
}

void PackRowsYuv422PlanarToYu64(const PlanarStrip& strip, OutputRows output, int precision) {
    const auto widen = [precision](int sample) {
        return SampleAs(static_cast<uint16_t>(sample), precision, 16);
    };
    for (int row = 0; row < strip.rows; ++row) {
        const Yuv422Planes<uint16_t> planes(strip.Row(row));
        uint8_t* target = output.Row(row);
        for (int k = 0; k < PairsOf(strip.width); ++k) {
            StoreYu64(target, k, Map(planes.Pair(k, strip.width), widen));
        }
    }
}

// A row is 4 * pairs samples: luma, then Cr, then Cb. A width of 5 makes three pairs, with luma at
// 0 to 5, Cr at 6 to 8 and Cb at 9 to 11.
void PackRowsYuv422PlanarToRowPlanar16(const PlanarStrip& strip, OutputRows output, int precision) {
    const int pairs = PairsOf(strip.width);
    for (int row = 0; row < strip.rows; ++row) {
        // A last odd pixel is repeated, as though the row were even.
        const auto storeRun = [&, target = output.Row(row)](const uint16_t* plane, int start,
                                                            int count, int given) {
            for (int i = 0; i < count; ++i) {
                // Only luma can run past what it was given: at a width of 5, sample 5 repeats
                // sample 4.
                const uint16_t sample = plane[std::min(i, given - 1)];
                StoreGroup<uint16_t>(target, start + i, SampleAs(sample, precision, 16));
            }
        };
        const Yuv422Planes<uint16_t> planes(strip.Row(row));
        storeRun(planes.y, 0, 2 * pairs, strip.width);
        storeRun(planes.cr, 2 * pairs, pairs, pairs);
        storeRun(planes.cb, 3 * pairs, pairs, pairs);
    }
}

void PackRowsYuv422PlanarToYuvFormat(const PlanarStrip& strip, OutputRows output,
                                     CodecPixelFormat format, int precision) {
    if (format == CodecPixelFormat::V210) {
        PackRowsYuv422PlanarToV210(strip, output, precision);
    } else if (format == CodecPixelFormat::Yu64) {
        PackRowsYuv422PlanarToYu64(strip, output, precision);
    } else if (format == CodecPixelFormat::YuvRowPlanar16) {
        PackRowsYuv422PlanarToRowPlanar16(strip, output, precision);
    }
}

// Wraps the row as a strip, leaving its other members at their defaults. A shift of 4 means
// samples of 12 bits.
void PackRowYuv422PlanarToYu64Shifted(const PlanarRowSet& row, uint8_t* output, int width,
                                      int shift, CodecPixelFormat format) {
    PackRowsYuv422PlanarToYuvFormat(
        {.planes = row, .width = width}, {output},
        format == CodecPixelFormat::V210 ? format : CodecPixelFormat::Yu64, 16 - shift);
}

void PackRowYuv422Planar12ToYuv422Packed8(const PlanarRowSet& row, uint8_t* output, int width,
                                          CodecPixelFormat format) {
    PackSignedPlanesTo8Bits(row, output, width, 4, format);
}

void PackRowYuv422Planar8ToYuv422Packed8(const PlanarRowSet& row, uint8_t* output, int width,
                                         CodecPixelFormat format) {
    PackSignedPlanesTo8Bits(row, output, width, 0, format);
}

// A fill limit of 0 leaves the rest of each row untouched.
void PackRowsYuv422Planar8To2vuy(const PlanarStrip& strip, OutputRows output) {
    PackRowsYuv422Planar8ToYuy2(strip, output, 0, CodecPixelFormat::CbYCrY8);
}

ZARN_HOT_ROW void PackRowsYuv422Planar8ToYuy2(const PlanarStrip& strip, OutputRows output,
                                              int fillLimit, CodecPixelFormat format) {
    if (format != CodecPixelFormat::YCbYCr8 && format != CodecPixelFormat::CbYCrY8) return;
    const int pairs = PairsOf(strip.width);
    // A pair takes four bytes, and the pitch is made positive first because it may be negative.
    // With 100 pixels, a fill limit of 128 and a pitch of 240, the limit is the smaller of 64 and
    // 60 pairs, so 10 pairs follow the 50 of the picture.
    const auto limit =
        static_cast<int>(std::min<ptrdiff_t>(PairsOf(fillLimit), std::abs(output.pitch) / 4));
    for (int row = 0; row < strip.rows; ++row) {
        const Yuv422Planes<uint8_t> planes(strip.Row(row));
        uint8_t* target = output.Row(row);
        StoreYuv422Row8(format, target, pairs, [&](int k) { return planes.Pair(k, strip.width); });
        // The count is zero or negative when the picture already reaches the limit.
        StoreYuv422Row8(format, target + 4 * pairs, limit - pairs, [](int) {
            return YuvPair{0, 0, 128, 128};
        });
    }
}

// Luma sits at every second sample and each chroma at every fourth: pixel 3 is samples[6], and
// pair 1 has Cb in samples[5] and Cr in samples[7]. The samples are signed, so they are clamped
// before being packed into 10-bit fields.
void PackRowYuv422Interleaved10ToV210(const int16_t* samples, uint8_t* output, int width) {
    const auto reader = [samples](int first, int step) {
        return [=](int i) { return ClampToBits(samples[first + step * i], 10); };
    };
    StoreV210Row(output, width, reader(0, 2), reader(1, 4), reader(3, 4));
}

// An odd width still reads a whole last group, so a width of 5 needs 12 samples. The clamp comes
// before the shift, which takes 1023 to 65472.
void PackRowYuv422Interleaved10ToYu64(const int16_t* samples, uint8_t* output, int width) {
    for (int k = 0; k < (width + 1) / 2; ++k, samples += 4) {
        const YuvPair pair{.y0 = samples[0], .y1 = samples[2], .cb = samples[1], .cr = samples[3]};
        StoreYu64(output, k, Map(pair, [](int sample) { return ClampToBits(sample, 10) << 6; }));
    }
}

// Rotating a 16-bit word by 8 swaps its bytes, turning Y Cb into Cb Y. Each word is read before
// the same place is written, which is why it works in place. An odd width is rounded up, so 5
// pixels touch 12 bytes.
void PermuteRowByteQuads(const uint8_t* source, uint8_t* output, int width) {
    for (int i = 0; i < (width + 1) / 2 * 2; ++i) {
        StoreWord(output, i, std::rotl(LoadWord<uint16_t>(source, i), 8));
    }
}

// The shift of 6 puts the ten bits at the top of each sample, with zeros below. For an odd width,
// `cb` and `cr` need room for (width + 1) / 2 samples.
void UnpackRowV210ToPlanar16(const uint8_t* source, uint16_t* y, uint16_t* cb, uint16_t* cr,
                             int width) {
    LoadV210Row(source, width, 6, y, cb, cr);
}

// The runs are exactly `width` apart, without padding for an odd width, and `runs` must hold three
// of them.
void UpsampleRowYuv422PlanarToYuv444(const PlanarRowSet& row, uint16_t* runs, int width,
                                     ColorSpaceFlags flags) {
    const Yuv422Planes<uint16_t> planes(row);
    const bool interpolate = HasAny(flags, ColorSpaceFlags::InterpolateChroma);
    std::copy_n(planes.y, width, runs);
    UpsampleChroma(planes.cb, runs + width, width, interpolate);
    UpsampleChroma(planes.cr, runs + 2 * width, width, interpolate);
}

void UpsampleRowsYuv422PlanarToYuv444Blocks(const PlanarStrip& strip, OutputRows output) {
    const RowGeometry blocks{strip.width, 3, RowLayoutFlags::Blocks8};
    for (int row = 0; row < strip.rows; ++row) {
        const Yuv422Planes<uint16_t> planes(strip.Row(row));
        uint8_t* target = output.Row(row);
        for (int x = 0; x < strip.width; ++x) {
            // Neighbouring pixels of one pair share chroma, so only an even pixel mixes two
            // samples: pixel 2 averages pairs 0 and 1. An odd pixel averages its chroma with
            // itself, as does pixel 0, which has none before it.
            const Yuv own = planes[x];
            const Yuv before = planes[std::max(x - 1, 0)];
            StoreGroup<uint16_t>(target, blocks.IndexOf(x, 0), own.y);
            StoreGroup<uint16_t>(target, blocks.IndexOf(x, 1), Mean(before.cb, own.cb));
            StoreGroup<uint16_t>(target, blocks.IndexOf(x, 2), Mean(before.cr, own.cr));
        }
    }
}

}  // namespace ZARN::Codec
