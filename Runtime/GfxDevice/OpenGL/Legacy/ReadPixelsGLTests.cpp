/*
 * Checks ReadPixelsGL on a small offscreen target, and the table that maps texture format numbers
 * to GL formats. MakeTarget leaves a two-coloured framebuffer bound for the tests to read.
 * ReadPixelsGL's last argument picks the path: 0 reads directly, while the bound framebuffer's own
 * name sends the read through a temporary texture. Both paths must return the same bytes, and the
 * second must refuse when an extension it needs is off.
 */
#include <GL/glew.h>

#include "Runtime/GfxDevice/OpenGL/Legacy/LegacyContextGLForTests.h"
#include "Runtime/GfxDevice/OpenGL/Legacy/CapsGL.h"
#include "Runtime/GfxDevice/OpenGL/Legacy/EntryPointsGL.h"
#include "Runtime/GfxDevice/OpenGL/Legacy/ReadPixelsGL.h"
#include "Tests/Support/LogCapture.h"

#include <vector>

namespace read_pixels_gl_tests
{
class ReadPixelsGLTest : public ContextGLTest
{
protected:
    void SetUp() override
    {
        ContextGLTest::SetUp();
        // Without WGL no context is started, which is why each test of this fixture begins with
        // SKIP_WITHOUT_GL.
        if (!WGLIsAvailableForTests())
            return;
        GraphicsCaps caps;
        ASSERT_NO_FATAL_FAILURE(StartLegacyContextGL(caps));
    }
    // A 4 x 4 target: the bottom row red, the rest blue.
    GLuint MakeTarget(GLenum internalFormat)
    {
        glGenTextures(1, &m_Texture);
        glBindTexture(GL_TEXTURE_2D, m_Texture);
        glTexImage2D(GL_TEXTURE_2D, 0, GLint(internalFormat), 4, 4, 0, GL_RGBA, GL_FLOAT, nullptr);
        glBindTexture(GL_TEXTURE_2D, 0);
        GLuint framebuffer = 0;
        glGenFramebuffersEXT(1, &framebuffer);
        glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, framebuffer);
        glFramebufferTexture2DEXT(GL_FRAMEBUFFER_EXT, GL_COLOR_ATTACHMENT0_EXT, GL_TEXTURE_2D, m_Texture, 0);
        glViewport(0, 0, 4, 4);
        glClearColor(0, 0, 1, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        // The scissor confines the second clear to y = 0, the bottom row, so it has to follow the
        // full blue clear.
        glEnable(GL_SCISSOR_TEST);
        glScissor(0, 0, 4, 1);
        glClearColor(1, 0, 0, 0.5f);
        glClear(GL_COLOR_BUFFER_BIT);
        glDisable(GL_SCISSOR_TEST);
        return framebuffer;
    }
    GLuint m_Texture = 0;
};

TEST_F(ReadPixelsGLTest, DirectAndResolvedReadsAgreeForEveryReadFormat)
{
    SKIP_WITHOUT_GL();
    const GLuint framebuffer = MakeTarget(GL_RGBA32F_ARB);
    ASSERT_EQ(glCheckFramebufferStatusEXT(GL_FRAMEBUFFER_EXT), GLenum(GL_FRAMEBUFFER_COMPLETE_EXT));
    // Half floats too go through a float temporary: nothing is lost there.
    for (int format : {4, 5, 14, 3, 20, 6, 18, 19, 1, 17, 16, 15})
    {
        const TextureFormatGL* entry = GetTextureFormatGL(format);
        ASSERT_NE(entry, nullptr);
        // Sixteen bytes per pixel fit four floats. Both buffers start with the same filler, so
        // bytes that a smaller format leaves untouched still compare equal.
        std::vector<uint8_t> direct(4 * 4 * 16, 0xEE), resolved(4 * 4 * 16, 0xEE);
        // Not the framebuffer that stands for the window: read directly.
        ASSERT_TRUE(ReadPixelsGL(0, 0, 4, 4, entry->externalFormat, entry->type, direct.data(), 0));
        // The one standing for the window goes through a temporary texture.
        ASSERT_TRUE(ReadPixelsGL(0, 0, 4, 4, entry->externalFormat, entry->type, resolved.data(), framebuffer));
        EXPECT_EQ(direct, resolved) << format;
        // The caller's framebuffer must still be bound after the detour through the temporary
        // texture.
        GLint bound = 0;
        glGetIntegerv(GL_FRAMEBUFFER_BINDING_EXT, &bound);
        EXPECT_EQ(GLuint(bound), framebuffer);
    }
    // Rows come bottom first: the first row is the red one.
    float pixels[16 * 4];
    ASSERT_TRUE(ReadPixelsGL(0, 0, 4, 4, GL_RGBA, GL_FLOAT, pixels, framebuffer));
    EXPECT_FLOAT_EQ(pixels[0], 1.0f);
    EXPECT_FLOAT_EQ(pixels[3], 0.5f);
    // Index 18 is the blue of pixel 4, the first pixel of the second row.
    EXPECT_FLOAT_EQ(pixels[4 * 4 + 2], 1.0f);
    uint8_t bgra[16 * 4];
    ASSERT_TRUE(ReadPixelsGL(0, 0, 4, 4, GL_BGRA, GL_UNSIGNED_BYTE, bgra, framebuffer));
    // In BGRA order byte 2 is the first pixel's red and byte 0 its blue; byte 16 is the blue of
    // pixel 4.
    EXPECT_EQ(bgra[2], 255);
    EXPECT_EQ(bgra[0], 0);
    EXPECT_EQ(bgra[16], 255);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, 0);
    glDeleteFramebuffersEXT(1, &framebuffer);
    glDeleteTextures(1, &m_Texture);
}

