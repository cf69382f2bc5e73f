#pragma once
// 3x3 float matrix, column-major (element (r, c) at index r + 3c), acting on
// column vectors: in A·B the matrix B acts first. Plain value type, any thread.

#include "Runtime/Core/Math/Vector3f.h"

class Matrix4x4f;

class Matrix3x3f
{
public:
    float m_Data[9];

    Matrix3x3f() : m_Data{} {}
    // Nine floats row by row; stored column-major as always.
    Matrix3x3f(float m00, float m01, float m02, float m10, float m11, float m12, float m20, float m21, float m22)
        : m_Data{m00, m10, m20, m01, m11, m21, m02, m12, m22}
    {
    }
    explicit Matrix3x3f(const Matrix4x4f& m);
    Matrix3x3f& operator=(const Matrix4x4f& m);

    float& Get(int row, int column) { return m_Data[row + column * 3]; }
    const float& Get(int row, int column) const { return m_Data[row + column * 3]; }
    float& operator[](int index) { return m_Data[index]; }
    const float& operator[](int index) const { return m_Data[index]; }
    float* GetPtr() { return m_Data; }
    const float* GetPtr() const { return m_Data; }

    Vector3f GetColumn(int i) const { return Vector3f(m_Data[3 * i], m_Data[3 * i + 1], m_Data[3 * i + 2]); }
    void SetColumn(int i, const Vector3f& v)
    {
        m_Data[3 * i] = v.x;
        m_Data[3 * i + 1] = v.y;
        m_Data[3 * i + 2] = v.z;
    }

    Vector3f MultiplyVector3(const Vector3f& v) const
    {
        return Vector3f(m_Data[0] * v.x + m_Data[3] * v.y + m_Data[6] * v.z,
                        m_Data[1] * v.x + m_Data[4] * v.y + m_Data[7] * v.z,
                        m_Data[2] * v.x + m_Data[5] * v.y + m_Data[8] * v.z);
    }
    Vector3f MultiplyPoint3(const Vector3f& v) const { return MultiplyVector3(v); }
    // Component i is the dot product of v with column i: the inverse for a rotation.
    Vector3f MultiplyVector3Transpose(const Vector3f& v) const
    {
        return Vector3f(Get(0, 0) * v.x + Get(1, 0) * v.y + Get(2, 0) * v.z,
                        Get(0, 1) * v.x + Get(1, 1) * v.y + Get(2, 1) * v.z,
                        Get(0, 2) * v.x + Get(1, 2) * v.y + Get(2, 2) * v.z);
    }
    Vector3f MultiplyPoint3Transpose(const Vector3f& v) const { return MultiplyVector3Transpose(v); }

    Matrix3x3f& SetIdentity();
    Matrix3x3f& SetZero();
    Matrix3x3f& SetBasis(const Vector3f& x, const Vector3f& y, const Vector3f& z);
    Matrix3x3f& SetBasisTransposed(const Vector3f& x, const Vector3f& y, const Vector3f& z);
    Matrix3x3f& SetScale(const Vector3f& s);
    // Rotation that turns the unit vector from into the unit vector to.
    Matrix3x3f& SetFromToRotation(const Vector3f& from, const Vector3f& to);
    // Rotation about a unit axis (not normalised here), angle in radians.
    Matrix3x3f& SetAxisAngle(const Vector3f& axis, float angle);

    Matrix3x3f& operator*=(const Matrix3x3f& b);
    // Uses b's upper-left 3x3.
    Matrix3x3f& operator*=(const Matrix4x4f& b);
    Matrix3x3f& operator*=(float f);
    Matrix3x3f& operator/=(float f);

    // this = this·diag(s).
    Matrix3x3f& Scale(const Vector3f& s);
    Matrix3x3f& Transpose();
    // False, with all nine elements zero, when singular.
    bool Invert();
    void InvertTranspose();

    bool IsIdentity(float tolerance = Vector3f::epsilon) const;
    float GetDeterminant() const;

    static const char* GetTypeString() { return "Matrix3x3f"; }
};

static_assert(sizeof(Matrix3x3f) == 36, "Matrix3x3f is handed around as nine raw floats");

// Gram-Schmidt on the three columns, in place.
void OrthoNormalize(Matrix3x3f& m);
