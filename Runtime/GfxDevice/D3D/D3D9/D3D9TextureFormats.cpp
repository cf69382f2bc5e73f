/*
 * Chooses how an engine texture is stored and sampled on Direct3D 9, then writes its pixels into
 * locked levels. A format entry pairs the Direct3D format with a layout number, and that pair
 * later steers WriteD3D9TextureLevel: layout 0 means the data goes in without the image blit,
 * another layout names the engine format to convert to. The writer checks sizes before it touches
 * the lock, then takes the luminance, raw row or conversion path. No state is kept between calls.
 */
#include "Runtime/GfxDevice/D3D/D3D9/D3D9TextureFormats.h"

#include "Runtime/GfxDevice/D3D/D3D9/D3D9GraphicsCaps.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/OpenGL/CompressedTextures/CompressedTextureUpload.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Textures/Image.h"
#include "Runtime/Textures/TextureFormat.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

namespace
{
// Indexed by engine format number, so the order must not change. D3DFMT_UNKNOWN (formats 0 and 14)
// marks a format without an entry, which ends in the default.
const D3D9TextureFormatEntry kTable[22] = {{D3DFMT_UNKNOWN, 0},       {D3DFMT_A8, 1},        {D3DFMT_A4R4G4B4, 2},
                                           {D3DFMT_X8R8G8B8, 14},     {D3DFMT_A8R8G8B8, 14}, {D3DFMT_A8R8G8B8, 14},
                                           {D3DFMT_A32B32G32R32F, 0}, {D3DFMT_R5G6B5, 7},    {D3DFMT_X8R8G8B8, 14},
                                           {D3DFMT_L16, 0},           {D3DFMT_DXT1, 0},      {D3DFMT_DXT3, 0},
                                           {D3DFMT_DXT5, 0},          {D3DFMT_A4R4G4B4, 2},  {D3DFMT_UNKNOWN, 0},
                                           {D3DFMT_R16F, 0},          {D3DFMT_G16R16F, 0},   {D3DFMT_A16B16G16R16F, 0},
                                           {D3DFMT_R32F, 0},          {D3DFMT_G32R32F, 0},   {D3DFMT_A32B32G32R32F, 0},
                                           {D3DFMT_G8R8_G8B8, 0}};
const D3D9TextureFormatEntry kDefault = {D3DFMT_A8R8G8B8, 14};
const D3D9TextureFormatEntry kAlpha8Fallback = {D3DFMT_A8L8, 9};
} // namespace

// The order of the checks matters. Alpha8 forced to 32 bits never reaches its A8 test, and DXT5
// (12) without DXT leaves at step 3 even if textureFormats[12] is set. The range test in step 5
// must stay ahead of the two array reads, since format may be negative or past the table.
D3D9TextureFormatEntry GetD3D9TextureFormatEntry(int format, bool force32Bit, const GraphicsCapsD3D9& caps, bool hasDXT)
{
    // 1.
    if (force32Bit)
        return kDefault;
    // 2.
    if (format == kTexFormatAlpha8 && !caps.hasA8)
        return caps.hasA8L8 ? kAlpha8Fallback : kDefault;
    // 3.
    if (format >= 10 && format <= 12 && !hasDXT)
        return kDefault;
    // 4.
    if (format == 34)
        return {D3DFMT_X8R8G8B8, 14};
    // Formats 34 to 36 lie past the 22 table entries, so they are settled before the lookup. Both
    // choices share layout 14; only the Direct3D format tells whether alpha is used.
    if (format == 35 || format == 36)
        return {HasAlphaTextureFormat(TextureFormat(format)) ? D3DFMT_A8R8G8B8 : D3DFMT_X8R8G8B8, 14};
    // 5.
    if (format >= 0 && format < 22 && caps.textureFormats[format] && kTable[format].format != D3DFMT_UNKNOWN)
        return kTable[format];
    return kDefault;
}

D3D9TextureFormatEntry GetD3D9TextureFormatEntry(int format, bool force32Bit)
{
    return GetD3D9TextureFormatEntry(format, force32Bit, GetGraphicsCapsD3D9(), GetGraphicsCaps().hasDXTCompression);
}

// Returns only formats that ConvertD3D9LuminanceRow can write; a new choice here needs a case
// there and a pixel size in WriteD3D9TextureLevel.
D3DFORMAT D3D9LuminanceFormat(const GraphicsCapsD3D9& caps)
{
    if (caps.hasL16)
        return D3DFMT_L16;
    return caps.hasL8 ? D3DFMT_L8 : D3DFMT_A8R8G8B8;
}

