#pragma once
// What the carving sources share: the dot product they measure with, the
// largest float and the vertical plane through an edge.
#include "Runtime/Navigation/Carving/CarveTile.h"

#include <cmath>

constexpr float kCarveLargest = 3.4028235e38f;

inline float CarveDot(const Vector3f& a, const Vector3f& b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

// The vertical plane through the edge from (ax, az) to (bx, bz) on the
// ground, its normal to the edge's right; a degenerate edge gives a zero
// normal.
inline CarvePlane CarveEdgePlane(float ax, float az, float bx, float bz)
{
    float nx = -(bz - az), nz = bx - ax;
    const float len = std::sqrt(nx * nx + nz * nz);
    if (len > 1e-5f)
    {
        nx /= len;
        nz /= len;
    }
    else
        nx = nz = 0;
    return {Vector3f(nx, 0, nz), -(nx * ax + nz * az)};
}
