using System;
using System.Runtime.InteropServices;

namespace QueltEngine
{
    // The managed wrapper of an engine object. Native code reads and writes
    // the first two fields in place: keep them first and in this order.
    [StructLayout(LayoutKind.Sequential)]
    public class Object
    {
        internal int m_InstanceID;
        internal IntPtr m_CachedPtr;

        public int GetInstanceID()
        {
            return m_InstanceID;
        }

        public override int GetHashCode()
        {
            return m_InstanceID;
        }

        public override bool Equals(object other)
        {
            Object o = other as Object;
            return o != null && o.m_InstanceID == m_InstanceID;
        }
    }
}
