#include "Runtime/Platform/Windows/ScreenManagerWin.h"

#include "Runtime/GfxDevice/OpenGL/GLES/DeviceGLESForTests.h"
#include "Tests/Support/GfxDevice/RecordingGfxDevice.h"
#include "Runtime/Platform/Windows/ScreenLayoutForTests.h"

namespace
{
// The switch by device: the back buffer is cleared once; the null device
// switches nothing, a renderer without a switch path is named.
TEST(ScreenManagerWinTest, ASwitchTakesTheSizeAndClearsTheBackBuffer)
{
    const struct
    {
        GfxDeviceRenderer renderer;
        bool unknownLogged;
        int width;
    } cases[] = {{kGfxRendererNull, false, 32}, {kGfxRendererD3D11, false, 640}, {GfxDeviceRenderer(16), true, 32}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(int(c.renderer));
        HWND window = MakeWindow(32, 32);
        RecordingGfxDevice device(c.renderer);
        SetGfxDevice(&device);
        ScreenManagerWin screen;
        ASSERT_TRUE(screen.SetWindow(window));
        testing::internal::CaptureStderr();
        testing::internal::CaptureStdout();
        EXPECT_TRUE(screen.SetResolutionImmediate(640, 480, true, 60));
        const std::string log = testing::internal::GetCapturedStdout() + testing::internal::GetCapturedStderr();
        EXPECT_EQ(log.find("Unknown graphics device?") != std::string::npos, c.unknownLogged) << log;
        EXPECT_EQ(screen.GetWidth(), c.width);
        EXPECT_EQ(device.CountCalls("Clear"), 1);
        EXPECT_FALSE(screen.IsSwitching());
        if (screen.IsFullscreen())
        {
            // A user resize of a full-screen window is refused.
            EXPECT_FALSE(screen.ResizeFromWindow(300, 200));
        }
        SetGfxDevice(nullptr);
        DestroyWindow(window);
    }
    ScreenManagerWin screen;
    EXPECT_FALSE(screen.SetResolutionImmediate(640, 480, false, 0)) << "no device";
    EXPECT_EQ(screen.GetWidth(), 0);
}

typedef DeviceGLESTest ScreenManagerWinGLTest;

// On OpenGL the window gets a context of its own at each switch; without a
// display the master's pbuffer stays the back buffer.
TEST_F(ScreenManagerWinGLTest, ASwitchGivesTheWindowItsOwnContext)
{
    SKIP_WITHOUT_GL();
    DisplayLayoutForTests layout;
    // The same monitor whichever server comes up.
    layout.monitors = {TestMonitor(0, 0, 1280, 1024, true)};
    SetDisplayLayoutForTests(&layout);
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
    SetDisplayLayoutForTests(nullptr);
}
} // namespace
