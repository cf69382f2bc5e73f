#include <GL/glew.h>

#include "Runtime/GfxDevice/OpenGL/Legacy/RenderTargetsGL.h"

#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/OpenGL/Legacy/TexturesGL.h"

#include <algorithm>

namespace
{
struct RenderTextureFormatGL
{
    GLenum internal, external, type;
};
RenderTextureFormatGL GetRenderTextureFormatGL(int format, bool sRGB)
{
    switch (format)
    {
    case 0:
        return {GLenum(sRGB ? GL_SRGB8_ALPHA8 : GL_RGBA), GL_BGRA, GL_UNSIGNED_BYTE};
    case 2:
        return {GL_RGBA16F_ARB, GL_BGRA, GL_HALF_FLOAT};
    case 4:
        return {GL_RGB5, GL_RGB, GL_UNSIGNED_SHORT_5_6_5};
    case 5:
        return {GL_RGBA4, GL_BGRA, GL_UNSIGNED_SHORT_4_4_4_4};
    case 6:
        return {GL_RGB5_A1, GL_BGRA, GL_UNSIGNED_SHORT_5_5_5_1};
    case 8:
        return {GL_RGB10_A2, GL_BGRA, GL_UNSIGNED_INT_10_10_10_2};
    case 11:
        return {GL_RGBA32F_ARB, GL_BGRA, GL_FLOAT};
    case 12:
        return {GL_RG32F, GL_RG, GL_FLOAT};
    case 13:
        return {GL_RG16F, GL_RG, GL_HALF_FLOAT};
    case 14:
        return {GL_R32F, GL_RED, GL_FLOAT};
    case 15:
        return {GL_R16F, GL_RED, GL_HALF_FLOAT};
    case 16:
        return {GL_R8, GL_RED, GL_UNSIGNED_BYTE};
    default:
        return {0, 0, 0};
    }
}

bool SameSet(const RenderTargetSetGL& a, const RenderTargetSetGL& b)
{
    if (a.count != b.count || a.depth != b.depth || a.mip != b.mip || a.face != b.face)
        return false;
    for (int i = 0; i < a.count; ++i)
        if (a.color[i] != b.color[i])
            return false;
    return true;
}
} // namespace

bool CreateColorSurfaceGL(RenderSurfaceGL& surface, int maxSamples)
{
    surface.renderbuffer = 0;
    const RenderTextureFormatGL format = GetRenderTextureFormatGL(surface.format, (surface.flags & 4) != 0);
    if (format.internal == 0)
        return false;
    if (surface.textureID != 0)
    {
        TextureRecordGL& record = GetOrCreateTextureRecordGL(surface.textureID, surface.dim == 4 ? 4 : 2);
        const GLenum target = surface.dim == 4 ? GL_TEXTURE_CUBE_MAP : GL_TEXTURE_2D;
        glBindTexture(target, record.name);
        for (int face = 0; face < (surface.dim == 4 ? 6 : 1); ++face)
            glTexImage2D(surface.dim == 4 ? GL_TEXTURE_CUBE_MAP_POSITIVE_X + face : GL_TEXTURE_2D, 0,
                         GLint(format.internal), surface.width, surface.height, 0, format.external, format.type,
                         nullptr);
        if (surface.flags & kSurfaceFlagAutoMipsGL)
            glGenerateMipmapEXT(target);
        return glGetError() == GL_NO_ERROR;
    }
    glGenRenderbuffersEXT(1, &surface.renderbuffer);
    glBindRenderbufferEXT(GL_RENDERBUFFER_EXT, surface.renderbuffer);
    for (int samples = std::min(surface.samples, maxSamples); samples >= 2; --samples)
    {
        while (glGetError() != GL_NO_ERROR)
        {
        }
        glRenderbufferStorageMultisampleEXT(GL_RENDERBUFFER_EXT, samples, format.internal, surface.width,
                                            surface.height);
        if (glGetError() == GL_NO_ERROR)
            return true;
    }
    glRenderbufferStorageEXT(GL_RENDERBUFFER_EXT, format.internal, surface.width, surface.height);
    return glGetError() == GL_NO_ERROR;
}

RenderTargetBinderGL::~RenderTargetBinderGL()
{
    if (m_Framebuffer != 0)
        glDeleteFramebuffersEXT(1, &m_Framebuffer);
}

