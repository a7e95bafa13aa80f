#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "codec/colour/grading/grade.h"
#include "codec/colour/parameters/buffer_vector.h"
#include "codec/colour/parameters/numeric.h"
#include "codec/threads/worker_pool.h"

namespace ZARN::Codec {

/// A grade that curves and matrices can express, at 13 bits.
struct CurveTables {
    /// The value of each table's first entry. No value is let below it.
    static constexpr int kLowest = -2 * kUnit13;

    using Curve = BufferVector<int16_t>;
    using Matrix = std::array<int32_t, 12>;

    // In the order in which they are applied. What would change nothing is empty.
    Curve input;
    std::optional<Matrix> matrix;
    std::array<Curve, 3> output;
    std::optional<Matrix> gainMatrix;
    std::array<Curve, 3> gamma;
    int saturation = kUnit13;

    bool threeChannelCurves = false;      ///< Otherwise red's curves serve all three.
    bool coefficientsOutOfRange = false;  ///< The matrices are applied in floating point.
};

CurveTables BuildCurveTables(const Grade& grade, BufferAllocator* allocator, WorkerPool& pool);

}  // namespace ZARN::Codec
