// Game objects and what every component reaches through its game object: tags,
// components by type, primitives.
using System;
using System.Runtime.CompilerServices;

namespace QueltEngine
{
    public partial class Component
    {
        public extern Transform transform
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
        }
        public extern GameObject gameObject
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
        }
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern bool CompareTag(string tag);
        // The game object's tag.
        public string tag
        {
            get { return gameObject.tag; }
            set { gameObject.tag = value; }
        }
    }

    public enum PrimitiveType
    {
        Sphere = 0,
        Capsule = 1,
        Cylinder = 2,
        Cube = 3,
        Plane = 4,
        Quad = 5,
    }

    public partial class GameObject
    {
        public GameObject(string name) { Internal_CreateGameObject(this, name); }
        public GameObject() { Internal_CreateGameObject(this, null); }

        // The components are added in order; a type the engine refuses is
        // logged by AddComponent and skipped.
        public GameObject(string name, params Type[] components)
        {
            Internal_CreateGameObject(this, name);
            if (components == null)
                return;
            foreach (Type type in components)
                AddComponent(type);
        }
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void Internal_CreateGameObject(GameObject self, string name);

        public extern Transform transform
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
        }
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void SetActive(bool value);
        public extern bool activeSelf
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
        }
        public extern bool activeInHierarchy
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
        }
        public extern int layer
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public Component AddComponent(string className) { return AddComponentInternal(className); }
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern Component AddComponentInternal(string className);
        public Component AddComponent(Type componentType) { return Internal_AddComponentWithType(componentType); }
        // clang-format off
        public T AddComponent<T>() where T : Component { return AddComponent(typeof(T)) as T; }
        // clang-format on
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern Component Internal_AddComponentWithType(Type componentType);

        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern GameObject CreatePrimitive(PrimitiveType type);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern GameObject FindGameObjectWithTag(string tag);
        public static GameObject FindWithTag(string tag) { return FindGameObjectWithTag(tag); }
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern GameObject[] FindGameObjectsWithTag(string tag);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern GameObject Find(string name);
        public extern string tag
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern bool CompareTag(string tag);
        public extern bool active
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void SetActiveRecursively(bool state);
        public extern bool isStatic
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        internal extern bool isStaticBatchable
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
        }
        public QueltEngine.SceneManagement.Scene scene
        {
            get {
                QueltEngine.SceneManagement.Scene s;
                INTERNAL_get_scene(out s);
                return s;
            }
        }
        [MethodImpl(MethodImplOptions.InternalCall)] extern void
        INTERNAL_get_scene(out QueltEngine.SceneManagement.Scene value);
    }
}
