// The split device on the recording device: each eye renders into a
// temporary texture of the screen's size, and the frame's end draws both side
// by side on the back buffer through every pass of the copy material.

#include "Runtime/VR/VRModule.h"

#include "Runtime/Rendering/CameraPassesForTests.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Textures/RenderTexture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace VRSplitDeviceTests
{
class VRSplitDeviceTest : public CameraPassTest
{
protected:
    void SetUp() override
    {
        CameraPassTest::SetUp();
        ResetVRModuleForTests();
        m_Screen.width = 160;
        m_Screen.height = 120;
        // The copy material with a main texture and two passes.
        const std::string pass = "Pass { " + ShaderProgramsForTests() + " } ";
        m_Copy = GetBlitCopyMaterial();
        ASSERT_NE(m_Copy, nullptr);
        m_Copy->SetShader(MakeShader("Shader \"Hidden/BlitCopy\" { Properties { _MainTex (\"Base\", 2D) = \"white\" "
                                     "{} } SubShader { " +
                                     pass + pass + "} }"));
        CreateVRDevice(kVRDeviceSplit);
        m_Device = dynamic_cast<VRDeviceSplit*>(GetIVRDevice());
        ASSERT_NE(m_Device, nullptr);
    }
    void TearDown() override
    {
        ResetVRModuleForTests();
        CameraPassTest::TearDown();
    }
    std::vector<RecordedGfxCall> Calls(const char* name) const
    {
        std::vector<RecordedGfxCall> calls;
        for (const RecordedGfxCall& call : m_Recording->GetCalls())
            if (std::strcmp(call.name, name) == 0)
                calls.push_back(call);
        return calls;
    }
    // The eyes of one camera as a camera renders them.
    std::vector<RenderTexture*> RenderEyes()
    {
        std::vector<RenderTexture*> targets;
        m_Device->BeginStereoRendering(*m_Camera);
        for (int eye = 0; eye < 2; ++eye)
        {
            m_Device->SetStereoTarget(eye);
            targets.push_back(m_Camera->GetTargetTexture());
        }
        m_Camera->SetTargetTexture(nullptr);
        m_Device->EndStereoRendering();
        return targets;
    }

    Quelt::Material* m_Copy = nullptr;
    VRDeviceSplit* m_Device = nullptr;
};

TEST_F(VRSplitDeviceTest, EachEyeRendersIntoATemporaryTextureOfTheScreensSize)
{
    m_Device->BeginFrame();
    const std::vector<RenderTexture*> targets = RenderEyes();
    ASSERT_NE(targets[0], nullptr);
    ASSERT_NE(targets[1], nullptr);
    EXPECT_NE(targets[0], targets[1]);
    for (RenderTexture* texture : targets)
    {
        EXPECT_EQ(texture->GetWidth(), 160);
        EXPECT_EQ(texture->GetHeight(), 120);
        EXPECT_TRUE(texture->IsCreated()) << "made when the eye became the target";
    }
    // A second camera in the same frame renders into the same two.
    EXPECT_EQ(RenderEyes(), targets);
    m_Device->EndFrame();
    EXPECT_EQ(m_Device->GetEyeTexture(0), nullptr);
    EXPECT_EQ(m_Device->GetEyeTexture(1), nullptr);
    // Given back to the pool: the next frame may take the same ones again.
    m_Device->BeginFrame();
    const std::vector<RenderTexture*> again = RenderEyes();
    EXPECT_TRUE((again[0] == targets[0] || again[0] == targets[1]));
}

// Left half then right half, each with both passes, v flipped for a
// texture stored upside down, with sRGB writes off meanwhile and the main
// texture cleared after.
TEST_F(VRSplitDeviceTest, TheCompositeDrawsBothEyesSideBySideOnTheBackBuffer)
{
    for (bool flipped : {false, true})
    {
        SCOPED_TRACE(flipped);
        m_Device->BeginFrame();
        const std::vector<RenderTexture*> targets = RenderEyes();
        for (RenderTexture* texture : targets)
            texture->SetTexelSize(1.0f / 160, (flipped ? -1.0f : 1.0f) / 120);
        GetGfxDevice().SetSRGBWrite(true);
        m_Recording->ClearCalls();
        m_Device->EndFrame();
        EXPECT_EQ(RenderTexture::GetActive(0), nullptr) << "the back buffer";
        EXPECT_EQ(Calls("ImmediateBegin").size(), 4u);
        const std::vector<RecordedGfxCall> vertices = Calls("ImmediateVertex");
        const std::vector<RecordedGfxCall> uvs = Calls("ImmediateTexCoordAll");
        ASSERT_EQ(vertices.size(), 16u);
        ASSERT_EQ(uvs.size(), 16u);
        const char* expectedX[16] = {"0",   "0",   "0.5", "0.5", "0",   "0",   "0.5", "0.5",
                                     "0.5", "0.5", "1",   "1",   "0.5", "0.5", "1",   "1"};
        const char* bottom = flipped ? "1" : "0";
        const char* top = flipped ? "0" : "1";
        for (size_t i = 0; i < 16; ++i)
        {
            SCOPED_TRACE(i);
            EXPECT_EQ(vertices[i].args[0], expectedX[i]);
            EXPECT_EQ(vertices[i].args[1], (i % 4 == 1 || i % 4 == 2) ? "1" : "0");
            EXPECT_EQ(uvs[i].args[1], (i % 4 == 1 || i % 4 == 2) ? top : bottom);
        }
        std::vector<std::string> sRGB;
        for (const RecordedGfxCall& call : Calls("SetSRGBWrite"))
            sRGB.push_back(call.args[0]);
        EXPECT_EQ(sRGB, (std::vector<std::string>{"false", "true"}));
        EXPECT_EQ(m_Copy->GetTexture(ShaderLang::FastPropertyName("_MainTex")), nullptr);
    }
}

// In mirror mode the left eye is copied over the right one when the camera
// ends its stereo rendering.
TEST_F(VRSplitDeviceTest, MirrorModeCopiesTheLeftEyeIntoTheRight)
{
    m_Camera->SetStereoMirrorMode(true);
    m_Device->BeginFrame();
    m_Recording->ClearCalls();
    const std::vector<RenderTexture*> targets = RenderEyes();
    EXPECT_EQ(Calls("ImmediateBegin").size(), 2u) << "both passes of the copy";
    EXPECT_EQ(RenderTexture::GetActive(0), targets[1]);
    m_Camera->SetStereoMirrorMode(false);
    m_Recording->ClearCalls();
    RenderEyes();
    EXPECT_TRUE(Calls("ImmediateBegin").empty());
    RenderTexture::SetActive(nullptr);
}
} // namespace VRSplitDeviceTests
