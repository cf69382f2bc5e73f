/*
 * Takes pixel data for an ID, checks it, and fills a 2D, cube or volume texture with it. The
 * whole-texture uploads share one path: validate sizes, choose the device format, reuse the ID's
 * record if its shape still fits or make a new one, then send level after level. Levels of 2D and
 * cube textures are written into a mapped staging texture and copied on the device; volumes and
 * sub-rectangles go straight through UpdateSubresource. Staging textures are kept in rings in
 * `m_Staging`, shared by uploads of equal staging size, format and level count.
 */
#include "Runtime/GfxDevice/D3D/D3D11/D3D11TextureUpload.h"

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/GfxDevice/D3D/D3D11/D3D11FormatTables.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/OpenGL/CompressedTextures/CompressedTextureUpload.h"
#include "Runtime/Textures/DXTCompression.h"
#include "Runtime/Textures/Image.h"
#include "Runtime/Textures/TextureFormat.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

using namespace d3d11api;

namespace
{
// Relies on the block formats being consecutive in the enum: a value placed between the two ends
// would count as a block format as well.
bool IsBCFormat(int format)
{
    return format >= kTexFormatDXT1 && format <= kTexFormatDXT5;
}

// Data copied as it is: block, 16-bit red, half and float formats.
bool IsRawCopyFormat(int format)
{
    return IsBCFormat(format) || format == kTexFormatR16 || (format >= 15 && format <= 17) || format == 6 ||
           (format >= 18 && format <= 20) || format == 23;
}

// GDI works with BGRA surfaces, so the two RGBA formats change to their BGRA counterparts and
// others pass through. Texture and staging texture must both get this change, because a copy
// between them does not reorder channels.
uint32_t ToGdiFormat(uint32_t format)
{
    if (format == kFormatR8G8B8A8Unorm)
        return kFormatB8G8R8A8Unorm;
    if (format == kFormatR8G8B8A8UnormSrgb)
        return kFormatB8G8R8A8UnormSrgb;
    return format;
}

// Declared apart from its definition because GCC does not take the attribute after the declarator
// of a definition. It makes the compiler check the arguments from the fourth on against the
// format, the third.
void SetName(D3D11ResourceApi& api, D3D11Object* object, const char* format, ...) __attribute__((format(printf, 3, 4)));
void SetName(D3D11ResourceApi& api, D3D11Object* object, const char* format, ...)
{
    // Names longer than 127 characters are cut off by vsnprintf, which still ends them with a
    // zero.
    char name[128];
    va_list args;
    va_start(args, format);
    std::vsnprintf(name, sizeof(name), format, args);
    va_end(args);
    api.SetDebugName(object, name);
}
} // namespace

// Callers give up when the linear format is unknown. A zero sRGB format means there is no such
// variant, and they use the linear one.
D3D11UploadFormatPair GetUploadFormatPairD3D11(int textureFormat)
{
    const d3d11::D3D11UploadFormat entry = d3d11::GetUploadFormat(textureFormat);
    return {uint32_t(entry.linearFormat), uint32_t(entry.srgbFormat)};
}

// Packs four 16-bit fields into one key, width lowest. A 256 x 128 texture of format 28 with one
// level gives 0x0001001C00800100. Higher bits are cut off, so dimensions must stay below 65536 for
// keys to be distinct.
uint64_t MakeStagingKeyD3D11(uint32_t width, uint32_t height, uint32_t format, uint32_t levels)
{
    return uint64_t(width & 0xFFFF) | (uint64_t(height & 0xFFFF) << 16) | (uint64_t(format & 0xFFFF) << 32) |
           (uint64_t(levels & 0xFFFF) << 48);
}

// Gives the size of the staging texture for one level. Direct3D 11 wants the top level of a
// block-compressed texture in multiples of four, so a smaller level is placed as the last mip of a
// larger texture: 1 x 1 becomes 4 x 4 with three levels, 8 x 2 becomes 16 x 4 with two. Decoded
// levels are plain pixels and just get a minimum of 4 x 4.
StagingShapeD3D11 GetStagingShapeD3D11(int textureFormat, int width, int height, bool decompress)
{
    StagingShapeD3D11 shape = {uint32_t(std::max(width, 1)), uint32_t(std::max(height, 1)), 1};
    if (decompress)
    {
        shape.width = std::max(shape.width, 4u);
        shape.height = std::max(shape.height, 4u);
    }
    else if (IsBCFormat(textureFormat))
    {
        // Both sides double together, so halving back down to the last level gives exactly the
        // size asked for.
        while (shape.width < 4 || shape.height < 4)
        {
            shape.width *= 2;
            shape.height *= 2;
            ++shape.levels;
        }
    }
    return shape;
}

