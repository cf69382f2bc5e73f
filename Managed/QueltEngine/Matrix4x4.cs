// A 4x4 matrix. Its fields lie exactly as the engine's own type does: native code reads
// and writes them in place.
using System;
using System.Globalization;
using System.Runtime.CompilerServices;
using System.Runtime.InteropServices;
using System.Text;

namespace QueltEngine
{
    // Column by column: mRC is row R, column C.
    [StructLayout(LayoutKind.Sequential)]
    public partial struct Matrix4x4
    {
        public float m00, m10, m20, m30;
        public float m01, m11, m21, m31;
        public float m02, m12, m22, m32;
        public float m03, m13, m23, m33;

        public static Matrix4x4 identity
        {
            get {
                Matrix4x4 m = new Matrix4x4();
                m.m00 = 1;
                m.m11 = 1;
                m.m22 = 1;
                m.m33 = 1;
                return m;
            }
        }

        public static Matrix4x4 zero
        {
            get { return new Matrix4x4(); }
        }

        // The flat index runs down the columns: row + column * 4.
        public float this[int row, int column]
        {
            get { return this[FlatIndex(row, column)]; }
            set { this[FlatIndex(row, column)] = value; }
        }

        public float this[int index]
        {
            get
            {
                switch (index)
                {
                case 0:
                    return m00;
                case 1:
                    return m10;
                case 2:
                    return m20;
                case 3:
                    return m30;
                case 4:
                    return m01;
                case 5:
                    return m11;
                case 6:
                    return m21;
                case 7:
                    return m31;
                case 8:
                    return m02;
                case 9:
                    return m12;
                case 10:
                    return m22;
                case 11:
                    return m32;
                case 12:
                    return m03;
                case 13:
                    return m13;
                case 14:
                    return m23;
                case 15:
                    return m33;
                default:
                    throw IndexError(index);
                }
            }
            set
            {
                switch (index)
                {
                case 0:
                    m00 = value;
                    break;
                case 1:
                    m10 = value;
                    break;
                case 2:
                    m20 = value;
                    break;
                case 3:
                    m30 = value;
                    break;
                case 4:
                    m01 = value;
                    break;
                case 5:
                    m11 = value;
                    break;
                case 6:
                    m21 = value;
                    break;
                case 7:
                    m31 = value;
                    break;
                case 8:
                    m02 = value;
                    break;
                case 9:
                    m12 = value;
                    break;
                case 10:
                    m22 = value;
                    break;
                case 11:
                    m32 = value;
                    break;
                case 12:
                    m03 = value;
                    break;
                case 13:
                    m13 = value;
                    break;
                case 14:
                    m23 = value;
                    break;
                case 15:
                    m33 = value;
                    break;
                default:
                    throw IndexError(index);
                }
            }
        }

        // A row or column outside 0..3 must not wrap into a neighbouring column.
        static int FlatIndex(int row, int column)
        {
            int index = row + column * 4;
            if (row < 0 || row > 3 || column < 0 || column > 3)
                throw IndexError(index);
            return index;
        }

        static IndexOutOfRangeException IndexError(int index)
        {
            return new IndexOutOfRangeException("Invalid Matrix4x4 index: " +
                                                index.ToString(CultureInfo.InvariantCulture));
        }

        public Vector4 GetColumn(int index)
        {
            return new Vector4(this[0, index], this[1, index], this[2, index], this[3, index]);
        }
        public Vector4 GetRow(int index)
        {
            return new Vector4(this[index, 0], this[index, 1], this[index, 2], this[index, 3]);
        }
        public void SetColumn(int index, Vector4 column)
        {
            this[0, index] = column.x;
            this[1, index] = column.y;
            this[2, index] = column.z;
            this[3, index] = column.w;
        }
        public void SetRow(int index, Vector4 row)
        {
            this[index, 0] = row.x;
            this[index, 1] = row.y;
            this[index, 2] = row.z;
            this[index, 3] = row.w;
        }

