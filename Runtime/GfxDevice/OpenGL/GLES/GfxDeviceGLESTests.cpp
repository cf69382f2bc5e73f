#include "Runtime/GfxDevice/OpenGL/GLES/DeviceGLESForTests.h"
#include "Runtime/GfxDevice/GfxDeviceSelection.h"
#include "Runtime/GfxDevice/OpenGL/GLES/EnumMapGLES.h"
#include "Runtime/GfxDevice/OpenGL/GLES/FramebufferManagerGLES.h"

using GfxDeviceGLESTest = DeviceGLESTest;

TEST_F(GfxDeviceGLESTest, StartsAtEachLevelWithItsRendererAndConsoleLines)
{
    SKIP_WITHOUT_GL();
    const struct
    {
        GfxDeviceLevelGL level;
        GfxDeviceRenderer renderer;
        const char* line;
    } cases[] = {
        // The version is the context's: the driver may give more than asked.
        {kGfxLevelCore32, kGfxRendererOpenGLCore, "OPENGL LOG: Creating OpenGL "},
        {kGfxLevelCore33, kGfxRendererOpenGLCore, "OPENGL LOG: Creating OpenGL "},
        {kGfxLevelCore40, kGfxRendererOpenGLCore, "OPENGL LOG: Creating OpenGL 4."},
        {kGfxLevelCore43, kGfxRendererOpenGLCore, "OPENGL LOG: Creating OpenGL 4."},
        {kGfxLevelCore45, kGfxRendererOpenGLCore, "OPENGL LOG: Creating OpenGL 4.5 graphics device\n"},
        {kGfxLevelES2, kGfxRendererOpenGLES20, "OPENGL LOG: Creating OpenGL ES 2.0 graphics device\n"},
        {kGfxLevelES3, kGfxRendererOpenGLES3x, "OPENGL LOG: Creating OpenGL ES 3."},
        {kGfxLevelES31, kGfxRendererOpenGLES3x, "OPENGL LOG: Creating OpenGL ES 3."},
    };
    for (const auto& c : cases)
    {
        ASSERT_NE(MakeDevice(c.level), nullptr) << c.level;
        EXPECT_EQ(m_Device->GetRenderer(), c.renderer) << c.level;
        EXPECT_EQ(GetGraphicsCaps().gl.apiLevel, c.level);
        EXPECT_NE(m_Console.find("OPENGL LOG: GfxDeviceGLES::Init - CreateMasterGraphicsContext\n"), std::string::npos);
        EXPECT_NE(m_Console.find(c.line), std::string::npos) << m_Console;
        EXPECT_NE(m_Console.find("Renderer: "), std::string::npos);
        EXPECT_EQ(m_Device->GetNativeTexturePointer(12345), 0) << "an id without a record";
        DestroyDevice();
    }
}

TEST_F(GfxDeviceGLESTest, TheFactoriesAnswerTheirRenderers)
{
    SKIP_WITHOUT_GL();
    GfxDeviceFactoryFunc previous[3];
    const int renderers[3] = {kGfxRendererOpenGLES20, kGfxRendererOpenGLES3x, kGfxRendererOpenGLCore};
    for (int i = 0; i < 3; ++i)
        previous[i] = GetGfxDeviceFactory(renderers[i]);
    RegisterGfxDeviceFactoriesGLES();
    for (int renderer : renderers)
    {
        testing::internal::CaptureStdout();
        GfxDevice* device = CreateGfxDeviceOfType(renderer, false);
        testing::internal::GetCapturedStdout();
        ASSERT_NE(device, nullptr) << renderer;
        EXPECT_EQ(device->GetRenderer(), renderer);
        QUELT_DELETE(device, kMemGfxDevice);
    }
    EXPECT_EQ(GetGfxDeviceFactory(kGfxRendererD3D11), nullptr) << "Direct3D still makes nothing";
    for (int i = 0; i < 3; ++i)
        SetGfxDeviceFactory(renderers[i], previous[i]);
}

