/*
 * Maps engine texture formats to DXGI formats and records texture uploads into the current command
 * list. Each upload works out a row layout with a 256-byte pitch, takes a range of an upload page,
 * fills it by row copies, a blit or a decode, and then records one CopyTextureRegion from that
 * range. Space is taken before anything is recorded for the copy, because taking it may submit the
 * list. The resource is left in the copy destination state, so its next reader has to require the
 * state it needs.
 */
#include "Runtime/GfxDevice/D3D12/D3D12Textures.h"

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/GfxDevice/D3D12/D3D12DeviceCore.h"
#include "Runtime/GfxDevice/OpenGL/CompressedTextures/CompressedTextureUpload.h"
#include "Runtime/Textures/Image.h"
#include "Runtime/Textures/TextureFormat.h"

#include <cstring>
#include <string>
#include <vector>

namespace
{
// Relies on the DXT constants lying next to each other. Other compressed families fall outside the
// range, so the row functions below do not count them in blocks.
bool IsBlockFormat(int format)
{
    return format >= kTexFormatDXT1 && format <= kTexFormatDXT5;
}

// Formats whose pixels go up as 8-bit RGBA.
bool ConvertsToRGBA32(int format)
{
    return format == kTexFormatARGB4444 || format == kTexFormatRGB24 || format == kTexFormatARGB32 ||
           format == kTexFormatRGB565 || format == kTexFormatBGR24 || format == kTexFormatRGBA4444;
}
// Chosen by the linear upload format: an sRGB resource widens alike.
bool WidensToRGBA32(int textureFormat, DXGI_FORMAT uploadFormat)
{
    return ConvertsToRGBA32(textureFormat) &&
           (uploadFormat == DXGI_FORMAT_R8G8B8A8_UNORM || uploadFormat == DXGI_FORMAT_R8G8B8A8_UNORM_SRGB);
}
} // namespace

D3D12UploadFormat GetD3D12UploadFormat(int textureFormat)
{
    switch (textureFormat)
    {
    case 1:
        return {DXGI_FORMAT_A8_UNORM, DXGI_FORMAT_A8_UNORM};
    case 2:
    case 3:
    case 4:
    case 5:
    case 7:
    case 8:
    case 13:
        return {DXGI_FORMAT_R8G8B8A8_UNORM, DXGI_FORMAT_R8G8B8A8_UNORM_SRGB};
    case 6:
        // UNKNOWN in the second column means the format has no sRGB form here: colour spaces 1 and
        // 2 then give UNKNOWN. Formats 1, 9, 14 and 21 repeat their linear format instead.
        return {DXGI_FORMAT_R32G32B32A32_FLOAT, DXGI_FORMAT_UNKNOWN};
    case 9:
        return {DXGI_FORMAT_R16_UNORM, DXGI_FORMAT_R16_UNORM};
    case 10:
        return {DXGI_FORMAT_BC1_UNORM, DXGI_FORMAT_BC1_UNORM_SRGB};
    case 11:
        return {DXGI_FORMAT_BC2_UNORM, DXGI_FORMAT_BC2_UNORM_SRGB};
    case 12:
        return {DXGI_FORMAT_BC3_UNORM, DXGI_FORMAT_BC3_UNORM_SRGB};
    case 14:
        return {DXGI_FORMAT_B8G8R8A8_UNORM, DXGI_FORMAT_B8G8R8A8_UNORM};
    case 15:
        return {DXGI_FORMAT_R16_FLOAT, DXGI_FORMAT_UNKNOWN};
    case 16:
        return {DXGI_FORMAT_R16G16_FLOAT, DXGI_FORMAT_UNKNOWN};
    case 17:
        return {DXGI_FORMAT_R16G16B16A16_FLOAT, DXGI_FORMAT_UNKNOWN};
    case 18:
        return {DXGI_FORMAT_R32_FLOAT, DXGI_FORMAT_UNKNOWN};
    case 19:
        return {DXGI_FORMAT_R32G32_FLOAT, DXGI_FORMAT_UNKNOWN};
    case 20:
        return {DXGI_FORMAT_R32G32B32A32_FLOAT, DXGI_FORMAT_UNKNOWN};
    case 21:
        return {DXGI_FORMAT_YUY2, DXGI_FORMAT_YUY2};
    default:
        printf_console("Invalid argument passed to GetUploadFormat. Returning unknown\n");
        return {DXGI_FORMAT_UNKNOWN, DXGI_FORMAT_UNKNOWN};
    }
}

