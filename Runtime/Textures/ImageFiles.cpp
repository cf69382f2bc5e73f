// Loading PNG and JPEG bytes into textures.
#include "Runtime/Textures/ImageFiles.h"

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Textures/DXTCompression.h"
#include "Runtime/Textures/ImageDecoders.h"
#include "Runtime/Textures/Texture2D.h"
#include "Runtime/Textures/TextureMipChain.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace
{
// The strings join into 64 characters, one per pixel, R for red and W for white. The first string
// is the bottom row, so the question mark stands on its head here.
constexpr const char kFallbackRows[] = "WWWRRWWW"
                                       "WWWRRWWW"
                                       "WWWWWWWW"
                                       "WWWRRWWW"
                                       "WWWWRRWW"
                                       "WRRWWRRW"
                                       "WRRWWRRW"
                                       "WWRRRRWW";

// Expands each character to three bytes: i = 3 is an R and gives bytes 9 to 11 the values 255, 0,
// 0. Red is 255 in both colours, so only green and blue depend on the character.
constexpr std::array<uint8_t, 192> MakeFallbackPicture()
{
    std::array<uint8_t, 192> pixels{};
    for (int i = 0; i < 64; ++i)
    {
        const bool red = kFallbackRows[i] == 'R';
        pixels[i * 3 + 0] = 255;
        pixels[i * 3 + 1] = red ? 0 : 255;
        pixels[i * 3 + 2] = red ? 0 : 255;
    }
    return pixels;
}

bool IsDXTFormat(TextureFormat format)
{
    return format == kTexFormatDXT1 || format == kTexFormatDXT3 || format == kTexFormatDXT5;
}

// Leaves a texture of the decoded size and format as it is; otherwise makes
// it anew, unfilled, keeping whether it had mip levels.
bool PrepareTextureForImageLoad(Texture2D& texture, int width, int height, TextureFormat format)
{
    if (texture.GetDataWidth() == width && texture.GetDataHeight() == height && texture.GetTextureFormat() == format &&
        texture.GetSharedTextureData() != nullptr)
        return true;
    // Filling would be wasted work, since decoded or compressed pixels are written over it next.
    const int flags = kTextureInitNoFill | (texture.HasMipMap() ? kTextureInitMipMap : 0);
    return texture.InitTexture(width, height, format, flags, 1);
}

// Reads the header, fits the texture to the size found, then decodes. A bad header thus fails
// before the texture is touched, while an error in the pixel data leaves it already resized, for
// the caller to replace.
bool LoadWithDecoder(ImageDecoder& decoder, Texture2D& texture, const void* data, size_t size, bool compress,
                     TextureFormat uncompressedFormat, dynamic_array<uint8_t>& scratch)
{
    // The decoder stores a pointer to this cursor, not a copy, so it must live until Decode has
    // returned.
    MemoryReadCursor cursor;
    cursor.next = static_cast<const uint8_t*>(data);
    cursor.left = size;
    decoder.SetSource(&cursor, &ReadFromMemory);
    if (decoder.HasError())
        return false;
    const int width = int(decoder.GetWidth()), height = int(decoder.GetHeight());
    // Compressed loads use DXT5 even for a JPEG without alpha; the pixels pass through scratch as
    // RGBA32.
    const TextureFormat target = compress ? kTexFormatDXT5 : uncompressedFormat;
    if (!PrepareTextureForImageLoad(texture, width, height, target))
        return false;
    uint8_t* pixels = nullptr;
    int rowBytes = 0;
    TextureFormat decodeFormat = uncompressedFormat;
    if (!compress)
    {
        ImageReference view;
        if (!texture.GetWriteImageReference(&view, 0, 0))
            return false;
        pixels = view.GetImageData();
        rowBytes = view.GetRowBytes();
    }
    else
    {
        // With mip levels, scratch gets room for the whole RGBA32 chain, because the smaller
        // levels are later built behind the first. A 4 x 4 image takes 64 + 16 + 4 = 84 bytes
        // instead of 64.
        const int64_t bytes = texture.HasMipMap() ? CalculateFullMipChainSize(width, height, kTexFormatRGBA32)
                                                  : CalculateImageSize(width, height, kTexFormatRGBA32);
        if (bytes <= 0 || bytes > int64_t(UINT32_MAX))
            return false;
        scratch.resize_uninitialized(size_t(bytes));
        pixels = scratch.data();
        rowBytes = width * 4;
        decodeFormat = kTexFormatRGBA32;
    }
    // Image files store the top row first and the texture the bottom row first, so file row 0 goes
    // to row height - 1.
    decoder.Decode(pixels, rowBytes, true, decodeFormat);
    if (decoder.HasError())
    {
        scratch.clear();
        return false;
    }
    return true;
}
} // namespace

