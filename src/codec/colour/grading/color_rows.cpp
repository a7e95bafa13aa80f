#include <algorithm>

#include "codec/colour/grading/color_tables.h"
#include "codec/colour/parameters/numeric.h"
#include "codec/pixel/samples.h"

namespace ZARN::Codec {
namespace {

using Pixel = std::array<int, 3>;

constexpr int kBits = 13;
constexpr int kLowest = CurveTables::kLowest;

Pixel Multiply(const CurveTables::Matrix& matrix, const Pixel& in, int highest) {
    Pixel out{};
    for (int c = 0; c < 3; ++c) {
        int64_t sum = 0;
        for (int k = 0; k < 3; ++k) sum += int64_t{matrix[4 * c + k]} * in[k];
        out[c] = static_cast<int>(
            std::clamp<int64_t>((sum >> kBits) + matrix[4 * c + 3], kLowest, highest));
    }
    return out;
}

Pixel GradeWithCurves(const CurveTables& tables, Pixel pixel) {
    const auto lookUp = [&](const std::array<CurveTables::Curve, 3>& curves) {
        if (curves[0].empty()) return;
        for (int c = 0; c < 3; ++c) pixel[c] = curves[c][pixel[c] - kLowest];
    };
    if (!tables.input.empty()) {
        for (int& value : pixel) value = tables.input[value - kLowest];
    }
    if (tables.matrix) pixel = Multiply(*tables.matrix, pixel, UINT16_MAX + kLowest);
    lookUp(tables.output);
    if (tables.gainMatrix) pixel = Multiply(*tables.gainMatrix, pixel, INT16_MAX);
    lookUp(tables.gamma);
    if (tables.saturation == kUnit13) return pixel;

    const int luma = (1738 * pixel[0] + 5889 * pixel[1] + 591 * pixel[2]) >> kBits;
    for (int& value : pixel) {
        const auto chroma = static_cast<int>((int64_t{value - luma} * tables.saturation) >> kBits);
        value = std::clamp(chroma + luma, kLowest, INT16_MAX);
    }
    return pixel;
}

/// `pixel` has 16 bits.
Pixel GradeWithCube(const CubeTable& table, const Pixel& pixel, bool diagonalOnly) {
    const int shift = 16 - table.exponent;
    const auto mix = [&](int low, int high, int axis) {
        const int fraction = pixel[axis] & ((1 << shift) - 1);
        return low + (((high - low) * fraction) >> shift);
    };
    const ColorCube& cube = table.cube;
    const auto* base = &cube.At(pixel[0] >> shift, pixel[1] >> shift, pixel[2] >> shift);
    Pixel out{};
    for (int c = 0; c < 3; ++c) {
        const auto corner = [&](int r, int g, int b) { return base[cube.Index(r, g, b)][c]; };
        const auto edge = [&](int g, int b) { return mix(corner(0, g, b), corner(1, g, b), 0); };
        const auto face = [&](int b) { return mix(edge(0, b), edge(1, b), 1); };
        out[c] = diagonalOnly ? mix(corner(0, 0, 0), corner(1, 1, 1), c) : mix(face(0), face(1), 2);
    }
    return out;
}

template <int Channels>
SourceRows ProcessRow(const ColorTables& tables, const SourceRows& row, uint16_t* target) {
    const RowGeometry geometry{row.width, Channels, row.layout};
    for (int x = 0; x < row.width; ++x) {
        for (int c = 0; c < Channels; ++c) {
            target[x * Channels + c] = row.samples[geometry.IndexOf(x, c)];
        }
    }
    SourceRows result = row;
    result.samples = target;
    result.layout = row.layout & RowLayoutFlags::Unsigned;
    if (!tables.Active()) return result;

    const float split = Channels == 3 ? tables.splitPosition * static_cast<float>(row.width) : 0;
    const int firstGraded = TruncateInto(split, 0, row.width) & ~7;
    for (int x = 0; x < row.width; ++x) {
        uint16_t* samples = target + x * Channels;
        const auto at13 = [&](int c) {
            const int value = SampleValue(samples[c], row.precision);
            return std::max(Rescale(value, row.precision, kBits), kLowest);
        };
        const auto at16 = [&](int c) { return SampleAs(samples[c], row.precision, 16); };

        Pixel pixel = {at13(0), at13(1), at13(2)};
        if (x >= firstGraded && tables.cube) {
            pixel =
                GradeWithCube(*tables.cube, {at16(0), at16(1), at16(2)}, tables.cube->separable);
        } else if (x >= firstGraded) {
            pixel = GradeWithCurves(*tables.curves, pixel);
        }
        std::ranges::copy(pixel, samples);
        if constexpr (Channels == 4) samples[3] = static_cast<uint16_t>(at13(3));
    }
    result.precision = kBits;
    result.layout = RowLayoutFlags::None;
    return result;
}

}  // namespace

SourceRows ProcessColorRow(const ColorTables& tables, const SourceRows& row, uint16_t* target) {
    return ProcessRow<3>(tables, row, target);
}

SourceRows ProcessColorRowAlpha(const ColorTables& tables, const SourceRows& row,
                                uint16_t* target) {
    return ProcessRow<4>(tables, row, target);
}

}  // namespace ZARN::Codec