DXGI_FORMAT ChooseD3D12UploadFormat(int textureFormat, int colorSpace)
{
    const D3D12UploadFormat formats = GetD3D12UploadFormat(textureFormat);
    // Other values read the linear column: format 3 gives R8G8B8A8_UNORM in colour space 0 and its
    // sRGB twin in 1 or 2.
    return colorSpace == 1 || colorSpace == 2 ? formats.srgb : formats.linear;
}

namespace
{
// Space for one upload in the current list; when the pages are full, the
// list is submitted and waited for, then a page is forced.
bool AcquireTextureUploadSpace(D3D12DeviceCore& core, D3D12CommandListContext* context, uint64_t total,
                               const char* what, D3D12UploadRange& range)
{
    // The range's offset becomes the offset of a placed footprint, which D3D12 wants at a multiple
    // of 512. The callers refuse totals above 0xFFF00000, so the cast to 32 bits loses nothing.
    if (context->AcquireUploadSpace(uint32_t(total), 512, false, &range))
        return true;
    // Everything recorded so far goes out with this submission. The callers therefore require the
    // resource state and record the copy only after this function has returned.
    core.SubmitAndWaitForGPU(context);
    if (context->AcquireUploadSpace(uint32_t(total), 512, true, &range))
        return true;
    printf_console("d3d12: no upload space for a texture %s of %llu bytes.\n", what,
                   static_cast<unsigned long long>(total));
    return false;
}

} // namespace

int D3D12TextureRowCount(int textureFormat, int height)
{
    // A partial block row at the bottom (a height of 6) is a row too.
    return IsBlockFormat(textureFormat) ? (height + 3) / 4 : height;
}

size_t D3D12TextureRowBytes(int textureFormat, int width)
{
    // Widths round up to whole blocks: a DXT1 row 2 pixels wide is one block of 8 bytes, a DXT5
    // row 8 wide is two of 16, so 32.
    if (IsBlockFormat(textureFormat))
        return size_t((width + 3) / 4) * (textureFormat == kTexFormatDXT1 ? 8 : 16);
    return size_t(ComputeTextureRowBytes(width, TextureFormat(textureFormat)));
}

namespace
{
// Copied row by row as they are: block, 16-bit red, half and float data.
bool CopiesRowsAsTheyAre(int format)
{
    // These formats also skip the usage mode's and colour space's conversions in
    // UploadD3D12TextureLevel, whatever the level asks for.
    return IsBlockFormat(format) || format == kTexFormatR16 || format == kTexFormatARGBFloat ||
           (format >= kTexFormatRHalf && format <= kTexFormatRGBAFloat) || format == kTexFormatRGBFloat;
}

// The texture format of the rows in the upload range.
int UploadLayoutFormat(DXGI_FORMAT layout, int sourceFormat)
{
    // Only the linear 8-bit layouts are recognised. An sRGB layout would fall through to the
    // source format and its rows would not be widened, so callers pass the linear twin.
    if (layout == DXGI_FORMAT_R8G8B8A8_UNORM)
        return kTexFormatRGBA32;
    if (layout == DXGI_FORMAT_B8G8R8A8_UNORM)
        return kTexFormatBGRA32;
    return sourceFormat;
}

void CopyRows(uint8_t* destination, size_t pitch, const uint8_t* source, size_t sourceRowBytes, size_t rowSize,
              int rows)
{
    // The shorter length keeps the copy inside the source row on one side and the footprint's row
    // on the other.
    const size_t bytes = sourceRowBytes < rowSize ? sourceRowBytes : rowSize;
    for (int row = 0; row < rows; ++row)
        std::memcpy(destination + size_t(row) * pitch, source + size_t(row) * sourceRowBytes, bytes);
}
} // namespace

