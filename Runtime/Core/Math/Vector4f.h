/*
 * Does the same componentwise arithmetic for four floats, and can extend a Vector3f with a fourth
 * component. w gets no special treatment: it is added, scaled, compared and counted in the length
 * like the others, so the sum of two vectors with w = 1 has w = 2. Dot feeds SqrMagnitude, which
 * feeds Magnitude.
 */
#pragma once
// Four-component float vector. A plain value type: no resources, any thread.

#include "Runtime/Core/Math/Vector3f.h"

struct Vector4f
{
    float x, y, z, w;

    constexpr Vector4f() : x(0.0f), y(0.0f), z(0.0f), w(0.0f) {}
    constexpr Vector4f(float inX, float inY, float inZ, float inW) : x(inX), y(inY), z(inZ), w(inW) {}
    // The caller chooses w, as a Vector3f has nothing to supply for it.
    constexpr Vector4f(const Vector3f& v, float inW) : x(v.x), y(v.y), z(v.z), w(inW) {}
    // Reads v[0] to v[3], so an array of three floats is too short.
    explicit Vector4f(const float* v) : x(v[0]), y(v[1]), z(v[2]), w(v[3]) {}

    // Indices 0 to 3 map to x, y, z and w by their order in memory, so reordering the members
    // would change what each index means.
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

    Vector4f& operator+=(const Vector4f& v)
    {
        x += v.x;
        y += v.y;
        z += v.z;
        w += v.w;
        return *this;
    }
    Vector4f& operator-=(const Vector4f& v)
    {
        x -= v.x;
        y -= v.y;
        z -= v.z;
        w -= v.w;
        return *this;
    }
    Vector4f& operator*=(float s)
    {
        x *= s;
        y *= s;
        z *= s;
        w *= s;
        return *this;
    }

    constexpr Vector4f operator-() const { return Vector4f(-x, -y, -z, -w); }
    // No tolerance is applied, so results that differ only by rounding compare unequal.
    constexpr bool operator==(const Vector4f& v) const { return x == v.x && y == v.y && z == v.z && w == v.w; }
    constexpr bool operator!=(const Vector4f& v) const { return !(*this == v); }
};

inline constexpr Vector4f operator+(const Vector4f& a, const Vector4f& b)
{
    return Vector4f(a.x + b.x, a.y + b.y, a.z + b.z, a.w + b.w);
}
inline constexpr Vector4f operator-(const Vector4f& a, const Vector4f& b)
{
    return Vector4f(a.x - b.x, a.y - b.y, a.z - b.z, a.w - b.w);
}
inline constexpr Vector4f operator*(const Vector4f& a, float s)
{
    return Vector4f(a.x * s, a.y * s, a.z * s, a.w * s);
}
inline constexpr Vector4f operator*(float s, const Vector4f& a)
{
    return Vector4f(a.x * s, a.y * s, a.z * s, a.w * s);
}
inline constexpr Vector4f operator/(const Vector4f& a, float s)
{
    return Vector4f(a.x / s, a.y / s, a.z / s, a.w / s);
}

inline constexpr float Dot(const Vector4f& a, const Vector4f& b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w;
}
inline constexpr float SqrMagnitude(const Vector4f& v)
{
    return Dot(v, v);
}
// w takes part: (0, 3, 0, 4) has length 5, not 3.
inline float Magnitude(const Vector4f& v)
{
    return std::sqrt(SqrMagnitude(v));
}
inline constexpr Vector4f Lerp(const Vector4f& a, const Vector4f& b, float t)
{
    return Vector4f(a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t, a.w + (b.w - a.w) * t);
}
