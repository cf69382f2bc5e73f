/*
 * Answers which DXGI format stands for an engine format number, from two constant tables indexed
 * by that number plus a few rules that depend on the device level. Upload lookups apply their
 * replacements first and read the table afterwards; render texture lookups check the range and
 * then pick a column of the row. Depth formats are chosen by branches, with a numbering of their
 * own. The pixel conversion at the end produces the RGBA bytes needed where the upload format is
 * RGBA8 but the source data is laid out differently. Nothing here keeps state; the level is read
 * from the capabilities at each call.
 */
#include "Runtime/GfxDevice/D3D/D3D11/D3D11FormatTables.h"

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Textures/Image.h"
#include "Runtime/Textures/TextureFormat.h"

namespace d3d11
{
namespace
{
// GetUploadFormat indexes this by format number, so row n must describe format n. Several formats
// share R8G8B8A8, and their pixels have to be brought into that layout before upload. Formats 1, 9
// and 21 repeat the linear format in the sRGB column, whereas the float formats hold
// DXGI_FORMAT_UNKNOWN there.
const D3D11UploadFormat kUploadFormats[kD3D11UploadFormatCount] = {
    {0, DXGI_FORMAT_UNKNOWN, DXGI_FORMAT_UNKNOWN},
    {1, DXGI_FORMAT_A8_UNORM, DXGI_FORMAT_A8_UNORM},
    {2, DXGI_FORMAT_R8G8B8A8_UNORM, DXGI_FORMAT_R8G8B8A8_UNORM_SRGB},
    {3, DXGI_FORMAT_R8G8B8A8_UNORM, DXGI_FORMAT_R8G8B8A8_UNORM_SRGB},
    {4, DXGI_FORMAT_R8G8B8A8_UNORM, DXGI_FORMAT_R8G8B8A8_UNORM_SRGB},
    {5, DXGI_FORMAT_R8G8B8A8_UNORM, DXGI_FORMAT_R8G8B8A8_UNORM_SRGB},
    {6, DXGI_FORMAT_R32G32B32A32_FLOAT, DXGI_FORMAT_UNKNOWN},
    {7, DXGI_FORMAT_R8G8B8A8_UNORM, DXGI_FORMAT_R8G8B8A8_UNORM_SRGB},
    {8, DXGI_FORMAT_R8G8B8A8_UNORM, DXGI_FORMAT_R8G8B8A8_UNORM_SRGB},
    {9, DXGI_FORMAT_R16_UNORM, DXGI_FORMAT_R16_UNORM},
    {10, DXGI_FORMAT_BC1_UNORM, DXGI_FORMAT_BC1_UNORM_SRGB},
    {11, DXGI_FORMAT_BC2_UNORM, DXGI_FORMAT_BC2_UNORM_SRGB},
    {12, DXGI_FORMAT_BC3_UNORM, DXGI_FORMAT_BC3_UNORM_SRGB},
    {13, DXGI_FORMAT_R8G8B8A8_UNORM, DXGI_FORMAT_R8G8B8A8_UNORM_SRGB},
    // The stored row of 14 is empty: GetUploadFormat answers BGRA for it.
    {14, DXGI_FORMAT_UNKNOWN, DXGI_FORMAT_UNKNOWN},
    {15, DXGI_FORMAT_R16_FLOAT, DXGI_FORMAT_UNKNOWN},
    {16, DXGI_FORMAT_R16G16_FLOAT, DXGI_FORMAT_UNKNOWN},
    {17, DXGI_FORMAT_R16G16B16A16_FLOAT, DXGI_FORMAT_UNKNOWN},
    {18, DXGI_FORMAT_R32_FLOAT, DXGI_FORMAT_UNKNOWN},
    {19, DXGI_FORMAT_R32G32_FLOAT, DXGI_FORMAT_UNKNOWN},
    {20, DXGI_FORMAT_R32G32B32A32_FLOAT, DXGI_FORMAT_UNKNOWN},
    {21, DXGI_FORMAT_G8R8_G8B8_UNORM, DXGI_FORMAT_G8R8_G8B8_UNORM},
};

// Plain ints rather than DXGI_FORMAT, so that -1 can mark a format that is not rendered to.
struct RenderTextureFormats
{
    int linear;
    int srgb;
    int typeless;
};

// Indexed by render texture format. The -1 rows hold the places of unsupported numbers; removing
// one would shift every later format. A row left off the end would be zero-filled and read as
// DXGI_FORMAT_UNKNOWN instead of -1. Only rows 0 and 20 have a separate sRGB format.
const RenderTextureFormats kRenderTextureFormats[kD3D11RenderTextureFormatCount] = {
    {DXGI_FORMAT_R8G8B8A8_UNORM, DXGI_FORMAT_R8G8B8A8_UNORM_SRGB, DXGI_FORMAT_R8G8B8A8_TYPELESS},
    {DXGI_FORMAT_D24_UNORM_S8_UINT, DXGI_FORMAT_D24_UNORM_S8_UINT, DXGI_FORMAT_R24G8_TYPELESS},
    {DXGI_FORMAT_R16G16B16A16_FLOAT, DXGI_FORMAT_R16G16B16A16_FLOAT, DXGI_FORMAT_R16G16B16A16_TYPELESS},
    {DXGI_FORMAT_D16_UNORM, DXGI_FORMAT_D16_UNORM, DXGI_FORMAT_R16_TYPELESS},
    {-1, -1, -1},
    {-1, -1, -1},
    {-1, -1, -1},
    {-1, -1, -1},
    {DXGI_FORMAT_R10G10B10A2_UNORM, DXGI_FORMAT_R10G10B10A2_UNORM, DXGI_FORMAT_R10G10B10A2_TYPELESS},
    {-1, -1, -1},
    {DXGI_FORMAT_R16G16B16A16_UNORM, DXGI_FORMAT_R16G16B16A16_UNORM, DXGI_FORMAT_R16G16B16A16_TYPELESS},
    {DXGI_FORMAT_R32G32B32A32_FLOAT, DXGI_FORMAT_R32G32B32A32_FLOAT, DXGI_FORMAT_R32G32B32A32_TYPELESS},
    {DXGI_FORMAT_R32G32_FLOAT, DXGI_FORMAT_R32G32_FLOAT, DXGI_FORMAT_R32G32_TYPELESS},
    {DXGI_FORMAT_R16G16_FLOAT, DXGI_FORMAT_R16G16_FLOAT, DXGI_FORMAT_R16G16_TYPELESS},
    {DXGI_FORMAT_R32_FLOAT, DXGI_FORMAT_R32_FLOAT, DXGI_FORMAT_R32_TYPELESS},
    {DXGI_FORMAT_R16_FLOAT, DXGI_FORMAT_R16_FLOAT, DXGI_FORMAT_R16_TYPELESS},
    {DXGI_FORMAT_R8_UNORM, DXGI_FORMAT_R8_UNORM, DXGI_FORMAT_R8_TYPELESS},
    {DXGI_FORMAT_R32G32B32A32_SINT, DXGI_FORMAT_R32G32B32A32_SINT, DXGI_FORMAT_R32G32B32A32_TYPELESS},
    {DXGI_FORMAT_R32G32_SINT, DXGI_FORMAT_R32G32_SINT, DXGI_FORMAT_R32G32_TYPELESS},
    {DXGI_FORMAT_R32_SINT, DXGI_FORMAT_R32_SINT, DXGI_FORMAT_R32_TYPELESS},
    {DXGI_FORMAT_B8G8R8A8_UNORM, DXGI_FORMAT_B8G8R8A8_UNORM_SRGB, DXGI_FORMAT_B8G8R8A8_TYPELESS},
    {-1, -1, -1},
};

int DeviceLevel()
{
    return GetGraphicsCaps().d3d11FeatureLevel;
}

// Guards the table index; negative numbers and those from 22 up are turned away.
bool IsRenderTextureFormatNumber(int format)
{
    return format >= 0 && format < kD3D11RenderTextureFormatCount;
}
} // namespace

D3D11UploadFormat GetUploadFormat(int textureFormat)
{
    const int level = DeviceLevel();
    // These replacements must come before the table lookup, which would otherwise answer the
    // stored row. Alpha8 gives R8G8B8A8 at level 2 and A8 at level 3. Both members get the same
    // linear format, so asking for the sRGB one changes nothing.
    if (textureFormat == kTexFormatAlpha8 && level < 3)
        return {uint32_t(textureFormat), DXGI_FORMAT_R8G8B8A8_UNORM, DXGI_FORMAT_R8G8B8A8_UNORM};
    if (textureFormat == kTexFormatR16 && level == 0)
        return {uint32_t(textureFormat), DXGI_FORMAT_R8G8B8A8_UNORM, DXGI_FORMAT_R8G8B8A8_UNORM};
    if (textureFormat == kTexFormatBGRA32)
        return {uint32_t(textureFormat), DXGI_FORMAT_B8G8R8A8_UNORM, DXGI_FORMAT_B8G8R8A8_UNORM};
    // The lower bound is 1, so format 0 takes the message path below even though it has a row.
    if (textureFormat >= 1 && textureFormat < kD3D11UploadFormatCount)
        return kUploadFormats[textureFormat];
    printf_console("Invalid argument passed to GetUploadFormat. Returning unknown\n");
    // Row 0 carries texture format 0, so the caller does not get its own number back.
    return kUploadFormats[0];
}

int GetRenderTextureDXGIFormat(int renderTextureFormat, bool srgb)
{
    if (!IsRenderTextureFormatNumber(renderTextureFormat))
        return -1;
    // An unsupported format passes the range check and answers -1 from its row, the same value as
    // a number out of range.
    const RenderTextureFormats& row = kRenderTextureFormats[renderTextureFormat];
    return srgb ? row.srgb : row.linear;
}

int GetRenderTextureTypelessDXGIFormat(int renderTextureFormat)
{
    if (!IsRenderTextureFormatNumber(renderTextureFormat))
        return -1;
    return kRenderTextureFormats[renderTextureFormat].typeless;
}

int GetRenderTextureViewDXGIFormat(int renderTextureFormat, bool srgb)
{
    // Formats 1 and 3 are stored as depth formats, which a shader cannot read through. These
    // colour forms belong to the same typeless families, R24G8 and R16, and expose the depth bits;
    // the srgb argument has no effect on them.
    if (renderTextureFormat == 1)
        return DXGI_FORMAT_R24_UNORM_X8_TYPELESS;
    if (renderTextureFormat == 3)
        return DXGI_FORMAT_R16_UNORM;
    return GetRenderTextureDXGIFormat(renderTextureFormat, srgb);
}

// Depth formats are numbered differently from render textures: 1 is 16-bit here, while render
// texture format 1 is the 24-bit one. The failure value differs too, 0 instead of -1.
int GetDepthTextureDXGIFormat(int depthFormat)
{
    const GraphicsCaps& caps = GetGraphicsCaps();
    // A typeless texture can carry both a depth view and a shader view; a texture created with the
    // depth format itself cannot be sampled through a colour form.
    const bool typeless = caps.d3d11FeatureLevel >= 3 || caps.level9DepthSampling;
    if (depthFormat == 1)
        return typeless ? DXGI_FORMAT_R16_TYPELESS : DXGI_FORMAT_D16_UNORM;
    if (depthFormat == 2)
        return typeless ? DXGI_FORMAT_R24G8_TYPELESS : DXGI_FORMAT_D24_UNORM_S8_UINT;
    return 0;
}

D3D11DepthSurfaceFormats GetDepthSurfaceDXGIFormats(int depthFormat, bool sixteenBitFlag)
{
    // Tested first, so the flag wins over any depthFormat, even an unknown one. The result differs
    // from that of format 1 only in the level 9 texture format, which is typeless here.
    if (sixteenBitFlag)
        return {DXGI_FORMAT_R16_TYPELESS, DXGI_FORMAT_R16_TYPELESS, DXGI_FORMAT_D16_UNORM, DXGI_FORMAT_R16_UNORM};
    if (depthFormat == 1)
        return {DXGI_FORMAT_R16_TYPELESS, DXGI_FORMAT_D16_UNORM, DXGI_FORMAT_D16_UNORM, DXGI_FORMAT_R16_UNORM};
    if (depthFormat == 2)
        return {DXGI_FORMAT_R24G8_TYPELESS, DXGI_FORMAT_D24_UNORM_S8_UINT, DXGI_FORMAT_D24_UNORM_S8_UINT,
                DXGI_FORMAT_R24_UNORM_X8_TYPELESS};
    return {DXGI_FORMAT_UNKNOWN, DXGI_FORMAT_UNKNOWN, DXGI_FORMAT_UNKNOWN, DXGI_FORMAT_UNKNOWN};
}

bool ConvertPixelsToRGBA8D3D11(const uint8_t* source, uint8_t* destination, int width, int height,
                               int destinationRowBytes, int textureFormat)
{
    // The row size is computed in 64 bits: a width of 536870912 times 4 is 2147483648, one more
    // than an int can hold, and would slip past a 32-bit comparison.
    if (source == nullptr || destination == nullptr || width < 1 || height < 1 ||
        int64_t(destinationRowBytes) < int64_t(width) * 4)
        return false;
    // R16 is let through by name because it has its own loop below and does not depend on the
    // image blit.
    if (textureFormat != kTexFormatR16 && !IsImageTextureFormat(TextureFormat(textureFormat)))
        return false;
    // The source has no row argument of its own, so its rows must lie exactly this far apart. A
    // size of zero or less is refused before it can be used as a step.
    const int sourceRowBytes = ComputeTextureRowBytes(width, TextureFormat(textureFormat));
    if (sourceRowBytes <= 0)
        return false;
    if (textureFormat == kTexFormatR16)
    {
        for (int y = 0; y < height; ++y)
        {
            // Offsets are widened before multiplying, so large images do not overflow an int.
            const uint8_t* from = source + int64_t(y) * sourceRowBytes;
            uint8_t* to = destination + int64_t(y) * destinationRowBytes;
            for (int x = 0; x < width; ++x)
            {
                // Little-endian 16-bit value: its high byte is the second.
                const uint8_t high = from[x * 2 + 1];
                // The low byte is dropped: 0xAB12 becomes AB, AB, AB, FF. Bytes of the destination
                // row past width times 4 are left as they were.
                to[x * 4 + 0] = high;
                to[x * 4 + 1] = high;
                to[x * 4 + 2] = high;
                to[x * 4 + 3] = 255;
            }
        }
        return true;
    }
    // ImageReference takes a writable pointer, hence the const_cast; this one serves only as the
    // source of the blit.
    ImageReference from(width, height, sourceRowBytes, TextureFormat(textureFormat), const_cast<uint8_t*>(source));
    // Both references have the same width and height, so the blit changes the pixel format and row
    // spacing but does not scale.
    ImageReference to(width, height, destinationRowBytes, kTexFormatRGBA32, destination);
    to.BlitImage(from, ImageReference::kBlitCopy);
    return true;
}
} // namespace d3d11