// Returns whether the format must be decoded on the processor. `usageMode` goes by reference into
// the classification, which can change it, so callers pass on the value they hold afterwards.
// `canDecode` is false just when decoding is needed and no decoder exists.
bool DecideDecompressionD3D11(int textureFormat, int& usageMode, int colorSpace, const GraphicsCaps& caps,
                              bool& canDecode)
{
    bool asDXT = false, decompress = false;
    ClassifyCompressedTextureFormat(textureFormat, usageMode, colorSpace, caps, asDXT, decompress);
    // The processor's decoders (DXT and ETC) are the ones every back-end shares.
    canDecode = !decompress || CanDecompressTextureImageForUpload(textureFormat);
    return decompress;
}

// Adds up the bytes of a mip chain, or returns -1 if the shape cannot be a texture. RGBA32 at 4 x
// 2 with three levels needs 32 + 8 + 4 = 44 bytes. The upload functions rely on this check before
// they read from the data.
int64_t GetUploadDataSizeD3D11(int width, int height, int depth, int textureFormat, int mipCount)
{
    // The upper bound also keeps the sums within 64 bits: 65536 in three directions is 2^48
    // pixels, or 2^52 bytes at 16 bytes each.
    if (width <= 0 || height <= 0 || depth <= 0 || mipCount <= 0 || width > 65536 || height > 65536 || depth > 65536)
        return -1;
    if (!IsValidTextureFormat(TextureFormat(textureFormat)))
        return -1;
    // The chain ends at 1 x 1 x 1; 4 x 2 allows three levels and a fourth is refused.
    if (mipCount > CalculateMipMapCount3D(width, height, depth))
        return -1;
    int64_t total = 0;
    for (int i = 0; i < mipCount; ++i)
    {
        const int64_t slice = CalculateImageSize(width, height, TextureFormat(textureFormat));
        // INT64_MAX counts as a failure too; multiplied by the depth it would overflow.
        if (slice <= 0 || slice == INT64_MAX)
            return -1;
        total += slice * depth;
        // The upload loops step through their levels with the same halving and minimum of 1. The
        // two must agree, or the data pointer would leave the range checked here.
        width = std::max(width / 2, 1);
        height = std::max(height / 2, 1);
        depth = std::max(depth / 2, 1);
    }
    return total;
}

// Counts created textures only; ring slots not used yet are null.
size_t TextureStoreD3D11::GetStagingTextureCount() const
{
    size_t count = 0;
    for (const auto& entry : m_Staging)
        for (D3D11Object* staging : entry.second.textures)
            count += staging != nullptr;
    return count;
}

// Hands out the staging textures of a key in turn, creating each on its first use. Mapping a
// staging texture that the device still copies from makes the processor wait, and the ring puts
// several uploads between two uses of the same one. The store keeps the texture; the caller must
// not release it.
D3D11Object* TextureStoreD3D11::FindOrCreateStaging(uint32_t width, uint32_t height, uint32_t format, uint32_t levels,
                                                    int mipWidth, int mipHeight)
{
    StagingRing& ring = m_Staging[MakeStagingKeyD3D11(width, height, format, levels)];
    // A reference into the ring, so that the assignment at the end stores the new texture there.
    D3D11Object*& slot = ring.textures[ring.next];
    // Advances before creation is tried. After a failure the slot stays null, and creation is
    // tried again when the ring comes round.
    ring.next = (ring.next + 1) % kStagingRing;
    if (slot)
        return slot;
    D3D11TextureDesc desc;
    desc.width = width;
    desc.height = height;
    desc.mipLevels = levels;
    desc.format = format;
    desc.usage = kUsageStaging;
    desc.cpuAccess = kCpuAccessWrite;
    D3D11Object* staging = nullptr;
    const int32_t hr = m_Api.CreateTexture(desc, &staging);
    if (hr < 0 || !staging)
    {
        printf_console("d3d11: failed to create staging 2D texture w=%i h=%i d3dfmt=%i [%x]\n", int(width), int(height),
                       int(format), unsigned(hr));
        return nullptr;
    }
    // The name carries the size of the level that first needed the texture, not the staging size.
    // Decoded levels of 2 x 2 and 1 x 1 share one 4 x 4 texture under the first one's name.
    SetName(m_Api, staging, "Staging-Texture2D-%dx%d-fmt%d", mipWidth, mipHeight, int(format));
    slot = staging;
    return staging;
}

