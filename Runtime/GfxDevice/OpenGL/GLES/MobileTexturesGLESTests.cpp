/*
 * Uploads block-compressed mobile textures to a desktop GL 4.5 device and compares what GL holds
 * with a separate decode of the same bytes. The second test covers an upload that has to stop and
 * log why.
 */
#include "Runtime/GfxDevice/OpenGL/GLES/TexturesGLES.h"

#include "Runtime/GfxDevice/OpenGL/CompressedTextures/CompressedTextureUpload.h"
#include "Runtime/GfxDevice/OpenGL/CompressedTextures/DecodedLevelsForTests.h"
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
        // A new id for each family, so no record from an earlier format is reused.
        ++id;
        const std::vector<uint8_t> chain = MobileTextureChainForTests(f.format, f.width, f.height, f.mips);
        ASSERT_FALSE(chain.empty()) << f.what;
        LogCapture log;
        m_Device->UploadTexture2D(id, kTexDim2D, chain.data(), chain.size(), f.width, f.height, f.format, f.mips, 0, 0,
                                  0);
        // Any message during the upload counts as a failure, even if the texels turn out right.
        EXPECT_EQ(log.Count(), 0u) << f.what << ": " << (log.Count() ? log.Entries()[0].text : "");
        const GLTextureRecord* record = FindTextureRecordGLES(id);
        ASSERT_NE(record, nullptr) << f.what;
        gl.SetActiveTextureUnit(0);
        // Bound through the device's own table so that its binding records stay true;
        // glGetTexImage then reads from the active unit.
        gl.BindTexture(record->name, kTexDim2D);
        const std::vector<DecodedLevelForTests> levels =
            DecodeLevelsForTests(f.format, f.width, f.height, f.mips, chain);
        for (int level = 0; level < f.mips; ++level)
        {
            const DecodedLevelForTests& expected = levels[size_t(level)];
            // Filled with 0xEE so that a level GL does not write shows up as a mismatch. RGBA rows
            // are always a multiple of 4 bytes, so the default pack alignment adds no padding.
            std::vector<uint8_t> back(size_t(expected.width) * size_t(expected.height) * 4, 0xEE);
            getTexImage(GL_TEXTURE_2D, level, GL_RGBA, GL_UNSIGNED_BYTE, back.data());
            EXPECT_EQ(back, expected.rgba) << f.what << " level " << level;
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
