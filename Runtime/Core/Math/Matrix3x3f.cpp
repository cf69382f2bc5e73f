/*
 * Builds 3x3 matrices from bases, scales and rotations, and combines, transposes and inverts them
 * in place. The Set methods overwrite all nine elements and return *this, so calls can be chained.
 * Products run through Multiply3x3, and inversion borrows the 4x4 elimination in
 * Matrix4x4f::Invert_Full. The rotation builders take unit vectors as given and do not normalise
 * them.
 */
#include "Runtime/Core/Math/Matrix3x3f.h"

#include "Runtime/Core/Math/Matrix4x4f.h"
#include "Runtime/Core/Math/VectorInterpolation.h"

#include <cmath>

Matrix3x3f::Matrix3x3f(const Matrix4x4f& m)
{
    *this = m;
}

// Keeps the upper-left 3x3 and drops the translation column and the bottom row.
Matrix3x3f& Matrix3x3f::operator=(const Matrix4x4f& m)
{
    for (int c = 0; c < 3; ++c)
        for (int r = 0; r < 3; ++r)
            Get(r, c) = m.Get(r, c);
    return *this;
}

Matrix3x3f& Matrix3x3f::SetIdentity()
{
    SetZero();
    m_Data[0] = m_Data[4] = m_Data[8] = 1.0f;
    return *this;
}

Matrix3x3f& Matrix3x3f::SetZero()
{
    for (float& f : m_Data)
        f = 0.0f;
    return *this;
}

// The arguments become columns, so the matrix sends (1, 0, 0) to x, (0, 1, 0) to y and (0, 0, 1)
// to z.
Matrix3x3f& Matrix3x3f::SetBasis(const Vector3f& x, const Vector3f& y, const Vector3f& z)
{
    SetColumn(0, x);
    SetColumn(1, y);
    SetColumn(2, z);
    return *this;
}

// The arguments become rows. For an orthonormal basis this is the inverse of what SetBasis builds.
Matrix3x3f& Matrix3x3f::SetBasisTransposed(const Vector3f& x, const Vector3f& y, const Vector3f& z)
{
    const Vector3f rows[3] = {x, y, z};
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            Get(r, c) = rows[r][c];
    return *this;
}

Matrix3x3f& Matrix3x3f::SetScale(const Vector3f& s)
{
    SetZero();
    m_Data[0] = s.x;
    m_Data[4] = s.y;
    m_Data[8] = s.z;
    return *this;
}

Matrix3x3f& Matrix3x3f::SetFromToRotation(const Vector3f& from, const Vector3f& to)
{
    // Cosine of the angle between the two, provided both have length 1.
    const float e = Dot(from, to);
    if (double(e) > 0.999999)
        return SetIdentity();

    if (double(e) < -0.999999)
    {
        // Opposite vectors: any axis perpendicular to from will do.
        Vector3f left(0.0f, from.z, -from.y);
        // left has squared length y² + z² of from, which vanishes when from lies along x; the
        // second candidate is then long enough to normalise.
        if (double(Dot(left, left)) < 0.000001)
            left = Vector3f(-from.z, 0.0f, from.x);
        left = Normalize(left);
        const Vector3f up = Cross(left, from);
        // With from, up and left mutually perpendicular, this keeps up and negates the other two:
        // a half turn about up.
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j)
                Get(i, j) = -from[i] * from[j] + up[i] * up[j] - left[i] * left[j];
        return *this;
    }

    // For unit vectors Dot(v, v) is 1 - e², so h equals 1 / (1 + e). The early returns keep v away
    // from zero length, where h would be 0/0. From x to y: e = 0, v = (0, 0, 1), h = 1, giving
    // Get(1, 0) = 1 and Get(0, 1) = -1.
    const Vector3f v = Cross(from, to);
    const float h = (1.0f - e) / Dot(v, v);
    Get(0, 0) = e + h * v.x * v.x;
    Get(1, 1) = e + h * v.y * v.y;
    Get(2, 2) = e + h * v.z * v.z;
    Get(0, 1) = h * v.x * v.y - v.z;
    Get(1, 0) = h * v.x * v.y + v.z;
    Get(0, 2) = h * v.x * v.z + v.y;
    Get(2, 0) = h * v.x * v.z - v.y;
    Get(1, 2) = h * v.y * v.z - v.x;
    Get(2, 1) = h * v.y * v.z + v.x;
    return *this;
}

