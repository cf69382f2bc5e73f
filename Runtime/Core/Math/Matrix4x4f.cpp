/*
 * Builds affine transforms and projections, multiplies and inverts them, measures their scale and
 * applies them to arrays of points. The projection builders start from an all-zero matrix and look
 * along negative z, mapping depth to -1 at zNear and +1 at zFar. Two inverses are offered:
 * Invert_Full handles any bottom row, Invert_General3D assumes an affine one. Results are gathered
 * in locals before being stored where input and output may be the same matrix.
 */
#include "Runtime/Core/Math/Matrix4x4f.h"

#include "Runtime/Core/Math/MathConstants.h"
#include "Runtime/Core/Math/Matrix3x3f.h"
#include "Runtime/Core/Math/Quaternionf.h"
#include "Runtime/Core/Math/Rotations.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

// Reads sixteen floats in column-major order; data must not overlap this matrix, since memcpy is
// used.
Matrix4x4f::Matrix4x4f(const float* data)
{
    std::memcpy(m_Data, data, sizeof(m_Data));
}

Matrix4x4f::Matrix4x4f(const Matrix3x3f& m)
{
    *this = m;
}

// Fills the rest from the identity, so a translation held before is lost.
Matrix4x4f& Matrix4x4f::operator=(const Matrix3x3f& m)
{
    for (int c = 0; c < 3; ++c)
    {
        for (int r = 0; r < 3; ++r)
            Get(r, c) = m.Get(r, c);
        Get(3, c) = 0.0f;
    }
    m_Data[12] = m_Data[13] = m_Data[14] = 0.0f;
    m_Data[15] = 1.0f;
    return *this;
}

void Matrix4x4f::Copy(const Matrix4x4f& other)
{
    std::memmove(m_Data, other.m_Data, sizeof(m_Data));
}

Matrix4x4f& Matrix4x4f::SetIdentity()
{
    *this = identity;
    return *this;
}

Matrix4x4f Matrix4x4f::CreateIdentity()
{
    return identity;
}

// The w of 0 on the axes and 1 on the last column makes the matrix affine, with zero translation.
Matrix4x4f& Matrix4x4f::SetBasis(const Vector3f& x, const Vector3f& y, const Vector3f& z)
{
    SetColumn(0, Vector4f(x, 0.0f));
    SetColumn(1, Vector4f(y, 0.0f));
    SetColumn(2, Vector4f(z, 0.0f));
    SetColumn(3, Vector4f(0.0f, 0.0f, 0.0f, 1.0f));
    return *this;
}

// The vectors become rows, which for an orthonormal basis gives the inverse rotation.
Matrix4x4f& Matrix4x4f::SetBasisTransposed(const Vector3f& x, const Vector3f& y, const Vector3f& z)
{
    SetRow(0, Vector4f(x, 0.0f));
    SetRow(1, Vector4f(y, 0.0f));
    SetRow(2, Vector4f(z, 0.0f));
    SetRow(3, Vector4f(0.0f, 0.0f, 0.0f, 1.0f));
    return *this;
}

Matrix4x4f& Matrix4x4f::SetPositionAndOrthoNormalBasis(const Vector3f& pos, const Vector3f& x, const Vector3f& y,
                                                       const Vector3f& z)
{
    // SetBasis clears the translation, so the position has to follow it. The basis is stored as
    // given, without a check that it is orthonormal.
    SetBasis(x, y, z);
    SetPosition(pos);
    return *this;
}

Matrix4x4f& Matrix4x4f::SetScale(const Vector3f& s)
{
    *this = Matrix4x4f();
    m_Data[0] = s.x;
    m_Data[5] = s.y;
    m_Data[10] = s.z;
    m_Data[15] = 1.0f;
    return *this;
}

Matrix4x4f& Matrix4x4f::SetTranslate(const Vector3f& t)
{
    *this = identity;
    SetPosition(t);
    return *this;
}

Matrix4x4f& Matrix4x4f::SetTR(const Vector3f& pos, const Quaternionf& q)
{
    QuaternionToMatrix(q, *this);
    SetPosition(pos);
    return *this;
}

