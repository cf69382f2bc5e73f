// A 2D vector. Its fields lie exactly as the engine's own type does: native code reads
// and writes them in place.
using System;
using System.Globalization;
using System.Runtime.CompilerServices;
using System.Runtime.InteropServices;

namespace QueltEngine
{
    [StructLayout(LayoutKind.Sequential)]
    public struct Vector2
    {
        public float x;
        public float y;

        // Shorter than this, a vector has no direction.
        const float kNormalizeEpsilon = 1e-5f;

        [MethodImpl(MethodImplOptions.AggressiveInlining)]
        public Vector2(float x, float y)
        {
            this.x = x;
            this.y = y;
        }

        public static Vector2 zero
        {
            get { return new Vector2(0f, 0f); }
        }
        public static Vector2 one
        {
            get { return new Vector2(1f, 1f); }
        }
        public static Vector2 up
        {
            get { return new Vector2(0f, 1f); }
        }
        public static Vector2 down
        {
            get { return new Vector2(0f, -1f); }
        }
        public static Vector2 left
        {
            get { return new Vector2(-1f, 0f); }
        }
        public static Vector2 right
        {
            get { return new Vector2(1f, 0f); }
        }
        public static Vector2 positiveInfinity
        {
            get { return new Vector2(float.PositiveInfinity, float.PositiveInfinity); }
        }
        public static Vector2 negativeInfinity
        {
            get { return new Vector2(float.NegativeInfinity, float.NegativeInfinity); }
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
                default:
                    throw new IndexOutOfRangeException("Invalid Vector2 index: " +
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
                default:
                    throw new IndexOutOfRangeException("Invalid Vector2 index: " +
                                                       index.ToString(CultureInfo.InvariantCulture));
                }
            }
        }

        public void Set(float newX, float newY)
        {
            x = newX;
            y = newY;
        }

        // The operators work on their by-value operand in place, as Vector3's do: the
        // runtime's JIT zeroes and copies a temporary for each constructor call it inlines.
        [MethodImpl(MethodImplOptions.AggressiveInlining)]
        public static Vector2 operator +(Vector2 a, Vector2 b)
        {
            a.x += b.x;
            a.y += b.y;
            return a;
        }
        [MethodImpl(MethodImplOptions.AggressiveInlining)]
        public static Vector2 operator -(Vector2 a, Vector2 b)
        {
            a.x -= b.x;
            a.y -= b.y;
            return a;
        }
        [MethodImpl(MethodImplOptions.AggressiveInlining)]
        public static Vector2 operator -(Vector2 a)
        {
            a.x = -a.x;
            a.y = -a.y;
            return a;
        }
        [MethodImpl(MethodImplOptions.AggressiveInlining)]
        public static Vector2 operator *(Vector2 a, float d)
        {
            a.x *= d;
            a.y *= d;
            return a;
        }
        [MethodImpl(MethodImplOptions.AggressiveInlining)]
        public static Vector2 operator *(float d, Vector2 a)
        {
            a.x *= d;
            a.y *= d;
            return a;
        }
        [MethodImpl(MethodImplOptions.AggressiveInlining)]
        public static Vector2 operator /(Vector2 a, float d)
        {
            a.x /= d;
            a.y /= d;
            return a;
        }
        // Component-wise.
        [MethodImpl(MethodImplOptions.AggressiveInlining)]
        public static Vector2 operator *(Vector2 a, Vector2 b)
        {
            a.x *= b.x;
            a.y *= b.y;
            return a;
        }
        [MethodImpl(MethodImplOptions.AggressiveInlining)]
        public static Vector2 operator /(Vector2 a, Vector2 b)
        {
            a.x /= b.x;
            a.y /= b.y;
            return a;
        }

        // Equal when closer than 1e-5.
        public static bool operator ==(Vector2 a, Vector2 b) { return (a - b).sqrMagnitude < 9.99999944E-11f; }
        public static bool operator !=(Vector2 a, Vector2 b) { return !(a == b); }
        // Exact, unlike ==: what dictionaries and sets need.
        public override bool Equals(object other)
        {
            if (!(other is Vector2))
                return false;
            return Equals((Vector2)other);
        }
        public bool Equals(Vector2 other) { return x.Equals(other.x) && y.Equals(other.y); }
        public override int GetHashCode() { return x.GetHashCode() ^ (y.GetHashCode() << 2); }

        // z is dropped one way and 0 the other.
        public static implicit operator Vector2(Vector3 v) { return new Vector2(v.x, v.y); }
        public static implicit operator Vector3(Vector2 v) { return new Vector3(v.x, v.y, 0f); }

        [MethodImpl(MethodImplOptions.AggressiveInlining)]
        public static float Dot(Vector2 a, Vector2 b) { return a.x * b.x + a.y * b.y; }
        public float sqrMagnitude
        {
            get { return x * x + y * y; }
        }
        public float magnitude
        {
            get { return (float)Math.Sqrt(x * x + y * y); }
        }
        public static float SqrMagnitude(Vector2 v) { return v.x * v.x + v.y * v.y; }