TEST_F(GfxDeviceGLESTest, StatesReachGLWithTheGlobalBiasAndTheFrontFace)
{
    SKIP_WITHOUT_GL();
    ASSERT_NE(MakeDevice(kGfxLevelCore45), nullptr);
    GLFunctionsGLES& gl = m_Device->GetFunctions();
    GfxRasterState raster;
    raster.depthBias = 2;
    m_Device->SetGlobalDepthBias(1.5f, 0.0f);
    m_Device->SetRasterState(m_Device->CreateRasterState(raster));
    GLfloat units = 0;
    GLEntry<void (*)(GLenum, GLfloat*)>("glGetFloatv")(GL_POLYGON_OFFSET_UNITS, &units);
    EXPECT_EQ(units, 3.0f) << "2 + 1.5 toward zero";
    EXPECT_EQ(gl.glIsEnabled(GL_POLYGON_OFFSET_FILL), GL_TRUE);

    EXPECT_EQ(m_Device->CreateDepthState(GfxDepthState()), m_Device->CreateDepthState(GfxDepthState()));
    GfxDepthState greater;
    greater.depthFunc = 5;
    m_Device->SetDepthState(m_Device->CreateDepthState(greater));
    EXPECT_EQ(gl.GetInteger(GL_DEPTH_FUNC), GL_GREATER);
    EXPECT_EQ(gl.glIsEnabled(GL_DEPTH_TEST), GL_TRUE);

    // Both winding flags set: clockwise again.
    m_Device->SetUserBackfaceMode(true);
    EXPECT_EQ(gl.GetInteger(GL_FRONT_FACE), GL_CCW);
    m_Device->SetOddNegativeScale(true);
    m_Device->InvalidateState();
    EXPECT_EQ(gl.GetInteger(GL_FRONT_FACE), GL_CW);

    // A clear with colour writes off leaves them on.
    GfxBlendState noColor;
    noColor.renderTargetWriteMask = 0;
    m_Device->SetBlendState(m_Device->CreateBlendState(noColor));
    m_Device->Clear(kGfxClearColor, ColorRGBAf(0, 0, 0, 1), 1.0f, 0);
    GLboolean mask[4] = {};
    GLEntry<void (*)(GLenum, GLboolean*)>("glGetBooleanv")(GL_COLOR_WRITEMASK, mask);
    EXPECT_TRUE(mask[0] && mask[1] && mask[2] && mask[3]);
    EXPECT_EQ(m_Device->GetDeviceState().blend->writeMask, 15u);
    EXPECT_EQ(m_Device->GetDefaultHDRRTFormat(), 2);
}

TEST_F(GfxDeviceGLESTest, AResolutionSwitchGivesTheWindowItsOwnContextOrKeepsThePbuffer)
{
    SKIP_WITHOUT_GL();
    ASSERT_NE(MakeDevice(kGfxLevelCore45), nullptr);
    HWND window = MakeWindow(40, 30);
    int samples = -1;
    // No display: the master's pbuffer stays the back buffer.
    ASSERT_TRUE(SwitchGLContextForResolution(window, 40, 30, false, 60, 0, &samples));
    EXPECT_EQ(GetActiveGraphicsContext(), GetMasterGraphicsContext());
    EXPECT_EQ(m_Device->GetContextList().GetCount(), 1u);

    if (!StartServer())
        GTEST_SKIP() << "no X server for the test";
    HWND shown = MakeWindow(40, 30, WS_VISIBLE);
    for (int pass = 0; pass < 2; ++pass)
    {
        // A second switch drops the window's context for a new one.
        ASSERT_TRUE(SwitchGLContextForResolution(shown, 40, 30, false, 60, 0, &samples)) << pass;
        ASSERT_NE(GetActiveGraphicsContext(), GetMasterGraphicsContext());
        EXPECT_EQ(GetActiveGraphicsContext().object->window, shown);
        EXPECT_EQ(GetGLContexts().size(), 2u);
        EXPECT_EQ(wglGetCurrentContext(), GetActiveGraphicsContext().object->rc);
        m_Device->BeginFrame();
        m_Device->Clear(kGfxClearColor, ColorRGBAf(0, 1, 0, 1), 1.0f, 0);
        uint8_t pixel[4] = {};
        ASSERT_TRUE(m_Device->CaptureScreenshot(20, 15, 1, 1, pixel));
        EXPECT_EQ(pixel[1], 255) << "drawn through the window's own render-target state";
        m_Device->EndFrame();
    }
    DestroyActiveGraphicsContext();
    DestroyWindow(shown);
    DestroyWindow(window);
}

TEST_F(GfxDeviceGLESTest, AnEqualSetupRebindsOnlyWhenForcedAndALostContextForgetsItsFramebuffers)
{
    SKIP_WITHOUT_GL();
    ASSERT_NE(MakeDevice(kGfxLevelCore45), nullptr);
    RenderSurfaceHandle color =
        m_Device->CreateRenderColorSurface(m_Device->CreateTextureID(), 16, 16, 1, 1, kTexDim2D, 0, 0);
    GfxRenderTargetSetup setup;
    setup.color[0] = color;
    setup.colorCount = 1;
    FramebufferManagerGLES& framebuffers = m_Device->GetFramebuffers();
    m_Device->SetRenderTargets(setup);
    m_Device->FlushRenderTargets();
    ASSERT_TRUE(framebuffers.IsBound());
    m_Device->SetRenderTargets(setup);
    EXPECT_TRUE(framebuffers.IsBound()) << "the same set-up again changes nothing";
    setup.flags = kRenderTargetForceRebindGLES;
    m_Device->SetRenderTargets(setup);
    EXPECT_FALSE(framebuffers.IsBound()) << "forced";

    const size_t cached = framebuffers.GetCachedFramebufferCount();
    testing::internal::CaptureStderr();
    testing::internal::CaptureStdout();
    m_Device->OnContextLost();
    const std::string log = testing::internal::GetCapturedStdout() + testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("Cannot reload shaders on this platform"), std::string::npos) << log;
    EXPECT_LT(m_Device->GetFramebuffers().GetCachedFramebufferCount(), cached);
    EXPECT_TRUE(m_Device->HandleInvalidState()) << "the master context is there";
    m_Device->DestroyRenderSurface(color);
}
