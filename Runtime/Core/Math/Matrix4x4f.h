#pragma once
// 4x4 float matrix, column-major (element (r, c) at index r + 4c), acting on
// column vectors: in A·B the matrix B acts first. The upper-left 3x3 holds
// rotation and scale, indices 12-14 the translation. Plain value type, any
// thread.

#include "Runtime/Core/Math/Vector3f.h"
#include "Runtime/Core/Math/Vector4f.h"

#include <cstddef>
#include <cstring>

#if defined(__SSE__)
#include <xmmintrin.h>
#endif

class Matrix3x3f;
struct Quaternionf;

class Matrix4x4f
{
public:
    float m_Data[16];

    constexpr Matrix4x4f() : m_Data{} {}
    explicit Matrix4x4f(const float* data);
    explicit Matrix4x4f(const Matrix3x3f& m);
    Matrix4x4f& operator=(const Matrix3x3f& m);

    float& Get(int row, int column) { return m_Data[row + column * 4]; }
    const float& Get(int row, int column) const { return m_Data[row + column * 4]; }
    float& operator[](int index) { return m_Data[index]; }
    const float& operator[](int index) const { return m_Data[index]; }
    float* GetPtr() { return m_Data; }
    const float* GetPtr() const { return m_Data; }

    Vector3f GetAxisX() const { return Vector3f(m_Data[0], m_Data[1], m_Data[2]); }
    Vector3f GetAxisY() const { return Vector3f(m_Data[4], m_Data[5], m_Data[6]); }
    Vector3f GetAxisZ() const { return Vector3f(m_Data[8], m_Data[9], m_Data[10]); }
    Vector3f GetAxis(int i) const { return Vector3f(m_Data[4 * i], m_Data[4 * i + 1], m_Data[4 * i + 2]); }
    void SetAxis(int i, const Vector3f& v)
    {
        m_Data[4 * i] = v.x;
        m_Data[4 * i + 1] = v.y;
        m_Data[4 * i + 2] = v.z;
    }
    void SetAxisX(const Vector3f& v) { SetAxis(0, v); }
    void SetAxisY(const Vector3f& v) { SetAxis(1, v); }
    void SetAxisZ(const Vector3f& v) { SetAxis(2, v); }
    Vector3f GetPosition() const { return Vector3f(m_Data[12], m_Data[13], m_Data[14]); }
    void SetPosition(const Vector3f& v) { SetAxis(3, v); }
    Vector4f GetRow(int i) const { return Vector4f(m_Data[i], m_Data[i + 4], m_Data[i + 8], m_Data[i + 12]); }
    void SetRow(int i, const Vector4f& v)
    {
        m_Data[i] = v.x;
        m_Data[i + 4] = v.y;
        m_Data[i + 8] = v.z;
        m_Data[i + 12] = v.w;
    }
    Vector4f GetColumn(int i) const
    {
        return Vector4f(m_Data[4 * i], m_Data[4 * i + 1], m_Data[4 * i + 2], m_Data[4 * i + 3]);
    }
    void SetColumn(int i, const Vector4f& v)
    {
        m_Data[4 * i] = v.x;
        m_Data[4 * i + 1] = v.y;
        m_Data[4 * i + 2] = v.z;
        m_Data[4 * i + 3] = v.w;
    }
    // Tolerates overlapping storage.
    void Copy(const Matrix4x4f& other);

