/*
 * Checks which program types a renderer takes, by two routes: GpuProgramTypeUnsupported, which
 * depends on the installed device and the process-wide capabilities, and CanDeviceMakeGpuProgram,
 * which is handed both as arguments. The fixture therefore scripts global state and puts it back
 * after each test. The remaining tests cover creation through the stub device, with its log
 * output, and the starting state of a GpuProgram.
 */
#include "Runtime/GfxDevice/GpuProgram.h"

#include "Runtime/GfxDevice/GfxDeviceStub.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Tests/Support/LogCapture.h"

#include <gtest/gtest.h>

namespace
{
// Saves the capability record and the device pointer before each test and restores both
// afterwards, so a test may overwrite them freely without changing what later tests see.
class GpuProgramTypeTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_SavedCaps = GetGraphicsCaps();
        // The device is fetched only if one exists; otherwise null is remembered, and TearDown
        // installs null again.
        m_Previous = IsGfxDeviceCreated() ? &GetGfxDevice() : nullptr;
    }
    void TearDown() override
    {
        GetGraphicsCaps() = m_SavedCaps;
        SetGfxDevice(m_Previous);
    }
    // Answers for a renderer by installing a stub of it for one call: 1 means unsupported, 0
    // usable. The stub lives on this stack frame, so the previous device must be back in place
    // before the return, or the global pointer would outlive its object. Capabilities are not
    // touched here; the caller sets them first.
    int Unsupported(GfxDeviceRenderer renderer, int type)
    {
        GfxDeviceStub device(renderer);
        SetGfxDevice(&device);
        const int answer = GpuProgramTypeUnsupported(type);
        SetGfxDevice(m_Previous);
        return answer;
    }

    GraphicsCaps m_SavedCaps;
    GfxDevice* m_Previous = nullptr;
};
} // namespace

TEST_F(GpuProgramTypeTest, UsableTypesPerRenderer)
{
    GraphicsCaps& caps = GetGraphicsCaps();
    caps.glLevel = kGfxLevelCore41;
    // Cleared explicitly because the record may hold values from elsewhere, and the ES row on
    // OpenGL Core expects a refusal.
    caps.glCoreRunsES2Programs = caps.glCoreRunsES3Programs = caps.glCoreRunsES31Programs = false;
    struct Case
    {
        GfxDeviceRenderer renderer;
        int d3d11FeatureLevel;
        int type;
        int unsupported;
    };
    // In the Direct3D 11 rows, level 3 stands for 10.0 or above and level 2 for 9.x, so the same
    // family of types flips between them. The Direct3D 12 rows leave the level at 0 and still take
    // both a 9.x and an SM 5.0 type.
    const Case cases[] = {
        // The null device takes every type.
        {kGfxRendererNull, 0, 1, 0},
        {kGfxRendererNull, 0, 13, 0},
        {kGfxRendererNull, 0, 23, 0},
        {kGfxRendererNull, 0, 30, 0},
        // Direct3D 11: the 9.x types only below feature level 10.0.
        {kGfxRendererD3D11, 3, kShaderGpuProgramDX10Level9Vertex, 1},
        {kGfxRendererD3D11, 3, kShaderGpuProgramDX11VertexSM40, 0},
        {kGfxRendererD3D11, 3, kShaderGpuProgramDX11DomainSM50, 0},
        {kGfxRendererD3D11, 2, kShaderGpuProgramDX10Level9Pixel, 0},
        {kGfxRendererD3D11, 2, kShaderGpuProgramDX11PixelSM50, 1},
        {kGfxRendererD3D11, 3, kShaderGpuProgramDX9VertexSM30, 1},
        {kGfxRendererD3D12, 0, kShaderGpuProgramDX10Level9Vertex, 0},
        {kGfxRendererD3D12, 0, kShaderGpuProgramDX11HullSM50, 0},
        {kGfxRendererD3D9, 0, kShaderGpuProgramDX9PixelSM20, 0},
        {kGfxRendererD3D9, 0, kShaderGpuProgramDX11VertexSM40, 1},
        // OpenGL Core 4.1: the 3.2 and 4.1 programs, not 4.3 or ES ones.
        {kGfxRendererOpenGLCore, 0, kShaderGpuProgramGLCore32, 0},
        {kGfxRendererOpenGLCore, 0, kShaderGpuProgramGLCore41, 0},
        {kGfxRendererOpenGLCore, 0, kShaderGpuProgramGLCore43, 1},
        {kGfxRendererOpenGLCore, 0, kShaderGpuProgramGLES, 1},
        {kGfxRendererOpenGLCore, 0, kShaderGpuProgramGLLegacy, 1},
        {kGfxRendererOpenGL, 0, kShaderGpuProgramGLLegacy, 0},
        {kGfxRendererOpenGL, 0, kShaderGpuProgramGLCore32, 1},
        // Other platforms' programs never; unknown types pass to creation.
        {kGfxRendererD3D11, 3, kShaderGpuProgramOther1, 1},
        {kGfxRendererOpenGLCore, 0, kShaderGpuProgramOther2, 1},
        {kGfxRendererD3D11, 3, 30, 0},
        {kGfxRendererD3D11, 3, 0, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "renderer " << int(c.renderer) << " type " << c.type);
        // Written to the shared record before each query, since the query itself receives nothing
        // but the type.
        caps.d3d11FeatureLevel = c.d3d11FeatureLevel;
        EXPECT_EQ(Unsupported(c.renderer, c.type), c.unsupported);
    }
    // A Core context that also runs ES 2.0 programs takes them.
    caps.glCoreRunsES2Programs = true;
    EXPECT_EQ(Unsupported(kGfxRendererOpenGLCore, kShaderGpuProgramGLES), 0);
    // The permission is per ES version: the ES 2.0 flag alone does not admit an ES 3.0 program.
    EXPECT_EQ(Unsupported(kGfxRendererOpenGLCore, kShaderGpuProgramGLES3), 1);
    caps.glLevel = kGfxLevelES3;
    EXPECT_EQ(Unsupported(kGfxRendererOpenGLES3x, kShaderGpuProgramGLES3), 0);
    // One step above the context's level: with ES 3.0 set, the 3.0 program passes and the 3.1 one
    // does not.
    EXPECT_EQ(Unsupported(kGfxRendererOpenGLES3x, kShaderGpuProgramGLES31), 1);
}

