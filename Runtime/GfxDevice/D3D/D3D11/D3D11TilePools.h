#pragma once
// The tile pool of one sparse texture: a pool buffer that grows by doubling
// and the table of which texture tile shows which pool tile. Tile 0 is the
// shared default tile that every tile never uploaded shows. Owned by the
// texture store (D3D11TextureStore.h); device thread only.

#include "Runtime/GfxDevice/D3D/D3D11/D3D11TextureStore.h"

#include <cstdint>
#include <vector>

struct TilePoolD3D11
{
    static const uint64_t kTileBytes = 64 * 1024;
    static const uint64_t kInitialTiles = 16;

    struct Mapping
    {
        int32_t x;
        int32_t y;
        int32_t mip;
        uint64_t tile;
    };

    D3D11Object* m_Pool = nullptr;
    uint64_t m_CapacityTiles = kInitialTiles;
    uint64_t m_UsedTiles = 0;
    uint32_t m_FirstPackedMip = 0;
    int m_Format = 0;
    uint32_t m_UploadFormat = 0;
    // The texture's top level size and level count (the packed mips are
    // written whole).
    int m_Width = 0;
    int m_Height = 0;
    int m_MipCount = 0;
    std::vector<uint64_t> m_FreeTiles;
    std::vector<Mapping> m_Mappings;

    // The index of the mapping of (x, y, mip), or -1.
    int FindMapping(int x, int y, int mip) const;
};
