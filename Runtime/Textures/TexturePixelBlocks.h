#pragma once
// Rectangles of pixels of one mip level read as colours and written from
// them: the core of a texture's GetPixels and SetPixels, shared with the
// other texture classes. Plain memory: any thread, on pixels the caller
// owns. Failures log one error and return false.

#include "Runtime/Core/Math/ColorRGBA.h"
#include "Runtime/Textures/TextureFormat.h"

#include <cstdint>

// Rows in memory order, pixels left to right; out holds width x height.
bool ReadPixelBlockFloat(const uint8_t* pixels, int levelWidth, int levelHeight, TextureFormat format, int x, int y,
                         int width, int height, ColorRGBAf* out);
bool ReadPixelBlock32(const uint8_t* pixels, int levelWidth, int levelHeight, TextureFormat format, int x, int y,
                      int width, int height, ColorRGBA32* out);
bool WritePixelBlockFloat(uint8_t* pixels, int levelWidth, int levelHeight, TextureFormat format, int x, int y,
                          int width, int height, int colorCount, const ColorRGBAf* colors);

extern const char* const kUnsupportedPixelReadFormat;
extern const char* const kUnsupportedPixelWriteFormat;

inline bool IsDXTTextureFormat(TextureFormat format)
{
    return format == kTexFormatDXT1 || format == kTexFormatDXT3 || format == kTexFormatDXT5;
}

// The formats of the block readers and of the block writer.
bool IsPixelBlockReadFormat(TextureFormat format);
bool IsPixelBlockWriteFormat(TextureFormat format);
