// A 4D vector. Its fields lie exactly as the engine's own type does: native code reads
// and writes them in place.
using System;
using System.Globalization;
using System.Runtime.CompilerServices;
using System.Runtime.InteropServices;

namespace QueltEngine
{
    [StructLayout(LayoutKind.Sequential)]
    public struct Vector4
    {
        public float x;
        public float y;
        public float z;
        public float w;

        // Shorter than this, a vector has no direction.
        const float kNormalizeEpsilon = 1e-5f;

        [MethodImpl(MethodImplOptions.AggressiveInlining)]
        public Vector4(float x, float y, float z, float w)
        {
            this.x = x;
            this.y = y;
            this.z = z;
            this.w = w;
        }
        // w is 0.
        public Vector4(float x, float y, float z)
        {
            this.x = x;
            this.y = y;
            this.z = z;
            this.w = 0f;
        }
        // z and w are 0.
        public Vector4(float x, float y)
        {
            this.x = x;
            this.y = y;
            this.z = 0f;
            this.w = 0f;
        }

        public static Vector4 zero
        {
            get { return new Vector4(0f, 0f, 0f, 0f); }
        }
        public static Vector4 one
        {
            get { return new Vector4(1f, 1f, 1f, 1f); }
        }
        public static Vector4 positiveInfinity
        {
            get {
                return new Vector4(float.PositiveInfinity, float.PositiveInfinity, float.PositiveInfinity,
                                   float.PositiveInfinity);
            }
        }
        public static Vector4 negativeInfinity
        {
            get {
                return new Vector4(float.NegativeInfinity, float.NegativeInfinity, float.NegativeInfinity,
                                   float.NegativeInfinity);
            }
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
                    throw new IndexOutOfRangeException("Invalid Vector4 index: " +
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
                    throw new IndexOutOfRangeException("Invalid Vector4 index: " +
                                                       index.ToString(CultureInfo.InvariantCulture));
                }
            }
        }

        public void Set(float newX, float newY, float newZ, float newW)
        {
            x = newX;
            y = newY;
            z = newZ;
            w = newW;
        }

        // The operators work on their by-value operand in place, as Vector3's do: the
        // runtime's JIT zeroes and copies a temporary for each constructor call it inlines.
        [MethodImpl(MethodImplOptions.AggressiveInlining)]
        public static Vector4 operator +(Vector4 a, Vector4 b)
        {
            a.x += b.x;
            a.y += b.y;
            a.z += b.z;
            a.w += b.w;
            return a;
        }
        [MethodImpl(MethodImplOptions.AggressiveInlining)]
        public static Vector4 operator -(Vector4 a, Vector4 b)
        {
            a.x -= b.x;
            a.y -= b.y;
            a.z -= b.z;
            a.w -= b.w;
            return a;
        }
        [MethodImpl(MethodImplOptions.AggressiveInlining)]
        public static Vector4 operator -(Vector4 a)
        {
            a.x = -a.x;
            a.y = -a.y;
            a.z = -a.z;
            a.w = -a.w;
            return a;
        }
        [MethodImpl(MethodImplOptions.AggressiveInlining)]
        public static Vector4 operator *(Vector4 a, float d)
        {
            a.x *= d;
            a.y *= d;
            a.z *= d;
            a.w *= d;
            return a;
        }
        [MethodImpl(MethodImplOptions.AggressiveInlining)]
        public static Vector4 operator *(float d, Vector4 a)
        {
            a.x *= d;
            a.y *= d;
            a.z *= d;
            a.w *= d;
            return a;
        }
        [MethodImpl(MethodImplOptions.AggressiveInlining)]
        public static Vector4 operator /(Vector4 a, float d)
        {
            a.x /= d;
            a.y /= d;
            a.z /= d;
            a.w /= d;
            return a;
        }

        // Equal when closer than 1e-5.
        public static bool operator ==(Vector4 a, Vector4 b) { return (a - b).sqrMagnitude < 9.99999944E-11f; }
        public static bool operator !=(Vector4 a, Vector4 b) { return !(a == b); }
        // Exact, unlike ==: what dictionaries and sets need.
        public override bool Equals(object other)
        {
            if (!(other is Vector4))
                return false;
            return Equals((Vector4)other);
        }
        public bool Equals(Vector4 other)
        {
            return x.Equals(other.x) && y.Equals(other.y) && z.Equals(other.z) && w.Equals(other.w);
        }
        public override int GetHashCode()
        {
            return x.GetHashCode() ^ (y.GetHashCode() << 2) ^ (z.GetHashCode() >> 2) ^ (w.GetHashCode() >> 1);
        }

