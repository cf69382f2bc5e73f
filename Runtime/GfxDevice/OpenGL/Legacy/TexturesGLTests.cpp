#include <GL/glew.h>

#include "Runtime/GfxDevice/OpenGL/Legacy/LegacyContextGLForTests.h"
#include "Runtime/GfxDevice/OpenGL/Legacy/CapsGL.h"
#include "Runtime/GfxDevice/OpenGL/Legacy/EntryPointsGL.h"
#include "Runtime/GfxDevice/OpenGL/Legacy/TexturesGL.h"
#include "Runtime/GfxDevice/TextureIdMap.h"
#include "Runtime/Textures/TextureFormat.h"
#include "Tests/Support/LogCapture.h"

#include <string>
#include <vector>

namespace textures_gl_tests
{
struct CompressedCalls
{
    std::vector<std::string> calls;
    PFNGLCOMPRESSEDTEXIMAGE2DPROC image = nullptr;
    PFNGLCOMPRESSEDTEXSUBIMAGE2DPROC subImage = nullptr;
};
CompressedCalls gCompressed;

void GLAPIENTRY RecordImage(GLenum target, GLint level, GLenum internal, GLsizei w, GLsizei h, GLint border,
                            GLsizei size, const void* data)
{
    gCompressed.calls.push_back("image " + std::to_string(level) + " " + std::to_string(w));
    gCompressed.image(target, level, internal, w, h, border, size, data);
}
void GLAPIENTRY RecordSubImage(GLenum target, GLint level, GLint x, GLint y, GLsizei w, GLsizei h, GLenum format,
                               GLsizei size, const void* data)
{
    gCompressed.calls.push_back("sub " + std::to_string(level) + " " + std::to_string(w));
    gCompressed.subImage(target, level, x, y, w, h, format, size, data);
}

class TexturesGLTest : public ContextGLTest
{
protected:
    void SetUp() override
    {
        ContextGLTest::SetUp();
        if (!WGLIsAvailableForTests())
            return;
        ASSERT_NO_FATAL_FAILURE(StartLegacyContextGL(GetGraphicsCaps()));
        CreateTextureIdMap();
        gCompressed = CompressedCalls();
        gCompressed.image = __glewCompressedTexImage2D;
        gCompressed.subImage = __glewCompressedTexSubImage2D;
        __glewCompressedTexImage2D = &RecordImage;
        __glewCompressedTexSubImage2D = &RecordSubImage;
    }
    void TearDown() override
    {
        if (gCompressed.image != nullptr)
        {
            __glewCompressedTexImage2D = gCompressed.image;
            __glewCompressedTexSubImage2D = gCompressed.subImage;
            DeleteTextureRecordGL(TextureID(7));
            DestroyTextureIdMap();
        }
        ContextGLTest::TearDown();
    }
};

TEST_F(TexturesGLTest, ReuploadedDXT5RespecifiesOnlyLevelsBelowOneBlock)
{
    SKIP_WITHOUT_GL();
    if (!GetGraphicsCaps().hasDXTCompression)
        GTEST_SKIP() << "the driver takes no DXT textures";
    const int64_t bytes = CalculateMipChainSize(64, 64, kTexFormatDXT5, 7);
    std::vector<uint8_t> data(size_t(bytes), 0x11);
    TextureRecordGL& record = GetOrCreateTextureRecordGL(TextureID(7), 2);
    ASSERT_TRUE(UploadTexture2DGL(record, data.data(), data.size(), 64, 64, kTexFormatDXT5, 7, 0, 0, 0));
    // A new texture has all its storage specified.
    EXPECT_EQ(gCompressed.calls.size(), 7u);
    EXPECT_EQ(gCompressed.calls.front(), "image 0 64");
    gCompressed.calls.clear();
    ASSERT_TRUE(UploadTexture2DGL(record, data.data(), data.size(), 64, 64, kTexFormatDXT5, 7, 0, 0, 0));
    const std::vector<std::string> expected = {"sub 0 64", "sub 1 32",  "sub 2 16", "sub 3 8",
                                               "sub 4 4",  "image 5 2", "image 6 1"};
    EXPECT_EQ(gCompressed.calls, expected);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));

    // In colour space 2 the same data is decoded and goes up as sRGB RGBA.
    gCompressed.calls.clear();
    ASSERT_TRUE(UploadTexture2DGL(record, data.data(), data.size(), 64, 64, kTexFormatDXT5, 7, 0, 0, 2));
    EXPECT_TRUE(gCompressed.calls.empty());
    GLint internal = 0;
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_INTERNAL_FORMAT, &internal);
    EXPECT_EQ(internal, GL_SRGB8_ALPHA8);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(TexturesGLTest, DataShorterThanItsMipsIsRefused)
{
    SKIP_WITHOUT_GL();
    TextureRecordGL& record = GetOrCreateTextureRecordGL(TextureID(7), 2);
    const int64_t full = CalculateMipChainSize(16, 16, kTexFormatRGBA32, 5);
    std::vector<uint8_t> data(size_t(full), 0x7F);
    const struct
    {
        size_t size;
        int width, height, mips, format;
        bool accepted;
    } cases[] = {
        {size_t(full), 16, 16, 5, kTexFormatRGBA32, true},
        {size_t(full) - 1, 16, 16, 5, kTexFormatRGBA32, false},
        {size_t(full), 16, 16, 9, kTexFormatRGBA32, false},
        {size_t(full), 0, 16, 1, kTexFormatRGBA32, false},
        {size_t(full), 16, 16, 0, kTexFormatRGBA32, false},
        {size_t(full), 1 << 20, 1 << 20, 1, kTexFormatRGBA32, false},
        {size_t(full), 4, 4, 1, 61, false},
    };
    for (const auto& c : cases)
    {
        LogCapture log;
        EXPECT_EQ(UploadTexture2DGL(record, data.data(), c.size, c.width, c.height, c.format, c.mips, 0, 0, 0),
                  c.accepted)
            << c.size << " " << c.width << " " << c.mips << " " << c.format;
        EXPECT_EQ(log.Count() > 0, !c.accepted);
    }
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(TexturesGLTest, SamplerSettings)
{
    SKIP_WITHOUT_GL();
    TextureRecordGL& record = GetOrCreateTextureRecordGL(TextureID(7), 2);
    EXPECT_EQ(FindTextureRecordGL(TextureID(7)), &record);
    std::vector<uint8_t> data(4 * 4 * 4, 0);
    ASSERT_TRUE(UploadTexture2DGL(record, data.data(), data.size(), 4, 4, kTexFormatRGBA32, 1, 0, 0, 0));
    const struct
    {
        int filter, wrap;
        bool mips;
        GLint mag, min, wrapMode;
    } cases[] = {
        {0, 0, false, GL_NEAREST, GL_NEAREST, GL_REPEAT},
        {2, 1, false, GL_LINEAR, GL_LINEAR, GL_CLAMP_TO_EDGE},
        {1, 0, true, GL_LINEAR, GL_LINEAR_MIPMAP_NEAREST, GL_REPEAT},
        {2, 0, true, GL_LINEAR, GL_LINEAR_MIPMAP_LINEAR, GL_REPEAT},
        {0, 1, true, GL_NEAREST, GL_NEAREST_MIPMAP_NEAREST, GL_CLAMP_TO_EDGE},
    };
    for (const auto& c : cases)
    {
        SetTextureParamsGL(record, c.filter, c.wrap, 1, 0.0f, c.mips, 1);
        GLint mag = 0, min = 0, wrap = 0, compare = -1;
        glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, &mag);
        glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &min);
        glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, &wrap);
        glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_MODE, &compare);
        EXPECT_EQ(mag, c.mag) << c.filter << " " << c.mips;
        EXPECT_EQ(min, c.min) << c.filter << " " << c.mips;
        EXPECT_EQ(wrap, c.wrapMode);
        EXPECT_EQ(compare, GL_NONE);
    }
    SetTextureParamsGL(record, 0, 0, 1, 0.0f, false, 0);
    GLint compare = 0;
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_MODE, &compare);
    EXPECT_EQ(compare, GL_COMPARE_R_TO_TEXTURE);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}
} // namespace textures_gl_tests
