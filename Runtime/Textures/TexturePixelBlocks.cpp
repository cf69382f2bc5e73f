/*
 * Checks a rectangle against one mip level, then converts its pixels to or from colours row by
 * row. Both public readers share one template and differ only in the two conversions they pass in,
 * one for stored pixels and one for decoded DXT colours. The writer makes its own checks and takes
 * float colours only. All checks come before the first pixel is touched, so a rejected write
 * changes nothing.
 */
#include "Runtime/Textures/TexturePixelBlocks.h"

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Utilities/StringFormat.h"
#include "Runtime/Textures/PixelAccess.h"

const char* const kUnsupportedPixelReadFormat =
    "Unsupported texture format - needs to be ARGB32, RGBA32, BGRA32, RGB24, Alpha8, "
    "RGBAFloat, RGBAHalf or one of supported compressed formats.";
const char* const kUnsupportedPixelWriteFormat =
    "Unsupported texture format - needs to be ARGB32, RGBA32, RGB24, Alpha8 or one of float formats";

namespace
{
// The checks both readers make; the message of the last failed bound.
bool CheckReadRectangle(int levelWidth, int levelHeight, int x, int y, int width, int height)
{
    if (width <= 0 || height <= 0)
    {
        ErrorString("Width and height must be positive");
        return false;
    }
    // Widened to 64 bits, as x + width could overflow an int and seem to fit.
    if (x >= 0 && y >= 0 && int64_t(x) + width <= levelWidth && int64_t(y) + height <= levelHeight)
        return true;
    // Later tests overwrite earlier messages, so one error is logged however many bounds fail.
    // With x = -1, y = 60, height 8 and a level height of 64, it reports 60 + 8 > 64.
    QueltStr message;
    if (x < 0)
        message = Format("Texture rectangle is out of bounds (%d < 0)", x);
    if (y < 0)
        message = Format("Texture rectangle is out of bounds (%d < 0)", y);
    if (int64_t(x) + width > levelWidth)
        message = Format("Texture rectangle is out of bounds (%d + %d > %d)", x, width, levelWidth);
    if (int64_t(y) + height > levelHeight)
        message = Format("Texture rectangle is out of bounds (%d + %d > %d)", y, height, levelHeight);
    ErrorString(message.c_str());
    return false;
}

// The out array is packed to the rectangle's own width, not the level's. readPixel converts one
// stored pixel, and fromBytes converts a ColorRGBA32 taken from decoded blocks.
template <class Color, class ReadPixel, class FromBytes>
bool ReadBlock(const uint8_t* pixels, int levelWidth, int levelHeight, TextureFormat format, int x, int y, int width,
               int height, Color* out, ReadPixel readPixel, FromBytes fromBytes)
{
    if (!CheckReadRectangle(levelWidth, levelHeight, x, y, width, height))
        return false;
    // DXT has to branch off before the format check, which accepts it too, because the loop below
    // addresses pixels by a fixed byte size.
    if (IsDXTTextureFormat(format))
    {
        DecodedDXTRegion region = DecompressDXTRegion(pixels, levelWidth, levelHeight, format, x, y, width, height);
        if (region.pixels == nullptr)
            return false;
        for (int j = 0; j < height; ++j)
            for (int i = 0; i < width; ++i)
            {
                // The decoded region begins at a block boundary, so the rectangle starts x % 4 and
                // y % 4 pixels inside it: x = 6 begins at column 2. Rows step by the region's
                // width. Red is the word's low byte and alpha its high byte.
                const uint32_t word = region.pixels[size_t(y % 4 + j) * region.width + (x % 4 + i)];
                out[size_t(j) * width + i] =
                    fromBytes(ColorRGBA32(uint8_t(word), uint8_t(word >> 8), uint8_t(word >> 16), uint8_t(word >> 24)));
            }
        return true;
    }
    if (!IsPixelBlockReadFormat(format))
    {
        ErrorString(kUnsupportedPixelReadFormat);
        return false;
    }
    const int bpp = GetTextureFormatBytesPerPixel(format);
    for (int j = 0; j < height; ++j)
    {
        // Rows are packed with no padding. For a level 16 wide at 4 bytes per pixel, x = 3 and y =
        // 2 start at (2 * 16 + 3) * 4 = 140.
        const uint8_t* row = pixels + (size_t(y + j) * levelWidth + x) * bpp;
        for (int i = 0; i < width; ++i)
            readPixel(row + size_t(i) * bpp, format, out[size_t(j) * width + i]);
    }
    return true;
}
} // namespace

