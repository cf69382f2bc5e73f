// The solver's output objects and the engine textures that hold GI output.

#include "Runtime/GI/Enlighten/GITextures.h"

#include "Runtime/Objects/ProducedObjectsForTests.h"
#include "Runtime/Textures/Cubemap.h"
#include "Runtime/Textures/Texture2D.h"
#include "Runtime/Textures/TextureFormat.h"
#include "Tests/Support/LogCapture.h"

#include <gtest/gtest.h>

namespace GITexturesTests
{
TEST(GIGpuTextureUpdater, AnswersItsCodeAndTheAtlasRowPitch)
{
    uint8_t atlas[64 * 4] = {};
    // The texels start at row 2, column 2 of an 8 x 8 RGBA32 atlas: 2 * 32 + 2 * 4 = 72 bytes in.
    // The pitch is the atlas's 32 bytes, not the 8 bytes of the 2 x 2 rectangle, so that stepping
    // a row lands in the right place.
    QueltGPUTextureUpdater* updater = CreateGIGpuTextureUpdater(3, 8 * 4, atlas + 2 * 32 + 8, 2, 2, 1, 5, 1);
    ASSERT_NE(updater, nullptr);
    EXPECT_TRUE(updater->HasCode(3));
    EXPECT_FALSE(updater->HasCode(4));
    EXPECT_EQ(updater->GetRowPitch(), 32);
    // The argument is ignored: 7 gives the same pointer as another index would.
    EXPECT_EQ(updater->GetTexelPointer(7), atlas + 72);
    EXPECT_EQ(updater->GetWidth(), 2);
    EXPECT_EQ(updater->GetOutputType(), 1);
    QueltGPUTexture* texture = CreateGIGpuTexture(updater);
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(texture->GetUpdater(), updater);
    // Releases its updater too.
    texture->Release();
}

TEST(GIGpuTextureUpdater, NoMemoryMakesNoOutput)
{
    EXPECT_EQ(CreateGIGpuTextureUpdater(3, 32, nullptr, 2, 2, 0, 5, 0), nullptr);
    EXPECT_EQ(CreateGIGpuTexture(nullptr), nullptr);
}

// The tests above use plain memory; those below produce engine objects and so need this base.
class GITextureObjects : public ProducedObjectsTestBase
{
};

TEST_F(GITextureObjects, TheDynamicCubemapRequestAnswersNullAndLeavesNoCubemap)
{
    // Counting the cubemaps before and after shows that the one made for the request was
    // destroyed, which the null answer alone would not tell.
    dynamic_array<Object*> before(kMemTempAlloc), after(kMemTempAlloc);
    Object::FindObjectsOfType(ClassID(Cubemap), before, false);
    GITextureFactory factory;
    {
        // The inner scope ends this capture before the second one starts.
        LogCapture log;
        EXPECT_EQ(factory.CreateDynamicCubemap(16), nullptr);
        EXPECT_EQ(log.Count(), 0u);
    }
    Object::FindObjectsOfType(ClassID(Cubemap), after, false);
    EXPECT_EQ(after.size(), before.size());
    // A size no cubemap can have is reported.
    LogCapture log;
    // Twelve is not a power of two, so CreateGICubemap refuses it and the factory logs.
    EXPECT_EQ(factory.CreateDynamicCubemap(12), nullptr);
    EXPECT_TRUE(log.Contains("Error allocating texture for dynamic cubemap."));
}

TEST_F(GITextureObjects, GICubemapsHaveSixZeroedFacesAndTheirMipChain)
{
    const struct
    {
        bool mipMaps;
        // A full chain from 16 is 16, 8, 4, 2 and 1: five levels.
        int mipCount;
    } cases[] = {{true, 5}, {false, 1}};
    for (const auto& c : cases)
    {
        Cubemap* cubemap = CreateGICubemap(16, kTexFormatRGBA32, 2, c.mipMaps);
        ASSERT_NE(cubemap, nullptr);
        // Recorded before the checks that follow, because a failing ASSERT leaves the test at
        // once.
        m_Objects.push_back(cubemap);
        EXPECT_EQ(cubemap->GetImageCount(), 6);
        EXPECT_EQ(cubemap->CountMipmaps(), c.mipCount);
        EXPECT_EQ(cubemap->GetDataWidth(), 16);
        EXPECT_EQ(cubemap->GetFilterMode(), 2);
        EXPECT_EQ(cubemap->GetUsageMode(), 2);
        // The number behind kHideAndDontSave, written out so that a change to the constant's value
        // shows up.
        EXPECT_EQ(cubemap->GetHideFlags(), 61);
        EXPECT_STREQ(cubemap->GetName(), "Quelt GI cubemap");
        for (int face = 0; face < 6; ++face)
        {
            const uint8_t* pixels = cubemap->GetImageData(face);
            ASSERT_NE(pixels, nullptr);
            for (int i = 0; i < cubemap->GetRawImageDataSize(); ++i)
                ASSERT_EQ(pixels[i], 0) << face << " " << i;
        }
    }
    EXPECT_EQ(CreateGICubemap(0, kTexFormatRGBA32, 2, true), nullptr);
    // 8192 is a power of two, so only the upper limit of 4096 can refuse it.
    EXPECT_EQ(CreateGICubemap(8192, kTexFormatRGBA32, 2, true), nullptr);
}

TEST_F(GITextureObjects, AtlasTexturesAreZeroedReadableHiddenAndClamped)
{
    // Width and height differ so that swapping them would fail the checks below.
    Texture2D* texture = CreateGIAtlasTexture(4, 2, kTexFormatRGBA32, 2, "Quelt GI SystemTex RGBM");
    ASSERT_NE(texture, nullptr);
    m_Objects.push_back(texture);
    EXPECT_EQ(texture->GetDataWidth(), 4);
    EXPECT_EQ(texture->GetDataHeight(), 2);
    EXPECT_EQ(texture->GetUsageMode(), 2);
    EXPECT_EQ(texture->GetHideFlags(), 61);
    EXPECT_EQ(texture->GetWrapMode(), 1) << "a system at the atlas's edge reads its own texels there";
    EXPECT_STREQ(texture->GetName(), "Quelt GI SystemTex RGBM");
    ASSERT_NE(texture->GetImageData(0), nullptr);
    // 4 x 2 texels of 4 bytes make 32 bytes.
    for (int i = 0; i < 4 * 2 * 4; ++i)
        EXPECT_EQ(texture->GetImageData(0)[i], 0);
    EXPECT_EQ(CreateGIAtlasTexture(0, 2, kTexFormatRGBA32, 2, "none"), nullptr);
    // Beyond the limit of 16384 a side.
    EXPECT_EQ(CreateGIAtlasTexture(100000, 2, kTexFormatRGBA32, 2, "none"), nullptr);
}
} // namespace GITexturesTests
