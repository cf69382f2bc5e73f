// The engine assembly's classes and methods that native code looks up by name.
// Their bodies are small: the engine reaches them as types and entry points.
using System;

namespace QueltEngine
{
    public class _AndroidJNIHelper
    {
    }

    // This player has no Android virtual machine: the engine never
    // registers these calls, so calling one fails in the runtime.
    public class AndroidJNIHelper
    {
        public static extern bool debug
        {
            [System.Runtime.CompilerServices.MethodImpl(System.Runtime.CompilerServices.MethodImplOptions.InternalCall)]
            get;
            [System.Runtime.CompilerServices.MethodImpl(System.Runtime.CompilerServices.MethodImplOptions.InternalCall)]
            set;
        }

        [System.Runtime.CompilerServices.MethodImpl(System.Runtime.CompilerServices.MethodImplOptions.InternalCall)]
        public static extern IntPtr CreateJavaProxy(int delegateHandle, object proxy);
    }

    public sealed class AssemblyIsEditorAssembly : Attribute
    {
    }

    public struct CacheIndex
    {
        public string name;
        public int bytesUsed;
        public int expires;
    }

    public partial class Component : Object
    {
    }

    public sealed class HideInInspector : Attribute
    {
    }

    public sealed class ImageEffectOpaque : Attribute
    {
    }

    public sealed class ImageEffectTransformsToLDR : Attribute
    {
    }

    public interface ISerializationCallbackReceiver
    {
        void OnBeforeSerialize();
        void OnAfterDeserialize();
    }

    public partial class MonoBehaviour : Behaviour
    {
        [System.Runtime.CompilerServices.MethodImpl(System.Runtime.CompilerServices.MethodImplOptions.InternalCall)]
        public extern MonoBehaviour();

        public extern bool useGUILayout
        {
            [System.Runtime.CompilerServices.MethodImpl(System.Runtime.CompilerServices.MethodImplOptions.InternalCall)]
            get;
            [System.Runtime.CompilerServices.MethodImpl(System.Runtime.CompilerServices.MethodImplOptions.InternalCall)]
            set;
        }
    }

    public class ResourceRequest : AsyncOperation
    {
        internal string m_Path;
        internal Type m_Type;

        public Object asset
        {
            get { return Resources.Load(m_Path, m_Type); }
        }
    }

    public sealed class RPC : Attribute
    {
    }

    public partial class ScriptableObject : Object
    {
        public ScriptableObject() { Internal_CreateScriptableObject(this); }

        [System.Runtime.CompilerServices.MethodImpl(System.Runtime.CompilerServices.MethodImplOptions.InternalCall)]
        static extern void Internal_CreateScriptableObject(ScriptableObject self);

        [System.Runtime.CompilerServices.MethodImpl(System.Runtime.CompilerServices.MethodImplOptions.InternalCall)]
        public static extern ScriptableObject CreateInstance(string className);

        public static ScriptableObject CreateInstance(System.Type type) { return CreateInstanceFromType(type); }
        // clang-format off
        public static T CreateInstance<T>() where T : ScriptableObject { return (T)CreateInstance(typeof(T)); }
        // clang-format on

        [System.Runtime.CompilerServices.MethodImpl(System.Runtime.CompilerServices.MethodImplOptions.InternalCall)]
        static extern ScriptableObject CreateInstanceFromType(System.Type type);

        public void SetDirty() { INTERNAL_CALL_SetDirty(this); }

        [System.Runtime.CompilerServices.MethodImpl(System.Runtime.CompilerServices.MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_SetDirty(ScriptableObject self);
    }

    public sealed class SerializeField : Attribute
    {
    }

    public sealed class SerializePrivateVariables : Attribute
    {
    }

    public sealed class SharedBetweenAnimatorsAttribute : Attribute
    {
    }

    public partial class Behaviour : Component
    {
    }

    public partial class Transform : Component
    {
    }

    public partial class GameObject : Object
    {
    }

    public class TextAsset : Object
    {
        public extern string text
        {
            [System.Runtime.CompilerServices.MethodImpl(System.Runtime.CompilerServices.MethodImplOptions.InternalCall)]
            get;
        }

        public extern byte[] bytes
        {
            [System.Runtime.CompilerServices.MethodImpl(System.Runtime.CompilerServices.MethodImplOptions.InternalCall)]
            get;
        }
    }

}

namespace QueltEngine.Rendering
{
    public enum GraphicsDeviceType
    {
        Null = 4,
    }

}

namespace QueltEngine.Serialization
{
    public sealed class FormerlySerializedAsAttribute : Attribute
    {
    }

}