// Moves one level: find a staging texture, map it, write the pixels in the staging format, unmap,
// then copy to the target's subresource. Returns false, after logging, if creating, mapping or
// decoding fails; the target level is then left as it was.
bool TextureStoreD3D11::UploadMipThroughStaging(const uint8_t* data, int format, int width, int height, bool decompress,
                                                D3D11Object* target, uint32_t stagingFormat, int usageMode,
                                                int colorSpace, bool gdiCompatible, uint32_t subresource)
{
    if (gdiCompatible)
        stagingFormat = ToGdiFormat(stagingFormat);
    const StagingShapeD3D11 shape = GetStagingShapeD3D11(format, width, height, decompress);
    D3D11Object* staging = FindOrCreateStaging(shape.width, shape.height, stagingFormat, shape.levels, width, height);
    if (!staging)
        return false;
    // The last staging level is the one that has the size of the data: level 2 for a 1 x 1
    // block-compressed level, level 0 where there is just one.
    const uint32_t level = shape.levels - 1;
    D3D11MappedRows mapped;
    const int32_t hr = m_Api.Map(staging, level, kMapWrite, &mapped);
    if (hr < 0 || !mapped.data)
    {
        printf_console("d3d11: failed to map staging 2D texture w=%i h=%i d3dfmt=%i [%x]\n", width, height,
                       int(stagingFormat), unsigned(hr));
        return false;
    }
    // The driver chooses the row pitch and may pad rows, so writes below step by it and not by the
    // width.
    const int pitch = int(mapped.rowPitch);
    const TextureFormat source = TextureFormat(format);
    const int sourceRowBytes = ComputeTextureRowBytes(width, source);
    // Taken after the GDI change, so BGRA staging gets BGRA pixels. For other staging formats the
    // source format is kept and the blit does not convert.
    const int destinationFormat = stagingFormat == kFormatR8G8B8A8Unorm   ? kTexFormatRGBA32
                                  : stagingFormat == kFormatB8G8R8A8Unorm ? kTexFormatBGRA32
                                                                          : format;
    ImageReference destination(width, height, pitch, TextureFormat(destinationFormat), mapped.data);
    if (decompress)
    {
        // The level's own bytes: the whole chain was checked before.
        std::vector<uint8_t> pixels;
        int rowBytes = 0;
        std::string error;
        if (!DecompressTextureImageForUpload(width, height, format, data,
                                             size_t(CalculateImageSize(width, height, source)), pixels, rowBytes,
                                             usageMode, &error))
        {
            // The texture stays in the ring for later uploads, so it has to be unmapped on this
            // way out too.
            m_Api.Unmap(staging, level);
            printf_console("d3d11: cannot decode a %ix%i level of texture format %i: %s\n", width, height, format,
                           error.c_str());
            return false;
        }
        // Decoded rows are read as at least four pixels wide: a 2 x 2 level has rows of 16 bytes,
        // of which the blit takes the first two pixels.
        ImageReference decoded(width, height, std::max(width, 4) * 4, kTexFormatRGBA32, pixels.data());
        ImageReference target4(width, height, pitch, TextureFormat(destinationFormat), mapped.data);
        target4.BlitImage(decoded);
    }
    else if (stagingFormat == kFormatR8G8B8A8Unorm && format == kTexFormatR16)
    {
        d3d11::ConvertPixelsToRGBA8D3D11(data, mapped.data, width, height, pitch, format);
    }
    else if (IsRawCopyFormat(format))
    {
        const int64_t size = CalculateImageSize(width, height, source);
        // Block formats store one row for four lines of pixels, rounded up: a height of 6 makes 2
        // rows.
        const int rows = IsBCFormat(format) ? (height + 3) / 4 : height;
        // Without padding one copy does it. Otherwise rows are copied singly: 8 x 8 DXT1 is 32
        // bytes in 2 block rows, so 16 bytes go to the start of each pitch.
        if (size == int64_t(rows) * pitch)
            std::memcpy(mapped.data, data, size_t(size));
        else
        {
            const size_t rowBytes = size_t(size / rows);
            for (int y = 0; y < rows; ++y)
                std::memcpy(mapped.data + size_t(y) * size_t(pitch), data + size_t(y) * rowBytes, rowBytes);
        }
    }
    else
    {
        ImageReference image(width, height, sourceRowBytes, source, const_cast<uint8_t*>(data));
        // The plain case: the blit converts straight into the mapped memory.
        if (usageMode == 0 && colorSpace != 2)
            destination.BlitImage(image);
        else if (format == kTexFormatRGBA32 || format == kTexFormatARGB32)
        {
            destination.BlitImage(image);
            // Usage mode 2 holds RGBM data. These sources already have four 8-bit channels, so
            // they are decoded in the staging memory itself.
            if (usageMode == 2)
                DecodeRGBMInPlace(width, height, mapped.data, pitch, TextureFormat(destinationFormat), 5);
        }
        else
        {
            // Other sources are widened to RGBA32 first, so the RGBM decoding has an alpha channel
            // to work on before the pixels take their final format.
            std::vector<uint8_t> pixels(size_t(width) * size_t(height) * 4);
            ImageReference rgba(width, height, width * 4, kTexFormatRGBA32, pixels.data());
            rgba.BlitImage(image);
            if (usageMode == 2)
                DecodeRGBMInPlace(width, height, pixels.data(), width * 4, kTexFormatRGBA32, 5);
            destination.BlitImage(rgba);
        }
    }
    // The device cannot copy from a texture that is still mapped, so this must precede the copy.
    m_Api.Unmap(staging, level);
    if (decompress)
    {
        // The staging texture is at least 4 x 4 here and may exceed the level; the box limits the
        // copy to the real pixels, 2 x 1 for a 2 x 1 level. In the other branch the sizes match
        // and no box is needed.
        const D3D11Box box = {0, 0, 0, uint32_t(width), uint32_t(height), 1};
        m_Api.CopySubresourceRegion(target, subresource, 0, 0, 0, staging, level, &box);
    }
    else
        m_Api.CopySubresourceRegion(target, subresource, 0, 0, 0, staging, level, nullptr);
    return true;
}

