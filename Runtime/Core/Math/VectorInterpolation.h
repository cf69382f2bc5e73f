#pragma once
// Orthonormalisation, careful normalisation and the functions that step or
// turn a vector towards a target. Pure functions, any thread.

#include "Runtime/Core/Math/Vector3f.h"

// Gram-Schmidt in place: a zero a becomes (1, 0, 0); a b parallel to a becomes
// a perpendicular vector.
void OrthoNormalize(Vector3f& a, Vector3f& b);
// As above; a c in the plane of a and b becomes a × b.
void OrthoNormalize(Vector3f& a, Vector3f& b, Vector3f& c);
// A unit vector perpendicular to a unit n.
Vector3f AnyPerpendicularVector(const Vector3f& n);

// Scales by the largest component first, so tiny and huge vectors normalise
// without under- or overflow. Components of magnitude at most 0.00001 count
// as 0; a zero vector gives (0, 1, 0), invLength 0 and maxComponent 1.
Vector3f NormalizeScaledByMaxComponent(const Vector3f& v, float& invLength, float& maxComponent);
// invOriginalLength is 1/|v| (0 for a zero vector).
Vector3f NormalizeWithInverseLength(const Vector3f& v, float& invOriginalLength);

float MoveTowardsValue(float current, float target, float maxDelta);
Vector3f MoveTowardsPoint(const Vector3f& current, const Vector3f& target, float maxDistance);
// Turned by at most maxRadians, its length stepped by at most maxMagnitude.
Vector3f RotateTowards(const Vector3f& current, const Vector3f& target, float maxRadians, float maxMagnitude);
// Directions interpolated spherically, lengths linearly; t not clamped.
Vector3f SlerpVector3(const Vector3f& a, const Vector3f& b, float t);
// Hermite smooth step; t clamped to [0, 1].
float SmoothStepInterpolate(float from, float to, float t);
