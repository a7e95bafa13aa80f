#pragma once

#include <array>
#include <cstdint>

#include "codec/colour/grading/transfer_curve.h"
#include "codec/colour/parameters/color_parameters.h"

namespace ZARN::Codec {

/// What the colour tables of one eye depend on, and nothing else: equal grades share their tables.
struct Grade {
    TransferCurve encodeCurve;
    TransferCurve decodeCurve;
    GradeMatrix matrix = kIdentityGradeMatrix;      ///< In linear light.
    GradeMatrix gainMatrix = kIdentityGradeMatrix;  ///< After the output curve.
    bool gradesAfterCurve = false;                  ///< Gamma and contrast follow the output curve.
    std::array<float, 3> gammas = {1, 1, 1};
    float contrast = 1;
    float ascSaturation = 1;
    float highlightPoint = 1;
    std::array<float, 3> highlightRatios = {1, 1, 1};
    uint32_t lookCrc = 0;

    // What the values above amount to.
    bool matrixActive = false;
    bool gainMatrixActive = false;
    bool gammaActive = false;
    bool curvesDiffer = false;
    bool cubeNeeded = false;  ///< Highlights need a treatment that curves and matrices cannot give.

    bool BendsChannel(int channel) const { return gammas[channel] != 1 || contrast != 1; }
    /// Whether the picture has to pass through linear light.
    bool Linearises() const { return matrixActive || curvesDiffer; }
    /// Apart from the look.
    bool ChangesColours() const { return Linearises() || gainMatrixActive || gammaActive; }

    float GammaAndContrast(float x, int channel) const;

    bool operator==(const Grade&) const = default;
};

/// The grade of `eye`, 0 or 1. The curves that stand in for unset ones, and the processing flags
/// that are in effect, are written back to `parameters`.
Grade PrepareGrade(ColorParameters& parameters, int eye);

}  // namespace ZARN::Codec
