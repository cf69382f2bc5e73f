/*
 * Maps texture formats to their GL enums and reads pixels back from the bound framebuffer. A
 * direct read is used where GL allows it; otherwise the rectangle is blitted into a temporary
 * texture and read from there, after which the caller's bindings are restored. Both extension
 * checks come before any object is made or binding changed, so a refused read has nothing to undo.
 */
#include <GL/glew.h>

#include "Runtime/GfxDevice/OpenGL/Legacy/ReadPixelsGL.h"

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/GfxDevice/OpenGL/Legacy/CapsGL.h"

#include <iterator>

namespace
{
// Indexed directly by the format number, so the order of the rows matters: format 3 gives the
// GL_RGB8 row. Row 0 only fills the place of the invalid format 0.
const TextureFormatGL kGLTextureFormatTable[] = {
    {0, 0, 0, 0},
    {GL_ALPHA, GL_ALPHA, GL_ALPHA, GL_UNSIGNED_BYTE},
    {GL_RGBA4, GL_RGBA4, GL_BGRA, GL_UNSIGNED_SHORT_4_4_4_4_REV},
    {GL_RGB8, GL_SRGB8, GL_RGB, GL_UNSIGNED_BYTE},
    {GL_RGBA8, GL_SRGB8_ALPHA8, GL_RGBA, GL_UNSIGNED_BYTE},
    {GL_RGBA8, GL_SRGB8_ALPHA8, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8},
    {GL_RGBA32F_ARB, GL_SRGB_ALPHA, GL_RGBA, GL_FLOAT},
    {GL_RGB5, GL_RGB5, GL_RGB, GL_UNSIGNED_SHORT_5_6_5},
    {GL_RGB8, GL_SRGB8, GL_BGR, GL_UNSIGNED_BYTE},
    {GL_ALPHA16, GL_ALPHA16, GL_ALPHA, GL_UNSIGNED_SHORT},
    {GL_COMPRESSED_RGB_S3TC_DXT1_EXT, GL_COMPRESSED_SRGB_S3TC_DXT1_EXT, 0, 0},
    {GL_COMPRESSED_RGBA_S3TC_DXT3_EXT, GL_COMPRESSED_SRGB_ALPHA_S3TC_DXT3_EXT, 0, 0},
    {GL_COMPRESSED_RGBA_S3TC_DXT5_EXT, GL_COMPRESSED_SRGB_ALPHA_S3TC_DXT5_EXT, 0, 0},
    {GL_RGBA4, GL_RGBA4, GL_RGBA, GL_UNSIGNED_SHORT_4_4_4_4},
    {GL_RGBA8, GL_SRGB8_ALPHA8, GL_BGRA, GL_UNSIGNED_BYTE},
    {GL_R16F, GL_R16F, GL_RED, GL_HALF_FLOAT},
    {GL_RG16F, GL_RG16F, GL_RG, GL_HALF_FLOAT},
    {GL_RGBA16F_ARB, GL_RGBA16F_ARB, GL_RGBA, GL_HALF_FLOAT},
    {GL_R32F, GL_R32F, GL_RED, GL_FLOAT},
    {GL_RG32F, GL_RG32F, GL_RG, GL_FLOAT},
    {GL_RGBA32F_ARB, GL_RGBA32F_ARB, GL_RGBA, GL_FLOAT},
};
} // namespace

const TextureFormatGL* GetTextureFormatGL(int format)
{
    // The sign is tested before the cast, which would turn a negative number into a huge one. The
    // last row is 20, so format 33, for example, gives null.
    if (format <= 0 || size_t(format) >= std::size(kGLTextureFormatTable))
        return nullptr;
    return &kGLTextureFormatTable[format];
}

bool ReadPixelsGL(int x, int y, int width, int height, unsigned format, unsigned type, void* destination,
                  unsigned mainFramebuffer)
{
    if (width <= 0 || height <= 0 || destination == nullptr)
        return false;
    GLint bound = 0;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING_EXT, &bound);
    GLint samples = 0;
    glGetIntegerv(GL_SAMPLES, &samples);
    // A mainFramebuffer of 0 must not count as a match, or each read from the window's own
    // framebuffer, also named 0, would take the detour. A sample count of 0 or 1 is read directly.
    const bool resolve = (mainFramebuffer != 0 && GLuint(bound) == mainFramebuffer) || samples > 1;
    if (!resolve)
    {
        glReadPixels(x, y, width, height, format, type, destination);
        return true;
    }
    const LegacyFeaturesGL& features = GetLegacyFeaturesGL();
    if (!features.hasFramebufferBlit)
    {
        ErrorString("Cannot read from image without framebuffer blit extension!");
        return false;
    }
    const bool floats = type == GL_FLOAT || type == GL_HALF_FLOAT;
    if (floats && !features.hasFloatTextures)
    {
        ErrorString("Cannot read from image without floating texture extension!");
        return false;
    }
    GLint texture2D = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &texture2D);
    GLuint temporary = 0, framebuffer = 0;
    glGenTextures(1, &temporary);
    glBindTexture(GL_TEXTURE_2D, temporary);
    // Limiting the texture to level 0 makes it complete without mipmaps, which the default
    // minifying filter would otherwise require.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_BASE_LEVEL, 0);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
    glTexImage2D(GL_TEXTURE_2D, 0, floats ? GL_RGBA32F_ARB : GL_RGBA, width, height, 0, GL_RGBA,
                 floats ? GL_FLOAT : GL_UNSIGNED_BYTE, nullptr);
    glGenFramebuffersEXT(1, &framebuffer);
    glBindFramebufferEXT(GL_DRAW_FRAMEBUFFER_EXT, framebuffer);
    glFramebufferTexture2DEXT(GL_DRAW_FRAMEBUFFER_EXT, GL_COLOR_ATTACHMENT0_EXT, GL_TEXTURE_2D, temporary, 0);
    glBindFramebufferEXT(GL_READ_FRAMEBUFFER_EXT, GLuint(bound));
    // Moves the rectangle to the origin at its own size, as a multisample resolve needs equal
    // sizes. A 64 x 32 read at (10, 20) takes 10 to 74 by 20 to 52 and lands at 0 to 64 by 0 to
    // 32, hence the read from (0, 0) below.
    glBlitFramebufferEXT(x, y, x + width, y + height, 0, 0, width, height, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    // Until here the read binding is still the source; without this the pixels would come from it
    // and not from the resolved copy.
    glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, framebuffer);
    glReadPixels(0, 0, width, height, format, type, destination);
    // The old bindings return before the deletes, because deleting a bound object resets its
    // binding to 0.
    glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, GLuint(bound));
    glBindTexture(GL_TEXTURE_2D, GLuint(texture2D));
    glDeleteFramebuffersEXT(1, &framebuffer);
    glDeleteTextures(1, &temporary);
    return true;
}

void DrainErrorsGL()
{
    // Each call takes one recorded error away. The limit of 16 ends the loop even if glGetError
    // keeps reporting one, as it can without a current context.
    for (int i = 0; i < 16 && glGetError() != GL_NO_ERROR; ++i)
    {
    }
}