        public Vector2 normalized
        {
            get {
                Vector2 v = this;
                v.Normalize();
                return v;
            }
        }

        // NaN fails the comparison too, so a NaN vector becomes zero.
        public void Normalize()
        {
            float m = magnitude;
            if (m > kNormalizeEpsilon)
                this = this / m;
            else
                this = zero;
        }

        public static float Distance(Vector2 a, Vector2 b) { return (a - b).magnitude; }

        // Unsigned, in degrees; 0 when either vector is zero. atan2 keeps the
        // nearly parallel cases exact where acos of the cosine would not.
        public static float Angle(Vector2 from, Vector2 to)
        {
            double cross = (double)from.x * to.y - (double)from.y * to.x;
            double dot = (double)from.x * to.x + (double)from.y * to.y;
            return (float)(Math.Atan2(Math.Abs(cross), dot) * (180.0 / Math.PI));
        }

        // Counter-clockwise positive; 180 (not -180) for opposite vectors.
        public static float SignedAngle(Vector2 from, Vector2 to)
        {
            float sign = from.x * to.y - from.y * to.x >= 0f ? 1f : -1f;
            return Angle(from, to) * sign;
        }

        public static Vector2 Lerp(Vector2 a, Vector2 b, float t) { return LerpUnclamped(a, b, Mathf.Clamp01(t)); }
        public static Vector2 LerpUnclamped(Vector2 a, Vector2 b, float t)
        {
            return new Vector2(a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t);
        }

        public static Vector2 MoveTowards(Vector2 current, Vector2 target, float maxDistanceDelta)
        {
            Vector2 d = target - current;
            float sq = d.sqrMagnitude;
            if (sq == 0f || (maxDistanceDelta >= 0f && sq <= maxDistanceDelta * maxDistanceDelta))
                return target;
            return current + d / (float)Math.Sqrt(sq) * maxDistanceDelta;
        }

        public static Vector2 SmoothDamp(Vector2 current, Vector2 target, ref Vector2 currentVelocity, float smoothTime)
        {
            return SmoothDamp(current, target, ref currentVelocity, smoothTime, Mathf.Infinity, Time.deltaTime);
        }
        public static Vector2 SmoothDamp(Vector2 current, Vector2 target, ref Vector2 currentVelocity, float smoothTime,
                                         float maxSpeed)
        {
            return SmoothDamp(current, target, ref currentVelocity, smoothTime, maxSpeed, Time.deltaTime);
        }
        // The critically damped spring of Mathf.SmoothDamp on each component; the
        // speed limit and the overshoot test apply to the vector as a whole.
        public static Vector2 SmoothDamp(Vector2 current, Vector2 target, ref Vector2 currentVelocity, float smoothTime,
                                         float maxSpeed, float deltaTime)
        {
            smoothTime = Math.Max(0.0001f, smoothTime);
            float omega = 2f / smoothTime;
            float k = omega * deltaTime;
            float decay = 1f / (1f + k + 0.48f * k * k + 0.235f * k * k * k);
            Vector2 goal = target;
            Vector2 change = ClampMagnitude(current - target, maxSpeed * smoothTime);
            target = current - change;
            Vector2 temp = (currentVelocity + omega * change) * deltaTime;
            currentVelocity = (currentVelocity - omega * temp) * decay;
            Vector2 output = target + (change + temp) * decay;
            if (Dot(goal - current, output - goal) > 0f)
            {
                output = goal;
                currentVelocity = (output - goal) / deltaTime;
            }
            return output;
        }

        public static Vector2 Reflect(Vector2 inDirection, Vector2 inNormal)
        {
            return inDirection - 2f * Dot(inNormal, inDirection) * inNormal;
        }

        // Turned a quarter counter-clockwise.
        public static Vector2 Perpendicular(Vector2 inDirection) { return new Vector2(-inDirection.y, inDirection.x); }

        public static Vector2 ClampMagnitude(Vector2 vector, float maxLength)
        {
            float sq = vector.sqrMagnitude;
            if (sq > maxLength * maxLength)
                return vector * (maxLength / (float)Math.Sqrt(sq));
            return vector;
        }

        public static Vector2 Scale(Vector2 a, Vector2 b) { return new Vector2(a.x * b.x, a.y * b.y); }
        public void Scale(Vector2 scale)
        {
            x *= scale.x;
            y *= scale.y;
        }
        public static Vector2 Min(Vector2 a, Vector2 b)
        {
            return new Vector2(Mathf.Min(a.x, b.x), Mathf.Min(a.y, b.y));
        }
        public static Vector2 Max(Vector2 a, Vector2 b)
        {
            return new Vector2(Mathf.Max(a.x, b.x), Mathf.Max(a.y, b.y));
        }

        public override string ToString()
        {
            return String.Format(CultureInfo.InvariantCulture, "({0:F1}, {1:F1})", x, y);
        }
        public string ToString(string format)
        {
            return String.Format("({0}, {1})", x.ToString(format, CultureInfo.InvariantCulture),
                                 y.ToString(format, CultureInfo.InvariantCulture));
        }
    }
}