bool UploadD3D12TextureLevel(D3D12DeviceCore& core, ID3D12Resource* resource, uint32_t subresource,
                             const D3D12TextureLevelSource& level)
{
    const int width = level.width, height = level.height;
    // Decoded before any upload space is taken: a level that cannot be
    // decoded records nothing.
    std::vector<uint8_t> decoded;
    if (level.decompress)
    {
        int rowBytes = 0;
        std::string error;
        if (!DecompressTextureImageForUpload(width, height, level.textureFormat, level.data, level.available, decoded,
                                             rowBytes, level.usageMode, &error))
        {
            printf_console("d3d12: cannot decode a %dx%d level of texture format %d: %s\n", width, height,
                           level.textureFormat, error.c_str());
            return false;
        }
    }
    // The layout comes from the resource and not from the level's own size and format, so the rows
    // land where the copy will look for them.
    const D3D12_RESOURCE_DESC desc = resource->GetDesc();
    D3D12_PLACED_SUBRESOURCE_FOOTPRINT layout;
    UINT rows = 0;
    UINT64 rowSize = 0;
    UINT64 total = 0;
    core.Device()->GetCopyableFootprints(&desc, subresource, 1, 0, &layout, &rows, &rowSize, &total);
    // The reported total leaves out the padding of the last row: a 2 x 2 RGBA32 level has a pitch
    // of 256 and a total of 256 + 8 = 264, rounded here to 512, so the last row has its full pitch
    // too. On invalid arguments D3D12 reports a total of all ones; adding 255 wraps it to 254,
    // which rounds down to 0 and is refused below.
    total = (total + 255) / 256 * 256;
    if (total == 0 || total > 0xFFF00000ull)
        return false;
    D3D12CommandListContext* context = core.CurrentContext();
    D3D12UploadRange range;
    if (!AcquireTextureUploadSpace(core, context, total, "level", range))
        return false;
    const size_t pitch = layout.Footprint.RowPitch;
    DXGI_FORMAT layoutFormat = level.linearFormat;
    // The flag acts on the 8-bit RGBA layout alone; other formats ignore it.
    if (level.bgra && layoutFormat == DXGI_FORMAT_R8G8B8A8_UNORM)
        layoutFormat = DXGI_FORMAT_B8G8R8A8_UNORM;
    if (level.decompress)
    {
        // The decoded rows are max(width, 4) pixels apart.
        const int decodedPitch = (width > 4 ? width : 4) * 4;
        // A level 2 pixels wide thus has rows 16 bytes apart, of which the first 8 are pixels.
        ImageReference source(width, height, decodedPitch, kTexFormatRGBA32, decoded.data());
        ImageReference destination(width, height, int(pitch), TextureFormat(UploadLayoutFormat(layoutFormat, 0)),
                                   range.cpu);
        // The decoder was given the usage mode already, so what is left is the change of pitch
        // and, for BGRA, of channel order.
        destination.BlitImage(source);
    }
    else
    {
        const int format = level.textureFormat;
        const int destinationFormat = UploadLayoutFormat(layoutFormat, format);
        const size_t sourceRowBytes = D3D12TextureRowBytes(format, width);
        const int sourceRows = D3D12TextureRowCount(format, height);
        // Bounded by both sides, so that neither the source nor the upload range is overrun when
        // their row counts differ.
        const int copyRows = sourceRows < int(rows) ? sourceRows : int(rows);
        // Colour space 1 alone asks for no conversion: RGBA32 rows for an RGBA layout are then
        // copied as they are. With the BGRA flag the formats differ and the rows are blitted.
        const bool converts = level.usageMode != 0 || level.colorSpace == 2;
        if (CopiesRowsAsTheyAre(format) || (destinationFormat == format && !converts))
            CopyRows(range.cpu, pitch, level.data, sourceRowBytes, size_t(rowSize), copyRows);
        else
        {
            ImageReference source(width, height, int(sourceRowBytes), TextureFormat(format),
                                  const_cast<uint8_t*>(level.data));
            ImageReference destination(width, height, int(pitch), TextureFormat(destinationFormat), range.cpu);
            std::vector<uint8_t> temporary;
            // False means that no conversion was done, not that the upload failed: the rows still
            // have to reach the range, by a plain blit.
            if (!ConvertTextureImageForUpload(source, destination, ImageReference::kBlitCopy, level.usageMode,
                                              level.colorSpace, temporary))
                destination.BlitImage(source);
        }
    }
    // Required only once the range is filled, so an upload that fails earlier leaves the
    // resource's state alone.
    context->RequireResourceState(resource, kD3D12StateCopyDest);
    D3D12_TEXTURE_COPY_LOCATION destination;
    std::memset(&destination, 0, sizeof(destination));
    destination.pResource = resource;
    destination.Type = D3D12_TEXTURE_COPY_TYPE_SUBRESOURCE_INDEX;
    destination.SubresourceIndex = subresource;
    D3D12_TEXTURE_COPY_LOCATION source;
    std::memset(&source, 0, sizeof(source));
    source.pResource = range.page->resource;
    source.Type = D3D12_TEXTURE_COPY_TYPE_PLACED_FOOTPRINT;
    source.PlacedFootprint = layout;
    // The layout was computed for a base offset of 0; here it moves to the range's place in its
    // page.
    source.PlacedFootprint.Offset = range.offset;
    context->GetCommandList()->CopyTextureRegion(&destination, 0, 0, 0, &source, nullptr);
    return true;
}