bool IsPixelBlockReadFormat(TextureFormat format)
{
    switch (format)
    {
    case kTexFormatAlpha8:
    case kTexFormatRGB24:
    case kTexFormatRGBA32:
    case kTexFormatARGB32:
    case kTexFormatRGB565:
    case kTexFormatBGRA32:
    case kTexFormatRGBAHalf:
    case kTexFormatRGBAFloat:
        return true;
    default:
        return IsDXTTextureFormat(format);
    }
}

bool IsPixelBlockWriteFormat(TextureFormat format)
{
    // Not the same set as for reading: BGRA32 and DXT are missing here, while the one- and
    // two-channel half and float formats are added.
    switch (format)
    {
    case kTexFormatAlpha8:
    case kTexFormatRGB24:
    case kTexFormatRGBA32:
    case kTexFormatARGB32:
    case kTexFormatRGB565:
    case kTexFormatRHalf:
    case kTexFormatRGHalf:
    case kTexFormatRGBAHalf:
    case kTexFormatRFloat:
    case kTexFormatRGFloat:
    case kTexFormatRGBAFloat:
        return true;
    default:
        return false;
    }
}

bool ReadPixelBlockFloat(const uint8_t* pixels, int levelWidth, int levelHeight, TextureFormat format, int x, int y,
                         int width, int height, ColorRGBAf* out)
{
    return ReadBlock(
        pixels, levelWidth, levelHeight, format, x, y, width, height, out,
        [](const uint8_t* p, TextureFormat f, ColorRGBAf& c)
        {
            // Preset to opaque white, so channels the read does not set come out as 1.
            c = ColorRGBAf(1, 1, 1, 1);
            ReadPixelAsColorRGBAf(p, f, c);
        },
        [](const ColorRGBA32& c) { return ColorRGBAf(c); });
}

bool ReadPixelBlock32(const uint8_t* pixels, int levelWidth, int levelHeight, TextureFormat format, int x, int y,
                      int width, int height, ColorRGBA32* out)
{
    return ReadBlock(
        pixels, levelWidth, levelHeight, format, x, y, width, height, out,
        [](const uint8_t* p, TextureFormat f, ColorRGBA32& c)
        {
            // Half and float pixels are read at full precision first and reduced to bytes in one
            // conversion.
            if (IsHalfTextureFormat(f) || IsFloatTextureFormat(f))
            {
                ColorRGBAf value(1, 1, 1, 1);
                ReadPixelAsColorRGBAf(p, f, value);
                c.SetFromColorRGBAf(value);
            }
            else
            {
                c = ColorRGBA32(255, 255, 255, 255);
                ReadPixelAsColorRGBA32(p, f, c);
            }
        },
        [](const ColorRGBA32& c) { return c; });
}

bool WritePixelBlockFloat(uint8_t* pixels, int levelWidth, int levelHeight, TextureFormat format, int x, int y,
                          int width, int height, int colorCount, const ColorRGBAf* colors)
{
    // The order of the checks decides which error is logged: a compressed format is reported
    // before a bad size, but any other unsupported format only after the size, count and bounds
    // have passed.
    if (IsCompressedTextureFormat(format))
    {
        ErrorString(kUnsupportedPixelWriteFormat);
        return false;
    }
    if (width <= 0 || height <= 0)
    {
        ErrorString("Width and height must be positive");
        return false;
    }
    // The product is 64-bit because 65536 x 65536 would wrap to 0 in 32 bits and pass for any
    // array. More colours than needed are accepted, and the rest are ignored.
    const int64_t needed = int64_t(width) * height;
    if (needed > 0x7FFFFFFF || colorCount < needed)
    {
        ErrorString("Array size must be at least width*height");
        return false;
    }
    if (x < 0 || y < 0 || int64_t(x) + width > levelWidth || int64_t(y) + height > levelHeight)
    {
        ErrorString("Texture rectangle is out of bounds");
        return false;
    }
    if (!IsPixelBlockWriteFormat(format))
    {
        ErrorString(kUnsupportedPixelWriteFormat);
        return false;
    }
    const int bpp = GetTextureFormatBytesPerPixel(format);
    for (int j = 0; j < height; ++j)
    {
        // Same addressing as in the reader, while the colours are packed to the rectangle's width.
        uint8_t* row = pixels + (size_t(y + j) * levelWidth + x) * bpp;
        for (int i = 0; i < width; ++i)
            WritePixelFromColorRGBAf(row + size_t(i) * bpp, colors[size_t(j) * width + i], format);
    }
    return true;
}