        // The missing components are 0, the extra ones dropped.
        public static implicit operator Vector4(Vector3 v) { return new Vector4(v.x, v.y, v.z, 0f); }
        public static implicit operator Vector3(Vector4 v) { return new Vector3(v.x, v.y, v.z); }
        public static implicit operator Vector4(Vector2 v) { return new Vector4(v.x, v.y, 0f, 0f); }
        public static implicit operator Vector2(Vector4 v) { return new Vector2(v.x, v.y); }

        [MethodImpl(MethodImplOptions.AggressiveInlining)]
        public static float Dot(Vector4 a, Vector4 b) { return a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w; }
        public float sqrMagnitude
        {
            get { return x * x + y * y + z * z + w * w; }
        }
        public float magnitude
        {
            get { return (float)Math.Sqrt(x * x + y * y + z * z + w * w); }
        }
        public static float SqrMagnitude(Vector4 a) { return Dot(a, a); }
        public static float Magnitude(Vector4 a) { return (float)Math.Sqrt(Dot(a, a)); }

        public Vector4 normalized
        {
            get { return Normalize(this); }
        }
        public void Normalize() { this = Normalize(this); }
        // NaN fails the comparison too, so a NaN vector becomes zero.
        public static Vector4 Normalize(Vector4 a)
        {
            float m = Magnitude(a);
            if (m > kNormalizeEpsilon)
                return a / m;
            return zero;
        }

        public static float Distance(Vector4 a, Vector4 b) { return Magnitude(a - b); }

        // Zero onto a zero vector.
        public static Vector4 Project(Vector4 a, Vector4 b)
        {
            float sq = Dot(b, b);
            if (sq < Mathf.Epsilon)
                return zero;
            return b * (Dot(a, b) / sq);
        }

        public static Vector4 Lerp(Vector4 a, Vector4 b, float t) { return LerpUnclamped(a, b, Mathf.Clamp01(t)); }
        public static Vector4 LerpUnclamped(Vector4 a, Vector4 b, float t)
        {
            return new Vector4(a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t,
                               a.w + (b.w - a.w) * t);
        }

        public static Vector4 MoveTowards(Vector4 current, Vector4 target, float maxDistanceDelta)
        {
            Vector4 d = target - current;
            float sq = d.sqrMagnitude;
            if (sq == 0f || (maxDistanceDelta >= 0f && sq <= maxDistanceDelta * maxDistanceDelta))
                return target;
            return current + d / (float)Math.Sqrt(sq) * maxDistanceDelta;
        }

        public static Vector4 Scale(Vector4 a, Vector4 b)
        {
            return new Vector4(a.x * b.x, a.y * b.y, a.z * b.z, a.w * b.w);
        }
        public void Scale(Vector4 scale)
        {
            x *= scale.x;
            y *= scale.y;
            z *= scale.z;
            w *= scale.w;
        }
        public static Vector4 Min(Vector4 a, Vector4 b)
        {
            return new Vector4(Mathf.Min(a.x, b.x), Mathf.Min(a.y, b.y), Mathf.Min(a.z, b.z), Mathf.Min(a.w, b.w));
        }
        public static Vector4 Max(Vector4 a, Vector4 b)
        {
            return new Vector4(Mathf.Max(a.x, b.x), Mathf.Max(a.y, b.y), Mathf.Max(a.z, b.z), Mathf.Max(a.w, b.w));
        }

        public override string ToString()
        {
            return String.Format(CultureInfo.InvariantCulture, "({0:F1}, {1:F1}, {2:F1}, {3:F1})", x, y, z, w);
        }
        public string ToString(string format)
        {
            return String.Format("({0}, {1}, {2}, {3})", x.ToString(format, CultureInfo.InvariantCulture),
                                 y.ToString(format, CultureInfo.InvariantCulture),
                                 z.ToString(format, CultureInfo.InvariantCulture),
                                 w.ToString(format, CultureInfo.InvariantCulture));
        }
    }
}
