/*
 * Creates sparse (tiled) textures and pages their tiles in and out of a per-texture tile pool.
 * Creation makes the texture and its view, stores them under the ID, then builds a pool record in
 * m_TilePools with the whole texture showing tile 0. An upload looks up both the record and the
 * pool, finds or assigns a pool tile, converts the pixels if needed and writes them; the same call
 * with null data gives the tile back. The texture has to be stored before tiles can be uploaded,
 * and the store deletes each pool record when it removes it.
 */
#include "Runtime/GfxDevice/D3D/D3D11/D3D11TilePools.h"

#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/GfxDevice/D3D/D3D11/D3D11FormatTables.h"
#include "Runtime/GfxDevice/D3D/D3D11/D3D11TextureUpload.h"
#include "Runtime/Textures/TextureFormat.h"

#include <algorithm>
#include <cstdio>

using namespace d3d11api;

int TilePoolD3D11::FindMapping(int x, int y, int mip) const
{
    for (size_t i = 0; i < m_Mappings.size(); ++i)
        if (m_Mappings[i].x == x && m_Mappings[i].y == y && m_Mappings[i].mip == mip)
            return int(i);
    return -1;
}

void TextureStoreD3D11::CreateSparseTexture(TextureID id, int width, int height, int format, int mipCount,
                                            int colorSpace, int& tileWidth, int& tileHeight)
{
    // Set before any check, so a caller whose texture is refused or fails gets a 1 x 1 tile size.
    tileWidth = tileHeight = 1;
    if (width <= 0 || height <= 0 || mipCount <= 0 || width > m_Limits.maxTextureSize ||
        height > m_Limits.maxTextureSize || mipCount > CalculateMipMapCount3D(width, height, 1))
    {
        printf_console("d3d11: sparse texture id=%i w=%i h=%i mips=%i is not a texture size\n", int(id), width, height,
                       mipCount);
        return;
    }
    const D3D11UploadFormatPair formats = GetUploadFormatPairD3D11(format);
    // Colour spaces 1 and 2 take the sRGB format where the pair has one; without one they fall
    // back to the linear format.
    const uint32_t textureFormat = (colorSpace == 1 || colorSpace == 2) && formats.srgb ? formats.srgb : formats.linear;
    // Like the size check above, this returns before DeleteTexture, so whatever the ID held stays
    // in place.
    if (textureFormat == kFormatUnknown)
        return;

    D3D11TextureDesc desc;
    desc.width = uint32_t(width);
    desc.height = uint32_t(height);
    desc.mipLevels = uint32_t(mipCount);
    desc.format = textureFormat;
    desc.bindFlags = kBindShaderResource;
    desc.miscFlags = kMiscTiled;
    D3D11Object* texture = nullptr;
    int32_t hr = m_Api.CreateTexture(desc, &texture);
    char name[96];
    if (hr < 0 || !texture)
    {
        printf_console("d3d11: failed to create sparse texture id=%i w=%i h=%i mips=%i d3dfmt=%i [%x]\n", int(id),
                       width, height, mipCount, int(textureFormat), unsigned(hr));
        // A failed creation carries on with a null texture: the ID still gets a new record,
        // replacing the old one, and later uploads to it stop at the m_Texture check.
        texture = nullptr;
    }
    else
    {
        std::snprintf(name, sizeof(name), "SparseTexture-%d-%dx%d", int(id), width, height);
        m_Api.SetDebugName(texture, name);
    }
    D3D11Object* view = nullptr;
    if (texture)
    {
        D3D11ViewDesc viewDesc;
        viewDesc.kind = kD3D11ShaderResourceView;
        viewDesc.format = textureFormat;
        viewDesc.dimension = kSrvTexture2D;
        viewDesc.mipLevels = uint32_t(mipCount);
        hr = m_Api.CreateView(texture, viewDesc, &view);
        if (hr < 0 || !view)
        {
            printf_console("d3d11: failed to create sparse texture view id=%i [%x]\n", int(id), unsigned(hr));
            view = nullptr;
        }
        else
        {
            std::snprintf(name, sizeof(name), "SparseTexture-SRV-%d-%dx%d", int(id), width, height);
            m_Api.SetDebugName(view, name);
        }
    }
    DeleteTexture(id);
    TextureRecordD3D11* record = GetTextureRecordPoolD3D11().Allocate();
    record->m_Texture = texture;
    record->m_ShaderResourceView = view;
    record->m_Owned = true;
    StoreRecord(id, record);
    // The linear format is passed even when the texture is sRGB, so the upload's test for
    // kFormatR8G8B8A8Unorm works for both.
    CreateTilePool(id, texture, format, formats.linear, tileWidth, tileHeight);
    auto it = m_TilePools.find(id);
    // CreateTilePool adds no entry for a null texture, so the pool has to be looked up before its
    // sizes are filled in.
    if (it != m_TilePools.end())
    {
        it->second->m_Width = width;
        it->second->m_Height = height;
        it->second->m_MipCount = mipCount;
    }
}

