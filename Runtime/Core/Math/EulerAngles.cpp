/*
 * Converts between Euler angles, quaternions and rotation matrices. The quaternion routes handle
 * six axis orders, while the matrix routes handle only the default one, where z is applied first,
 * then x, then y. Both ways back to angles take the middle angle from an arc sine and the outer
 * two from arc tangents, with a separate branch near gimbal lock, and finish in
 * WrapEulerAnglesToPositive. No state is kept between calls.
 */
#include "Runtime/Core/Math/EulerAngles.h"

#include "Runtime/Core/Math/MathConstants.h"
#include "Runtime/Core/Math/Matrix3x3f.h"
#include "Runtime/Core/Math/Rotations.h"

#include <algorithm>
#include <cmath>

void EulerToQuaternion(Quaternionf& out, const Vector3f& euler, math::RotationOrder order)
{
    // A quaternion holds the sine and cosine of half the rotation angle, hence the halving.
    const float hx = euler.x * 0.5f, hy = euler.y * 0.5f, hz = euler.z * 0.5f;
    const Quaternionf qx(std::sin(hx), 0.0f, 0.0f, std::cos(hx));
    const Quaternionf qy(0.0f, std::sin(hy), 0.0f, std::cos(hy));
    const Quaternionf qz(0.0f, 0.0f, std::sin(hz), std::cos(hz));
    // Last-applied times middle first, then times the first-applied rotation.
    switch (order)
    {
    case math::kOrderXYZ:
        out = (qz * qy) * qx;
        break;
    case math::kOrderXZY:
        out = (qy * qz) * qx;
        break;
    case math::kOrderYZX:
        out = (qx * qz) * qy;
        break;
    case math::kOrderYXZ:
        out = (qz * qx) * qy;
        break;
    case math::kOrderZXY:
        out = (qy * qx) * qz;
        break;
    case math::kOrderZYX:
        out = (qx * qy) * qz;
        break;
    default:
        break;
    }
}

Vector3f WrapEulerAnglesToPositive(const Vector3f& euler)
{
    // Adding in double rounds only once, when the result is stored back as float.
    const double kTwoPi = double(kTwoPI);
    Vector3f r = euler;
    for (int i = 0; i < 3; ++i)
    {
        // The small margin keeps a zero that rounding made slightly negative from jumping to
        // almost a full turn: -0.00005 stays, while -0.0002 becomes about 6.28299.
        if (r[i] < -0.0001f)
            r[i] = float(double(r[i]) + kTwoPi);
        else if (r[i] > 6.2830853f)
            r[i] = float(double(r[i]) - kTwoPi);
    }
    return r;
}

namespace
{
// Rounding can push a sine slightly past 1 in size, where the arc sine would return NaN.
float ClampedAsin(float v)
{
    return std::asin(std::clamp(v, -1.0f, 1.0f));
}
} // namespace

