#pragma once
// Euler angles (radians) in the six axis orders, to and from quaternions and
// order-4 matrices. Pure functions, any thread.

#include "Runtime/Core/Math/Quaternionf.h"
#include "Runtime/Core/Math/Vector3f.h"

#include <cstdint>

class Matrix3x3f;

namespace math
{
// The order in which the three rotations about fixed axes are applied.
enum RotationOrder : std::int32_t
{
    kOrderXYZ = 0,
    kOrderXZY = 1,
    kOrderYZX = 2,
    kOrderYXZ = 3,
    kOrderZXY = 4,
    kOrderZYX = 5,
    kRotationOrderCount = 6,
    // Transforms, scripts and curves use it.
    kOrderDefault = kOrderZXY,
};
} // namespace math

// An order outside 0-5 leaves out unchanged.
void EulerToQuaternion(Quaternionf& out, const Vector3f& euler, math::RotationOrder order = math::kOrderDefault);
inline Quaternionf EulerToQuaternion(const Vector3f& euler, math::RotationOrder order = math::kOrderDefault)
{
    Quaternionf q;
    EulerToQuaternion(q, euler, order);
    return q;
}

// Each angle wrapped once into [-0.0001, 6.2830853]. An order outside 0-5 gives (0, 0, 0).
Vector3f QuaternionToEuler(const Quaternionf& q, math::RotationOrder order = math::kOrderDefault);
// Through the rotation matrix; order 4 only.
Vector3f QuaternionToEulerOld(const Quaternionf& q);

// One step of 2π towards [-0.0001, 6.2830853] per component, in double.
Vector3f WrapEulerAnglesToPositive(const Vector3f& euler);

// Ry·Rx·Rz (order 4).
void EulerAnglesToMatrix(const Vector3f& angles, Matrix3x3f& m);
// Order-4 angles of a rotation matrix; false in gimbal lock.
bool MatrixToEulerAngles(const Matrix3x3f& m, Vector3f& angles);
