/*
 * Checks the tile pool through the texture store on a fake device that records each call. The
 * fixture creates one sparse texture, uploads marked tiles to it and releases them; the tests then
 * compare the recorded mappings, writes and pool sizes with the pool's own counters. Creation
 * itself records one mapping call, so the counts of mappings start at 1. The remaining tests cover
 * pixel conversion, refused uploads and failed creation.
 */
#include "Runtime/GfxDevice/D3D/D3D11/D3D11TilePools.h"

#include "Runtime/GfxDevice/D3D/D3D11/D3D11StoreFixtureForTests.h"
#include "Runtime/Textures/TextureFormat.h"

#include <gtest/gtest.h>

#include <vector>

namespace d3d11_tile_pools_tests
{
using namespace d3d11api;
using namespace d3d11test;

class D3D11TilePoolTest : public D3D11StoreFixture
{
protected:
    static const TextureID kId = 21;

    void Create(int format = kTexFormatRGBA32, int mips = 4)
    {
        // Colour space 0 selects the linear format, which the creation test expects.
        store->CreateSparseTexture(kId, 1024, 1024, format, mips, 0, tileWidth, tileHeight);
    }
    // A 128 x 128 RGBA32 tile: 64 KB, first byte the marker.
    void Upload(int x, int y, int mip, uint8_t marker = 1)
    {
        // 128 x 128 x 4 is 65536 bytes, exactly kTileBytes, so the upload passes the size check
        // with nothing to spare.
        std::vector<uint8_t> tile(128 * 128 * 4, 0);
        tile[0] = marker;
        store->UploadSparseTextureTile(kId, x, y, mip, tile.data(), tile.size(), 128 * 4);
    }
    void Release(int x, int y, int mip) { store->UploadSparseTextureTile(kId, x, y, mip, nullptr, 0, 0); }
    // Dereferences the lookup, so it may only be used while kId has a pool.
    const TilePoolD3D11& Pool() const { return *store->FindTilePool(kId); }

