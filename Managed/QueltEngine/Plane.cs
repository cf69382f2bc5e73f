// A plane. Its fields lie exactly as the engine's own type does: native code
// reads and writes them in place.
using System;
using System.Globalization;
using System.Runtime.CompilerServices;
using System.Runtime.InteropServices;

namespace QueltEngine
{
    // A normal and the distance along it from the origin: 16 bytes. The points
    // p of the plane have Dot(normal, p) + distance = 0; the normal is kept of
    // length 1 so that this is a true distance.
    [StructLayout(LayoutKind.Sequential)]
    public struct Plane
    {
        private Vector3 m_Normal;
        private float m_Distance;

        public Plane(Vector3 inNormal, float d)
        {
            m_Normal = Unit(inNormal);
            m_Distance = d;
        }
        public Plane(Vector3 inNormal, Vector3 inPoint)
        {
            m_Normal = Unit(inNormal);
            m_Distance = -Vector3.Dot(m_Normal, inPoint);
        }
        // Seen from the side the normal points to, a, b and c turn clockwise.
        public Plane(Vector3 a, Vector3 b, Vector3 c)
        {
            m_Normal = Unit(Vector3.Cross(b - a, c - a));
            m_Distance = -Vector3.Dot(m_Normal, a);
        }

        public Vector3 normal
        {
            get { return m_Normal; }
            set { m_Normal = Unit(value); }
        }
        public float distance
        {
            get { return m_Distance; }
            set { m_Distance = value; }
        }

        public void SetNormalAndPosition(Vector3 inNormal, Vector3 inPoint) { this = new Plane(inNormal, inPoint); }
        public void Set3Points(Vector3 a, Vector3 b, Vector3 c) { this = new Plane(a, b, c); }

        // The same points, the other side facing.
        public void Flip()
        {
            m_Normal = -m_Normal;
            m_Distance = -m_Distance;
        }
        public Plane flipped
        {
            get {
                Plane p = this;
                p.Flip();
                return p;
            }
        }

        // Moves the plane by the translation: its points p + translation
        // satisfy n.x + d' = 0 with d' = d - n.translation.
        public void Translate(Vector3 translation) { m_Distance -= Vector3.Dot(m_Normal, translation); }
        public static Plane Translate(Plane plane, Vector3 translation)
        {
            plane.Translate(translation);
            return plane;
        }

        // Signed: positive on the side the normal points to.
        public float GetDistanceToPoint(Vector3 point) { return Vector3.Dot(m_Normal, point) + m_Distance; }
        // A point on the plane is on the negative side.
        public bool GetSide(Vector3 point) { return GetDistanceToPoint(point) > 0f; }
        public bool SameSide(Vector3 inPt0, Vector3 inPt1) { return GetSide(inPt0) == GetSide(inPt1); }
        public Vector3 ClosestPointOnPlane(Vector3 point) { return point - m_Normal * GetDistanceToPoint(point); }

        // enter is the distance along the ray to the plane: negative, with false,
        // when the plane is behind the origin; 0 and false when the ray runs
        // along it.
        public bool Raycast(Ray ray, out float enter)
        {
            float along = Vector3.Dot(ray.direction, m_Normal);
            float toPlane = -Vector3.Dot(ray.origin, m_Normal) - m_Distance;
            if (Math.Abs(along) < 1e-6f)
            {
                enter = 0f;
                return false;
            }
            enter = toPlane / along;
            return enter > 0f;
        }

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
            return String.Format(CultureInfo.InvariantCulture, "(normal:({0:F1}, {1:F1}, {2:F1}), distance:{3:F1})",
                                 m_Normal.x, m_Normal.y, m_Normal.z, m_Distance);
        }
        public string ToString(string format)
        {
            return String.Format("(normal:({0}, {1}, {2}), distance:{3})",
                                 m_Normal.x.ToString(format, CultureInfo.InvariantCulture),
                                 m_Normal.y.ToString(format, CultureInfo.InvariantCulture),
                                 m_Normal.z.ToString(format, CultureInfo.InvariantCulture),
                                 m_Distance.ToString(format, CultureInfo.InvariantCulture));
        }
    }
}
