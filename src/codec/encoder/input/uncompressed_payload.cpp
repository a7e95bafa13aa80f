/*
 * Packs one picture row into the bytes of a sample that is stored without a transform.
 * `PayloadRowSize` tells how large the row is, or 0 if the pair of formats is not supported, and
 * `PackPayloadRow` then fills a buffer of just that size. Two mosaic formats are repacked sample
 * by sample; the rest is copied, and 10-bit RGB is then reordered within the target, as the
 * caller's pixels are only read.
 */
#include "codec/encoder/input/uncompressed_payload.h"

#include <algorithm>
#include <cstdlib>

#include "codec/encoder/input/bayer_input.h"
#include "codec/pixel/stores.h"

namespace ZARN::Codec {
namespace {

using enum CodecPixelFormat;

void PackBayer10Payload(const RowJob& job, uint8_t* target) {
    const auto sample = [&](int k) { return LoadWord<uint16_t>(job.source, k); };
    const int count = 4 * job.width;
    for (int k = 0; k < count; ++k) {
        // Values above 1023 are held at 255 here, since the high byte has no room for more.
        target[k] = static_cast<uint8_t>(std::min((sample(k) & 0x3FFF) >> 2, 255));
    }
    // Of each 32 samples, the first 16 are paired with the last 16.
    for (int i = 0; i < count / 2; ++i) {
        // For i = 17 this gives 32 + 1 = 33, paired with sample 49. The groups must be whole, so
        // the width has to be a multiple of 8.
        const int k = i / 16 * 32 + i % 16;
        target[count + i] = static_cast<uint8_t>((sample(k) & 3) << 6 | (sample(k + 16) & 3) << 2);
    }
}

void PackByr4Payload(const RowJob& job, uint8_t* target) {
    uint8_t* const nibbles = target + 4 * job.width;
    for (int x = 0; x < job.width; ++x) {
        const BayerCell cell = ReadByr4Cell(job, x);
        int k = x;
        for (const int sample : {cell.first, cell.upperGreen, cell.lowerGreen, cell.second}) {
            target[k] = static_cast<uint8_t>(sample >> 8);
            // Even columns set the byte and odd ones add to it, so columns must run upwards and
            // the width be even. 0xABCD stores 0xAB, and its C goes into the low half for an even
            // x, the high half for an odd one; the D is dropped.
            nibbles[k / 2] = x % 2 == 0 ? sample >> 4 & 0x0F : nibbles[k / 2] | (sample & 0xF0);
            k += job.width;
        }
    }
}

void ConvertRgb10ToDpx0InPlace(uint8_t* row, int width, CodecPixelFormat format) {
    const std::optional<Rgb10Packing> from = Rgb10Packing::Of(format);
    // "v210" and "BYR5" have no such packing and leave here untouched.
    if (!from || format == Dpx0) return;
    constexpr Rgb10Packing kDpx0 = *Rgb10Packing::Of(Dpx0);
    for (int x = 0; x < width; ++x) {
        StoreWord(row, x, kDpx0.Pack(from->Unpack(LoadWord<uint32_t>(row, x))));
    }
}

/// The caller's rows need not have the payload's padding.
void CopyPayload(const RowJob& job, std::span<uint8_t> target) {
    // For 1280 pixels the target has 3456 bytes. With a pitch of 3424, reading that many would run
    // into the next row, so only the pixels' own bytes are copied and the rest is zeroed.
    const bool isShort = job.picture.format == V210 &&
                         static_cast<size_t>(std::abs(job.picture.pitch)) < target.size();
    const size_t given = isShort ? RowBytes(V210, job.width) : target.size();
    std::fill(std::copy_n(job.source, given, target.begin()), target.end(), 0);
}

}  // namespace

size_t PayloadRowSize(CodecPixelFormat input, EncodedFormat encoded, int width) {
    // 1920 pixels are 40 groups of 48, or 5120 bytes.
    if (input == V210) return (width + 47) / 48 * 128;
    if (input == Bayer103 || input == Byr4 || input == Byr5) return 6 * width;
    return Rgb10Packing::Of(input) && encoded == EncodedFormat::Rgb444 ? 4 * width : 0;
}

void PackPayloadRow(const RowJob& job, std::span<uint8_t> target) {
    if (job.picture.format == Bayer103) return PackBayer10Payload(job, target.data());
    if (job.picture.format == Byr4) return PackByr4Payload(job, target.data());
    CopyPayload(job, target);
    ConvertRgb10ToDpx0InPlace(target.data(), job.width, job.picture.format);
}

}  // namespace ZARN::Codec
