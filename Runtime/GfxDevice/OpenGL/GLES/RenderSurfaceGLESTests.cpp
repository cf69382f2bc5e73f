/*
 * Runs surface creation, render target changes and a few device queries on a real OpenGL Core 4.5
 * device, and is skipped without GL. The surfaces come from the device's own create calls, and a
 * failed one comes back as an object with kSurfaceCreateFailed set, not as null. Failures are
 * provoked with formats that have no row and by replacing glGetError in the function table. Tests
 * destroy their surfaces themselves before they end.
 */
#include "Runtime/GfxDevice/GfxRenderTargetSetup.h"
#include "Runtime/GfxDevice/OpenGL/GLES/DeviceGLESForTests.h"
#include "Runtime/GfxDevice/OpenGL/GLES/FramebufferManagerGLES.h"
#include "Runtime/GfxDevice/OpenGL/GLES/RenderSurfaceGLES.h"

namespace
{
// A driver that fails every call it is asked about.
GLenum APIENTRY OutOfMemory()
{
    return GL_OUT_OF_MEMORY;
}
} // namespace

class RenderSurfaceGLESTest : public DeviceGLESTest
{
protected:
    // Without a texture the surface gets kNoTextureID, which sends its storage to a renderbuffer.
    // The surface is returned even when its storage failed, so callers look at its flags and hand
    // it to Destroy either way.
    RenderSurfaceGLES* Color(int width, int height, int samples, bool texture, int format = 0, uint32_t flags = 0)
    {
        const TextureID id = texture ? m_Device->CreateTextureID() : kNoTextureID;
        return static_cast<RenderSurfaceGLES*>(
            m_Device->CreateRenderColorSurface(id, width, height, samples, 1, kTexDim2D, uint32_t(format), flags)
                .object);
    }
    void Destroy(RenderSurfaceGLES* surface)
    {
        RenderSurfaceHandle handle(surface);
        m_Device->DestroyRenderSurface(handle);
    }
};

TEST_F(RenderSurfaceGLESTest, SurfacesGetTheirStorageOrSayTheyFailed)
{
    SKIP_WITHOUT_GL();
    ASSERT_NE(MakeDevice(kGfxLevelCore45), nullptr);
    const int maxSamples = GetGraphicsCaps().gl.maxSamples;
    // With a lower limit the 4-sample case would be clamped and its expected count of 4 would be
    // wrong.
    ASSERT_GE(maxSamples, 4) << "llvmpipe offers 4 samples";
    // The made field tells whether creation should succeed, and samplesAfter the count left after
    // clamping: 64 requested samples must come back as the driver's limit.
    const struct
    {
        int samples;
        bool texture;
        int format;
        uint32_t flags;
        bool made;
        int samplesAfter;
        const char* what;
    } cases[] = {
        {1, true, 0, 0, true, 1, "an RGBA8 texture"},
        {4, false, 0, 0, true, 4, "a 4-sample renderbuffer"},
        {64, false, 0, 0, true, maxSamples, "more samples than the driver has"},
        {1, true, 2, kSurfaceFlagGenerateMipsGLES, true, 1, "a half-float texture with mip levels"},
        {1, false, 0, kSurfaceFlagPlaceholderGLES, true, 1, "a placeholder"},
        {1, true, 21, 0, false, 1, "a format without a GL row"},
        {1, true, 1, 0, false, 1, "the depth format asked of a colour surface"},
        {1, true, 99, 0, false, 1, "a format beyond the table"},
    };
    for (const auto& c : cases)
    {
        RenderSurfaceGLES* surface = Color(32, 16, c.samples, c.texture, c.format, c.flags);
        ASSERT_NE(surface, nullptr) << c.what;
        // The placeholder flag is the same bit as kSurfaceCreateFailed, so a placeholder looks
        // failed by its flags; the second term counts it as made.
        EXPECT_EQ((surface->flags & kSurfaceCreateFailed) == 0 || (c.flags & kSurfaceFlagPlaceholderGLES), c.made)
            << c.what;
        EXPECT_EQ(surface->samples, c.samplesAfter) << c.what;
        // A placeholder has neither texture nor renderbuffer, so there is nothing to attach to a
        // framebuffer.
        if (c.made && !(c.flags & kSurfaceFlagPlaceholderGLES))
        {
            EXPECT_TRUE(GetSurfaceTextureGLES(*surface) != 0 || surface->renderbuffer != 0) << c.what;
            EXPECT_NE(m_Device->GetFramebuffers().GetFramebufferForColor(surface), 0u) << c.what;
        }
        Destroy(surface);
    }

    // Depth without a TextureID must end up in a renderbuffer.
    RenderSurfaceHandle depth = m_Device->CreateRenderDepthSurface(kNoTextureID, 32, 16, 1, kTexDim2D, 2, 0);
    ASSERT_TRUE(depth.IsValid());
    EXPECT_EQ(depth.object->flags & kSurfaceCreateFailed, 0u);
    EXPECT_NE(static_cast<RenderSurfaceGLES*>(depth.object)->renderbuffer, 0u);
    m_Device->DestroyRenderSurface(depth);
}

