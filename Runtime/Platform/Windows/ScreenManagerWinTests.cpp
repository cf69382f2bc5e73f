#include "Runtime/Platform/Windows/ScreenManagerWin.h"

#include "Runtime/GfxDevice/OpenGL/GLES/DeviceGLESForTests.h"
#include "Tests/Support/GfxDevice/RecordingGfxDevice.h"

namespace
{
// The switch by device: the size is taken and the back buffer cleared once;
// without a device nothing switches.
TEST(ScreenManagerWinTest, ASwitchTakesTheSizeAndClearsTheBackBuffer)
{
    const struct
    {
        GfxDeviceRenderer renderer;
        bool unknownLogged;
    } cases[] = {{kGfxRendererNull, false}, {kGfxRendererD3D11, true}};
    HWND window = MakeWindow(32, 32);
    for (const auto& c : cases)
    {
        SCOPED_TRACE(int(c.renderer));
        RecordingGfxDevice device(c.renderer);
        SetGfxDevice(&device);
        ScreenManagerWin screen;
        ASSERT_TRUE(screen.SetWindow(window));
        testing::internal::CaptureStderr();
        testing::internal::CaptureStdout();
        EXPECT_TRUE(screen.SetResolutionImmediate(640, 480, true, 60));
        const std::string log = testing::internal::GetCapturedStdout() + testing::internal::GetCapturedStderr();
        EXPECT_EQ(log.find("Unknown graphics device?") != std::string::npos, c.unknownLogged) << log;
        EXPECT_EQ(screen.GetWidth(), 640);
        EXPECT_EQ(screen.GetHeight(), 480);
        EXPECT_TRUE(screen.IsFullscreen());
        EXPECT_EQ(screen.GetCurrentResolution().refreshRate, 60);
        EXPECT_EQ(device.CountCalls("Clear"), 1);
        EXPECT_FALSE(screen.IsSwitching());
        // A user resize of a full-screen window is refused.
        EXPECT_FALSE(screen.ResizeFromWindow(300, 200));
        EXPECT_EQ(screen.GetWidth(), 640);
        SetGfxDevice(nullptr);
    }
    ScreenManagerWin screen;
    EXPECT_FALSE(screen.SetResolutionImmediate(640, 480, false, 0)) << "no device";
    EXPECT_EQ(screen.GetWidth(), 0);
    DestroyWindow(window);
}

typedef DeviceGLESTest ScreenManagerWinGLTest;

// On OpenGL the window gets a context of its own at each switch; without a
// display the master's pbuffer stays the back buffer.
TEST_F(ScreenManagerWinGLTest, ASwitchGivesTheWindowItsOwnContext)
{
    SKIP_WITHOUT_GL();
    ASSERT_NE(MakeDevice(kGfxLevelCore45), nullptr);
    SetGfxDevice(m_Device);
    {
        ScreenManagerWin screen;
        HWND hidden = MakeWindow(40, 30);
        ASSERT_TRUE(screen.SetWindow(hidden));
        ASSERT_TRUE(screen.SetResolutionImmediate(40, 30, false, 0));
        EXPECT_EQ(GetActiveGraphicsContext(), GetMasterGraphicsContext());
        EXPECT_EQ(m_Device->GetContextList().GetCount(), 1u);

        if (!StartServer())
        {
            SetGfxDevice(nullptr);
            GTEST_SKIP() << "no X server for the test";
        }
        HWND shown = MakeWindow(40, 30, WS_VISIBLE);
        ASSERT_TRUE(screen.SetWindow(shown));
        for (int pass = 0; pass < 2; ++pass)
        {
            ASSERT_TRUE(screen.SetResolutionImmediate(48, 36, false, 0)) << pass;
            ASSERT_NE(GetActiveGraphicsContext(), GetMasterGraphicsContext());
            EXPECT_EQ(GetActiveGraphicsContext().object->window, shown);
            EXPECT_EQ(m_Device->GetContextList().GetCount(), 2u) << "the old window context is forgotten";
            RECT client = {};
            GetClientRect(shown, &client);
            EXPECT_EQ(client.right - client.left, 48);
            EXPECT_EQ(client.bottom - client.top, 36);
        }
        EXPECT_TRUE(screen.IsWindowVisible());
        // Another window: the old one's context goes.
        ASSERT_TRUE(screen.SetWindow(hidden));
        EXPECT_EQ(GetActiveGraphicsContext(), GetMasterGraphicsContext());
        EXPECT_EQ(m_Device->GetContextList().GetCount(), 1u);
        DestroyWindow(shown);
        DestroyWindow(hidden);
    }
    SetGfxDevice(nullptr);
}
} // namespace
