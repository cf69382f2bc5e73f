#pragma once
// Textures of the OpenGL / OpenGL ES device: one record per TextureID in the
// shared id map, storage and level uploads on the direct-state-access path
// or by binding, the upload format a device falls back to, and the rules
// for compressed data the device cannot sample. Device thread.

#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/GfxDevice/OpenGL/CompressedTextures/CompressedTextureUpload.h"
#include "Runtime/GfxDevice/OpenGL/GLES/GLIncludesGLES.h"

#include <cstddef>
#include <cstdint>
#include <vector>

class GLFunctionsGLES;
struct GraphicsCaps;

struct GLTextureRecord
{
    GLuint name = 0;
    // The barrier counter value a shader write last stamped it with.
    uint64_t writeStamp = 0;
    // Of a render texture; -1 for other textures (no image binding).
    int renderTextureFormat = -1;
    // 2 2D, 3 3D, 4 cube.
    int target = kTexDim2D;
};

GLTextureRecord* GetOrCreateTextureRecordGLES(GLFunctionsGLES& gl, int dimension, TextureID id);
// The context is gone: every texture record drops its GL name without GL
// calls; the next upload into it makes a new texture.
void ForgetTextureNamesGLES();
// Frees a record that is out of the id map, leaving its GL name alone.
void FreeTextureRecordGLES(GLTextureRecord* record);
// How many texture records hold a GL name; for tests.
size_t CountNamedTextureRecordsGLES();

GLTextureRecord* FindTextureRecordGLES(TextureID id);
// Unbinds it from every cached unit, deletes it and its record. Ids
// without a record are ignored.
void DeleteTextureGLES(GLFunctionsGLES& gl, TextureID id);

// The format a texture of that format goes up as on this device.
int GetUploadFormatGLES(int format, const GraphicsCaps& caps);

// The storage of a texture bound (or named, on the direct path): the level
// count actually allocated (levels below the format's smallest mip edge
// are dropped).
int CreateTextureStorageGLES(GLFunctionsGLES& gl, GLuint name, int dimension, int row, int levels, int width,
                             int height, int depth);

// One whole level (face -1 except for cube maps).
void UploadTextureLevelGLES(GLFunctionsGLES& gl, GLuint name, int dimension, int face, int row, int level, int width,
                            int height, int depth, size_t bytes, const void* data);

// A 2D, cube (faceBytes per face) or 3D upload with its mip chain. The
// bytes that went to GL, or 0 when the data is refused (too short for the
// chain, or a format that cannot be decoded here).
size_t UploadTextureGLES(GLFunctionsGLES& gl, TextureID id, int dimension, const uint8_t* data, size_t dataSize,
                         size_t faceBytes, int width, int height, int depth, int format, int mipCount, bool sRGB);

// The sRGB decode mode, where the driver lets it be set: 0 decodes sRGB
// texels on sampling, 1 reads them as stored, any other leaves it.
void SetTextureSamplingGLES(GLFunctionsGLES& gl, TextureID id, int dimension, int filter, int wrap, int anisoLevel,
                            float mipBias, bool hasMipMaps, int srgbDecodeMode = -1);
