// A 3D vector. Its fields lie exactly as the engine's own type does: native code reads
// and writes them in place.
using System;
using System.Globalization;
using System.Runtime.CompilerServices;
using System.Runtime.InteropServices;

namespace QueltEngine
{
    [StructLayout(LayoutKind.Sequential)]
    public struct Vector3
    {
        public float x;
        public float y;
        public float z;

        // Shorter than this, a vector has no direction.
        const float kNormalizeEpsilon = 1e-5f;

        [MethodImpl(MethodImplOptions.AggressiveInlining)]
        public Vector3(float x, float y, float z)
        {
            this.x = x;
            this.y = y;
            this.z = z;
        }
        // z is 0.
        public Vector3(float x, float y)
        {
            this.x = x;
            this.y = y;
            this.z = 0f;
        }

        public static Vector3 zero
        {
            get { return new Vector3(0f, 0f, 0f); }
        }
        public static Vector3 one
        {
            get { return new Vector3(1f, 1f, 1f); }
        }
        public static Vector3 up
        {
            get { return new Vector3(0f, 1f, 0f); }
        }
        public static Vector3 down
        {
            get { return new Vector3(0f, -1f, 0f); }
        }
        public static Vector3 left
        {
            get { return new Vector3(-1f, 0f, 0f); }
        }
        public static Vector3 right
        {
            get { return new Vector3(1f, 0f, 0f); }
        }
        public static Vector3 forward
        {
            get { return new Vector3(0f, 0f, 1f); }
        }
        public static Vector3 back
        {
            get { return new Vector3(0f, 0f, -1f); }
        }
        public static Vector3 positiveInfinity
        {
            get { return new Vector3(float.PositiveInfinity, float.PositiveInfinity, float.PositiveInfinity); }
        }
        public static Vector3 negativeInfinity
        {
            get { return new Vector3(float.NegativeInfinity, float.NegativeInfinity, float.NegativeInfinity); }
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
                default:
                    throw new IndexOutOfRangeException("Invalid Vector3 index: " +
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
                default:
                    throw new IndexOutOfRangeException("Invalid Vector3 index: " +
                                                       index.ToString(CultureInfo.InvariantCulture));
                }
            }
        }

        public void Set(float newX, float newY, float newZ)
        {
            x = newX;
            y = newY;
            z = newZ;
        }

        // The operators work on their by-value operand in place rather than through the
        // constructor: the runtime's JIT keeps a vector in a stack slot, and each
        // constructor call it inlines still zeroes a fresh temporary and copies it out.
        [MethodImpl(MethodImplOptions.AggressiveInlining)]
        public static Vector3 operator +(Vector3 a, Vector3 b)
        {
            a.x += b.x;
            a.y += b.y;
            a.z += b.z;
            return a;
        }
        [MethodImpl(MethodImplOptions.AggressiveInlining)]
        public static Vector3 operator -(Vector3 a, Vector3 b)
        {
            a.x -= b.x;
            a.y -= b.y;
            a.z -= b.z;
            return a;
        }
        [MethodImpl(MethodImplOptions.AggressiveInlining)]
        public static Vector3 operator -(Vector3 a)
        {
            a.x = -a.x;
            a.y = -a.y;
            a.z = -a.z;
            return a;
        }
        [MethodImpl(MethodImplOptions.AggressiveInlining)]
        public static Vector3 operator *(Vector3 a, float d)
        {
            a.x *= d;
            a.y *= d;
            a.z *= d;
            return a;
        }
        [MethodImpl(MethodImplOptions.AggressiveInlining)]
        public static Vector3 operator *(float d, Vector3 a)
        {
            a.x *= d;
            a.y *= d;
            a.z *= d;
            return a;
        }
        [MethodImpl(MethodImplOptions.AggressiveInlining)]
        public static Vector3 operator /(Vector3 a, float d)
        {
            a.x /= d;
            a.y /= d;
            a.z /= d;
            return a;
        }

        // Equal when closer than 1e-5.
        public static bool operator ==(Vector3 a, Vector3 b) { return (a - b).sqrMagnitude < 9.99999944E-11f; }
        public static bool operator !=(Vector3 a, Vector3 b) { return !(a == b); }
        // Exact, unlike ==: what dictionaries and sets need.
        public override bool Equals(object other)
        {
            if (!(other is Vector3))
                return false;
            return Equals((Vector3)other);
        }
        public bool Equals(Vector3 other) { return x.Equals(other.x) && y.Equals(other.y) && z.Equals(other.z); }
        public override int GetHashCode() { return x.GetHashCode() ^ (y.GetHashCode() << 2) ^ (z.GetHashCode() >> 2); }

