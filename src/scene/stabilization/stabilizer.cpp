#include "scene/stabilization/stabilizer.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <span>

namespace ZARN {
namespace {

using Records = std::span<FrameOrientation>;

constexpr float kPi = std::numbers::pi_v<float>;
constexpr Vector3 kForward{0, 0, 1};

// The frames on either side that a mean takes in.
constexpr ptrdiff_t kFollowingRadius = 30;
constexpr ptrdiff_t kLevellingRadius = 20;

/// Follows the frame-to-frame turn about z, damped, and ignores jumps.
class YawLimiter {
public:
    Quaternion LimitYaw(const Quaternion& now, const Quaternion& before) {
        constexpr float kLargestStep = 0.34906584F;  // 20 degrees
        const Quaternion t = limited.Conjugate() * now.Conjugate() * before * limited;
        const float change =
            std::atan2(2 * (t.x * t.y - t.w * t.z), 1 - 2 * (t.x * t.x + t.z * t.z));
        if (std::abs(change) <= kLargestStep) {
            angle = std::clamp(0.8F * (angle - change), -kLargestStep, kLargestStep);
        }
        return limited = QuaternionFromAxisAngle(kForward, angle);
    }

private:
    float angle = 0;
    Quaternion limited;
};

/// Each correction undoes its frame's orientation, apart from the limited yaw.
void FollowCamera(Records records) {
    YawLimiter limiter;
    Quaternion previous;
    for (size_t i = 0; i < records.size(); ++i) {
        const Quaternion undo = (records[i].iori * records[i].Base()).Normalized().Conjugate();
        records[i].correction = i == 0 ? undo : undo * limiter.LimitYaw(undo, previous);
        previous = undo;
    }
}

/// Each correction leads to the level view that looks where the camera does.
void AlignToGravity(Records records) {
    Quaternion previous;
    for (FrameOrientation& record : records) {
        const Vector3 down = record.grav.Normalized();
        const Vector3 left = Vector3Cross(kForward, down).Normalized();
        const Vector3 ahead = Vector3Cross(down, left).Normalized();
        const Quaternion q =
            record.Base().Inverse() * QuaternionFromBasis(left.Negated(), down, ahead);

        // q and -q are one rotation, but only neighbours of like sign can be averaged.
        const bool flipped =
            QuaternionSubtract(previous, q).Length() > QuaternionAdd(previous, q).Length();
        previous = record.correction = flipped ? QuaternionNegate(q) : q;
    }
}

/// Accumulates the camera's turns, leaving out those that stay tiny for five frames or more: they
/// are the sensor's drift.
void HoldStillPeriods(Records records) {
    constexpr float kStillDegrees = 0.5F;
    constexpr int kStillFrames = 5;
    Quaternion previous;
    Quaternion held;
    int stillFor = 0;
    for (FrameOrientation& record : records) {
        const Quaternion turn = record.cori * previous.Inverse();
        const float degrees = turn.ToAxisAngle().angle * 180 / kPi;
        stillFor = record.rateRatio * degrees < kStillDegrees ? stillFor + 1 : 0;
        if (stillFor < kStillFrames) held = turn * held;
        record.held = held;
        previous = record.cori;
    }
}

/// The frame's orientation times a triangular mean of the corrections around it. The last frame's
/// correction takes no part.
Quaternion Smoothed(Records records, ptrdiff_t frame, ptrdiff_t radius) {
    Quaternion sum{0, 0, 0, 0};
    const ptrdiff_t last = std::min(frame + radius, std::ssize(records) - 2);
    for (ptrdiff_t k = std::max<ptrdiff_t>(frame - radius, 0); k <= last; ++k) {
        const auto weight = static_cast<float>(radius + 1 - std::abs(k - frame));
        sum = QuaternionAdd(sum, records[k].correction.Scaled(weight));
    }
    return records[frame].iori * records[frame].Base() * sum.Normalized();
}

Quaternion WorldLocked(const FrameOrientation& record) {
    return (record.iori * record.Base()).Normalized();
}

Vector3 DownInWorld(const FrameOrientation& record) {
    return record.Base().Inverse().Rotate(record.grav).Normalized();
}

/// Tilts the locked view by the shortest way from the output's down to the world's. For a recording
/// that starts upside down, that is measured from the output's up and the view is turned over.
Quaternion LevelByGravity(const FrameOrientation& record, bool startsUpright) {
    const Vector3 down = DownInWorld(record);
    const float sign = startsUpright ? 1 : -1;
    const Vector3 axis = Vector3Cross({0, sign, 0}, down);
    const float acute = std::asin(std::min(axis.Length(), 1.F));
    Quaternion tilt =
        QuaternionFromAxisAngle(axis.Normalized(), sign * down.y < 0 ? kPi - acute : acute);
    if (!startsUpright) tilt = tilt * Quaternion{0, 0, 1, 0};
    return WorldLocked(record) * tilt.Normalized();
}

}  // namespace

std::vector<Quaternion> Stabilize(std::vector<FrameOrientation> records, StabilizationMode mode) {
    using enum StabilizationMode;
    if (records.empty()) return {};

    // The corrections come first, so with a rate they see `held` as the identity.
    if (mode == Smooth) FollowCamera(records);
    if (mode == SmoothLevel) AlignToGravity(records);
    if (records.front().HasRate()) HoldStillPeriods(records);

    const bool startsUpright = DownInWorld(records.front()).y > 0;
    std::vector<Quaternion> orientations(records.size());
    for (ptrdiff_t i = 0; i < std::ssize(records); ++i) {
        switch (mode) {
            case None: break;
            case Smooth: orientations[i] = Smoothed(records, i, kFollowingRadius); break;
            case WorldLock: orientations[i] = WorldLocked(records[i]); break;
            case SmoothLevel: orientations[i] = Smoothed(records, i, kLevellingRadius); break;
            case WorldLockAndLevel:
                orientations[i] = LevelByGravity(records[i], startsUpright);
                break;
            default: return {};
        }
    }
    return orientations;
}

StabilizationResult StabilizeFromTelemetry(const std::string& path, StabilizationMode mode,
                                           std::vector<Quaternion>& orientations) {
    std::vector<FrameOrientation> records;
    const OrientationResult read = ReadOrientationTelemetry(path, records);
    if (read == OrientationResult::Unusable) return StabilizationResult::Failed;
    if (read == OrientationResult::NoGravity) mode = StabilizationMode::Smooth;

    const std::vector<Quaternion> result = Stabilize(std::move(records), mode);
    orientations.insert(orientations.end(), result.begin(), result.end());
    return result.empty() ? StabilizationResult::Failed : StabilizationResult::Success;
}

}  // namespace ZARN
