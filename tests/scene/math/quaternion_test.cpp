/*
 * Checks the quaternion functions against one another and against results known by hand. Turns
 * made from an axis and an angle go through the matrix, the basis and the inverse, and each way
 * has to agree within 1e-5, while degenerate values must give fixed results exactly.
 */
#include "scene/math/quaternion.h"

#include <numbers>

#include <gtest/gtest.h>

namespace ZARN {
namespace {

constexpr float kQuarterTurn = std::numbers::pi_v<float> / 2;

void ExpectNear(const Vector3& a, const Vector3& b) {
    EXPECT_LT((Vector3{a.x - b.x, a.y - b.y, a.z - b.z}).Length(), 1e-5);
}

TEST(Quaternion, TurnsRightHandedly) {
    EXPECT_EQ(QuaternionMultiply({1, 0, 0, 0}, {0, 1, 0, 0}), QuaternionSet(0, 0, 1, 0));
    EXPECT_EQ(Vector3Cross({1, 0, 0}, {0, 1, 0}), Vector3Set(0, 0, 1));
    ExpectNear(QuaternionFromAxisAngle({0, 0, 1}, kQuarterTurn).Rotate({1, 0, 0}), {0, 1, 0});
}

TEST(Quaternion, AgreesWithItsMatrixBasisAxisAndInverse) {
    // Near a half turn, each axis takes its own way back from the matrix.
    const AxisAngle turns[] = {{{1, 2, 3}, 0.7F}, {{5, 1, 2}, 3}, {{1, 5, -2}, 3}, {{-1, 2, 5}, 3}};
    for (const AxisAngle& turn : turns) {
        const Quaternion q = QuaternionFromAxisAngle(turn.axis.Normalized(), turn.angle);
        const Matrix4 m = QuaternionToMatrix(q);
        const Vector3 x = {m[0], m[1], m[2]}, y = {m[4], m[5], m[6]}, z = {m[8], m[9], m[10]};
        ExpectNear(x, q.Rotate({1, 0, 0}));
        ExpectNear(y, q.Rotate({0, 1, 0}));
        ExpectNear(z, q.Rotate({0, 0, 1}));
        // q and -q are the same turn but lie 2 apart here, so the sign must come back too: w is
        // positive in all four turns, cos(1.5) = 0.07 at the least.
        EXPECT_LT(QuaternionSubtract(QuaternionFromBasis(x, y, z), q).Length(), 1e-5);

        // The length of 3 must not alter the turn. The conjugate alone would give 9 in the product
        // below, so the inverse has to allow for the squared length.
        const Quaternion longer = q.Scaled(3);
        ExpectNear(longer.ToAxisAngle().axis, turn.axis.Normalized());
        EXPECT_NEAR(longer.ToAxisAngle().angle, turn.angle, 1e-5);
        EXPECT_LT(QuaternionSubtract(longer * longer.Inverse(), {}).Length(), 1e-5);
    }
}

TEST(Quaternion, DegenerateValuesHaveDefinedResults) {
    EXPECT_EQ(QuaternionSet(0, 0, 0, 0).Normalized(), QuaternionIdentity());
    EXPECT_EQ(Vector3Zero().Normalized(), Vector3Zero());
    // w = -1 is no turn either, though 2 * acos(-1) would make it a full one.
    for (const float w : {1.0F, -1.0F}) {
        EXPECT_EQ(QuaternionSet(0, 0, 0, w).ToAxisAngle().axis, Vector3Set(1, 0, 0));
        EXPECT_EQ(QuaternionSet(0, 0, 0, w).ToAxisAngle().angle, 0);
    }
}

}  // namespace
}  // namespace ZARN