// Expects a unit quaternion, since s is compared with a fixed limit. In each case s is half of the
// matrix entry that holds plus or minus the sine of the middle angle. Away from gimbal lock the
// outer angles come from pairs of entries sharing the middle angle's cosine as a factor, which
// cancels in the arc tangent.
Vector3f QuaternionToEuler(const Quaternionf& q, math::RotationOrder order)
{
    const float x = q.x, y = q.y, z = q.z, w = q.w;
    const float xx = x * x, yy = y * y, zz = z * z, ww = w * w;
    const float wx = w * x, wy = w * y, wz = w * z;
    const float xy = x * y, xz = x * z, yz = y * z;
    // Half of 0.999998, so the lock branch starts about 0.002 radians from a quarter turn, where
    // that shared cosine is too close to zero to give reliable angles.
    const float kGimbal = 0.499999f;

    Vector3f e;
    switch (order)
    {
    case math::kOrderXYZ:
    {
        const float s = xz - wy;
        e.y = -ClampedAsin(2.0f * s);
        if (kGimbal > std::fabs(s))
        {
            e.x = std::atan2(2.0f * (yz + wx), ww - xx - yy + zz);
            e.z = std::atan2(2.0f * (xy + wz), ww + xx - yy - zz);
        }
        else
        {
            // In lock the outer axes line up and only their combined turn is defined. Each case
            // sets the first-applied angle to zero and gives the whole turn to the last-applied
            // one.
            e.x = 0.0f;
            // Near lock (xz - wy) approaches plus or minus 0.5 and its products dominate. Its sign
            // flips both arguments together, so one formula serves both quarter turns.
            e.z = std::atan2((wy + xz) * (yz + wx) + (wx - yz) * (xz - wy),
                             (wx - yz) * (yz + wx) - (wy + xz) * (xz - wy));
        }
        break;
    }
    case math::kOrderXZY:
    {
        const float s = wz + xy;
        e.z = ClampedAsin(2.0f * s);
        if (kGimbal > std::fabs(s))
        {
            e.x = std::atan2(2.0f * (wx - yz), ww - xx + yy - zz);
            e.y = std::atan2(2.0f * (wy - xz), ww + xx - yy - zz);
        }
        else
        {
            e.x = 0.0f;
            e.y = std::atan2((xy - wz) * (wx - yz) + (yz + wx) * (wz + xy),
                             (yz + wx) * (wx - yz) - (xy - wz) * (wz + xy));
        }
        break;
    }
    case math::kOrderYZX:
    {
        const float s = xy - wz;
        e.z = -ClampedAsin(2.0f * s);
        if (kGimbal > std::fabs(s))
        {
            e.x = std::atan2(2.0f * (yz + wx), ww - xx + yy - zz);
            e.y = std::atan2(2.0f * (wy + xz), ww + xx - yy - zz);
        }
        else
        {
            e.y = 0.0f;
            e.x = std::atan2((wz + xy) * (wy + xz) + (wy - xz) * (xy - wz),
                             (wy - xz) * (wy + xz) - (wz + xy) * (xy - wz));
        }
        break;
    }
    case math::kOrderYXZ:
    {
        const float s = yz + wx;
        e.x = ClampedAsin(2.0f * s);
        if (kGimbal > std::fabs(s))
        {
            e.y = std::atan2(2.0f * (wy - xz), ww - xx - yy + zz);
            e.z = std::atan2(2.0f * (wz - xy), ww - xx + yy - zz);
        }
        else
        {
            e.y = 0.0f;
            e.z = std::atan2((yz - wx) * (wy - xz) + (wy + xz) * (yz + wx),
                             (wy + xz) * (wy - xz) - (yz - wx) * (yz + wx));
        }
        break;
    }
    case math::kOrderZXY:
    {
        const float s = yz - wx;
        e.x = -ClampedAsin(2.0f * s);
        if (kGimbal > std::fabs(s))
        {
            e.y = std::atan2(2.0f * (wy + xz), ww - xx - yy + zz);
            e.z = std::atan2(2.0f * (wz + xy), ww - xx + yy - zz);
        }
        else
        {
            // With x at a quarter turn only y - z is defined, and at minus a quarter turn only y +
            // z. Angles y = 0.3 and z = 0.4 thus come back as y = -0.1, before wrapping, or as y =
            // 0.7.
            e.z = 0.0f;
            e.y = std::atan2((xy - wz) * (wx - yz) + (yz + wx) * (wz + xy),
                             (yz + wx) * (wx - yz) - (xy - wz) * (wz + xy));
        }
        break;
    }
    case math::kOrderZYX:
    {
        const float s = wy + xz;
        e.y = ClampedAsin(2.0f * s);
        if (kGimbal > std::fabs(s))
        {
            e.x = std::atan2(2.0f * (wx - yz), ww - xx - yy + zz);
            e.z = std::atan2(2.0f * (wz - xy), ww + xx - yy - zz);
        }
        else
        {
            e.z = 0.0f;
            e.x = std::atan2((xz - wy) * (wz - xy) + (wz + xy) * (wy + xz),
                             (wz + xy) * (wz - xy) - (xz - wy) * (wy + xz));
        }
        break;
    }
    default:
        return Vector3f::zero;
    }
    // Arc sine and arc tangent stay within half a turn of zero, so one wrapping step is enough.
    return WrapEulerAnglesToPositive(e);
}

void EulerAnglesToMatrix(const Vector3f& v, Matrix3x3f& m)
{
    const float cx = std::cos(v.x), sx = std::sin(v.x);
    const float cy = std::cos(v.y), sy = std::sin(v.y);
    const float cz = std::cos(v.z), sz = std::sin(v.z);
    m.Get(0, 0) = cy * cz + sy * sx * sz;
    m.Get(0, 1) = sy * sx * cz - cy * sz;
    m.Get(0, 2) = sy * cx;
    m.Get(1, 0) = cx * sz;
    m.Get(1, 1) = cx * cz;
    // This entry depends on x alone, which is why MatrixToEulerAngles reads x from it and tests it
    // for lock.
    m.Get(1, 2) = -sx;
    m.Get(2, 0) = cy * sx * sz - sy * cz;
    m.Get(2, 1) = sy * sz + cy * sx * cz;
    m.Get(2, 2) = cy * cx;
}

// Fills v on every path; false means z was set to zero and y carries the combined turn.
bool MatrixToEulerAngles(const Matrix3x3f& m, Vector3f& v)
{
    const float m12 = m.Get(1, 2);
    // The limit is wider than in QuaternionToEuler: within about 2.6 degrees of a quarter turn, x
    // is snapped to it.
    if (m12 < 0.999f && m12 > -0.999f)
    {
        v.x = std::asin(-m12);
        // Both entries carry the cosine of x, positive here, so it cancels without changing the
        // quadrant.
        v.y = std::atan2(m.Get(0, 2), m.Get(2, 2));
        v.z = std::atan2(m.Get(1, 0), m.Get(1, 1));
        v = WrapEulerAnglesToPositive(v);
        return true;
    }
    if (m12 <= -0.999f)
    {
        v.x = kHalfPI;
        // With the sine of x at 1, these entries reduce to the sine and cosine of y - z.
        v.y = std::atan2(m.Get(0, 1), m.Get(0, 0));
        v.z = 0.0f;
        v = WrapEulerAnglesToPositive(v);
        return false;
    }
    // m12 >= 0.999, or NaN, which fails both tests above.
    v.x = -kHalfPI;
    // With the sine of x at -1, entry (0, 1) is minus the sine of y + z, hence the negation.
    v.y = std::atan2(-m.Get(0, 1), m.Get(0, 0));
    v.z = 0.0f;
    v = WrapEulerAnglesToPositive(v);
    return false;
}

Vector3f QuaternionToEulerOld(const Quaternionf& q)
{
    Matrix3x3f m;
    QuaternionToMatrix(q, m);
    Vector3f v;
    // The result flag can be dropped because v is filled in gimbal lock too.
    MatrixToEulerAngles(m, v);
    return v;
}
