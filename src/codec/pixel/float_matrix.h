#pragma once

#include <array>

#include "codec/pixel/color_space.h"
#include "codec/pixel/stores.h"

namespace ZARN::Codec {

/// An RGB-to-YCbCr matrix in single precision, from RGB of 8 to 14 bits to 14-bit YCbCr.
class FloatMatrix {
public:
    FloatMatrix(ColorMatrix matrix, int precision) : rows(RgbToYcbcr(matrix)) {
        for (std::array<float, 4>& row : rows) {
            for (int i = 0; i < 3; ++i) row[i] *= static_cast<float>(1 << (14 - precision));
            row[3] *= 1 << 14;
        }
    }

    /// Rounded to the nearest, and not negative.
    Yuv operator()(Rgb colour) const {
        return {Component(rows[0], colour), Component(rows[1], colour), Component(rows[2], colour)};
    }

    Yuv To8Bits(Rgb colour) const {
        const Yuv deep = (*this)(colour);
        const auto byte = [](int value) { return ClampToBits(value, 14) >> 6; };
        return {byte(deep.y), byte(deep.cb), byte(deep.cr)};
    }

private:
    static int Component(const std::array<float, 4>& row, Rgb colour) {
        // A float of this size has no fraction, so adding it rounds, with ties going to even.
        constexpr float kWholeNumbers = 3 << 22;
        const float value = row[0] * static_cast<float>(colour.r) +
                            row[1] * static_cast<float>(colour.g) +
                            row[2] * static_cast<float>(colour.b) + row[3];
        return std::max(static_cast<int>(value + kWholeNumbers - kWholeNumbers), 0);
    }

    RgbToYcbcrMatrix rows;
};

}  // namespace ZARN::Codec