namespace
{
// The record of an ID when it still fits the shape; else the ID is dropped
// so that a new texture is made.
bool RecordFits(const TextureRecordD3D11& record, int dimension, int width, int height, int depth, int mipCount,
                uint32_t format)
{
    // The format is compared too, so the same image in another colour space gets a new texture
    // when its sRGB format differs from the linear one.
    return record.m_Dimension == dimension && record.m_Width == uint32_t(width) &&
           record.m_Height == uint32_t(height) && record.m_Depth == uint32_t(depth) &&
           record.m_MipCount == uint32_t(mipCount) && record.m_Format == format;
}
} // namespace

// Makes the texture and its view and stores a record for the ID in either case. If the texture
// fails, the record has a null texture, which callers must test for; a later upload of the same
// shape finds that record and does not try again. The ID must have no record at this point, so
// callers delete one that does not fit.
TextureRecordD3D11* TextureStoreD3D11::CreateTextureRecord(TextureID id, const D3D11TextureDesc& desc,
                                                           uint32_t viewDimension, uint8_t recordDimension,
                                                           const NewTextureTexts& texts)
{
    D3D11Object* texture = nullptr;
    int32_t hr = m_Api.CreateTexture(desc, &texture);
    D3D11Object* view = nullptr;
    if (hr < 0 || !texture)
    {
        printf_console("d3d11: failed to create %s texture id=%i %s mips=%i d3dfmt=%i [%x]\n", texts.kind, int(id),
                       texts.size, int(desc.mipLevels), int(desc.format), unsigned(hr));
        texture = nullptr;
    }
    else
    {
        SetName(m_Api, texture, "Texture%s-%d-%s", texts.kind, int(id), texts.dims);
        D3D11ViewDesc viewDesc;
        viewDesc.format = desc.format;
        viewDesc.dimension = viewDimension;
        viewDesc.mipLevels = desc.mipLevels;
        hr = m_Api.CreateView(texture, viewDesc, &view);
        if (hr < 0 || !view)
        {
            // The texture is kept without its view, and uploads into it still go ahead.
            printf_console("d3d11: failed to create %s texture view id=%i [%x]\n", texts.kind, int(id), unsigned(hr));
            view = nullptr;
        }
        else
            SetName(m_Api, view, "Texture%s-SRV-%d-%s", texts.kind, int(id), texts.viewDims);
    }
    TextureRecordD3D11* record = GetTextureRecordPoolD3D11().Allocate();
    record->m_Texture = texture;
    record->m_ShaderResourceView = view;
    // Marks the objects as the store's own: deleting the ID releases them, and uploads may replace
    // them.
    record->m_Owned = true;
    record->m_Dimension = recordDimension;
    // These fields are what RecordFits compares on the next upload, so they must repeat the
    // description exactly.
    record->m_Width = desc.width;
    record->m_Height = desc.height;
    record->m_Depth = desc.depth;
    record->m_MipCount = desc.mipLevels;
    record->m_Format = desc.format;
    StoreRecord(id, record);
    return record;
}

