// Volume textures.
using System;
using System.Runtime.CompilerServices;

namespace QueltEngine
{
    // A volume texture; its pixels are always open to scripts.
    public sealed class Texture3D : Texture
    {
        public Texture3D(int width, int height, int depth, TextureFormat format, bool mipmap)
        {
            Internal_Create(this, width, height, depth, format, mipmap);
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void Internal_Create(Texture3D mono, int width, int height, int depth, TextureFormat format,
                                           bool mipmap);

        public extern int depth
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
        }
        public extern TextureFormat format
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
        }

        public Color[] GetPixels() { return GetPixels(0); }
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern Color[] GetPixels(int miplevel);
        public Color32[] GetPixels32() { return GetPixels32(0); }
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern Color32[] GetPixels32(int miplevel);
        public void SetPixels(Color[] colors) { SetPixels(colors, 0); }
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void SetPixels(Color[] colors, int miplevel);
        public void SetPixels32(Color32[] colors) { SetPixels32(colors, 0); }
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void SetPixels32(Color32[] colors, int miplevel);

        public void Apply() { Apply(true); }
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void Apply(bool updateMipmaps);
    }
}
