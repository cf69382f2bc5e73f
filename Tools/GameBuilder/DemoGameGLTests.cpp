// The in-process demo on the OpenGL Core device (Mesa's llvmpipe, off
// screen), with a recording layer in front of it: the draws it is given
// are the kept first-frame list, and what GL makes of them is the lit,
// textured cube over the camera's clear colour.

#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/GfxDeviceSelection.h"
#include "Runtime/GfxDevice/OpenGL/ContextGLForTests.h"
#include "Runtime/GfxDevice/OpenGL/GLES/ShaderProgramGLES.h"
#include "Runtime/Player/PlayerLoop.h"
#include "Runtime/Player/PlayerRender.h"
#include "Runtime/Rendering/Camera.h"
#include "Tests/Support/GfxDevice/RecordingDeviceGLES.h"
#include "Tools/GameBuilder/DemoDrawListForTests.h"
#include "Tools/GameBuilder/DemoGamePlayForTests.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <vector>

namespace
{
// Forced OpenGL Core, made by the recording layer's factory; the windows and
// contexts go with the fixture.
class DemoGameGLTest : public DemoGameInProcessTest
{
protected:
    void SetUp() override
    {
        if (!WGLIsAvailableForTests())
            GTEST_SKIP() << "EGL makes no OpenGL context on this machine (no Mesa llvmpipe?)";
        // The program binary cache lives under the runtime folder.
        setenv("XDG_RUNTIME_DIR", (m_Folder / "runtime").c_str(), 1);
        std::filesystem::create_directories((m_Folder / "runtime").c_str());
        m_Arguments = {"player", "-force-glcore"};
        SetupArgv(int(m_Arguments.size()), m_Arguments.data());
        ParseGfxDeviceArgs();
        DemoGameInProcessTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        m_Device = RecordingDeviceGLES::MadeDevice();
        ASSERT_NE(m_Device, nullptr) << "the forced renderer's table entry made it";
        ASSERT_EQ(&GetGfxDevice(), static_cast<GfxDevice*>(m_Device));
        ASSERT_EQ(m_Device->GetRenderer(), kGfxRendererOpenGLCore);
        BeginPlaying();
    }
    void TearDown() override
    {
        DemoGameInProcessTest::TearDown();
        KeepGLDriversLoaded();
        while (GetActiveGraphicsContext().IsValid() && GetActiveGraphicsContext() != GetMasterGraphicsContext())
            DestroyActiveGraphicsContext();
        DestroyMasterGraphicsContext();
        if (m_Target != nullptr)
            DestroyWindow(m_Target);
        SetupArgv(0, nullptr);
        ResetGfxDeviceSelection();
        unsetenv("XDG_RUNTIME_DIR");
    }

    // Draws from now on go to an off-screen surface of the screen's size,
    // which a read-back then sees whole.
    bool TargetScreenSizedSurface()
    {
        m_Width = GetScreenManager().GetWidth();
        m_Height = GetScreenManager().GetHeight();
        m_Target = MakeWindow(m_Width, m_Height);
        GraphicsContextHandle handle;
        CreateActiveGLContextForWindow(&handle, m_Target, m_Width, m_Height, 0, nullptr);
        return handle.IsValid();
    }
    std::vector<uint8_t> ReadBack()
    {
        std::vector<uint8_t> pixels(size_t(m_Width) * size_t(m_Height) * 4);
        EXPECT_TRUE(m_Device->CaptureScreenshot(0, 0, m_Width, m_Height, pixels.data()));
        return pixels;
    }

    ScopedRecordingDeviceFactoryGLES m_Factory;
    std::vector<const char*> m_Arguments;
    RecordingDeviceGLES* m_Device = nullptr;
    HWND m_Target = nullptr;
    int m_Width = 0, m_Height = 0;
};

Vector4f BuiltinVectorValue(const GfxDevice& device, const char* name)
{
    int index = -1;
    if (!IsBuiltinVectorParam(name, index))
        return Vector4f(0, 0, 0, 0);
    return device.GetBuiltinParamValues().vectors[index];
}
} // namespace

TEST_F(DemoGameGLTest, StartsWithEveryShaderSupported)
{
    // Only the managed runtime, which the shell loads, is missing here.
    for (const LogCapture::Entry& entry : m_Log.Entries())
    {
        if (entry.type != kLogTypeError && entry.type != kLogTypeAssert && entry.type != kLogTypeException)
            continue;
        EXPECT_NE(entry.text.find("The referenced script on this Behaviour is missing"), std::string::npos)
            << entry.text;
    }
    // Each keeps a sub-shader with passes (the error shader's own is the
    // stand-in of the others, so IsSupported says false for it).
    for (Shader* shader : demo_draw_list::Live<Shader>())
    {
        const ShaderLang::RuntimeShader* runtime = shader->GetRuntimeShader();
        ASSERT_NE(runtime, nullptr) << shader->GetName();
        ASSERT_GT(runtime->GetSubShaderCount(), 0) << shader->GetName();
        EXPECT_GT(runtime->GetActiveSubShader().GetPassCount(), 0) << shader->GetName();
    }
}

TEST_F(DemoGameGLTest, PlayerRenderGivesGLTheKeptFirstFrameList)
{
    PlayerRender(true);
    ExpectDemoFirstFrameList(DescribeDraws(m_Device->GetDraws(), m_Device->GetDrawStates()));
    // The lit shader's GL program is the one drawn, and it linked.
    ASSERT_FALSE(m_Device->GetDrawStates().empty());
    const GpuProgram* program = m_Device->GetDrawStates()[0].programs[kGfxStageVertex];
    ASSERT_NE(program, nullptr);
    EXPECT_EQ(program->GetProgramType(), kShaderGpuProgramGLCore32);
    EXPECT_TRUE(program->IsSupported());
}

TEST_F(DemoGameGLTest, FramesOfThePlayerLoopGiveGLTheKeptListEachTime)
{
    // A batch-mode frame draws nothing; frames as a windowed player's
    // message loop runs them draw the list again each time.
    PlayerLoop(true, true, nullptr);
    EXPECT_TRUE(m_Device->GetDraws().empty());
    for (int frame = 0; frame < 3; ++frame)
    {
        SCOPED_TRACE(frame);
        const size_t before = m_Device->GetDraws().size();
        PlayerLoop(false, true, nullptr);
        ExpectDemoFirstFrameList(DescribeDraws(m_Device->GetDraws(), m_Device->GetDrawStates(), before));
    }
}
