/*
 * Evaluates a grade at the points of a three-dimensional grid, for tables that are later
 * interpolated between those points. The constructor of `CubeGrader` prepares the linear light
 * levels and the output curve, a first pass over the pool fills the gamma curves, and a second
 * pass reads all of these to fill the cube by blue planes. A look, if given, is applied to the
 * graded colour before it is rounded to an entry. `IsSeparable` then tells whether the finished
 * cube could be replaced by one curve per channel.
 */
#include "codec/colour/grading/color_cube.h"

#include <algorithm>
#include <cmath>

#include "codec/colour/grading/slice.h"
#include "codec/colour/parameters/numeric.h"

namespace ZARN::Codec {
namespace {

using Colour = std::array<float, 3>;

constexpr float kLowest = -1;
constexpr float kHighest = 4;

// `std::clamp` would let NaN through, and converting that to an index in `SampledCurve` is
// undefined, so NaN becomes 0.
float Limited(float value) {
    return std::isnan(value) ? 0 : std::clamp(value, kLowest, kHighest);
}

/// A curve between `kLowest` and `kHighest`, as straight segments.
class SampledCurve {
public:
    // Writes only the points of its slice, so disjoint slices can run at the same time. Point 512
    // stands for 0 and point 1024 for 1.
    template <typename Curve>
    void Sample(Slice slice, Curve curve) {
        for (int i = slice.First(points.size()); i < slice.End(points.size()); ++i) {
            points[i] = curve(static_cast<float>(i) / kSegmentsPerUnit + kLowest);
        }
    }

    float operator()(float x) const {
        const float position = (Limited(x) - kLowest) * kSegmentsPerUnit;
        // At x = 4 the position is 2560; holding the segment to 2559 gives a fraction of 1, so
        // that `segment + 1` is still the last point.
        const int segment = std::min(static_cast<int>(position), kSegments - 1);
        const float fraction = position - static_cast<float>(segment);
        return points[segment] * (1 - fraction) + points[segment + 1] * fraction;
    }

private:
    static constexpr int kSegmentsPerUnit = 512;
    static constexpr int kSegments = 5 * kSegmentsPerUnit;

    std::vector<float> points = std::vector<float>(kSegments + 1);
};

/// A channel that clips is rebuilt from the other two, as long as those are bright as well.
Colour RecoverHighlights(const Colour& in, const Grade& grade) {
    // Each row has 0 for the channel being rebuilt, so a clipped value adds nothing to its own
    // replacement, and sums to 1, so the brightness of a grey is kept.
    constexpr std::array<Colour, 3> kDonors = {
        {{0, 0.85F, 0.15F}, {0.65F, 0, 0.35F}, {0.2F, 0.8F, 0}}};
    const float point = grade.highlightPoint;
    Colour out = in;
    // Reads `in` and writes `out`, so a rebuilt channel never feeds the next one. The limit of
    // 0.99 keeps `1 - point` away from 0 in the division.
    for (int c = 0; c < 3 && point <= 0.99F; ++c) {
        if (in[c] <= point || std::min(in[(c + 1) % 3], in[(c + 2) % 3]) <= point * point) continue;
        // With a point of 0.8, a channel at 0.9 takes half its value from the donors, provided
        // that both others exceed 0.64.
        const float share = (in[c] - point) / (1 - point);
        const float donated = kDonors[c][0] * in[0] + kDonors[c][1] * in[1] + kDonors[c][2] * in[2];
        out[c] = donated * share * grade.highlightRatios[c] + (1 - share) * in[c];
    }
    return out;
}

/// Strongly negative crosstalk fades out of a bright channel, which it would otherwise turn dark.
Colour ApplyMatrixSparingHighlights(const GradeMatrix& matrix, const Colour& in) {
    Colour out{};
    for (int c = 0; c < 3; ++c) {
        const float* row = &matrix[4 * c];
        const int next = (c + 1) % 3;
        const int last = (c + 2) % 3;
        float crosstalk = row[next] * in[next] + row[last] * in[last];
        // Both factors start from 0 at their thresholds, so the fade sets in without a step. At
        // 0.9 with a crosstalk of -1.5 the reduction is 0.1 * 0.5 * 5 = 0.25, which leaves -1.125.
        if (crosstalk < -1 && in[c] > 0.8F) {
            crosstalk *= 1 - std::min((in[c] - 0.8F) * (-1 - crosstalk) * 5, 1.0F);
        }
        out[c] = row[c] * in[c] + crosstalk + row[3];
    }
    return out;
}

std::array<int16_t, 3> ToEntry(const Colour& colour) {
    std::array<int16_t, 3> entry{};
    std::ranges::transform(colour, entry.begin(), [](float value) {
        return static_cast<int16_t>(TruncateInto(value * kUnit13, INT16_MIN, INT16_MAX));
    });
    return entry;
}

class CubeGrader {
public:
    CubeGrader(const Grade& grade, int steps) : grade(grade), steps(steps) {
        outputCurve.Sample({0, 1}, [&](float x) { return grade.decodeCurve.FromLinear(x); });
        // Divides by 63, not 64: index 63 is exactly 1 and index 64 lies just above. An inverted
        // curve is stored back to front.
        for (int i = 0; i <= kGridSteps; ++i) {
            linear[grade.encodeCurve.IsInverted() ? kGridSteps - i : i] =
                grade.encodeCurve.ToLinear(static_cast<float>(i) / (kGridSteps - 1));
        }
    }