// The caller provides room for width pixels of 2, 1 or 4 bytes; nothing is checked here.
bool ConvertD3D9LuminanceRow(const uint16_t* source, int width, D3DFORMAT destinationFormat, uint8_t* destination)
{
    switch (destinationFormat)
    {
    case D3DFMT_L16:
        // A negative width would turn into a huge size_t, so it is raised to 0; the loops of the
        // other cases simply do not run.
        std::memcpy(destination, source, size_t(std::max(width, 0)) * 2);
        return true;
    case D3DFMT_L8:
        // The low byte is dropped, not rounded: 0x12FF gives 0x12.
        for (int x = 0; x < width; ++x)
            destination[x] = uint8_t(source[x] >> 8);
        return true;
    case D3DFMT_A8R8G8B8:
        for (int x = 0; x < width; ++x)
        {
            const uint8_t high = uint8_t(source[x] >> 8);
            destination[4 * x + 0] = high;
            destination[4 * x + 1] = high;
            destination[4 * x + 2] = high;
            destination[4 * x + 3] = 255;
        }
        return true;
    default:
        return false;
    }
}

std::vector<D3D9LevelSize> D3D9MipLevelSizes(int width, int height, int mipCount, bool hasMipMaps)
{
    std::vector<D3D9LevelSize> levels;
    // The count is not limited by the size: once a level is 1 x 1, further levels repeat it.
    const int count = hasMipMaps ? std::max(mipCount, 1) : 1;
    width = std::max(width, 1);
    height = std::max(height, 1);
    for (int level = 0; level < count; ++level)
    {
        levels.push_back({width, height});
        width = std::max(width / 2, 1);
        height = std::max(height / 2, 1);
    }
    return levels;
}

D3D9SamplerParams ComputeD3D9SamplerParams(int dimension, int filterMode, int wrapMode, int anisotropy, float mipBias,
                                           bool hasMipMaps, int colorSpace, const D3DCAPS9& caps)
{
    D3D9SamplerParams params;
    const bool deviceAniso = (caps.RasterCaps & D3DPRASTERCAPS_ANISOTROPY) != 0;
    const bool volume = dimension == 3;
    // MaxAnisotropy counts only when the raster capability is set and the texture is no volume;
    // otherwise the value is 1.
    params.maxAnisotropy = deviceAniso && !volume ? std::min(anisotropy, int(caps.MaxAnisotropy)) : 1;
    // Raises a request of 0 or less, or a device limit of 0, to 1, which means no anisotropy
    // below.
    params.maxAnisotropy = std::max(params.maxAnisotropy, 1);
    params.address = wrapMode == 0 ? D3DTADDRESS_WRAP : D3DTADDRESS_CLAMP;
    // Without mip-maps there are no levels to blend, so trilinear drops to bilinear and the mip
    // filter below becomes point.
    if (filterMode == 2 && !hasMipMaps)
        filterMode = 1;
    params.minFilter = params.magFilter = filterMode == 0 ? D3DTEXF_POINT : D3DTEXF_LINEAR;
    // Anisotropy replaces the minifying filter whatever the filter mode, even point. Magnification
    // follows only where the device has that capability, else it keeps the mode's filter.
    if (params.maxAnisotropy > 1)
    {
        params.minFilter = D3DTEXF_ANISOTROPIC;
        if (caps.TextureFilterCaps & D3DPTFILTERCAPS_MAGFANISOTROPIC)
            params.magFilter = D3DTEXF_ANISOTROPIC;
    }
    params.mipFilter = filterMode == 2 ? D3DTEXF_LINEAR : D3DTEXF_POINT;
    params.mipBias = mipBias;
    params.sRGB = colorSpace == 1 || colorSpace == 2;
    return params;
}

int D3D9CubeFaceOfTarget(int face)
{
    return std::clamp(face, 0, 5);
}

namespace
{
bool IsDXTFormat(int format)
{
    return format >= 10 && format <= 12;
}

// Bytes one row of the destination takes.
int64_t DestinationRowBytes(const D3D9LevelSource& source, const D3D9LockedLevel& locked, bool& known)
{
    // When known ends up false the returned size means nothing, so the caller must test it first.
    known = true;
    if (source.format == 9) // 16-bit luminance
    {
        known = locked.format == D3DFMT_L8 || locked.format == D3DFMT_L16 || locked.format == D3DFMT_A8R8G8B8;
        return int64_t(source.width) * (locked.format == D3DFMT_L8 ? 1 : locked.format == D3DFMT_L16 ? 2 : 4);
    }
    if (IsHalfTextureFormat(TextureFormat(source.format)) || IsFloatTextureFormat(TextureFormat(source.format)))
        return ComputeTextureRowBytes(source.width, TextureFormat(source.format));
    // Partial blocks count as whole ones: a DXT1 row of 5 pixels takes (5 + 3) / 4 = 2 blocks, 16
    // bytes. With a layout other than 0 the destination is not made of blocks, so the size comes
    // from the layout instead.
    if (IsDXTFormat(source.format) && locked.layout == 0)
        return int64_t((source.width + 3) / 4) * (source.format == 10 ? 8 : 16);
    if (locked.layout <= 0 || !IsImageTextureFormat(TextureFormat(locked.layout)))
    {
        known = false;
        return 0;
    }
    return ComputeTextureRowBytes(source.width, TextureFormat(locked.layout));
}
} // namespace

