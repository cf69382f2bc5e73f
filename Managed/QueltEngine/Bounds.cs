// An axis-aligned box. Its fields lie exactly as the engine's own type does: native code reads
// and writes them in place.
using System;
using System.Runtime.CompilerServices;
using System.Runtime.InteropServices;

namespace QueltEngine
{
    // Centre and extents.
    [StructLayout(LayoutKind.Sequential)]
    public partial struct Bounds
    {
        private Vector3 m_Center;
        private Vector3 m_Extents;

        public Bounds(Vector3 center, Vector3 extents) { m_Center = center; m_Extents = extents; }

        public Vector3 center { get { return m_Center; } set { m_Center = value; } }
        public Vector3 extents { get { return m_Extents; } set { m_Extents = value; } }

        public override string ToString() { return String.Format("Center: {0}, Extents: {1}", m_Center, m_Extents); }
    }

    public partial struct Bounds
    {
        public bool Contains(Vector3 point) { return Internal_Contains(this, point); }
        static bool Internal_Contains(Bounds bounds, Vector3 point) { return INTERNAL_CALL_Internal_Contains(ref bounds, ref point); }
        [MethodImpl(MethodImplOptions.InternalCall)] static extern bool INTERNAL_CALL_Internal_Contains(ref Bounds bounds, ref Vector3 point);
        public float SqrDistance(Vector3 point) { return INTERNAL_CALL_Internal_SqrDistance(ref this, ref point); }
        [MethodImpl(MethodImplOptions.InternalCall)] static extern float INTERNAL_CALL_Internal_SqrDistance(ref Bounds bounds, ref Vector3 point);
        public bool IntersectRay(Ray ray) { float distance; return INTERNAL_CALL_Internal_IntersectRay(ref ray, ref this, out distance); }
        public bool IntersectRay(Ray ray, out float distance) { return INTERNAL_CALL_Internal_IntersectRay(ref ray, ref this, out distance); }
        [MethodImpl(MethodImplOptions.InternalCall)] static extern bool INTERNAL_CALL_Internal_IntersectRay(ref Ray ray, ref Bounds bounds, out float distance);
        public Vector3 ClosestPoint(Vector3 point) { Vector3 v; INTERNAL_CALL_Internal_GetClosestPoint(ref this, ref point, out v); return v; }
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_Internal_GetClosestPoint(ref Bounds bounds, ref Vector3 point, out Vector3 value);
    }
}
