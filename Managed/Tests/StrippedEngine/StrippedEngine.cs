// An engine assembly with only a few of the classes and methods the engine
// looks up: the wrapper base and the script bases, one required method, one
// optional value type. Everything else, among them Camera, Display and
// their required methods, is missing.
using System;
using System.Runtime.InteropServices;

namespace QueltEngine
{
    [StructLayout(LayoutKind.Sequential)]
    public class Object
    {
        internal int m_InstanceID;
        internal IntPtr m_CachedPtr;
    }

    public class Component : Object
    {
    }

    public class Behaviour : Component
    {
    }

    public class MonoBehaviour : Behaviour
    {
    }

    public class ScriptableObject : Object
    {
    }

    public class GameObject : Object
    {
    }

    public struct Vector3
    {
    }

    public static class StackTraceUtility
    {
        internal static string PostprocessStacktrace(string oldString, bool stripEngineInternalInformation)
        {
            return oldString;
        }
    }
}
