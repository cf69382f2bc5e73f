// A rotation. Its fields lie exactly as the engine's own type does: native code reads
// and writes them in place.
using System;
using System.Runtime.CompilerServices;
using System.Runtime.InteropServices;

namespace QueltEngine
{
    [StructLayout(LayoutKind.Sequential)]
    public partial struct Quaternion
    {
        public float x;
        public float y;
        public float z;
        public float w;

        public Quaternion(float x, float y, float z, float w) { this.x = x; this.y = y; this.z = z; this.w = w; }

        public override string ToString() { return String.Format("({0:F1}, {1:F1}, {2:F1}, {3:F1})", x, y, z, w); }
    }

    public partial struct Quaternion
    {
        public static Quaternion identity { get { return new Quaternion(0, 0, 0, 1); } }

        public static Quaternion AngleAxis(float angle, Vector3 axis) { Quaternion q; INTERNAL_CALL_AngleAxis(angle, ref axis, out q); return q; }
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_AngleAxis(float angle, ref Vector3 axis, out Quaternion value);
        public static Quaternion AxisAngle(Vector3 axis, float angle) { Quaternion q; INTERNAL_CALL_AxisAngle(ref axis, angle, out q); return q; }
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_AxisAngle(ref Vector3 axis, float angle, out Quaternion value);
        public static Quaternion Inverse(Quaternion rotation) { Quaternion q; INTERNAL_CALL_Inverse(ref rotation, out q); return q; }
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_Inverse(ref Quaternion rotation, out Quaternion value);
        public static Quaternion LookRotation(Vector3 forward, Vector3 upwards) { Quaternion q; INTERNAL_CALL_LookRotation(ref forward, ref upwards, out q); return q; }
        public static Quaternion LookRotation(Vector3 forward) { return LookRotation(forward, new Vector3(0, 1, 0)); }
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_LookRotation(ref Vector3 forward, ref Vector3 upwards, out Quaternion value);
        internal static Vector3 Internal_ToEulerRad(Quaternion rotation) { Vector3 v; INTERNAL_CALL_Internal_ToEulerRad(ref rotation, out v); return v; }
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_Internal_ToEulerRad(ref Quaternion rotation, out Vector3 value);
        internal static Quaternion Internal_FromEulerRad(Vector3 euler) { Quaternion q; INTERNAL_CALL_Internal_FromEulerRad(ref euler, out q); return q; }
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_Internal_FromEulerRad(ref Vector3 euler, out Quaternion value);
        public static Quaternion FromToRotation(Vector3 from, Vector3 to) { Quaternion q; INTERNAL_CALL_FromToRotation(ref from, ref to, out q); return q; }
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_FromToRotation(ref Vector3 from, ref Vector3 to, out Quaternion value);
        public static Quaternion Slerp(Quaternion a, Quaternion b, float t) { Quaternion q; INTERNAL_CALL_Slerp(ref a, ref b, t, out q); return q; }
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_Slerp(ref Quaternion a, ref Quaternion b, float t, out Quaternion value);
        public static Quaternion SlerpUnclamped(Quaternion a, Quaternion b, float t) { Quaternion q; INTERNAL_CALL_SlerpUnclamped(ref a, ref b, t, out q); return q; }
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_SlerpUnclamped(ref Quaternion a, ref Quaternion b, float t, out Quaternion value);
        public static Quaternion Lerp(Quaternion a, Quaternion b, float t) { Quaternion q; INTERNAL_CALL_Lerp(ref a, ref b, t, out q); return q; }
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_Lerp(ref Quaternion a, ref Quaternion b, float t, out Quaternion value);
        public static Quaternion LerpUnclamped(Quaternion a, Quaternion b, float t) { Quaternion q; INTERNAL_CALL_LerpUnclamped(ref a, ref b, t, out q); return q; }
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_LerpUnclamped(ref Quaternion a, ref Quaternion b, float t, out Quaternion value);
        public void ToAngleAxis(out float angle, out Vector3 axis) { angle = INTERNAL_CALL_Internal_ToAxisAngleRad(ref this, out axis) * 57.29578f; }
        internal static float Internal_ToAxisAngleRad(Quaternion q, out Vector3 axis) { return INTERNAL_CALL_Internal_ToAxisAngleRad(ref q, out axis); }
        [MethodImpl(MethodImplOptions.InternalCall)] static extern float INTERNAL_CALL_Internal_ToAxisAngleRad(ref Quaternion q, out Vector3 axis);
    }
}
