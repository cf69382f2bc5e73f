#pragma once
// What the carving sources share: the dot product they measure with and the
// largest float.
#include "Runtime/Navigation/Carving/CarveTile.h"

constexpr float kCarveLargest = 3.4028235e38f;

inline float CarveDot(const Vector3f& a, const Vector3f& b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z;
}