// Scaling the columns of the rotation is a product with diag(s) on the right: a point is scaled
// first, then rotated, then moved by pos.
Matrix4x4f& Matrix4x4f::SetTRS(const Vector3f& pos, const Quaternionf& q, const Vector3f& s)
{
    QuaternionToMatrix(q, *this);
    for (int c = 0; c < 3; ++c)
        for (int r = 0; r < 3; ++r)
            Get(r, c) *= s[c];
    SetPosition(pos);
    return *this;
}

Matrix4x4f& Matrix4x4f::SetTRInverse(const Vector3f& pos, const Quaternionf& q)
{
    // Negating x, y and z gives the conjugate, which for a unit quaternion is the opposite
    // rotation.
    QuaternionToMatrix(Quaternionf(-q.x, -q.y, -q.z, q.w), *this);
    // Undoing p → R·p + pos needs the translation -(Rᵀ·pos), so the inverse rotation must already
    // be in place. With no rotation, pos (5, 0, 0) becomes (-5, 0, 0).
    SetPosition(MultiplyVector3(-pos));
    return *this;
}

Matrix4x4f& Matrix4x4f::SetFromToRotation(const Vector3f& from, const Vector3f& to)
{
    Matrix3x3f m;
    m.SetFromToRotation(from, to);
    *this = m;
    return *this;
}

Matrix4x4f& Matrix4x4f::SetPerspective(float fovY, float aspect, float zNear, float zFar)
{
    // Half the field of view, from degrees to radians: 90 gives π/4 and so a cotangent of 1.
    const float halfAngle = fovY * 0.5f / 360.0f * 2.0f * kPI;
    const float cotangent = std::cos(halfAngle) / std::sin(halfAngle);
    *this = Matrix4x4f();
    Get(0, 0) = cotangent / aspect;
    Get(1, 1) = cotangent;
    // With zNear = 1 and zFar = 3 these two are -2 and -3. A point at z = -1 gets depth -1 with w
    // = 1, and one at z = -3 gets depth 3 with w = 3, which divides to 1. zNear and zFar must
    // differ.
    Get(2, 2) = (zNear + zFar) / (zNear - zFar);
    Get(2, 3) = 2.0f * zNear * zFar / (zNear - zFar);
    // Puts -z into w, so the later division shrinks what is farther away.
    Get(3, 2) = -1.0f;
    return *this;
}

// Uses the same cotangent for both axes, which amounts to an aspect of 1.
Matrix4x4f& Matrix4x4f::SetPerspectiveCotan(float cotangent, float zNear, float zFar)
{
    *this = Matrix4x4f();
    Get(0, 0) = cotangent;
    Get(1, 1) = cotangent;
    Get(2, 2) = (zNear + zFar) / (zNear - zFar);
    Get(2, 3) = 2.0f * zNear * zFar / (zNear - zFar);
    Get(3, 2) = -1.0f;
    return *this;
}

// The four extents are measured on the near plane, and opposite ones must differ. The terms in
// column 2 shift an off-centre window and vanish when left = -right and bottom = -top.
Matrix4x4f& Matrix4x4f::SetFrustum(float left, float right, float bottom, float top, float zNear, float zFar)
{
    *this = Matrix4x4f();
    Get(0, 0) = 2.0f * zNear / (right - left);
    Get(0, 2) = (right + left) / (right - left);
    Get(1, 1) = 2.0f * zNear / (top - bottom);
    Get(1, 2) = (top + bottom) / (top - bottom);
    Get(2, 2) = -(zFar + zNear) / (zFar - zNear);
    Get(2, 3) = -(2.0f * zFar * zNear) / (zFar - zNear);
    Get(3, 2) = -1.0f;
    return *this;
}

// Swaps top and bottom into the order SetFrustum expects; passing them straight through would flip
// the image vertically.
Matrix4x4f& Matrix4x4f::SetPerspective(float left, float right, float top, float bottom, float zNear, float zFar)
{
    return SetFrustum(left, right, bottom, top, zNear, zFar);
}

