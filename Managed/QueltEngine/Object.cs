// The base of every engine object as scripts hold it: finding, instantiating
// and destroying objects, and their hide flags.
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

        public int GetInstanceID() { return m_InstanceID; }

        // The engine clears the instance ID of a destroyed object, so the hash
        // is the wrapper's own: a destroyed object stays findable in a set.
        public override int GetHashCode() { return RuntimeHelpers.GetHashCode(this); }

        // The engine takes a delay of 0 or less (a negative one too) as "now":
        // the behaviours are disabled at once and the object goes at the next
        // point of delayed calls. A null or destroyed object is ignored.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void Destroy(Object obj, float t);
        public static void Destroy(Object obj) { Destroy(obj, 0.0f); }
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void DestroyImmediate(Object obj, bool allowDestroyingAssets);
        public static void DestroyImmediate(Object obj) { DestroyImmediate(obj, false); }

        public extern string name
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void DestroyObject(Object obj, float t);
        public static void DestroyObject(Object obj) { DestroyObject(obj, 0.0f); }
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void DontDestroyOnLoad(Object target);

        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern Object[] FindObjectsOfType(Type type);
        // clang-format off
        public static T[] FindObjectsOfType<T>() where T : Object { return (T[])FindObjectsOfType(typeof(T)); }
        // clang-format on
        public static Object FindObjectOfType(Type type)
        {
            Object[] found = FindObjectsOfType(type);
            return found != null && found.Length > 0 ? found[0] : null;
        }
        // clang-format off
        public static T FindObjectOfType<T>() where T : Object { return (T)FindObjectOfType(typeof(T)); }
        // clang-format on
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern Object[] FindSceneObjectsOfType(Type type);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern Object[] FindObjectsOfTypeIncludingAssets(Type type);

        // A reference that is null is refused here; a destroyed original reaches
        // the engine, which raises the null-reference exception for it.
        static void CheckOriginal(Object original)
        {
            if ((object)original == null)
                throw new ArgumentException("The Object you want to instantiate is null.");
        }

        // The transform that parents a clone: none for an asset such as a material.
        static Transform TransformOf(Object clone)
        {
            GameObject gameObject = clone as GameObject;
            if ((object)gameObject != null)
                return gameObject.transform;
            Component component = clone as Component;
            return (object)component != null ? component.transform : null;
        }

        public static Object Instantiate(Object original)
        {
            CheckOriginal(original);
            return Internal_CloneSingle(original);
        }

        public static Object Instantiate(Object original, Vector3 position, Quaternion rotation)
        {
            CheckOriginal(original);
            return INTERNAL_CALL_Internal_InstantiateSingle(original, ref position, ref rotation);
        }

        // The clone is made at the world pose and then parented keeping it.
        public static Object Instantiate(Object original, Vector3 position, Quaternion rotation, Transform parent)
        {
            Object clone = Instantiate(original, position, rotation);
            Transform transform = TransformOf(clone);
            if ((object)parent != null && (object)transform != null)
                transform.SetParent(parent, true);
            return clone;
        }

        public static Object Instantiate(Object original, Transform parent)
        {
            return Instantiate(original, parent, false);
        }

        // In world space the clone keeps the original's world pose; otherwise
        // the original's local pose becomes the clone's pose below the parent.
        public static Object Instantiate(Object original, Transform parent, bool instantiateInWorldSpace)
        {
            CheckOriginal(original);
            Transform source = TransformOf(original);
            Object clone;
            if (instantiateInWorldSpace && (object)source != null)
            {
                Vector3 position = source.position;
                Quaternion rotation = source.rotation;
                clone = INTERNAL_CALL_Internal_InstantiateSingle(original, ref position, ref rotation);
            }
            else
                clone = Internal_CloneSingle(original);
            Transform transform = TransformOf(clone);
            if ((object)parent != null && (object)transform != null)
                transform.SetParent(parent, instantiateInWorldSpace);
            return clone;
        }

        // clang-format off
        public static T Instantiate<T>(T original) where T : Object
        {
            return (T)Instantiate((Object)original);
        }
        // clang-format on

        // clang-format off
        public static T Instantiate<T>(T original, Vector3 position, Quaternion rotation) where T : Object
        {
            return (T)Instantiate((Object)original, position, rotation);
        }
        // clang-format on

        // clang-format off
        public static T Instantiate<T>(T original, Vector3 position, Quaternion rotation, Transform parent)
            where T : Object
        {
            return (T)Instantiate((Object)original, position, rotation, parent);
        }
        // clang-format on

        // clang-format off
        public static T Instantiate<T>(T original, Transform parent) where T : Object
        {
            return (T)Instantiate((Object)original, parent, false);
        }
        // clang-format on

        // clang-format off
        public static T Instantiate<T>(T original, Transform parent, bool worldPositionStays) where T : Object
        {
            return (T)Instantiate((Object)original, parent, worldPositionStays);
        }
        // clang-format on

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern Object Internal_CloneSingle(Object data);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern Object INTERNAL_CALL_Internal_InstantiateSingle(Object data, ref Vector3 pos, ref Quaternion rot);

        public extern HideFlags hideFlags
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern bool DoesObjectWithInstanceIDExist(int instanceID);

        public override string ToString() { return ToString(this); }
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern string ToString(Object obj);

        // A destroyed object compares equal to null, as its engine object is gone.
        static bool IsNullOrDestroyed(Object o) { return (object)o == null || o.m_CachedPtr == IntPtr.Zero; }
        public static bool operator ==(Object x, Object y)
        {
            bool xNull = IsNullOrDestroyed(x), yNull = IsNullOrDestroyed(y);
            if (xNull || yNull)
                return xNull && yNull;
            return x.m_InstanceID == y.m_InstanceID;
        }
        public static bool operator !=(Object x, Object y) { return !(x == y); }
        public static implicit operator bool(Object o) { return !IsNullOrDestroyed(o); }

        // One object equals itself even once destroyed (its instance ID is
        // then 0, so only the reference tells it apart from other destroyed
        // ones); a destroyed object also equals null, as with ==.
        public override bool Equals(object other)
        {
            if (ReferenceEquals(this, other))
                return true;
            Object o = other as Object;
            if ((object)o == null)
                return other == null && IsNullOrDestroyed(this);
            return m_InstanceID != 0 && o.m_InstanceID == m_InstanceID;
        }
    }
}
