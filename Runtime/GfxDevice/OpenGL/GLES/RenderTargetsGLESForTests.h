/*
 * Builds surface records by hand instead of through the device's create calls, so a test decides
 * their storage and fields itself. MakeCoreDevice has to succeed first, since it sets the m_GL and
 * m_Manager pointers that the helpers making or reading GL objects use unchecked. Textures and
 * renderbuffers are noted in lists as they are made, and TearDown deletes them while the device
 * still exists. Setup gathers finished surfaces into the description that SetRenderTargets takes.
 */
#pragma once
// Render surfaces over GL textures and renderbuffers of the test's own, for
// tests of the framebuffer cache, the render-target state and the blitter on
// a real device. Surfaces and textures go at the end of the test.

#include "Runtime/GfxDevice/OpenGL/GLES/DeviceGLESForTests.h"
#include "Runtime/GfxDevice/OpenGL/GLES/EnumMapGLES.h"
#include "Runtime/GfxDevice/OpenGL/GLES/FramebufferManagerGLES.h"
#include "Runtime/GfxDevice/OpenGL/GLES/TexturesGLES.h"

#include <memory>
#include <vector>

class RenderTargetsGLESTest : public DeviceGLESTest
{
protected:
    void TearDown() override
    {
        // A skipped test, or one whose device could not be made, has no GL objects to delete.
        if (m_Device != nullptr)
        {
            GLFunctionsGLES& gl = m_Device->GetFunctions();
            for (TextureID id : m_Textures)
                DeleteTextureGLES(gl, id);
            for (GLuint name : m_Renderbuffers)
                gl.glDeleteRenderbuffers(1, &name);
        }
        m_Surfaces.clear();
        // Comes last, because the deletions above still need the device's GL functions.
        DeviceGLESTest::TearDown();
    }

    // The device at OpenGL Core 4.5 with its framebuffer manager.
    bool MakeCoreDevice()
    {
        if (MakeDevice(kGfxLevelCore45) == nullptr)
            return false;
        m_GL = &m_Device->GetFunctions();
        m_Manager = &m_Device->GetFramebuffers();
        return true;
    }

    // A texture of the internal format with its record, of that many levels.
    TextureID MakeTexture(GLenum internalFormat, int width, int height, TextureDimension dim = kTexDim2D,
                          int levels = 1)
    {
        GLFunctionsGLES& gl = *m_GL;
        const TextureID id = m_NextID++;
        GLTextureRecord* record = GetOrCreateTextureRecordGLES(gl, dim, id);
        gl.SetActiveTextureUnit(0);
        gl.BindTexture(record->name, dim);
        // Anything but a cube map is made as a 2D texture, so these are the two dimensions to
        // pass.
        const GLenum target = dim == kTexDimCube ? GL_TEXTURE_CUBE_MAP : GL_TEXTURE_2D;
        gl.glTexStorage2D(target, levels, internalFormat, width, height);
        // Nearest filtering returns texels unblended, so tests can compare exact colours.
        gl.glTexParameteri(target, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        gl.glTexParameteri(target, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        gl.BindTexture(0, dim);
        m_Textures.push_back(id);
        return id;
    }
    GLuint TextureName(TextureID id) const
    {
        const GLTextureRecord* record = FindTextureRecordGLES(id);
        return record ? record->name : 0;
    }

    RenderSurfaceGLES* MakeSurface(bool color, int width, int height)
    {
        // The record is value-initialised, so GL names not set here, such as renderbuffer, start
        // at 0. Each surface has its own allocation, so the returned pointer stays valid when the
        // vector grows, until TearDown clears it.
        m_Surfaces.push_back(std::make_unique<RenderSurfaceGLES>());
        RenderSurfaceGLES* surface = m_Surfaces.back().get();
        surface->width = width;
        surface->height = height;
        surface->samples = 1;
        surface->dim = kTexDim2D;
        surface->colorSurface = color ? 1 : 0;
        // Unknown until the caller fills it in; MakeColorRenderbuffer leaves it so.
        surface->formatRow = -1;
        return surface;
    }
    RenderSurfaceGLES* MakeColor(int width, int height, TextureDimension dim = kTexDim2D, int levels = 1,
                                 GLenum internalFormat = GL_RGBA8)
    {
        RenderSurfaceGLES* surface = MakeSurface(true, width, height);
        surface->textureID = MakeTexture(internalFormat, width, height, dim, levels);
        surface->dim = dim;
        // Taken from render texture format 0 whatever internalFormat was passed.
        surface->formatRow = m_GL->GetEnumMap().renderTextureFormat[0];
        return surface;
    }
    // Depth and stencil in one texture.
    RenderSurfaceGLES* MakeDepth(int width, int height)
    {
        RenderSurfaceGLES* surface = MakeSurface(false, width, height);
        surface->textureID = MakeTexture(GL_DEPTH24_STENCIL8, width, height);
        surface->formatRow = m_GL->GetEnumMap().depthFormat[2];
        return surface;
    }
    // A colour renderbuffer of that many samples.
    RenderSurfaceGLES* MakeColorRenderbuffer(int width, int height, int samples)
    {
        RenderSurfaceGLES* surface = MakeSurface(true, width, height);
        surface->samples = samples;
        m_GL->glGenRenderbuffers(1, &surface->renderbuffer);
        m_GL->glBindRenderbuffer(GL_RENDERBUFFER, surface->renderbuffer);
        m_GL->glRenderbufferStorageMultisample(GL_RENDERBUFFER, samples, GL_RGBA8, width, height);
        m_Renderbuffers.push_back(surface->renderbuffer);
        return surface;
    }

    static GfxRenderTargetSetup Setup(std::initializer_list<RenderSurfaceGLES*> colors,
                                      RenderSurfaceGLES* depth = nullptr, int mip = 0, int face = -1)
    {
        GfxRenderTargetSetup setup;
        // Fills the colour slots in list order and counts them. The list must not be longer than
        // setup.color, as nothing checks it here.
        for (RenderSurfaceGLES* color : colors)
            setup.color[setup.colorCount++] = RenderSurfaceHandle(color);
        setup.depth = RenderSurfaceHandle(depth);
        setup.mipLevel = mip;
        setup.cubemapFace = face;
        return setup;
    }

    GLint DrawBinding() { return m_GL->GetInteger(GL_DRAW_FRAMEBUFFER_BINDING); }
    bool IsFramebuffer(GLuint name) { return GLEntry<GLboolean (*)(GLuint)>("glIsFramebuffer")(name) == GL_TRUE; }
    // The RGBA8 pixel at (x, y) of the bound draw framebuffer.
    std::vector<uint8_t> ReadPixel(int x, int y)
    {
        std::vector<uint8_t> pixel(4);
        // glReadPixels reads from the read framebuffer, so the one bound for drawing is bound
        // there first. The read binding stays changed afterwards.
        m_GL->BindFramebuffer(1, m_GL->GetBoundFramebuffer(0));
        m_GL->glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel.data());
        return pixel;
    }

    GLFunctionsGLES* m_GL = nullptr;
    FramebufferManagerGLES* m_Manager = nullptr;
    // Owns the surface records only; the GL objects they name are deleted through the two lists
    // below.
    std::vector<std::unique_ptr<RenderSurfaceGLES>> m_Surfaces;
    std::vector<TextureID> m_Textures;
    std::vector<GLuint> m_Renderbuffers;
    // Counts up from here, so IDs do not repeat within a test; they are not asked of the device's
    // CreateTextureID.
    TextureID m_NextID = 7000;
};
