/*
 * Exercises sparse textures against a recording test device whose tiles are 256 by 256. The
 * fixture switches sparse support and every format on, so a refusal comes from the rule under
 * test, and the tests judge the outcome by return values, logged messages and the number of upload
 * calls that reached the device.
 */
#include "Runtime/Textures/SparseTexture.h"

#include "Runtime/Textures/TextureDeviceForTests.h"
#include "Tests/Support/LogCapture.h"

#include <vector>

namespace
{
class SparseTextureTest : public TextureDeviceTest
{
protected:
    void SetUp() override
    {
        TextureDeviceTest::SetUp();
        GetGraphicsCaps().hasSparseTextures = 1;
        for (bool& supported : GetGraphicsCaps().supportsTextureFormat)
            supported = true;
        Device().SetSparseTileSize(256, 256);
    }
    void TearDown() override
    {
        TextureDeviceTest::TearDown();
        // The capabilities are global, so support is switched off again for tests that follow.
        GetGraphicsCaps().hasSparseTextures = 0;
    }
};
} // namespace

TEST_F(SparseTextureTest, TileIndicesFollowTheLevelZeroSize)
{
    SparseTexture* texture = Make<SparseTexture>();
    ASSERT_TRUE(texture->InitTexture(1000, 1000, kTexFormatRGBA32, -1, true));
    EXPECT_EQ(texture->CountMipmaps(), 10);
    for (int mip = 0; mip < texture->CountMipmaps(); ++mip)
    {
        // With 1000 pixels and 256-pixel tiles there are 4 tiles each way, so 3 is the last index.
        // It stays valid at level 9, which is a single pixel.
        EXPECT_TRUE(texture->TileUploadErrorCheck(3, 3, mip)) << mip;
        // A fresh capture for each level keeps a message from an earlier level from satisfying the
        // check.
        LogCapture log;
        EXPECT_FALSE(texture->TileUploadErrorCheck(4, 0, mip));
        EXPECT_TRUE(log.Contains("Invalid tile X index for sparse texture tile upload"));
        EXPECT_FALSE(texture->TileUploadErrorCheck(0, 4, mip));
        EXPECT_TRUE(log.Contains("Invalid tile Y index for sparse texture tile upload"));
    }
    LogCapture log;
    // Ten levels are numbered 0 to 9, so 10 is the first one outside.
    EXPECT_FALSE(texture->TileUploadErrorCheck(0, 0, 10));
    EXPECT_TRUE(log.Contains("Invalid mip level for sparse texture tile upload"));
}

TEST_F(SparseTextureTest, ASmallLevelNeedsOnlyItsOwnPixels)
{
    SparseTexture* texture = Make<SparseTexture>();
    ASSERT_TRUE(texture->InitTexture(1024, 1024, kTexFormatRGBA32, -1, true));
    int width = 0, height = 0;
    texture->GetUploadTileSize(4, width, height);
    EXPECT_EQ(width, 64);
    EXPECT_EQ(height, 64);
    std::vector<ColorRGBA32> colors(64 * 64);
    LogCapture log;
    Device().ClearCalls();
    texture->UploadTileColor32(0, 0, 4, colors.data(), int(colors.size()));
    EXPECT_EQ(Device().CountCalls("UploadSparseTextureTile"), 1);
    // One row short: 64 x 63 = 4032 colours where 4096 are needed. The call count must stay at 1,
    // which shows that nothing was sent.
    texture->UploadTileColor32(0, 0, 4, colors.data(), 64 * 63);
    EXPECT_TRUE(log.Contains("Not enough data passed for sparse texture tile upload"));
    EXPECT_EQ(Device().CountCalls("UploadSparseTextureTile"), 1);
}

TEST_F(SparseTextureTest, ColourDataIsRefusedForCompressedFormats)
{
    SparseTexture* texture = Make<SparseTexture>();
    ASSERT_TRUE(texture->InitTexture(512, 512, kTexFormatDXT1, 1, true));
    // A full tile of colours, so the refusal can only be due to the format and not to the amount
    // of data.
    std::vector<ColorRGBA32> colors(256 * 256);
    LogCapture log;
    texture->UploadTileColor32(0, 0, 0, colors.data(), int(colors.size()));
    EXPECT_TRUE(log.Contains("Can't upload color data into a compressed sparse texture"));
}

TEST_F(SparseTextureTest, MipCountsAreClamped)
{
    // Requested count, then the expected one. A 256-pixel texture has 9 levels (256 down to 1),
    // the upper limit.
    const int cases[][2] = {{-1, 9}, {0, 1}, {-5, 1}, {3, 3}, {40, 9}};
    for (const auto& c : cases)
    {
        SparseTexture* texture = Make<SparseTexture>();
        ASSERT_TRUE(texture->InitTexture(256, 256, kTexFormatRGBA32, c[0], false));
        EXPECT_EQ(texture->CountMipmaps(), c[1]) << c[0];
    }
}

TEST_F(SparseTextureTest, AnUninitialisedTextureTakesNoTiles)
{
    SparseTexture* texture = Make<SparseTexture>();
    EXPECT_FALSE(texture->IsInitialized());
    LogCapture log;
    // Even dropping a tile with null data is refused before initialisation.
    texture->UploadTile(0, 0, 0, nullptr, 0);
    EXPECT_TRUE(log.Contains("Uploading sparse texture tile before the texture is initialized!"));
    GetGraphicsCaps().hasSparseTextures = 0;
    EXPECT_FALSE(texture->InitTexture(256, 256, kTexFormatRGBA32, 1, true));
    EXPECT_TRUE(log.Contains("Sparse textures are not supported"));
}
