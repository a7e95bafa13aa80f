#include "codec/colour/grading/color_tables.h"

#include <algorithm>
#include <utility>

#include "codec/colour/grading/color_cube.h"
#include "codec/colour/parameters/frame_view.h"
#include "codec/colour/parameters/numeric.h"

namespace ZARN::Codec {
namespace {

constexpr int kInputEntries = 6 * kUnit13;
constexpr int kOutputEntries = 8 * kUnit13;
constexpr int kCoarseCube = 5;
constexpr int kFineCube = 6;

template <typename Function>
CurveTables::Curve Tabulate(int entries, WorkerPool& pool, Function function) {
    CurveTables::Curve curve(entries);
    pool.RunRanges(entries, kUnit13 / 2, [&](int first, int end, int) {
        for (int i = first; i < end; ++i) {
            const float value = function(static_cast<float>(i + CurveTables::kLowest) / kUnit13);
            curve[i] = static_cast<int16_t>(
                TruncateInto(value * kUnit13, CurveTables::kLowest, INT16_MAX));
        }
    });
    return curve;
}

CurveTables::Matrix ToFixedPoint(const GradeMatrix& matrix) {
    CurveTables::Matrix fixed{};
    std::ranges::transform(matrix, fixed.begin(), [](float element) {
        return TruncateInto(element * kUnit13, INT32_MIN, INT32_MAX);
    });
    return fixed;
}

/// Builds the curve of each channel, but only once for channels with the same gamma.
template <typename Function>
std::array<CurveTables::Curve, 3> TabulateChannels(const Grade& grade, WorkerPool& pool,
                                                   Function function) {
    std::array<CurveTables::Curve, 3> curves;
    for (int c = 0; c < 3; ++c) {
        curves[c] = c > 0 && grade.gammas[c] == grade.gammas[c - 1]
                        ? curves[c - 1]
                        : Tabulate(kOutputEntries, pool, [&](float x) { return function(x, c); });
    }
    return curves;
}

CurveTables BuildCurveTables(const Grade& grade, WorkerPool& pool) {
    CurveTables tables;
    const bool gammaInLinearLight = grade.Linearises() && !grade.gradesAfterCurve;
    if (grade.Linearises()) {
        constexpr float kWhite = (kUnit13 - 1.0F) / kUnit13;
        tables.input = Tabulate(kInputEntries, pool, [&](float x) {
            const TransferCurve& curve = grade.encodeCurve;
            return curve.ToLinear(curve.IsInverted() ? std::max(kWhite - x, -2.0F) : x);
        });
        tables.output = TabulateChannels(grade, pool, [&](float x, int c) {
            return grade.decodeCurve.FromLinear(gammaInLinearLight ? grade.GammaAndContrast(x, c)
                                                                   : x);
        });
    }
    if (grade.MatrixActive()) tables.matrix = ToFixedPoint(grade.matrix);
    if (grade.GainMatrixActive()) tables.gainMatrix = ToFixedPoint(grade.gainMatrix);
    if (grade.GammaActive() && !gammaInLinearLight) {
        tables.gamma = TabulateChannels(
            grade, pool, [&](float x, int c) { return grade.GammaAndContrast(x, c); });
    }
    tables.saturation = TruncateInto(grade.ascSaturation * kUnit13, 0, 11 * kUnit13);
    return tables;
}

}  // namespace

void UpdateColorTables(ColorTables& tables, ColorParameters& parameters, int eye,
                       CodecPixelFormat format, const ColorPaths& paths, WorkerPool& pool) {
    const Grade grade = PrepareGrade(parameters, eye);
    const int exponent = IsDeepFormat(format) ? kFineCube : kCoarseCube;
    const bool exports = std::exchange(parameters.lutExportRequest, false);
    tables.splitPosition = parameters.SPLT;
    if (!exports && grade == tables.grade && exponent == tables.cubeExponent) return;

    const LookCube* look =
        grade.lookCrc != 0 ? LoadLookCube(tables.lookCache, grade.lookCrc, paths) : nullptr;
    if (exports) {
        const LookCube identity = look ? LookCube() : BuildIdentityCube(kFineCube);
        ExportLut(BuildColorCube(grade, look ? look : &identity, kFineCube, pool),
                  parameters.lutExportPath);
    }

    tables.cubeExponent = 0;
    tables.curves.reset();
    tables.cube.reset();
    if (look || grade.CubeNeeded()) {
        ColorCube cube = BuildColorCube(grade, look, exponent, pool);
        const bool separable = IsSeparable(cube);
        tables.cube = CubeTable{std::move(cube), exponent, separable};
    } else if (grade.ChangesColours()) {
        tables.curves = BuildCurveTables(grade, pool);
    }
    tables.grade = grade;
    tables.cubeExponent = exponent;
}

}  // namespace ZARN::Codec
