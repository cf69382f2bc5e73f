/*
 * Puts a flat set of free functions between script methods and the native texture objects. An
 * instance call takes the script wrapper as its first argument and has to find the native texture
 * behind it; on a destroyed texture that lookup ends in a null-reference exception. Enum values
 * cross as int, single colours, rectangles and vectors cross by pointer, and blocks of pixels or
 * bytes cross as script arrays. The create calls return nothing and attach a new native object to
 * a wrapper the script already holds, so they report failure by raising.
 */
#pragma once
// The internal calls of "QueltEngine.Texture", "Texture2D", "Cubemap",
// "Texture3D" and "SparseTexture": process-wide texture settings, sampler
// settings, script-made textures and the pixel access of readable ones.
// Main thread, like every script call.

#include "Runtime/Core/Math/ColorRGBA.h"
#include "Runtime/Core/Math/Rect.h"
#include "Runtime/Core/Math/Vector2f.h"
#include "Runtime/Mono/ScriptingTypes.h"

#include <cstdint>

namespace TextureICalls
{
int Texture_get_masterTextureLimit();
void Texture_set_masterTextureLimit(int limit);
int Texture_get_anisotropicFiltering();
void Texture_set_anisotropicFiltering(int mode);
void Texture_SetGlobalAnisotropicFilteringLimits(int forcedMin, int globalMax);
int Texture_Internal_GetWidth(ScriptingObjectPtr texture);
int Texture_Internal_GetHeight(ScriptingObjectPtr texture);
int Texture_get_filterMode(ScriptingObjectPtr self);
void Texture_set_filterMode(ScriptingObjectPtr self, int mode);
int Texture_get_anisoLevel(ScriptingObjectPtr self);
void Texture_set_anisoLevel(ScriptingObjectPtr self, int level);
int Texture_get_wrapMode(ScriptingObjectPtr self);
void Texture_set_wrapMode(ScriptingObjectPtr self, int mode);
float Texture_get_mipMapBias(ScriptingObjectPtr self);
void Texture_set_mipMapBias(ScriptingObjectPtr self, float bias);
// One texel as a fraction of the texture, written through out: a 4 x 4 texture gives 0.25, 0.25.
void Texture_INTERNAL_get_texelSize(ScriptingObjectPtr self, Vector2f* out);
intptr_t Texture_GetNativeTexturePtr(ScriptingObjectPtr self);
// The native pointer cut to its low 32 bits, so 0x123456789A reads as 0x3456789A and the full
// pointer can't be rebuilt from it.
int Texture_GetNativeTextureID(ScriptingObjectPtr self);
ScriptingObjectPtr Texture2D_get_whiteTexture();
ScriptingObjectPtr Texture2D_get_blackTexture();
void Texture2D_Internal_Create(ScriptingObjectPtr wrapper, int width, int height, int format, bool mipmap, bool linear,
                               intptr_t nativeTexture);
int Texture2D_get_mipmapCount(ScriptingObjectPtr self);
int Texture2D_get_format(ScriptingObjectPtr self);
void Texture2D_UpdateExternalTexture(ScriptingObjectPtr self, intptr_t nativeTexture);
void Texture2D_INTERNAL_CALL_SetPixel(ScriptingObjectPtr self, int x, int y, const ColorRGBAf* color);
void Texture2D_INTERNAL_CALL_GetPixel(ScriptingObjectPtr self, int x, int y, ColorRGBAf* out);
void Texture2D_INTERNAL_CALL_GetPixelBilinear(ScriptingObjectPtr self, float u, float v, ColorRGBAf* out);
void Texture2D_SetPixels(ScriptingObjectPtr self, int x, int y, int blockWidth, int blockHeight,
                         ScriptingArrayPtr colors, int mipLevel);
void Texture2D_SetAllPixels32(ScriptingObjectPtr self, ScriptingArrayPtr colors, int mipLevel);
// The array must hold at least blockWidth * blockHeight colours. A short array, a null one (length
// 0) or a negative side is logged and nothing is written.
void Texture2D_SetBlockOfPixels32(ScriptingObjectPtr self, int x, int y, int blockWidth, int blockHeight,
                                  ScriptingArrayPtr colors, int mipLevel);
// Gives null without a log for a negative area or one beyond an int, and null after a logged
// refusal for a block larger than the texture. A block that fits by size but not at x, y gives a
// zeroed array, and a zero area an empty one.
ScriptingArrayPtr Texture2D_GetPixels(ScriptingObjectPtr self, int x, int y, int blockWidth, int blockHeight,
                                      int mipLevel);
// Compressed levels are sized in whole blocks: a DXT1 level of 8 x 2 gives 8 x 4 = 32 colours.
ScriptingArrayPtr Texture2D_GetPixels32(ScriptingObjectPtr self, int mipLevel);
bool Texture2D_LoadImage(ScriptingObjectPtr self, ScriptingArrayPtr data, bool markNonReadable);
void Texture2D_LoadRawTextureData_ImplArray(ScriptingObjectPtr self, ScriptingArrayPtr data);
// A negative size counts as no bytes, so it raises the same exception as data that is too short.
void Texture2D_LoadRawTextureData_ImplPointer(ScriptingObjectPtr self, intptr_t data, int size);
ScriptingArrayPtr Texture2D_GetRawTextureData(ScriptingObjectPtr self);
void Texture2D_Apply(ScriptingObjectPtr self, bool updateMipmaps, bool makeNoLongerReadable);
// An unreadable texture is logged and answered with false here, while the width and height variant
// below raises.
bool Texture2D_Resize(ScriptingObjectPtr self, int width, int height, int format, bool hasMipMap);
bool Texture2D_Internal_ResizeWH(ScriptingObjectPtr self, int width, int height);
void Texture2D_INTERNAL_CALL_Compress(ScriptingObjectPtr self, bool highQuality);
ScriptingArrayPtr Texture2D_PackTextures(ScriptingObjectPtr self, ScriptingArrayPtr textures, int padding,
                                         int maximumAtlasSize, bool makeNoLongerReadable);
void Texture2D_INTERNAL_CALL_ReadPixels(ScriptingObjectPtr self, const Rectf* source, int destX, int destY,
                                        bool recalculateMipMaps);
ScriptingArrayPtr Texture2D_EncodeToPNG(ScriptingObjectPtr self);
// Quality is clamped to 0 to 100 before it reaches the encoder; a failed encode gives null.
ScriptingArrayPtr Texture2D_EncodeToJPG(ScriptingObjectPtr self, int quality);
void Cubemap_Internal_Create(ScriptingObjectPtr wrapper, int size, int format, bool mipmap);
int Cubemap_get_mipmapCount(ScriptingObjectPtr self);
int Cubemap_get_format(ScriptingObjectPtr self);
void Cubemap_INTERNAL_CALL_SetPixel(ScriptingObjectPtr self, int face, int x, int y, const ColorRGBAf* color);
void Cubemap_INTERNAL_CALL_GetPixel(ScriptingObjectPtr self, int face, int x, int y, ColorRGBAf* out);
// The array is sized from the level alone, with a side of at least 1, so a face outside 0 to 5 is
// logged but still gives a full-sized array.
ScriptingArrayPtr Cubemap_GetPixels(ScriptingObjectPtr self, int face, int mipLevel);
void Cubemap_SetPixels(ScriptingObjectPtr self, ScriptingArrayPtr colors, int face, int mipLevel);
void Cubemap_Apply(ScriptingObjectPtr self, bool updateMipmaps, bool makeNoLongerReadable);
void Cubemap_SmoothEdges(ScriptingObjectPtr self, int width);
void Texture3D_Internal_Create(ScriptingObjectPtr wrapper, int width, int height, int depth, int format, bool mipmap);
int Texture3D_get_depth(ScriptingObjectPtr self);
int Texture3D_get_format(ScriptingObjectPtr self);
ScriptingArrayPtr Texture3D_GetPixels(ScriptingObjectPtr self, int mipLevel);
ScriptingArrayPtr Texture3D_GetPixels32(ScriptingObjectPtr self, int mipLevel);
void Texture3D_SetPixels(ScriptingObjectPtr self, ScriptingArrayPtr colors, int mipLevel);
void Texture3D_SetPixels32(ScriptingObjectPtr self, ScriptingArrayPtr colors, int mipLevel);
void Texture3D_Apply(ScriptingObjectPtr self, bool updateMipmaps);
void SparseTexture_Internal_Create(ScriptingObjectPtr wrapper, int width, int height, int format, int mipCount,
                                   bool linear);
int SparseTexture_get_tileWidth(ScriptingObjectPtr self);
int SparseTexture_get_tileHeight(ScriptingObjectPtr self);
bool SparseTexture_get_isCreated(ScriptingObjectPtr self);
// A null array is passed on and still causes a device upload, unlike raw bytes that are too few,
// which are logged and dropped.
void SparseTexture_UpdateTile(ScriptingObjectPtr self, int tileX, int tileY, int mipLevel, ScriptingArrayPtr colors);
void SparseTexture_UpdateTileRaw(ScriptingObjectPtr self, int tileX, int tileY, int mipLevel, ScriptingArrayPtr bytes);
void SparseTexture_UnloadTile(ScriptingObjectPtr self, int tileX, int tileY, int mipLevel);
} // namespace TextureICalls
