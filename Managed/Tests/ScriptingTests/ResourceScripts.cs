using System;
using QueltEngine;
using Object = QueltEngine.Object;

namespace ScriptingTests
{
    // Resource loads as a game makes them; results as names and types.
    public static class ResourceCalls
    {
        static string Describe(Exception e) { return e.GetType().FullName + ":" + e.Message; }

        static string Name(Object o) { return o == null ? "null" : o.GetType().Name + " " + o.name; }

        public static string LoadText(string path)
        {
            try
            {
                TextAsset t = Resources.Load(path, typeof(TextAsset)) as TextAsset;
                return t == null ? "null" : t.name + "=" + t.text + "|" + t.bytes.Length;
            }
            catch (Exception e) { return Describe(e); }
        }

        public static string LoadTransform(string path)
        {
            try { return Name(Resources.Load(path, typeof(Transform))); }
            catch (Exception e) { return Describe(e); }
        }

        public static string LoadNullType(string path)
        {
            try { return Name(Resources.Load(path, null)); }
            catch (Exception e) { return Describe(e); }
        }

        public static string LoadAll(string path)
        {
            try
            {
                Object[] all = Resources.LoadAll(path, typeof(Object));
                string text = all.GetType().GetElementType().Name + ":" + all.Length;
                foreach (Object o in all)
                    text += "|" + (o == null ? "null" : o.name);
                return text;
            }
            catch (Exception e) { return Describe(e); }
        }

        public static string Unload(Object asset)
        {
            try { Resources.UnloadAsset(asset); return asset == null ? "gone" : "kept"; }
            catch (Exception e) { return Describe(e); }
        }
    }
}