void TextureStoreD3D11::CreateTilePool(TextureID id, D3D11Object* texture, int format, uint32_t uploadFormat,
                                       int& tileWidth, int& tileHeight)
{
    tileWidth = tileHeight = 1;
    if (!texture)
        return;
    const D3D11ResourceTiling tiling = m_Api.GetResourceTiling(texture);
    tileWidth = int(tiling.tileWidth);
    tileHeight = int(tiling.tileHeight);

    TilePoolD3D11* pool = QUELT_NEW(TilePoolD3D11, kMemGfxDevice)();
    // Levels below this index have tiles of their own; from it on they are packed and written as
    // whole levels.
    pool->m_FirstPackedMip = tiling.standardMipCount;
    pool->m_Format = format;
    pool->m_UploadFormat = uploadFormat;
    // Stands for the shared tile 0. Its mip of -1 is no real level, so lookups for the texture's
    // own levels do not match it.
    pool->m_Mappings.push_back({0, 0, -1, 0});
    // 16 tiles of 64 KB make a first pool of 1 MB.
    const int32_t hr = m_Api.CreateTilePool(TilePoolD3D11::kInitialTiles * TilePoolD3D11::kTileBytes, &pool->m_Pool);
    if (hr < 0 || !pool->m_Pool)
    {
        printf_console("d3d11: failed to create sparse texture tile pool id=%i [%x]\n", int(id), unsigned(hr));
        // The record is kept without a pool buffer, so uploads find it and return quietly, and the
        // tile size already reported stands.
        pool->m_Pool = nullptr;
    }
    else
    {
        char name[64];
        std::snprintf(name, sizeof(name), "SparseTexture-TilePool-%d", int(id));
        m_Api.SetDebugName(pool->m_Pool, name);
        m_Api.UpdateTileMappings(texture, 0, 0, 0, true, pool->m_Pool, kTileRangeReuseSingleTile, 0, 0);
    }
    // An older pool under this ID has to go first, or overwriting the map entry would leak it.
    // Null skips the unmapping, which needs the old texture.
    RemoveTilePool(id, nullptr);
    m_TilePools[id] = pool;
}

const TilePoolD3D11* TextureStoreD3D11::FindTilePool(TextureID id) const
{
    auto it = m_TilePools.find(id);
    return it == m_TilePools.end() ? nullptr : it->second;
}

