/*
 * Runs the Direct3D 12 screen switch against a real window on a private X server and reads the
 * shown pixels back. The screen manager's switch makes the swap chain, the test clears and
 * presents through the device, and the colour is then read from the window itself. The sampled
 * points lie near the far corner, outside the window's earlier size, so they show that both window
 * and image have grown. Everything printed from before the device is made until after it is
 * destroyed is collected and searched for validation messages at the end.
 */
#include "Runtime/Platform/Windows/ScreenManagerWin.h"
#include "Runtime/Core/SanitizerBuild.h"

#include "Compat/Win32/Win32Display.h"
#include "Runtime/GfxDevice/GfxRenderTargetSetup.h"
#include "Runtime/GfxDevice/OpenGL/ContextGLForTests.h"
#include "Runtime/Platform/Windows/D3D12ScreenDeviceForTests.h"
#include "Runtime/Platform/Windows/ScreenLayoutForTests.h"
#include "Tests/Support/XvfbDisplay.h"

#include <string>

namespace
{
typedef ScreenLayoutTest WinScreenSetupD3D12Test;

// The back buffer cleared and presented; what the window shows at (x, y).
uint32_t ClearAndShow(GfxDevice& device, HWND window, const ColorRGBAf& colour, int x, int y)
{
    // Needed for its size only: the viewport follows the back buffer's current width and height,
    // so the same helper works before and after a resize.
    RenderSurfaceBase* color = device.GetBackBufferColorSurface().object;
    GfxRenderTargetSetup setup;
    setup.color[0] = device.GetBackBufferColorSurface();
    setup.depth = device.GetBackBufferDepthSurface();
    setup.colorCount = 1;
    device.SetRenderTargets(setup);
    device.SetViewport(RectT<int>(0, 0, color->width, color->height));
    device.Clear(7, colour, 1.0f, 0);
    device.PresentBuffers();
    device.FinishRendering();
    // Unbinds the back buffer again, so that no target set here is still in place when the caller
    // resizes it.
    device.SetRenderTargets(GfxRenderTargetSetup());
    uint32_t rgb = 0;
    EXPECT_TRUE(ReadWindowPixelForTests(window, x, y, &rgb));
    return rgb;
}

// With the Direct3D 12 entries installed, the screen's switch makes the
// device's swap chain over the window, which then shows what the device
// presents; the window's resize gives the back buffer the new size.
TEST_F(WinScreenSetupD3D12Test, TheSwitchMakesTheSwapChainAndTheWindowResizeResizesIt)
{
#if defined(QUELT_ADDRESS_SANITIZER) || defined(QUELT_THREAD_SANITIZER)
    GTEST_SKIP() << "the Direct3D 12 swap chain's window tests run in the plain tree, as its own";
#endif
    XvfbDisplay server(320, 240);
    SKIP_WITHOUT_XVFB(server);
    ASSERT_TRUE(OpenWindowDisplay(server.GetName().c_str()));
    UseMonitors({TestMonitor(0, 0, 320, 240, true)});
    InstallD3D12ScreenSwitch();
    // Starts before the device is created, so that messages from its creation are kept too. Every
    // way out from here must end the capture, as the null-device branch does.
    testing::internal::CaptureStdout();
    GfxDevice* device = CreateD3D12DeviceForScreenTests();
    if (device == nullptr)
    {
        const std::string printed = testing::internal::GetCapturedStdout();
        CloseWindowDisplay();
        FAIL() << "no Direct3D 12 device: " << printed;
    }
    SetGfxDevice(device);
    HWND window = MakeWindow(100, 80, WS_VISIBLE);
    {
        ScreenManagerWin screen;
        screen.SetWindow(window);
        EXPECT_TRUE(screen.SetResolutionImmediate(160, 120, false, 0));
        RenderSurfaceBase* color = device->GetBackBufferColorSurface().object;
        EXPECT_EQ(color->backBuffer, 1);
        EXPECT_EQ(color->width, 160);
        EXPECT_EQ(color->height, 120);
        // The window was made 100 x 80, so (150, 110) is inside it only after the switch to 160 x
        // 120.
        EXPECT_EQ(ClearAndShow(*device, window, ColorRGBAf(1, 0, 0, 1), 150, 110), 0xFF0000u);

        // The window manager sizes the window; its message reaches the screen.
        ASSERT_TRUE(ResizeX11WindowForTests(window, 200, 100));
        EXPECT_TRUE(screen.ResizeFromWindow(200, 100));
        // The surface object is kept and changed in place, so the pointer taken before the resize
        // may still be read below.
        EXPECT_EQ(device->GetBackBufferColorSurface().object, color);
        EXPECT_EQ(color->width, 200);
        EXPECT_EQ(color->height, 100);
        EXPECT_EQ(ClearAndShow(*device, window, ColorRGBAf(0, 1, 0, 1), 190, 90), 0x00FF00u);
    }
    // The device is taken out of global use before it is destroyed, and the window and display go
    // after it.
    SetGfxDevice(nullptr);
    DestroyD3D12DeviceForScreenTests(device);
    DestroyWindow(window);
    CloseWindowDisplay();
    const std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_EQ(printed.find("d3d12: could not"), std::string::npos) << printed;
    EXPECT_EQ(UnexpectedD3D12ValidationMessagesForScreenTests(printed), "") << printed;
}
} // namespace
