/*
 * Uploads textures in mobile compressed formats through the legacy device and reads them back from
 * GL as plain RGBA bytes. The first test compares each level with what the test decoder makes of
 * the same chain; the second checks that a refused level fails the upload and logs why. The
 * fixture creates the texture id map that the records need, and removes records and map again
 * before the context's teardown.
 */
#include <GL/glew.h>

#include "Runtime/GfxDevice/OpenGL/CompressedTextures/CompressedTextureUpload.h"
#include "Runtime/GfxDevice/OpenGL/CompressedTextures/DecodedLevelsForTests.h"
#include "Runtime/GfxDevice/OpenGL/CompressedTextures/MobileTextureFixturesForTests.h"
#include "Runtime/GfxDevice/OpenGL/Legacy/LegacyContextGLForTests.h"
#include "Runtime/GfxDevice/OpenGL/Legacy/TexturesGL.h"
#include "Runtime/GfxDevice/TextureIdMap.h"
#include "Runtime/Textures/TextureFormat.h"
#include "Tests/Support/LogCapture.h"

#include <algorithm>
#include <string>
#include <vector>

namespace mobile_textures_gl_tests
{
class MobileTexturesGLTest : public ContextGLTest
{
protected:
    void SetUp() override
    {
        ContextGLTest::SetUp();
        if (!WGLIsAvailableForTests())
            return;
        ASSERT_NO_FATAL_FAILURE(StartLegacyContextGL(GetGraphicsCaps()));
        CreateTextureIdMap();
        m_Made = true;
    }
    void TearDown() override
    {
        // Set only at the end of SetUp, so a skipped or failed start does not tear down a map that
        // was never made.
        if (m_Made)
        {
            // Covers the ids the tests use, counted up from 1 by the first and fixed at 8 by the
            // second. The records go before the map; a new test with a higher id has to raise this
            // bound.
            for (TextureID id = 1; id <= 8; ++id)
                if (FindTextureRecordGL(id) != nullptr)
                    DeleteTextureRecordGL(id);
            DestroyTextureIdMap();
        }
        ContextGLTest::TearDown();
    }
    bool m_Made = false;
};

TEST_F(MobileTexturesGLTest, EachMobileFamilyIsDecodedIntoEveryLevel)
{
    SKIP_WITHOUT_GL();
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    TextureID id = 0;
    for (const auto& f : kMobileTextureFamiliesForTests)
    {
        ++id;
        const std::vector<uint8_t> chain = MobileTextureChainForTests(f.format, f.width, f.height, f.mips);
        ASSERT_FALSE(chain.empty()) << f.what;
        TextureRecordGL& record = GetOrCreateTextureRecordGL(id, 2);
        ASSERT_TRUE(UploadTexture2DGL(record, chain.data(), chain.size(), f.width, f.height, f.format, f.mips, 0, 0, 0))
            << f.what;
        const std::vector<DecodedLevelForTests> levels =
            DecodeLevelsForTests(f.format, f.width, f.height, f.mips, chain);
        for (int level = 0; level < f.mips; ++level)
        {
            const DecodedLevelForTests& expected = levels[size_t(level)];
            // The 0xEE filling makes a level that GL never wrote show up as a mismatch.
            std::vector<uint8_t> back(size_t(expected.width) * size_t(expected.height) * 4, 0xEE);
            glGetTexImage(GL_TEXTURE_2D, level, GL_RGBA, GL_UNSIGNED_BYTE, back.data());
            EXPECT_EQ(back, expected.rgba) << f.what << " level " << level;
        }
        // GL keeps an error until it is asked for, so this one check covers the family's upload
        // and all its read-backs.
        EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR)) << f.what;
    }
}

TEST_F(MobileTexturesGLTest, ALevelTheDecoderRefusesStopsTheUploadWithTheReason)
{
    SKIP_WITHOUT_GL();
    // 12 x 12 4-bit PVRTC: the format's size rule gives 72 bytes, but its
    // blocks have no Morton order.
    std::vector<uint8_t> data(size_t(CalculateImageSize(12, 12, kTexFormatPVRTC_RGBA4)), 0x33);
    TextureRecordGL& record = GetOrCreateTextureRecordGL(TextureID(8), 2);
    LogCapture log;
    // The data has exactly the expected size, so the refusal comes from the level's shape and not
    // from a short buffer.
    EXPECT_FALSE(UploadTexture2DGL(record, data.data(), data.size(), 12, 12, kTexFormatPVRTC_RGBA4, 1, 0, 0, 0));
    EXPECT_TRUE(log.Contains("GL: texture data could not be decompressed: a 12x12 level of texture format 33 is not a "
                             "power of two"));
}
} // namespace mobile_textures_gl_tests
