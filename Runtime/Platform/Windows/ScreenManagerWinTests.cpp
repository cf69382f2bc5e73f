/*
 * Drives the screen manager through SetWindow and SetResolutionImmediate and checks the size, the
 * contexts and the pixels that result. The first test runs on a recording device and needs no
 * OpenGL; the other two use a real OpenGL device and, for visible windows, an X server. The
 * device, the display layout and, in the last test, the screen manager are registered globally as
 * plain pointers to objects the tests hold, so each test registers them before the first switch
 * and clears them before those objects go.
 */
#include "Runtime/Platform/Windows/ScreenManagerWin.h"

#include "Runtime/GfxDevice/OpenGL/GLES/DeviceGLESForTests.h"
#include "Tests/Support/GfxDevice/RecordingGfxDevice.h"
#include "Runtime/Platform/Windows/ScreenLayoutForTests.h"
#include "Tests/Support/Pictures/PictureCompare.h"
#include "Tests/Support/Pictures/WindowCapture.h"

namespace
{
// The switch by device: the back buffer is cleared once; the null device
// switches nothing, a renderer without a switch path is named.
TEST(ScreenManagerWinTest, ASwitchTakesTheSizeAndClearsTheBackBuffer)
{
    // The window starts 32 wide, so a width of 32 means the switch left the size alone and 640
    // means it was taken. The call returns true in all three cases, so only the width and the log
    // tell them apart.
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
        // Capturing starts after SetWindow, so the log holds only what the switch writes. Both
        // streams are joined below, so the message may arrive on either.
        testing::internal::CaptureStderr();
        testing::internal::CaptureStdout();
        EXPECT_TRUE(screen.SetResolutionImmediate(640, 480, true, 60));
        const std::string log = testing::internal::GetCapturedStdout() + testing::internal::GetCapturedStderr();
        EXPECT_EQ(log.find("Unknown graphics device?") != std::string::npos, c.unknownLogged) << log;
        EXPECT_EQ(screen.GetWidth(), c.width);
        // Holds for the null device too: the back buffer is cleared even when the size stays as it
        // was.
        EXPECT_EQ(device.CountCalls("Clear"), 1);
        EXPECT_FALSE(screen.IsSwitching());
        if (screen.IsFullscreen())
        {
            // A user resize of a full-screen window is refused.
            EXPECT_FALSE(screen.ResizeFromWindow(300, 200));
        }
        // The device is a local of this pass, so it is unregistered before it goes out of scope.
        SetGfxDevice(nullptr);
        DestroyWindow(window);
    }
    // With neither a device nor a window the switch must fail and leave the render size at its
    // initial 0.
    ScreenManagerWin screen;
    EXPECT_FALSE(screen.SetResolutionImmediate(640, 480, false, 0)) << "no device";
    EXPECT_EQ(screen.GetWidth(), 0);
}

// The alias gives these tests a suite name of their own on the shared OpenGL fixture.
typedef DeviceGLESTest ScreenManagerWinGLTest;

// On OpenGL the window gets a context of its own at each switch; without a
// display the master's pbuffer stays the back buffer.
TEST_F(ScreenManagerWinGLTest, ASwitchGivesTheWindowItsOwnContext)
{
    SKIP_WITHOUT_GL();
    DisplayLayoutForTests layout;
    // The same monitor whichever server comes up.
    layout.monitors = {TestMonitor(0, 0, 1280, 1024, true)};
    // The layout is handed over by address, so it has to outlive its use; the last line of the
    // test takes it back.
    SetDisplayLayoutForTests(&layout);
    ASSERT_NE(MakeDevice(kGfxLevelCore45), nullptr);
    SetGfxDevice(m_Device);
    {
        // The inner block ends the screen manager's life while the OpenGL device is still
        // registered.
        ScreenManagerWin screen;
        HWND hidden = MakeWindow(40, 30);
        ASSERT_TRUE(screen.SetWindow(hidden));
        ASSERT_TRUE(screen.SetResolutionImmediate(40, 30, false, 0));
        EXPECT_EQ(GetActiveGraphicsContext(), GetMasterGraphicsContext());
        // Only the master is listed, as the hidden window got no context.
        EXPECT_EQ(m_Device->GetContextList().GetCount(), 1u);

        if (!StartServer())
        {
            SetGfxDevice(nullptr);
            GTEST_SKIP() << "no X server for the test";
        }
        // Made only once the server is up, since this window has to be really shown.
        HWND shown = MakeWindow(40, 30, WS_VISIBLE);
        ASSERT_TRUE(screen.SetWindow(shown));
        // The second pass asks for the same size again: the window's context must be replaced, not
        // added to, so the list stays at two, the master and one for the window.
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
        // SetWindow alone drops the old window's context, without a switch in between.
        EXPECT_EQ(GetActiveGraphicsContext(), GetMasterGraphicsContext());
        EXPECT_EQ(m_Device->GetContextList().GetCount(), 1u);
        DestroyWindow(shown);
        DestroyWindow(hidden);
    }
    SetGfxDevice(nullptr);
    SetDisplayLayoutForTests(nullptr);
}

