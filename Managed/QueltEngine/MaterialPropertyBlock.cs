// Per-draw shader property overrides. The block owns one native property
// sheet through its first field; a queued draw copies the values it holds
// at the time of the call.
using System;
using System.Runtime.CompilerServices;
using System.Runtime.InteropServices;

namespace QueltEngine
{
    [StructLayout(LayoutKind.Sequential)]
    public sealed class MaterialPropertyBlock
    {
        internal IntPtr m_Ptr;

        public MaterialPropertyBlock() { InitBlock(); }

        ~MaterialPropertyBlock() { DestroyBlock(); }

        [MethodImpl(MethodImplOptions.InternalCall)]
        internal extern void InitBlock();
        [MethodImpl(MethodImplOptions.InternalCall)]
        internal extern void DestroyBlock();

        public extern bool isEmpty
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void SetFloat(int nameID, float value);
        public void SetVector(int nameID, Vector4 value) { INTERNAL_CALL_SetVector(this, nameID, ref value); }
        public void SetColor(int nameID, Color value) { INTERNAL_CALL_SetColor(this, nameID, ref value); }
        public void SetMatrix(int nameID, Matrix4x4 value) { INTERNAL_CALL_SetMatrix(this, nameID, ref value); }
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void SetTexture(int nameID, Texture value);

        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern float GetFloat(int nameID);
        public Vector4 GetVector(int nameID)
        {
            Vector4 v;
            INTERNAL_CALL_GetVector(this, nameID, out v);
            return v;
        }
        public Matrix4x4 GetMatrix(int nameID)
        {
            Matrix4x4 m;
            INTERNAL_CALL_GetMatrix(this, nameID, out m);
            return m;
        }
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern Texture GetTexture(int nameID);

        // The same by property name.
        public void SetFloat(string name, float value) { SetFloat(Shader.PropertyToID(name), value); }
        public void SetVector(string name, Vector4 value) { SetVector(Shader.PropertyToID(name), value); }
        public void SetColor(string name, Color value) { SetColor(Shader.PropertyToID(name), value); }
        public void SetMatrix(string name, Matrix4x4 value) { SetMatrix(Shader.PropertyToID(name), value); }
        public void SetTexture(string name, Texture value) { SetTexture(Shader.PropertyToID(name), value); }
        public float GetFloat(string name) { return GetFloat(Shader.PropertyToID(name)); }
        public Vector4 GetVector(string name) { return GetVector(Shader.PropertyToID(name)); }
        public Matrix4x4 GetMatrix(string name) { return GetMatrix(Shader.PropertyToID(name)); }
        public Texture GetTexture(string name) { return GetTexture(Shader.PropertyToID(name)); }

        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void Clear();

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_SetVector(MaterialPropertyBlock self, int nameID, ref Vector4 value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_SetColor(MaterialPropertyBlock self, int nameID, ref Color value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_SetMatrix(MaterialPropertyBlock self, int nameID, ref Matrix4x4 value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_GetVector(MaterialPropertyBlock self, int nameID, out Vector4 value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_GetMatrix(MaterialPropertyBlock self, int nameID, out Matrix4x4 value);
    }
}
