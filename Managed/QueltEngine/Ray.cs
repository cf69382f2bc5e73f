// A ray: origin and direction. Its fields lie exactly as the engine's own type does: native code reads
// and writes them in place.
using System;
using System.Globalization;
using System.Runtime.CompilerServices;
using System.Runtime.InteropServices;

namespace QueltEngine
{
    // The direction is kept of length 1 (or zero, when given one too short to
    // have a direction), so that GetPoint's distance is a true distance.
    [StructLayout(LayoutKind.Sequential)]
    public struct Ray
    {
        private Vector3 m_Origin;
        private Vector3 m_Direction;

        public Ray(Vector3 origin, Vector3 direction)
        {
            m_Origin = origin;
            m_Direction = Unit(direction);
        }
        public Vector3 origin
        {
            get { return m_Origin; }
            set { m_Origin = value; }
        }
        public Vector3 direction
        {
            get { return m_Direction; }
            set { m_Direction = Unit(value); }
        }

        public Vector3 GetPoint(float distance) { return m_Origin + m_Direction * distance; }

        // NaN fails the comparison too and gives zero.
        static Vector3 Unit(Vector3 v)
        {
            float length = (float)Math.Sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
            if (length > 1e-5f)
                return v / length;
            return new Vector3(0f, 0f, 0f);
        }

        public override string ToString()
        {
            return String.Format(CultureInfo.InvariantCulture, "Origin: {0}, Dir: {1}", m_Origin.ToString(),
                                 m_Direction.ToString());
        }
        public string ToString(string format)
        {
            return String.Format(CultureInfo.InvariantCulture, "Origin: {0}, Dir: {1}", m_Origin.ToString(format),
                                 m_Direction.ToString(format));
        }
    }

    // The same in the plane.
    [StructLayout(LayoutKind.Sequential)]
    public struct Ray2D
    {
        private Vector2 m_Origin;
        private Vector2 m_Direction;

        public Ray2D(Vector2 origin, Vector2 direction)
        {
            m_Origin = origin;
            m_Direction = Unit(direction);
        }
        public Vector2 origin
        {
            get { return m_Origin; }
            set { m_Origin = value; }
        }
        public Vector2 direction
        {
            get { return m_Direction; }
            set { m_Direction = Unit(value); }
        }

        public Vector2 GetPoint(float distance) { return m_Origin + m_Direction * distance; }

        static Vector2 Unit(Vector2 v)
        {
            float length = (float)Math.Sqrt(v.x * v.x + v.y * v.y);
            if (length > 1e-5f)
                return v / length;
            return new Vector2(0f, 0f);
        }

        public override string ToString()
        {
            return String.Format(CultureInfo.InvariantCulture, "Origin: {0}, Dir: {1}", m_Origin.ToString(),
                                 m_Direction.ToString());
        }
        public string ToString(string format)
        {
            return String.Format(CultureInfo.InvariantCulture, "Origin: {0}, Dir: {1}", m_Origin.ToString(format),
                                 m_Direction.ToString(format));
        }
    }
}
