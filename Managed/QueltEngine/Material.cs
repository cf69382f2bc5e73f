// Materials as scripts change them: shader, colours, textures, keywords and the
// other properties by name or ID.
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
        // Procedural materials come only from their assets.
        internal Material() {}
        public void SetBuffer(string propertyName, ComputeBuffer buffer)
        {
            SetBuffer(Shader.PropertyToID(propertyName), buffer);
        }
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void SetBuffer(int nameID, ComputeBuffer buffer);
        public Material(Material source) { Internal_CreateWithMaterial(this, source); }
        public Material(string contents) { Internal_CreateWithString(this, contents); }

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void Internal_CreateWithShader(Material self, Shader shader);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void Internal_CreateWithMaterial(Material self, Material source);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void Internal_CreateWithString(Material self, string contents);

        public extern Shader shader
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }

        // Property names become name IDs once (Shader.PropertyToID); the
        // engine is reached by ID.
        public Color color
        {
            get { return GetColor("_Color"); }
            set { SetColor("_Color", value); }
        }
        public Texture mainTexture
        {
            get { return GetTexture("_MainTex"); }
            set { SetTexture("_MainTex", value); }
        }
        public Vector2 mainTextureOffset
        {
            get { return GetTextureOffset("_MainTex"); }
            set { SetTextureOffset("_MainTex", value); }
        }
        public Vector2 mainTextureScale
        {
            get { return GetTextureScale("_MainTex"); }
            set { SetTextureScale("_MainTex", value); }
        }

        public void SetColor(string propertyName, Color color) { SetColor(Shader.PropertyToID(propertyName), color); }
        public void SetColor(int nameID, Color color) { INTERNAL_CALL_SetColor(this, nameID, ref color); }
        public Color GetColor(string propertyName) { return GetColor(Shader.PropertyToID(propertyName)); }
        public Color GetColor(int nameID)
        {
            Color c;
            INTERNAL_CALL_GetColor(this, nameID, out c);
            return c;
        }
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_SetColor(Material self, int nameID, ref Color color);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_GetColor(Material self, int nameID, out Color color);

        public void SetVector(string propertyName, Vector4 vector)
        {
            SetColor(propertyName, new Color(vector.x, vector.y, vector.z, vector.w));
        }
        public void SetVector(int nameID, Vector4 vector)
        {
            SetColor(nameID, new Color(vector.x, vector.y, vector.z, vector.w));
        }
        public Vector4 GetVector(string propertyName)
        {
            Color c = GetColor(propertyName);
            return new Vector4(c.r, c.g, c.b, c.a);
        }
        public Vector4 GetVector(int nameID)
        {
            Color c = GetColor(nameID);
            return new Vector4(c.r, c.g, c.b, c.a);
        }

        public void SetFloat(string propertyName, float value) { SetFloat(Shader.PropertyToID(propertyName), value); }
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void SetFloat(int nameID, float value);
        public float GetFloat(string propertyName) { return GetFloat(Shader.PropertyToID(propertyName)); }
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern float GetFloat(int nameID);
        public void SetInt(string propertyName, int value) { SetFloat(propertyName, (float)value); }
        public void SetInt(int nameID, int value) { SetFloat(nameID, (float)value); }
        public int GetInt(string propertyName) { return (int)GetFloat(propertyName); }
        public int GetInt(int nameID) { return (int)GetFloat(nameID); }

        public void SetMatrix(string propertyName, Matrix4x4 matrix)
        {
            SetMatrix(Shader.PropertyToID(propertyName), matrix);
        }
        public void SetMatrix(int nameID, Matrix4x4 matrix) { INTERNAL_CALL_SetMatrix(this, nameID, ref matrix); }
        public Matrix4x4 GetMatrix(string propertyName) { return GetMatrix(Shader.PropertyToID(propertyName)); }
        public Matrix4x4 GetMatrix(int nameID)
        {
            Matrix4x4 m;
            INTERNAL_CALL_GetMatrix(this, nameID, out m);
            return m;
        }
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_SetMatrix(Material self, int nameID, ref Matrix4x4 matrix);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_GetMatrix(Material self, int nameID, out Matrix4x4 matrix);

        public void SetTexture(string propertyName, Texture texture)
        {
            SetTexture(Shader.PropertyToID(propertyName), texture);
        }
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void SetTexture(int nameID, Texture texture);
        public Texture GetTexture(string propertyName) { return GetTexture(Shader.PropertyToID(propertyName)); }
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern Texture GetTexture(int nameID);

        public bool HasProperty(string propertyName) { return HasProperty(Shader.PropertyToID(propertyName)); }
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern bool HasProperty(int nameID);

        // Scale and offset of a texture property: x, y scale, z, w offset.
        public void SetTextureOffset(string propertyName, Vector2 offset)
        {
            INTERNAL_CALL_SetTextureOffset(this, propertyName, ref offset);
        }
        public void SetTextureScale(string propertyName, Vector2 scale)
        {
            INTERNAL_CALL_SetTextureScale(this, propertyName, ref scale);
        }
        public Vector2 GetTextureOffset(string propertyName)
        {
            Vector4 st;
            Internal_GetTextureScaleAndOffset(this, propertyName, out st);
            return new Vector2(st.z, st.w);
        }
        public Vector2 GetTextureScale(string propertyName)
        {
            Vector4 st;
            Internal_GetTextureScaleAndOffset(this, propertyName, out st);
            return new Vector2(st.x, st.y);
        }
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_SetTextureOffset(Material self, string propertyName, ref Vector2 offset);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_SetTextureScale(Material self, string propertyName, ref Vector2 scale);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void Internal_GetTextureScaleAndOffset(Material self, string propertyName, out Vector4 output);

        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern string GetTag(string tag, bool searchFallbacks, string defaultValue);
        // An empty value removes the override.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void SetOverrideTag(string tag, string value);

        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void Lerp(Material start, Material end, float t);

        public extern int passCount
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
        }

        public extern int renderQueue
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void CopyPropertiesFromMaterial(Material mat);

        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void EnableKeyword(string keyword);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void DisableKeyword(string keyword);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern bool IsKeywordEnabled(string keyword);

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
