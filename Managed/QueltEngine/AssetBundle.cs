// Asset bundles: opening them from files or memory, loading their assets now or
// in the background, and the manifest of a set of bundles.
using System;
using System.Runtime.CompilerServices;
using System.Runtime.InteropServices;

namespace QueltEngine
{
    // A bundle of assets opened from a file or from memory.
    public sealed class AssetBundle : Object
    {
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern AssetBundleCreateRequest LoadFromFileAsync(string path, uint crc);
        public static AssetBundleCreateRequest LoadFromFileAsync(string path) { return LoadFromFileAsync(path, 0); }
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern AssetBundle LoadFromFile(string path, uint crc);
        public static AssetBundle LoadFromFile(string path) { return LoadFromFile(path, 0); }
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern AssetBundleCreateRequest LoadFromMemoryAsync(byte[] binary, uint crc);
        public static AssetBundleCreateRequest LoadFromMemoryAsync(byte[] binary)
        {
            return LoadFromMemoryAsync(binary, 0);
        }
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern AssetBundle LoadFromMemory(byte[] binary, uint crc);
        public static AssetBundle LoadFromMemory(byte[] binary) { return LoadFromMemory(binary, 0); }

        public extern Object mainAsset
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
        }

        public Object LoadAsset(string name) { return LoadAsset(name, typeof(Object)); }
        // clang-format off
        public T LoadAsset<T>(string name) where T : Object { return (T)LoadAsset(name, typeof(T)); }
        // clang-format on
        public Object LoadAsset(string name, Type type)
        {
            CheckAssetArguments(name, type);
            return LoadAsset_Internal(name, type);
        }
        [MethodImpl(MethodImplOptions.InternalCall)]
        internal extern Object LoadAsset_Internal(string name, Type type);

        public Object[] LoadAssetWithSubAssets(string name) { return LoadAssetWithSubAssets(name, typeof(Object)); }
        public Object[] LoadAssetWithSubAssets(string name, Type type)
        {
            CheckAssetArguments(name, type);
            return LoadAssetWithSubAssets_Internal(name, type);
        }
        [MethodImpl(MethodImplOptions.InternalCall)]
        internal extern Object[] LoadAssetWithSubAssets_Internal(string name, Type type);

        // Every asset of the bundle: the empty name stands for the whole container.
        public Object[] LoadAllAssets() { return LoadAllAssets(typeof(Object)); }
        public Object[] LoadAllAssets(Type type)
        {
            if (type == null)
                throw new NullReferenceException("The input type cannot be null.");
            return LoadAssetWithSubAssets_Internal("", type);
        }

        // Read in the background; the request's asset is the synchronous
        // load's once it is done (yield the request to wait for it).
        public AssetBundleRequest LoadAssetAsync(string name) { return LoadAssetAsync(name, typeof(Object)); }
        // clang-format off
        public AssetBundleRequest LoadAssetAsync<T>(string name) where T : Object
        {
            return LoadAssetAsync(name, typeof(T));
        }
        // clang-format on
        public AssetBundleRequest LoadAssetAsync(string name, Type type)
        {
            CheckAssetArguments(name, type);
            return LoadAssetAsync_Internal(name, type);
        }
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern AssetBundleRequest LoadAssetAsync_Internal(string name, Type type);

        public AssetBundleRequest LoadAssetWithSubAssetsAsync(string name)
        {
            return LoadAssetWithSubAssetsAsync(name, typeof(Object));
        }
        public AssetBundleRequest LoadAssetWithSubAssetsAsync(string name, Type type)
        {
            CheckAssetArguments(name, type);
            return LoadAssetWithSubAssetsAsync_Internal(name, type);
        }
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern AssetBundleRequest LoadAssetWithSubAssetsAsync_Internal(string name, Type type);

        public AssetBundleRequest LoadAllAssetsAsync() { return LoadAllAssetsAsync(typeof(Object)); }
        public AssetBundleRequest LoadAllAssetsAsync(Type type)
        {
            if (type == null)
                throw new NullReferenceException("The input type cannot be null.");
            return LoadAssetWithSubAssetsAsync_Internal("", type);
        }

        static void CheckAssetArguments(string name, Type type)
        {
            if (name == null)
                throw new NullReferenceException("The input asset name cannot be null.");
            if (name.Length == 0)
                throw new ArgumentException("The input asset name cannot be empty.");
            if (type == null)
                throw new NullReferenceException("The input type cannot be null.");
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern bool Contains(string name);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern string[] GetAllAssetNames();
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern string[] GetAllScenePaths();
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void Unload(bool unloadAllLoadedObjects);

        // Old names this player no longer serves.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern Object Load(string name, Type type);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern AssetBundleRequest LoadAsync(string name, Type type);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern Object[] LoadAll(Type type);
    }

    // The opening of a bundle in the background.
    public class AssetBundleCreateRequest : AsyncOperation
    {
        public extern AssetBundle assetBundle
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        internal extern void DisableCompatibilityChecks();
    }

    // The background read of a bundle's assets; the engine fills the fields.
    [StructLayout(LayoutKind.Sequential)]
    public class AssetBundleRequest : AsyncOperation
    {
        internal AssetBundle m_AssetBundle;
        internal string m_Path;
        internal Type m_Type;

        public Object asset
        {
            get {
                if (m_Path.Length != 0)
                    return m_AssetBundle.LoadAsset_Internal(m_Path, m_Type);
                Object[] all = allAssets;
                return all.Length > 0? all[0] : null;
            }
        }

        public Object[] allAssets
        {
            get { return m_AssetBundle.LoadAssetWithSubAssets_Internal(m_Path, m_Type); }
        }
    }

    // The bundle list, hashes and dependencies of a build's bundles.
    public sealed class AssetBundleManifest : Object
    {
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern string[] GetAllAssetBundles();
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern string[] GetAllAssetBundlesWithVariant();
        public Hash128 GetAssetBundleHash(string assetBundleName)
        {
            Hash128 h;
            INTERNAL_CALL_GetAssetBundleHash(this, assetBundleName, out h);
            return h;
        }
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_GetAssetBundleHash(AssetBundleManifest self, string assetBundleName,
                                                            out Hash128 value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern string[] GetDirectDependencies(string assetBundleName);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern string[] GetAllDependencies(string assetBundleName);
    }
}
