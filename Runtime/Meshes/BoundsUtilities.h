#pragma once
// Distances, containment, corners and transformed copies of the two box
// types (AABB by centre and extent, MinMaxAABB by corners). TransformAABB
// and CalculateClosestPoint live with the box types. Pure functions on
// 32-bit floats: any thread.

#include "Runtime/Core/Math/AABB.h"

struct Quaternionf;

// 0 inside or on the box.
float CalculateSqrDistancePointAABB(const Vector3f& point, const AABB& box);
// Both ends included.
bool IsPointInsideAABB(const AABB& box, const Vector3f& point);
// Touching counts as inside.
bool IsAABBInsideAABB(const AABB& inner, const AABB& outer);
// x varies fastest, then y, then z.
void GetAABBCorners(const AABB& box, Vector3f outCorners[8]);
// Around the minimum face, then around the maximum face.
void GetMinMaxAABBCorners(const MinMaxAABB& box, Vector3f outCorners[8]);
void TransformAABBByPositionRotation(const AABB& box, const Vector3f& position, const Quaternionf& rotation, AABB& out);
// The box in the local space of the position and rotation.
void InverseTransformAABB(const AABB& box, const Vector3f& position, const Quaternionf& rotation, AABB& out);
// The box of the eight transformed corners.
void TransformAABBByCorners(const AABB& box, const Matrix4x4f& matrix, AABB& out);
void TransformMinMaxAABB(const MinMaxAABB& box, const Matrix4x4f& matrix, MinMaxAABB& out);