// Null data releases the tile and ignores dataSize and rowPitch; other data maps the tile on its
// first upload and then writes it.
void TextureStoreD3D11::UploadSparseTextureTile(TextureID id, int tileX, int tileY, int mip, const uint8_t* data,
                                                size_t dataSize, int rowPitch)
{
    TextureRecordD3D11* record = FindRecord(id);
    if (!record || !record->m_Texture)
    {
        ErrorString("Could not find texture for D3D11 sparse texture upload");
        return;
    }
    auto it = m_TilePools.find(id);
    if (it == m_TilePools.end())
    {
        ErrorString("Could not find tile pool for D3D11 sparse texture");
        return;
    }
    TilePoolD3D11& pool = *it->second;
    if (!pool.m_Pool)
        return;
    const int found = pool.FindMapping(tileX, tileY, mip);
    if (!data && found < 0)
        return;
    // The pitch is a divisor further down, so it must be positive, and the data must hold at least
    // one row.
    if (data && (rowPitch <= 0 || dataSize < size_t(rowPitch)))
    {
        printf_console("d3d11: sparse texture tile id=%i of %zu bytes with row pitch %i is not a tile\n", int(id),
                       dataSize, rowPitch);
        return;
    }

    if (!data)
    {
        // Release: the tile shows the shared tile 0 again.
        const TilePoolD3D11::Mapping mapping = pool.m_Mappings[size_t(found)];
        pool.m_FreeTiles.push_back(mapping.tile);
        // The last entry fills the gap, so removal moves no others but the table's order changes;
        // indices from FindMapping do not outlast a release.
        pool.m_Mappings[size_t(found)] = pool.m_Mappings.back();
        pool.m_Mappings.pop_back();
        m_Api.UpdateTileMappings(record->m_Texture, tileX, tileY, mip, false, pool.m_Pool, kTileRangeReuseSingleTile, 0,
                                 0);
        return;
    }
    if (found < 0)
    {
        uint64_t tile;
        if (!pool.m_FreeTiles.empty())
        {
            // Released tiles are reused before new ones, the latest first, so the pool grows only
            // when none is free.
            tile = pool.m_FreeTiles.back();
            pool.m_FreeTiles.pop_back();
        }
        else
        {
            // Incremented before use because tile 0 is shared: the first upload gets tile 1.
            ++pool.m_UsedTiles;
            // Valid indices end at capacity - 1. With 16 tiles, uploads 1 to 15 fit; the 16th
            // would get index 16, so the pool doubles to 32 before the tile is mapped.
            if (pool.m_UsedTiles >= pool.m_CapacityTiles)
            {
                pool.m_CapacityTiles *= 2;
                const int32_t hr = m_Api.ResizeTilePool(pool.m_Pool, pool.m_CapacityTiles * TilePoolD3D11::kTileBytes);
                if (hr < 0)
                    printf_console("d3d11: failed to resize sparse texture tile pool id=%i [%x]\n", int(id),
                                   unsigned(hr));
            }
            tile = pool.m_UsedTiles;
        }
        m_Api.UpdateTileMappings(record->m_Texture, tileX, tileY, mip, false, pool.m_Pool, kTileRangeReuseSingleTile,
                                 tile, kTileMappingNoOverwrite);
        pool.m_Mappings.push_back({tileX, tileY, mip, tile});
    }

    const uint8_t* source = data;
    uint32_t pitch = uint32_t(rowPitch);
    std::vector<uint8_t> converted;
    // Only RGBA32 already has the byte order of an RGBA8 texture; other source formats stored as
    // RGBA8 are converted into a buffer that must live until the write below.
    if (pool.m_UploadFormat == kFormatR8G8B8A8Unorm && pool.m_Format != kTexFormatRGBA32)
    {
        const int bytesPerPixel = GetTextureFormatBytesPerPixel(TextureFormat(pool.m_Format));
        if (bytesPerPixel <= 0)
            return;
        // The size comes from the data, not the tile: a pitch of 512 at 4 bytes a pixel is 128
        // wide, and 65536 bytes are 128 rows. A partial last row is dropped.
        const int width = rowPitch / bytesPerPixel;
        const int height = int(dataSize / size_t(rowPitch));
        if (width <= 0 || height <= 0)
            return;
        converted.resize(size_t(width) * size_t(height) * 4);
        d3d11::ConvertPixelsToRGBA8D3D11(data, converted.data(), width, height, width * 4, pool.m_Format);
        source = converted.data();
        pitch = uint32_t(width) * 4;
    }
    // Measured after conversion, since a tile's 64 KB count in the texture's format: 128 x 128
    // pixels of 2 bytes are 32 KB coming in and 64 KB converted.
    const size_t available = converted.empty() ? dataSize : converted.size();
    // UpdateTiles is given no size, so a short buffer would be read past its end.
    if (uint32_t(mip) < pool.m_FirstPackedMip && available < TilePoolD3D11::kTileBytes)
    {
        printf_console("d3d11: sparse texture tile id=%i of %zu bytes is smaller than a tile\n", int(id), available);
        return;
    }
    // A negative mip becomes a huge unsigned number and passes the tile check above, so it must
    // stop here, before the shift by mip below.
    if (mip < 0 || (pool.m_MipCount > 0 && mip >= pool.m_MipCount))
        return;
    if (uint32_t(mip) >= pool.m_FirstPackedMip && pool.m_Height > 0)
    {
        const int mipHeight = std::max(pool.m_Height >> mip, 1);
        // Compressed formats store one row per 4 lines of pixels, rounded up: a level 2 high still
        // has 1 row.
        const int rows = IsCompressedTextureFormat(TextureFormat(pool.m_Format)) ? (mipHeight + 3) / 4 : mipHeight;
        if (available < size_t(rows) * pitch)
        {
            printf_console("d3d11: sparse texture mip id=%i mip=%i of %zu bytes is smaller than the mip\n", int(id),
                           mip, available);
            return;
        }
    }
    // Tile writes take no pitch, as the data must already be laid out as one full tile. Packed
    // levels go up whole, so tileX and tileY play no part in that write.
    if (uint32_t(mip) < pool.m_FirstPackedMip)
        m_Api.UpdateTiles(record->m_Texture, tileX, tileY, mip, source);
    else
        m_Api.UpdateSubresource(record->m_Texture, uint32_t(mip), nullptr, source, pitch, 0);
}

void TextureStoreD3D11::RemoveTilePool(TextureID id, D3D11Object* texture)
{
    auto it = m_TilePools.find(id);
    if (it == m_TilePools.end())
        return;
    TilePoolD3D11* pool = it->second;
    // With a texture given, all its tiles are unmapped before the pool behind them is released.
    if (texture)
        m_Api.UpdateTileMappings(texture, 0, 0, 0, true, nullptr, kTileRangeNull, 0, 0);
    if (pool->m_Pool)
        m_Api.Release(pool->m_Pool);
    QUELT_DELETE(pool, kMemGfxDevice);
    m_TilePools.erase(it);
}

void TextureStoreD3D11::ClearTilePools()
{
    // Frees every pool without unmapping any texture; the map is cleared afterwards because its
    // entries then hold dangling pointers.
    for (auto& entry : m_TilePools)
    {
        if (entry.second->m_Pool)
            m_Api.Release(entry.second->m_Pool);
        QUELT_DELETE(entry.second, kMemGfxDevice);
    }
    m_TilePools.clear();
}