TEST_F(ReadPixelsGLTest, ReadsThatNeedAResolveFailWithoutTheirExtensions)
{
    SKIP_WITHOUT_GL();
    const GLuint framebuffer = MakeTarget(GL_RGBA8);
    LegacyFeaturesGL& features = GetLegacyFeaturesGL();
    // The features are reached by reference, so the changes below outlive the loop unless this
    // copy is put back.
    const LegacyFeaturesGL saved = features;
    const struct
    {
        // Each row switches off one feature and leaves the other on, so the message has a single
        // cause.
        bool blit, floats;
        GLenum type;
        const char* message;
    } cases[] = {
        {false, true, GL_UNSIGNED_BYTE, "Cannot read from image without framebuffer blit extension!"},
        {true, false, GL_FLOAT, "Cannot read from image without floating texture extension!"},
    };
    for (const auto& c : cases)
    {
        features.hasFramebufferBlit = c.blit;
        features.hasFloatTextures = c.floats;
        LogCapture log;
        std::vector<uint8_t> pixels(4 * 4 * 16, 0x5A);
        EXPECT_FALSE(ReadPixelsGL(0, 0, 4, 4, GL_RGBA, c.type, pixels.data(), framebuffer));
        EXPECT_TRUE(log.Contains(c.message));
        EXPECT_EQ(pixels[0], 0x5A);
        // A direct read needs neither.
        EXPECT_TRUE(ReadPixelsGL(0, 0, 4, 4, GL_RGBA, c.type, pixels.data(), 0));
    }
    features = saved;
    // An empty rectangle is refused even for a direct read.
    EXPECT_FALSE(ReadPixelsGL(0, 0, 0, 4, GL_RGBA, GL_UNSIGNED_BYTE, nullptr, 0));
    glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, 0);
    glDeleteFramebuffersEXT(1, &framebuffer);
    glDeleteTextures(1, &m_Texture);
}

TEST(TextureFormatTableGL, RowsOfTheUploadFormats)
{
    // Numbers without a row give null. Format 12 has a row but an external format of 0, so a
    // non-null entry alone does not promise a format to read with.
    EXPECT_EQ(GetTextureFormatGL(0), nullptr);
    EXPECT_EQ(GetTextureFormatGL(21), nullptr);
    EXPECT_EQ(GetTextureFormatGL(-3), nullptr);
    EXPECT_EQ(GetTextureFormatGL(4)->internalFormatSRGB, unsigned(GL_SRGB8_ALPHA8));
    EXPECT_EQ(GetTextureFormatGL(12)->externalFormat, 0u);
    EXPECT_EQ(GetTextureFormatGL(6)->externalFormat, unsigned(GL_RGBA));
    EXPECT_EQ(GetTextureFormatGL(14)->externalFormat, unsigned(GL_BGRA));
    EXPECT_EQ(GetTextureFormatGL(20)->type, unsigned(GL_FLOAT));
}
} // namespace read_pixels_gl_tests
