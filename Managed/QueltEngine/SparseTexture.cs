// Sparse textures, whose tiles are committed one by one.
using System;
using System.Runtime.CompilerServices;

namespace QueltEngine
{
    // A tiled texture whose tiles are committed one by one.
    public sealed class SparseTexture : Texture
    {
        public SparseTexture(int width, int height, TextureFormat format, int mipCount)
        {
            Internal_Create(this, width, height, format, mipCount, false);
        }

        public SparseTexture(int width, int height, TextureFormat format, int mipCount, bool linear)
        {
            Internal_Create(this, width, height, format, mipCount, linear);
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void Internal_Create(SparseTexture mono, int width, int height, TextureFormat format,
                                           int mipCount, bool linear);

        public extern int tileWidth
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
        }
        public extern int tileHeight
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
        }
        public extern bool isCreated
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void UpdateTile(int tileX, int tileY, int miplevel, Color32[] data);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void UpdateTileRaw(int tileX, int tileY, int miplevel, byte[] data);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void UnloadTile(int tileX, int tileY, int miplevel);
    }
}
