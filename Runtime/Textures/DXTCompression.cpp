/*
 * Turns RGBA32 images into DXT blocks and DXT blocks back into 32-bit pixels. Encoding cuts the
 * image into 4x4 blocks, fills out the partial ones and hands each to stb_dxt. Decoding starts in
 * DecompressTextureData, which sends ETC formats to their own decoder and the rest, one row of
 * blocks at a time, to DecompressDXTBlockRow. There colour is decoded before alpha, because the
 * colour step writes whole pixels and the alpha step replaces only their top byte.
 */
#include "Runtime/Textures/DXTCompression.h"

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Textures/ETCDecompression.h"
#include "Runtime/Textures/PixelWords.h"

#include <stb/stb_dxt.h>

#include <algorithm>
#include <cstring>

namespace
{
inline uint32_t PackRGBA(uint32_t r, uint32_t g, uint32_t b, uint32_t a)
{
    return r | (g << 8) | (b << 16) | (a << 24);
}

// The 4x4 colours of a colour block; colour 3 of the three-colour mode is
// transparent black.
void DecodeColorBlock(const uint8_t* block, uint32_t* out, int stride)
{
    const uint32_t c0 = LoadPixel16(block);
    const uint32_t c1 = LoadPixel16(block + 2);
    uint32_t r[4], g[4], b[4], a[4];
    const uint32_t ends[2] = {c0, c1};
    for (int i = 0; i < 2; ++i)
    {
        const uint32_t v = ends[i];
        // The high bits are repeated in the low ones so that the full range is reached: red 31
        // gives 248 | 7 = 255, and 0 stays 0.
        r[i] = ((v >> 11) << 3) | ((v >> 11) >> 2);
        g[i] = (((v >> 5) & 63) << 2) | (((v >> 5) & 63) >> 4);
        b[i] = ((v & 31) << 3) | ((v & 31) >> 2);
        a[i] = 255;
    }
    // The order of the raw 16-bit end points selects the mode, so swapping them changes the
    // palette; equal end points take the three-colour branch. White before black gives greys 170
    // and 85, black before white a single grey of 127.
    if (c0 > c1)
    {
        r[2] = (2 * r[0] + r[1]) / 3, g[2] = (2 * g[0] + g[1]) / 3, b[2] = (2 * b[0] + b[1]) / 3, a[2] = 255;
        r[3] = (r[0] + 2 * r[1]) / 3, g[3] = (g[0] + 2 * g[1]) / 3, b[3] = (b[0] + 2 * b[1]) / 3, a[3] = 255;
    }
    else
    {
        r[2] = (r[0] + r[1]) / 2, g[2] = (g[0] + g[1]) / 2, b[2] = (b[0] + b[1]) / 2, a[2] = 255;
        r[3] = g[3] = b[3] = a[3] = 0;
    }
    uint32_t colors[4];
    for (int i = 0; i < 4; ++i)
        colors[i] = PackRGBA(r[i], g[i], b[i], a[i]);
    for (int y = 0; y < 4; ++y)
    {
        const uint32_t indices = block[4 + y];
        for (int x = 0; x < 4; ++x)
            out[y * stride + x] = colors[(indices >> (2 * x)) & 3];
    }
}

inline void SetAlpha(uint32_t& pixel, uint32_t alpha)
{
    pixel = (pixel & 0x00FFFFFFu) | (alpha << 24);
}

// Each row is one 16-bit word of four 4-bit alphas, the leftmost in the lowest bits. Multiplying
// by 17 spreads 0..15 evenly over 0..255.
void DecodeExplicitAlpha(const uint8_t* block, uint32_t* out, int stride)
{
    for (int y = 0; y < 4; ++y)
    {
        const uint32_t row = LoadPixel16(block + 2 * y);
        for (int x = 0; x < 4; ++x)
            SetAlpha(out[y * stride + x], ((row >> (4 * x)) & 15) * 17);
    }
}

void DecodeInterpolatedAlpha(const uint8_t* block, uint32_t* out, int stride)
{
    const uint32_t a0 = block[0], a1 = block[1];
    uint32_t levels[8] = {a0, a1};
    // a0 > a1 gives six steps between the ends; otherwise there are four steps plus a fixed 0 and
    // 255. The added 3 or 2 rounds to nearest: 200 and 100 give (6 * 200 + 100 + 3) / 7 = 186 for
    // index 2.
    if (a0 > a1)
    {
        for (uint32_t i = 1; i < 7; ++i)
            levels[i + 1] = ((7 - i) * a0 + i * a1 + 3) / 7;
    }
    else
    {
        for (uint32_t i = 1; i < 5; ++i)
            levels[i + 1] = ((5 - i) * a0 + i * a1 + 2) / 5;
        levels[6] = 0;
        levels[7] = 255;
    }
    // The 3-bit indices cross byte borders (pixel 2 uses bits 6 to 8), so the six bytes are first
    // joined into one 48-bit number, lowest byte first.
    uint64_t indices = 0;
    for (int i = 0; i < 6; ++i)
        indices |= uint64_t(block[2 + i]) << (8 * i);
    for (int p = 0; p < 16; ++p)
        SetAlpha(out[(p / 4) * stride + (p % 4)], levels[(indices >> (3 * p)) & 7]);
}

// Column taken by each of the 4 columns of an edge block with that many
// columns left.
constexpr int kEdgeColumns[5][4] = {{0, 0, 0, 0}, {0, 0, 0, 0}, {0, 1, 0, 1}, {0, 1, 2, 1}, {0, 1, 2, 3}};
} // namespace