        [MethodImpl(MethodImplOptions.AggressiveInlining)]
        public static Matrix4x4 operator *(Matrix4x4 lhs, Matrix4x4 rhs)
        {
            Matrix4x4 r;
            r.m00 = lhs.m00 * rhs.m00 + lhs.m01 * rhs.m10 + lhs.m02 * rhs.m20 + lhs.m03 * rhs.m30;
            r.m01 = lhs.m00 * rhs.m01 + lhs.m01 * rhs.m11 + lhs.m02 * rhs.m21 + lhs.m03 * rhs.m31;
            r.m02 = lhs.m00 * rhs.m02 + lhs.m01 * rhs.m12 + lhs.m02 * rhs.m22 + lhs.m03 * rhs.m32;
            r.m03 = lhs.m00 * rhs.m03 + lhs.m01 * rhs.m13 + lhs.m02 * rhs.m23 + lhs.m03 * rhs.m33;
            r.m10 = lhs.m10 * rhs.m00 + lhs.m11 * rhs.m10 + lhs.m12 * rhs.m20 + lhs.m13 * rhs.m30;
            r.m11 = lhs.m10 * rhs.m01 + lhs.m11 * rhs.m11 + lhs.m12 * rhs.m21 + lhs.m13 * rhs.m31;
            r.m12 = lhs.m10 * rhs.m02 + lhs.m11 * rhs.m12 + lhs.m12 * rhs.m22 + lhs.m13 * rhs.m32;
            r.m13 = lhs.m10 * rhs.m03 + lhs.m11 * rhs.m13 + lhs.m12 * rhs.m23 + lhs.m13 * rhs.m33;
            r.m20 = lhs.m20 * rhs.m00 + lhs.m21 * rhs.m10 + lhs.m22 * rhs.m20 + lhs.m23 * rhs.m30;
            r.m21 = lhs.m20 * rhs.m01 + lhs.m21 * rhs.m11 + lhs.m22 * rhs.m21 + lhs.m23 * rhs.m31;
            r.m22 = lhs.m20 * rhs.m02 + lhs.m21 * rhs.m12 + lhs.m22 * rhs.m22 + lhs.m23 * rhs.m32;
            r.m23 = lhs.m20 * rhs.m03 + lhs.m21 * rhs.m13 + lhs.m22 * rhs.m23 + lhs.m23 * rhs.m33;
            r.m30 = lhs.m30 * rhs.m00 + lhs.m31 * rhs.m10 + lhs.m32 * rhs.m20 + lhs.m33 * rhs.m30;
            r.m31 = lhs.m30 * rhs.m01 + lhs.m31 * rhs.m11 + lhs.m32 * rhs.m21 + lhs.m33 * rhs.m31;
            r.m32 = lhs.m30 * rhs.m02 + lhs.m31 * rhs.m12 + lhs.m32 * rhs.m22 + lhs.m33 * rhs.m32;
            r.m33 = lhs.m30 * rhs.m03 + lhs.m31 * rhs.m13 + lhs.m32 * rhs.m23 + lhs.m33 * rhs.m33;
            return r;
        }

        [MethodImpl(MethodImplOptions.AggressiveInlining)]
        public static Vector4 operator *(Matrix4x4 lhs, Vector4 v)
        {
            return new Vector4(lhs.m00 * v.x + lhs.m01 * v.y + lhs.m02 * v.z + lhs.m03 * v.w,
                               lhs.m10 * v.x + lhs.m11 * v.y + lhs.m12 * v.z + lhs.m13 * v.w,
                               lhs.m20 * v.x + lhs.m21 * v.y + lhs.m22 * v.z + lhs.m23 * v.w,
                               lhs.m30 * v.x + lhs.m31 * v.y + lhs.m32 * v.z + lhs.m33 * v.w);
        }

        // A point through the full matrix, projection included: divided by the resulting w.
        public Vector3 MultiplyPoint(Vector3 point)
        {
            float px = m00 * point.x + m01 * point.y + m02 * point.z + m03;
            float py = m10 * point.x + m11 * point.y + m12 * point.z + m13;
            float pz = m20 * point.x + m21 * point.y + m22 * point.z + m23;
            float pw = m30 * point.x + m31 * point.y + m32 * point.z + m33;
            float inv = 1f / pw;
            return new Vector3(px * inv, py * inv, pz * inv);
        }

