// A 2D rectangle. Its fields lie exactly as the engine's own type does: native code reads
// and writes them in place.
using System;
using System.Globalization;
using System.Runtime.CompilerServices;
using System.Runtime.InteropServices;

namespace QueltEngine
{
    // Corner and size.
    [StructLayout(LayoutKind.Sequential)]
    public struct Rect
    {
        private float m_XMin;
        private float m_YMin;
        private float m_Width;
        private float m_Height;

        [MethodImpl(MethodImplOptions.AggressiveInlining)]
        public Rect(float x, float y, float width, float height)
        {
            m_XMin = x;
            m_YMin = y;
            m_Width = width;
            m_Height = height;
        }
        public Rect(Vector2 position, Vector2 size)
        {
            m_XMin = position.x;
            m_YMin = position.y;
            m_Width = size.x;
            m_Height = size.y;
        }
        public Rect(Rect source)
        {
            m_XMin = source.m_XMin;
            m_YMin = source.m_YMin;
            m_Width = source.m_Width;
            m_Height = source.m_Height;
        }

        public static Rect zero
        {
            get { return new Rect(0f, 0f, 0f, 0f); }
        }

        public static Rect MinMaxRect(float xmin, float ymin, float xmax, float ymax)
        {
            return new Rect(xmin, ymin, xmax - xmin, ymax - ymin);
        }

        public void Set(float x, float y, float width, float height)
        {
            m_XMin = x;
            m_YMin = y;
            m_Width = width;
            m_Height = height;
        }

        public float x
        {
            get { return m_XMin; }
            set { m_XMin = value; }
        }
        public float y
        {
            get { return m_YMin; }
            set { m_YMin = value; }
        }
        public float width
        {
            get { return m_Width; }
            set { m_Width = value; }
        }
        public float height
        {
            get { return m_Height; }
            set { m_Height = value; }
        }

        public Vector2 position
        {
            get { return new Vector2(m_XMin, m_YMin); }
            set {
                m_XMin = value.x;
                m_YMin = value.y;
            }
        }
        public Vector2 size
        {
            get { return new Vector2(m_Width, m_Height); }
            set {
                m_Width = value.x;
                m_Height = value.y;
            }
        }
        // Setting it moves the rectangle; the size stays.
        public Vector2 center
        {
            get { return new Vector2(m_XMin + m_Width / 2f, m_YMin + m_Height / 2f); }
            set {
                m_XMin = value.x - m_Width / 2f;
                m_YMin = value.y - m_Height / 2f;
            }
        }

        // Setting an edge leaves the opposite edge where it was: the size changes.
        public float xMin
        {
            get { return m_XMin; }
            set {
                float oldXMax = xMax;
                m_XMin = value;
                m_Width = oldXMax - m_XMin;
            }
        }
        public float yMin
        {
            get { return m_YMin; }
            set {
                float oldYMax = yMax;
                m_YMin = value;
                m_Height = oldYMax - m_YMin;
            }
        }
        public float xMax
        {
            get { return m_XMin + m_Width; }
            set { m_Width = value - m_XMin; }
        }
        public float yMax
        {
            get { return m_YMin + m_Height; }
            set { m_Height = value - m_YMin; }
        }
        public Vector2 min
        {
            get { return new Vector2(xMin, yMin); }
            set {
                xMin = value.x;
                yMin = value.y;
            }
        }
        public Vector2 max
        {
            get { return new Vector2(xMax, yMax); }
            set {
                xMax = value.x;
                yMax = value.y;
            }
        }

        // The minimum edges are inside, the maximum edges outside: rectangles that
        // tile the plane share no point.
        public bool Contains(Vector2 point)
        {
            return point.x >= xMin && point.x < xMax && point.y >= yMin && point.y < yMax;
        }
        public bool Contains(Vector3 point) { return Contains(new Vector2(point.x, point.y)); }
        // allowInverse: a negative width or height counts as the same rectangle
        // with its edges swapped.
        public bool Contains(Vector3 point, bool allowInverse)
        {
            if (!allowInverse)
                return Contains(point);
            return Ordered(this).Contains(point);
        }

        // Strict: rectangles that only touch along an edge do not overlap.
        public bool Overlaps(Rect other)
        {
            return other.xMax > xMin && other.xMin < xMax && other.yMax > yMin && other.yMin < yMax;
        }
        public bool Overlaps(Rect other, bool allowInverse)
        {
            if (!allowInverse)
                return Overlaps(other);
            return Ordered(this).Overlaps(Ordered(other));
        }

        static Rect Ordered(Rect r)
        {
            if (r.m_Width < 0f)
            {
                r.m_XMin += r.m_Width;
                r.m_Width = -r.m_Width;
            }
            if (r.m_Height < 0f)
            {
                r.m_YMin += r.m_Height;
                r.m_Height = -r.m_Height;
            }
            return r;
        }

        // (0, 0) is the minimum corner, (1, 1) the maximum; clamped to the rectangle.
        public static Vector2 NormalizedToPoint(Rect rectangle, Vector2 normalizedRectCoordinates)
        {
            return new Vector2(Lerp(rectangle.xMin, rectangle.xMax, normalizedRectCoordinates.x),
                               Lerp(rectangle.yMin, rectangle.yMax, normalizedRectCoordinates.y));
        }
        public static Vector2 PointToNormalized(Rect rectangle, Vector2 point)
        {
            return new Vector2(InverseLerp(rectangle.xMin, rectangle.xMax, point.x),
                               InverseLerp(rectangle.yMin, rectangle.yMax, point.y));
        }

        static float Clamp01(float value) { return value < 0f ? 0f : (value > 1f ? 1f : value); }
        static float Lerp(float a, float b, float t) { return a + (b - a) * Clamp01(t); }
        // 0 for an empty span.
        static float InverseLerp(float a, float b, float value) { return a != b ? Clamp01((value - a) / (b - a)) : 0f; }

        // Exact.
        public static bool operator ==(Rect lhs, Rect rhs)
        {
            return lhs.m_XMin == rhs.m_XMin && lhs.m_YMin == rhs.m_YMin && lhs.m_Width == rhs.m_Width &&
                   lhs.m_Height == rhs.m_Height;
        }
        public static bool operator !=(Rect lhs, Rect rhs) { return !(lhs == rhs); }
        public override bool Equals(object other)
        {
            if (!(other is Rect))
                return false;
            return Equals((Rect)other);
        }
        public bool Equals(Rect other)
        {
            return m_XMin.Equals(other.m_XMin) && m_YMin.Equals(other.m_YMin) && m_Width.Equals(other.m_Width) &&
                   m_Height.Equals(other.m_Height);
        }
        public override int GetHashCode()
        {
            return m_XMin.GetHashCode() ^ (m_Width.GetHashCode() << 2) ^ (m_YMin.GetHashCode() >> 2) ^
                   (m_Height.GetHashCode() >> 1);
        }

        public override string ToString()
        {
            return String.Format(CultureInfo.InvariantCulture, "(x:{0:F2}, y:{1:F2}, width:{2:F2}, height:{3:F2})", x,
                                 y, width, height);
        }
        public string ToString(string format)
        {
            return String.Format(
                "(x:{0}, y:{1}, width:{2}, height:{3})", x.ToString(format, CultureInfo.InvariantCulture),
                y.ToString(format, CultureInfo.InvariantCulture), width.ToString(format, CultureInfo.InvariantCulture),
                height.ToString(format, CultureInfo.InvariantCulture));
        }
    }
}