    // M·(p, 1) without the division by w.
    Vector3f MultiplyPoint3(const Vector3f& p) const
    {
        return Vector3f(m_Data[0] * p.x + m_Data[4] * p.y + m_Data[8] * p.z + m_Data[12],
                        m_Data[1] * p.x + m_Data[5] * p.y + m_Data[9] * p.z + m_Data[13],
                        m_Data[2] * p.x + m_Data[6] * p.y + m_Data[10] * p.z + m_Data[14]);
    }
    void MultiplyPoint3(const Vector3f& p, Vector3f& out) const { out = MultiplyPoint3(p); }
    Vector3f MultiplyVector3(const Vector3f& v) const
    {
        return Vector3f(m_Data[0] * v.x + m_Data[4] * v.y + m_Data[8] * v.z,
                        m_Data[1] * v.x + m_Data[5] * v.y + m_Data[9] * v.z,
                        m_Data[2] * v.x + m_Data[6] * v.y + m_Data[10] * v.z);
    }
    void MultiplyVector3(const Vector3f& v, Vector3f& out) const { out = MultiplyVector3(v); }
    void MultiplyVector4(const Vector4f& v, Vector4f& out) const
    {
        Vector4f r;
        for (int i = 0; i < 4; ++i)
            r[i] = m_Data[i] * v.x + m_Data[4 + i] * v.y + m_Data[8 + i] * v.z + m_Data[12 + i] * v.w;
        out = r;
    }
    // With division by w = row 3 · (p, 1); false, and the zero vector, when
    // |w| is not above 1e-7.
    bool PerspectiveMultiplyPoint3(const Vector3f& p, Vector3f& out) const;
    // The same without the translation column (w = row 3 · (v, 0)).
    bool PerspectiveMultiplyVector3(const Vector3f& v, Vector3f& out) const;
    // The inverse only for a rotation without scale.
    Vector3f InverseMultiplyPoint3Affine(const Vector3f& p) const
    {
        return InverseMultiplyVector3Affine(p - GetPosition());
    }
    Vector3f InverseMultiplyVector3Affine(const Vector3f& v) const
    {
        return Vector3f(m_Data[0] * v.x + m_Data[1] * v.y + m_Data[2] * v.z,
                        m_Data[4] * v.x + m_Data[5] * v.y + m_Data[6] * v.z,
                        m_Data[8] * v.x + m_Data[9] * v.y + m_Data[10] * v.z);
    }

    Matrix4x4f& SetIdentity();
    static Matrix4x4f CreateIdentity();
    Matrix4x4f& SetBasis(const Vector3f& x, const Vector3f& y, const Vector3f& z);
    Matrix4x4f& SetBasisTransposed(const Vector3f& x, const Vector3f& y, const Vector3f& z);
    Matrix4x4f& SetPositionAndOrthoNormalBasis(const Vector3f& pos, const Vector3f& x, const Vector3f& y,
                                               const Vector3f& z);
    Matrix4x4f& SetScale(const Vector3f& s);
    Matrix4x4f& SetTranslate(const Vector3f& t);
    Matrix4x4f& SetTR(const Vector3f& pos, const Quaternionf& q);
    Matrix4x4f& SetTRS(const Vector3f& pos, const Quaternionf& q, const Vector3f& s);
    // The inverse of SetTR for a unit q.
    Matrix4x4f& SetTRInverse(const Vector3f& pos, const Quaternionf& q);
    Matrix4x4f& SetFromToRotation(const Vector3f& from, const Vector3f& to);

    // fovY in degrees.
    Matrix4x4f& SetPerspective(float fovY, float aspect, float zNear, float zFar);
    Matrix4x4f& SetPerspectiveCotan(float cotanHalfFov, float zNear, float zFar);
    Matrix4x4f& SetFrustum(float left, float right, float bottom, float top, float zNear, float zFar);
    // Note the order: top before bottom.
    Matrix4x4f& SetPerspective(float left, float right, float top, float bottom, float zNear, float zFar);
    Matrix4x4f& SetOrtho(float left, float right, float bottom, float top, float zNear, float zFar);

    Matrix4x4f& operator*=(const Matrix4x4f& b);
    // this = this·diag(s, 1).
    Matrix4x4f& Scale(const Vector3f& s);
    // this = this·T(t).
    Matrix4x4f& Translate(const Vector3f& t);
    Matrix4x4f& Transpose();
    // All zeros when singular.
    Matrix4x4f& Invert_Full()
    {
        Matrix4x4f tmp = *this;
        Invert_Full(tmp, *this);
        return *this;
    }
    // General inverse (Gauss-Jordan, partial pivoting); false and all-zero out
    // on an exactly zero pivot.
    static bool Invert_Full(const Matrix4x4f& in, Matrix4x4f& out);
    // Affine inverse; false and all-zero out when det² < 1e-25.
    static bool Invert_General3D(const Matrix4x4f& in, Matrix4x4f& out);

    bool IsPerspective() const;
    bool IsIdentity(float tolerance = Vector3f::epsilon) const;
    float GetDeterminant() const;