    int tileWidth = 0, tileHeight = 0;
};

TEST_F(D3D11TilePoolTest, CreationMakesATiledTextureAPoolOf16TilesAllShowingTileZero)
{
    Create();
    EXPECT_EQ(tileWidth, 128);
    EXPECT_EQ(tileHeight, 128);
    ASSERT_EQ(api.textureDescs.size(), 1u);
    EXPECT_EQ(api.textureDescs[0].miscFlags, kMiscTiled);
    EXPECT_EQ(api.textureDescs[0].bindFlags, kBindShaderResource);
    EXPECT_EQ(api.textureDescs[0].mipLevels, 4u);
    EXPECT_EQ(api.textureDescs[0].format, kFormatR8G8B8A8Unorm);
    ASSERT_NE(store->FindTilePool(kId), nullptr);
    ASSERT_EQ(api.Live(kFakePool).size(), 1u);
    FakeObject* pool = api.Live(kFakePool)[0];
    // 16 tiles of 65536 bytes are 1048576 bytes.
    EXPECT_EQ(pool->poolBytes, 1024u * 1024u);
    EXPECT_EQ(pool->name, "SparseTexture-TilePool-21");
    ASSERT_EQ(api.tileMappings.size(), 1u);
    EXPECT_TRUE(api.tileMappings[0].whole);
    EXPECT_EQ(api.tileMappings[0].rangeFlags, kTileRangeReuseSingleTile);
    EXPECT_EQ(api.tileMappings[0].offset, 0u);
    // The fake device reports one standard level, so level 0 is written by tiles and levels 1 to 3
    // are packed.
    EXPECT_EQ(Pool().m_FirstPackedMip, 1u);
    ASSERT_EQ(Pool().m_Mappings.size(), 1u);
    EXPECT_EQ(Pool().m_Mappings[0].mip, -1);

    // Deleting unmaps the whole texture and releases pool, view and texture.
    store->DeleteTexture(kId);
    EXPECT_EQ(store->FindTilePool(kId), nullptr);
    EXPECT_EQ(api.tileMappings.back().rangeFlags, kTileRangeNull);
    EXPECT_TRUE(api.tileMappings.back().whole);
    EXPECT_EQ(api.LiveCount(), 0);
}

TEST_F(D3D11TilePoolTest, The16thDistinctTileDoublesThePool)
{
    Create();
    Upload(0, 0, 0);
    // One call from creation and one for this tile, which gets offset 1 because tile 0 is taken.
    ASSERT_EQ(api.tileMappings.size(), 2u);
    EXPECT_EQ(api.tileMappings[1].offset, 1u);
    EXPECT_EQ(api.tileMappings[1].flags, kTileMappingNoOverwrite);
    EXPECT_FALSE(api.tileMappings[1].whole);
    // Walks rows of 8: (1,0) to (7,0), then (0,1) to (6,1). With (0,0) that makes 15 distinct
    // tiles, the most that fit beside tile 0.
    for (int i = 1; i < 15; ++i)
        Upload(i % 8, i / 8, 0);
    EXPECT_EQ(Pool().m_UsedTiles, 15u);
    EXPECT_EQ(api.poolResizes, 0);
    EXPECT_EQ(Pool().m_CapacityTiles, 16u);

    // The 16th tile brings m_UsedTiles to 16, equal to the capacity, so the pool grows before tile
    // 16 is mapped.
    Upload(7, 1, 0);
    EXPECT_EQ(api.poolResizes, 1);
    EXPECT_EQ(Pool().m_CapacityTiles, 32u);
    EXPECT_EQ(api.Live(kFakePool)[0]->poolBytes, 2u * 1024u * 1024u);
    EXPECT_EQ(api.tileMappings.back().offset, 16u);
    // 16 uploaded tiles plus the entry for the shared tile.
    EXPECT_EQ(Pool().m_Mappings.size(), 17u);
}

TEST_F(D3D11TilePoolTest, ReuploadRewritesOnlyAndReleasedTilesComeBack)
{
    Create();
    Upload(2, 3, 0, 5);
    Upload(2, 3, 0, 6);
    // The second upload finds its mapping and goes straight to the write: still two mapping calls,
    // but two tile updates.
    EXPECT_EQ(api.tileMappings.size(), 2u);
    ASSERT_EQ(api.tileUpdates.size(), 2u);
    EXPECT_EQ(api.lastTileData, 6);
    Upload(4, 4, 0);
    EXPECT_EQ(api.tileMappings.back().offset, 2u);

    // Releasing maps it back to tile 0, without flags; the next new tile
    // takes the released one.
    Release(2, 3, 0);
    EXPECT_EQ(api.tileMappings.back().offset, 0u);
    EXPECT_EQ(api.tileMappings.back().flags, 0u);
    EXPECT_EQ(api.tileMappings.back().rangeFlags, kTileRangeReuseSingleTile);
    EXPECT_EQ(Pool().FindMapping(2, 3, 0), -1);
    Upload(6, 0, 0);
    // Offset 1 belonged to (2, 3). It comes from the free list, so m_UsedTiles stays at 2.
    EXPECT_EQ(api.tileMappings.back().offset, 1u);
    EXPECT_EQ(Pool().m_UsedTiles, 2u);

    // Releasing a tile never uploaded does nothing.
    const size_t calls = api.tileMappings.size();
    Release(7, 7, 0);
    EXPECT_EQ(api.tileMappings.size(), calls);
}

TEST_F(D3D11TilePoolTest, RGBA32GoesUpAsItIsAndARGB32IsReorderedFirst)
{
    Create(kTexFormatRGBA32);
    Upload(0, 0, 0, 0x22);
    EXPECT_EQ(api.lastTileData, 0x22);
    // Frees the ID, so the second half starts with a new pool in the other format.
    store->DeleteTexture(kId);

    Create(kTexFormatARGB32);
    // A R G B = 11 22 33 44: RGBA order puts R first.
    std::vector<uint8_t> tile(128 * 128 * 4, 0);
    tile[0] = 0x11;
    tile[1] = 0x22;
    tile[2] = 0x33;
    tile[3] = 0x44;
    store->UploadSparseTextureTile(kId, 0, 0, 0, tile.data(), tile.size(), 128 * 4);
    // The fake keeps the first byte written: red, 0x22, where unconverted data would give alpha,
    // 0x11.
    EXPECT_EQ(api.lastTileData, 0x22);
    // A packed mip goes up whole with the converted pitch.
    std::vector<uint8_t> mip(512 * 512 * 4, 0);
    mip[0] = 0x11;
    mip[1] = 0x99;
    // Level 1 of a 1024 texture is 512 x 512 and the first packed level, so it is recorded as a
    // subresource update and not as a tile update.
    store->UploadSparseTextureTile(kId, 0, 0, 1, mip.data(), mip.size(), 512 * 4);
    ASSERT_EQ(api.updates.size(), 1u);
    EXPECT_EQ(api.updates[0].subresource, 1u);
    // The converted pitch is computed anew as width times 4, here 2048, the same as the source's
    // because ARGB32 also has 4 bytes a pixel.
    EXPECT_EQ(api.updates[0].rowPitch, 512u * 4u);
    EXPECT_EQ(api.updates[0].firstRow[0], 0x99);
}

TEST_F(D3D11TilePoolTest, MissingTexturesPoolsAndShortTilesAreRefused)
{
    ConsoleCapture console;
    std::vector<uint8_t> tile(128 * 128 * 4, 0);
    store->UploadSparseTextureTile(99, 0, 0, 0, tile.data(), tile.size(), 512);
    EXPECT_TRUE(Logged("Could not find texture for D3D11 sparse texture upload"));

    // A record without a pool (a plain texture under the ID).
    FakeObject* texture = api.MakeOutsideTexture();
    // Puts a texture under the ID without creating a pool, so the upload passes the first lookup
    // and stops at the second.
    store->AddTexture(98, Obj(texture), nullptr, nullptr, false);
    store->UploadSparseTextureTile(98, 0, 0, 0, tile.data(), tile.size(), 512);
    EXPECT_TRUE(Logged("Could not find tile pool for D3D11 sparse texture"));
    store->RemoveTexture(98);
    // RemoveTexture only drops the record here; the test made the texture and releases it itself.
    api.Release(Obj(texture));

    Create();
    // Each row has one fault and should stop at a different check or branch. In the last, level 2
    // is 1024 >> 2 = 256 rows and needs 256 x 2048 bytes, while 4096 bytes hold 2.
    const struct
    {
        size_t bytes;
        int pitch;
        int mip;
    } damaged[] = {
        {1000, 512, 0},         // smaller than a 64 KB tile
        {tile.size(), 0, 0},    // no row pitch
        {100, 512, 0},          // less than a row
        {tile.size(), 512, 9},  // past the texture's levels
        {tile.size(), 512, -1}, // no such level
        {4096, 2048, 2},        // a packed mip of 256 rows given 2
    };
    for (const auto& d : damaged)
        store->UploadSparseTextureTile(kId, 1, 1, d.mip, tile.data(), d.bytes, d.pitch);
    // Both write paths must stay unused, since the table has tiled and packed levels.
    EXPECT_TRUE(api.tileUpdates.empty());
    EXPECT_TRUE(api.updates.empty());
    const std::string& text = console.Text();
    // The two levels out of range are refused without a message, so only three texts are looked
    // for.
    EXPECT_NE(text.find("is smaller than a tile"), std::string::npos) << text;
    EXPECT_NE(text.find("is smaller than the mip"), std::string::npos) << text;
    EXPECT_NE(text.find("is not a tile"), std::string::npos) << text;

    // Sizes that are no texture make none.
    store->CreateSparseTexture(40, 0, 64, kTexFormatRGBA32, 1, 0, tileWidth, tileHeight);
    EXPECT_EQ(tileWidth, 1);
    // A 64 x 64 texture has 7 levels, from 64 down to 1, so 9 are refused.
    store->CreateSparseTexture(41, 64, 64, kTexFormatRGBA32, 9, 0, tileWidth, tileHeight);
    EXPECT_EQ(tileWidth, 1);
    EXPECT_EQ(store->FindTilePool(41), nullptr);
}

TEST_F(D3D11TilePoolTest, AFailedTextureGivesTileSizeOneAndNoPool)
{
    ConsoleCapture console;
    // Makes the next texture creation fail, so CreateTilePool gets a null texture and returns
    // before it asks for the tiling.
    api.failTextures = 1;
    Create();
    EXPECT_EQ(tileWidth, 1);
    EXPECT_EQ(tileHeight, 1);
    EXPECT_EQ(store->FindTilePool(kId), nullptr);
    // 28 is the DXGI number of R8G8B8A8_UNORM, the linear format chosen for RGBA32.
    EXPECT_NE(console.Text().find("d3d11: failed to create sparse texture id=21 w=1024 h=1024 mips=4 d3dfmt=28"),
              std::string::npos);
}
} // namespace d3d11_tile_pools_tests
