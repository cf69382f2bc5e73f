#pragma once
// Sparse (partially resident) 2D textures of the OpenGL / OpenGL ES device:
// one entry per texture id in a process-wide ordered map, made over the
// driver's sparse storage, filled and emptied tile by tile. Device thread.

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"

#include <cstddef>
#include <cstdint>

class GLFunctionsGLES;

struct SparseTextureGLES
{
    int width = 0, height = 0;
    int tileWidth = 1, tileHeight = 1;
    // Levels below this count are made of pages; the rest (the mip tail)
    // is committed whole at creation.
    int sparseLevels = 0;
    int format = 0;
};

// The tile size in texels; (1, 1) and no entry when the device has no
// sparse textures or the storage can not be made.
TextureTileSize CreateSparseTextureGLES(GLFunctionsGLES& gl, TextureID id, int width, int height, int format,
                                        int mipCount);
// Commits the tile and writes it (with data), or decommits it (without).
// Ids without an entry are ignored; data shorter than the tile's texels is
// refused with an error.
void UploadSparseTextureTileGLES(GLFunctionsGLES& gl, TextureID id, int tileX, int tileY, int mip, const uint8_t* data,
                                 size_t dataSize);
// Null for an id without an entry.
const SparseTextureGLES* FindSparseTextureGLES(TextureID id);
void RemoveSparseTextureGLES(TextureID id);
// At shut-down.
void ClearSparseTexturesGLES();
