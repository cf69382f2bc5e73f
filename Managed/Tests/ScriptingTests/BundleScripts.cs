using System;
using QueltEngine;
using Object = QueltEngine.Object;

namespace ScriptingTests
{
    // Bundle calls as a game makes them; results as text.
    public static class BundleCalls
    {
        static string Describe(Exception e) { return e.GetType().FullName + ":" + e.Message; }

        public static string FromNullBytes()
        {
            try
            {
                return (AssetBundle.LoadFromMemory(null) == null) + "|" + (AssetBundle.LoadFromMemoryAsync(null) == null);
            }
            catch (Exception e) { return Describe(e); }
        }

        public static string FromBytes(byte[] bytes)
        {
            try
            {
                AssetBundle bundle = AssetBundle.LoadFromMemory(bytes);
                return bundle == null ? "null" : "bundle";
            }
            catch (Exception e) { return Describe(e); }
        }

        public static string OnBundle(AssetBundle bundle, string name)
        {
            try
            {
                return bundle.Contains(name) + "|" + (bundle.Load(name, typeof(Object)) == null) + "|" +
                       (bundle.LoadAsync(name, typeof(Object)) == null) + "|" + (bundle.LoadAll(typeof(Object)) == null);
            }
            catch (Exception e) { return Describe(e); }
        }

        public static string Hash(AssetBundleManifest manifest, string name)
        {
            try
            {
                Hash128 h = manifest.GetAssetBundleHash(name);
                return (h.Equals(new Hash128(0, 0, 0, 0)) ? "zero" : "set") + "|" + manifest.GetAllDependencies(name).Length;
            }
            catch (Exception e) { return Describe(e); }
        }
    }
}
