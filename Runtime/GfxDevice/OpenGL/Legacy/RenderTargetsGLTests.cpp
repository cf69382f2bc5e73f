/*
 * Runs the create functions and the binder against a real GL context and counts the calls that
 * matter. The fixture swaps three GLEW function pointers for counting wrappers that pass each call
 * on, so rendering code runs unchanged while the tests read the counters. SetUp saves the real
 * pointers in one global record and TearDown puts them back. Tests zero a counter just before the
 * step they measure, because creating surfaces can raise it too.
 */
#include <GL/glew.h>

#include "Runtime/GfxDevice/OpenGL/Legacy/LegacyContextGLForTests.h"
#include "Runtime/GfxDevice/OpenGL/Legacy/CapsGL.h"
#include "Runtime/GfxDevice/OpenGL/Legacy/EntryPointsGL.h"
#include "Runtime/GfxDevice/OpenGL/Legacy/RenderTargetsGL.h"
#include "Runtime/GfxDevice/OpenGL/Legacy/TexturesGL.h"
#include "Runtime/GfxDevice/TextureIdMap.h"

#include <cstring>

namespace render_targets_gl_tests
{
// Counts and real entry points share one record, so assigning a fresh one in SetUp clears both.
// Only texture attachments and framebuffer bindings go into calls; renderbuffer attachments and
// draw buffer changes are not counted.
struct FramebufferCalls
{
    int calls = 0;
    int mipGenerations = 0;
    PFNGLFRAMEBUFFERTEXTURE2DEXTPROC attach = nullptr;
    PFNGLBINDFRAMEBUFFEREXTPROC bind = nullptr;
    PFNGLGENERATEMIPMAPEXTPROC mips = nullptr;
};
FramebufferCalls gFramebuffer;

// Has to keep GLEW's signature and GLAPIENTRY, as it is called through the driver function's
// pointer type.
void GLAPIENTRY CountAttach(GLenum target, GLenum attachment, GLenum texTarget, GLuint texture, GLint level)
{
    ++gFramebuffer.calls;
    gFramebuffer.attach(target, attachment, texTarget, texture, level);
}
void GLAPIENTRY CountBind(GLenum target, GLuint framebuffer)
{
    ++gFramebuffer.calls;
    gFramebuffer.bind(target, framebuffer);
}
void GLAPIENTRY CountMips(GLenum target)
{
    ++gFramebuffer.mipGenerations;
    gFramebuffer.mips(target);
}

class RenderTargetsGLTest : public ContextGLTest
{
protected:
    void SetUp() override
    {
        ContextGLTest::SetUp();
        if (!WGLIsAvailableForTests())
            return;
        ASSERT_NO_FATAL_FAILURE(StartLegacyContextGL(GetGraphicsCaps()));
        CreateTextureIdMap();
        gFramebuffer = FramebufferCalls();
        // Saved before the wrappers go in; the other way round each wrapper would call itself.
        gFramebuffer.attach = __glewFramebufferTexture2DEXT;
        gFramebuffer.bind = __glewBindFramebufferEXT;
        gFramebuffer.mips = __glewGenerateMipmapEXT;
        __glewFramebufferTexture2DEXT = &CountAttach;
        __glewBindFramebufferEXT = &CountBind;
        __glewGenerateMipmapEXT = &CountMips;
    }
    void TearDown() override
    {
        // Null means that no wrapper was ever installed and there is nothing to undo.
        if (gFramebuffer.attach != nullptr)
        {
            __glewFramebufferTexture2DEXT = gFramebuffer.attach;
            __glewBindFramebufferEXT = gFramebuffer.bind;
            __glewGenerateMipmapEXT = gFramebuffer.mips;
            // The texture IDs the tests may use; a test that takes another ID has to add it here.
            for (TextureID id : {TextureID(11), TextureID(12), TextureID(13)})
                DeleteTextureRecordGL(id);
            DestroyTextureIdMap();
        }
        ContextGLTest::TearDown();
    }
    RenderSurfaceGL MakeColor(TextureID id, uint32_t flags)
    {
        RenderSurfaceGL surface;
        // Clears the fields inherited from the base record as well. Bind reads backBuffer among
        // them, and a stray value would send it to the main framebuffer.
        std::memset(&surface, 0, sizeof(surface));
        surface.textureID = id;
        surface.width = surface.height = 16;
        surface.samples = 1;
        surface.flags = flags;
        surface.dim = 2;
        surface.colorSurface = 1;
        surface.format = 0;
        // With a nonzero ID this makes a texture, not a renderbuffer, so binding the surface goes
        // through the counted attach call.
        EXPECT_TRUE(CreateColorSurfaceGL(surface, 1));
        return surface;
    }
};

TEST_F(RenderTargetsGLTest, BindingTheSameSetAgainIssuesNoCalls)
{
    SKIP_WITHOUT_GL();
    if (GetGraphicsCaps().maxMRTs < 2)
        GTEST_SKIP() << "one render target only";
    RenderSurfaceGL a = MakeColor(TextureID(11), 0), b = MakeColor(TextureID(12), 0);
    // Declared after the surfaces, so it is destroyed before them, and its framebuffers are
    // deleted before TearDown runs.
    RenderTargetBinderGL binder;
    RenderTargetSetGL set;
    set.color[0] = &a;
    set.color[1] = &b;
    set.count = 2;
    EXPECT_TRUE(binder.Bind(set, 0, 0));
    // One framebuffer binding and two texture attachments. The missing depth is detached through
    // the renderbuffer call, which is not counted.
    EXPECT_GE(gFramebuffer.calls, 3);
    EXPECT_EQ(glCheckFramebufferStatusEXT(GL_FRAMEBUFFER_EXT), GLenum(GL_FRAMEBUFFER_COMPLETE_EXT));
    gFramebuffer.calls = 0;
    EXPECT_FALSE(binder.Bind(set, 0, 0));
    EXPECT_EQ(gFramebuffer.calls, 0);
    // The force flag binds all the same; another mip is another set.
    EXPECT_TRUE(binder.Bind(set, kRenderTargetForceBindGL, 0));
    EXPECT_GT(gFramebuffer.calls, 0);
    // The textures have no level 1, so this framebuffer is not complete. Attaching such a level
    // raises no GL error, which is why only the error state is checked here.
    set.mip = 1;
    EXPECT_TRUE(binder.Bind(set, 0, 0));
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(RenderTargetsGLTest, AutomaticMipsAreMadeWhenTheNextSetIsBound)
{
    SKIP_WITHOUT_GL();
    RenderSurfaceGL mipped = MakeColor(TextureID(11), kSurfaceFlagAutoMipsGL | kSurfaceFlagMipMapGL);
    RenderSurfaceGL plain = MakeColor(TextureID(12), 0);
    // Creating the automatic-mip surface has already made mips once.
    gFramebuffer.mipGenerations = 0;
    RenderTargetBinderGL binder;
    RenderTargetSetGL first;
    first.color[0] = &mipped;
    first.count = 1;
    binder.Bind(first, 0, 0);
    EXPECT_EQ(gFramebuffer.mipGenerations, 0);
    // Still bound (forced again): no mips yet.
    binder.Bind(first, kRenderTargetForceBindGL, 0);
    EXPECT_EQ(gFramebuffer.mipGenerations, 0);
    RenderTargetSetGL second;
    second.color[0] = &plain;
    second.count = 1;
    binder.Bind(second, 0, 0);
    EXPECT_EQ(gFramebuffer.mipGenerations, 1);
    // Leaving a surface without automatic mips makes none.
    binder.Bind(first, 0, 0);
    EXPECT_EQ(gFramebuffer.mipGenerations, 1);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(RenderTargetsGLTest, RenderbufferSurfacesStepTheirSampleCountDown)
{
    SKIP_WITHOUT_GL();
    RenderSurfaceGL surface;
    std::memset(&surface, 0, sizeof(surface));
    // textureID stays 0 from the memset, which selects the renderbuffer path.
    surface.width = surface.height = 8;
    surface.samples = 64;
    surface.format = 0;
    ASSERT_TRUE(CreateColorSurfaceGL(surface, 64));
    ASSERT_NE(surface.renderbuffer, 0u);
    // Starts at -1 so that a query that writes nothing fails the check below. Zero is accepted,
    // being what single-sampled storage reports.
    GLint samples = -1;
    // Relies on the create function leaving its renderbuffer bound.
    glGetRenderbufferParameterivEXT(GL_RENDERBUFFER_EXT, GL_RENDERBUFFER_SAMPLES_EXT, &samples);
    EXPECT_GE(samples, 0);
    EXPECT_LE(samples, 32);
    glDeleteRenderbuffersEXT(1, &surface.renderbuffer);
    // A format without a conversion makes nothing.
    surface.format = 10;
    EXPECT_FALSE(CreateColorSurfaceGL(surface, 1));
}
} // namespace render_targets_gl_tests
