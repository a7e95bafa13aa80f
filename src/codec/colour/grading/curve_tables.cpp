/*
 * Expresses a grade as one-dimensional curves and fixed-point matrices. `BuildCurveTables` first
 * decides which steps are needed and allocates only their curves, then fills them in slices over
 * the pool. Steps that would change nothing stay empty, which is how the row code knows to skip
 * them.
 */
#include "codec/colour/grading/curve_tables.h"

#include <algorithm>

#include "codec/colour/grading/slice.h"

namespace ZARN::Codec {
namespace {

using Curve = CurveTables::Curve;

// Input curves run from -2 to just below 4, output and gamma curves to just below 6, which leaves
// room for what the matrix makes brighter.
constexpr int kInputEntries = 6 * kUnit13;
constexpr int kOutputEntries = 8 * kUnit13;

template <typename Function>
void Tabulate(Curve& curve, Slice slice, Function function) {
    // Entry 0 stands for -2 and entry 2 * `kUnit13` for 0. An empty curve has no entries to visit,
    // so callers need not check for one.
    for (int i = slice.First(curve.size()), end = slice.End(curve.size()); i < end; ++i) {
        const float value = function(static_cast<float>(i + CurveTables::kLowest) / kUnit13);
        curve[i] =
            static_cast<int16_t>(TruncateInto(value * kUnit13, CurveTables::kLowest, INT16_MAX));
    }
}

/// Whether gamma and contrast are part of the output curve.
bool GammaInLinearLight(const Grade& grade) {
    // If so, both are folded into the output curve and save a look-up per channel.
    return grade.Linearises() && !grade.gradesAfterCurve;
}

void ComputeInputCurveSlice(CurveTables& tables, const Grade& grade, Slice slice) {
    constexpr float kWhite = (kUnit13 - 1.0F) / kUnit13;
    const TransferCurve& curve = grade.encodeCurve;
    Tabulate(tables.input, slice, [&](float x) {
        // Mirrors the input, so that 0 reads the curve at white and white reads it at 0. Inputs
        // above white would reach below -2 and are held there.
        return curve.ToLinear(curve.IsInverted() ? std::max(kWhite - x, -2.0F) : x);
    });
}

void ComputeOutputCurveSlice(CurveTables& tables, const Grade& grade, Slice slice) {
    const bool withGamma = GammaInLinearLight(grade);
    for (int c = 0; c < 3; ++c) {
        Tabulate(tables.gamma[c], slice, [&](float x) { return grade.GammaAndContrast(x, c); });
        Tabulate(tables.output[c], slice, [&](float x) {
            return grade.decodeCurve.FromLinear(withGamma ? grade.GammaAndContrast(x, c) : x);
        });
    }
}

CurveTables::Matrix ToFixedPoint(const GradeMatrix& matrix) {
    CurveTables::Matrix fixed{};
    std::ranges::transform(matrix, fixed.begin(), [](float element) {
        return TruncateInto(element * kUnit13, INT32_MIN, INT32_MAX);
    });
    return fixed;
}

bool HasLargeCoefficient(const GradeMatrix& matrix) {
    for (size_t i = 0; i < matrix.size(); ++i) {
        // Offsets are left out, as they are added and not multiplied. Exactly 31 and -16 still
        // count as small.
        if (i % 4 != 3 && (matrix[i] > 31 || matrix[i] < -16)) return true;
    }
    return false;
}

}  // namespace

CurveTables BuildCurveTables(const Grade& grade, BufferAllocator* allocator, WorkerPool& pool) {
    CurveTables tables{.saturation = TruncateInto(grade.ascSaturation * kUnit13, 0, 11 * kUnit13),
                       .threeChannelCurves = grade.gammaActive,
                       .coefficientsOutOfRange = HasLargeCoefficient(grade.matrix)};
    if (grade.matrixActive) tables.matrix = ToFixedPoint(grade.matrix);
    if (grade.gainMatrixActive) tables.gainMatrix = ToFixedPoint(grade.gainMatrix);

    if (grade.Linearises()) tables.input = Curve(kInputEntries, allocator);
    // All three output curves are needed whenever gamma is active, since gamma may be folded into
    // them and can differ by channel.
    for (int c = 0; c < (tables.threeChannelCurves ? 3 : 1); ++c) {
        if (grade.Linearises()) tables.output[c] = Curve(kOutputEntries, allocator);
        if (grade.gammaActive && !GammaInLinearLight(grade)) {
            tables.gamma[c] = Curve(kOutputEntries, allocator);
        }
    }
    // Slices write into existing entries, so every curve must have its final size by now.
    RunSlices(pool, [&](Slice slice) { ComputeInputCurveSlice(tables, grade, slice); });
    RunSlices(pool, [&](Slice slice) { ComputeOutputCurveSlice(tables, grade, slice); });
    return tables;
}

}  // namespace ZARN::Codec