// The initializer is a constant expression, so the picture is ready before any dynamic
// initialization runs.
const std::array<uint8_t, 192> kImageFallbackPicture = MakeFallbackPicture();

bool LoadJPEGIntoTexture(Texture2D& texture, const void* data, size_t size, bool compress,
                         TextureFormat uncompressedFormat, dynamic_array<uint8_t>& scratch)
{
    JPEGImageDecoder decoder;
    return LoadWithDecoder(decoder, texture, data, size, compress, uncompressedFormat, scratch);
}

bool LoadPNGIntoTexture(Texture2D& texture, const void* data, size_t size, bool compress,
                        TextureFormat uncompressedFormat, dynamic_array<uint8_t>& scratch)
{
    PNGImageDecoder decoder;
    return LoadWithDecoder(decoder, texture, data, size, compress, uncompressedFormat, scratch);
}

bool DecodeImageIntoTexture(Texture2D& texture, const void* data, size_t size, int compression, bool markNonReadable)
{
    texture.UnshareTextureData();
    // Without DXT support the request falls back to uncompressed pixels rather than failing.
    if (!GetGraphicsCaps().hasDXTCompression)
        compression = kImageLoadUncompressed;
    const bool compress = compression != kImageLoadUncompressed;
    dynamic_array<uint8_t> scratch(kMemTempAlloc);
    bool decoded = false;
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    if (bytes != nullptr && size != 0)
    {
        // Only the first byte picks the decoder: JPEG files start with FF, PNG files with 89. The
        // decoder itself has to reject the rest. Any other first byte leads to the fallback
        // picture.
        if (bytes[0] == 0xFF)
            decoded = LoadJPEGIntoTexture(texture, data, size, compress, kTexFormatRGB24, scratch);
        else if (bytes[0] == 0x89)
            decoded = LoadPNGIntoTexture(texture, data, size, compress, kTexFormatARGB32, scratch);
    }
    // What could not be read shows the question mark, and the caller hears
    // of it: a script can tell a picture it loaded from the stand-in.
    if (!decoded)
    {
        // Replaces whatever size and format a failed decode left behind, with no mip levels. RGB24
        // at 8 x 8 is 192 bytes, exactly the picture copied below.
        if (!texture.InitTexture(8, 8, kTexFormatRGB24, 0, 1))
            return false;
        if (uint8_t* pixels = texture.GetWritableImageData(0))
            memcpy(pixels, kImageFallbackPicture.data(), kImageFallbackPicture.size());
    }
    // Read back from the texture, as the fallback may have changed it. A filled scratch means the
    // DXT blocks are still to be made; uncompressed loads decoded straight into the texture.
    const TextureFormat format = texture.GetTextureFormat();
    if (decoded && IsDXTFormat(format) && !scratch.empty())
    {
        const int width = texture.GetDataWidth(), height = texture.GetDataHeight();
        const bool alpha = format == kTexFormatDXT5;
        const bool dither = compression == kImageLoadDXTDithered;
        uint8_t* levels = texture.GetWritableImageData(0);
        CompressImageToDXT(width, height, scratch.data(), levels, alpha, dither);
        if (texture.HasMipMap())
        {
            GenerateMipChain(scratch.data(), width, height, 1, kTexFormatRGBA32, scratch.size());
            for (int i = 1, count = texture.CountDataMipmaps(); i < count; ++i)
            {
                // A side stops at 1 while the other still halves: 8 x 2 at level 2 is 2 x 1.
                const int w = std::max(width >> i, 1), h = std::max(height >> i, 1);
                // The size of the first i levels is the offset of level i. For 8 x 8, level 2
                // starts at 256 + 64 = 320 in the RGBA32 scratch and at 64 + 16 = 80 in the DXT5
                // data.
                const int64_t from = CalculateMipChainSize(width, height, kTexFormatRGBA32, i);
                const int64_t to = CalculateMipChainSize(width, height, format, i);
                CompressImageToDXT(w, h, scratch.data() + from, levels + to, alpha, dither);
            }
        }
    }
    scratch.clear();
    // Comes after the last pixel write and applies to the fallback picture as well.
    if (markNonReadable)
    {
        texture.SetIsReadable(false);
        texture.SetIsUnreloadable(true);
    }
    return decoded;
}

bool LoadImageIntoTexture(Texture2D& texture, const void* data, size_t size, int compression, bool markNonReadable)
{
    const bool decoded = DecodeImageIntoTexture(texture, data, size, compression, markNonReadable);
    // The fallback picture is uploaded too: a failed load still shows.
    if (texture.GetSharedTextureData() == nullptr)
        return false;
    // The smaller DXT levels were compressed from scratch above, so this upload must keep them as
    // they are.
    if (IsDXTFormat(texture.GetTextureFormat()))
        texture.UpdateImageDataDontTouchMipmap();
    else
        texture.UpdateImageData();
    return decoded;
}
