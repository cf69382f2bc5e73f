// Scenes and the scene manager: loading, unloading, creating and merging
// scenes, finding open ones and moving objects between them.
using System;
using System.Collections.Generic;
using System.Runtime.CompilerServices;
using System.Runtime.InteropServices;

namespace QueltEngine.SceneManagement
{
    // One open scene, by the handle the engine gave it; handle 0 names none.
    [StructLayout(LayoutKind.Sequential)]
    public struct Scene
    {
        int m_Handle;

        public int handle
        {
            get { return m_Handle; }
        }

        public bool IsValid() { return IsValidInternal(m_Handle); }
        public string path
        {
            get { return GetPathInternal(m_Handle); }
        }
        public string name
        {
            get { return GetNameInternal(m_Handle); }
        }
        public bool isLoaded
        {
            get { return GetIsLoadedInternal(m_Handle); }
        }
        public int buildIndex
        {
            get { return GetBuildIndexInternal(m_Handle); }
        }
        public bool isDirty
        {
            get { return GetIsDirtyInternal(m_Handle); }
        }
        public int rootCount
        {
            get { return GetRootCountInternal(m_Handle); }
        }

        public GameObject[] GetRootGameObjects()
        {
            List<GameObject> roots = new List<GameObject>(rootCount);
            GetRootGameObjects(roots);
            return roots.ToArray();
        }

        public void GetRootGameObjects(List<GameObject> rootGameObjects)
        {
            if (rootGameObjects == null)
                throw new ArgumentNullException("rootGameObjects");
            GetRootGameObjectsInternal(m_Handle, rootGameObjects);
        }

        public override int GetHashCode() { return m_Handle; }
        public override bool Equals(object other) { return other is Scene && ((Scene)other).m_Handle == m_Handle; }
        public static bool operator ==(Scene lhs, Scene rhs) { return lhs.m_Handle == rhs.m_Handle; }
        public static bool operator !=(Scene lhs, Scene rhs) { return lhs.m_Handle != rhs.m_Handle; }

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern bool IsValidInternal(int sceneHandle);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern string GetPathInternal(int sceneHandle);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern string GetNameInternal(int sceneHandle);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern bool GetIsLoadedInternal(int sceneHandle);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern bool GetIsDirtyInternal(int sceneHandle);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern int GetBuildIndexInternal(int sceneHandle);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern int GetRootCountInternal(int sceneHandle);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void GetRootGameObjectsInternal(int sceneHandle, object resultRootList);
    }

    public enum LoadSceneMode
    {
        Single = 0,
        Additive = 1,
    }

    public class SceneManager
    {
        public static extern int sceneCount
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
        }
        public static extern int sceneCountInBuildSettings
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
        }

        public static Scene GetActiveScene()
        {
            Scene s;
            INTERNAL_CALL_GetActiveScene(out s);
            return s;
        }
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_GetActiveScene(out Scene value);

        public static bool SetActiveScene(Scene scene) { return INTERNAL_CALL_SetActiveScene(ref scene); }
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern bool INTERNAL_CALL_SetActiveScene(ref Scene scene);

        public static Scene GetSceneByPath(string scenePath)
        {
            Scene s;
            INTERNAL_CALL_GetSceneByPath(scenePath, out s);
            return s;
        }
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_GetSceneByPath(string scenePath, out Scene value);

        public static Scene GetSceneByName(string name)
        {
            Scene s;
            INTERNAL_CALL_GetSceneByName(name, out s);
            return s;
        }
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_GetSceneByName(string name, out Scene value);

        public static Scene GetSceneAt(int index)
        {
            Scene s;
            INTERNAL_CALL_GetSceneAt(index, out s);
            return s;
        }
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_GetSceneAt(int index, out Scene value);

        public static Scene CreateScene(string sceneName)
        {
            Scene s;
            INTERNAL_CALL_CreateScene(sceneName, out s);
            return s;
        }
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_CreateScene(string sceneName, out Scene value);

        public static void MergeScenes(Scene sourceScene, Scene destinationScene)
        {
            INTERNAL_CALL_MergeScenes(ref sourceScene, ref destinationScene);
        }
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_MergeScenes(ref Scene sourceScene, ref Scene destinationScene);

        public static void MoveGameObjectToScene(GameObject go, Scene scene)
        {
            INTERNAL_CALL_MoveGameObjectToScene(go, ref scene);
        }
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_MoveGameObjectToScene(GameObject go, ref Scene scene);

        public static void LoadScene(string sceneName) { LoadScene(sceneName, LoadSceneMode.Single); }
        public static void LoadScene(string sceneName, LoadSceneMode mode)
        {
            LoadSceneAsyncNameIndexInternal(sceneName, -1, mode == LoadSceneMode.Additive, true);
        }
        public static void LoadScene(int sceneBuildIndex) { LoadScene(sceneBuildIndex, LoadSceneMode.Single); }
        public static void LoadScene(int sceneBuildIndex, LoadSceneMode mode)
        {
            LoadSceneAsyncNameIndexInternal(null, sceneBuildIndex, mode == LoadSceneMode.Additive, true);
        }
        public static AsyncOperation LoadSceneAsync(string sceneName)
        {
            return LoadSceneAsyncNameIndexInternal(sceneName, -1, false, false);
        }
        public static AsyncOperation LoadSceneAsync(string sceneName, LoadSceneMode mode)
        {
            return LoadSceneAsyncNameIndexInternal(sceneName, -1, mode == LoadSceneMode.Additive, false);
        }
        public static AsyncOperation LoadSceneAsync(int sceneBuildIndex)
        {
            return LoadSceneAsyncNameIndexInternal(null, sceneBuildIndex, false, false);
        }
        public static AsyncOperation LoadSceneAsync(int sceneBuildIndex, LoadSceneMode mode)
        {
            return LoadSceneAsyncNameIndexInternal(null, sceneBuildIndex, mode == LoadSceneMode.Additive, false);
        }
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern AsyncOperation LoadSceneAsyncNameIndexInternal(string sceneName, int sceneBuildIndex,
                                                                     bool isAdditive, bool mustCompleteNextFrame);

        public static bool UnloadScene(string sceneName) { return UnloadSceneNameIndexInternal(sceneName, -1); }
        public static bool UnloadScene(int sceneBuildIndex)
        {
            return UnloadSceneNameIndexInternal("", sceneBuildIndex);
        }
        public static bool UnloadScene(Scene scene) { return UnloadSceneNameIndexInternal("", scene.buildIndex); }
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern bool UnloadSceneNameIndexInternal(string sceneName, int sceneBuildIndex);
    }
}
