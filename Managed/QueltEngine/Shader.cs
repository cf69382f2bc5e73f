using System.Runtime.CompilerServices;

namespace QueltEngine
{
    public sealed class Shader : Object
    {
        // Null when no shader of that name (or its old name) is known.
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern Shader Find(string name);

        public extern bool isSupported
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
        }

        // -1: the global maximum applies.
        public extern int maximumLOD
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }

        public static extern int globalMaximumLOD
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }

        // The global keywords every material draws with.
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void EnableKeyword(string keyword);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void DisableKeyword(string keyword);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern bool IsKeywordEnabled(string keyword);
    }
}
