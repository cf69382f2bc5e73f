// The solver's output objects and the engine textures that hold GI output.

#include "Runtime/GI/Enlighten/GITextures.h"

#include "Runtime/Objects/ProducedObjectsForTests.h"
#include "Runtime/Textures/Cubemap.h"
#include "Runtime/Textures/Texture2D.h"
#include "Runtime/Textures/TextureFormat.h"

#include <gtest/gtest.h>

namespace GITexturesTests
{
TEST(GIGpuTextureUpdater, AnswersItsCodeAndTheAtlasRowPitch)
{
    uint8_t atlas[64 * 4] = {};
    QueltGPUTextureUpdater* updater = CreateGIGpuTextureUpdater(3, 8 * 4, atlas + 2 * 32 + 8, 2, 2, 1, 5, 1);
    ASSERT_NE(updater, nullptr);
    EXPECT_TRUE(updater->HasCode(3));
    EXPECT_FALSE(updater->HasCode(4));
    EXPECT_EQ(updater->GetRowPitch(), 32);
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

class GITextureObjects : public ProducedObjectsTestBase
{
};

TEST_F(GITextureObjects, TheDynamicCubemapRequestMakesNothing)
{
    dynamic_array<Object*> before(kMemTempAlloc), after(kMemTempAlloc);
    Object::FindObjectsOfType(ClassID(Cubemap), before, false);
    GITextureFactory factory;
    EXPECT_EQ(factory.CreateDynamicCubemap(16), nullptr);
    Object::FindObjectsOfType(ClassID(Cubemap), after, false);
    EXPECT_EQ(after.size(), before.size());
}

TEST_F(GITextureObjects, AtlasTexturesAreZeroedReadableAndHidden)
{
    Texture2D* texture = CreateGIAtlasTexture(4, 2, kTexFormatRGBA32, 2, "Quelt GI SystemTex RGBM");
    ASSERT_NE(texture, nullptr);
    m_Objects.push_back(texture);
    EXPECT_EQ(texture->GetDataWidth(), 4);
    EXPECT_EQ(texture->GetDataHeight(), 2);
    EXPECT_EQ(texture->GetUsageMode(), 2);
    EXPECT_EQ(texture->GetHideFlags(), 61);
    EXPECT_STREQ(texture->GetName(), "Quelt GI SystemTex RGBM");
    ASSERT_NE(texture->GetImageData(0), nullptr);
    for (int i = 0; i < 4 * 2 * 4; ++i)
        EXPECT_EQ(texture->GetImageData(0)[i], 0);
    EXPECT_EQ(CreateGIAtlasTexture(0, 2, kTexFormatRGBA32, 2, "none"), nullptr);
    EXPECT_EQ(CreateGIAtlasTexture(100000, 2, kTexFormatRGBA32, 2, "none"), nullptr);
}
} // namespace GITexturesTests
