#pragma once
// The one numbering of pixel formats that textures, images, conversions and
// the graphics back-ends share, with the per-format facts (bytes per pixel,
// block and image sizes, channel layouts) and the predicates over them.
// Pure functions over constant tables: any thread, nothing allocated.

#include "Runtime/Core/Math/Vector4f.h"

#include <cstddef>
#include <cstdint>

enum TextureFormat : int32_t
{
    kTexFormatNone = 0,
    kTexFormatAlpha8 = 1,
    kTexFormatARGB4444 = 2,
    kTexFormatRGB24 = 3,
    kTexFormatRGBA32 = 4,
    kTexFormatARGB32 = 5,
    kTexFormatARGBFloat = 6,
    kTexFormatRGB565 = 7,
    kTexFormatBGR24 = 8,
    kTexFormatR16 = 9,
    kTexFormatDXT1 = 10,
    kTexFormatDXT3 = 11,
    kTexFormatDXT5 = 12,
    kTexFormatRGBA4444 = 13,
    kTexFormatBGRA32 = 14,
    kTexFormatRHalf = 15,
    kTexFormatRGHalf = 16,
    kTexFormatRGBAHalf = 17,
    kTexFormatRFloat = 18,
    kTexFormatRGFloat = 19,
    kTexFormatRGBAFloat = 20,
    kTexFormatYUY2 = 21,
    // Valid, but no size is defined for it.
    kTexFormatReserved22 = 22,
    kTexFormatRGBFloat = 23,
    kTexFormatDXT1Crunched = 28,
    kTexFormatDXT5Crunched = 29,
    kTexFormatPVRTC_RGB2 = 30,
    kTexFormatPVRTC_RGBA2 = 31,
    kTexFormatPVRTC_RGB4 = 32,
    kTexFormatPVRTC_RGBA4 = 33,
    kTexFormatETC_RGB4 = 34,
    kTexFormatATC_RGB4 = 35,
    kTexFormatATC_RGBA8 = 36,
    kTexFormatEAC_R = 41,
    kTexFormatEAC_R_SIGNED = 42,
    kTexFormatEAC_RG = 43,
    kTexFormatEAC_RG_SIGNED = 44,
    kTexFormatETC2_RGB = 45,
    kTexFormatETC2_RGBA1 = 46,
    kTexFormatETC2_RGBA8 = 47,
    kTexFormatASTC_RGB_4x4 = 48,
    kTexFormatASTC_RGB_5x5 = 49,
    kTexFormatASTC_RGB_6x6 = 50,
    kTexFormatASTC_RGB_8x8 = 51,
    kTexFormatASTC_RGB_10x10 = 52,
    kTexFormatASTC_RGB_12x12 = 53,
    kTexFormatASTC_RGBA_4x4 = 54,
    kTexFormatASTC_RGBA_5x5 = 55,
    kTexFormatASTC_RGBA_6x6 = 56,
    kTexFormatASTC_RGBA_8x8 = 57,
    kTexFormatASTC_RGBA_10x10 = 58,
    kTexFormatASTC_RGBA_12x12 = 59,
    // Valid, compressed in name only: no size is defined for them.
    kTexFormatReserved60 = 60,
    kTexFormatReserved61 = 61,
    // Not a texture format: an image layout the converters know.
    kTexFormatABGR32 = 1000,
};

// Highest number of the texture format tables (ABGR32 aside).
const int kTexFormatTableLast = 61;

// How the converters, clear, flip and RGBM decode see one pixel.
struct FormatChannelLayout
{
    struct Channel
    {
        // Integer formats: bits, lowest bit and mask inside the
        // little-endian pixel word. Half and float formats: (1, component
        // index, 1 << index). Absent channels: (0, 0, 0).
        uint32_t bits;
        uint32_t shift;
        uint32_t mask;
    };

    uint8_t isInteger;
    uint8_t isHalf;
    uint8_t isFloat;
    int32_t bytesPerPixel;
    // In the order A, R, G, B.
    Channel channels[4];
};

enum FormatChannelIndex
{
    kChannelA = 0,
    kChannelR = 1,
    kChannelG = 2,
    kChannelB = 3,
};

int GetTextureFormatBytesPerPixel(TextureFormat format);
// Width x bytes per pixel; 0 for compressed formats.
int ComputeTextureRowBytes(int width, TextureFormat format);

bool IsValidTextureFormat(TextureFormat format);
bool HasAlphaTextureFormat(TextureFormat format);
bool IsHalfTextureFormat(TextureFormat format);
bool IsFloatTextureFormat(TextureFormat format);
bool IsCompressedTextureFormat(TextureFormat format);
// The formats an image view may hold pixels of.
bool IsImageTextureFormat(TextureFormat format);
// Edge of the rectangles compressed data is cut in: 4 for the 4x4 block
// formats, 1 otherwise (PVRTC and ASTC included).
int GetTextureFormatBlockSize(TextureFormat format);
int GetMinimumMipSizeForFormat(TextureFormat format);
const FormatChannelLayout& GetFormatChannelLayout(TextureFormat format);

// Bytes of one image of that size (width and height positive), and of a
// chain of mip levels, in 64 bits: callers that keep a size in 32 bits
// refuse one that does not fit. Sizes past 64 bits give INT64_MAX.
int64_t CalculateImageSize(int width, int height, TextureFormat format);
int CalculateMipMapCount3D(int width, int height, int depth);
int64_t CalculateMipChainSize(int width, int height, TextureFormat format, int levelCount);
int64_t CalculateFullMipChainSize(int width, int height, TextureFormat format);
// Turns every 16-bit or 32-bit component of pixels stored in the other byte
// order around; byte formats and compressed blocks stay as they are.
void SwapPixelComponents(uint8_t* data, size_t size, TextureFormat format);

// Over render texture format numbers.
bool IsDepthRenderTextureFormat(int rtFormat);
bool IsHalfRenderTextureFormat(int rtFormat);
bool IsFloatRenderTextureFormat(int rtFormat);

// The "_HDR" decode vector of a texture usage mode.
Vector4f GetTextureHDRDecodeValues(int usageMode, bool linearColorSpace);
Vector4f GetTextureHDRDecodeValuesScaled(int usageMode, bool linearColorSpace, float intensity);
