#include <GL/glew.h>

#include "Runtime/GfxDevice/OpenGL/CompressedTextures/CompressedTextureUpload.h"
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
        if (m_Made)
        {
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
        size_t offset = 0;
        for (int level = 0; level < f.mips; ++level)
        {
            const int w = std::max(1, f.width >> level), h = std::max(1, f.height >> level);
            std::vector<uint8_t> decoded;
            int rowBytes = 0;
            ASSERT_TRUE(DecompressTextureImageForUpload(w, h, f.format, chain.data() + offset, chain.size() - offset,
                                                        decoded, rowBytes, 0))
                << f.what << " level " << level;
            std::vector<uint8_t> expected;
            for (int y = 0; y < h; ++y)
                expected.insert(expected.end(), decoded.begin() + ptrdiff_t(y) * std::max(w, 4) * 4,
                                decoded.begin() + ptrdiff_t(y) * std::max(w, 4) * 4 + ptrdiff_t(w) * 4);
            std::vector<uint8_t> back(size_t(w) * h * 4, 0xEE);
            glGetTexImage(GL_TEXTURE_2D, level, GL_RGBA, GL_UNSIGNED_BYTE, back.data());
            EXPECT_EQ(back, expected) << f.what << " level " << level;
            offset += size_t(CalculateImageSize(w, h, TextureFormat(f.format)));
        }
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
    EXPECT_FALSE(UploadTexture2DGL(record, data.data(), data.size(), 12, 12, kTexFormatPVRTC_RGBA4, 1, 0, 0, 0));
    EXPECT_TRUE(log.Contains("GL: texture data could not be decompressed: a 12x12 level of texture format 33 is not a "
                             "power of two"));
}
} // namespace mobile_textures_gl_tests
