// A rotation. Its fields lie exactly as the engine's own type does: native code reads
// and writes them in place.
using System;
using System.Globalization;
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

        // Below this length a quaternion has no usable direction; normalising it gives the identity.
        const float MinLength = 1e-6f;

        [MethodImpl(MethodImplOptions.AggressiveInlining)]
        public Quaternion(float x, float y, float z, float w)
        {
            this.x = x;
            this.y = y;
            this.z = z;
            this.w = w;
        }

        public static Quaternion identity
        {
            get { return new Quaternion(0, 0, 0, 1); }
        }

        public void Set(float newX, float newY, float newZ, float newW)
        {
            x = newX;
            y = newY;
            z = newZ;
            w = newW;
        }

        public float this[int index]
        {
            get
            {
                switch (index)
                {
                case 0:
                    return x;
                case 1:
                    return y;
                case 2:
                    return z;
                case 3:
                    return w;
                default:
                    throw new IndexOutOfRangeException("Invalid Quaternion index: " +
                                                       index.ToString(CultureInfo.InvariantCulture));
                }
            }
            set
            {
                switch (index)
                {
                case 0:
                    x = value;
                    break;
                case 1:
                    y = value;
                    break;
                case 2:
                    z = value;
                    break;
                case 3:
                    w = value;
                    break;
                default:
                    throw new IndexOutOfRangeException("Invalid Quaternion index: " +
                                                       index.ToString(CultureInfo.InvariantCulture));
                }
            }
        }

        // lhs * rhs turns by rhs first, then by lhs.
        [MethodImpl(MethodImplOptions.AggressiveInlining)]
        public static Quaternion operator *(Quaternion lhs, Quaternion rhs)
        {
            return new Quaternion(lhs.w * rhs.x + lhs.x * rhs.w + lhs.y * rhs.z - lhs.z * rhs.y,
                                  lhs.w * rhs.y + lhs.y * rhs.w + lhs.z * rhs.x - lhs.x * rhs.z,
                                  lhs.w * rhs.z + lhs.z * rhs.w + lhs.x * rhs.y - lhs.y * rhs.x,
                                  lhs.w * rhs.w - lhs.x * rhs.x - lhs.y * rhs.y - lhs.z * rhs.z);
        }

        // The rotation matrix of a unit quaternion applied to point. A non-unit quaternion
        // is not normalised first: the same matrix formula then gives a skewed, scaled
        // result, not a rotation.
        [MethodImpl(MethodImplOptions.AggressiveInlining)]
        public static Vector3 operator *(Quaternion rotation, Vector3 point)
        {
            float x2 = rotation.x * 2f, y2 = rotation.y * 2f, z2 = rotation.z * 2f;
            float xx = rotation.x * x2, yy = rotation.y * y2, zz = rotation.z * z2;
            float xy = rotation.x * y2, xz = rotation.x * z2, yz = rotation.y * z2;
            float wx = rotation.w * x2, wy = rotation.w * y2, wz = rotation.w * z2;
            return new Vector3((1f - (yy + zz)) * point.x + (xy - wz) * point.y + (xz + wy) * point.z,
                               (xy + wz) * point.x + (1f - (xx + zz)) * point.y + (yz - wx) * point.z,
                               (xz - wy) * point.x + (yz + wx) * point.y + (1f - (xx + yy)) * point.z);
        }

        [MethodImpl(MethodImplOptions.AggressiveInlining)]
        public static float Dot(Quaternion a, Quaternion b) { return a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w; }

        // Nearly the same rotation. q and -q turn alike but are not ==: their dot is -1.
        public static bool operator ==(Quaternion lhs, Quaternion rhs) { return Dot(lhs, rhs) > 0.999999f; }
        public static bool operator !=(Quaternion lhs, Quaternion rhs) { return !(lhs == rhs); }

        // Exact, unlike ==: what dictionaries and sets need.
        public override bool Equals(object other)
        {
            if (!(other is Quaternion))
                return false;
            Quaternion q = (Quaternion)other;
            return x.Equals(q.x) && y.Equals(q.y) && z.Equals(q.z) && w.Equals(q.w);
        }
        public override int GetHashCode()
        {
            return x.GetHashCode() ^ (y.GetHashCode() << 2) ^ (z.GetHashCode() >> 2) ^ (w.GetHashCode() >> 1);
        }

        // Degrees; z is turned first, then x, then y.
        public static Quaternion Euler(float x, float y, float z)
        {
            return Internal_FromEulerRad(new Vector3(x, y, z) * Mathf.Deg2Rad);
        }
        public static Quaternion Euler(Vector3 euler) { return Internal_FromEulerRad(euler * Mathf.Deg2Rad); }

        // Degrees from 0 to 360.
        public Vector3 eulerAngles
        {
            get { return Internal_ToEulerRad(this) * Mathf.Rad2Deg; }
            set { this = Internal_FromEulerRad(value * Mathf.Deg2Rad); }
        }

        // Degrees, 0 to 180.
        public static float Angle(Quaternion a, Quaternion b)
        {
            // q and -q are one rotation: the angle is 0 for either sign.
            float dot = Math.Min(Math.Abs(Dot(a, b)), 1f);
            if (dot > 0.999999f)
                return 0f;
            return (float)Math.Acos(dot) * 2f * Mathf.Rad2Deg;
        }

        // Turns from toward to by at most maxDegreesDelta; a negative delta turns away.
        public static Quaternion RotateTowards(Quaternion from, Quaternion to, float maxDegreesDelta)
        {
            float angle = Angle(from, to);
            if (angle == 0f)
                return to;
            return SlerpUnclamped(from, to, Math.Min(1f, maxDegreesDelta / angle));
        }

        // Shorter than 1e-6 (or NaN) gives the identity rather than dividing by nearly zero.
        public static Quaternion Normalize(Quaternion q)
        {
            float length = (float)Math.Sqrt(Dot(q, q));
            if (!(length >= MinLength))
                return identity;
            return new Quaternion(q.x / length, q.y / length, q.z / length, q.w / length);
        }
        public void Normalize() { this = Normalize(this); }
        public Quaternion normalized
        {
            get { return Normalize(this); }
        }

        public void SetLookRotation(Vector3 view) { this = LookRotation(view, new Vector3(0, 1, 0)); }
        public void SetLookRotation(Vector3 view, Vector3 up) { this = LookRotation(view, up); }
        public void SetFromToRotation(Vector3 fromDirection, Vector3 toDirection)
        {
            this = FromToRotation(fromDirection, toDirection);
        }

        public override string ToString() { return ToString("F1"); }
        public string ToString(string format)
        {
            return String.Format(
                CultureInfo.InvariantCulture, "({0}, {1}, {2}, {3})", x.ToString(format, CultureInfo.InvariantCulture),
                y.ToString(format, CultureInfo.InvariantCulture), z.ToString(format, CultureInfo.InvariantCulture),
                w.ToString(format, CultureInfo.InvariantCulture));
        }
    }

    public partial struct Quaternion
    {
        public static Quaternion AngleAxis(float angle, Vector3 axis)
        {
            Quaternion q;
            INTERNAL_CALL_AngleAxis(angle, ref axis, out q);
            return q;
        }
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_AngleAxis(float angle, ref Vector3 axis, out Quaternion value);
        public static Quaternion AxisAngle(Vector3 axis, float angle)
        {
            Quaternion q;
            INTERNAL_CALL_AxisAngle(ref axis, angle, out q);
            return q;
        }
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_AxisAngle(ref Vector3 axis, float angle, out Quaternion value);
        public static Quaternion Inverse(Quaternion rotation)
        {
            Quaternion q;
            INTERNAL_CALL_Inverse(ref rotation, out q);
            return q;
        }
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_Inverse(ref Quaternion rotation, out Quaternion value);
        public static Quaternion LookRotation(Vector3 forward, Vector3 upwards)
        {
            Quaternion q;
            INTERNAL_CALL_LookRotation(ref forward, ref upwards, out q);
            return q;
        }
        public static Quaternion LookRotation(Vector3 forward) { return LookRotation(forward, new Vector3(0, 1, 0)); }
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_LookRotation(ref Vector3 forward, ref Vector3 upwards, out Quaternion value);
        internal static Vector3 Internal_ToEulerRad(Quaternion rotation)
        {
            Vector3 v;
            INTERNAL_CALL_Internal_ToEulerRad(ref rotation, out v);
            return v;
        }
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_Internal_ToEulerRad(ref Quaternion rotation, out Vector3 value);
        internal static Quaternion Internal_FromEulerRad(Vector3 euler)
        {
            Quaternion q;
            INTERNAL_CALL_Internal_FromEulerRad(ref euler, out q);
            return q;
        }
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_Internal_FromEulerRad(ref Vector3 euler, out Quaternion value);
        public static Quaternion FromToRotation(Vector3 from, Vector3 to)
        {
            Quaternion q;
            INTERNAL_CALL_FromToRotation(ref from, ref to, out q);
            return q;
        }
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_FromToRotation(ref Vector3 from, ref Vector3 to, out Quaternion value);
        public static Quaternion Slerp(Quaternion a, Quaternion b, float t)
        {
            Quaternion q;
            INTERNAL_CALL_Slerp(ref a, ref b, t, out q);
            return q;
        }
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_Slerp(ref Quaternion a, ref Quaternion b, float t, out Quaternion value);
        public static Quaternion SlerpUnclamped(Quaternion a, Quaternion b, float t)
        {
            Quaternion q;
            INTERNAL_CALL_SlerpUnclamped(ref a, ref b, t, out q);
            return q;
        }
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_SlerpUnclamped(ref Quaternion a, ref Quaternion b, float t,
                                                        out Quaternion value);
        public static Quaternion Lerp(Quaternion a, Quaternion b, float t)
        {
            Quaternion q;
            INTERNAL_CALL_Lerp(ref a, ref b, t, out q);
            return q;
        }
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_Lerp(ref Quaternion a, ref Quaternion b, float t, out Quaternion value);
        public static Quaternion LerpUnclamped(Quaternion a, Quaternion b, float t)
        {
            Quaternion q;
            INTERNAL_CALL_LerpUnclamped(ref a, ref b, t, out q);
            return q;
        }
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_LerpUnclamped(ref Quaternion a, ref Quaternion b, float t,
                                                       out Quaternion value);
        public void ToAngleAxis(out float angle, out Vector3 axis)
        {
            angle = INTERNAL_CALL_Internal_ToAxisAngleRad(ref this, out axis) * 57.29578f;
        }
        internal static float Internal_ToAxisAngleRad(Quaternion q, out Vector3 axis)
        {
            return INTERNAL_CALL_Internal_ToAxisAngleRad(ref q, out axis);
        }
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern float INTERNAL_CALL_Internal_ToAxisAngleRad(ref Quaternion q, out Vector3 axis);
    }
}
