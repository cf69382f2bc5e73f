/*
 * Checks that applying a depth or blend state sends the driver only the calls whose values differ
 * from the state applied before. The stub entries append a name to one shared list instead of
 * calling GL, so the tests make no device. A case applies its starting state, clears the list,
 * applies its target state and compares the list, order included, with the calls it expects.
 */
#include "Runtime/GfxDevice/OpenGL/GLES/RenderStatesGLES.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
// The state calls that reach the driver, by name.
std::vector<std::string> gCalls;
void APIENTRY Enable(GLenum cap)
{
    gCalls.push_back(cap == GL_DEPTH_TEST ? "enable depth" : cap == GL_BLEND ? "enable blend" : "enable");
}
void APIENTRY Disable(GLenum cap)
{
    gCalls.push_back(cap == GL_DEPTH_TEST ? "disable depth" : cap == GL_BLEND ? "disable blend" : "disable");
}
void APIENTRY DepthFunc(GLenum)
{
    gCalls.push_back("depth func");
}
void APIENTRY DepthMask(GLboolean)
{
    gCalls.push_back("depth mask");
}
void APIENTRY ColorMask(GLboolean, GLboolean, GLboolean, GLboolean)
{
    gCalls.push_back("color mask");
}
void APIENTRY BlendFuncSeparate(GLenum, GLenum, GLenum, GLenum)
{
    gCalls.push_back("blend func");
}
void APIENTRY BlendEquationSeparate(GLenum, GLenum)
{
    gCalls.push_back("blend equation");
}

class RenderStatesGLESTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_GL.glEnable = &Enable;
        m_GL.glDisable = &Disable;
        m_GL.glDepthFunc = &DepthFunc;
        m_GL.glDepthMask = &DepthMask;
        m_GL.glColorMask = &ColorMask;
        m_GL.glBlendFuncSeparate = &BlendFuncSeparate;
        m_GL.glBlendEquationSeparate = &BlendEquationSeparate;
        m_State.forceApply = false;
        // The list is a global that outlives the fixture, so calls recorded by an earlier test
        // would otherwise carry over.
        gCalls.clear();
    }
    // Goes through the interning of m_State, so equal values give the same pointer, as the end of
    // the depth test checks.
    const DeviceDepthStateGLES* Depth(uint8_t func, uint8_t write = 1)
    {
        GfxDepthState d;
        d.depthFunc = func;
        d.depthWrite = write;
        return InternDepthState(m_State, d);
    }
    GLFunctionsGLES m_GL;
    GLDeviceState m_State;
};
} // namespace

TEST_F(RenderStatesGLESTest, DepthStatesSendOnlyWhatDiffers)
{
    // A function of 0 turns the depth test off: 2 to 0 expects just the disable, while 0 to 2
    // expects the enable and then the function.
    const struct
    {
        uint8_t fromFunc, fromWrite, toFunc, toWrite;
        std::vector<std::string> calls;
    } cases[] = {
        {2, 1, 5, 1, {"depth func"}},
        {2, 1, 0, 1, {"disable depth"}},
        {0, 1, 2, 1, {"enable depth", "depth func"}},
        {2, 1, 2, 0, {"depth mask"}},
        {2, 1, 2, 1, {}},
    };
    for (const auto& c : cases)
    {
        ApplyDepthState(m_GL, m_State, Depth(c.fromFunc, c.fromWrite));
        // The starting state may send calls of its own, depending on what the case before left in
        // m_State; they are dropped here.
        gCalls.clear();
        ApplyDepthState(m_GL, m_State, Depth(c.toFunc, c.toWrite));
        EXPECT_EQ(gCalls, c.calls) << int(c.fromFunc) << " to " << int(c.toFunc);
    }
    EXPECT_EQ(Depth(4), Depth(4)) << "one object per value";
    EXPECT_NE(Depth(4), Depth(4, 0));
}

TEST_F(RenderStatesGLESTest, BlendStatesSendOnlyWhatDiffers)
{
    GfxBlendState opaque;
    GfxBlendState alpha;
    alpha.srcBlend = alpha.srcBlendAlpha = 5;
    alpha.dstBlend = alpha.dstBlendAlpha = 10;
    // Differs from alpha in the write mask alone, so that going from one to the other must leave
    // the blend calls out.
    GfxBlendState alphaNoRed = alpha;
    alphaNoRed.renderTargetWriteMask = 7;
    const BlendSupportGLES support;
    const struct
    {
        const GfxBlendState* from;
        const GfxBlendState* to;
        std::vector<std::string> calls;
    } cases[] = {
        {&opaque, &alpha, {"enable blend", "blend func", "blend equation"}},
        {&alpha, &opaque, {"disable blend"}},
        {&alpha, &alphaNoRed, {"color mask"}},
        {&opaque, &opaque, {}},
    };
    for (const auto& c : cases)
    {
        ApplyBlendState(m_GL, m_State, InternBlendState(m_State, *c.from), support);
        gCalls.clear();
        ApplyBlendState(m_GL, m_State, InternBlendState(m_State, *c.to), support);
        EXPECT_EQ(gCalls, c.calls);
    }
}