        // A point through an affine matrix: the bottom row is taken as (0, 0, 0, 1).
        public Vector3 MultiplyPoint3x4(Vector3 point)
        {
            return new Vector3(m00 * point.x + m01 * point.y + m02 * point.z + m03,
                               m10 * point.x + m11 * point.y + m12 * point.z + m13,
                               m20 * point.x + m21 * point.y + m22 * point.z + m23);
        }

        // A direction: the translation does not apply.
        public Vector3 MultiplyVector(Vector3 vector)
        {
            return new Vector3(m00 * vector.x + m01 * vector.y + m02 * vector.z,
                               m10 * vector.x + m11 * vector.y + m12 * vector.z,
                               m20 * vector.x + m21 * vector.y + m22 * vector.z);
        }

        public void SetTRS(Vector3 pos, Quaternion q, Vector3 s) { this = TRS(pos, q, s); }

        public static Matrix4x4 Scale(Vector3 vector)
        {
            Matrix4x4 m = new Matrix4x4();
            m.m00 = vector.x;
            m.m11 = vector.y;
            m.m22 = vector.z;
            m.m33 = 1f;
            return m;
        }

        public static Matrix4x4 Translate(Vector3 vector)
        {
            Matrix4x4 m = identity;
            m.m03 = vector.x;
            m.m13 = vector.y;
            m.m23 = vector.z;
            return m;
        }

        // The rotation matrix of a unit quaternion.
        public static Matrix4x4 Rotate(Quaternion q)
        {
            float x2 = q.x * 2f, y2 = q.y * 2f, z2 = q.z * 2f;
            float xx = q.x * x2, yy = q.y * y2, zz = q.z * z2;
            float xy = q.x * y2, xz = q.x * z2, yz = q.y * z2;
            float wx = q.w * x2, wy = q.w * y2, wz = q.w * z2;
            Matrix4x4 m;
            m.m00 = 1f - (yy + zz);
            m.m10 = xy + wz;
            m.m20 = xz - wy;
            m.m30 = 0f;
            m.m01 = xy - wz;
            m.m11 = 1f - (xx + zz);
            m.m21 = yz + wx;
            m.m31 = 0f;
            m.m02 = xz + wy;
            m.m12 = yz - wx;
            m.m22 = 1f - (xx + yy);
            m.m32 = 0f;
            m.m03 = 0f;
            m.m13 = 0f;
            m.m23 = 0f;
            m.m33 = 1f;
            return m;
        }

        // Placed at from, its z axis toward to: the columns are the basis and the position.
        // With to at from, z is (0, 0, 1); with up along z, x (and y) come out zero.
        public static Matrix4x4 LookAt(Vector3 from, Vector3 to, Vector3 up)
        {
            Vector3 z = to - from;
            float length = z.magnitude;
            z = length > 1e-5f ? z / length : new Vector3(0, 0, 1);
            Vector3 x = Vector3.Cross(up, z);
            float xLength = x.magnitude;
            x = xLength > 1e-5f ? x / xLength : new Vector3(0, 0, 0);
            Vector3 y = Vector3.Cross(z, x);
            Matrix4x4 m;
            m.m00 = x.x;
            m.m10 = x.y;
            m.m20 = x.z;
            m.m30 = 0f;
            m.m01 = y.x;
            m.m11 = y.y;
            m.m21 = y.z;
            m.m31 = 0f;
            m.m02 = z.x;
            m.m12 = z.y;
            m.m22 = z.z;
            m.m32 = 0f;
            m.m03 = from.x;
            m.m13 = from.y;
            m.m23 = from.z;
            m.m33 = 1f;
            return m;
        }

        // Exact, component by component (NaN is never ==, as with floats).
        public static bool operator ==(Matrix4x4 lhs, Matrix4x4 rhs)
        {
            return lhs.m00 == rhs.m00 && lhs.m10 == rhs.m10 && lhs.m20 == rhs.m20 && lhs.m30 == rhs.m30 &&
                   lhs.m01 == rhs.m01 && lhs.m11 == rhs.m11 && lhs.m21 == rhs.m21 && lhs.m31 == rhs.m31 &&
                   lhs.m02 == rhs.m02 && lhs.m12 == rhs.m12 && lhs.m22 == rhs.m22 && lhs.m32 == rhs.m32 &&
                   lhs.m03 == rhs.m03 && lhs.m13 == rhs.m13 && lhs.m23 == rhs.m23 && lhs.m33 == rhs.m33;
        }
        public static bool operator !=(Matrix4x4 lhs, Matrix4x4 rhs) { return !(lhs == rhs); }

