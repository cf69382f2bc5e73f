/*
 * Runs RenderStateGL against a real legacy context and compares what GL reports with the state
 * that was set. For blending, the two GLEW entry points are replaced by counting wrappers, so the
 * tests also see which calls were filtered out. The fixture changes the global capabilities,
 * because RenderStateGL reads them at each set, and puts them back in TearDown. Interning needs no
 * context and is tested without the fixture.
 */
#include <GL/glew.h>

#include "Runtime/GfxDevice/OpenGL/Legacy/LegacyContextGLForTests.h"
#include "Runtime/GfxDevice/OpenGL/Legacy/CapsGL.h"
#include "Runtime/GfxDevice/OpenGL/Legacy/EntryPointsGL.h"
#include "Runtime/GfxDevice/OpenGL/Legacy/RenderStateGL.h"

namespace render_state_gl_tests
{
// Call counts plus the driver's own entry points, which the wrappers forward to. Only the separate
// forms are counted, so tests that check counts switch on hasSeparateAlphaBlend.
struct BlendCalls
{
    int funcs = 0;
    int equations = 0;
    PFNGLBLENDFUNCSEPARATEPROC func = nullptr;
    PFNGLBLENDEQUATIONSEPARATEPROC equation = nullptr;
};
BlendCalls gBlend;

// Must have GLAPIENTRY and the exact signature, since GLEW's pointer is aimed at it and called as
// if it were the driver's function.
void GLAPIENTRY CountBlendFunc(GLenum a, GLenum b, GLenum c, GLenum d)
{
    ++gBlend.funcs;
    gBlend.func(a, b, c, d);
}
void GLAPIENTRY CountBlendEquation(GLenum a, GLenum b)
{
    ++gBlend.equations;
    gBlend.equation(a, b);
}

GLint GetIntegerGL(GLenum name)
{
    // GL writes nothing for a name it does not accept, so -1 then comes back.
    GLint value = -1;
    glGetIntegerv(name, &value);
    return value;
}

// Uses the same factors and operation for colour and alpha, and leaves the other fields at their
// defaults. MakeBlend(5, 10, 0) is source alpha, one minus source alpha, add.
GfxBlendState MakeBlend(int src, int dst, int op)
{
    GfxBlendState state;
    state.srcBlend = state.srcBlendAlpha = static_cast<uint8_t>(src);
    state.dstBlend = state.dstBlendAlpha = static_cast<uint8_t>(dst);
    state.blendOp = state.blendOpAlpha = static_cast<uint8_t>(op);
    return state;
}

class RenderStateGLTest : public ContextGLTest
{
protected:
    void SetUp() override
    {
        ContextGLTest::SetUp();
        if (!WGLIsAvailableForTests())
            return;
        // The global capabilities are filled, not a local copy, because those are the ones
        // RenderStateGL consults. They are saved right after, before a test changes them.
        ASSERT_NO_FATAL_FAILURE(StartLegacyContextGL(GetGraphicsCaps()));
        m_SavedCaps = GetGraphicsCaps();
        gBlend = BlendCalls();
        // The driver's pointers are saved before the wrappers go in; the other way round each
        // wrapper would call itself.
        gBlend.func = __glewBlendFuncSeparate;
        gBlend.equation = __glewBlendEquationSeparate;
        __glewBlendFuncSeparate = &CountBlendFunc;
        __glewBlendEquationSeparate = &CountBlendEquation;
    }
    void TearDown() override
    {
        // Without GL nothing was hooked, the pointer is still null and there is nothing to put
        // back.
        if (gBlend.func != nullptr)
        {
            __glewBlendFuncSeparate = gBlend.func;
            __glewBlendEquationSeparate = gBlend.equation;
            GetGraphicsCaps() = m_SavedCaps;
        }
        ContextGLTest::TearDown();
    }
    GraphicsCaps m_SavedCaps;
    RenderStateObjectsGL m_Objects;
    // Built before SetUp starts the context, which works because the constructor only resets
    // cached values. It keeps pointers into m_Objects.
    RenderStateGL m_State;
};

TEST(RenderStateObjectsGL, EqualDescriptorsShareOneObjectAndCarryTheirGLValues)
{
    RenderStateObjectsGL objects;
    const GfxBlendState blend = MakeBlend(5, 10, 0);
    // The second descriptor is built afresh, so equal pointers show that content decides and not
    // the address.
    EXPECT_EQ(objects.Blend(blend), objects.Blend(MakeBlend(5, 10, 0)));
    EXPECT_NE(objects.Blend(blend), objects.Blend(MakeBlend(5, 10, 1)));

    GfxDepthState depth;
    depth.depthFunc = 2;
    EXPECT_EQ(objects.Depth(depth)->depthFunc, GLenum(GL_LESS));
    EXPECT_EQ(objects.Depth(depth), objects.Depth(depth));

    // A stencil state leaving its comparisons at 0 must pass, not fail.
    GfxStencilState stencil;
    stencil.stencilEnable = 1;
    stencil.stencilFuncFront = 0;
    stencil.stencilFuncBack = 3;
    stencil.stencilPassOpFront = 2;
    stencil.stencilFailOpBack = 6;
    const DeviceStencilStateGL* entry = objects.Stencil(stencil);
    EXPECT_EQ(entry->funcFront, GLenum(GL_ALWAYS));
    EXPECT_EQ(entry->funcBack, GLenum(GL_EQUAL));
    EXPECT_EQ(entry->passFront, GLenum(GL_REPLACE));
    EXPECT_EQ(entry->failBack, GLenum(GL_INCR_WRAP));
    // An operation that was never set translates to keep.
    EXPECT_EQ(entry->depthFailFront, GLenum(GL_KEEP));

    GfxRasterState raster;
    raster.cullMode = 1;
    EXPECT_EQ(objects.Raster(raster), objects.Raster(raster));
    // Two blend objects, which differ in their operation, and one each of depth, stencil and
    // raster.
    EXPECT_EQ(objects.Count(), 5u);
}

TEST_F(RenderStateGLTest, BlendStatesApplyOnlyWhatChanged)
{
    SKIP_WITHOUT_GL();
    GetGraphicsCaps().hasSeparateAlphaBlend = true;
    GetGraphicsCaps().hasBlendSub = true;
    const DeviceBlendStateGL* alpha = m_Objects.Blend(MakeBlend(5, 10, 0));
    m_State.SetBlendState(alpha);
    EXPECT_TRUE(glIsEnabled(GL_BLEND));
    EXPECT_EQ(GetIntegerGL(GL_BLEND_SRC_RGB), GL_SRC_ALPHA);
    EXPECT_EQ(GetIntegerGL(GL_BLEND_DST_ALPHA), GL_ONE_MINUS_SRC_ALPHA);
    // From the unknown start, factors and equation are each sent once.
    EXPECT_EQ(gBlend.funcs, 1);
    EXPECT_EQ(gBlend.equations, 1);

    // The same object again, and another with the same factors: no calls
    // for what is already applied.
    m_State.SetBlendState(alpha);
    EXPECT_EQ(gBlend.funcs, 1);
    m_State.SetBlendState(m_Objects.Blend(MakeBlend(5, 10, 1)));
    // Only the operation went from 0 to 1, so the equation count moves to 2 while the factors stay
    // at 1.
    EXPECT_EQ(gBlend.funcs, 1);
    EXPECT_EQ(gBlend.equations, 2);
    EXPECT_EQ(GetIntegerGL(GL_BLEND_EQUATION_RGB), GL_FUNC_SUBTRACT);

    // One-zero turns blending off whatever the operation.
    m_State.SetBlendState(m_Objects.Blend(MakeBlend(1, 0, 1)));
    EXPECT_FALSE(glIsEnabled(GL_BLEND));
    // The off branch returns before the factors are compared, so one-zero is never sent.
    EXPECT_EQ(gBlend.funcs, 1);

    // After invalidation everything applies again.
    m_State.Invalidate();
    m_State.SetBlendState(alpha);
    // The factors are the ones GL already holds, but the cache no longer knows that and sends them
    // again.
    EXPECT_EQ(gBlend.funcs, 2);
    EXPECT_TRUE(glIsEnabled(GL_BLEND));
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(RenderStateGLTest, UnsupportedOperationsKeepTheAppliedOne)
{
    SKIP_WITHOUT_GL();
    GetGraphicsCaps().hasSeparateAlphaBlend = true;
    GetGraphicsCaps().hasBlendSub = false;
    GetGraphicsCaps().hasBlendMinMax = false;
    // Starts from a supported operation, so there is an applied equation to keep.
    m_State.SetBlendState(m_Objects.Blend(MakeBlend(5, 10, 0)));
    for (int operation : {1, 2, 3, 4})
    {
        m_State.SetBlendState(m_Objects.Blend(MakeBlend(5, 10, operation)));
        EXPECT_EQ(GetIntegerGL(GL_BLEND_EQUATION_RGB), GL_FUNC_ADD) << operation;
        // Factors and the blend switch still follow the new state; only the equation is held back.
        EXPECT_EQ(GetIntegerGL(GL_BLEND_SRC_RGB), GL_SRC_ALPHA) << operation;
        EXPECT_TRUE(glIsEnabled(GL_BLEND)) << operation;
    }
    // The single call is the addition from before the loop: the four refused operations never
    // reached GL.
    EXPECT_EQ(gBlend.equations, 1);
    // Once supported, the operation goes through (after another object, as
    // the same one again is skipped).
    GetGraphicsCaps().hasBlendMinMax = true;
    m_State.SetBlendState(m_Objects.Blend(MakeBlend(5, 10, 0)));
    m_State.SetBlendState(m_Objects.Blend(MakeBlend(5, 10, 4)));
    EXPECT_EQ(GetIntegerGL(GL_BLEND_EQUATION_RGB), GL_MAX);
}

TEST_F(RenderStateGLTest, ColorMaskFollowsTheStateUnlessColorWritesAreOff)
{
    SKIP_WITHOUT_GL();
    GfxBlendState redAlpha = MakeBlend(1, 0, 0);
    // Red is 8 and alpha 1, so the mask is 9 and green and blue must read back as off.
    redAlpha.renderTargetWriteMask = 8 | 1;
    m_State.SetBlendState(m_Objects.Blend(redAlpha));
    GLboolean mask[4] = {};
    glGetBooleanv(GL_COLOR_WRITEMASK, mask);
    EXPECT_TRUE(mask[0] && !mask[1] && !mask[2] && mask[3]);

    // This sends nothing by itself. The next set needs an object other than the current one, or it
    // would return before reaching the mask.
    m_State.SetColorWritesOff(true);
    m_State.SetBlendState(m_Objects.Blend(MakeBlend(1, 0, 0)));
    glGetBooleanv(GL_COLOR_WRITEMASK, mask);
    EXPECT_TRUE(!mask[0] && !mask[1] && !mask[2] && !mask[3]);
}

TEST_F(RenderStateGLTest, FrontFaceAndCullingFollowScaleBackfaceModeAndForcedCull)
{
    SKIP_WITHOUT_GL();
    struct Case
    {
        bool userBackface, oddNegativeScale;
        GLint frontFace;
    };
    // Equal flags give clockwise, and exactly one set flag gives counter-clockwise: the two
    // reversals cancel out.
    const Case cases[] = {{false, false, GL_CW}, {false, true, GL_CCW}, {true, true, GL_CW}, {true, false, GL_CCW}};
    for (const Case& c : cases)
    {
        RenderStateGL state;
        // A new state has both flags false, so in the first case both setters return early.
        // Without this call GL would keep its own default, counter-clockwise.
        state.ApplyFrontFace();
        state.SetOddNegativeScale(c.oddNegativeScale);
        state.SetUserBackfaceMode(c.userBackface);
        EXPECT_EQ(GetIntegerGL(GL_FRONT_FACE), c.frontFace) << c.userBackface << c.oddNegativeScale;
    }

    GfxRasterState front, none;
    front.cullMode = 1;
    none.cullMode = 0;
    m_State.SetRasterState(m_Objects.Raster(front));
    EXPECT_TRUE(glIsEnabled(GL_CULL_FACE));
    EXPECT_EQ(GetIntegerGL(GL_CULL_FACE_MODE), GL_FRONT);
    // Takes effect at once, as a raster state is current.
    m_State.SetForceCullMode(2);
    EXPECT_EQ(GetIntegerGL(GL_CULL_FACE_MODE), GL_BACK);
    // This state asks for no culling, but the forced mode 2 still wins.
    m_State.SetRasterState(m_Objects.Raster(none));
    EXPECT_TRUE(glIsEnabled(GL_CULL_FACE));
    // Back to the state's own mode, which is 0, so culling goes off.
    m_State.SetForceCullMode(-1);
    EXPECT_FALSE(glIsEnabled(GL_CULL_FACE));
    // A null raster state only forgets.
    m_State.SetRasterState(nullptr);
    EXPECT_EQ(m_State.CurrentRaster(), nullptr);
    EXPECT_FALSE(glIsEnabled(GL_CULL_FACE));
}

TEST_F(RenderStateGLTest, DepthBiasAddsTheDeviceBiasAndOffsetsOnlyWhenNonZero)
{
    SKIP_WITHOUT_GL();
    GfxRasterState biased;
    biased.depthBias = 2;
    biased.slopeScaledDepthBias = 1.5f;
    m_State.SetDeviceDepthBias(1.0f, 0.5f);
    m_State.SetRasterState(m_Objects.Raster(biased));
    GLfloat factor = 0, units = 0;
    glGetFloatv(GL_POLYGON_OFFSET_FACTOR, &factor);
    glGetFloatv(GL_POLYGON_OFFSET_UNITS, &units);
    // Slope 1.5 + 0.5 gives factor 2, and bias 2 + 1 gives units 3.
    EXPECT_EQ(factor, 2.0f);
    EXPECT_EQ(units, 3.0f);
    EXPECT_TRUE(glIsEnabled(GL_POLYGON_OFFSET_FILL));
    // Changing the device bias sends nothing; the different raster state on the next line brings
    // the zero sums to GL and switches the offset off.
    m_State.SetDeviceDepthBias(0.0f, 0.0f);
    m_State.SetRasterState(m_Objects.Raster(GfxRasterState()));
    EXPECT_FALSE(glIsEnabled(GL_POLYGON_OFFSET_FILL));
}

TEST_F(RenderStateGLTest, DepthAndStencilStates)
{
    SKIP_WITHOUT_GL();
    GfxDepthState off, greater;
    off.depthFunc = 0;
    off.depthWrite = 0;
    greater.depthFunc = 5;
    m_State.SetDepthState(m_Objects.Depth(greater));
    EXPECT_TRUE(glIsEnabled(GL_DEPTH_TEST));
    EXPECT_EQ(GetIntegerGL(GL_DEPTH_FUNC), GL_GREATER);
    m_State.SetDepthState(m_Objects.Depth(off));
    EXPECT_FALSE(glIsEnabled(GL_DEPTH_TEST));
    EXPECT_EQ(GetIntegerGL(GL_DEPTH_WRITEMASK), GL_FALSE);
    // Returning to the same object after another one has to switch the test on again, although the
    // function is the one GL last had.
    m_State.SetDepthState(m_Objects.Depth(greater));
    EXPECT_TRUE(glIsEnabled(GL_DEPTH_TEST));
    // The descriptor never set depthWrite, so this also pins its default as on.
    EXPECT_EQ(GetIntegerGL(GL_DEPTH_WRITEMASK), GL_TRUE);

    GfxStencilState stencil;
    stencil.stencilEnable = 1;
    // The faces get different comparisons and pass operations, so mixing up front and back would
    // show.
    stencil.stencilFuncFront = 0;
    stencil.stencilFuncBack = 2;
    stencil.stencilPassOpBack = 3;
    stencil.readMask = 0x0F;
    stencil.writeMask = 0xF0;
    const DeviceStencilStateGL* object = m_Objects.Stencil(stencil);
    m_State.SetStencilState(object, 7);
    EXPECT_TRUE(glIsEnabled(GL_STENCIL_TEST));
    EXPECT_EQ(GetIntegerGL(GL_STENCIL_FUNC), GL_ALWAYS);
    EXPECT_EQ(GetIntegerGL(GL_STENCIL_BACK_FUNC), GL_LESS);
    EXPECT_EQ(GetIntegerGL(GL_STENCIL_BACK_PASS_DEPTH_PASS), GL_INCR);
    EXPECT_EQ(GetIntegerGL(GL_STENCIL_REF), 7);
    EXPECT_EQ(GetIntegerGL(GL_STENCIL_VALUE_MASK), 0x0F);
    EXPECT_EQ(GetIntegerGL(GL_STENCIL_WRITEMASK), 0xF0);
    // Same object, new reference: applied again.
    m_State.SetStencilState(object, 9);
    EXPECT_EQ(GetIntegerGL(GL_STENCIL_REF), 9);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(RenderStateGLTest, AStencilTestLeftAtComparisonZeroPassesEveryPixel)
{
    SKIP_WITHOUT_GL();
    // Drawn for real into the context's framebuffer: the stencil comparison
    // left unset must let the fragment through.
    GLuint fbo = 0, color = 0, depthStencil = 0;
    glGenFramebuffersEXT(1, &fbo);
    glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, fbo);
    glGenRenderbuffersEXT(1, &color);
    glBindRenderbufferEXT(GL_RENDERBUFFER_EXT, color);
    glRenderbufferStorageEXT(GL_RENDERBUFFER_EXT, GL_RGBA8, 4, 4);
    glFramebufferRenderbufferEXT(GL_FRAMEBUFFER_EXT, GL_COLOR_ATTACHMENT0_EXT, GL_RENDERBUFFER_EXT, color);
    glGenRenderbuffersEXT(1, &depthStencil);
    glBindRenderbufferEXT(GL_RENDERBUFFER_EXT, depthStencil);
    // One packed buffer serves as both depth and stencil, and is therefore attached at two points
    // below.
    glRenderbufferStorageEXT(GL_RENDERBUFFER_EXT, GL_DEPTH24_STENCIL8_EXT, 4, 4);
    glFramebufferRenderbufferEXT(GL_FRAMEBUFFER_EXT, GL_DEPTH_ATTACHMENT_EXT, GL_RENDERBUFFER_EXT, depthStencil);
    glFramebufferRenderbufferEXT(GL_FRAMEBUFFER_EXT, GL_STENCIL_ATTACHMENT_EXT, GL_RENDERBUFFER_EXT, depthStencil);
    ASSERT_EQ(glCheckFramebufferStatusEXT(GL_FRAMEBUFFER_EXT), GLenum(GL_FRAMEBUFFER_COMPLETE_EXT));
    glViewport(0, 0, 4, 4);
    glClearColor(0, 0, 0, 1);
    glClearStencil(0);
    // Depth is not cleared, which is why the depth test is switched off before drawing.
    glClear(GL_COLOR_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);

    GfxStencilState stencil;
    stencil.stencilEnable = 1;
    stencil.stencilFuncFront = stencil.stencilFuncBack = 0;
    // Pass operation 2 is replace, so a fragment that passes leaves the reference, 5, in the
    // stencil buffer.
    stencil.stencilPassOpFront = stencil.stencilPassOpBack = 2;
    m_State.SetStencilState(m_Objects.Stencil(stencil), 5);
    GfxDepthState noDepth;
    noDepth.depthFunc = 0;
    m_State.SetDepthState(m_Objects.Depth(noDepth));
    m_State.SetRasterState(m_Objects.Raster(GfxRasterState()));
    // Forces culling off, so the winding of the rectangle cannot matter.
    m_State.SetForceCullMode(0);
    // With identity matrices the rectangle from -1 to 1 covers the whole viewport, including the
    // pixel read below.
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glColor4f(1, 1, 1, 1);
    glRectf(-1, -1, 1, 1);

    uint8_t pixel[4] = {};
    glReadPixels(1, 1, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
    GLint stencilValue = -1;
    glReadPixels(1, 1, 1, 1, GL_STENCIL_INDEX, GL_INT, &stencilValue);
    // White over the black clear shows that the fragment was drawn, and 5 over the cleared 0 that
    // it passed the stencil test.
    EXPECT_EQ(pixel[0], 255);
    EXPECT_EQ(stencilValue, 5);
    glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, 0);
    glDeleteRenderbuffersEXT(1, &color);
    glDeleteRenderbuffersEXT(1, &depthStencil);
    glDeleteFramebuffersEXT(1, &fbo);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(RenderStateGLTest, SRGBWritesFollowTheWishAndLinearTargets)
{
    SKIP_WITHOUT_GL();
    GraphicsCaps& caps = GetGraphicsCaps();
    caps.hasSRGBReadWrite = false;
    m_State.SetSRGBWrite(true);
    // Without support the wish is stored but neither reported nor sent.
    EXPECT_FALSE(m_State.GetSRGBWrite());
    EXPECT_FALSE(glIsEnabled(GL_FRAMEBUFFER_SRGB));

    caps.hasSRGBReadWrite = true;
    caps.gl.srgbWriteFollowsTargets = true;
    // A capability change alone sends nothing; setting the same wish again makes the state look at
    // it.
    m_State.SetSRGBWrite(true);
    EXPECT_TRUE(m_State.GetSRGBWrite());
    EXPECT_TRUE(glIsEnabled(GL_FRAMEBUFFER_SRGB));
    m_State.SetTargetIsLinear(true);
    EXPECT_FALSE(glIsEnabled(GL_FRAMEBUFFER_SRGB));
    // The getter still gives the wish, although the linear target has switched the writes off.
    EXPECT_TRUE(m_State.GetSRGBWrite());
    caps.gl.srgbWriteFollowsTargets = false;
    // The target is still linear, but that no longer counts once the driver does not tie writes to
    // targets.
    m_State.SetSRGBWrite(true);
    EXPECT_TRUE(glIsEnabled(GL_FRAMEBUFFER_SRGB));
    m_State.SetSRGBWrite(false);
    EXPECT_FALSE(glIsEnabled(GL_FRAMEBUFFER_SRGB));
}

TEST_F(RenderStateGLTest, WireframeSwitchesPolygonModeAndLineOffset)
{
    SKIP_WITHOUT_GL();
    m_State.SetWireframe(true);
    EXPECT_TRUE(m_State.GetWireframe());
    // GL_POLYGON_MODE returns two values, front and back, so one integer would be too small.
    GLint modes[2] = {};
    glGetIntegerv(GL_POLYGON_MODE, modes);
    EXPECT_EQ(modes[0], GL_LINE);
    EXPECT_TRUE(glIsEnabled(GL_POLYGON_OFFSET_LINE));
    m_State.SetWireframe(false);
    glGetIntegerv(GL_POLYGON_MODE, modes);
    EXPECT_EQ(modes[0], GL_FILL);
    EXPECT_FALSE(glIsEnabled(GL_POLYGON_OFFSET_LINE));
}
} // namespace render_state_gl_tests
