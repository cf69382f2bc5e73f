// Shaders: finding them by name, property IDs and global keywords and values.
using System.Runtime.CompilerServices;

namespace QueltEngine
{
    public enum DisableBatchingType
    {
        False = 0,
        True = 1,
        WhenLODFading = 2,
    }

    public sealed class Shader : Object
    {
        // Null when no shader of that name (or its old name) is known.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern Shader Find(string name);
        [MethodImpl(MethodImplOptions.InternalCall)]
        internal static extern Shader FindBuiltin(string name);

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

        public extern int renderQueue
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
        }

        public extern DisableBatchingType disableBatching
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
        }

        // The same name always gives the same ID; null gives -1.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern int PropertyToID(string name);

        // The global keywords every material draws with.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void EnableKeyword(string keyword);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void DisableKeyword(string keyword);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern bool IsKeywordEnabled(string keyword);

        // The global properties every draw sees.
        public static void SetGlobalFloat(string propertyName, float value)
        {
            SetGlobalFloat(PropertyToID(propertyName), value);
        }
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void SetGlobalFloat(int nameID, float value);
        public static void SetGlobalBuffer(string propertyName, ComputeBuffer buffer)
        {
            SetGlobalBuffer(PropertyToID(propertyName), buffer);
        }
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void SetGlobalBuffer(int nameID, ComputeBuffer buffer);
        public static void SetGlobalInt(string propertyName, int value) { SetGlobalFloat(propertyName, (float)value); }
        public static void SetGlobalInt(int nameID, int value) { SetGlobalFloat(nameID, (float)value); }

        public static void SetGlobalColor(string propertyName, Color color)
        {
            SetGlobalColor(PropertyToID(propertyName), color);
        }
        public static void SetGlobalColor(int nameID, Color color) { INTERNAL_CALL_SetGlobalColor(nameID, ref color); }
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_SetGlobalColor(int nameID, ref Color color);

        public static void SetGlobalVector(string propertyName, Vector4 vec)
        {
            SetGlobalColor(propertyName, new Color(vec.x, vec.y, vec.z, vec.w));
        }
        public static void SetGlobalVector(int nameID, Vector4 vec)
        {
            SetGlobalColor(nameID, new Color(vec.x, vec.y, vec.z, vec.w));
        }

        public static void SetGlobalMatrix(string propertyName, Matrix4x4 mat)
        {
            SetGlobalMatrix(PropertyToID(propertyName), mat);
        }
        public static void SetGlobalMatrix(int nameID, Matrix4x4 mat)
        {
            INTERNAL_CALL_SetGlobalMatrix(nameID, ref mat);
        }
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_SetGlobalMatrix(int nameID, ref Matrix4x4 mat);

        public static void SetGlobalTexture(string propertyName, Texture tex)
        {
            SetGlobalTexture(PropertyToID(propertyName), tex);
        }
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void SetGlobalTexture(int nameID, Texture tex);

        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void WarmupAllShaders();

        // Kept for old scripts; they have no effect.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void SetGlobalTexGenMode(string propertyName, int mode);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void SetGlobalTextureMatrixName(string propertyName, string matrixName);
    }
}