TEST_F(RenderSurfaceGLESTest, AFailingDriverFailsSurfacesAndScreenshots)
{
    SKIP_WITHOUT_GL();
    ASSERT_NE(MakeDevice(kGfxLevelCore45), nullptr);
    GLFunctionsGLES& gl = m_Device->GetFunctions();
    std::vector<uint8_t> pixels(4 * 4 * 4);
    // Shows that screenshots work on this device, so the failure further down can only come from
    // the replaced entry.
    EXPECT_TRUE(m_Device->CaptureScreenshot(0, 0, 4, 4, pixels.data()));

    auto real = gl.glGetError;
    // The GL calls themselves still reach the driver; only the error report is false. As the stub
    // never returns GL_NO_ERROR, this also relies on DrainErrors giving up after a fixed number of
    // tries.
    gl.glGetError = &OutOfMemory;
    testing::internal::CaptureStdout();
    RenderSurfaceGLES* texture = Color(16, 16, 1, true);
    RenderSurfaceGLES* renderbuffer = Color(16, 16, 4, false);
    RenderSurfaceHandle depth = m_Device->CreateRenderDepthSurface(kNoTextureID, 16, 16, 1, kTexDim2D, 2, 0);
    const bool captured = m_Device->CaptureScreenshot(0, 0, 4, 4, pixels.data());
    const std::string console = testing::internal::GetCapturedStdout();
    // The driver's entry goes back before the expectations and the clean-up, so that destroying
    // the surfaces sees true error reports.
    gl.glGetError = real;

    EXPECT_NE(texture->flags & kSurfaceCreateFailed, 0u);
    EXPECT_NE(renderbuffer->flags & kSurfaceCreateFailed, 0u);
    EXPECT_NE(depth.object->flags & kSurfaceCreateFailed, 0u);
    EXPECT_FALSE(captured);
    // 0x505 is GL_OUT_OF_MEMORY, the value the stub returns, as the message prints it in
    // hexadecimal.
    EXPECT_NE(console.find("OPENGL ERROR: creating the colour storage of a 16x16 render surface failed: 0x505"),
              std::string::npos)
        << console;
    EXPECT_NE(console.find("OPENGL ERROR: screenshot of 4x4 failed: 0x505"), std::string::npos) << console;
    Destroy(texture);
    Destroy(renderbuffer);
    m_Device->DestroyRenderSurface(depth);
}

TEST_F(RenderSurfaceGLESTest, RenderTargetsFollowTheSetupAndFallBackWhenDestroyed)
{
    SKIP_WITHOUT_GL();
    ASSERT_NE(MakeDevice(kGfxLevelCore45), nullptr);
    GLFunctionsGLES& gl = m_Device->GetFunctions();
    RenderSurfaceGLES* target = Color(64, 32, 1, true);
    GfxRenderTargetSetup setup;
    setup.color[0] = RenderSurfaceHandle(target);
    setup.colorCount = 1;
    m_Device->SetRenderTargets(setup);
    EXPECT_EQ(m_Device->GetActiveRenderColorSurface(0).object, target);
    EXPECT_EQ(m_Device->GetActiveRenderTargetCount(), 1);
    // The device's own answers are checked before the flush, GL's framebuffer binding and viewport
    // after it.
    m_Device->FlushRenderTargets();
    EXPECT_NE(gl.GetBoundFramebuffer(0), 0u);
    EXPECT_EQ(gl.glCheckFramebufferStatus(GL_DRAW_FRAMEBUFFER), GLenum(GL_FRAMEBUFFER_COMPLETE));
    GLint viewport[4] = {};
    gl.glGetIntegerv(GL_VIEWPORT, viewport);
    // The viewport must follow the 64x32 target without a viewport call from the test.
    EXPECT_EQ(viewport[2], 64);
    EXPECT_EQ(viewport[3], 32);

    // Destroying the bound target: the back buffer takes its place.
    testing::internal::CaptureStderr();
    // Both streams are captured, so the check does not depend on which of them carries the
    // warning.
    testing::internal::CaptureStdout();
    Destroy(target);
    const std::string log = testing::internal::GetCapturedStdout() + testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("RenderTexture warning: Destroying active render texture. Switching to main context."),
              std::string::npos)
        << log;
    EXPECT_EQ(m_Device->GetActiveRenderColorSurface(0).object, m_Device->GetBackBufferColorSurface().object);
    // The back buffer is GL framebuffer 0 on this device.
    EXPECT_EQ(gl.GetBoundFramebuffer(0), 0u);
}

