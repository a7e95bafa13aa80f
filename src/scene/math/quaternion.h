// Single-precision vectors, rotations and matrices.
#pragma once

#include <array>

namespace ZARN {

struct Vector3 {
    float x = 0;
    float y = 0;
    float z = 0;

    Vector3 Negated() const { return {-x, -y, -z}; }
    float Length() const;
    /// The zero vector stays zero.
    Vector3 Normalized() const;

    bool operator==(const Vector3&) const = default;
};

constexpr Vector3 Vector3Set(float x, float y, float z) {
    return {x, y, z};
}

constexpr Vector3 Vector3Zero() {
    return {};
}

Vector3 Vector3Cross(const Vector3& a, const Vector3& b);

struct AxisAngle {
    Vector3 axis;
    float angle = 0;  ///< Radians, 0 to 2 pi.
};

/// `w` is the scalar part. A rotation is of unit length; the default is none.
struct Quaternion {
    float x = 0;
    float y = 0;
    float z = 0;
    float w = 1;

    float X() const { return x; }
    float Y() const { return y; }
    float Z() const { return z; }
    float W() const { return w; }

    Quaternion Conjugate() const { return {-x, -y, -z, w}; }
    /// Not a number for zero.
    Quaternion Inverse() const;
    float Length() const;
    /// The identity for zero.
    Quaternion Normalized() const;
    Quaternion Scaled(float factor) const;
    /// q v q*
    Vector3 Rotate(const Vector3& v) const;
    /// No rotation gives the x axis and 0.
    AxisAngle ToAxisAngle() const;

    bool operator==(const Quaternion&) const = default;
};

constexpr Quaternion QuaternionSet(float x, float y, float z, float w) {
    return {x, y, z, w};
}

constexpr Quaternion QuaternionIdentity() {
    return {};
}

/// The rotation `b`, then `a`.
Quaternion QuaternionMultiply(const Quaternion& a, const Quaternion& b);
Quaternion QuaternionAdd(const Quaternion& a, const Quaternion& b);
Quaternion QuaternionSubtract(const Quaternion& a, const Quaternion& b);
Quaternion QuaternionNegate(const Quaternion& a);

inline Quaternion operator*(const Quaternion& a, const Quaternion& b) {
    return QuaternionMultiply(a, b);
}

/// `axis` is taken to be of unit length; `angle` is in radians.
Quaternion QuaternionFromAxisAngle(const Vector3& axis, float angle);

/// By rows; it turns column vectors.
using Matrix3 = std::array<std::array<float, 3>, 3>;
Quaternion QuaternionFromRotationMatrix(const Matrix3& m);

/// The rotation that takes the x, y and z axes to `a`, `b` and `c`.
Quaternion QuaternionFromBasis(const Vector3& a, const Vector3& b, const Vector3& c);

/// By columns, as shaders take it; it turns column vectors.
using Matrix4 = std::array<float, 16>;

constexpr Matrix4 Matrix4Identity() {
    return {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
}

Matrix4 QuaternionToMatrix(const Quaternion& q);

}  // namespace ZARN