bool UploadD3D12TextureSubresource(D3D12DeviceCore& core, ID3D12Resource* resource, uint32_t subresource,
                                   const uint8_t* data, int textureFormat, int width, int height,
                                   DXGI_FORMAT uploadFormat)
{
    D3D12TextureLevelSource level;
    level.data = data;
    // The caller gives no length, so `data` must hold the whole level.
    level.available = size_t(CalculateImageSize(width, height, TextureFormat(textureFormat)));
    level.textureFormat = textureFormat;
    level.width = width;
    level.height = height;
    // The resource may be sRGB, but the row layout is picked by linear names. Left as sRGB, RGB24
    // rows would count as already in their layout and go up 3 bytes a pixel. Other formats pass
    // through unchanged.
    level.linearFormat = uploadFormat == DXGI_FORMAT_R8G8B8A8_UNORM_SRGB   ? DXGI_FORMAT_R8G8B8A8_UNORM
                         : uploadFormat == DXGI_FORMAT_B8G8R8A8_UNORM_SRGB ? DXGI_FORMAT_B8G8R8A8_UNORM
                                                                           : uploadFormat;
    return UploadD3D12TextureLevel(core, resource, subresource, level);
}

bool UploadD3D12TextureRegion(D3D12DeviceCore& core, ID3D12Resource* resource, uint32_t subresource, int x, int y,
                              int z, const uint8_t* data, int textureFormat, int width, int height, int depth,
                              DXGI_FORMAT uploadFormat)
{
    const bool widen = WidensToRGBA32(textureFormat, uploadFormat);
    const size_t sourceRowBytes = D3D12TextureRowBytes(textureFormat, width);
    const size_t rowBytes = widen ? size_t(width) * 4 : sourceRowBytes;
    // A region has no footprint of its own to ask for, so the pitch is worked out here: two RGB24
    // pixels widen to 8 bytes and take a row of 256.
    const size_t pitch = (rowBytes + 255) / 256 * 256;
    const int rows = D3D12TextureRowCount(textureFormat, height);
    // Multiplied in 64 bits, so a large region meets the limit below instead of wrapping in 32. An
    // empty region gives 0 and is refused.
    const uint64_t total = uint64_t(pitch) * uint64_t(rows) * uint64_t(depth);
    if (total == 0 || total > 0xFFF00000ull)
        return false;
    D3D12CommandListContext* context = core.CurrentContext();
    D3D12UploadRange range;
    if (!AcquireTextureUploadSpace(core, context, total, "region", range))
        return false;
    for (int slice = 0; slice < depth; ++slice)
    {
        // Slices are packed in the source but a full pitch per row apart in the range, which is
        // how a placed footprint with a depth is read.
        const uint8_t* source = data + size_t(slice) * sourceRowBytes * size_t(rows);
        uint8_t* destination = range.cpu + size_t(slice) * pitch * size_t(rows);
        if (widen)
        {
            ImageReference from(width, height, int(sourceRowBytes), TextureFormat(textureFormat),
                                const_cast<uint8_t*>(source));
            ImageReference to(width, height, int(pitch), kTexFormatRGBA32, destination);
            to.BlitImage(from);
        }
        else
        {
            for (int row = 0; row < rows; ++row)
                std::memcpy(destination + size_t(row) * pitch, source + size_t(row) * sourceRowBytes, sourceRowBytes);
        }
    }
    context->RequireResourceState(resource, kD3D12StateCopyDest);
    D3D12_TEXTURE_COPY_LOCATION to;
    std::memset(&to, 0, sizeof(to));
    to.pResource = resource;
    to.Type = D3D12_TEXTURE_COPY_TYPE_SUBRESOURCE_INDEX;
    to.SubresourceIndex = subresource;
    D3D12_TEXTURE_COPY_LOCATION from;
    std::memset(&from, 0, sizeof(from));
    from.pResource = range.page->resource;
    from.Type = D3D12_TEXTURE_COPY_TYPE_PLACED_FOOTPRINT;
    from.PlacedFootprint.Offset = range.offset;
    // The footprint has the region's size, not the level's, and the resource's own format, sRGB
    // included; the target position is given to the copy itself.
    from.PlacedFootprint.Footprint = {uploadFormat, UINT(width), UINT(height), UINT(depth), UINT(pitch)};
    context->GetCommandList()->CopyTextureRegion(&to, UINT(x), UINT(y), UINT(z), &from, nullptr);
    return true;
}
