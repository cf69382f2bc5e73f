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
            catch (Exception e)
            {
                return Describe(e);
            }
        }

        public static string LoadTransform(string path)
        {
            try
            {
                return Name(Resources.Load(path, typeof(Transform)));
            }
            catch (Exception e)
            {
                return Describe(e);
            }
        }

        public static string LoadNullType(string path)
        {
            try
            {
                return Name(Resources.Load(path, null));
            }
            catch (Exception e)
            {
                return Describe(e);
            }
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
            catch (Exception e)
            {
                return Describe(e);
            }
        }

        // count loads by path, cycling through the paths.
        public static int LoadMany(string[] paths, int count)
        {
            int found = 0;
            for (int i = 0; i < count; ++i)
                if (Resources.Load(paths[i % paths.Length], typeof(TextAsset)) != null)
                    ++found;
            return found;
        }

        static System.Collections.Generic.Dictionary<string, Object> s_Table;

        // The same wrappers in a dictionary by path, as a game might cache them.
        public static void FillDictionary(string[] paths)
        {
            s_Table = new System.Collections.Generic.Dictionary<string, Object>();
            foreach (string path in paths)
                s_Table[path] = Resources.Load(path, typeof(TextAsset));
        }

        public static int LookUpMany(string[] paths, int count)
        {
            int found = 0;
            for (int i = 0; i < count; ++i)
            {
                Object o;
                if (s_Table.TryGetValue(paths[i % paths.Length], out o) && o is TextAsset)
                    ++found;
            }
            return found;
        }

        public static string Unload(Object asset)
        {
            try
            {
                Resources.UnloadAsset(asset);
                return asset == null ? "gone" : "kept";
            }
            catch (Exception e)
            {
                return Describe(e);
            }
        }
    }
}
