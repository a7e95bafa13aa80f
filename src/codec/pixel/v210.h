// 10-bit 4:2:2 in groups of six pixels. A group is twelve samples in the order
// Cb0 Y0 Cr0 Y1 Cb1 Y2 Cr1 Y3 Cb2 Y4 Cr2 Y5, three to a 32-bit word, from bit 0 upwards.
#pragma once

#include <array>
#include <cstdint>

#include "codec/pixel/samples.h"

namespace ZARN::Codec {

/// Reads `width` pixels, shifting each sample left by `shift`.
template <typename Sample>
void LoadV210Row(const uint8_t* row, int width, int shift, Sample* y, Sample* cb, Sample* cr) {
    for (int x = 0; x < width; x += 6, row += 16) {
        const auto sample = [&](int i) {
            const uint32_t field = (LoadWord<uint32_t>(row, i / 3) >> (i % 3 * 10)) & 0x3FF;
            return static_cast<Sample>(field << shift);
        };
        for (int i = 0; i < 6 && x + i < width; ++i) {
            y[x + i] = sample(2 * i + 1);
            if (i % 2 != 0) continue;
            cb[(x + i) / 2] = sample(2 * i);
            cr[(x + i) / 2] = sample(2 * i + 2);
        }
    }
}

/// Writes whole groups. `y(x)`, `cb(pair)` and `cr(pair)` give 10-bit values.
void StoreV210Row(uint8_t* row, int width, auto y, auto cb, auto cr) {
    // Where the row ends inside a group, each missing sample repeats this earlier one.
    constexpr std::array<int, 12> kStandIn = {0, 1, 2, 1, 0, 1, 2, 3, 4, 7, 6, 5};

    for (int x = 0; x < width; x += 6, row += 16) {
        std::array<uint32_t, 12> samples{};
        for (int i = 0; i < 12; ++i) {
            const int pixel = x + (i % 2 != 0 ? i / 2 : i / 4 * 2);
            if (pixel >= width) {
                samples[i] = samples[kStandIn[i]];
            } else if (i % 2 != 0) {
                samples[i] = y(pixel);
            } else {
                samples[i] = i % 4 == 0 ? cb(pixel / 2) : cr(pixel / 2);
            }
        }
        for (int i = 0; i < 12; i += 3) {
            StoreWord(row, i / 3, samples[i] | samples[i + 1] << 10 | samples[i + 2] << 20);
        }
    }
}

}  // namespace ZARN::Codec
