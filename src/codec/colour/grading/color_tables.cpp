/*
 * Keeps the tables of one eye in step with the parameters. Each update reduces the parameters to a
 * grade and stops if grade and cube size match those of the last build. Otherwise a look or a
 * special highlight treatment leads to a cube, other changes to curves, and a neutral grade to no
 * tables.
 */
#include "codec/colour/grading/color_tables.h"

#include <utility>

#include "codec/colour/grading/color_cube.h"
#include "codec/colour/parameters/frame_view.h"

namespace ZARN::Codec {
namespace {

constexpr int kCoarseCube = 5;
constexpr int kFineCube = 6;

/// From a cube of its own, so that the frame is graded like those before and after it.
void ExportGrade(const Grade& grade, const LookCube* look, const std::filesystem::path& path,
                 WorkerPool& pool) {
    // Declared out here because `look` points into it until the export is done.
    std::optional<LookCube> identity;
    if (!look) look = &identity.emplace(BuildIdentityCube(kFineCube));
    ExportLut(BuildColorCube(grade, look, kFineCube, nullptr, pool), path);
}

}  // namespace

void UpdateColorTables(ColorTables& tables, ColorParameters& parameters, int eye,
                       CodecPixelFormat format, const ColorPaths& paths, WorkerPool& pool) {
    const Grade grade = PrepareGrade(parameters, eye);
    const int exponent = IsDeepFormat(format) ? kFineCube : kCoarseCube;
    const bool exports = std::exchange(parameters.lutExportRequest, false);
    // Not part of the grade, so it is set before the early return and moving it rebuilds nothing.
    tables.splitPosition = parameters.SPLT;
    if (!exports && grade == tables.grade && exponent == tables.cubeExponent) return;

    // 0 matches neither cube size, so if anything below throws, the next call builds again.
    tables.cubeExponent = 0;
    tables.curves.reset();
    tables.cube.reset();

    const LookCube* look =
        grade.lookCrc != 0 ? LoadLookCube(tables.lookCache, grade.lookCrc, paths, tables.allocator)
                           : nullptr;
    if (exports) ExportGrade(grade, look, parameters.lutExportPath, pool);
    if (look || grade.cubeNeeded) {
        ColorCube cube = BuildColorCube(grade, look, exponent, tables.allocator, pool);
        // Has to be asked before the cube is moved away.
        const bool separable = IsSeparable(cube);
        tables.cube = CubeTable{std::move(cube), exponent, separable};
    } else if (grade.ChangesColours()) {
        tables.curves = BuildCurveTables(grade, tables.allocator, pool);
    } else {
        parameters.CCRV = false;
    }
    tables.grade = grade;
    tables.cubeExponent = exponent;
}

}  // namespace ZARN::Codec
