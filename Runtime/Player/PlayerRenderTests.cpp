#include "Runtime/Player/PlayerRender.h"

#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/ScreenManager.h"
#include "Runtime/Shaders/ShaderAssetsForTests.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
// Records what each frame's present was handed.
class PresentRecordingDevice : public RecordingShaderTestDevice
{
public:
    void PresentFrame(const ChannelAssigns* blitChannels) override { presented.push_back(blitChannels); }
    std::vector<const ChannelAssigns*> presented;
};

class PresentScreen : public ScreenManager
{
public:
    int GetWidth() const override { return 320; }
    int GetHeight() const override { return 200; }
};

class PresentFrameNowTest : public ShaderAssetTestOn<PresentRecordingDevice>
{
protected:
    void SetUp() override
    {
        ShaderAssetTestOn<PresentRecordingDevice>::SetUp();
        m_SavedCaps = GetGraphicsCaps().presentsThroughBlitCopy;
        SetScreenManager(&m_Screen);
    }
    void TearDown() override
    {
        m_Screen.ReleaseBlitCopyPass();
        SetScreenManager(nullptr);
        GetGraphicsCaps().presentsThroughBlitCopy = m_SavedCaps;
        ShaderAssetTestOn<PresentRecordingDevice>::TearDown();
    }
    const ChannelAssigns* Present(bool throughBlitCopy)
    {
        GetGraphicsCaps().presentsThroughBlitCopy = throughBlitCopy;
        m_Device.presented.clear();
        gFramePendingPresent = true;
        PresentFrameNow();
        EXPECT_FALSE(gFramePendingPresent);
        EXPECT_EQ(m_Device.presented.size(), 1u);
        return m_Device.presented.empty() ? nullptr : m_Device.presented[0];
    }
    PresentScreen m_Screen;
    bool m_SavedCaps = false;
};

// A device whose capabilities ask for the copy to the window (the one that
// draws a smaller render size into the letterbox) is handed the blit-copy
// pass's channels, the pass made current on it; others, and a game without
// the built-in shader, present with none.
TEST_F(PresentFrameNowTest, TheCopyToTheWindowGetsTheBlitCopyPassWhenTheCapabilitiesAskForIt)
{
    EXPECT_EQ(Present(true), nullptr) << "no built-in blit-copy shader";
    m_BlitCopyShader = MakeShader("Shader \"Hidden/BlitCopy\" { Properties { _MainTex (\"Texture\", 2D) = "
                                  "\"white\" {} } SubShader { Pass { " +
                                  ShaderProgramsForTests() + " } } }");
    EXPECT_EQ(Present(false), nullptr);
    EXPECT_EQ(m_Device.setPassCalls, 0) << "no pass made current for a device that copies nothing";
    const ChannelAssigns* channels = Present(true);
    ASSERT_NE(channels, nullptr);
    EXPECT_EQ(m_Device.setPassCalls, 1);
    EXPECT_EQ(Present(true), channels) << "the material's pass, made once";
}
} // namespace
