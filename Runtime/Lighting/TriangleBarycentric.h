#pragma once
// Barycentric weights of a point in a triangle, measured in the axis plane
// the triangle faces most (ties prefer dropping x, then y); the point is
// projected along the dropped axis and weights outside [0, 1] are returned
// as they are. A degenerate triangle (no area in that plane) gives a third
// each. Any thread.

#include "Runtime/Core/Math/Vector3f.h"

Vector3f CalculateTriangleBarycentric(const Vector3f& p0, const Vector3f& p1, const Vector3f& p2, const Vector3f& p);