// Checks everything about the request before it touches the ID's record, so a refused upload
// leaves the earlier texture in place.
void TextureStoreD3D11::UploadTexture2D(TextureID id, int dimension, const uint8_t* data, size_t dataSize, int width,
                                        int height, int format, int mipCount, uint32_t uploadFlags, int usageMode,
                                        int colorSpace)
{
    if (dimension != kTexDim2D)
    {
        ErrorString("Incorrect texture dimension!");
        return;
    }
    // An empty image is dropped without a message; negative sizes go on to the logged refusal.
    if (width == 0 || height == 0)
        return;
    const int64_t needed = GetUploadDataSizeD3D11(width, height, 1, format, mipCount);
    if (needed < 0 || width > m_Limits.maxTextureSize || height > m_Limits.maxTextureSize)
    {
        printf_console("d3d11: refused 2D texture id=%i w=%i h=%i mips=%i format=%i: not a texture of this device\n",
                       int(id), width, height, mipCount, format);
        return;
    }
    if (!data || dataSize < uint64_t(needed))
    {
        printf_console("d3d11: refused 2D texture id=%i w=%i h=%i mips=%i format=%i: %zu bytes of data, %lld needed\n",
                       int(id), width, height, mipCount, format, dataSize, static_cast<long long>(needed));
        return;
    }
    bool canDecode = true;
    // From here on `usageMode` may differ from the argument, and the changed value is what the
    // levels are uploaded with.
    const bool decompress = DecideDecompressionD3D11(format, usageMode, colorSpace, GetGraphicsCaps(), canDecode);
    if (!canDecode)
    {
        printf_console("d3d11: refused 2D texture id=%i format=%i: no decoder for this compressed format\n", int(id),
                       format);
        return;
    }
    // A decoded texture lives on the device as RGBA32, whatever its source format was.
    const D3D11UploadFormatPair formats = GetUploadFormatPairD3D11(decompress ? int(kTexFormatRGBA32) : format);
    if (formats.linear == kFormatUnknown)
        return;
    const bool gdi = (uploadFlags & 4) != 0;
    // Colour spaces 1 and 2 take the sRGB format where one exists. Staging keeps the linear
    // format: a copy between the two variants moves the bits unchanged, and sRGB decoding happens
    // when the texture is sampled.
    uint32_t textureFormat = (colorSpace == 1 || colorSpace == 2) && formats.srgb ? formats.srgb : formats.linear;
    if (gdi)
        textureFormat = ToGdiFormat(textureFormat);

    TextureRecordD3D11* record = FindRecord(id);
    // A record the store does not own describes somebody else's texture, so it is neither replaced
    // nor written.
    if (record && !record->m_Owned)
    {
        printf_console("d3d11: refused 2D texture id=%i: the ID is a render texture's\n", int(id));
        return;
    }
    if (record && !RecordFits(*record, 2, width, height, 1, mipCount, textureFormat))
    {
        DeleteTexture(id);
        record = nullptr;
    }
    if (!record)
    {
        D3D11TextureDesc desc;
        desc.width = uint32_t(width);
        desc.height = uint32_t(height);
        desc.mipLevels = uint32_t(mipCount);
        desc.format = textureFormat;
        // Direct3D 11 requires the render target flag on GDI-compatible textures, besides a BGRA
        // format.
        desc.bindFlags = kBindShaderResource | (gdi ? kBindRenderTarget : 0);
        desc.miscFlags = gdi ? kMiscGdiCompatible : 0;
        char size[64], dims[32];
        std::snprintf(size, sizeof(size), "w=%i h=%i", width, height);
        std::snprintf(dims, sizeof(dims), "%dx%d", width, height);
        record = CreateTextureRecord(id, desc, kSrvTexture2D, 2, {"2D", size, dims, dims});
    }
    if (!record->m_Texture)
        return;
    const uint8_t* mip = data;
    int w = width, h = height;
    for (int i = 0; i < mipCount; ++i)
    {
        // With a single array slice the subresource number is the mip level. The result is not
        // used: a level that fails has been logged, and the following ones are still uploaded.
        UploadMipThroughStaging(mip, format, w, h, decompress, record->m_Texture, formats.linear, usageMode, colorSpace,
                                gdi, uint32_t(i));
        // Advances by the size in the source format, also when the level was decoded to something
        // larger.
        mip += CalculateImageSize(w, h, TextureFormat(format));
        w = std::max(w / 2, 1);
        h = std::max(h / 2, 1);
    }
    // The copies go to the device now: the next upload of this size writes
    // the next staging texture of the ring while they run.
    m_Api.Flush();
}

