#include "Runtime/GfxDevice/OpenGL/GLES/TexturesGLES.h"

#include "Runtime/GfxDevice/OpenGL/CompressedTextures/CompressedTextureUpload.h"
#include "Runtime/GfxDevice/OpenGL/CompressedTextures/MobileTextureFixturesForTests.h"
#include "Runtime/GfxDevice/OpenGL/GLES/DeviceGLESForTests.h"
#include "Runtime/Textures/TextureFormat.h"
#include "Tests/Support/LogCapture.h"

#include <algorithm>
#include <string>
#include <vector>

namespace
{
using MobileTexturesGLESTest = DeviceGLESTest;

TEST_F(MobileTexturesGLESTest, EachMobileFamilyIsDecodedIntoEveryLevel)
{
    SKIP_WITHOUT_GL();
    ASSERT_NE(MakeDevice(kGfxLevelCore45), nullptr);
    GLFunctionsGLES& gl = m_Device->GetFunctions();
    auto getTexImage = GLEntry<void (*)(GLenum, GLint, GLenum, GLenum, void*)>("glGetTexImage");
    ASSERT_NE(getTexImage, nullptr);
    TextureID id = 700;
    for (const auto& f : kMobileTextureFamiliesForTests)
    {
        ++id;
        const std::vector<uint8_t> chain = MobileTextureChainForTests(f.format, f.width, f.height, f.mips);
        ASSERT_FALSE(chain.empty()) << f.what;
        LogCapture log;
        m_Device->UploadTexture2D(id, kTexDim2D, chain.data(), chain.size(), f.width, f.height, f.format, f.mips, 0, 0,
                                  0);
        EXPECT_EQ(log.Count(), 0u) << f.what << ": " << (log.Count() ? log.Entries()[0].text : "");
        const GLTextureRecord* record = FindTextureRecordGLES(id);
        ASSERT_NE(record, nullptr) << f.what;
        gl.SetActiveTextureUnit(0);
        gl.BindTexture(record->name, kTexDim2D);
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
            getTexImage(GL_TEXTURE_2D, level, GL_RGBA, GL_UNSIGNED_BYTE, back.data());
            EXPECT_EQ(back, expected) << f.what << " level " << level;
            offset += size_t(CalculateImageSize(w, h, TextureFormat(f.format)));
        }
        EXPECT_EQ(gl.glGetError(), GLenum(GL_NO_ERROR)) << f.what;
        m_Device->DeleteTexture(id);
    }
}

TEST_F(MobileTexturesGLESTest, APVRTCLevelOfNoPowerOfTwoStopsTheUploadWithTheReason)
{
    SKIP_WITHOUT_GL();
    ASSERT_NE(MakeDevice(kGfxLevelCore45), nullptr);
    // 12 x 12 4-bit PVRTC: the format's size rule gives 72 bytes, but its
    // blocks have no Morton order.
    std::vector<uint8_t> data(size_t(CalculateImageSize(12, 12, kTexFormatPVRTC_RGBA4)), 0x33);
    LogCapture log;
    m_Device->UploadTexture2D(720, kTexDim2D, data.data(), data.size(), 12, 12, kTexFormatPVRTC_RGBA4, 1, 0, 0, 0);
    EXPECT_TRUE(log.Contains("Texture upload stopped: a 12x12 level of texture format 33 is not a power of two"));
    m_Device->DeleteTexture(720);
}
} // namespace
