/*
 * Writes small movies with made-up telemetry, stabilizes them and compares the orientation of
 * single frames with values worked out by hand. Most tests go through the file called "movie",
 * which each run writes anew, from the telemetry entries to one quaternion per frame. The last
 * test passes its records straight to Stabilize, and the one before it looks at what the reader
 * makes of the file.
 */
#include "scene/stabilization/stabilizer.h"

#include <cmath>
#include <numbers>

#include <gtest/gtest.h>

#include "support/klv/klv_builder.h"

namespace ZARN {
namespace {

using namespace Testing;
using enum StabilizationMode;

constexpr double kDegree = std::numbers::pi / 180;

/// A camera that is rolled by 10 degrees and pans.
std::vector<FrameTelemetry> Pan(double degreesPerFrame = 1) {
    std::vector<FrameTelemetry> frames(90);
    for (size_t i = 0; i < frames.size(); ++i) {
        // A quaternion holds half the angle. Frame 45 at 1 degree per frame has turned by 45
        // degrees, so it gets cos(22.5) = 0.9239 and sin(22.5) = 0.3827.
        const double half = static_cast<double>(i) * degreesPerFrame * kDegree / 2;
        // Telemetry puts w first, whereas Quaternion has it last.
        frames[i].cori = {std::cos(half), 0, std::sin(half), 0};
        frames[i].grav = {std::sin(10 * kDegree), std::cos(10 * kDegree), 0};
    }
    return frames;
}

/// Empty after a failure.
std::vector<Quaternion> Stabilized(const TelemetryMovie& movie, StabilizationMode mode) {
    WriteFile("movie", movie.Build());
    std::vector<Quaternion> orientations;
    const StabilizationResult result = StabilizeFromTelemetry("movie", mode, orientations);
    // Failure and an empty result must go together, which lets the callers test for emptiness
    // alone.
    EXPECT_EQ(result == StabilizationResult::Failed, orientations.empty());
    return orientations;
}

// Sensitive to the sign: q and -q turn alike but are 2 apart.
float Distance(const Quaternion& a, const Quaternion& b) {
    return QuaternionSubtract(a, b).Length();
}

TEST(Stabilizer, EachModeGivesItsOwnView) {
    // Smooth gives no turn because the average of a steady pan is the pan itself. WorldLock gives
    // back the 45 degrees panned by frame 45, and SmoothLevel the roll, with -sin(5) = -0.0872.
    // The last case is the levelling times the pan, in that order: z is -0.0872 * 0.9239 =
    // -0.0805.
    const std::pair<StabilizationMode, Quaternion> cases[] = {
        {None, {}},
        {Smooth, {}},
        {WorldLock, {0, .3827F, 0, .9239F}},
        {SmoothLevel, {0, 0, -.0872F, .9962F}},
        {WorldLockAndLevel, {.0334F, .3812F, -.0805F, .9204F}},
    };
    for (const auto& [mode, expected] : cases) {
        // Frame 45 lies in the middle, where the smoothing has as many frames before it as after
        // it.
        const std::vector<Quaternion> orientations = Stabilized(OrientationMovie(Pan()), mode);
        ASSERT_EQ(orientations.size(), 90U);
        EXPECT_LT(Distance(orientations[45], expected), 0.001) << static_cast<int>(mode);
    }
}

TEST(Stabilizer, LevelsACameraThatHangsUpsideDown) {
    std::vector<FrameTelemetry> frames = Pan();
    // This gravity is about 127 degrees away from upright, more than a quarter turn, so a
    // levelling that found only the nearest axis would go wrong. The view's down must land on
    // gravity itself.
    for (FrameTelemetry& frame : frames) frame.grav = {0.6, -0.8, 0};
    for (const StabilizationMode mode : {SmoothLevel, WorldLockAndLevel}) {
        const Vector3 down = Stabilized(OrientationMovie(frames), mode).at(45).Rotate({0, 1, 0});
        EXPECT_NEAR(down.x, 0.6, 0.01);
        EXPECT_NEAR(down.y, -0.8, 0.01);
    }
}

TEST(Stabilizer, WithARateItHoldsStillAgainstDrift) {
    TelemetryMovie movie = OrientationMovie(Pan(0.1));
    const Quaternion drifted = Stabilized(movie, WorldLock).back();
    movie.userData = KlvUserData("EACO", "0X");
    // A rate of 0 counts as none, so the result is exactly the one that follows the drift.
    EXPECT_EQ(Stabilized(movie, WorldLock).back(), drifted);

    movie.userData = KlvUserData("EACO", "15X");
    const std::vector<Quaternion> held = Stabilized(movie, WorldLock);
    // At 0.1 degrees per frame the pan passes for drift. The orientation still moves from frame 2
    // to frame 3, and the last frame has the same one as frame 3.
    EXPECT_EQ(held.back(), held[3]);
    EXPECT_NE(held[3], held[2]);
}

TEST(Stabilizer, GetsOverGapsInTheTelemetry) {
    std::vector<FrameTelemetry> frames = Pan();
    frames[20].cori = {};
    const std::vector<Quaternion> orientations = Stabilized(OrientationMovie(frames), SmoothLevel);
    // Ten frames after the gap the view has to be level again, though the tolerance is ten times
    // that for unbroken telemetry.
    EXPECT_LT(Distance(orientations.at(30), {0, 0, -.0872F, .9962F}), 0.01);

    for (FrameTelemetry& frame : frames) frame.grav = {};
    const TelemetryMovie weightless = OrientationMovie(frames);
    // Without gravity there is nothing to level by, and the mode falls back to Smooth, not to
    // WorldLock.
    EXPECT_EQ(Stabilized(weightless, WorldLockAndLevel), Stabilized(weightless, Smooth));
}

TEST(Stabilizer, RefusesTelemetryThatIsUnusable) {
    const Bytes unit = KlvNumbers("CORI", 'f', 4, {1, 0, 0, 0});
    const Bytes image = KlvNumbers("IORI", 'f', 4, {1, 0, 0, 0});
    const Bytes gravity = KlvNumbers("GRAV", 'f', 3, {0, 1, 0});
    // Appends one handmade frame to 89 good ones, to show that a single bad frame spoils the whole
    // movie.
    const auto withLastFrame = [](const Bytes& entries) {
        TelemetryMovie movie = OrientationMovie(std::span<const FrameTelemetry>(Pan()).first(89));
        movie.payloads.push_back(KlvDevice({KlvNest("STRM", {entries})}));
        return Stabilized(movie, WorldLock).size();
    };
    // The control: this frame is complete and gives 90 orientations, so each 0 below is due to the
    // one thing changed there. These are no gravity, three numbers for four, another number type,
    // and a NaN.
    EXPECT_EQ(withLastFrame(Join({unit, image, gravity})), 90U);
    EXPECT_EQ(withLastFrame(Join({unit, image})), 0U);
    EXPECT_EQ(withLastFrame(Join({KlvNumbers("CORI", 'f', 3, {1, 0, 0}), image, gravity})), 0U);
    EXPECT_EQ(withLastFrame(Join({KlvNumbers("CORI", 'l', 4, {1, 0, 0, 0}), image, gravity})), 0U);
    EXPECT_EQ(withLastFrame(Join({unit, image, KlvNumbers("GRAV", 'f', 3, {0, NAN, 0})})), 0U);

    TelemetryMovie movie = OrientationMovie(Pan());
    // The telemetry itself is intact here; first the mode is refused, then the lack of user data.
    EXPECT_TRUE(Stabilized(movie, StabilizationMode{5}).empty());
    movie.userData.clear();
    EXPECT_TRUE(Stabilized(movie, WorldLock).empty());
}

TEST(Stabilizer, ReadsTheRateAndIgnoresTheImageOrientationOfLensFrames) {
    std::vector<FrameTelemetry> frames(2);
    frames[1].iori = {0, 1, 0, 0};
    TelemetryMovie movie = OrientationMovie(frames);
    // The same telemetry is read under both projections. EACO keeps the image orientation, with x
    // = 1 after w has moved to the end, and FSFB leaves the default.
    for (const auto& [projection, iori] :
         {std::pair{"EACO", Quaternion{1, 0, 0, 0}}, std::pair{"FSFB", Quaternion()}}) {
        movie.userData = KlvUserData(projection, "8X");
        WriteFile("movie", movie.Build());
        std::vector<FrameOrientation> records;
        // The reader prints to the standard output. Each capture has to be started before the call
        // and collected once after it, or the next round could not start its own.
        testing::internal::CaptureStdout();
        EXPECT_EQ(ReadOrientationTelemetry("movie", records), OrientationResult::Success);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "found X in string!\n");
        EXPECT_EQ(records.at(1).rateRatio, 29 / 8.F);
        EXPECT_EQ(records.at(1).iori, iori);
        EXPECT_NEAR(records.at(1).time, 500'500'000, 1);
    }
}

TEST(Stabilizer, SmoothingDampsSmallTurnsAboutTheViewAndIgnoresJumps) {
    // Of three frames the first two are averaged, so the last shows what became of their turn.
    const auto lastAngle = [](double degrees) {
        std::vector<FrameOrientation> records(3);
        records[1].cori = QuaternionFromAxisAngle({0, 0, 1}, static_cast<float>(degrees * kDegree));
        // z is the sine of half the angle, so this gives back the angle in degrees with its sign.
        return 2 * std::asin(Stabilize(records, Smooth).at(2).z) / kDegree;
    };
    // The turned frame weighs 30 of 59 in the average. Of 10 degrees 8 are damped, and the 2 left
    // give -1.02; 25 degrees are a jump, enter in full and give -12.71.
    EXPECT_NEAR(lastAngle(10), (-10 + 8) * 30 / 59.0, 0.01);
    EXPECT_NEAR(lastAngle(25), -25 * 30 / 59.0, 0.01);
}

}  // namespace
}  // namespace ZARN
