// Loading assets from the game's resource folders, and the editor's undo, which
// does nothing in a player.
using System;
using System.Runtime.CompilerServices;

namespace QueltEngine
{
    // Assets by their path below the game's resource folders.
    public sealed class Resources
    {
        public static Object Load(string path) { return Load(path, typeof(Object)); }
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern Object Load(string path, Type systemTypeInstance);
        // clang-format off
        public static T Load<T>(string path) where T : Object { return (T)Load(path, typeof(T)); }
        // clang-format on

        public static Object[] LoadAll(string path) { return LoadAll(path, typeof(Object)); }
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern Object[] LoadAll(string path, Type systemTypeInstance);

        public static ResourceRequest LoadAsync(string path) { return LoadAsync(path, typeof(Object)); }
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern ResourceRequest LoadAsync(string path, Type type);

        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern Object GetBuiltinResource(Type type, string path);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern Object[] FindObjectsOfTypeAll(Type type);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void UnloadAsset(Object assetToUnload);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern AsyncOperation UnloadUnusedAssets();
    }

    // Undo is an editor facility; in the player these calls do nothing.
    public sealed class RuntimeUndo
    {
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void SetTransformParent(Transform transform, Transform newParent, string name);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void RecordObject(Object objectToUndo, string name);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void RecordObjects(Object[] objectsToUndo, string name);
    }
}