        [MethodImpl(MethodImplOptions.AggressiveInlining)]
        public static float Dot(Vector3 a, Vector3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
        public float sqrMagnitude
        {
            get { return x * x + y * y + z * z; }
        }
        public float magnitude
        {
            get { return (float)Math.Sqrt(x * x + y * y + z * z); }
        }
        public static float SqrMagnitude(Vector3 v) { return v.x * v.x + v.y * v.y + v.z * v.z; }
        public static float Magnitude(Vector3 v) { return (float)Math.Sqrt(v.x * v.x + v.y * v.y + v.z * v.z); }

        public static Vector3 Cross(Vector3 a, Vector3 b)
        {
            return new Vector3(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x);
        }

        public Vector3 normalized
        {
            get { return Normalize(this); }
        }
        public void Normalize() { this = Normalize(this); }
        // NaN fails the comparison too, so a NaN vector becomes zero.
        public static Vector3 Normalize(Vector3 value)
        {
            float m = Magnitude(value);
            if (m > kNormalizeEpsilon)
                return value / m;
            return zero;
        }

        public static float Distance(Vector3 a, Vector3 b) { return (a - b).magnitude; }

        // Unsigned, in degrees; 0 when either vector is zero. atan2 keeps the
        // nearly parallel cases exact where acos of the cosine would not.
        public static float Angle(Vector3 from, Vector3 to)
        {
            double cx = (double)from.y * to.z - (double)from.z * to.y;
            double cy = (double)from.z * to.x - (double)from.x * to.z;
            double cz = (double)from.x * to.y - (double)from.y * to.x;
            double dot = (double)from.x * to.x + (double)from.y * to.y + (double)from.z * to.z;
            return (float)(Math.Atan2(Math.Sqrt(cx * cx + cy * cy + cz * cz), dot) * (180.0 / Math.PI));
        }

        // Signed as Dot(axis, Cross(from, to)) is: a turn to the right about up is
        // positive. 180 (not -180) for opposite vectors.
        public static float SignedAngle(Vector3 from, Vector3 to, Vector3 axis)
        {
            float sign = Dot(axis, Cross(from, to)) >= 0f ? 1f : -1f;
            return Angle(from, to) * sign;
        }

        public static Vector3 Lerp(Vector3 a, Vector3 b, float t) { return LerpUnclamped(a, b, Mathf.Clamp01(t)); }
        public static Vector3 LerpUnclamped(Vector3 a, Vector3 b, float t)
        {
            return new Vector3(a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t);
        }

        public static Vector3 MoveTowards(Vector3 current, Vector3 target, float maxDistanceDelta)
        {
            Vector3 d = target - current;
            float sq = d.sqrMagnitude;
            if (sq == 0f || (maxDistanceDelta >= 0f && sq <= maxDistanceDelta * maxDistanceDelta))
                return target;
            return current + d / (float)Math.Sqrt(sq) * maxDistanceDelta;
        }

        public static Vector3 SmoothDamp(Vector3 current, Vector3 target, ref Vector3 currentVelocity, float smoothTime)
        {
            return SmoothDamp(current, target, ref currentVelocity, smoothTime, Mathf.Infinity, Time.deltaTime);
        }
        public static Vector3 SmoothDamp(Vector3 current, Vector3 target, ref Vector3 currentVelocity, float smoothTime,
                                         float maxSpeed)
        {
            return SmoothDamp(current, target, ref currentVelocity, smoothTime, maxSpeed, Time.deltaTime);
        }
        // The critically damped spring of Mathf.SmoothDamp on each component; the
        // speed limit and the overshoot test apply to the vector as a whole.
        public static Vector3 SmoothDamp(Vector3 current, Vector3 target, ref Vector3 currentVelocity, float smoothTime,
                                         float maxSpeed, float deltaTime)
        {
            smoothTime = Math.Max(0.0001f, smoothTime);
            float omega = 2f / smoothTime;
            float k = omega * deltaTime;
            float decay = 1f / (1f + k + 0.48f * k * k + 0.235f * k * k * k);
            Vector3 goal = target;
            Vector3 change = ClampMagnitude(current - target, maxSpeed * smoothTime);
            target = current - change;
            Vector3 temp = (currentVelocity + omega * change) * deltaTime;
            currentVelocity = (currentVelocity - omega * temp) * decay;
            Vector3 output = target + (change + temp) * decay;
            if (Dot(goal - current, output - goal) > 0f)
            {
                output = goal;
                currentVelocity = (output - goal) / deltaTime;
            }
            return output;
        }

        // Zero onto a zero normal.
        public static Vector3 Project(Vector3 vector, Vector3 onNormal)
        {
            float sq = Dot(onNormal, onNormal);
            if (sq < Mathf.Epsilon)
                return zero;
            return onNormal * (Dot(vector, onNormal) / sq);
        }
        public static Vector3 ProjectOnPlane(Vector3 vector, Vector3 planeNormal)
        {
            return vector - Project(vector, planeNormal);
        }

        public static Vector3 Reflect(Vector3 inDirection, Vector3 inNormal)
        {
            return inDirection - 2f * Dot(inNormal, inDirection) * inNormal;
        }

        public static Vector3 ClampMagnitude(Vector3 vector, float maxLength)
        {
            float sq = vector.sqrMagnitude;
            if (sq > maxLength * maxLength)
                return vector * (maxLength / (float)Math.Sqrt(sq));
            return vector;
        }

        public static Vector3 Scale(Vector3 a, Vector3 b) { return new Vector3(a.x * b.x, a.y * b.y, a.z * b.z); }
        public void Scale(Vector3 scale)
        {
            x *= scale.x;
            y *= scale.y;
            z *= scale.z;
        }
        public static Vector3 Min(Vector3 a, Vector3 b)
        {
            return new Vector3(Mathf.Min(a.x, b.x), Mathf.Min(a.y, b.y), Mathf.Min(a.z, b.z));
        }
        public static Vector3 Max(Vector3 a, Vector3 b)
        {
            return new Vector3(Mathf.Max(a.x, b.x), Mathf.Max(a.y, b.y), Mathf.Max(a.z, b.z));
        }

        public override string ToString()
        {
            return String.Format(CultureInfo.InvariantCulture, "({0:F1}, {1:F1}, {2:F1})", x, y, z);
        }
        public string ToString(string format)
        {
            return String.Format("({0}, {1}, {2})", x.ToString(format, CultureInfo.InvariantCulture),
                                 y.ToString(format, CultureInfo.InvariantCulture),
                                 z.ToString(format, CultureInfo.InvariantCulture));
        }

        // The engine's: spherical blends and turns, and Gram-Schmidt.
        public static Vector3 Slerp(Vector3 a, Vector3 b, float t)
        {
            Vector3 v;
            INTERNAL_CALL_Slerp(ref a, ref b, t, out v);
            return v;
        }
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_Slerp(ref Vector3 a, ref Vector3 b, float t, out Vector3 value);
        public static Vector3 SlerpUnclamped(Vector3 a, Vector3 b, float t)
        {
            Vector3 v;
            INTERNAL_CALL_SlerpUnclamped(ref a, ref b, t, out v);
            return v;
        }
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_SlerpUnclamped(ref Vector3 a, ref Vector3 b, float t, out Vector3 value);
        public static void OrthoNormalize(ref Vector3 normal, ref Vector3 tangent)
        {
            INTERNAL_CALL_Internal_OrthoNormalize2(ref normal, ref tangent);
        }
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_Internal_OrthoNormalize2(ref Vector3 a, ref Vector3 b);
        public static void OrthoNormalize(ref Vector3 normal, ref Vector3 tangent, ref Vector3 binormal)
        {
            INTERNAL_CALL_Internal_OrthoNormalize3(ref normal, ref tangent, ref binormal);
        }
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_Internal_OrthoNormalize3(ref Vector3 a, ref Vector3 b, ref Vector3 c);
        public static Vector3 RotateTowards(Vector3 current, Vector3 target, float maxRadiansDelta,
                                            float maxMagnitudeDelta)
        {
            Vector3 v;
            INTERNAL_CALL_RotateTowards(ref current, ref target, maxRadiansDelta, maxMagnitudeDelta, out v);
            return v;
        }
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_RotateTowards(ref Vector3 current, ref Vector3 target, float maxRadiansDelta,
                                                       float maxMagnitudeDelta, out Vector3 value);
    }
}
