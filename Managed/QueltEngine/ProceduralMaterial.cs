using System.Runtime.CompilerServices;

namespace QueltEngine
{
    // How a procedural property is shown and set.
    public enum ProceduralPropertyType
    {
        Boolean = 0,
        Float = 1,
        Vector2 = 2,
        Vector3 = 3,
        Vector4 = 4,
        Color3 = 5,
        Color4 = 6,
        Enum = 7,
        Texture = 8,
    }

    public enum ProceduralLoadingBehavior
    {
        DoNothing = 0,
        Generate = 1,
        BakeAndKeep = 2,
        BakeAndDiscard = 3,
        Cache = 4,
        DoNothingAndCache = 5,
    }

    public enum ProceduralOutputType
    {
        Unknown = 0,
        Diffuse = 1,
        Normal = 2,
        Height = 3,
        Emission = 4,
        Specular = 5,
        Opacity = 6,
        Smoothness = 7,
        AmbientOcclusion = 8,
        DetailMask = 9,
        Metallic = 10,
        Roughness = 11,
    }

    // One procedural property as scripts see it.
    public class ProceduralPropertyDescription
    {
        public string name;
        public string label;
        public string group;
        public ProceduralPropertyType type;
        public bool hasRange;
        public float minimum;
        public float maximum;
        public float step;
        public string[] enumOptions;
        public string[] componentLabels;
    }

    // A material whose textures are generated from a package's graph and
    // the values of its procedural properties. Setting a value only stores
    // it; the textures follow after a rebuild.
    public sealed class ProceduralMaterial : Material
    {
        internal ProceduralMaterial() {}

        [MethodImpl(MethodImplOptions.InternalCall)] public extern ProceduralPropertyDescription[] GetProceduralPropertyDescriptions();
        [MethodImpl(MethodImplOptions.InternalCall)] public extern bool HasProceduralProperty(string inputName);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern bool GetProceduralBoolean(string inputName);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern bool IsProceduralPropertyVisible(string inputName);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void SetProceduralBoolean(string inputName, bool value);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern float GetProceduralFloat(string inputName);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void SetProceduralFloat(string inputName, float value);

        public Vector4 GetProceduralVector(string inputName) { Vector4 value; INTERNAL_CALL_GetProceduralVector(this, inputName, out value); return value; }
        [MethodImpl(MethodImplOptions.InternalCall)] private static extern void INTERNAL_CALL_GetProceduralVector(ProceduralMaterial self, string inputName, out Vector4 value);
        public void SetProceduralVector(string inputName, Vector4 value) { INTERNAL_CALL_SetProceduralVector(this, inputName, ref value); }
        [MethodImpl(MethodImplOptions.InternalCall)] private static extern void INTERNAL_CALL_SetProceduralVector(ProceduralMaterial self, string inputName, ref Vector4 value);
        public Color GetProceduralColor(string inputName) { Color value; INTERNAL_CALL_GetProceduralColor(this, inputName, out value); return value; }
        [MethodImpl(MethodImplOptions.InternalCall)] private static extern void INTERNAL_CALL_GetProceduralColor(ProceduralMaterial self, string inputName, out Color value);
        public void SetProceduralColor(string inputName, Color value) { INTERNAL_CALL_SetProceduralColor(this, inputName, ref value); }
        [MethodImpl(MethodImplOptions.InternalCall)] private static extern void INTERNAL_CALL_SetProceduralColor(ProceduralMaterial self, string inputName, ref Color value);

        [MethodImpl(MethodImplOptions.InternalCall)] public extern int GetProceduralEnum(string inputName);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void SetProceduralEnum(string inputName, int value);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern Texture2D GetProceduralTexture(string inputName);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void SetProceduralTexture(string inputName, Texture2D value);

        // The text of every property's value, and its import.
        public extern string preset { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        // Setting it gives the loading behaviour Generate or DoNothing.
        public extern bool isLoadTimeGenerated { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern ProceduralLoadingBehavior loadingBehavior { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public extern bool isReadable { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
    }

    // One output texture of a procedural material.
    public sealed class ProceduralTexture : Texture
    {
        internal ProceduralTexture() {}

        [MethodImpl(MethodImplOptions.InternalCall)] public extern ProceduralOutputType GetProceduralOutputType();
        public extern bool hasAlpha { [MethodImpl(MethodImplOptions.InternalCall)] get; }
    }
}