// The checks all come before the first write, so a refused level leaves the lock as it was. The
// path chosen afterwards must agree with DestinationRowBytes, whose result is what the pitch was
// checked against.
bool WriteD3D9TextureLevel(const D3D9LevelSource& source, const D3D9LockedLevel& locked)
{
    if (source.data == nullptr || locked.bits == nullptr || source.width <= 0 || source.height <= 0)
    {
        ErrorString("d3d: texture level without data or lock");
        return false;
    }
    const TextureFormat format = TextureFormat(source.format);
    const int64_t needed = CalculateImageSize(source.width, source.height, format);
    bool known = false;
    const int64_t rowBytes = DestinationRowBytes(source, locked, known);
    const bool dxt = IsDXTFormat(source.format) && locked.layout == 0;
    const int rows = dxt ? (source.height + 3) / 4 : source.height;
    // A size of 0 or less has its own test because 0 would pass the comparison with source.size.
    // Sizes are 64-bit, so a wide row is compared with the pitch without wrapping.
    if (!known || needed <= 0 || uint64_t(needed) > source.size || rowBytes > locked.pitch || rows > locked.rows)
    {
        char message[200];
        std::snprintf(message, sizeof(message),
                      "d3d: texture level %ix%i of format %i does not fit its data (%zu bytes) or its lock "
                      "(pitch %i, %i rows)",
                      source.width, source.height, source.format, source.size, locked.pitch, locked.rows);
        ErrorString(message);
        return false;
    }
    // Rule 2: 16-bit luminance.
    if (source.format == 9)
    {
        for (int y = 0; y < source.height; ++y)
        {
            // Source bytes need not be aligned for uint16_t, so they are copied into this buffer
            // first. Wider rows go in pieces: 5000 pixels are written as 4096 and then 904.
            uint16_t row[4096];
            for (int x0 = 0; x0 < source.width; x0 += 4096)
            {
                const int count = std::min(source.width - x0, 4096);
                std::memcpy(row, source.data + (int64_t(y) * source.width + x0) * 2, size_t(count) * 2);
                // Must match the pixel sizes in DestinationRowBytes, or the pieces after the first
                // would land at the wrong offset.
                const int bytesPerPixel = locked.format == D3DFMT_L8 ? 1 : locked.format == D3DFMT_L16 ? 2 : 4;
                if (!ConvertD3D9LuminanceRow(row, count, locked.format,
                                             locked.bits + int64_t(y) * locked.pitch + int64_t(x0) * bytesPerPixel))
                    return false;
            }
        }
        return true;
    }
    // Rules 3 and 4: rows (or block rows) as they are, at the locked pitch.
    if (dxt || IsHalfTextureFormat(format) || IsFloatTextureFormat(format))
    {
        // Source rows are tightly packed, so they advance by rowBytes, while the destination
        // advances by its pitch. Bytes between the two are left alone.
        for (int y = 0; y < rows; ++y)
            std::memcpy(locked.bits + int64_t(y) * locked.pitch, source.data + int64_t(y) * rowBytes, size_t(rowBytes));
        return true;
    }
    // Rule 5: the shared conversion, else the general image blit into the
    // entry's layout.
    ImageReference from(source.width, source.height, ComputeTextureRowBytes(source.width, format), format,
                        const_cast<uint8_t*>(source.data));
    // ImageReference takes a writable pointer, hence the cast above; `from` serves only as the
    // source.
    ImageReference to(source.width, source.height, locked.pitch, TextureFormat(locked.layout), locked.bits);
    if (!from.HasPixels() || !to.HasPixels())
    {
        ErrorString("d3d: texture level of a format the image blit does not read");
        return false;
    }
    std::vector<uint8_t> temporary;
    if (!ConvertTextureImageForUpload(from, to, ImageReference::kBlitCopy, source.usageMode, source.colorSpace,
                                      temporary))
        to.BlitImage(from, ImageReference::kBlitCopy);
    return true;
}
