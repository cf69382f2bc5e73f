// Shader variant collections, which prepare shader variants before first use.
using System.Runtime.CompilerServices;
using QueltEngine.Rendering;

namespace QueltEngine.Rendering
{
    public enum PassType
    {
        Normal = 0,
        Vertex = 1,
        VertexLM = 2,
        VertexLMRGBM = 3,
        ForwardBase = 4,
        ForwardAdd = 5,
        LightPrePassBase = 6,
        LightPrePassFinal = 7,
        ShadowCaster = 8,
        Deferred = 10,
        Meta = 11,
    }
}

namespace QueltEngine
{
    // Shader variants to prepare ahead of use: per shader, a set of keyword
    // sets and pass types.
    public sealed class ShaderVariantCollection : Object
    {
        public struct ShaderVariant
        {
            public Shader shader;
            public PassType passType;
            public string[] keywords;

            public ShaderVariant(Shader shader, PassType passType, params string[] keywords)
            {
                this.shader = shader;
                this.passType = passType;
                this.keywords = keywords;
                Internal_CheckVariant(shader, passType, keywords);
            }

            [MethodImpl(MethodImplOptions.InternalCall)]
            static extern void Internal_CheckVariant(Shader shader, PassType passType, string[] keywords);
        }

        public ShaderVariantCollection() { Internal_Create(this); }
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void Internal_Create(ShaderVariantCollection self);

        public extern int shaderCount
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
        }
        public extern int variantCount
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
        }
        public extern bool isWarmedUp
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
        }

        // False when the variant was there already, or names no shader or a
        // pass type beyond the last.
        public bool Add(ShaderVariant variant)
        {
            return AddInternal(variant.shader, variant.passType, variant.keywords);
        }
        public bool Remove(ShaderVariant variant)
        {
            return RemoveInternal(variant.shader, variant.passType, variant.keywords);
        }
        public bool Contains(ShaderVariant variant)
        {
            return ContainsInternal(variant.shader, variant.passType, variant.keywords);
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        extern bool AddInternal(Shader shader, PassType passType, string[] keywords);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern bool RemoveInternal(Shader shader, PassType passType, string[] keywords);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern bool ContainsInternal(Shader shader, PassType passType, string[] keywords);

        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void Clear();
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void WarmUp();
    }
}
