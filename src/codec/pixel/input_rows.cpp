/*
 * Splits packed RGB and 4:2:2 rows into separate runs or planes, changing the sample depth where
 * the destination needs it. Most converters only move and shift samples. The 8-bit 4:2:2 one can
 * also squeeze the range and change the matrix, and it extracts one component per call, so a full
 * row takes three calls. Some loops treat whole groups of pixels differently from the remainder,
 * so a sample's exact value can depend on its position in the row.
 */
#include "codec/pixel/input_rows.h"

#include "codec/pixel/samples.h"
#include "codec/pixel/stores.h"
#include "codec/pixel/v210.h"
#include "platform/os/cpu.h"

namespace ZARN::Codec {
namespace {

/// The template arguments are a pixel's size and the positions of its colours, in bytes.
template <int kSize, int kRed, int kGreen, int kBlue>
void UnpackRgb8(const uint8_t* source, uint16_t* runs, ptrdiff_t width) {
    ZARN_INDEPENDENT_ITERATIONS
    for (ptrdiff_t x = 0; x < width; ++x) {
        uint32_t pixel = 0;
        // Copies exactly one pixel, so a 3-byte format is not read past its end and the source
        // needs no alignment. The byte positions assume a little-endian machine.
        std::memcpy(&pixel, source + kSize * x, kSize);
        // The cast drops what lies above the wanted byte: for a pixel of 0x00112233, byte 1 goes
        // through 0x112200 to 0x2200.
        const auto byte = [pixel](int i) { return static_cast<uint16_t>(pixel >> (8 * i) << 8); };
        runs[x] = byte(kRed);
        runs[x + width] = byte(kGreen);
        runs[x + 2 * width] = byte(kBlue);
    }
}

int LumaTo10Bits(int y, bool lyuv) {
    // 55/16 is close to 4 * 219/255, so 0 maps to 64 and 255 to 876 + 64 = 940, the 10-bit video
    // range.
    return lyuv ? ((y * 55) >> 4) + 64 : y * 4;
}

/// Centred on zero, with three more bits than the 10 of the planes.
int ChromaTo13Bits(int c, bool lyuv) {
    // Both offsets are the factor times 128, so neutral chroma is exactly zero. The factor of 28
    // brings an input of 0 to -3584, which is 64 in the 10-bit plane once shifted and centred on
    // 512.
    return lyuv ? c * 28 - 3584 : c * 32 - 4096;
}

// BT.601 to BT.709 in 1024ths:  Y' = Y - 118 Cb - 212 Cr,  Cb' = 1043 Cb + 116 Cr,
// Cr' = 76 Cb + 1049 Cr.

int ConvertSample(Yuv pixel, YuvComponent component, Packed8Options options) {
    const int y = LumaTo10Bits(pixel.y, options.lyuv);
    const int cb = ChromaTo13Bits(pixel.cb, options.lyuv) >> 3;
    const int cr = ChromaTo13Bits(pixel.cr, options.lyuv) >> 3;
    switch (component) {
        // Both chroma terms are summed before the one shift, which rounds down. With Y = 128 and
        // Cb = Cr = 129, the sum is -1320, the shift gives -2 and luma becomes 510;
        // `ConvertSampleByTerms` drops each term to 0 and gives 512.
        case YuvComponent::Y: return options.cv67 ? y + ((-118 * cb - 212 * cr) >> 10) : y;
        case YuvComponent::Cb: return 512 + (options.cv67 ? (1043 * cb + 116 * cr) >> 10 : cb);
        default: return 512 + (options.cv67 ? (76 * cb + 1049 * cr) >> 10 : cr);
    }
}

/// The change of matrix with every term rounded by itself, and the result limited.
int ConvertSampleByTerms(Yuv pixel, YuvComponent component, bool lyuv) {
    const int cb = ChromaTo13Bits(pixel.cb, lyuv);
    const int cr = ChromaTo13Bits(pixel.cr, lyuv);
    switch (component) {
        case YuvComponent::Y:
            return ClampToBits(
                LumaTo10Bits(pixel.y, lyuv) - ((118 * (cb >> 3)) >> 10) - ((212 * (cr >> 3)) >> 10),
                10);
        case YuvComponent::Cb:
            // The shift by 13 removes the 10 bits of the matrix and the three extra bits of chroma
            // together, so those bits still count in the product.
            return ClampToBits(512 + ((1043 * cb) >> 13) + ((116 * cr) >> 13), 10);
        default: return ClampToBits(512 + ((76 * cb) >> 13) + ((1049 * cr) >> 13), 10);
    }
}

}  // namespace

ZARN_HOT_ROW void UnpackRowBgr24ToRgbPlanar16(const uint8_t* source, uint16_t* runs, int width) {
    UnpackRgb8<3, 2, 1, 0>(source, runs, width);
}

ZARN_HOT_ROW void UnpackRowBgra8ToRgbPlanar16(const uint8_t* source, uint16_t* runs, int width) {
    UnpackRgb8<4, 2, 1, 0>(source, runs, width);
}

ZARN_HOT_ROW void UnpackRowArgb8ToRgbPlanar16(const uint8_t* source, uint16_t* runs, int width) {
    UnpackRgb8<4, 1, 2, 3>(source, runs, width);
}

ZARN_HOT_ROW void DownsampleRowYuv444ToYuv422Planar(const uint16_t* runs, Yuv422Row target,
                                                    int width, int shift) {
    shift &= 15;  // Lets the compiler shift in 16-bit lanes.
    for (int x = 0; x < width; ++x) target.y[x] = static_cast<int16_t>(runs[x] >> shift);

    // For a width of 40, the first 16 pairs take the first pixel's chroma and the last 4 are
    // averaged.
    const int groupedPairs = (width & ~15) / 2;
    for (int16_t* plane : {target.cb, target.cr}) {
        // Advancing at the start of each pass skips the Y run first, then leads from Cb to Cr, so
        // the order of the planes in the loop must match the runs.
        runs += width;
        for (int k = 0; k < groupedPairs; ++k) {
            // Clearing the lowest bit shows only when `shift` is 0; a larger shift drops it
            // anyway.
            plane[k] = static_cast<int16_t>((runs[2 * k] & ~1) >> shift);
        }
        // The sum is an `int` and cannot overflow, and the extra bit of shift halves it: with a
        // shift of 6, 32768 and 32896 give 65664 >> 7 = 513.
        for (int k = groupedPairs; k < width / 2; ++k) {
            plane[k] = static_cast<int16_t>((runs[2 * k] + runs[2 * k + 1]) >> (shift + 1));
        }
    }
}

void UnpackRowV210ToPlanar10(const uint8_t* source, int width, Yuv422Row target) {
    LoadV210Row(source, width, 0, target.y, target.cb, target.cr);
}

void ShiftRowPairs16To10(const uint8_t* source, uint16_t* target, int width) {
    // Two pixels share four samples, and an odd width is rounded up to a whole pair: a width of 5
    // reads and writes 12 samples, so both buffers need that room.
    const int count = (width + 1) / 2 * 4;
    for (int i = 0; i < count; ++i) target[i] = LoadWord<uint16_t>(source, i) >> 6;
}

void UnpackRowYuv422Packed16ToPlanar(const uint16_t* source, int width, Yuv422Row target) {
    // Whole pairs only: the last pixel of an odd width is not written.
    for (int k = 0; k < width / 2; ++k, source += 4) {
        target.y[2 * k] = static_cast<int16_t>(source[0]);
        target.cr[k] = static_cast<int16_t>(source[1]);
        target.y[2 * k + 1] = static_cast<int16_t>(source[2]);
        target.cb[k] = static_cast<int16_t>(source[3]);
    }
}

ZARN_HOT_ROW void UnpackRowYuv422Packed8ToPlanar16(const uint8_t* source, int16_t* target,
                                                   int count, YuvComponent component,
                                                   Packed8Options options) {
    const bool lumaFirst = options.format == CodecPixelFormat::YCbYCr8;
    const uint8_t* y = source + (lumaFirst ? 0 : 1);
    const uint8_t* cb = source + (lumaFirst ? 1 : 0);
    const uint8_t* cr = cb + 2;
    const auto fill = [&](int begin, int end, auto sampleAt) {
        for (int i = begin; i < end; ++i) target[i] = static_cast<int16_t>(sampleAt(i));
    };

    // The conversions below have 10-bit constants, so with another shift both options are ignored
    // and the bytes are merely shifted.
    if (options.shift != 2 || !(options.lyuv || options.cv67)) {
        const uint8_t* chroma = component == YuvComponent::Cb ? cb : cr;
        if (component == YuvComponent::Y) {
            fill(0, count, [&](int x) { return y[2 * x] << options.shift; });
        } else {
            fill(0, count, [&](int k) { return chroma[4 * k] << options.shift; });
        }
        return;
    }

    // `i` counts pixels for luma but pairs for chroma, which takes the luma of the pair's first
    // pixel. Both pixels of a pair find the same chroma: pixel 5 reads luma at offset 10 and
    // chroma at offset 8.
    const auto pixel = [&](int i) {
        const int x = component == YuvComponent::Y ? i : 2 * i;
        return Yuv{y[2 * x], cb[x / 2 * 4], cr[x / 2 * 4]};
    };
    // Just `YCbYCr8` with a change of matrix has a grouped part: of 20 samples, 16 are rounded by
    // terms and 4 by their sum.
    const int split = lumaFirst && options.cv67 ? count & ~7 : 0;
    fill(0, split, [&](int i) { return ConvertSampleByTerms(pixel(i), component, options.lyuv); });
    fill(split, count, [&](int i) { return ConvertSample(pixel(i), component, options); });
}

}  // namespace ZARN::Codec