    static const char* GetTypeString() { return "Matrix4x4f"; }

    static const Matrix4x4f identity;

private:
    struct IdentityTag
    {
    };
    constexpr explicit Matrix4x4f(IdentityTag) : m_Data{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1} {}
};

// Constant-initialised, so it holds its value before any dynamic initialiser runs.
inline constexpr Matrix4x4f Matrix4x4f::identity{Matrix4x4f::IdentityTag{}};

static_assert(sizeof(Matrix4x4f) == 64, "Matrix4x4f is handed around as sixteen raw floats");

// out = a·b, full 4x4; out may alias a or b. Inline: it is the hot path of
// every transform hierarchy and camera.
inline void MultiplyMatrices4x4(const Matrix4x4f* a, const Matrix4x4f* b, Matrix4x4f* out)
{
    const float* A = a->m_Data;
    const float* B = b->m_Data;
#if defined(__SSE__)
    // Column c of the result is a's columns weighted by column c of b, summed
    // in the scalar order, so the results equal the scalar formula exactly.
    // Everything is read before anything is written.
    const __m128 a0 = _mm_loadu_ps(A), a1 = _mm_loadu_ps(A + 4), a2 = _mm_loadu_ps(A + 8), a3 = _mm_loadu_ps(A + 12);
    __m128 res[4];
    for (int c = 0; c < 4; ++c)
    {
        const __m128 bc = _mm_loadu_ps(B + 4 * c);
        __m128 s = _mm_mul_ps(a0, _mm_shuffle_ps(bc, bc, _MM_SHUFFLE(0, 0, 0, 0)));
        s = _mm_add_ps(s, _mm_mul_ps(a1, _mm_shuffle_ps(bc, bc, _MM_SHUFFLE(1, 1, 1, 1))));
        s = _mm_add_ps(s, _mm_mul_ps(a2, _mm_shuffle_ps(bc, bc, _MM_SHUFFLE(2, 2, 2, 2))));
        s = _mm_add_ps(s, _mm_mul_ps(a3, _mm_shuffle_ps(bc, bc, _MM_SHUFFLE(3, 3, 3, 3))));
        res[c] = s;
    }
    for (int c = 0; c < 4; ++c)
        _mm_storeu_ps(out->m_Data + 4 * c, res[c]);
#else
    float res[16];
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 4; ++r)
            res[r + 4 * c] =
                A[r] * B[4 * c] + A[r + 4] * B[4 * c + 1] + A[r + 8] * B[4 * c + 2] + A[r + 12] * B[4 * c + 3];
    std::memcpy(out->m_Data, res, sizeof(res));
#endif
}
inline void MultiplyMatrices4x4(const Matrix4x4f& a, const Matrix4x4f& b, Matrix4x4f& out)
{
    MultiplyMatrices4x4(&a, &b, &out);
}
// out = a·b for affine matrices; out's bottom row is (0, 0, 0, 1) whatever the inputs hold.
void MultiplyAffineMatrices(const Matrix4x4f& a, const Matrix4x4f& b, Matrix4x4f& out);
inline Matrix4x4f operator*(const Matrix4x4f& a, const Matrix4x4f& b)
{
    Matrix4x4f r;
    MultiplyMatrices4x4(a, b, r);
    return r;
}

bool MatricesNearlyEqual(const Matrix4x4f& a, const Matrix4x4f& b, float tolerance);
float GetXAxisLength(const Matrix4x4f& m);
// 0 no scale, 1 uniform scale, 2 non-uniform scale.
int ClassifyMatrixScale(const Matrix4x4f& m, float tolerance);
bool FloatsApproximatelyEqual(float a, float b);

// Counts of 0 or less do nothing; in and out may be the same array; strides in bytes.
void TransformPoints3x4(const Matrix4x4f& m, const Vector3f* in, Vector3f* out, int count);
void TransformPoints3x4(const Matrix4x4f& m, const Vector3f* in, size_t inStride, Vector3f* out, size_t outStride,
                        int count);
void TransformPoints3x3(const Matrix4x4f& m, const Vector3f* in, Vector3f* out, int count);
void TransformPoints3x3(const Matrix4x4f& m, const Vector3f* in, size_t inStride, Vector3f* out, size_t outStride,
                        int count);