// Maps the box to -1..1 on each axis with w fixed at 1, so size does not depend on depth. For left
// = 0 and right = 10 the x terms are 0.2 and -1, taking 0 to -1 and 10 to 1.
Matrix4x4f& Matrix4x4f::SetOrtho(float left, float right, float bottom, float top, float zNear, float zFar)
{
    *this = Matrix4x4f();
    Get(0, 0) = 2.0f / (right - left);
    Get(0, 3) = -(right + left) / (right - left);
    Get(1, 1) = 2.0f / (top - bottom);
    Get(1, 3) = -(top + bottom) / (top - bottom);
    Get(2, 2) = -2.0f / (zFar - zNear);
    Get(2, 3) = -(zFar + zNear) / (zFar - zNear);
    Get(3, 3) = 1.0f;
    return *this;
}

Matrix4x4f& Matrix4x4f::operator*=(const Matrix4x4f& b)
{
    MultiplyMatrices4x4(this, &b, this);
    return *this;
}

Matrix4x4f& Matrix4x4f::Scale(const Vector3f& s)
{
    // All four rows are scaled, so this equals the full product for projections too.
    for (int c = 0; c < 3; ++c)
        for (int r = 0; r < 4; ++r)
            Get(r, c) *= s[c];
    return *this;
}

Matrix4x4f& Matrix4x4f::Translate(const Vector3f& t)
{
    // Only column 3 changes, and it is computed from columns 0 to 2, so no temporary is needed.
    // Row 3 is included for matrices with a projective bottom row.
    for (int r = 0; r < 4; ++r)
        Get(r, 3) += Get(r, 0) * t.x + Get(r, 1) * t.y + Get(r, 2) * t.z;
    return *this;
}

Matrix4x4f& Matrix4x4f::Transpose()
{
    for (int r = 0; r < 4; ++r)
        for (int c = r + 1; c < 4; ++c)
            std::swap(Get(r, c), Get(c, r));
    return *this;
}

// Eliminates below the diagonal of [M | I], then substitutes back, leaving the inverse in the
// right half. in is copied before out is written, so both may be the same matrix.
bool Matrix4x4f::Invert_Full(const Matrix4x4f& in, Matrix4x4f& out)
{
    // [M | I], one row of M per row; rows are swapped by pointer.
    float rows[4][8];
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
        {
            rows[r][c] = in.Get(r, c);
            rows[r][c + 4] = r == c ? 1.0f : 0.0f;
        }
    float* r[4] = {rows[0], rows[1], rows[2], rows[3]};

    auto fail = [&out]()
    {
        out = Matrix4x4f();
        return false;
    };

    for (int k = 0; k < 3; ++k)
    {
        // From the bottom upward; only a strictly larger value moves up, so ties keep the upper row.
        for (int i = 3; i > k; --i)
            if (std::fabs(r[i][k]) > std::fabs(r[i - 1][k]))
                std::swap(r[i], r[i - 1]);
        // The pass above has brought the largest remaining entry of column k to row k, so a zero
        // here means the whole rest of the column is zero. The test is exact: a tiny pivot passes
        // and yields very large values.
        if (r[k][k] == 0.0f)
            return fail();

        // Multipliers are kept aside, and the entries below the pivot are left uncleared because
        // nothing reads them again.
        float m[4];
        for (int i = k + 1; i < 4; ++i)
            m[i] = r[i][k] / r[k][k];
        for (int c = k + 1; c < 4; ++c)
        {
            const float s = r[k][c];
            for (int i = k + 1; i < 4; ++i)
                r[i][c] -= m[i] * s;
        }
        // A zero pivot-row entry leaves the column alone, so an infinite or NaN
        // multiplier does not spread into it.
        for (int c = 4; c < 8; ++c)
        {
            const float s = r[k][c];
            if (s != 0.0f)
                for (int i = k + 1; i < 4; ++i)
                    r[i][c] -= m[i] * s;
        }
    }
    // The loop stops at the third pivot, as the last has no rows below it; it still has to be
    // checked before the division.
    if (r[3][3] == 0.0f)
        return fail();

    // Back substitution, last row first.
    float s = 1.0f / r[3][3];
    for (int c = 4; c < 8; ++c)
        r[3][c] *= s;
    // On entering step k, row k + 1 of the right half is final. It is taken out of row k, which is
    // then divided by its pivot, and out of the rows above, so each later step has a single term
    // left to remove.
    for (int k = 2; k >= 0; --k)
    {
        s = 1.0f / r[k][k];
        const float mk = r[k][k + 1];
        for (int c = 4; c < 8; ++c)
            r[k][c] = s * (r[k][c] - r[k + 1][c] * mk);
        for (int i = k - 1; i >= 0; --i)
        {
            const float mi = r[i][k + 1];
            for (int c = 4; c < 8; ++c)
                r[i][c] -= r[k + 1][c] * mi;
        }
    }

    // Reading through the pointers picks up the rows in pivot order, so the swaps need no undoing.
    for (int i = 0; i < 4; ++i)
        for (int c = 0; c < 4; ++c)
            out.Get(i, c) = r[i][c + 4];
    return true;
}

