// The grade of one eye as tables, so that a pixel costs only look-ups and integer products.
#pragma once

#include <cstdint>
#include <optional>

#include "codec/colour/grading/curve_tables.h"
#include "codec/colour/grading/grade.h"
#include "codec/colour/grading/look.h"
#include "codec/pixel/output_packer.h"
#include "codec/threads/worker_pool.h"

namespace ZARN::Codec {

struct CubeTable {
    ColorCube cube;
    int exponent = 0;
    bool cubeSeparable = false;  ///< Each channel depends on its own axis alone.
};

struct ColorTables {
    BufferAllocator* allocator = nullptr;  ///< Of the tables and the look; null for the heap.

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
/// rebuilt only if the grade has changed. Also serves and clears `lutExportRequest`. Throws
/// `std::bad_alloc`, and then leaves no tables.
void UpdateColorTables(ColorTables& tables, ColorParameters& parameters, int eye,
                       CodecPixelFormat format, const ColorPaths& paths, WorkerPool& pool);

/// Grades RGB rows of 13 or 16 bits, in any layout, into `target`, which holds 3 x width samples a
/// row and is not the source. The result is interleaved, and has 13 bits if there are tables;
/// without them, interleaved rows are returned where they are. With `channelOrderSwap` planar rows
/// lie as G, R, B. Any number of threads may share `tables`.
SourceRows ProcessColorRow(const ColorTables& tables, const SourceRows& rows, uint16_t* target,
                           bool channelOrderSwap = false);

/// The same for four channels, without the split. Alpha only follows the rows' precision.
SourceRows ProcessColorRowAlpha(const ColorTables& tables, const SourceRows& rows, uint16_t* target,
                                bool channelOrderSwap = false);

}  // namespace ZARN::Codec
