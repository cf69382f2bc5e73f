// A 4x4 matrix. Its fields lie exactly as the engine's own type does: native code reads
// and writes them in place.
using System;
using System.Runtime.CompilerServices;
using System.Runtime.InteropServices;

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
            get
            {
                Matrix4x4 m = new Matrix4x4();
                m.m00 = 1; m.m11 = 1; m.m22 = 1; m.m33 = 1;
                return m;
            }
        }
    }

    public partial struct Matrix4x4
    {
        public static Matrix4x4 Inverse(Matrix4x4 m) { Matrix4x4 r; INTERNAL_CALL_Inverse(ref m, out r); return r; }
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_Inverse(ref Matrix4x4 m, out Matrix4x4 value);
        public static bool Invert(Matrix4x4 m, out Matrix4x4 result) { return INTERNAL_CALL_Invert(ref m, out result); }
        [MethodImpl(MethodImplOptions.InternalCall)] static extern bool INTERNAL_CALL_Invert(ref Matrix4x4 m, out Matrix4x4 value);
        public static Matrix4x4 Transpose(Matrix4x4 m) { Matrix4x4 r; INTERNAL_CALL_Transpose(ref m, out r); return r; }
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_Transpose(ref Matrix4x4 m, out Matrix4x4 value);
        public Matrix4x4 inverse { get { return Inverse(this); } }
        public Matrix4x4 transpose { get { return Transpose(this); } }
        public extern bool isIdentity { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public static float Determinant(Matrix4x4 m) { return INTERNAL_CALL_Determinant(ref m); }
        [MethodImpl(MethodImplOptions.InternalCall)] static extern float INTERNAL_CALL_Determinant(ref Matrix4x4 m);
        public float determinant { get { return Determinant(this); } }
        public static Matrix4x4 TRS(Vector3 pos, Quaternion q, Vector3 s) { Matrix4x4 r; INTERNAL_CALL_TRS(ref pos, ref q, ref s, out r); return r; }
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_TRS(ref Vector3 pos, ref Quaternion q, ref Vector3 s, out Matrix4x4 value);
        public static Matrix4x4 Ortho(float left, float right, float bottom, float top, float zNear, float zFar)
        {
            Matrix4x4 r; INTERNAL_CALL_Ortho(left, right, bottom, top, zNear, zFar, out r); return r;
        }
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_Ortho(float left, float right, float bottom, float top, float zNear, float zFar, out Matrix4x4 value);
        public static Matrix4x4 Perspective(float fov, float aspect, float zNear, float zFar)
        {
            Matrix4x4 r; INTERNAL_CALL_Perspective(fov, aspect, zNear, zFar, out r); return r;
        }
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_Perspective(float fov, float aspect, float zNear, float zFar, out Matrix4x4 value);
    }
}
