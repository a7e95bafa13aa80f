/*
 * Checks the transfer curves by round trip, by worked-out points and by extreme use. The first
 * test feeds each curve's result to its inverse, the second compares results with expected values
 * spelled out as arithmetic, and the third asks merely for finite output from extreme inputs and
 * parameters.
 */
#include "codec/pixel/transfer_curves.h"

#include <cmath>

#include <gtest/gtest.h>

namespace ZARN::Codec {
namespace {

TEST(TransferCurves, AreUndoneByTheirInverses) {
    for (float x = 0.1F; x < 1.2F; x += 0.0137F) {
        EXPECT_NEAR(LinearToFilmLog(FilmLogToLinear(x, 1.5F), 1.5F), x, 1e-5);
        EXPECT_NEAR(LinearToTableCurve(TableCurveToLinear(x)), x, 1e-5);
        EXPECT_NEAR(LinearToLogC(LogCToLinear(x)), x, 1e-5);
        // The inverse is written out here: (90^x - 1) / 89 runs from 0 at x = 0 to 1 at x = 1.
        EXPECT_NEAR(LinearToLogBase((std::pow(90.F, x) - 1) / 89, 90), x, 1e-5);
        EXPECT_NEAR(ContrastSCurve(x, 1), x, 1e-5);
    }
}

TEST(TransferCurves, PassThroughTheirDefiningPoints) {
    // The result expected for a linear -1 lies four decades of 300 codes below 685, so the
    // logarithm's input is held at a floor of 0.0001.
    const double cases[][2] = {
        {FilmLogToLinear(95 / 1023.0, 1.7F), 0},
        {FilmLogToLinear(685 / 1023.0, 1.7F), 1 - std::pow(10, -590 * 0.002 / 0.6)},
        {LinearToFilmLog(-1, 1.7F), (685 - 4 * 300) / 1023.0},
        {LinearToFilmLogWhite985(0, 1.7F), 95 / 1023.0},
        {TableCurveToLinear(-0.05F), -0.001},
        {TableCurveToLinear(0.698F), 0.657},
        {TableCurveToLinear(1.1F), 1.04},
        {LogCToLinear(0.385537F), 0.18 - 0.00937677},
        {LinearToLogBase(-1, 90), -1},
        {PowerCurveToLinear(0.5F, 3, 2), 3 * (1 - std::pow(0.5, 1 / 512.0))},
        {PowerCurveToLinear(2, 3, 2), 6},
        {ContrastSCurve(0.25, 2), 0.75 * 8 / 256 + 0.25 * 0.25},
        {ContrastSCurve(0.5, 0.3), 0.5},
        {ContrastSCurve(1.5, 2), 1 + 50 * (0.75 * 8e-8 + 0.0025)},
    };
    for (const auto& [actual, expected] : cases) EXPECT_NEAR(actual, expected, 1e-5);
}

TEST(TransferCurves, StayFiniteWhateverTheirParameters) {
    // NaN must give a finite result too, so a curve may not simply pass it through.
    for (const float x : {-1.F, 0.F, 0.5F, 1.F, 3.F, 1e30F, NAN}) {
        for (const float y :
             {FilmLogToLinear(x, 1e6F), LinearToFilmLog(x, 0), LinearToLogBase(x, 1),
              LinearToLogBase(x, 0), PowerCurveToLinear(x, 255, 0), LogCToLinear(x),
              ContrastSCurve(x, -5), ContrastSCurve(x, 1e9), TableCurveToLinear(x)}) {
            EXPECT_TRUE(std::isfinite(y)) << x;
        }
    }
}

}  // namespace
}  // namespace ZARN::Codec
