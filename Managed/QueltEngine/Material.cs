using System;
using System.Runtime.CompilerServices;

namespace QueltEngine
{
    [Flags]
    public enum MaterialGlobalIlluminationFlags
    {
        None = 0,
        RealtimeEmissive = 1,
        BakedEmissive = 2,
        EmissiveIsBlack = 4,
    }

    // Value types cross into native code by reference: the public forms
    // below take and return them by value.
    public partial class Material : Object
    {
        public Material(Shader shader) { Internal_CreateWithShader(this, shader); }
        public Material(Material source) { Internal_CreateWithMaterial(this, source); }
        public Material(string contents) { Internal_CreateWithString(this, contents); }

        [MethodImpl(MethodImplOptions.InternalCall)] static extern void Internal_CreateWithShader(Material self, Shader shader);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void Internal_CreateWithMaterial(Material self, Material source);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void Internal_CreateWithString(Material self, string contents);

        public extern Shader shader
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }

        public void SetColor(string propertyName, Color color) { SetColor(propertyName, ref color); }
        public Color GetColor(string propertyName) { Color c; GetColor(propertyName, out c); return c; }
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetColor(string propertyName, ref Color color);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void GetColor(string propertyName, out Color color);

        [MethodImpl(MethodImplOptions.InternalCall)] public extern void SetTexture(string propertyName, Texture texture);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern Texture GetTexture(string propertyName);

        public void SetTextureOffset(string propertyName, Vector2 offset) { SetTextureOffset(propertyName, ref offset); }
        public Vector2 GetTextureOffset(string propertyName) { Vector2 v; GetTextureOffset(propertyName, out v); return v; }
        public void SetTextureScale(string propertyName, Vector2 scale) { SetTextureScale(propertyName, ref scale); }
        public Vector2 GetTextureScale(string propertyName) { Vector2 v; GetTextureScale(propertyName, out v); return v; }
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetTextureOffset(string propertyName, ref Vector2 offset);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void GetTextureOffset(string propertyName, out Vector2 offset);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetTextureScale(string propertyName, ref Vector2 scale);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void GetTextureScale(string propertyName, out Vector2 scale);

        public void SetMatrix(string propertyName, Matrix4x4 matrix) { SetMatrix(propertyName, ref matrix); }
        public Matrix4x4 GetMatrix(string propertyName) { Matrix4x4 m; GetMatrix(propertyName, out m); return m; }
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetMatrix(string propertyName, ref Matrix4x4 matrix);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void GetMatrix(string propertyName, out Matrix4x4 matrix);

        [MethodImpl(MethodImplOptions.InternalCall)] public extern void SetFloat(string propertyName, float value);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern float GetFloat(string propertyName);

        [MethodImpl(MethodImplOptions.InternalCall)] public extern bool HasProperty(string propertyName);

        [MethodImpl(MethodImplOptions.InternalCall)] public extern string GetTag(string tag, bool searchFallbacks, string defaultValue);
        // An empty value removes the override.
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void SetOverrideTag(string tag, string value);

        [MethodImpl(MethodImplOptions.InternalCall)] public extern void Lerp(Material start, Material end, float t);

        public extern int passCount
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
        }

        public extern int renderQueue
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }

        [MethodImpl(MethodImplOptions.InternalCall)] public extern void CopyPropertiesFromMaterial(Material mat);

        [MethodImpl(MethodImplOptions.InternalCall)] public extern void EnableKeyword(string keyword);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void DisableKeyword(string keyword);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern bool IsKeywordEnabled(string keyword);

        public extern string[] shaderKeywords
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }

        public extern MaterialGlobalIlluminationFlags globalIlluminationFlags
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
    }
}
