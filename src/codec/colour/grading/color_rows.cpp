/*
 * Brings RGB and RGBA rows into interleaved order and runs their pixels through the colour tables.
 * `ProcessRows` copies rows into the target if they need reordering or grading, and `GradeRow`
 * then works on that copy in place, choosing the cube or the curves for each pixel. The returned
 * description of the rows tells the next stage where the samples are and what precision and layout
 * they now have. The tables are only read.
 */
#include <algorithm>

#include "codec/colour/grading/color_tables.h"
#include "codec/colour/parameters/numeric.h"
#include "codec/pixel/samples.h"

namespace ZARN::Codec {
namespace {

using Pixel = std::array<int, 3>;

constexpr int kBits = 13;
constexpr int kLowest = CurveTables::kLowest;

/// The first three elements of a matrix row, times the pixel.
int64_t Weighted(const int32_t* row, const Pixel& in, bool inFloatingPoint) {
    if (!inFloatingPoint) {
        // The products need 64 bits. Elements have 13 fraction bits, so 4096 turns 1000 into 500;
        // the shift rounds negative sums downwards.
        return (int64_t{row[0]} * in[0] + int64_t{row[1]} * in[1] + int64_t{row[2]} * in[2]) >>
               kBits;
    }
    float sum = 0;
    for (int k = 0; k < 3; ++k) sum += static_cast<float>(row[k]) * static_cast<float>(in[k]);
    return static_cast<int64_t>(sum / kUnit13);
}

Pixel Multiply(const CurveTables::Matrix& matrix, const Pixel& in, int highest,
               bool inFloatingPoint) {
    Pixel out{};
    for (int c = 0; c < 3; ++c) {
        // The offset has the pixel's own scale already, so it is added after the shift.
        const int64_t value = Weighted(&matrix[4 * c], in, inFloatingPoint) + matrix[4 * c + 3];
        // The lower limit keeps the index into the next curve, which is the value less `kLowest`,
        // from going negative.
        out[c] = static_cast<int>(std::clamp<int64_t>(value, kLowest, highest));
    }
    return out;
}

Pixel GradeWithCurves(const CurveTables& tables, Pixel pixel) {
    const auto lookUp = [&](const std::array<CurveTables::Curve, 3>& curves) {
        // Red's curve answers for all three: if it is empty, the step is skipped.
        if (curves[0].empty()) return;
        for (int c = 0; c < 3; ++c) {
            pixel[c] = curves[tables.threeChannelCurves ? c : 0][pixel[c] - kLowest];
        }
    };
    const bool large = tables.coefficientsOutOfRange;
    if (!tables.input.empty()) {
        for (int& value : pixel) value = tables.input[value - kLowest];
    }
    // With this upper limit the index into an output curve ends at `UINT16_MAX`, its last entry.
    if (tables.matrix) pixel = Multiply(*tables.matrix, pixel, UINT16_MAX + kLowest, large);
    lookUp(tables.output);
    if (tables.gainMatrix) pixel = Multiply(*tables.gainMatrix, pixel, INT16_MAX, large);
    lookUp(tables.gamma);
    if (tables.saturation == kUnit13) return pixel;

    const int luma = (1738 * pixel[0] + 5889 * pixel[1] + 591 * pixel[2]) >> kBits;
    for (int& value : pixel) {
        // Needs 64 bits, as saturation can reach 11 times `kUnit13`. A value 1000 above luma at a
        // saturation of 12288 ends up 1500 above it.
        const auto chroma = static_cast<int>((int64_t{value - luma} * tables.saturation) >> kBits);
        value = std::clamp(chroma + luma, kLowest, INT16_MAX);
    }
    return pixel;
}

/// `pixel` has 16 bits.
Pixel GradeWithCube(const CubeTable& table, const Pixel& pixel) {
    // The upper bits choose the cell and the rest is the position inside it. With exponent 5,
    // 40000 falls into cell 19 with a fraction of 1088 out of 2048.
    const int shift = 16 - table.exponent;
    const auto mix = [&](int low, int high, int axis) {
        const int fraction = pixel[axis] & ((1 << shift) - 1);
        return low + (((high - low) * fraction) >> shift);
    };
    const ColorCube& cube = table.cube;
    // The cell's lowest corner. The others are reached by adding `Index` to it, which holds only
    // while `Index` is linear in its three arguments.
    const auto* base = &cube.At(pixel[0] >> shift, pixel[1] >> shift, pixel[2] >> shift);
    Pixel out{};
    for (int c = 0; c < 3; ++c) {
        const auto corner = [&](int r, int g, int b) { return base[cube.Index(r, g, b)][c]; };
        const auto edge = [&](int g, int b) { return mix(corner(0, g, b), corner(1, g, b), 0); };
        const auto face = [&](int b) { return mix(edge(0, b), edge(1, b), 1); };
        // In a separable cube the opposite corner differs from the base, for channel `c`, only by
        // the step along axis `c`, so one mix replaces the seven of the full interpolation.
        out[c] = table.cubeSeparable ? mix(corner(0, 0, 0), corner(1, 1, 1), c)
                                     : mix(face(0), face(1), 2);
    }
    return out;
}

template <int Channels>
void Interleave(const uint16_t* row, const RowGeometry& geometry, bool swapsFirstTwo,
                uint16_t* target) {
    for (int x = 0; x < geometry.width; ++x) {
        // With the swap, the first output channel comes from plane 1 and the second from plane 0;
        // the others keep their places.
        for (int c = 0; c < Channels; ++c) {
            *target++ = row[geometry.IndexOf(x, swapsFirstTwo && c < 2 ? 1 - c : c)];
        }
    }
}

/// In place, to 13 bits.
template <int Channels>
void GradeRow(const ColorTables& tables, uint16_t* samples, int width, int precision) {
    // The split is rounded down to a multiple of 8, so 1003 becomes 1000. Pixels to its left skip
    // the tables but are still brought to 13 bits.
    const int firstGraded = Channels == 3 ? PixelAt(tables.splitPosition, width) & ~7 : 0;
    for (int x = 0; x < width; ++x, samples += Channels) {
        const auto at13 = [&](int c) {
            return std::max(Rescale(SampleValue(samples[c], precision), precision, kBits), kLowest);
        };
        const auto at16 = [&](int c) { return SampleAs(samples[c], precision, 16); };

        Pixel pixel = {at13(0), at13(1), at13(2)};
        if (x >= firstGraded && tables.cube) {
            // The cube takes 16 bits because the bits below the cell number are its interpolation
            // weights.
            pixel = GradeWithCube(*tables.cube, {at16(0), at16(1), at16(2)});
        } else if (x >= firstGraded) {
            pixel = GradeWithCurves(*tables.curves, pixel);
        }
        std::ranges::copy(pixel, samples);
        // The copy above wrote three samples only, so alpha is still the source value here.
        if constexpr (Channels == 4) samples[3] = static_cast<uint16_t>(at13(3));
    }
}

template <int Channels>
SourceRows ProcessRows(const ColorTables& tables, SourceRows rows, uint16_t* target,
                       bool channelOrderSwap) {
    using enum RowLayoutFlags;
    // Grading always needs the copy, as it would otherwise overwrite the source. Ungraded rows
    // that are interleaved already stay where they are.
    if (tables.Active() || HasAny(rows.layout, PlanarRows | Blocks8)) {
        const RowGeometry geometry{rows.width, Channels, rows.layout};
        for (int y = 0; y < rows.rows; ++y) {
            uint16_t* out = target + ptrdiff_t{y} * rows.width * Channels;
            Interleave<Channels>(rows.samples + y * geometry.SampleCount(), geometry,
                                 channelOrderSwap && HasAny(rows.layout, PlanarRows), out);
            if (tables.Active()) GradeRow<Channels>(tables, out, rows.width, rows.precision);
        }
        rows.samples = target;
    }
    if (tables.Active()) {
        rows.precision = kBits;
        // Graded samples can be negative, so the unsigned flag goes along with the layout flags.
        rows.layout = None;
    } else {
        // The rows are interleaved by now, so only signedness is left to report.
        rows.layout = rows.precision == 16 ? Unsigned : rows.layout & Unsigned;
    }
    return rows;
}

}  // namespace

SourceRows ProcessColorRow(const ColorTables& tables, const SourceRows& rows, uint16_t* target,
                           bool channelOrderSwap) {
    return ProcessRows<3>(tables, rows, target, channelOrderSwap);
}

SourceRows ProcessColorRowAlpha(const ColorTables& tables, const SourceRows& rows, uint16_t* target,
                                bool channelOrderSwap) {
    return ProcessRows<4>(tables, rows, target, channelOrderSwap);
}

}  // namespace ZARN::Codec
