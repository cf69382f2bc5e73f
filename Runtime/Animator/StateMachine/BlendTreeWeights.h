#pragma once
// The weight functions of blend tree nodes over plain arrays: one weight per
// child from the node's parameter values. Pure; weights are written for
// every child.

#include "Runtime/Core/Math/Vector2f.h"

#include <cstdint>

namespace animator
{

// Thresholds in ascending order, count >= 1. Neighbouring children share the
// weight linearly; the weights are not normalised.
void GetWeights1D(const float* thresholds, uint32_t count, float* weights, float x);

// Children at positions around the origin, at most one of them at it.
void GetWeightsSimpleDirectional2D(const Vector2f* positions, uint32_t count, float* weights, float x, float y);

// acos of the clamped cosine between a and b; pi for a NaN cosine.
float AngleBetween2D(const Vector2f& a, const Vector2f& b);

// For each child, whether it is at the origin exactly.
inline bool BlendTreeIsOrigin(const Vector2f& v)
{
    return v.x == 0.0f && v.y == 0.0f;
}
} // namespace animator
