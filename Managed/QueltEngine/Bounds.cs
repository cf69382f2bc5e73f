// An axis-aligned box. Its fields lie exactly as the engine's own type does: native code reads
// and writes them in place.
using System;
using System.Globalization;
using System.Runtime.CompilerServices;
using System.Runtime.InteropServices;

namespace QueltEngine
{
    // Centre and extents (half the size).
    [StructLayout(LayoutKind.Sequential)]
    public partial struct Bounds
    {
        private Vector3 m_Center;
        private Vector3 m_Extents;

        // The full size, as a box is usually described.
        public Bounds(Vector3 center, Vector3 size)
        {
            m_Center = center;
            m_Extents = new Vector3(size.x * 0.5f, size.y * 0.5f, size.z * 0.5f);
        }

        public Vector3 center
        {
            get { return m_Center; }
            set { m_Center = value; }
        }
        public Vector3 extents
        {
            get { return m_Extents; }
            set { m_Extents = value; }
        }
        public Vector3 size
        {
            get { return m_Extents * 2f; }
            set { m_Extents = value * 0.5f; }
        }
        // Setting a corner leaves the opposite corner where it was.
        public Vector3 min
        {
            get { return m_Center - m_Extents; }
            set { SetMinMax(value, max); }
        }
        public Vector3 max
        {
            get { return m_Center + m_Extents; }
            set { SetMinMax(min, value); }
        }

        public void SetMinMax(Vector3 min, Vector3 max)
        {
            m_Extents = (max - min) * 0.5f;
            m_Center = min + m_Extents;
        }

        // Grows, never shrinks, to take in the point.
        public void Encapsulate(Vector3 point)
        {
            Vector3 low = min, high = max;
            SetMinMax(new Vector3(Math.Min(low.x, point.x), Math.Min(low.y, point.y), Math.Min(low.z, point.z)),
                      new Vector3(Math.Max(high.x, point.x), Math.Max(high.y, point.y), Math.Max(high.z, point.z)));
        }
        public void Encapsulate(Bounds bounds)
        {
            Encapsulate(bounds.m_Center - bounds.m_Extents);
            Encapsulate(bounds.m_Center + bounds.m_Extents);
        }

        // The size grows by the amount on every axis, half of it on each side.
        public void Expand(float amount)
        {
            amount *= 0.5f;
            m_Extents += new Vector3(amount, amount, amount);
        }
        public void Expand(Vector3 amount) { m_Extents += amount * 0.5f; }

        // Boxes whose faces touch intersect.
        public bool Intersects(Bounds bounds)
        {
            Vector3 low = min, high = max, otherLow = bounds.min, otherHigh = bounds.max;
            return low.x <= otherHigh.x && high.x >= otherLow.x && low.y <= otherHigh.y && high.y >= otherLow.y &&
                   low.z <= otherHigh.z && high.z >= otherLow.z;
        }

        // As the vectors compare: closer than 1e-5.
        public static bool operator ==(Bounds lhs, Bounds rhs)
        {
            return lhs.m_Center == rhs.m_Center && lhs.m_Extents == rhs.m_Extents;
        }
        public static bool operator !=(Bounds lhs, Bounds rhs) { return !(lhs == rhs); }
        public override bool Equals(object other)
        {
            if (!(other is Bounds))
                return false;
            return Equals((Bounds)other);
        }
        public bool Equals(Bounds other)
        {
            return m_Center.Equals(other.m_Center) && m_Extents.Equals(other.m_Extents);
        }
        public override int GetHashCode() { return m_Center.GetHashCode() ^ (m_Extents.GetHashCode() << 2); }

        public override string ToString()
        {
            return String.Format(CultureInfo.InvariantCulture, "Center: {0}, Extents: {1}", m_Center.ToString(),
                                 m_Extents.ToString());
        }
        public string ToString(string format)
        {
            return String.Format(CultureInfo.InvariantCulture, "Center: {0}, Extents: {1}", m_Center.ToString(format),
                                 m_Extents.ToString(format));
        }
    }

    public partial struct Bounds
    {
        public bool Contains(Vector3 point) { return Internal_Contains(this, point); }
        static bool Internal_Contains(Bounds bounds, Vector3 point)
        {
            return INTERNAL_CALL_Internal_Contains(ref bounds, ref point);
        }
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern bool INTERNAL_CALL_Internal_Contains(ref Bounds bounds, ref Vector3 point);
        public float SqrDistance(Vector3 point) { return INTERNAL_CALL_Internal_SqrDistance(ref this, ref point); }
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern float INTERNAL_CALL_Internal_SqrDistance(ref Bounds bounds, ref Vector3 point);
        public bool IntersectRay(Ray ray)
        {
            float distance;
            return INTERNAL_CALL_Internal_IntersectRay(ref ray, ref this, out distance);
        }
        // A miss leaves the distance 0: the engine writes it only on a hit.
        public bool IntersectRay(Ray ray, out float distance)
        {
            distance = 0f;
            return INTERNAL_CALL_Internal_IntersectRay(ref ray, ref this, out distance);
        }
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern bool INTERNAL_CALL_Internal_IntersectRay(ref Ray ray, ref Bounds bounds, out float distance);
        public Vector3 ClosestPoint(Vector3 point)
        {
            Vector3 v;
            INTERNAL_CALL_Internal_GetClosestPoint(ref this, ref point, out v);
            return v;
        }
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_Internal_GetClosestPoint(ref Bounds bounds, ref Vector3 point,
                                                                  out Vector3 value);
    }
}