// Never reads the bottom row of in and takes it as (0, 0, 0, 1). The 3x3 part is inverted by
// cofactors and the translation derived from it: a scale of 2 at (4, 0, 0) gives a scale of 0.5 at
// (-2, 0, 0).
bool Matrix4x4f::Invert_General3D(const Matrix4x4f& in, Matrix4x4f& out)
{
    const float m00 = in.Get(0, 0), m01 = in.Get(0, 1), m02 = in.Get(0, 2);
    const float m10 = in.Get(1, 0), m11 = in.Get(1, 1), m12 = in.Get(1, 2);
    const float m20 = in.Get(2, 0), m21 = in.Get(2, 1), m22 = in.Get(2, 2);

    // Positive and negative products summed apart to limit cancellation.
    float pos = 0.0f, neg = 0.0f;
    const float terms[6] = {m00 * m11 * m22,  m01 * m12 * m20,  m02 * m10 * m21,
                            -m02 * m11 * m20, -m01 * m10 * m22, -m00 * m12 * m21};
    for (float t : terms)
    {
        if (t >= 0.0f)
            pos += t;
        else
            neg += t;
    }
    const float det = pos + neg;
    // Rejects determinants below roughly 3.2e-13 in size. A uniform scale of 1e-4 (determinant
    // 1e-12) still passes, one of 1e-5 (1e-15) does not, though Invert_Full might invert it.
    if (double(det) * double(det) < 1e-25)
    {
        out = Matrix4x4f();
        return false;
    }

    const float invDet = 1.0f / det;
    Matrix4x4f r;
    // Each element is the cofactor of the mirrored position, divided by the determinant.
    r.Get(0, 0) = (m11 * m22 - m12 * m21) * invDet;
    r.Get(0, 1) = -(m01 * m22 - m02 * m21) * invDet;
    r.Get(0, 2) = (m01 * m12 - m02 * m11) * invDet;
    r.Get(1, 0) = -(m10 * m22 - m12 * m20) * invDet;
    r.Get(1, 1) = (m00 * m22 - m02 * m20) * invDet;
    r.Get(1, 2) = -(m00 * m12 - m02 * m10) * invDet;
    r.Get(2, 0) = (m10 * m21 - m11 * m20) * invDet;
    r.Get(2, 1) = -(m00 * m21 - m01 * m20) * invDet;
    r.Get(2, 2) = (m00 * m11 - m01 * m10) * invDet;
    // Needs the finished 3x3 part of r. out is assigned only after in has been read for the last
    // time, so they may be the same matrix.
    r.SetPosition(-r.MultiplyVector3(in.GetPosition()));
    r.m_Data[15] = 1.0f;
    out = r;
    return true;
}