// Full screen below the monitor's size on OpenGL: the window covers the
// monitor, the frame renders into the downscale framebuffer at the render
// size, and presenting scales it into the view rectangle between black bars.
// 160 x 100 on 320 x 240: view (0, 20, 320, 200).
TEST_F(ScreenManagerWinGLTest, FullScreenBelowTheMonitorIsScaledIntoTheViewRectangle)
{
    SKIP_WITHOUT_GL();
    if (!StartServer())
        GTEST_SKIP() << "no X server for the test";
    DisplayLayoutForTests layout;
    layout.monitors = {TestMonitor(0, 0, 320, 240, true)};
    SetDisplayLayoutForTests(&layout);
    ASSERT_NE(MakeDevice(kGfxLevelCore45), nullptr);
    SetGfxDevice(m_Device);
    {
        ScreenManagerWin screen;
        // Registered as the global screen manager for as long as this local lives, and cleared
        // before the block ends.
        SetScreenManager(&screen);
        HWND window = MakeWindow(100, 80, WS_VISIBLE);
        ASSERT_TRUE(screen.SetWindow(window));
        ASSERT_TRUE(screen.SetResolutionImmediate(160, 100, true, 0));
        const WinScreenSetup& setup = screen.GetSetup();
        RECT client = {};
        GetClientRect(window, &client);
        EXPECT_EQ(client.right - client.left, 320) << "the window covers the monitor";
        EXPECT_EQ(client.bottom - client.top, 240);
        EXPECT_EQ(screen.GetWidth(), 160);
        EXPECT_EQ(screen.GetHeight(), 100);
        // The picture grows by the smaller of 320 / 160 = 2 and 240 / 100 = 2.4, so it becomes 320
        // x 200 and leaves (240 - 200) / 2 = 20 rows above and below.
        EXPECT_EQ(setup.viewTop, 20);
        EXPECT_EQ(setup.viewHeight, 200);
        ASSERT_TRUE(setup.IsDownscaleActive());
        ASSERT_NE(setup.GetDownscaleFramebuffer(), 0u);
        const GLDefaultFramebuffer& target = GetGLDefaultFramebuffer();
        EXPECT_EQ(target.framebuffer, setup.GetDownscaleFramebuffer());
        // OpenGL contexts do not share framebuffer objects, so the name is only valid together
        // with the context it was made in.
        EXPECT_EQ(target.context, GetActiveGraphicsContext().object->rc);
        EXPECT_EQ(m_Device->GetContextList().GetDefaultFramebuffer(), target.framebuffer)
            << "the back buffer is the downscale framebuffer";
        EXPECT_EQ(target.sourceWidth, 160);
        EXPECT_EQ(target.sourceHeight, 100);
        // GL's rows count from the bottom: the bar below is 20 rows too.
        EXPECT_EQ(target.y, 20);
        EXPECT_EQ(target.width, 320);
        EXPECT_EQ(target.height, 200);

        m_Device->BeginFrame();
        // Red differs from the black bars, so the capture shows exactly where the scaled frame
        // ends.
        m_Device->Clear(kGfxClearAll, ColorRGBAf(1, 0, 0, 1), 1.0f, 0);
        m_Device->EndFrame();
        m_Device->PresentBuffers();
        // Reads the window back from the X server, so the check covers the scaling done by
        // PresentBuffers and not just the framebuffer's content.
        WindowCapture capture(m_Server->GetName().c_str());
        ASSERT_TRUE(capture.IsOpen()) << capture.GetError();
        const PictureImage image = capture.CaptureLargestWindow();
        ASSERT_EQ(image.width, 320);
        ASSERT_EQ(image.height, 240);
        // Rectangles are x, y, width, height from the top: 20 + 200 + 20 rows account for the full
        // 240.
        EXPECT_TRUE(RectangleHasColour(image, {0, 0, 320, 20}, {0, 0, 0}, 2)) << "the bar above";
        EXPECT_TRUE(RectangleHasColour(image, {0, 20, 320, 200}, {255, 0, 0}, 2)) << "the whole view";
        EXPECT_TRUE(RectangleHasColour(image, {0, 220, 320, 20}, {0, 0, 0}, 2)) << "the bar below";

        // Another window: the framebuffer goes with the old window's context.
        HWND other = MakeWindow(100, 80, WS_VISIBLE);
        ASSERT_TRUE(screen.SetWindow(other));
        EXPECT_FALSE(setup.IsDownscaleActive());
        // Name 0 is OpenGL's own window framebuffer, so nothing of the destroyed one stays
        // published.
        EXPECT_EQ(GetGLDefaultFramebuffer().framebuffer, 0u);
        ASSERT_TRUE(screen.SetWindow(window));
        // The same size as before, yet it must build the framebuffer anew, because the first one
        // went with its context.
        ASSERT_TRUE(screen.SetResolutionImmediate(160, 100, true, 0));
        EXPECT_NE(GetGLDefaultFramebuffer().framebuffer, 0u);
        DestroyWindow(other);

        // Windowed again: the window's own back buffer.
        ASSERT_TRUE(screen.SetResolutionImmediate(160, 100, false, 0));
        EXPECT_FALSE(setup.IsDownscaleActive());
        EXPECT_EQ(GetGLDefaultFramebuffer().framebuffer, 0u);
        EXPECT_EQ(m_Device->GetContextList().GetDefaultFramebuffer(), 0u);
        // Leaving full screen must also shrink the window from the monitor's 320 back to the
        // requested 160.
        GetClientRect(window, &client);
        EXPECT_EQ(client.right - client.left, 160);
        SetScreenManager(nullptr);
        DestroyWindow(window);
    }
    SetGfxDevice(nullptr);
    SetDisplayLayoutForTests(nullptr);
}
} // namespace
