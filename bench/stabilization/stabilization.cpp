// Stabilising takes time in proportion to the length of the recording.

#include <cmath>
#include <string>

#include "harness/benchmark.h"
#include "scene/stabilization/stabilizer.h"
#include "support/klv/klv_builder.h"

namespace ZARN::Bench {
namespace {

double SecondsToStabilize(size_t minutes, const std::string& rate) {
    // Thirty frames a second: 108,000 for an hour and 10,800 for six minutes.
    std::vector<Testing::FrameTelemetry> frames(minutes * 60 * 30);
    double half = 0;
    for (auto& frame : frames) {
        half += 0.01;
        // A unit quaternion holds the cosine and sine of half its angle, so the camera turns by
        // 0.02 radians a frame about one axis.
        frame.cori = {std::cos(half), 0, std::sin(half), 0};
    }
    Testing::TelemetryMovie movie = Testing::OrientationMovie(frames);
    movie.userData = Testing::KlvUserData("EACO", rate);
    Testing::WriteFile("movie", movie.Build());
    // Only reading and stabilising are timed; the movie is already written.
    return Seconds([] {
        std::vector<Quaternion> orientations;
        StabilizeFromTelemetry("movie", StabilizationMode::Smooth, orientations);
    });
}

}  // namespace

void Run() {
    for (const std::string rate : {"1", "8X"}) {
        // An hour is ten times six minutes. Linear work gives about 10 and passes, while quadratic
        // work would give about 100.
        ReportAtMost("Stabilising an hour / six minutes, RATE " + rate,
                     SecondsToStabilize(60, rate) / SecondsToStabilize(6, rate), 15);
    }
}

}  // namespace ZARN::Bench
