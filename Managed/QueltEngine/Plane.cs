// A plane. Its fields lie exactly as the engine's own type does: native code
// reads and writes them in place.
using System;
using System.Runtime.InteropServices;

namespace QueltEngine
{
    // A normal and the distance along it from the origin: 16 bytes.
    [StructLayout(LayoutKind.Sequential)]
    public struct Plane
    {
        private Vector3 m_Normal;
        private float m_Distance;

        public Plane(Vector3 normal, float distance) { m_Normal = normal; m_Distance = distance; }

        public Vector3 normal { get { return m_Normal; } set { m_Normal = value; } }
        public float distance { get { return m_Distance; } set { m_Distance = value; } }
    }
}
