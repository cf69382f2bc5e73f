/*
 * Supplies 3D vector algebra: in-place operators on the struct, and free functions that return new
 * values. Dot is the base of the length functions, which in turn carry the two normalising
 * functions and the tolerance comparison. Normalize divides by whatever length it finds, while
 * NormalizeSafe first tests it against the shared epsilon, which is also the default tolerance of
 * CompareApproximately.
 */
#pragma once
// Three-component float vector and its arithmetic. A plain value type: no
// resources, any thread.

#include <cmath>
#include <limits>

struct Vector3f
{
    float x, y, z;

    constexpr Vector3f() : x(0.0f), y(0.0f), z(0.0f) {}
    constexpr Vector3f(float inX, float inY, float inZ) : x(inX), y(inY), z(inZ) {}
    // v must point at three readable floats; they are copied, so the array need not outlive the
    // vector.
    explicit Vector3f(const float* v) : x(v[0]), y(v[1]), z(v[2]) {}

    float& operator[](int i) { return (&x)[i]; }
    const float& operator[](int i) const { return (&x)[i]; }
    // Hands out the address of x with y and z following it, for use as a float array. The pointer
    // is good only while this vector lives.
    float* GetPtr() { return &x; }
    const float* GetPtr() const { return &x; }

    void Set(float inX, float inY, float inZ)
    {
        x = inX;
        y = inY;
        z = inZ;
    }

    Vector3f& operator+=(const Vector3f& v)
    {
        x += v.x;
        y += v.y;
        z += v.z;
        return *this;
    }
    Vector3f& operator-=(const Vector3f& v)
    {
        x -= v.x;
        y -= v.y;
        z -= v.z;
        return *this;
    }
    Vector3f& operator*=(float s)
    {
        x *= s;
        y *= s;
        z *= s;
        return *this;
    }
    // The divisor is a copy, so v /= v.x divides all three components by the old x.
    Vector3f& operator/=(float s)
    {
        x /= s;
        y /= s;
        z /= s;
        return *this;
    }

    constexpr Vector3f operator-() const { return Vector3f(-x, -y, -z); }
    constexpr bool operator==(const Vector3f& v) const { return x == v.x && y == v.y && z == v.z; }
    constexpr bool operator!=(const Vector3f& v) const { return !(*this == v); }

    static const Vector3f zero;
    static const Vector3f one;
    static const Vector3f xAxis;
    static const Vector3f yAxis;
    static const Vector3f zAxis;
    // Holds the same value as infinityVec: both are defined as three positive infinities.
    static const Vector3f infinity;
    static const Vector3f infinityVec;
    // Below this length the normalising operations treat a vector as zero.
    static constexpr float epsilon = 0.00001f;
};

// Constant-initialised, so they hold their values before any dynamic initialiser runs.
inline constexpr Vector3f Vector3f::zero{0.0f, 0.0f, 0.0f};
inline constexpr Vector3f Vector3f::one{1.0f, 1.0f, 1.0f};
inline constexpr Vector3f Vector3f::xAxis{1.0f, 0.0f, 0.0f};
inline constexpr Vector3f Vector3f::yAxis{0.0f, 1.0f, 0.0f};
inline constexpr Vector3f Vector3f::zAxis{0.0f, 0.0f, 1.0f};
inline constexpr Vector3f Vector3f::infinity{std::numeric_limits<float>::infinity(),
                                             std::numeric_limits<float>::infinity(),
                                             std::numeric_limits<float>::infinity()};
inline constexpr Vector3f Vector3f::infinityVec{std::numeric_limits<float>::infinity(),
                                                std::numeric_limits<float>::infinity(),
                                                std::numeric_limits<float>::infinity()};

inline constexpr Vector3f operator+(const Vector3f& a, const Vector3f& b)
{
    return Vector3f(a.x + b.x, a.y + b.y, a.z + b.z);
}
inline constexpr Vector3f operator-(const Vector3f& a, const Vector3f& b)
{
    return Vector3f(a.x - b.x, a.y - b.y, a.z - b.z);
}
inline constexpr Vector3f operator*(const Vector3f& a, float s)
{
    return Vector3f(a.x * s, a.y * s, a.z * s);
}
inline constexpr Vector3f operator*(float s, const Vector3f& a)
{
    return Vector3f(a.x * s, a.y * s, a.z * s);
}
inline constexpr Vector3f operator/(const Vector3f& a, float s)
{
    return Vector3f(a.x / s, a.y / s, a.z / s);
}

inline constexpr float Dot(const Vector3f& a, const Vector3f& b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z;
}
// Order matters, since swapping the operands negates the result: (1, 0, 0) and (0, 1, 0) give (0,
// 0, 1). Parallel vectors give zero, so a caller that wants an axis must rule them out before
// dividing by the length.
inline constexpr Vector3f Cross(const Vector3f& a, const Vector3f& b)
{
    return Vector3f(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x);
}
inline constexpr float SqrMagnitude(const Vector3f& v)
{
    return Dot(v, v);
}
// The squares are summed as floats, so a component beyond about 1.8e19 makes the result infinite.
// NormalizeScaledByMaxComponent avoids this by dividing by the largest component first.
inline float Magnitude(const Vector3f& v)
{
    return std::sqrt(SqrMagnitude(v));
}
inline constexpr Vector3f Scale(const Vector3f& a, const Vector3f& b)
{
    return Vector3f(a.x * b.x, a.y * b.y, a.z * b.z);
}
// With finite input t = 0 returns a exactly, but at t = 1 the rounding of b - a can leave the
// result slightly off b. Values outside 0 to 1 extrapolate.
inline constexpr Vector3f Lerp(const Vector3f& a, const Vector3f& b, float t)
{
    return Vector3f(a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t);
}
// std::fmin returns the other operand when one is NaN, so a NaN component survives only if both
// inputs have it there.
inline Vector3f Min(const Vector3f& a, const Vector3f& b)
{
    return Vector3f(std::fmin(a.x, b.x), std::fmin(a.y, b.y), std::fmin(a.z, b.z));
}
inline Vector3f Max(const Vector3f& a, const Vector3f& b)
{
    return Vector3f(std::fmax(a.x, b.x), std::fmax(a.y, b.y), std::fmax(a.z, b.z));
}
inline Vector3f Abs(const Vector3f& v)
{
    return Vector3f(std::fabs(v.x), std::fabs(v.y), std::fabs(v.z));
}
// No zero check: a zero vector gives NaNs.
inline Vector3f Normalize(const Vector3f& v)
{
    return v / Magnitude(v);
}
// The fallback for vectors shorter than Vector3f::epsilon.
inline Vector3f NormalizeSafe(const Vector3f& v, const Vector3f& fallback = Vector3f::zero)
{
    float len = Magnitude(v);
    // The test is strict, so a length of exactly epsilon takes the fallback. A NaN length fails it
    // too and ends up there as well.
    return len > Vector3f::epsilon ? v / len : fallback;
}
inline bool IsFinite(const Vector3f& v)
{
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}
// Squared distance at most dist²: a tolerance check for tests and callers.
inline bool CompareApproximately(const Vector3f& a, const Vector3f& b, float dist = Vector3f::epsilon)
{
    // Comparing squares saves the root; the default tolerance of 0.00001 becomes 1e-10. Equal
    // infinities do not pass, because their difference is NaN.
    return SqrMagnitude(a - b) <= dist * dist;
}
