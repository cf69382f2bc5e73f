/*
 * Does componentwise arithmetic on pairs of floats and builds length, blending and normalising on
 * top of it. The compound operators change the vector in place and return it, while the free
 * operators and functions leave their operands alone and return a new value. Length runs through
 * one chain: SqrMagnitude is a vector's dot product with itself, Magnitude takes its root, and
 * Normalize divides by that.
 */
#pragma once
// Two-component float vector. A plain value type: no resources, any thread.

#include <cmath>

struct Vector2f
{
    float x, y;

    constexpr Vector2f() : x(0.0f), y(0.0f) {}
    constexpr Vector2f(float inX, float inY) : x(inX), y(inY) {}

    // Counts floats on from x, so 0 gives x and 1 gives y. This relies on the members staying
    // adjacent and in this order, and i must be 0 or 1.
    float& operator[](int i) { return (&x)[i]; }
    const float& operator[](int i) const { return (&x)[i]; }

    void Set(float inX, float inY)
    {
        x = inX;
        y = inY;
    }

    Vector2f& operator+=(const Vector2f& v)
    {
        x += v.x;
        y += v.y;
        return *this;
    }
    Vector2f& operator-=(const Vector2f& v)
    {
        x -= v.x;
        y -= v.y;
        return *this;
    }
    // s is a copy, so v *= v.x scales both components by the old x.
    Vector2f& operator*=(float s)
    {
        x *= s;
        y *= s;
        return *this;
    }
    Vector2f& operator/=(float s)
    {
        x /= s;
        y /= s;
        return *this;
    }

    constexpr Vector2f operator-() const { return Vector2f(-x, -y); }
    // Exact comparison: 0 equals -0, and a vector holding a NaN differs even from itself.
    constexpr bool operator==(const Vector2f& v) const { return x == v.x && y == v.y; }
    constexpr bool operator!=(const Vector2f& v) const { return !(*this == v); }

    // Only declared here, because the struct is incomplete inside its own body; the definitions
    // after it make them constexpr.
    static const Vector2f zero;
    static const Vector2f one;
    static const Vector2f xAxis;
    static const Vector2f yAxis;
};

// Constant-initialised, so they hold their values before any dynamic initialiser runs.
inline constexpr Vector2f Vector2f::zero{0.0f, 0.0f};
inline constexpr Vector2f Vector2f::one{1.0f, 1.0f};
inline constexpr Vector2f Vector2f::xAxis{1.0f, 0.0f};
inline constexpr Vector2f Vector2f::yAxis{0.0f, 1.0f};

inline constexpr Vector2f operator+(const Vector2f& a, const Vector2f& b)
{
    return Vector2f(a.x + b.x, a.y + b.y);
}
inline constexpr Vector2f operator-(const Vector2f& a, const Vector2f& b)
{
    return Vector2f(a.x - b.x, a.y - b.y);
}
inline constexpr Vector2f operator*(const Vector2f& a, float s)
{
    return Vector2f(a.x * s, a.y * s);
}
inline constexpr Vector2f operator*(float s, const Vector2f& a)
{
    return Vector2f(a.x * s, a.y * s);
}
inline constexpr Vector2f operator/(const Vector2f& a, float s)
{
    return Vector2f(a.x / s, a.y / s);
}

inline constexpr float Dot(const Vector2f& a, const Vector2f& b)
{
    return a.x * b.x + a.y * b.y;
}
inline constexpr float SqrMagnitude(const Vector2f& v)
{
    return Dot(v, v);
}
inline float Magnitude(const Vector2f& v)
{
    return std::sqrt(SqrMagnitude(v));
}
inline constexpr Vector2f Scale(const Vector2f& a, const Vector2f& b)
{
    return Vector2f(a.x * b.x, a.y * b.y);
}
// t is not clamped: going from 2 to 6, 0.25 gives 3 and 1.5 gives 8.
inline constexpr Vector2f Lerp(const Vector2f& a, const Vector2f& b, float t)
{
    return Vector2f(a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t);
}
inline Vector2f Min(const Vector2f& a, const Vector2f& b)
{
    return Vector2f(std::fmin(a.x, b.x), std::fmin(a.y, b.y));
}
inline Vector2f Max(const Vector2f& a, const Vector2f& b)
{
    return Vector2f(std::fmax(a.x, b.x), std::fmax(a.y, b.y));
}
inline Vector2f Abs(const Vector2f& v)
{
    return Vector2f(std::fabs(v.x), std::fabs(v.y));
}
// (3, 4) has length 5 and gives (0.6, 0.8); a zero vector divides 0 by 0 and gives NaNs.
inline Vector2f Normalize(const Vector2f& v)
{
    return v / Magnitude(v);
}