TEST_F(RenderSurfaceGLESTest, SRGBWritesFollowLinearTargetsWhereTheCapsAskIt)
{
    SKIP_WITHOUT_GL();
    ASSERT_NE(MakeDevice(kGfxLevelCore45), nullptr);
    ASSERT_TRUE(GetGraphicsCaps().hasSRGBReadWrite);
    // Switched on by hand, so that the test covers this behaviour whatever the device found out
    // about itself.
    GetGraphicsCaps().gl.srgbWriteFollowsTargets = true;
    GLFunctionsGLES& gl = m_Device->GetFunctions();
    // Created without kSurfaceFlagSRGBGLES, so its format row stays the linear one.
    RenderSurfaceGLES* linear = Color(8, 8, 1, true);
    m_Device->SetSRGBWrite(true);
    EXPECT_TRUE(m_Device->GetSRGBWrite());
    EXPECT_EQ(gl.glIsEnabled(GL_FRAMEBUFFER_SRGB), GL_TRUE);

    GfxRenderTargetSetup setup;
    setup.color[0] = RenderSurfaceHandle(linear);
    setup.colorCount = 1;
    m_Device->SetRenderTargets(setup);
    EXPECT_EQ(gl.glIsEnabled(GL_FRAMEBUFFER_SRGB), GL_FALSE) << "a linear target";
    // The request and the GL switch are kept apart: GL_FRAMEBUFFER_SRGB goes off for the linear
    // target, while the request survives and takes effect again on the back buffer.
    EXPECT_TRUE(m_Device->GetSRGBWrite()) << "the request stays";

    GfxRenderTargetSetup back;
    back.color[0] = m_Device->GetBackBufferColorSurface();
    back.depth = m_Device->GetBackBufferDepthSurface();
    back.colorCount = 1;
    m_Device->SetRenderTargets(back);
    EXPECT_EQ(gl.glIsEnabled(GL_FRAMEBUFFER_SRGB), GL_TRUE) << "the back buffer";
    m_Device->SetSRGBWrite(false);
    EXPECT_EQ(gl.glIsEnabled(GL_FRAMEBUFFER_SRGB), GL_FALSE);
    // The back buffer is bound by now, so this does not destroy an active target.
    Destroy(linear);
}

TEST_F(RenderSurfaceGLESTest, DeviceAnswersItsMatricesLevelAndFormats)
{
    SKIP_WITHOUT_GL();
    ASSERT_NE(MakeDevice(kGfxLevelCore45), nullptr);
    // The two matrices are marked in different elements, 12 and 13, so the product tells which of
    // them survived. Had the world matrix outlived SetViewMatrix, element 13 would read 5 instead
    // of 0.
    Matrix4x4f view = Matrix4x4f::identity;
    view.m_Data[12] = 3.0f;
    Matrix4x4f world = Matrix4x4f::identity;
    world.m_Data[13] = 5.0f;
    m_Device->SetWorldMatrix(world);
    m_Device->SetViewMatrix(view);
    EXPECT_EQ(m_Device->GetWorldViewMatrix().m_Data[12], 3.0f) << "the world is the identity after a view";
    EXPECT_EQ(m_Device->GetWorldViewMatrix().m_Data[13], 0.0f);
    EXPECT_EQ(m_Device->GetDeviceLevelGL(), kGfxLevelCore45);
    EXPECT_EQ(m_Device->GetDefaultRTFormat(), 0);
    // The casts to RenderSurfaceGLES in these tests rest on the device making surfaces of this
    // type.
    EXPECT_EQ(m_Device->GetRenderSurfaceSize(), sizeof(RenderSurfaceGLES));
    DynamicGeometryBuffer* buffer = m_Device->GetDynamicGeometryBuffer();
    EXPECT_NE(buffer, nullptr);
}
