/*
 * Converts between quaternions and matrices and builds the from-to and look rotations on top of
 * that. Both of those first produce a 3x3 matrix and then go through MatrixToQuaternion, so its
 * normalisation covers them too. The 4x4 overloads delegate to the 3x3 ones.
 */
#include "Runtime/Core/Math/Rotations.h"

#include "Runtime/Core/Math/Matrix3x3f.h"
#include "Runtime/Core/Math/Matrix4x4f.h"

#include <cmath>

void QuaternionToMatrix(const Quaternionf& q, Matrix3x3f& m)
{
    // The doubled components save repeated multiplications. For a quarter turn about z, z * z2 is
    // 1, so m(0, 0) is 0 and m(1, 0) is 1: x goes to y.
    const float x2 = q.x * 2.0f, y2 = q.y * 2.0f, z2 = q.z * 2.0f;
    m.Get(0, 0) = 1.0f - (q.y * y2 + q.z * z2);
    m.Get(1, 0) = q.x * y2 + q.w * z2;
    m.Get(2, 0) = q.x * z2 - q.w * y2;
    m.Get(0, 1) = q.x * y2 - q.w * z2;
    m.Get(1, 1) = 1.0f - (q.x * x2 + q.z * z2);
    m.Get(2, 1) = q.y * z2 + q.w * x2;
    m.Get(0, 2) = q.x * z2 + q.w * y2;
    m.Get(1, 2) = q.y * z2 - q.w * x2;
    m.Get(2, 2) = 1.0f - (q.x * x2 + q.y * y2);
}

void QuaternionToMatrix(const Quaternionf& q, Matrix4x4f& m)
{
    Matrix3x3f r;
    QuaternionToMatrix(q, r);
    m = r;
}

void MatrixToQuaternion(const Matrix3x3f& m, Quaternionf& q)
{
    const float trace = m.Get(0, 0) + m.Get(1, 1) + m.Get(2, 2);
    // For a rotation the trace is 4w² - 1, so this branch means |w| > 0.5 and the division by s
    // below is well conditioned.
    if (trace > 0.0f)
    {
        float s = std::sqrt(trace + 1.0f);
        q.w = s * 0.5f;
        float k = 0.5f / s;
        q.x = (m.Get(2, 1) - m.Get(1, 2)) * k;
        q.y = (m.Get(0, 2) - m.Get(2, 0)) * k;
        q.z = (m.Get(1, 0) - m.Get(0, 1)) * k;
    }
    else
    {
        // Largest diagonal element; strict comparisons keep the lower index on ties.
        int i = m.Get(1, 1) > m.Get(0, 0) ? 1 : 0;
        if (m.Get(2, 2) > m.Get(i, i))
            i = 2;
        // The cyclic order i, j, k keeps the sign of the w difference right for each choice of i.
        const int j = (i + 1) % 3;
        const int k = (j + 1) % 3;
        // The radicand is 4 * q[i]², and the largest diagonal element belongs to the largest of x,
        // y, z. For the diagonal (1, -1, -1), s is 2 and q.x becomes 1.
        float s = std::sqrt(m.Get(i, i) - m.Get(j, j) - m.Get(k, k) + 1.0f);
        q[i] = s * 0.5f;
        float h = 0.5f / s;
        q.w = (m.Get(k, j) - m.Get(j, k)) * h;
        q[j] = (m.Get(j, i) + m.Get(i, j)) * h;
        q[k] = (m.Get(k, i) + m.Get(i, k)) * h;
    }
    // Removes the scale error left by rounding or by a matrix that is not quite orthonormal.
    q = Normalize(q);
}

void MatrixToQuaternion(const Matrix4x4f& m, Quaternionf& q)
{
    MatrixToQuaternion(Matrix3x3f(m), q);
}

Quaternionf FromToRotationQuaternion(const Vector3f& from, const Vector3f& to)
{
    const float fromLength = Magnitude(from);
    const float toLength = Magnitude(to);
    if (fromLength < Vector3f::epsilon || toLength < Vector3f::epsilon)
        return Quaternionf::identity();
    Matrix3x3f m;
    m.SetFromToRotation(from / fromLength, to / toLength);
    Quaternionf q;
    MatrixToQuaternion(m, q);
    return q;
}

bool LookRotationToMatrix(const Vector3f& view, const Vector3f& up, Matrix3x3f& out)
{
    const float viewLength = Magnitude(view);
    if (viewLength < 0.00001f)
    {
        out.SetIdentity();
        return false;
    }
    const Vector3f z = view / viewLength;

    // The length is |up| times the sine of the angle to view, so a zero up vector fails the test
    // below just as a parallel one does.
    Vector3f x = Cross(up, z);
    const float xLength = Magnitude(x);
    if (xLength < 0.00001f)
    {
        out.SetIdentity();
        return false;
    }
    x /= xLength;

    // z and x are already unit length and perpendicular, so y needs no normalising, only the check
    // that follows.
    const Vector3f y = Cross(z, x);
    if (std::fabs(SqrMagnitude(y) - 1.0f) > 0.000001f)
        return false;

    out.SetBasis(x, y, z);
    return true;
}

bool LookRotationToQuaternion(const Vector3f& view, const Vector3f& up, Quaternionf& q)
{
    Matrix3x3f m;
    if (!LookRotationToMatrix(view, up, m))
        return false;
    MatrixToQuaternion(m, q);
    return true;
}