// The data holds six faces, `faceDataSize` bytes apart, each with its own mip chain. Levels too
// large for the device are skipped, so the texture can be smaller than asked for.
void TextureStoreD3D11::UploadTextureCube(TextureID id, const uint8_t* data, size_t dataSize, size_t faceDataSize,
                                          int edge, int format, int mipCount, int colorSpace)
{
    // Done before the sizes are computed, so just the first level of a face has to be present.
    if (m_Limits.noCubeMipMaps)
        mipCount = 1;
    const int requested = edge;
    // A mip count of zero or less is raised to 1 for the computation and then refused by its own
    // test.
    const int64_t faceBytes = GetUploadDataSizeD3D11(edge, edge, 1, format, std::max(mipCount, 1));
    if (faceBytes < 0 || mipCount <= 0)
    {
        printf_console("d3d11: refused cube texture id=%i s=%i mips=%i format=%i: not a cube texture\n", int(id), edge,
                       mipCount, format);
        return;
    }
    // Dividing the total by six avoids the overflow that multiplying the face size could bring.
    if (!data || faceDataSize < uint64_t(faceBytes) || dataSize / 6 < faceDataSize)
    {
        printf_console("d3d11: refused cube texture id=%i s=%i mips=%i format=%i: %zu bytes of data, 6 x %lld needed\n",
                       int(id), edge, mipCount, format, dataSize, static_cast<long long>(faceBytes));
        return;
    }
    int skipped = 0;
    size_t skippedBytes = 0;
    // Drops top levels until the edge fits. With 2048, 12 mips and a limit of 512, two levels go:
    // the edge is 512, 10 mips remain, and for RGBA32 16777216 + 4194304 = 20971520 bytes are
    // skipped in each face. A cube with a single mip has nothing left and ends in the error below.
    while (edge > m_Limits.maxCubeMapSize && mipCount > 0)
    {
        skippedBytes += size_t(CalculateImageSize(edge, edge, TextureFormat(format)));
        edge /= 2;
        --mipCount;
        ++skipped;
    }
    if (mipCount <= 0)
    {
        char message[512];
        std::snprintf(message, sizeof(message),
                      "Failed to create cubemap because it is too large for the GPU.\n\tMax cubemap size supported by "
                      "hardware: %d\n\tCubemap size: %d\nPossible solutions include enabling mip mapping on the "
                      "cubemap or reducing cubemap resolution.",
                      m_Limits.maxCubeMapSize, requested);
        ErrorString(message);
        return;
    }
    int usageMode = 0;
    bool canDecode = true;
    const bool decompress = DecideDecompressionD3D11(format, usageMode, colorSpace, GetGraphicsCaps(), canDecode);
    if (!canDecode)
    {
        printf_console("d3d11: refused cube texture id=%i format=%i: no decoder for this compressed format\n", int(id),
                       format);
        return;
    }
    const D3D11UploadFormatPair formats = GetUploadFormatPairD3D11(decompress ? int(kTexFormatRGBA32) : format);
    if (formats.linear == kFormatUnknown)
        return;
    const uint32_t textureFormat = (colorSpace == 1 || colorSpace == 2) && formats.srgb ? formats.srgb : formats.linear;

    TextureRecordD3D11* record = FindRecord(id);
    if (record && !record->m_Owned)
        return;
    if (record && !RecordFits(*record, 4, edge, edge, 1, mipCount, textureFormat))
    {
        DeleteTexture(id);
        record = nullptr;
    }
    if (!record)
    {
        D3D11TextureDesc desc;
        desc.width = desc.height = uint32_t(edge);
        // A cube texture is an array of six 2D slices; the misc flag is what allows a cube view on
        // it.
        desc.arraySize = 6;
        desc.mipLevels = uint32_t(mipCount);
        desc.format = textureFormat;
        desc.bindFlags = kBindShaderResource;
        desc.miscFlags = kMiscTextureCube;
        char size[32], dims[32], viewDims[16];
        std::snprintf(size, sizeof(size), "s=%i", edge);
        std::snprintf(dims, sizeof(dims), "%dx%d", edge, edge);
        std::snprintf(viewDims, sizeof(viewDims), "%d", edge);
        record = CreateTextureRecord(id, desc, kSrvTextureCube, 4, {"Cube", size, dims, viewDims});
    }
    if (!record->m_Texture)
        return;
    (void)skipped;
    for (int face = 0; face < 6; ++face)
    {
        // Starts at the face's first level that was kept.
        const uint8_t* mip = data + size_t(face) * faceDataSize + skippedBytes;
        int size = edge;
        for (int i = 0; i < mipCount; ++i)
        {
            // Direct3D numbers subresources slice by slice: face 2, level 3 of 10 mips is 2 * 10 +
            // 3 = 23. The mip count must be the reduced one the texture was created with.
            UploadMipThroughStaging(mip, format, size, size, decompress, record->m_Texture, formats.linear, 0,
                                    colorSpace, false, uint32_t(face * mipCount + i));
            mip += CalculateImageSize(size, size, TextureFormat(format));
            size = std::max(size / 2, 1);
        }
    }
    m_Api.Flush();
}

