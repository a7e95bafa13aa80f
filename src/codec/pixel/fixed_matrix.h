#pragma once

#include <array>
#include <cstdint>

#include "codec/pixel/color_space.h"
#include "codec/pixel/samples.h"

namespace ZARN::Codec {

/// One row of an RGB-to-YCbCr matrix in 16-bit fixed point.
class FixedMatrixRow {
public:
    /// `row` is 0 for Y, 1 for Cb, 2 for Cr. Each factor is multiplied by `scale` and truncated.
    FixedMatrixRow(ColorMatrix matrix, int row, float scale) {
        for (size_t i = 0; i < gains.size(); ++i) {
            gains[i] = static_cast<int16_t>(RgbToYcbcr(matrix)[row][i] * scale);
        }
    }

    /// The weighted sum times `scale` / 65536, without an offset. The inputs have at most 15 bits.
    int16_t operator()(int r, int g, int b) const {
        return static_cast<int16_t>(HighProduct(r, gains[0]) + HighProduct(g, gains[1]) +
                                    HighProduct(b, gains[2]));
    }

private:
    std::array<int16_t, 3> gains{};
};

}  // namespace ZARN::Codec
