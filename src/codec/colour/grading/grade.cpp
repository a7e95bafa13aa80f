/*
 * Reduces the user's parameters to the values that the colour tables depend on. `PrepareGrade`
 * settles flags and curves first, then builds the matrix step by step, adds white balance, gamma
 * and contrast, and last derives which steps have any effect. Several parameters are stored as
 * distances from neutral, so 1 is added on the way in.
 */
#include "codec/colour/grading/grade.h"

#include <algorithm>

#include "codec/pixel/transfer_curves.h"

namespace ZARN::Codec {
namespace {

constexpr int kColumns = 4;
constexpr int kOffsetColumn = 3;

// What the matrix becomes at a saturation of 0, and of 4.
// clang-format off
constexpr GradeMatrix kGrey = { 0.309F,  0.609F,  0.082F, 0,
                                0.309F,  0.609F,  0.082F, 0,
                                0.309F,  0.609F,  0.082F, 0};
// Each row sums to 1, as in the grey matrix, so a neutral pixel stays neutral at any saturation.
constexpr GradeMatrix kVivid = {4.042F, -2.681F, -0.361F, 0,
                               -1.358F,  2.719F, -0.361F, 0,
                               -1.358F, -2.681F,  5.039F, 0};
// clang-format on

uint32_t EffectiveFlags(const ColorParameters& parameters) {
    using namespace ProcessingFlags;
    uint32_t flags = parameters.processingFlags;
    if (const uint32_t allowed = parameters.defaultColorSpace; allowed != 0) {
        // A default of 0 sets no limit; any other value masks the flags.
        flags &= allowed;
        if ((allowed & 0xFFFF) == kBasicGrade) flags |= kActive | kMatrix;
    }
    return flags == 0 && parameters.processingLevel > 4 ? kBasicGrade : flags;
}

void DefaultCurves(ColorParameters& parameters) {
    if (KindOfCurve(parameters.encodeCurve) == CurveKind::Default) {
        parameters.encodeCurve =
            parameters.inputKind > InputKind::Bayer ? kGamma22Curve : kLog90Curve;
    }
    // An empty upper half marks an unset curve. It copies the encoding curve, which must have its
    // own default by then.
    if (parameters.decodeCurve >> 16 == 0) parameters.decodeCurve = parameters.encodeCurve;
}

GradeMatrix SelectedMatrix(const ColorParameters& parameters) {
    if (parameters.processingLevel <= 1) return kIdentityGradeMatrix;
    if (parameters.matrixSelect == MatrixSelect::Base) return parameters.baseColorMatrix;
    return parameters.matrixSelect == MatrixSelect::Graded ? parameters.colorMatrix
                                                           : kIdentityGradeMatrix;
}

void Saturate(GradeMatrix& matrix, float saturation) {
    const GradeMatrix& target = saturation <= 1 ? kGrey : kVivid;
    // A saturation of 0.5 goes half way to grey, and 2.5 half way to vivid: red's own element of
    // an identity matrix becomes 0.5 + 0.5 * 4.042 = 2.521.
    const float share = saturation <= 1 ? 1 - saturation : (saturation - 1) / 3;
    for (size_t i = 0; i < matrix.size(); ++i) {
        if (i % kColumns != kOffsetColumn) matrix[i] = (1 - share) * matrix[i] + share * target[i];
    }
}

void ApplyGains(GradeMatrix& matrix, const EyeParameters& eye) {
    for (int row = 0; row < 3; ++row) {
        for (int column = 0; column < 3; ++column) {
            matrix[row * kColumns + column] *= eye.gains[row];
        }
        // Added after the gain and not scaled by it.
        matrix[row * kColumns + kOffsetColumn] += eye.offsets[row];
    }
}

void ApplyWhiteBalance(Grade& grade, std::array<float, 3> balance) {
    for (float& gain : balance) gain = std::clamp(gain, 0.4F, 10.0F);
    for (size_t i = 0; i < grade.matrix.size(); ++i) {
        // Scales columns, which belong to the input channels, whereas gains scale rows. An offset
        // has no input channel and takes the gain of its row: element 6 uses `balance[2]`, element
        // 7 `balance[1]`.
        grade.matrix[i] *= balance[i % kColumns == kOffsetColumn ? i / kColumns : i % kColumns];
    }
    // A point of 1 or more leaves nothing to recover, so the matrix alone does the balancing.
    if (grade.highlightPoint >= 1) return;
    const float strongest = std::ranges::max(balance);
    // Balances of 2, 1 and 1.6 give ratios of 1, 2 and 1.25.
    for (int c = 0; c < 3; ++c) grade.highlightRatios[c] = strongest / balance[c];
    // Highlights are recovered only while a cube is built, and there only with an active matrix,
    // so both are switched on together.
    grade.cubeNeeded = grade.matrixActive = strongest > 1;
}

bool HasStrongNegativeCrosstalk(const GradeMatrix& matrix) {
    // Sums the two elements of each row that lie off the diagonal. This is the crosstalk for
    // neighbours at 1, and -1 is where the cube starts to fade it.
    return std::min({matrix[1] + matrix[2], matrix[4] + matrix[6], matrix[8] + matrix[9]}) < -1;
}

void FindActiveSteps(Grade& grade) {
    // Keeps what white balance may have set. Saturation counts here as well, or a grade that
    // changes nothing else would get no tables.
    grade.matrixActive |= grade.matrix != kIdentityGradeMatrix || grade.ascSaturation != 1;
    grade.gainMatrixActive = grade.gainMatrix != kIdentityGradeMatrix;
    grade.gammaActive = grade.BendsChannel(0) || grade.BendsChannel(1) || grade.BendsChannel(2);
    grade.curvesDiffer = grade.encodeCurve != grade.decodeCurve;
    grade.cubeNeeded |= HasStrongNegativeCrosstalk(grade.matrix);
}

}  // namespace

float Grade::GammaAndContrast(float x, int channel) const {
    const float y = gammas[channel] == 1 ? x : PowerWithLinearTail(x, 1 / gammas[channel]);
    return contrast == 1 ? y : ContrastSCurve(y, contrast);
}

Grade PrepareGrade(ColorParameters& parameters, int eye) {
    using namespace ProcessingFlags;
    const uint32_t flags = EffectiveFlags(parameters);
    // The user's default limits the grade; it must not take back a framing that was switched on.
    parameters.processingFlags = flags | (parameters.processingFlags & kPictureStages);
    // Has to come before the curves are compared and copied into the grade.
    DefaultCurves(parameters);

    const EyeParameters& values = parameters.Eye(eye);
    const bool switchedOff = flags <= kActive && parameters.encodeCurve == parameters.decodeCurve;
    Grade grade{.encodeCurve = TransferCurve(parameters.encodeCurve),
                .decodeCurve = TransferCurve(parameters.decodeCurve),
                .gradesAfterCurve = parameters.CCRV,
                .ascSaturation = switchedOff ? 1 : values.ascSaturation + 1,
                .highlightPoint = parameters.Common().highlightPoint + 1,
                .lookCrc = parameters.Runs(kLook) ? parameters.LCRC : 0};
    if (parameters.Runs(kMatrix)) {
        grade.matrix = SelectedMatrix(parameters);
        Saturate(grade.matrix, values.saturation + 1);
        // The order matters: gains act on the saturated matrix, and exposure then scales the
        // result, offsets included. Gains that went into the gain matrix are not touched by
        // exposure.
        ApplyGains(grade.gradesAfterCurve ? grade.gainMatrix : grade.matrix, values);
        for (float& element : grade.matrix) element *= values.exposure + 1;
    }
    if (parameters.Runs(kWhiteBalance) && parameters.processingLevel > 4 &&
        values.whiteBalance[0] > 0) {
        ApplyWhiteBalance(grade, values.whiteBalance);
    }
    if (parameters.Runs(kGamma)) {
        grade.contrast = values.contrast + 1;
        // 0 stands for an unset gamma and would be a divisor in `GammaAndContrast`.
        for (int c = 0; c < 3; ++c) grade.gammas[c] = values.gammas[c] == 0 ? 1 : values.gammas[c];
    }
    // Compares the finished values with neutral ones, so nothing may change the grade after it.
    FindActiveSteps(grade);
    return grade;
}

}  // namespace ZARN::Codec