// Volumes skip the staging ring: each level is handed over whole, converted to RGBA8 first where
// needed. They take no colour space and use the linear format.
void TextureStoreD3D11::UploadTexture3D(TextureID id, const uint8_t* data, size_t dataSize, int width, int height,
                                        int depth, int format, int mipCount)
{
    if (m_Limits.noVolumeMipMaps)
        mipCount = 1;
    const int64_t needed = GetUploadDataSizeD3D11(width, height, depth, format, mipCount);
    // There is no decoding on this path, so compressed formats are refused.
    if (needed < 0 || IsCompressedTextureFormat(TextureFormat(format)))
    {
        printf_console("d3d11: refused 3D texture id=%i s=%ix%ix%i mips=%i format=%i: not a volume texture\n", int(id),
                       width, height, depth, mipCount, format);
        return;
    }
    if (!data || dataSize < uint64_t(needed))
    {
        printf_console("d3d11: refused 3D texture id=%i s=%ix%ix%i: %zu bytes of data, %lld needed\n", int(id), width,
                       height, depth, dataSize, static_cast<long long>(needed));
        return;
    }
    const D3D11UploadFormatPair formats = GetUploadFormatPairD3D11(format);
    if (formats.linear == kFormatUnknown)
        return;
    TextureRecordD3D11* record = FindRecord(id);
    if (record && !record->m_Owned)
        return;
    if (record && !RecordFits(*record, 3, width, height, depth, mipCount, formats.linear))
    {
        DeleteTexture(id);
        record = nullptr;
    }
    if (!record)
    {
        D3D11TextureDesc desc;
        desc.dimension = 3;
        desc.width = uint32_t(width);
        desc.height = uint32_t(height);
        desc.depth = uint32_t(depth);
        desc.mipLevels = uint32_t(mipCount);
        desc.format = formats.linear;
        desc.bindFlags = kBindShaderResource;
        char size[64], dims[48];
        std::snprintf(size, sizeof(size), "s=%ix%ix%i", width, height, depth);
        std::snprintf(dims, sizeof(dims), "%dx%dx%d", width, height, depth);
        record = CreateTextureRecord(id, desc, kSrvTexture3D, 3, {"3D", size, dims, dims});
    }
    if (!record->m_Texture)
        return;
    // RGBA32 already has the device's layout and is passed on directly; other formats that end up
    // as RGBA8 are converted.
    const bool convert = formats.linear == kFormatR8G8B8A8Unorm && format != kTexFormatRGBA32;
    std::vector<uint8_t> converted;
    // Sized for the largest level and used again for the smaller ones, which is possible because
    // UpdateSubresource has taken the data when it returns.
    if (convert)
        converted.resize(size_t(width) * size_t(height) * size_t(depth) * 4);
    const uint8_t* level = data;
    int w = width, h = height, d = depth;
    for (int i = 0; i < mipCount; ++i)
    {
        const int64_t slice = CalculateImageSize(w, h, TextureFormat(format));
        uint32_t rowPitch = uint32_t(ComputeTextureRowBytes(w, TextureFormat(format)));
        const uint8_t* source = level;
        if (convert)
        {
            // Slices are converted one at a time and packed without gaps, so the pitches below
            // follow from w and h alone.
            for (int z = 0; z < d; ++z)
                d3d11::ConvertPixelsToRGBA8D3D11(level + size_t(z) * size_t(slice),
                                                 converted.data() + size_t(z) * size_t(w) * size_t(h) * 4, w, h, w * 4,
                                                 format);
            rowPitch = uint32_t(w) * 4;
            source = converted.data();
        }
        m_Api.UpdateSubresource(record->m_Texture, uint32_t(i), nullptr, source, rowPitch, rowPitch * uint32_t(h));
        // Steps through the source data, by source slices, even when the converted copy was what
        // got uploaded.
        level += size_t(d) * size_t(slice);
        w = std::max(w / 2, 1);
        h = std::max(h / 2, 1);
        d = std::max(d / 2, 1);
    }
}