TEST_F(GpuProgramTypeTest, CreationTableFollowsRendererAndLevel)
{
    // A local record is enough because the function takes it as an argument. Its two levels belong
    // to different APIs, so one record serves both the OpenGL ES and the Direct3D 11 checks; level
    // 1 there means 9.x.
    GraphicsCaps caps;
    caps.glLevel = kGfxLevelES31AEP;
    caps.d3d11FeatureLevel = 1;
    EXPECT_TRUE(CanDeviceMakeGpuProgram(kShaderGpuProgramGLES31AEP, kGfxRendererOpenGLES3x, caps));
    EXPECT_TRUE(CanDeviceMakeGpuProgram(kShaderGpuProgramGLES, kGfxRendererOpenGLES3x, caps));
    EXPECT_FALSE(CanDeviceMakeGpuProgram(kShaderGpuProgramGLCore32, kGfxRendererOpenGLES3x, caps));
    EXPECT_FALSE(CanDeviceMakeGpuProgram(kShaderGpuProgramGLES, kGfxRendererD3D11, caps));
    // Geometry programs on every Direct3D 11 level, vertex ones by level.
    EXPECT_TRUE(CanDeviceMakeGpuProgram(kShaderGpuProgramDX11GeometrySM40, kGfxRendererD3D11, caps));
    EXPECT_FALSE(CanDeviceMakeGpuProgram(kShaderGpuProgramDX11VertexSM40, kGfxRendererD3D11, caps));
    EXPECT_TRUE(CanDeviceMakeGpuProgram(kShaderGpuProgramDX10Level9Vertex, kGfxRendererD3D11, caps));
    EXPECT_TRUE(CanDeviceMakeGpuProgram(kShaderGpuProgramOther1, kGfxRendererD3D12, caps));
    EXPECT_FALSE(CanDeviceMakeGpuProgram(kShaderGpuProgramOther1, kGfxRendererD3D11, caps));
}

TEST_F(GpuProgramTypeTest, AnUnknownTypeIsReportedOnceAndMakesNothing)
{
    // Messages already reported are remembered across tests; without clearing them, an earlier
    // report of this one could leave the count at 0.
    ClearLogOnceSet();
    GfxDeviceStub device(kGfxRendererD3D11);
    CreateGpuProgramOutput output;
    LogCapture log;
    EXPECT_EQ(device.CreateGpuProgram(30, "source", output), nullptr);
    EXPECT_EQ(device.CreateGpuProgram(30, "source", output), nullptr);
    EXPECT_EQ(device.CreateGpuProgram(0, "source", output), nullptr);
    EXPECT_EQ(log.Count(), 1u);
    EXPECT_TRUE(log.Contains("GpuProgram creation error: shader program type is unrecognised. You might have a "
                             "precompiled shader asset from an old Quelt version."));
    // A known type the base device cannot make is no error.
    EXPECT_EQ(device.CreateGpuProgram(kShaderGpuProgramDX11VertexSM40, "source", output), nullptr);
    // Still the one line from the unknown types, so the refusal just above was silent.
    EXPECT_EQ(log.Count(), 1u);
    EXPECT_EQ(output.parameters, nullptr);
}

TEST(GpuProgram, StartsTypelessAndSupported)
{
    GpuProgram program;
    // The typeless mark is -1 rather than 0, because 0 can itself be passed as a type, as the
    // creation test does.
    EXPECT_EQ(program.GetProgramType(), -1);
    EXPECT_TRUE(program.IsSupported());
    program.SetNotSupported(true);
    EXPECT_FALSE(program.IsSupported());
}
