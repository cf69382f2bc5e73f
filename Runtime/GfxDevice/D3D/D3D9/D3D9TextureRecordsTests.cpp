/*
 * Checks that the pool hands out, takes back and refuses records, and checks the test for whether
 * an upload can reuse a texture. The pool tests watch the block and free counts while records move
 * between two blocks. No Direct3D device is needed: the texture pointers are made-up non-null
 * values that the tests never dereference.
 */
#include "Runtime/GfxDevice/D3D/D3D9/D3D9TextureRecords.h"

#include "Tests/Support/LogCapture.h"

#include <gtest/gtest.h>

#include <set>
#include <vector>

namespace
{
TEST(D3D9TextureRecordsTest, RecordsComeFromBlocksOf255AndAreReused)
{
    TextureRecordPoolD3D9 pool;
    std::vector<TextureRecordD3D9*> records;
    for (int i = 0; i < 255; ++i)
        records.push_back(pool.Allocate());
    EXPECT_EQ(pool.GetBlockCount(), 1u);
    EXPECT_EQ(pool.GetFreeCount(), 0u);
    // The 256th opens a second block.
    records.push_back(pool.Allocate());
    EXPECT_EQ(pool.GetBlockCount(), 2u);
    EXPECT_EQ(pool.GetFreeCount(), 254u);
    EXPECT_EQ(std::set<TextureRecordD3D9*>(records.begin(), records.end()).size(), records.size());

    // A new record starts clamped, by point, anisotropy 1, sRGB off.
    records[7]->texture = reinterpret_cast<IDirect3DBaseTexture9*>(records[7]);
    records[7]->sampler.maxAnisotropy = 8;
    records[7]->sampler.sRGB = true;
    TextureRecordD3D9* freed = records[7];
    pool.Free(freed);
    // The block that served last (the second) has room: it serves again.
    TextureRecordD3D9* fromSecond = pool.Allocate();
    // The second block had 254 free records; this takes one, so the 253 allocations below leave it
    // full.
    EXPECT_NE(fromSecond, freed);
    // Once it is full the first block with room gives back the freed record.
    for (int i = 0; i < 253; ++i)
        pool.Allocate();
    TextureRecordD3D9* again = pool.Allocate();
    EXPECT_EQ(again, freed);
    EXPECT_EQ(again->texture, nullptr);
    EXPECT_EQ(again->sampler.address, D3DTADDRESS_CLAMP);
    EXPECT_EQ(again->sampler.minFilter, D3DTEXF_POINT);
    EXPECT_EQ(again->sampler.magFilter, D3DTEXF_POINT);
    EXPECT_EQ(again->sampler.maxAnisotropy, 1);
    EXPECT_FALSE(again->sampler.sRGB);
    EXPECT_EQ(pool.GetBlockCount(), 2u);
    EXPECT_EQ(pool.GetFreeCount(), 0u);

    // Freed records of several blocks go back to their own blocks.
    pool.Free(records[0]);
    pool.Free(records[255]);
    pool.Free(records[1]);
    EXPECT_EQ(pool.GetFreeCount(), 3u);
    EXPECT_EQ(pool.GetBlockCount(), 2u);
}

TEST(D3D9TextureRecordsTest, AnUploadOfAnotherShapeNeedsANewTexture)
{
    TextureRecordD3D9 record;
    // A default record has no texture, which alone calls for a new one.
    EXPECT_TRUE(D3D9TextureNeedsRecreate(record, 4, 4, 1, D3DFMT_A8R8G8B8, 3));
    record.texture = reinterpret_cast<IDirect3DBaseTexture9*>(&record);
    record.width = record.height = 4;
    record.depth = 1;
    record.format = D3DFMT_A8R8G8B8;
    record.levels = 3;
    // The first row repeats the record's shape; each later row changes one thing only: width,
    // height, depth, format or level count.
    const struct
    {
        int width, height, depth;
        D3DFORMAT format;
        int levels;
        bool recreate;
    } cases[] = {{4, 4, 1, D3DFMT_A8R8G8B8, 3, false}, {8, 4, 1, D3DFMT_A8R8G8B8, 3, true},
                 {4, 2, 1, D3DFMT_A8R8G8B8, 3, true},  {4, 4, 2, D3DFMT_A8R8G8B8, 3, true},
                 {4, 4, 1, D3DFMT_DXT5, 3, true},      {4, 4, 1, D3DFMT_A8R8G8B8, 1, true}};
    for (const auto& c : cases)
        EXPECT_EQ(D3D9TextureNeedsRecreate(record, c.width, c.height, c.depth, c.format, c.levels), c.recreate)
            << c.width << "x" << c.height << "x" << c.depth << " " << c.format << " " << c.levels;
}

TEST(D3D9TextureRecordsTest, ARecordOfNoBlockIsRefused)
{
    TextureRecordPoolD3D9 pool;
    TextureRecordD3D9* record = pool.Allocate();
    TextureRecordD3D9 outside;
    LogCapture log;
    pool.Free(&outside);
    // One byte into a real record lies inside the block but on no record's start, so a plain
    // address range test would not refuse it.
    pool.Free(reinterpret_cast<TextureRecordD3D9*>(reinterpret_cast<char*>(record) + 1));
    EXPECT_EQ(log.Count(), 2u);
    EXPECT_EQ(pool.GetFreeCount(), 254u);
    // Null changes no count: the step from 254 to 255 comes from the record freed after it.
    pool.Free(nullptr);
    pool.Free(record);
    EXPECT_EQ(pool.GetFreeCount(), 255u);
}
} // namespace