// Rodrigues' formula: the terms with k are symmetric, those with s change sign across the
// diagonal. A positive angle about z turns x towards y.
Matrix3x3f& Matrix3x3f::SetAxisAngle(const Vector3f& n, float angle)
{
    const float c = std::cos(angle);
    const float s = std::sin(angle);
    const float k = 1.0f - c;
    Get(0, 0) = n.x * n.x * k + c;
    Get(1, 1) = n.y * n.y * k + c;
    Get(2, 2) = n.z * n.z * k + c;
    Get(1, 0) = k * n.x * n.y + n.z * s;
    Get(0, 1) = k * n.x * n.y - n.z * s;
    Get(2, 0) = k * n.x * n.z - n.y * s;
    Get(0, 2) = k * n.x * n.z + n.y * s;
    Get(2, 1) = k * n.y * n.z + n.x * s;
    Get(1, 2) = k * n.y * n.z - n.x * s;
    return *this;
}

namespace
{
void Multiply3x3(const float* a, const float* b, float* out)
{
    // Written through a temporary, so out may alias a or b.
    float r[9];
    // Element (row, c) is row of a times column c of b, with both stepping through column-major
    // storage.
    for (int c = 0; c < 3; ++c)
        for (int row = 0; row < 3; ++row)
            r[row + 3 * c] = a[row] * b[3 * c] + a[row + 3] * b[3 * c + 1] + a[row + 6] * b[3 * c + 2];
    for (int i = 0; i < 9; ++i)
        out[i] = r[i];
}
} // namespace

Matrix3x3f& Matrix3x3f::operator*=(const Matrix3x3f& b)
{
    Multiply3x3(m_Data, b.m_Data, m_Data);
    return *this;
}

// Only the 3x3 part takes part, so a translation in b has no effect.
Matrix3x3f& Matrix3x3f::operator*=(const Matrix4x4f& b)
{
    const Matrix3x3f b3(b);
    return *this *= b3;
}

Matrix3x3f& Matrix3x3f::operator*=(float f)
{
    for (float& e : m_Data)
        e *= f;
    return *this;
}

// One division and nine multiplications; the last bit may differ from dividing each element.
Matrix3x3f& Matrix3x3f::operator/=(float f)
{
    return *this *= 1.0f / f;
}

Matrix3x3f& Matrix3x3f::Scale(const Vector3f& s)
{
    for (int c = 0; c < 3; ++c)
        for (int r = 0; r < 3; ++r)
            Get(r, c) *= s[c];
    return *this;
}

Matrix3x3f& Matrix3x3f::Transpose()
{
    // c starts past the diagonal so that each pair is swapped once; a full loop would swap it
    // back.
    for (int r = 0; r < 3; ++r)
        for (int c = r + 1; c < 3; ++c)
        {
            float t = Get(r, c);
            Get(r, c) = Get(c, r);
            Get(c, r) = t;
        }
    return *this;
}

bool Matrix3x3f::Invert()
{
    // Widening adds an identity row and column, so the upper-left 3x3 of the 4x4 inverse is the
    // inverse wanted here. On failure inv is all zeros and these are copied back.
    Matrix4x4f m(*this);
    Matrix4x4f inv;
    const bool ok = Matrix4x4f::Invert_Full(m, inv);
    *this = inv;
    return ok;
}

// The result of Invert is not passed on: a singular matrix simply ends up all zeros.
void Matrix3x3f::InvertTranspose()
{
    Invert();
    Transpose();
}

bool Matrix3x3f::IsIdentity(float tolerance) const
{
    for (int c = 0; c < 3; ++c)
        for (int r = 0; r < 3; ++r)
        {
            const float expected = r == c ? 1.0f : 0.0f;
            // Written as a negated <= so that a NaN element gives false.
            if (!(std::fabs(Get(r, c) - expected) <= tolerance))
                return false;
        }
    return true;
}

float Matrix3x3f::GetDeterminant() const
{
    // Rule of Sarrus: three products along the falling diagonals minus three along the rising
    // ones, all in float.
    const Matrix3x3f& m = *this;
    return m.Get(0, 0) * m.Get(1, 1) * m.Get(2, 2) + m.Get(0, 1) * m.Get(1, 2) * m.Get(2, 0) +
           m.Get(0, 2) * m.Get(1, 0) * m.Get(2, 1) - m.Get(0, 2) * m.Get(1, 1) * m.Get(2, 0) -
           m.Get(0, 1) * m.Get(1, 0) * m.Get(2, 2) - m.Get(0, 0) * m.Get(1, 2) * m.Get(2, 1);
}

// Works on copies of the columns and writes them back together, using the three-vector overload.
void OrthoNormalize(Matrix3x3f& m)
{
    Vector3f x = m.GetColumn(0), y = m.GetColumn(1), z = m.GetColumn(2);
    OrthoNormalize(x, y, z);
    m.SetBasis(x, y, z);
}
