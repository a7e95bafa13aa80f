/*
 * Arithmetic on vectors and quaternions for rotations: making them from an axis and angle, a
 * matrix or three basis vectors, combining them, and turning them back into a matrix or an axis
 * and angle. The scalar part is `w`, and `QuaternionMultiply` is the Hamilton product, so a * b
 * turns by b first and then by a. `Rotate` and `QuaternionToMatrix` take the quaternion to be of
 * unit length and do not normalize it, whereas `ToAxisAngle` does.
 */
#include "scene/math/quaternion.h"

#include <algorithm>
#include <cmath>

namespace ZARN {
namespace {

float SquaredLength(const Vector3& v) {
    return v.x * v.x + v.y * v.y + v.z * v.z;
}

float SquaredLength(const Quaternion& q) {
    return q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w;
}

Quaternion Divided(const Quaternion& q, float divisor) {
    return {q.x / divisor, q.y / divisor, q.z / divisor, q.w / divisor};
}

}  // namespace

float Vector3::Length() const {
    return std::sqrt(SquaredLength(*this));
}

Vector3 Vector3::Normalized() const {
    const double squared = SquaredLength(*this);
    // There is no direction to keep, and dividing would give NaN. Lengths so small that their
    // squares round to 0 as floats end here as well.
    if (squared == 0) return {};
    const double factor = 1 / std::sqrt(squared);
    return {static_cast<float>(x * factor), static_cast<float>(y * factor),
            static_cast<float>(z * factor)};
}

Vector3 Vector3Cross(const Vector3& a, const Vector3& b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

Quaternion Quaternion::Inverse() const {
    // Dividing by the squared length makes this right for any length but 0: a `w` of 2 alone
    // becomes 2 / 4 = 0.5. For a unit quaternion it is just the conjugate.
    return Divided(Conjugate(), SquaredLength(*this));
}

float Quaternion::Length() const {
    return std::sqrt(SquaredLength(*this));
}

Quaternion Quaternion::Normalized() const {
    return SquaredLength(*this) == 0 ? Quaternion() : Divided(*this, Length());
}

Quaternion Quaternion::Scaled(float factor) const {
    return {factor * x, factor * y, factor * z, factor * w};
}

Vector3 Quaternion::Rotate(const Vector3& v) const {
    // The vector travels as a quaternion with `w` 0. The conjugate stands in for the inverse,
    // which holds at unit length only: a quaternion of length 2 would also stretch the result by
    // 4.
    const Quaternion turned = *this * Quaternion{v.x, v.y, v.z, 0} * Conjugate();
    return {turned.x, turned.y, turned.z};
}

AxisAngle Quaternion::ToAxisAngle() const {
    const Quaternion unit = Normalized();
    const float sine = Vector3{unit.x, unit.y, unit.z}.Length();
    // Without a turn any axis would do, so x is given rather than 0 / 0.
    if (sine == 0) return {{1, 0, 0}, 0};
    // Rounding can leave `w` a little beyond 1, where `acos` gives NaN. The angle runs from 0 to a
    // full turn, and passes a half turn when `w` is negative.
    return {{unit.x / sine, unit.y / sine, unit.z / sine},
            2 * std::acos(std::clamp(unit.w, -1.0F, 1.0F))};
}

Quaternion QuaternionMultiply(const Quaternion& a, const Quaternion& b) {
    return {a.x * b.w + a.y * b.z - a.z * b.y + a.w * b.x,
            a.y * b.w - a.x * b.z + a.z * b.x + a.w * b.y,
            a.x * b.y - a.y * b.x + a.z * b.w + a.w * b.z,
            a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z};
}

Quaternion QuaternionAdd(const Quaternion& a, const Quaternion& b) {
    return {a.x + b.x, a.y + b.y, a.z + b.z, a.w + b.w};
}

Quaternion QuaternionSubtract(const Quaternion& a, const Quaternion& b) {
    return QuaternionAdd(a, QuaternionNegate(b));
}

Quaternion QuaternionNegate(const Quaternion& a) {
    return a.Scaled(-1);
}

Quaternion QuaternionFromAxisAngle(const Vector3& axis, float angle) {
    // The axis must have unit length for the result to have it. A quarter turn about z gives z and
    // `w` of about 0.707 each, the sine and cosine of an eighth.
    const float sine = std::sin(angle / 2);
    return {axis.x * sine, axis.y * sine, axis.z * sine, std::cos(angle / 2)};
}

// Each case divides by the component that is furthest from zero.
Quaternion QuaternionFromRotationMatrix(const Matrix3& m) {
    // For a rotation matrix the trace is 4 * w * w - 1, so a positive one means that `w` exceeds a
    // half in size. The identity has trace 3, so `s` is 0.25 and `w` is 1.
    const float trace = m[0][0] + m[1][1] + m[2][2];
    if (trace > 0) {
        const float s = 0.5F / std::sqrt(trace + 1);
        return {(m[2][1] - m[1][2]) * s, (m[0][2] - m[2][0]) * s, (m[1][0] - m[0][1]) * s,
                0.25F / s};
    }
    if (m[0][0] > m[1][1] && m[0][0] > m[2][2]) {
        // `d` is four times the x component. A half turn about x has the diagonal 1, -1, -1, so
        // `d` is 4, x is 1 and the rest are 0.
        const float d = 2 * std::sqrt(1 + m[0][0] - m[1][1] - m[2][2]);
        return {d / 4, (m[0][1] + m[1][0]) / d, (m[0][2] + m[2][0]) / d, (m[2][1] - m[1][2]) / d};
    }
    if (m[1][1] > m[2][2]) {
        const float d = 2 * std::sqrt(1 + m[1][1] - m[0][0] - m[2][2]);
        return {(m[0][1] + m[1][0]) / d, d / 4, (m[1][2] + m[2][1]) / d, (m[0][2] - m[2][0]) / d};
    }
    const float d = 2 * std::sqrt(1 + m[2][2] - m[0][0] - m[1][1]);
    return {(m[0][2] + m[2][0]) / d, (m[1][2] + m[2][1]) / d, d / 4, (m[1][0] - m[0][1]) / d};
}

Quaternion QuaternionFromBasis(const Vector3& a, const Vector3& b, const Vector3& c) {
    // The vectors become the columns, the images of the x, y and z axes. They must be
    // perpendicular, of unit length and right-handed, or the matrix is no rotation.
    return QuaternionFromRotationMatrix({{{a.x, b.x, c.x}, {a.y, b.y, c.y}, {a.z, b.z, c.z}}});
}

Matrix4 QuaternionToMatrix(const Quaternion& q) {
    // Each product is doubled here once. The entries below are listed with the image of the x axis
    // first, the transpose of the rows that `QuaternionFromRotationMatrix` reads: for a quarter
    // turn about z, `wz` is 1 and the first four are 0, 1, 0, 0.
    const float xx = 2 * q.x * q.x, xy = 2 * q.x * q.y, xz = 2 * q.x * q.z, wx = 2 * q.x * q.w;
    const float yy = 2 * q.y * q.y, yz = 2 * q.y * q.z, wy = 2 * q.y * q.w;
    const float zz = 2 * q.z * q.z, wz = 2 * q.z * q.w;
    // clang-format off
    return {1 - yy - zz, xy + wz,     xz - wy,     0,
            xy - wz,     1 - xx - zz, yz + wx,     0,
            xz + wy,     yz - wx,     1 - xx - yy, 0,
            0,           0,           0,           1};
    // clang-format on
}

}  // namespace ZARN
