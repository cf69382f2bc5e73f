// Messages and component queries on game objects and components: SendMessage
// and its kin, GetComponent and its kin (the generic one through a result slot
// the engine fills).
using System;
using System.Collections.Generic;
using System.Runtime.CompilerServices;

namespace QueltEngine
{
    // A result slot on the caller's stack: the engine writes the reference
    // just before the address of the second field.
    struct CastHelper<T>
    {
        public T t;
        public IntPtr onePointerFurtherThanT;
    }

    public enum SendMessageOptions
    {
        RequireReceiver = 0,
        DontRequireReceiver = 1,
    }

    static class MessageArguments
    {
        // The engine's calls skip a null name without a word; a script that
        // sends one has a fault it should hear about.
        internal static void CheckMethodName(string methodName)
        {
            if (methodName == null)
                throw new ArgumentNullException("methodName");
        }
    }

    // Messages go to the script behaviours of active game objects; the engine
    // takes the options as a plain number.
    public partial class GameObject
    {
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void SendMessage(string methodName, object value, int options);

        public void SendMessage(string methodName, object value, SendMessageOptions options)
        {
            MessageArguments.CheckMethodName(methodName);
            SendMessage(methodName, value, (int)options);
        }

        public void SendMessage(string methodName, object value)
        {
            SendMessage(methodName, value, SendMessageOptions.RequireReceiver);
        }
        public void SendMessage(string methodName)
        {
            SendMessage(methodName, null, SendMessageOptions.RequireReceiver);
        }
        public void SendMessage(string methodName, SendMessageOptions options)
        {
            SendMessage(methodName, null, options);
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void BroadcastMessage(string methodName, object parameter, int options);

        public void BroadcastMessage(string methodName, object parameter, SendMessageOptions options)
        {
            MessageArguments.CheckMethodName(methodName);
            BroadcastMessage(methodName, parameter, (int)options);
        }

        public void BroadcastMessage(string methodName, object parameter)
        {
            BroadcastMessage(methodName, parameter, SendMessageOptions.RequireReceiver);
        }
        public void BroadcastMessage(string methodName)
        {
            BroadcastMessage(methodName, null, SendMessageOptions.RequireReceiver);
        }
        public void BroadcastMessage(string methodName, SendMessageOptions options)
        {
            BroadcastMessage(methodName, null, options);
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void SendMessageUpwards(string methodName, object value, int options);

        public void SendMessageUpwards(string methodName, object value, SendMessageOptions options)
        {
            MessageArguments.CheckMethodName(methodName);
            SendMessageUpwards(methodName, value, (int)options);
        }

        public void SendMessageUpwards(string methodName, object value)
        {
            SendMessageUpwards(methodName, value, SendMessageOptions.RequireReceiver);
        }
        public void SendMessageUpwards(string methodName)
        {
            SendMessageUpwards(methodName, null, SendMessageOptions.RequireReceiver);
        }
        public void SendMessageUpwards(string methodName, SendMessageOptions options)
        {
            SendMessageUpwards(methodName, null, options);
        }
    }

    // Component queries. A null type raises the engine's ArgumentException
    // ("Type cannot be null."). Without includeInactive, the searches below or
    // above the object skip inactive game objects.
    public partial class GameObject
    {
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern Component GetComponent(Type type);

        // The engine stores the component just before the address it is given.
        [MethodImpl(MethodImplOptions.InternalCall)]
        internal extern void GetComponentFastPath(Type type, IntPtr oneFurtherThanResultValue);

        public unsafe T GetComponent<T>()
        {
            CastHelper<T> castHelper = new CastHelper<T>();
            GetComponentFastPath(typeof(T), new IntPtr(&castHelper.onePointerFurtherThanT));
            return castHelper.t;
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern Component GetComponentByName(string type);

        public Component GetComponent(string type) { return GetComponentByName(type); }

        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern Component GetComponentInChildren(Type type, bool includeInactive);

        public Component GetComponentInChildren(Type type) { return GetComponentInChildren(type, false); }
        public T GetComponentInChildren<T>() { return GetComponentInChildren<T>(false); }
        public T GetComponentInChildren<T>(bool includeInactive)
        {
            return (T)(object)GetComponentInChildren(typeof(T), includeInactive);
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern Component GetComponentInParent(Type type);

        // The engine's single search leaves inactive parents out; with them,
        // the first of the whole upward search.
        public Component GetComponentInParent(Type type, bool includeInactive)
        {
            if (!includeInactive)
                return GetComponentInParent(type);
            Component[] found = GetComponentsInParent(type, true);
            return found.Length > 0 ? found[0] : null;
        }

        public T GetComponentInParent<T>() { return (T)(object)GetComponentInParent(typeof(T)); }
        public T GetComponentInParent<T>(bool includeInactive)
        {
            return (T)(object)GetComponentInParent(typeof(T), includeInactive);
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        extern Array GetComponentsInternal(Type type, bool useSearchTypeAsArrayReturnType, bool recursive,
                                           bool includeInactive, bool reverse, object resultList);

        static void CheckResults(object results)
        {
            if (results == null)
                throw new ArgumentNullException("results");
        }

        public Component[] GetComponents(Type type)
        {
            return (Component[])GetComponentsInternal(type, false, false, true, false, null);
        }

        public void GetComponents(Type type, List<Component> results)
        {
            CheckResults(results);
            GetComponentsInternal(type, false, false, true, false, results);
        }

        public T[] GetComponents<T>() { return (T[])GetComponentsInternal(typeof(T), true, false, true, false, null); }

        public void GetComponents<T>(List<T> results)
        {
            CheckResults(results);
            GetComponentsInternal(typeof(T), true, false, true, false, results);
        }

        public Component[] GetComponentsInChildren(Type type) { return GetComponentsInChildren(type, false); }

        public Component[] GetComponentsInChildren(Type type, bool includeInactive)
        {
            return (Component[])GetComponentsInternal(type, false, true, includeInactive, false, null);
        }

        public T[] GetComponentsInChildren<T>() { return GetComponentsInChildren<T>(false); }

        public T[] GetComponentsInChildren<T>(bool includeInactive)
        {
            return (T[])GetComponentsInternal(typeof(T), true, true, includeInactive, false, null);
        }

        public void GetComponentsInChildren<T>(List<T> results) { GetComponentsInChildren<T>(false, results); }

        public void GetComponentsInChildren<T>(bool includeInactive, List<T> results)
        {
            CheckResults(results);
            GetComponentsInternal(typeof(T), true, true, includeInactive, false, results);
        }

        public Component[] GetComponentsInParent(Type type) { return GetComponentsInParent(type, false); }

        public Component[] GetComponentsInParent(Type type, bool includeInactive)
        {
            return (Component[])GetComponentsInternal(type, false, true, includeInactive, true, null);
        }

        public T[] GetComponentsInParent<T>() { return GetComponentsInParent<T>(false); }

        public T[] GetComponentsInParent<T>(bool includeInactive)
        {
            return (T[])GetComponentsInternal(typeof(T), true, true, includeInactive, true, null);
        }

        public void GetComponentsInParent<T>(bool includeInactive, List<T> results)
        {
            CheckResults(results);
            GetComponentsInternal(typeof(T), true, true, includeInactive, true, results);
        }
    }

    // A component's messages go to its game object.
    public partial class Component
    {
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void SendMessage(string methodName, object value, int options);

        public void SendMessage(string methodName, object value, SendMessageOptions options)
        {
            MessageArguments.CheckMethodName(methodName);
            SendMessage(methodName, value, (int)options);
        }

        public void SendMessage(string methodName, object value)
        {
            SendMessage(methodName, value, SendMessageOptions.RequireReceiver);
        }
        public void SendMessage(string methodName)
        {
            SendMessage(methodName, null, SendMessageOptions.RequireReceiver);
        }
        public void SendMessage(string methodName, SendMessageOptions options)
        {
            SendMessage(methodName, null, options);
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void BroadcastMessage(string methodName, object parameter, int options);

        public void BroadcastMessage(string methodName, object parameter, SendMessageOptions options)
        {
            MessageArguments.CheckMethodName(methodName);
            BroadcastMessage(methodName, parameter, (int)options);
        }

        public void BroadcastMessage(string methodName, object parameter)
        {
            BroadcastMessage(methodName, parameter, SendMessageOptions.RequireReceiver);
        }
        public void BroadcastMessage(string methodName)
        {
            BroadcastMessage(methodName, null, SendMessageOptions.RequireReceiver);
        }
        public void BroadcastMessage(string methodName, SendMessageOptions options)
        {
            BroadcastMessage(methodName, null, options);
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void SendMessageUpwards(string methodName, object value, int options);

        public void SendMessageUpwards(string methodName, object value, SendMessageOptions options)
        {
            MessageArguments.CheckMethodName(methodName);
            SendMessageUpwards(methodName, value, (int)options);
        }

        public void SendMessageUpwards(string methodName, object value)
        {
            SendMessageUpwards(methodName, value, SendMessageOptions.RequireReceiver);
        }
        public void SendMessageUpwards(string methodName)
        {
            SendMessageUpwards(methodName, null, SendMessageOptions.RequireReceiver);
        }
        public void SendMessageUpwards(string methodName, SendMessageOptions options)
        {
            SendMessageUpwards(methodName, null, options);
        }
    }

    // A component's queries are its game object's.
    public partial class Component
    {
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern Component GetComponent(string type);

        [MethodImpl(MethodImplOptions.InternalCall)]
        internal extern void GetComponentFastPath(Type type, IntPtr oneFurtherThanResultValue);

        public unsafe T GetComponent<T>()
        {
            CastHelper<T> castHelper = new CastHelper<T>();
            GetComponentFastPath(typeof(T), new IntPtr(&castHelper.onePointerFurtherThanT));
            return castHelper.t;
        }

        public Component GetComponent(Type type) { return gameObject.GetComponent(type); }

        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void GetComponentsForListInternal(Type searchType, object resultList);

        public void GetComponents(Type type, List<Component> results)
        {
            if (results == null)
                throw new ArgumentNullException("results");
            GetComponentsForListInternal(type, results);
        }

        public Component[] GetComponents(Type type) { return gameObject.GetComponents(type); }
        public T[] GetComponents<T>() { return gameObject.GetComponents<T>(); }
        public void GetComponents<T>(List<T> results) { gameObject.GetComponents<T>(results); }

        public Component GetComponentInChildren(Type type) { return gameObject.GetComponentInChildren(type, false); }
        public Component GetComponentInChildren(Type type, bool includeInactive)
        {
            return gameObject.GetComponentInChildren(type, includeInactive);
        }
        public T GetComponentInChildren<T>() { return gameObject.GetComponentInChildren<T>(false); }
        public T GetComponentInChildren<T>(bool includeInactive)
        {
            return gameObject.GetComponentInChildren<T>(includeInactive);
        }

        public Component[] GetComponentsInChildren(Type type)
        {
            return gameObject.GetComponentsInChildren(type, false);
        }
        public Component[] GetComponentsInChildren(Type type, bool includeInactive)
        {
            return gameObject.GetComponentsInChildren(type, includeInactive);
        }
        public T[] GetComponentsInChildren<T>() { return gameObject.GetComponentsInChildren<T>(false); }
        public T[] GetComponentsInChildren<T>(bool includeInactive)
        {
            return gameObject.GetComponentsInChildren<T>(includeInactive);
        }
        public void GetComponentsInChildren<T>(List<T> results)
        {
            gameObject.GetComponentsInChildren<T>(false, results);
        }
        public void GetComponentsInChildren<T>(bool includeInactive, List<T> results)
        {
            gameObject.GetComponentsInChildren<T>(includeInactive, results);
        }

        public Component GetComponentInParent(Type type) { return gameObject.GetComponentInParent(type); }
        public Component GetComponentInParent(Type type, bool includeInactive)
        {
            return gameObject.GetComponentInParent(type, includeInactive);
        }
        public T GetComponentInParent<T>() { return gameObject.GetComponentInParent<T>(); }
        public T GetComponentInParent<T>(bool includeInactive)
        {
            return gameObject.GetComponentInParent<T>(includeInactive);
        }

        public Component[] GetComponentsInParent(Type type) { return gameObject.GetComponentsInParent(type, false); }
        public Component[] GetComponentsInParent(Type type, bool includeInactive)
        {
            return gameObject.GetComponentsInParent(type, includeInactive);
        }
        public T[] GetComponentsInParent<T>() { return gameObject.GetComponentsInParent<T>(false); }
        public T[] GetComponentsInParent<T>(bool includeInactive)
        {
            return gameObject.GetComponentsInParent<T>(includeInactive);
        }
        public void GetComponentsInParent<T>(bool includeInactive, List<T> results)
        {
            gameObject.GetComponentsInParent<T>(includeInactive, results);
        }
    }
}
