/*
 * Runs the GL calls against a test device that records each call as text and remembers its
 * matrices and states. The matrix tests compare the device's matrices after a sequence of calls,
 * the drawing and clearing tests compare the recorded texts, and the stack test counts log
 * messages. The skybox test calls ClearWithSkybox itself, with hooks that replace the material
 * lookup and the drawing.
 */
#include "Runtime/ScriptBindings/GLBindings.h"

#include "Runtime/Rendering/CameraSkybox.h"
#include "Runtime/ScriptBindings/GraphicsScriptingForTests.h"
#include "Tests/Support/LogCapture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace
{
Matrix4x4f Translation(float x)
{
    Matrix4x4f m;
    m.SetTranslate(Vector3f(x, 0, 0));
    return m;
}

bool Near(const Matrix4x4f& a, const Matrix4x4f& b)
{
    // Compares all sixteen elements with an absolute tolerance, which suits the small values used
    // here.
    for (int i = 0; i < 16; ++i)
        if (std::fabs(a.GetPtr()[i] - b.GetPtr()[i]) > 1e-6f)
            return false;
    return true;
}

// Counts log entries, not occurrences: an entry that holds the text twice counts once.
size_t CountContaining(const LogCapture& log, const std::string& text)
{
    size_t count = 0;
    for (const LogCapture::Entry& entry : log.Entries())
        if (entry.text.find(text) != std::string::npos)
            ++count;
    return count;
}

// The shared graphics fixture under a name of its own, so that these tests are listed as a
// separate suite.
typedef GraphicsBindingsTest GLBindingsTest;

TEST_F(GLBindingsTest, PopMatrixBringsBackWhatPushMatrixSaw)
{
    // Three different translations, so that a matrix restored into the wrong place would show. The
    // view is set before the world matrix because setting the view resets the world.
    m_Device.SetViewMatrix(Translation(1));
    m_Device.SetWorldMatrix(Translation(2));
    m_Device.SetProjectionMatrix(Translation(3));
    GLICalls::GL_PushMatrix();
    const Matrix4x4f view = Translation(10), projection = Translation(30), world = Translation(20);
    GLICalls::GL_INTERNAL_set_modelview(&view);
    GLICalls::GL_INTERNAL_CALL_LoadProjectionMatrix(&projection);
    // Comes after the modelview for the same reason; the other way round the world matrix would
    // already be identity before the pop.
    GLICalls::GL_INTERNAL_CALL_MultMatrix(&world);
    GLICalls::GL_PopMatrix();
    EXPECT_PRED2(Near, m_Device.GetViewMatrix(), Translation(1));
    EXPECT_PRED2(Near, m_Device.GetWorldMatrix(), Translation(2));
    EXPECT_PRED2(Near, m_Device.GetProjectionMatrix(), Translation(3));

    // InvalidateState keeps the matrices through the device's reset.
    GLICalls::GL_InvalidateState();
    EXPECT_PRED2(Near, m_Device.GetViewMatrix(), Translation(1));
    EXPECT_PRED2(Near, m_Device.GetProjectionMatrix(), Translation(3));
}

TEST_F(GLBindingsTest, SixteenPushesOverflowOnceAndTheirPopsUnderflowOnTheLast)
{
    LogCapture log;
    for (int i = 0; i < 16; ++i)
        GLICalls::GL_PushMatrix();
    // Fifteen pushes fit. The sixteenth overflows the view, world and projection stacks, one
    // message each, hence 3.
    EXPECT_EQ(CountContaining(log, "Matrix stack full depth reached"), 3u);
    // The overflowing push stored nothing, so only fifteen pops find something to restore.
    for (int i = 0; i < 15; ++i)
        GLICalls::GL_PopMatrix();
    EXPECT_EQ(CountContaining(log, "Matrix stack empty"), 0u);
    // The sixteenth pop meets three empty stacks and again gives one message for each.
    GLICalls::GL_PopMatrix();
    EXPECT_EQ(CountContaining(log, "Matrix stack empty"), 3u);
}

TEST_F(GLBindingsTest, MultMatrixReplacesTheWorldMatrixAndLoadIdentityResetsBoth)
{
    m_Device.SetViewMatrix(Matrix4x4f::identity);
    const Matrix4x4f world = Translation(4);
    GLICalls::GL_INTERNAL_CALL_MultMatrix(&world);
    GLICalls::GL_INTERNAL_CALL_MultMatrix(&world);
    // The second call with the same translation must leave 4; multiplying would give 8.
    EXPECT_PRED2(Near, m_Device.GetWorldMatrix(), world);
    Matrix4x4f modelview;
    GLICalls::GL_INTERNAL_get_modelview(&modelview);
    EXPECT_PRED2(Near, modelview, world) << "identity view";
    // Gives both matrices a value other than identity, view first, so that the reset of each is
    // visible.
    m_Device.SetViewMatrix(Translation(2));
    GLICalls::GL_INTERNAL_CALL_MultMatrix(&world);
    GLICalls::GL_LoadIdentity();
    EXPECT_PRED2(Near, m_Device.GetViewMatrix(), Matrix4x4f::identity);
    EXPECT_PRED2(Near, m_Device.GetWorldMatrix(), Matrix4x4f::identity);
}

TEST_F(GLBindingsTest, PixelMatrixArgsIsTheOrthographicProjectionOverThePixels)
{
    // A view other than identity, to show below that the pixel matrix call resets it as well.
    m_Device.SetViewMatrix(Translation(2));
    GLICalls::GL_LoadPixelMatrixArgs(0, 640, 0, 480);
    // ortho(0, 640, 0, 480, -1, 100), worked out by hand.
    Matrix4x4f expected = Matrix4x4f::identity;
    // Scale is 2 / (right - left), so that 640 pixels span the clip range of -1 to 1.
    expected.Get(0, 0) = 2.0f / 640.0f;
    expected.Get(1, 1) = 2.0f / 480.0f;
    // Depth runs from -1 to 100, a span of 101; the sign is negative because the view looks down
    // the negative z axis.
    expected.Get(2, 2) = -2.0f / 101.0f;
    // The offset is -(right + left) / (right - left) = -640 / 640, which puts pixel 0 at the left
    // edge, -1.
    expected.Get(0, 3) = -1.0f;
    expected.Get(1, 3) = -1.0f;
    // -(far + near) / (far - near) = -(100 - 1) / (100 + 1).
    expected.Get(2, 3) = -99.0f / 101.0f;
    EXPECT_PRED2(Near, m_Device.GetProjectionMatrix(), expected);
    EXPECT_PRED2(Near, m_Device.GetViewMatrix(), Matrix4x4f::identity);

    // Without a current camera the argument-less form changes nothing.
    m_Device.SetProjectionMatrix(Translation(7));
    GLICalls::GL_LoadPixelMatrix();
    EXPECT_PRED2(Near, m_Device.GetProjectionMatrix(), Translation(7));
}

TEST_F(GLBindingsTest, GPUProjectionOfAnOpenGLStyleDeviceIgnoresRenderIntoTexture)
{
    Matrix4x4f projection;
    projection.SetPerspective(60.0f, 1.5f, 0.3f, 1000.0f);
    Matrix4x4f intoTexture, toScreen;
    m_Device.SetRenderer(kGfxRendererOpenGLCore);
    GLICalls::GL_INTERNAL_CALL_GetGPUProjectionMatrix(&projection, true, &intoTexture);
    GLICalls::GL_INTERNAL_CALL_GetGPUProjectionMatrix(&projection, false, &toScreen);
    EXPECT_PRED2(Near, intoTexture, toScreen);
    EXPECT_PRED2(Near, intoTexture, projection) << "OpenGL takes the matrix as it is";

    // Elsewhere a render texture flips the vertical axis and depth maps to 0..1.
    m_Device.SetRenderer(kGfxRendererD3D11);
    GLICalls::GL_INTERNAL_CALL_GetGPUProjectionMatrix(&projection, true, &intoTexture);
    GLICalls::GL_INTERNAL_CALL_GetGPUProjectionMatrix(&projection, false, &toScreen);
    EXPECT_FLOAT_EQ(intoTexture.Get(1, 1), -toScreen.Get(1, 1));
    EXPECT_FLOAT_EQ(toScreen.Get(1, 1), projection.Get(1, 1));
    // Mapping depth from -1..1 to 0..1 is z' = (z + w) / 2, so the new third row is the mean of
    // the old third and fourth. With near 0.3 and far 1000 that is (-1.0006 - 1) / 2, about
    // -1.0003.
    EXPECT_FLOAT_EQ(toScreen.Get(2, 2), 0.5f * (projection.Get(2, 2) + projection.Get(3, 2)));
}

TEST_F(GLBindingsTest, ImmediateCallsReachTheDeviceAsGiven)
{
    // Drops what the set-up recorded, so that the first recorded call below is ImmediateBegin.
    m_Device.ClearCalls();
    GLICalls::GL_Begin(7);
    GLICalls::GL_TexCoord2(1, 2);
    const Vector3f uvw(3, 4, 5);
    GLICalls::GL_INTERNAL_CALL_TexCoord(&uvw);
    GLICalls::GL_MultiTexCoord2(2, 6, 7);
    GLICalls::GL_INTERNAL_CALL_MultiTexCoord(1, &uvw);
    const ColorRGBAf color(0.5f, 0.25f, 1, 1);
    GLICalls::GL_INTERNAL_CALL_Color(&color);
    GLICalls::GL_Vertex3(8, 9, 10);
    GLICalls::GL_End();
    // Texts are picked by the exact method name: the All calls do not turn up among the
    // ImmediateTexCoord ones, and each list keeps the order of the calls.
    EXPECT_EQ(m_Device.CallTexts("ImmediateTexCoordAll"),
              (std::vector<std::string>{"ImmediateTexCoordAll(1, 2, 0)", "ImmediateTexCoordAll(3, 4, 5)"}));
    // The first number is the texture unit; the two-part form ends in the added 0.
    EXPECT_EQ(m_Device.CallTexts("ImmediateTexCoord"),
              (std::vector<std::string>{"ImmediateTexCoord(2, 6, 7, 0)", "ImmediateTexCoord(1, 3, 4, 5)"}));
    EXPECT_EQ(m_Device.CallTexts("ImmediateColor"), std::vector<std::string>{"ImmediateColor(0.5, 0.25, 1, 1)"});
    ASSERT_EQ(m_Device.CountCalls("ImmediateBegin"), 1);
    // The recorder writes the primitive as its enum number, so script mode 7 arrives as 2.
    EXPECT_EQ(m_Device.GetCalls().front().args.at(0), "2") << "quads";
    EXPECT_EQ(m_Device.CountCalls("ImmediateEnd"), 1);
}

TEST_F(GLBindingsTest, ClearFlagsAndStates)
{
    RenderSurfaceBase* backBuffer = m_Device.GetActiveRenderColorSurface(0).object;
    // Back buffer and viewport get the same size, so the viewport covers the whole target during
    // the clears.
    backBuffer->width = 64;
    backBuffer->height = 48;
    m_Device.SetViewport(RectT<int>(0, 0, 64, 48));
    const ColorRGBAf color(0.25f, 0.5f, 0.75f, 1.0f);
    m_Device.ClearCalls();
    GLICalls::GL_INTERNAL_CALL_Internal_Clear(true, true, &color, 0.5f);
    GLICalls::GL_INTERNAL_CALL_Internal_Clear(false, true, &color, 1.0f);
    GLICalls::GL_INTERNAL_CALL_Internal_Clear(true, false, &color, 1.0f);
    // Flags 7 are colour (1) plus depth and stencil (6). The colour is passed on even in the last
    // clear, whose flags leave it out.
    EXPECT_EQ(m_Device.CallTexts("Clear"),
              (std::vector<std::string>{"Clear(7, (0.25 0.5 0.75 1), 0.5, 0)", "Clear(1, (0.25 0.5 0.75 1), 1, 0)",
                                        "Clear(6, (0.25 0.5 0.75 1), 1, 0)"}));

    GLICalls::GL_set_invertCulling(true);
    EXPECT_TRUE(GLICalls::GL_get_invertCulling());
    GLICalls::GL_set_invertCulling(false);
    GLICalls::GL_set_wireframe(true);
    EXPECT_TRUE(GLICalls::GL_get_wireframe());
    GLICalls::GL_set_wireframe(false);
    const RectT<float> viewport(1.4f, 2.6f, 10.2f, 20.0f);
    GLICalls::GL_INTERNAL_CALL_Viewport(&viewport);
    // The viewport is rounded to the nearest pixel: 1.4 gives 1 and 2.6 gives 3, where truncation
    // would give 2.
    EXPECT_EQ(m_Device.GetViewport().x, 1);
    EXPECT_EQ(m_Device.GetViewport().y, 3);
}

// The hook lambdas below capture nothing, so the answer they give and the cameras they record live
// at namespace scope. Both outlast a test, which is why the test sets them itself.
bool gHasSkybox = false;
std::vector<Camera*> gSkyboxDraws;

TEST_F(GLBindingsTest, ClearWithSkyboxDrawsOnlyForACameraWithASkybox)
{
    CameraSkyboxHooks hooks;
    hooks.hasMaterial = [](const Camera&) { return gHasSkybox; };
    hooks.draw = [](Camera& camera) { gSkyboxDraws.push_back(&camera); };
    SetCameraSkyboxHooks(hooks);
    gSkyboxDraws.clear();
    Camera* camera = MakeCameraObject();

    gHasSkybox = false;
    m_Device.ClearCalls();
    ClearWithSkybox(true, camera);
    ClearWithSkybox(true, nullptr);
    EXPECT_TRUE(gSkyboxDraws.empty());
    EXPECT_TRUE(m_Device.GetCalls().empty()) << "no skybox, nothing done";

    gHasSkybox = true;
    // Here the material hook would say yes, so it is the null camera alone that prevents the draw.
    ClearWithSkybox(false, nullptr);
    EXPECT_TRUE(gSkyboxDraws.empty());
    ClearWithSkybox(true, camera);
    EXPECT_EQ(gSkyboxDraws, std::vector<Camera*>{camera});
    // A clear can reach the device as a Clear call or as immediate drawing; the sum accepts either
    // but demands exactly one.
    EXPECT_EQ(m_Device.CountCalls("Clear") + m_Device.CountCalls("ImmediateBegin"), 1) << "depth and stencil";
    EXPECT_FLOAT_EQ(m_Device.GetProjectionMatrix().Get(2, 2), -0.999999f) << "the skybox projection";
    // The hooks are global, so empty ones go back in to keep later tests from calling these
    // lambdas.
    SetCameraSkyboxHooks(CameraSkyboxHooks());
}
} // namespace
