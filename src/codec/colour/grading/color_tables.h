// The grade of one eye as tables, so that a pixel costs only look-ups and integer products.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "codec/colour/grading/grade.h"
#include "codec/colour/grading/look.h"
#include "codec/pixel/output_packer.h"
#include "codec/threads/worker_pool.h"

namespace ZARN::Codec {

/// A grade that curves and matrices can express, at 13 bits.
struct CurveTables {
    /// The value of each table's first entry. No value is let below it.
    static constexpr int kLowest = -2 * 8192;

    using Curve = std::vector<int16_t>;
    using Matrix = std::array<int32_t, 12>;

    // In the order in which they are applied. What would change nothing is empty.
    Curve input;
    std::optional<Matrix> matrix;
    std::array<Curve, 3> output;
    std::optional<Matrix> gainMatrix;
    std::array<Curve, 3> gamma;
    int saturation = 8192;
};

struct CubeTable {
    ColorCube cube;
    int exponent = 0;
    bool separable = false;
};

struct ColorTables {
    // At most one of the two.
    std::optional<CurveTables> curves;
    std::optional<CubeTable> cube;
    float splitPosition = 0;

    // What they were built from.
    Grade grade;
    int cubeExponent = 0;
    LookCache lookCache;

    /// Whether rows have to go through the colour stage.
    bool Active() const { return curves || cube; }
};

/// Brings `tables` up to date for `eye` and a picture that is delivered in `format`. They are
/// rebuilt only if the grade has changed. Also serves and clears `lutExportRequest`.
void UpdateColorTables(ColorTables& tables, ColorParameters& parameters, int eye,
                       CodecPixelFormat format, const ColorPaths& paths, WorkerPool& pool);

/// Grades one RGB row of 13 or 16 bits, in any layout, into `target`, which holds 3 x width
/// samples and is not the source. The result is interleaved, and has 13 bits if there are tables.
/// Any number of threads may share `tables`.
SourceRows ProcessColorRow(const ColorTables& tables, const SourceRows& row, uint16_t* target);

/// The same for four channels, without the split. Alpha only follows the row's precision.
SourceRows ProcessColorRowAlpha(const ColorTables& tables, const SourceRows& row, uint16_t* target);

}  // namespace ZARN::Codec