int GetDXTBlockBytes(TextureFormat format)
{
    switch (format)
    {
    case kTexFormatDXT1:
        return 8;
    case kTexFormatDXT3:
    case kTexFormatDXT5:
        return 16;
    default:
        return 0;
    }
}

void CompressImageToDXT(int width, int height, const uint8_t* pixels, uint8_t* destination, bool withAlpha, bool dither)
{
    if (height <= 0 || width <= 0 || !pixels || !destination)
        return;
    // This release of the encoder builds its tables at compile time: no
    // first-call set-up is needed.
    const int mode = dither ? STB_DXT_DITHER : STB_DXT_NORMAL;
    for (int by = 0; by < height; by += 4)
    {
        const int rows = std::min(4, height - by);
        for (int bx = 0; bx < width; bx += 4)
        {
            // With width 6 the second block has 2 columns left and takes source columns 0, 1, 0, 1
            // through kEdgeColumns, so no read passes the end of the row.
            const int columns = std::min(4, width - bx);
            uint8_t block[64];
            for (int y = 0; y < rows; ++y)
            {
                const uint8_t* row = pixels + (size_t(by + y) * width + bx) * 4;
                for (int x = 0; x < 4; ++x)
                    std::memcpy(block + y * 16 + x * 4, row + kEdgeColumns[columns][x] * 4, 4);
            }
            // Rows are filled in ascending order because a source row may itself be a copy: with
            // one row left, row 2 copies row 1, which copied row 0.
            for (int y = rows; y < 4; ++y)
                std::memcpy(block + y * 16, block + (y - rows) * 16, 16);
            stb_compress_dxt_block(destination, block, withAlpha ? 1 : 0, mode);
            destination += withAlpha ? 16 : 8;
        }
    }
}

bool HasTextureDecoder(TextureFormat format)
{
    return GetDXTBlockBytes(format) != 0 || IsETCDecodableFormat(format);
}

bool NeedsCPUDecompression(TextureFormat format)
{
    // Uncompressed formats leave here, so one that the device lacks is still not reported as
    // needing decompression.
    if (!IsCompressedTextureFormat(format))
        return false;
    return !GetGraphicsCaps().supportsTextureFormat[format];
}

void PrintDecompressionWarning(TextureFormat format)
{
    const char* family = nullptr;
    // The range tests depend on the enum keeping each family's values together.
    if (format >= kTexFormatDXT1 && format <= kTexFormatDXT5)
        family = "DXT";
    else if (format == kTexFormatDXT1Crunched || format == kTexFormatDXT5Crunched)
        family = "Crunch";
    else if (format >= kTexFormatPVRTC_RGB2 && format <= kTexFormatPVRTC_RGBA4)
        family = "PVRTC";
    else if (format == kTexFormatETC_RGB4)
        family = "ETC";
    else if (format == kTexFormatATC_RGB4 || format == kTexFormatATC_RGBA8)
        family = "ATC";
    else if (format >= kTexFormatEAC_R && format <= kTexFormatEAC_RG_SIGNED)
        family = "EAC";
    else if (format >= kTexFormatETC2_RGB && format <= kTexFormatETC2_RGBA8)
        family = "ETC2";
    else if (format >= kTexFormatASTC_RGB_4x4 && format <= kTexFormatASTC_RGBA_12x12)
        family = "ASTC";
    if (family)
        printf_console("WARNING: %s texture format is not supported, decompressing texture\n", family);
    else
        printf_console("WARNING: Compressed texture format (%d) is not supported, decompressing texture\n",
                       int(format));
}

void DecompressDXTBlockRow(TextureFormat format, const uint8_t* blocks, int blockCount, uint32_t* destination,
                           int destinationStride)
{
    const int blockBytes = GetDXTBlockBytes(format);
    if (blockBytes == 0)
        return;
    for (int i = 0; i < blockCount; ++i, blocks += blockBytes, destination += 4)
    {
        if (format == kTexFormatDXT1)
        {
            DecodeColorBlock(blocks, destination, destinationStride);
            continue;
        }
        // DXT3 and DXT5 blocks hold 8 bytes of alpha followed by 8 bytes of colour.
        DecodeColorBlock(blocks + 8, destination, destinationStride);
        if (format == kTexFormatDXT3)
            DecodeExplicitAlpha(blocks, destination, destinationStride);
        else
            DecodeInterpolatedAlpha(blocks, destination, destinationStride);
    }
}

bool DecompressTextureData(TextureFormat format, int width, int height, const uint8_t* data, int destinationStride,
                           uint32_t* destination)
{
    // This test comes first because GetDXTBlockBytes gives 0 for the ETC formats, which would end
    // in a refusal below.
    if (IsETCDecodableFormat(format))
        return DecompressETCTextureData(format, width, height, data, destinationStride, destination);
    const int blockBytes = GetDXTBlockBytes(format);
    if (blockBytes == 0 || !data || !destination)
        return false;
    // Rounding up counts partial blocks: width 5 gives 2 blocks, which write 8 pixels a row. A
    // zero size runs no loop and returns true.
    const int blocksX = (width + 3) / 4;
    const int blocksY = (height + 3) / 4;
    for (int by = 0; by < blocksY; ++by)
        DecompressDXTBlockRow(format, data + size_t(by) * blocksX * blockBytes, blocksX,
                              destination + size_t(by) * 4 * destinationStride, destinationStride);
    return true;
}
