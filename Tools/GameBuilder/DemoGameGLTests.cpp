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
// A screen of a fixed size, as a window would give the cameras.
class FixedSizeScreen final : public ScreenManager
{
public:
    int GetWidth() const override { return 640; }
    int GetHeight() const override { return 480; }
};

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
        if (GetScreenManagerPtr() == &m_Screen)
            SetScreenManager(nullptr);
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
    // which a read-back then sees whole: the headless screen has none.
    bool TargetScreenSizedSurface()
    {
        SetScreenManager(&m_Screen);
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
    FixedSizeScreen m_Screen;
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

TEST_F(DemoGameGLTest, TheFrameShowsTheLitTexturedCubeOverTheClearColour)
{
    ASSERT_TRUE(TargetScreenSizedSurface());
    // Read before the present, which may leave the back buffer undefined.
    PlayerRender(false);
    ASSERT_EQ(m_Device->GetDraws().size(), 1u);
    const std::vector<uint8_t> pixels = ReadBack();
    const std::vector<Camera*> cameras = demo_draw_list::Live<Camera>();
    ASSERT_EQ(cameras.size(), 1u);
    Camera* camera = cameras[0];
    auto at = [&](int x, int y) { return &pixels[(size_t(y) * size_t(m_Width) + size_t(x)) * 4]; };

    // Away from the cube: the camera's clear colour.
    const ColorRGBAf clear = camera->GetBackgroundColor();
    const int corners[2][2] = {{2, 2}, {m_Width - 3, m_Height - 3}};
    for (const auto& corner : corners)
    {
        const uint8_t* pixel = at(corner[0], corner[1]);
        EXPECT_NEAR(pixel[0], clear.r * 255.0f, 2.0f) << corner[0] << "," << corner[1];
        EXPECT_NEAR(pixel[1], clear.g * 255.0f, 2.0f);
        EXPECT_NEAR(pixel[2], clear.b * 255.0f, 2.0f);
    }

    // The face towards the camera (normal -z) lit as the shader's formula
    // says with the values the device was given: ambient plus the light's
    // colour times the cosine, over the texture's two checker colours.
    const Vector4f ambient = BuiltinVectorValue(*m_Device, "glstate_lightmodel_ambient");
    const Vector4f lightColor = BuiltinVectorValue(*m_Device, "_LightColor0");
    const Vector4f lightPos = BuiltinVectorValue(*m_Device, "_WorldSpaceLightPos0");
    const Vector3f toLight = Normalize(Vector3f(lightPos.x, lightPos.y, lightPos.z));
    const float diffuse = std::max(-toLight.z, 0.0f);
    ASSERT_GT(diffuse, 0.1f) << "the demo's sun lights the face the camera sees";
    const float light[3] = {ambient.x + lightColor.x * diffuse, ambient.y + lightColor.y * diffuse,
                            ambient.z + lightColor.z * diffuse};
    const float checker[2][3] = {{230, 200, 120}, {90, 120, 200}};

    // The middle third of the face, in pixels from the bottom (GL's rows).
    const Matrix4x4f viewProjection = camera->GetProjectionMatrix() * camera->GetWorldToCameraMatrix();
    auto toPixel = [&](const Vector3f& world, float& x, float& y)
    {
        Vector3f clip;
        viewProjection.PerspectiveMultiplyPoint3(world, clip);
        x = (clip.x * 0.5f + 0.5f) * float(m_Width);
        y = (clip.y * 0.5f + 0.5f) * float(m_Height);
    };
    float x0, y0, x1, y1;
    toPixel(Vector3f(-0.5f / 3, -0.5f / 3, -0.5f), x0, y0);
    toPixel(Vector3f(0.5f / 3, 0.5f / 3, -0.5f), x1, y1);
    int matched[2] = {0, 0};
    int between = 0;
    int total = 0;
    for (int y = int(std::ceil(y0)); y < int(y1); ++y)
        for (int x = int(std::ceil(x0)); x < int(x1); ++x, ++total)
        {
            bool inside = true;
            bool near[2] = {true, true};
            for (int channel = 0; channel < 3; ++channel)
            {
                const float value = float(at(x, y)[channel]);
                float expected[2];
                for (int c = 0; c < 2; ++c)
                {
                    expected[c] = std::min(255.0f, checker[c][channel] * light[channel]);
                    near[c] = near[c] && std::fabs(value - expected[c]) <= 3.0f;
                }
                inside = inside && value >= std::min(expected[0], expected[1]) - 3.0f &&
                         value <= std::max(expected[0], expected[1]) + 3.0f;
            }
            matched[0] += near[0] ? 1 : 0;
            matched[1] += near[1] ? 1 : 0;
            between += inside ? 1 : 0;
        }
    ASSERT_GT(total, 16) << "the face covers some pixels";
    // Both squares show; where texels meet, filtering blends the two.
    EXPECT_GT(matched[0], total / 8) << "warm squares of " << total;
    EXPECT_GT(matched[1], total / 8) << "cool squares of " << total;
    EXPECT_EQ(between, total) << "pixels between the two lit colours";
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