        // Exact through the columns; unlike ==, NaN equals NaN, as dictionaries need.
        public override bool Equals(object other)
        {
            if (!(other is Matrix4x4))
                return false;
            Matrix4x4 m = (Matrix4x4)other;
            return GetColumn(0).Equals(m.GetColumn(0)) && GetColumn(1).Equals(m.GetColumn(1)) &&
                   GetColumn(2).Equals(m.GetColumn(2)) && GetColumn(3).Equals(m.GetColumn(3));
        }
        public override int GetHashCode()
        {
            return GetColumn(0).GetHashCode() ^ (GetColumn(1).GetHashCode() << 2) ^ (GetColumn(2).GetHashCode() >> 2) ^
                   (GetColumn(3).GetHashCode() >> 1);
        }

        // Row by row, tab-separated, each row ending in a newline.
        public override string ToString() { return ToString("F5"); }
        public string ToString(string format)
        {
            StringBuilder text = new StringBuilder();
            for (int row = 0; row < 4; ++row)
            {
                for (int column = 0; column < 4; ++column)
                {
                    if (column > 0)
                        text.Append('\t');
                    text.Append(this[row, column].ToString(format, CultureInfo.InvariantCulture));
                }
                text.Append('\n');
            }
            return text.ToString();
        }
    }

    public partial struct Matrix4x4
    {
        public static Matrix4x4 Inverse(Matrix4x4 m)
        {
            Matrix4x4 r;
            INTERNAL_CALL_Inverse(ref m, out r);
            return r;
        }
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_Inverse(ref Matrix4x4 m, out Matrix4x4 value);
        public static bool Invert(Matrix4x4 m, out Matrix4x4 result) { return INTERNAL_CALL_Invert(ref m, out result); }
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern bool INTERNAL_CALL_Invert(ref Matrix4x4 m, out Matrix4x4 value);
        public static Matrix4x4 Transpose(Matrix4x4 m)
        {
            Matrix4x4 r;
            INTERNAL_CALL_Transpose(ref m, out r);
            return r;
        }
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_Transpose(ref Matrix4x4 m, out Matrix4x4 value);
        public Matrix4x4 inverse
        {
            get { return Inverse(this); }
        }
        public Matrix4x4 transpose
        {
            get { return Transpose(this); }
        }
        public extern bool isIdentity
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
        }
        public static float Determinant(Matrix4x4 m) { return INTERNAL_CALL_Determinant(ref m); }
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern float INTERNAL_CALL_Determinant(ref Matrix4x4 m);
        public float determinant
        {
            get { return Determinant(this); }
        }
        public static Matrix4x4 TRS(Vector3 pos, Quaternion q, Vector3 s)
        {
            Matrix4x4 r;
            INTERNAL_CALL_TRS(ref pos, ref q, ref s, out r);
            return r;
        }
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_TRS(ref Vector3 pos, ref Quaternion q, ref Vector3 s, out Matrix4x4 value);
        public static Matrix4x4 Ortho(float left, float right, float bottom, float top, float zNear, float zFar)
        {
            Matrix4x4 r;
            INTERNAL_CALL_Ortho(left, right, bottom, top, zNear, zFar, out r);
            return r;
        }
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_Ortho(float left, float right, float bottom, float top, float zNear,
                                               float zFar, out Matrix4x4 value);
        public static Matrix4x4 Perspective(float fov, float aspect, float zNear, float zFar)
        {
            Matrix4x4 r;
            INTERNAL_CALL_Perspective(fov, aspect, zNear, zFar, out r);
            return r;
        }
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_Perspective(float fov, float aspect, float zNear, float zFar,
                                                     out Matrix4x4 value);
    }
}
