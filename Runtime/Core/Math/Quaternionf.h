#pragma once
// Rotation quaternion (x, y, z, w in memory; (0, 0, 0, 1) is the identity)
// with its Hamilton product and interpolation. Operations expect unit input
// and do not renormalise unless they say so. Plain value type, any thread.

#include "Runtime/Core/Math/Vector3f.h"

struct Quaternionf
{
    float x, y, z, w;

    constexpr Quaternionf() : x(0.0f), y(0.0f), z(0.0f), w(1.0f) {}
    constexpr Quaternionf(float inX, float inY, float inZ, float inW) : x(inX), y(inY), z(inZ), w(inW) {}

    static constexpr Quaternionf identity() { return Quaternionf(0.0f, 0.0f, 0.0f, 1.0f); }

    float& operator[](int i) { return (&x)[i]; }
    const float& operator[](int i) const { return (&x)[i]; }
    float* GetPtr() { return &x; }
    const float* GetPtr() const { return &x; }

    void Set(float inX, float inY, float inZ, float inW)
    {
        x = inX;
        y = inY;
        z = inZ;
        w = inW;
    }

    Quaternionf& operator+=(const Quaternionf& q)
    {
        x += q.x;
        y += q.y;
        z += q.z;
        w += q.w;
        return *this;
    }
    Quaternionf& operator-=(const Quaternionf& q)
    {
        x -= q.x;
        y -= q.y;
        z -= q.z;
        w -= q.w;
        return *this;
    }
    Quaternionf& operator*=(float s)
    {
        x *= s;
        y *= s;
        z *= s;
        w *= s;
        return *this;
    }
    Quaternionf& operator/=(float s)
    {
        x /= s;
        y /= s;
        z /= s;
        w /= s;
        return *this;
    }
    Quaternionf& operator*=(const Quaternionf& q);

    constexpr Quaternionf operator-() const { return Quaternionf(-x, -y, -z, -w); }
    constexpr bool operator==(const Quaternionf& q) const { return x == q.x && y == q.y && z == q.z && w == q.w; }
    constexpr bool operator!=(const Quaternionf& q) const { return !(*this == q); }
};

// Hamilton product: a·b rotates by b first.
inline constexpr Quaternionf operator*(const Quaternionf& a, const Quaternionf& b)
{
    return Quaternionf(a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y, a.w * b.y + a.y * b.w + a.z * b.x - a.x * b.z,
                       a.w * b.z + a.z * b.w + a.x * b.y - a.y * b.x, a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z);
}
inline Quaternionf& Quaternionf::operator*=(const Quaternionf& q)
{
    return *this = *this * q;
}

inline constexpr Quaternionf operator+(const Quaternionf& a, const Quaternionf& b)
{
    return Quaternionf(a.x + b.x, a.y + b.y, a.z + b.z, a.w + b.w);
}
inline constexpr Quaternionf operator-(const Quaternionf& a, const Quaternionf& b)
{
    return Quaternionf(a.x - b.x, a.y - b.y, a.z - b.z, a.w - b.w);
}
inline constexpr Quaternionf operator*(const Quaternionf& q, float s)
{
    return Quaternionf(q.x * s, q.y * s, q.z * s, q.w * s);
}
inline constexpr Quaternionf operator*(float s, const Quaternionf& q)
{
    return Quaternionf(q.x * s, q.y * s, q.z * s, q.w * s);
}
inline constexpr Quaternionf operator/(const Quaternionf& q, float s)
{
    return Quaternionf(q.x / s, q.y / s, q.z / s, q.w / s);
}

inline constexpr float Dot(const Quaternionf& a, const Quaternionf& b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w;
}
inline constexpr float SqrMagnitude(const Quaternionf& q)
{
    return Dot(q, q);
}
inline float Magnitude(const Quaternionf& q)
{
    return std::sqrt(SqrMagnitude(q));
}
// No zero check.
inline Quaternionf Normalize(const Quaternionf& q)
{
    return q / Magnitude(q);
}
inline constexpr Quaternionf Conjugate(const Quaternionf& q)
{
    return Quaternionf(-q.x, -q.y, -q.z, q.w);
}
// The conjugate over the squared length; the conjugate itself for a unit q.
inline constexpr Quaternionf Inverse(const Quaternionf& q)
{
    return Conjugate(q) / SqrMagnitude(q);
}

// The product of v with the rotation matrix of a unit q.
inline Vector3f RotateVectorByQuat(const Quaternionf& q, const Vector3f& v)
{
    const float x2 = q.x * 2.0f, y2 = q.y * 2.0f, z2 = q.z * 2.0f;
    const float m00 = 1.0f - (q.y * y2 + q.z * z2), m10 = q.x * y2 + q.w * z2, m20 = q.x * z2 - q.w * y2;
    const float m01 = q.x * y2 - q.w * z2, m11 = 1.0f - (q.x * x2 + q.z * z2), m21 = q.y * z2 + q.w * x2;
    const float m02 = q.x * z2 + q.w * y2, m12 = q.y * z2 - q.w * x2, m22 = 1.0f - (q.x * x2 + q.y * y2);
    return Vector3f(m00 * v.x + m01 * v.y + m02 * v.z, m10 * v.x + m11 * v.y + m12 * v.z,
                    m20 * v.x + m21 * v.y + m22 * v.z);
}

// Normalised linear interpolation along the shorter arc; t not clamped.
Quaternionf QuaternionNlerp(const Quaternionf& a, const Quaternionf& b, float t);
// Spherical linear interpolation; t not clamped.
Quaternionf Slerp(const Quaternionf& a, const Quaternionf& b, float t);
// Angle in radians between two unit quaternions.
float QuaternionAngle(const Quaternionf& a, const Quaternionf& b);
