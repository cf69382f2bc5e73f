using System;
using System.Runtime.CompilerServices;
using System.Runtime.InteropServices;

namespace QueltEngine
{
    // The managed wrapper of an engine object. Native code reads and writes
    // the first two fields in place: keep them first and in this order.
    [StructLayout(LayoutKind.Sequential)]
    public partial class Object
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

        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void Destroy(Object obj, float t);
        public static void Destroy(Object obj) { Destroy(obj, 0.0f); }
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void DestroyImmediate(Object obj, bool allowDestroyingAssets);
        public static void DestroyImmediate(Object obj) { DestroyImmediate(obj, false); }

        public extern string name
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }

        public override string ToString() { return ToString(this); }
        [MethodImpl(MethodImplOptions.InternalCall)] static extern string ToString(Object obj);

        // A destroyed object compares equal to null, as its engine object is gone.
        static bool IsNullOrDestroyed(Object o) { return (object)o == null || o.m_CachedPtr == IntPtr.Zero; }
        public static bool operator ==(Object x, Object y)
        {
            bool xNull = IsNullOrDestroyed(x), yNull = IsNullOrDestroyed(y);
            if (xNull || yNull) return xNull && yNull;
            return x.m_InstanceID == y.m_InstanceID;
        }
        public static bool operator !=(Object x, Object y) { return !(x == y); }
        public static implicit operator bool(Object o) { return !IsNullOrDestroyed(o); }

        public override bool Equals(object other)
        {
            Object o = other as Object;
            return o != null && o.m_InstanceID == m_InstanceID;
        }
    }
}