    /// All slices are to be done before the cube is begun.
    void ComputeGammaTableSlice(Slice slice) {
        for (int c = 0; c < 3; ++c) {
            // An unbent channel keeps a curve of zeros; `GradeChannel` makes the same test and
            // does not read it.
            if (!grade.BendsChannel(c)) continue;
            gammaCurves[c].Sample(slice,
                                  [&](float x) { return Limited(grade.GammaAndContrast(x, c)); });
        }
    }

    /// Slices are runs of blue planes.
    void ComputeColorCubeSlice(ColorCube& cube, const LookCube* look, Slice slice) const {
        for (int b = slice.First(cube.side); b < slice.End(cube.side); ++b) {
            for (int g = 0; g < cube.side; ++g) {
                for (int r = 0; r < cube.side; ++r) {
                    const Colour graded = grade.ChangesColours()
                                              ? Graded({r, g, b})
                                              : Colour{Level(r), Level(g), Level(b)};
                    cube.entries[cube.Index(r, g, b)] =
                        ToEntry(look ? ApplyLook(*look, graded) : graded);
                }
            }
        }
    }

private:
    static constexpr int kGridSteps = 64;

    float Level(int index) const { return static_cast<float>(index) / static_cast<float>(steps); }

    Colour Graded(const std::array<int, 3>& point) const {
        Colour colour{};
        // The levels are laid out for 64 steps, so a cube of 32 steps takes every second one.
        // `steps` has to divide 64.
        for (int c = 0; c < 3; ++c) colour[c] = linear[point[c] * (kGridSteps / steps)];
        if (grade.matrixActive) {
            for (float& value : colour) value *= 1 - 2.0F / static_cast<float>(steps);
            colour = ApplyMatrixSparingHighlights(grade.matrix, RecoverHighlights(colour, grade));
        }
        for (int c = 0; c < 3; ++c) colour[c] = GradeChannel(colour[c], c);
        if (grade.ascSaturation != 1) {
            // The weights sum to 1, so scaling the distances from luma leaves luma itself
            // unchanged.
            const float luma = 0.2126F * colour[0] + 0.7152F * colour[1] + 0.0722F * colour[2];
            for (float& value : colour) value = (value - luma) * grade.ascSaturation + luma;
        }
        return colour;
    }

    // Gain and gamma come after the output curve if `gradesAfterCurve` is set, and before it
    // otherwise.
    float GradeChannel(float value, int c) const {
        if (grade.gradesAfterCurve) value = outputCurve(value);
        // Only the diagonal and the offset are read, as `PrepareGrade` puts nothing else into the
        // gain matrix.
        value = Limited(grade.gainMatrix[5 * c] * value + grade.gainMatrix[4 * c + 3]);
        if (grade.BendsChannel(c)) value = gammaCurves[c](value);
        return grade.gradesAfterCurve ? value : outputCurve(value);
    }

    // Held by reference, so the grade has to outlive the grader.
    const Grade& grade;
    int steps;
    std::array<float, kGridSteps + 1> linear{};
    SampledCurve outputCurve;
    std::array<SampledCurve, 3> gammaCurves;
};

}  // namespace

ColorCube BuildColorCube(const Grade& grade, const LookCube* look, int exponent,
                         BufferAllocator* allocator, WorkerPool& pool) {
    const int steps = 1 << exponent;
    CubeGrader grader(grade, steps);
    // One point more than steps, so that the last cell has an upper neighbour too: exponent 5
    // gives 32 cells and 33 points.
    ColorCube cube(steps + 1, allocator);
    RunSlices(pool, [&](Slice slice) { grader.ComputeGammaTableSlice(slice); });
    // Reads the gamma curves, so the pass above must have finished.
    RunSlices(pool, [&](Slice slice) { grader.ComputeColorCubeSlice(cube, look, slice); });
    return cube;
}

bool IsSeparable(const ColorCube& cube) {
    for (int b = 0; b < cube.side; ++b) {
        for (int g = 0; g < cube.side; ++g) {
            for (int r = 0; r < cube.side; ++r) {
                // The three axes through the origin stand for the whole cube. The comparison is
                // exact, so one entry that is off by 1 makes the cube inseparable.
                const std::array axes = {cube.At(r, 0, 0)[0], cube.At(0, g, 0)[1],
                                         cube.At(0, 0, b)[2]};
                if (cube.At(r, g, b) != axes) return false;
            }
        }
    }
    return true;
}

}  // namespace ZARN::Codec
