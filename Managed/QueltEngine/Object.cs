using System;
using System.Runtime.CompilerServices;
using System.Runtime.InteropServices;

namespace QueltEngine
{
    // The managed wrapper of an engine object. Native code reads and writes
    // the first two fields in place: keep them first and in this order.
    [Flags]
    public enum HideFlags
    {
        None = 0,
        HideInHierarchy = 1,
        HideInInspector = 2,
        DontSaveInEditor = 4,
        NotEditable = 8,
        DontSaveInBuild = 16,
        DontUnloadUnusedAsset = 32,
        DontSave = 52,
        HideAndDontSave = 61,
    }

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

        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void DestroyObject(Object obj, float t);
        public static void DestroyObject(Object obj) { DestroyObject(obj, 0.0f); }
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void DontDestroyOnLoad(Object target);

        [MethodImpl(MethodImplOptions.InternalCall)] public static extern Object[] FindObjectsOfType(Type type);
        public static T[] FindObjectsOfType<T>() where T : Object { return (T[])FindObjectsOfType(typeof(T)); }
        public static Object FindObjectOfType(Type type)
        {
            Object[] found = FindObjectsOfType(type);
            return found != null && found.Length > 0 ? found[0] : null;
        }
        public static T FindObjectOfType<T>() where T : Object { return (T)FindObjectOfType(typeof(T)); }
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern Object[] FindSceneObjectsOfType(Type type);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern Object[] FindObjectsOfTypeIncludingAssets(Type type);

        public static Object Instantiate(Object original) { return Internal_CloneSingle(original); }
        public static T Instantiate<T>(T original) where T : Object { return (T)Internal_CloneSingle(original); }
        public static Object Instantiate(Object original, Vector3 position, Quaternion rotation)
        {
            return INTERNAL_CALL_Internal_InstantiateSingle(original, ref position, ref rotation);
        }
        [MethodImpl(MethodImplOptions.InternalCall)] static extern Object Internal_CloneSingle(Object data);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern Object INTERNAL_CALL_Internal_InstantiateSingle(Object data, ref Vector3 pos, ref Quaternion rot);

        public extern HideFlags hideFlags
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern bool DoesObjectWithInstanceIDExist(int instanceID);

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
