#pragma once
// Conversions between rotation quaternions and rotation matrices, and the
// from-to and look rotations. Pure functions, any thread.

#include "Runtime/Core/Math/Quaternionf.h"
#include "Runtime/Core/Math/Vector3f.h"

class Matrix3x3f;
class Matrix4x4f;

// Rotation matrix of a unit q (not normalised here).
void QuaternionToMatrix(const Quaternionf& q, Matrix3x3f& m);
// The same 3x3 in the upper left, zero translation, bottom row (0, 0, 0, 1).
void QuaternionToMatrix(const Quaternionf& q, Matrix4x4f& m);
// Normalised quaternion of a rotation matrix (the 4x4 form reads its upper-left 3x3).
void MatrixToQuaternion(const Matrix3x3f& m, Quaternionf& q);
void MatrixToQuaternion(const Matrix4x4f& m, Quaternionf& q);

// Accepts vectors of any length; the identity when either is shorter than Vector3f::epsilon.
Quaternionf FromToRotationQuaternion(const Vector3f& from, const Vector3f& to);

// Rotation whose z axis points along view. False for a zero view or a view
// parallel to up (out is then the identity), and false with out untouched
// when the basis came out non-orthonormal.
bool LookRotationToMatrix(const Vector3f& view, const Vector3f& up, Matrix3x3f& out);
// q untouched on false.
bool LookRotationToQuaternion(const Vector3f& view, const Vector3f& up, Quaternionf& q);
