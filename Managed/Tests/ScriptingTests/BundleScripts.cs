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
                return (AssetBundle.LoadFromMemory(null) == null) + "|" +
                       (AssetBundle.LoadFromMemoryAsync(null) == null);
            }
            catch (Exception e)
            {
                return Describe(e);
            }
        }

        public static string FromBytes(byte[] bytes)
        {
            try
            {
                AssetBundle bundle = AssetBundle.LoadFromMemory(bytes);
                if (bundle == null)
                    return "null";
                bundle.Unload(true);
                return "bundle";
            }
            catch (Exception e)
            {
                return Describe(e);
            }
        }

        public static string OnBundle(AssetBundle bundle, string name)
        {
            try
            {
                return bundle.Contains(name) + "|" + (bundle.Load(name, typeof(Object)) == null) + "|" +
                       (bundle.LoadAsync(name, typeof(Object)) == null) + "|" +
                       (bundle.LoadAll(typeof(Object)) == null);
            }
            catch (Exception e)
            {
                return Describe(e);
            }
        }

        static string Names(Object[] objects)
        {
            string text = objects.Length.ToString();
            foreach (Object o in objects)
                text += "," + o.name;
            return text;
        }

        // The background reads of a bundle's assets, each request's result
        // read back with the synchronous load's rules.
        public static string AsyncLoads(AssetBundle bundle)
        {
            try
            {
                AssetBundleRequest one = bundle.LoadAssetAsync("Notes/Greeting", typeof(TextAsset));
                AssetBundleRequest typed = bundle.LoadAssetAsync<TextAsset>("notes/greeting");
                AssetBundleRequest wrongType = bundle.LoadAssetAsync("notes/greeting", typeof(AssetBundle));
                AssetBundleRequest missing = bundle.LoadAssetAsync("notes/absent");
                AssetBundleRequest all = bundle.LoadAssetWithSubAssetsAsync("notes/greeting", typeof(TextAsset));
                AssetBundleRequest whole = bundle.LoadAllAssetsAsync(typeof(TextAsset));
                string text = ((TextAsset)one.asset).text + "|" + (typed.asset == one.asset) + "|" +
                              (wrongType.asset == null) + "|" + (missing.asset == null) + "|" + Names(all.allAssets) +
                              "|" + Names(whole.allAssets) + "|" + whole.asset.name + "|" + (one is AsyncOperation);
                return text;
            }
            catch (Exception e)
            {
                return Describe(e);
            }
        }

        public static string AsyncBadArguments(AssetBundle bundle, int which)
        {
            try
            {
                switch (which)
                {
                case 0:
                    bundle.LoadAssetAsync(null);
                    break;
                case 1:
                    bundle.LoadAssetAsync("");
                    break;
                case 2:
                    bundle.LoadAssetAsync("a", null);
                    break;
                case 3:
                    bundle.LoadAssetWithSubAssetsAsync(null);
                    break;
                case 4:
                    bundle.LoadAllAssetsAsync(null);
                    break;
                case 5:
                    bundle.LoadAssetAsync("notes/greeting");
                    break;
                default:
                    bundle.LoadAssetWithSubAssetsAsync("notes/greeting");
                    break;
                }
                return "no exception";
            }
            catch (Exception e)
            {
                return Describe(e);
            }
        }

        public static string Hash(AssetBundleManifest manifest, string name)
        {
            try
            {
                Hash128 h = manifest.GetAssetBundleHash(name);
                return (h.Equals(new Hash128(0, 0, 0, 0)) ? "zero" : "set") + "|" +
                       manifest.GetAllDependencies(name).Length;
            }
            catch (Exception e)
            {
                return Describe(e);
            }
        }
    }
}