bool Matrix4x4f::PerspectiveMultiplyPoint3(const Vector3f& p, Vector3f& out) const
{
    const float w = m_Data[3] * p.x + m_Data[7] * p.y + m_Data[11] * p.z + m_Data[15];
    // The negated comparison also rejects a NaN w. Negative w is accepted, so with a perspective
    // matrix points behind the viewer succeed too.
    if (!(std::fabs(w) > 1.0e-7f))
    {
        out = Vector3f::zero;
        return false;
    }
    out = MultiplyPoint3(p) / w;
    return true;
}

bool Matrix4x4f::PerspectiveMultiplyVector3(const Vector3f& v, Vector3f& out) const
{
    // Without m_Data[15], an affine matrix gives w = 0 for any finite v, and the call returns
    // false.
    const float w = m_Data[3] * v.x + m_Data[7] * v.y + m_Data[11] * v.z;
    if (!(std::fabs(w) > 1.0e-7f))
    {
        out = Vector3f::zero;
        return false;
    }
    out = MultiplyVector3(v) / w;
    return true;
}

// Compares exactly: a bottom row of (0, 0, 0, 2), or one slightly off through rounding, counts as
// perspective.
bool Matrix4x4f::IsPerspective() const
{
    // A NaN compares unequal, so it counts as perspective.
    return !(m_Data[3] == 0.0f && m_Data[7] == 0.0f && m_Data[11] == 0.0f && m_Data[15] == 1.0f);
}

bool Matrix4x4f::IsIdentity(float tolerance) const
{
    return MatricesNearlyEqual(*this, identity, tolerance);
}

float Matrix4x4f::GetDeterminant() const
{
    // The 24 signed products of the permutations, in double.
    static const int kPermutations[24][4] = {
        {0, 1, 2, 3}, {0, 1, 3, 2}, {0, 2, 1, 3}, {0, 2, 3, 1}, {0, 3, 1, 2}, {0, 3, 2, 1}, {1, 0, 2, 3}, {1, 0, 3, 2},
        {1, 2, 0, 3}, {1, 2, 3, 0}, {1, 3, 0, 2}, {1, 3, 2, 0}, {2, 0, 1, 3}, {2, 0, 3, 1}, {2, 1, 0, 3}, {2, 1, 3, 0},
        {2, 3, 0, 1}, {2, 3, 1, 0}, {3, 0, 1, 2}, {3, 0, 2, 1}, {3, 1, 0, 2}, {3, 1, 2, 0}, {3, 2, 0, 1}, {3, 2, 1, 0}};
    // Entry p belongs to permutation p: 1 for an even number of swaps, -1 for an odd one. {0, 1,
    // 3, 2} is one swap from the identity, hence -1. The two tables must stay in step.
    static const int kSigns[24] = {1, -1, -1, 1, 1, -1, -1, 1, 1, -1, -1, 1, 1, -1, -1, 1, 1, -1, -1, 1, 1, -1, -1, 1};
    double det = 0.0;
    for (int p = 0; p < 24; ++p)
    {
        double product = kSigns[p];
        // Takes one element from each row, in the column the permutation names.
        for (int row = 0; row < 4; ++row)
            product *= double(Get(row, kPermutations[p][row]));
        det += product;
    }
    return float(det);
}

void MultiplyAffineMatrices(const Matrix4x4f& a, const Matrix4x4f& b, Matrix4x4f& out)
{
    // Starts at zero and is stored only at the end, so out may be a or b and the first three
    // bottom elements stay 0.
    Matrix4x4f r;
    for (int c = 0; c < 3; ++c)
        for (int row = 0; row < 3; ++row)
            r.Get(row, c) = a.Get(row, 0) * b.Get(0, c) + a.Get(row, 1) * b.Get(1, c) + a.Get(row, 2) * b.Get(2, c);
    for (int row = 0; row < 3; ++row)
        r.Get(row, 3) =
            a.Get(row, 0) * b.Get(0, 3) + a.Get(row, 1) * b.Get(1, 3) + a.Get(row, 2) * b.Get(2, 3) + a.Get(row, 3);
    r.m_Data[15] = 1.0f;
    out = r;
}

