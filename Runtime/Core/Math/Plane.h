#pragma once
// A plane by normal and distance: a point p lies in front of it (inside)
// when Dot(normal, p) + distance >= 0. Plain value type, any thread.

#include "Runtime/Core/Math/Vector3f.h"

struct Plane
{
    Vector3f normal;
    float distance = 0.0f;

    constexpr Plane() = default;
    constexpr Plane(const Vector3f& n, float d) : normal(n), distance(d) {}

    float GetDistanceToPoint(const Vector3f& p) const { return Dot(normal, p) + distance; }
    // The plane through the point with the given normal.
    void SetNormalAndPosition(const Vector3f& n, const Vector3f& p)
    {
        normal = n;
        distance = -Dot(n, p);
    }
};