// Overwrites a rectangle in one mip of an existing texture. An ID without a texture is ignored, as
// there is nothing to update and no shape to create one from.
void TextureStoreD3D11::UploadTextureSubData2D(TextureID id, const uint8_t* data, size_t dataSize, int mip, int x,
                                               int y, int width, int height, int format)
{
    TextureRecordD3D11* record = FindRecord(id);
    if (!record || !record->m_Texture)
        return;
    const int64_t needed = GetUploadDataSizeD3D11(width, height, 1, format, 1);
    // A record may carry a mip count of 0; it is treated as having one level, so just mip 0 is
    // accepted.
    if (needed < 0 || x < 0 || y < 0 || mip < 0 || uint32_t(mip) >= std::max(record->m_MipCount, 1u))
    {
        printf_console("d3d11: refused texture sub-rectangle id=%i mip=%i at %i,%i of %ix%i format=%i\n", int(id), mip,
                       x, y, width, height, format);
        return;
    }
    // A width of 0 means the record has no size to check against.
    if (record->m_Width != 0)
    {
        const uint32_t mipWidth = std::max(record->m_Width >> mip, 1u);
        const uint32_t mipHeight = std::max(record->m_Height >> mip, 1u);
        // Added in 64 bits so the sums cannot wrap. Mip 1 of a 256 wide texture is 128 wide: x 100
        // with width 28 fits, width 29 is refused.
        if (uint64_t(x) + uint64_t(width) > mipWidth || uint64_t(y) + uint64_t(height) > mipHeight)
        {
            printf_console("d3d11: refused texture sub-rectangle id=%i mip=%i at %i,%i of %ix%i: outside the mip\n",
                           int(id), mip, x, y, width, height);
            return;
        }
    }
    if (!data || dataSize < uint64_t(needed))
    {
        printf_console("d3d11: refused texture sub-rectangle id=%i: %zu bytes of data, %lld needed\n", int(id),
                       dataSize, static_cast<long long>(needed));
        return;
    }
    const D3D11UploadFormatPair formats = GetUploadFormatPairD3D11(format);
    // The right and bottom edges are exclusive, as are those of the one-slice depth range.
    const D3D11Box box = {uint32_t(x), uint32_t(y), 0, uint32_t(x + width), uint32_t(y + height), 1};
    uint32_t rowPitch = uint32_t(ComputeTextureRowBytes(width, TextureFormat(format)));
    if (formats.linear == kFormatR8G8B8A8Unorm)
    {
        std::vector<uint8_t> converted(size_t(width) * size_t(height) * 4);
        d3d11::ConvertPixelsToRGBA8D3D11(data, converted.data(), width, height, width * 4, format);
        // The rows were converted without padding, so the pitch is four bytes a pixel. The depth
        // pitch is 0 because a single slice never uses it.
        m_Api.UpdateSubresource(record->m_Texture, uint32_t(mip), &box, converted.data(), uint32_t(width) * 4, 0);
        return;
    }
    m_Api.UpdateSubresource(record->m_Texture, uint32_t(mip), &box, data, rowPitch, 0);
}