bool MatricesNearlyEqual(const Matrix4x4f& a, const Matrix4x4f& b, float tolerance)
{
    // The tolerance is absolute and applies to each element by itself. A NaN gives false, and so
    // do equal infinities, whose difference is NaN.
    for (int i = 0; i < 16; ++i)
        if (!(std::fabs(a[i] - b[i]) <= tolerance))
            return false;
    return true;
}

float GetXAxisLength(const Matrix4x4f& m)
{
    return Magnitude(m.GetAxisX());
}

// Judges by the lengths of the three axes, so mirroring and shear go unnoticed: a scale of (-1, 1,
// 1) counts as 0.
int ClassifyMatrixScale(const Matrix4x4f& m, float tolerance)
{
    const float lx = Magnitude(m.GetAxisX());
    const float ly = Magnitude(m.GetAxisY());
    const float lz = Magnitude(m.GetAxisZ());
    const float lmin = std::min(lx, std::min(ly, lz));
    const float lmax = std::max(lx, std::max(ly, lz));
    const double tol = tolerance;
    // Comes before the ratio test, which unit axes would pass as well.
    if (1.0 - tol <= double(lmin) && double(lmax) <= 1.0 + tol)
        return 0;
    // Keeps the ratio below from dividing by zero.
    if (lmin == 0.0f)
        return 2;
    // Scale (2, 2, 2) has ratio 1 and is uniform; (1, 2, 2) has ratio 2 and, with a small
    // tolerance, falls through to 2.
    if (double(lmax) / double(lmin) < 1.0 + tol)
        return 1;
    return 2;
}

// The fixed limit of 0.00008 rules up to a magnitude of 80, and one millionth of the larger value
// beyond that: about 0.001 is allowed at 1000.
bool FloatsApproximatelyEqual(float a, float b)
{
    const float diff = std::fabs(a - b);
    const float relative = std::max(std::fabs(a), std::fabs(b)) * 0.000001f;
    // NaN in a or b makes diff NaN and the comparison false.
    return diff < std::max(relative, 0.00008f);
}

namespace
{
// kTranslate chooses at compile time between points, which get the translation, and directions,
// which do not. Neither divides by w.
template <bool kTranslate>
void TransformPointsStrided(const Matrix4x4f& m, const Vector3f* in, size_t inStride, Vector3f* out, size_t outStride,
                            int count)
{
    // Byte pointers let a stride step over other data stored between the vectors.
    const char* src = reinterpret_cast<const char*>(in);
    char* dst = reinterpret_cast<char*>(out);
    for (int i = 0; i < count; ++i, src += inStride, dst += outStride)
    {
        // Read whole before writing: in and out may be the same array.
        const Vector3f p = *reinterpret_cast<const Vector3f*>(src);
        *reinterpret_cast<Vector3f*>(dst) = kTranslate ? m.MultiplyPoint3(p) : m.MultiplyVector3(p);
    }
}
} // namespace

void TransformPoints3x4(const Matrix4x4f& m, const Vector3f* in, Vector3f* out, int count)
{
    TransformPointsStrided<true>(m, in, sizeof(Vector3f), out, sizeof(Vector3f), count);
}

// A stride is the distance from the start of one vector to the start of the next, so input and
// output layouts may differ.
void TransformPoints3x4(const Matrix4x4f& m, const Vector3f* in, size_t inStride, Vector3f* out, size_t outStride,
                        int count)
{
    TransformPointsStrided<true>(m, in, inStride, out, outStride, count);
}

// For directions: they are rotated and scaled but not moved, and not normalised afterwards.
void TransformPoints3x3(const Matrix4x4f& m, const Vector3f* in, Vector3f* out, int count)
{
    TransformPointsStrided<false>(m, in, sizeof(Vector3f), out, sizeof(Vector3f), count);
}

void TransformPoints3x3(const Matrix4x4f& m, const Vector3f* in, size_t inStride, Vector3f* out, size_t outStride,
                        int count)
{
    TransformPointsStrided<false>(m, in, inStride, out, outStride, count);
}