bool RenderTargetBinderGL::Bind(const RenderTargetSetGL& set, uint32_t flags, unsigned mainFramebuffer)
{
    if (m_Framebuffer == 0)
        glGenFramebuffersEXT(1, &m_Framebuffer);
    if ((flags & kRenderTargetForceBindGL) == 0 && m_HasCurrent && SameSet(set, m_Current))
        return false;
    if (set.count > 0 && set.color[0] != nullptr && set.color[0]->backBuffer)
        glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, mainFramebuffer);
    else
    {
        glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, m_Framebuffer);
        for (int i = 0; i < m_AttachedColors; ++i)
            glFramebufferRenderbufferEXT(GL_FRAMEBUFFER_EXT, GL_COLOR_ATTACHMENT0_EXT + i, GL_RENDERBUFFER_EXT, 0);
        GLenum buffers[8];
        for (int i = 0; i < set.count; ++i)
        {
            const RenderSurfaceGL* surface = set.color[i];
            const GLenum attachment = GL_COLOR_ATTACHMENT0_EXT + i;
            buffers[i] = attachment;
            const TextureRecordGL* record = surface ? FindTextureRecordGL(surface->textureID) : nullptr;
            if (record != nullptr && record->name != 0)
            {
                const GLenum target =
                    surface->dim == 4 ? GL_TEXTURE_CUBE_MAP_POSITIVE_X + std::clamp(set.face, 0, 5) : GL_TEXTURE_2D;
                glFramebufferTexture2DEXT(GL_FRAMEBUFFER_EXT, attachment, target, record->name, set.mip);
            }
            else if (surface != nullptr && surface->renderbuffer != 0)
                glFramebufferRenderbufferEXT(GL_FRAMEBUFFER_EXT, attachment, GL_RENDERBUFFER_EXT,
                                             surface->renderbuffer);
            else
            {
                glFramebufferRenderbufferEXT(GL_FRAMEBUFFER_EXT, attachment, GL_RENDERBUFFER_EXT, 0);
                buffers[i] = GL_NONE;
            }
        }
        m_AttachedColors = set.count;
        if (set.count == 1 || GetGraphicsCaps().maxMRTs < 2)
            glDrawBuffer(set.count > 0 ? buffers[0] : GL_NONE);
        else if (set.count > 1)
            glDrawBuffersARB(set.count, buffers);
        const RenderSurfaceGL* first = set.count > 0 ? set.color[0] : nullptr;
        const bool readable = first != nullptr && (first->textureID != 0 || first->renderbuffer != 0);
        glReadBuffer(readable ? GL_COLOR_ATTACHMENT0_EXT : GL_NONE);
        // Depth (and stencil, for the packed format).
        const RenderSurfaceGL* depth = set.depth;
        const TextureRecordGL* depthRecord = depth ? FindTextureRecordGL(depth->textureID) : nullptr;
        const bool packed = depth != nullptr && depth->format == 2 && GetGraphicsCaps().hasPackedDepthStencil;
        glFramebufferRenderbufferEXT(GL_FRAMEBUFFER_EXT, GL_STENCIL_ATTACHMENT_EXT, GL_RENDERBUFFER_EXT, 0);
        if (depthRecord != nullptr && depthRecord->name != 0)
        {
            glFramebufferTexture2DEXT(GL_FRAMEBUFFER_EXT, GL_DEPTH_ATTACHMENT_EXT, GL_TEXTURE_2D, depthRecord->name, 0);
            if (packed)
                glFramebufferTexture2DEXT(GL_FRAMEBUFFER_EXT, GL_STENCIL_ATTACHMENT_EXT, GL_TEXTURE_2D,
                                          depthRecord->name, 0);
        }
        else
        {
            const GLuint renderbuffer = depth != nullptr ? depth->renderbuffer : 0;
            glFramebufferRenderbufferEXT(GL_FRAMEBUFFER_EXT, GL_DEPTH_ATTACHMENT_EXT, GL_RENDERBUFFER_EXT,
                                         renderbuffer);
            if (packed)
                glFramebufferRenderbufferEXT(GL_FRAMEBUFFER_EXT, GL_STENCIL_ATTACHMENT_EXT, GL_RENDERBUFFER_EXT,
                                             renderbuffer);
        }
    }
    // Render textures left by this binding get their mips now.
    if (m_HasCurrent)
        for (int i = 0; i < m_Current.count; ++i)
        {
            RenderSurfaceGL* old = m_Current.color[i];
            if (old == nullptr || (old->flags & (kSurfaceFlagAutoMipsGL | kSurfaceFlagMipMapGL)) !=
                                      (kSurfaceFlagAutoMipsGL | kSurfaceFlagMipMapGL))
                continue;
            if (std::find(set.color, set.color + set.count, old) != set.color + set.count)
                continue;
            if (const TextureRecordGL* record = FindTextureRecordGL(old->textureID))
            {
                const GLenum target = old->dim == 4 ? GL_TEXTURE_CUBE_MAP : GL_TEXTURE_2D;
                glBindTexture(target, record->name);
                glGenerateMipmapEXT(target);
            }
        }
    m_Current = set;
    m_HasCurrent = true;
    return true;
}
