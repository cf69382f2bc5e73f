using System;
using QueltEngine;
using QueltEngine.SceneManagement;

namespace ScriptingTests
{
    // Scene calls as a game makes them; results and exceptions as text.
    public static class SceneCalls
    {
        static string Describe(Exception e) { return e.GetType().FullName + ":" + e.Message; }

        static Scene ByHandle(int handle)
        {
            // A scene value with a chosen handle, as a stale or forged one.
            object boxed = new Scene();
            typeof(Scene)
                .GetField("m_Handle",
                          System.Reflection.BindingFlags.NonPublic | System.Reflection.BindingFlags.Instance)
                .SetValue(boxed, handle);
            return (Scene)boxed;
        }

        public static string GetSceneAt(int index)
        {
            try
            {
                return SceneManager.GetSceneAt(index).name;
            }
            catch (Exception e)
            {
                return Describe(e);
            }
        }

        public static string SetActive(int handle)
        {
            try
            {
                return SceneManager.SetActiveScene(ByHandle(handle)) ? "true" : "false";
            }
            catch (Exception e)
            {
                return Describe(e);
            }
        }

        public static string Create(string name)
        {
            try
            {
                Scene s = SceneManager.CreateScene(name);
                return s.name + "|" + s.isLoaded + "|" + s.buildIndex;
            }
            catch (Exception e)
            {
                return Describe(e);
            }
        }

        public static string Merge(int source, int destination)
        {
            try
            {
                SceneManager.MergeScenes(ByHandle(source), ByHandle(destination));
                return "ok";
            }
            catch (Exception e)
            {
                return Describe(e);
            }
        }

        public static string Move(GameObject go, int handle)
        {
            try
            {
                SceneManager.MoveGameObjectToScene(go, ByHandle(handle));
                return "ok";
            }
            catch (Exception e)
            {
                return Describe(e);
            }
        }

        // Validity, build index, name, path and root count of a handle.
        public static string Facts(int handle)
        {
            Scene s = ByHandle(handle);
            return s.IsValid() + "|" + s.buildIndex + "|" + (s.name == null ? "null" : s.name) + "|" +
                   (s.path == null ? "null" : s.path) + "|" + s.rootCount + "|" + s.isDirty;
        }

        // The root names, read into a list whose array starts empty.
        public static string Roots(int handle)
        {
            System.Collections.Generic.List<GameObject> small = new System.Collections.Generic.List<GameObject>(0);
            ByHandle(handle).GetRootGameObjects(small);
            string text = small.Count.ToString();
            foreach (GameObject go in small)
                text += "|" + go.name;
            return text;
        }

        public static string Counts()
        {
            return SceneManager.sceneCount + "|" + SceneManager.GetActiveScene().name + "|" +
                   SceneManager.UnloadScene("nothing");
        }
    }
}
