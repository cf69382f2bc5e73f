#include "Runtime/Platform/Windows/D3DSecondaryDisplays.h"
#include "Runtime/Core/SanitizerBuild.h"

#include "Compat/D3D9/D3D9Caps.h"
#include "Compat/D3D9/D3D9Device.h"
#include "Compat/Win32/Win32Display.h"
#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/GfxDevice/D3D/D3D9/GfxDeviceD3D9.h"
#include "Runtime/GfxDevice/GfxDeviceSelection.h"
#include "Runtime/GfxDevice/GfxRenderTargetSetup.h"
#include "Runtime/GfxDevice/TextureIdMap.h"
#include "Runtime/Objects/ActiveColorSpace.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Platform/Windows/D3D11ScreenDeviceForTests.h"
#include "Runtime/Platform/Windows/ScreenLayoutForTests.h"
#include "Runtime/Platform/Windows/WinUtils.h"
#include "Tests/Support/XvfbDisplay.h"

#include <string>

namespace
{
// The window stand-in's connection, closed before its server stops.
struct WindowDisplayScope
{
    ~WindowDisplayScope() { CloseWindowDisplay(); }
};

// Two scripted monitors, display 1 at (320, 0) and 160 x 120, on a private
// X server; the main window class registered only when a test asks.
class D3DSecondaryDisplaysTest : public ScreenLayoutTest
{
protected:
    void TearDown() override
    {
        SetD3D11SecondaryDisplayHooks({});
        if (m_Atom != 0)
            UnregisterClassW(u"QueltWndClass", GetAppInstanceHandle());
        ScreenLayoutTest::TearDown();
    }
    bool StartDisplays(XvfbDisplay& server)
    {
        if (!OpenWindowDisplay(server.GetName().c_str()))
            return false;
        UseMonitors({TestMonitor(0, 0, 320, 240, true), TestMonitor(320, 0, 160, 120, false)});
        return GetDisplayCount() == 2 && GetDisplayInfo(1)->x == 320;
    }
    void RegisterWindowClass()
    {
        WNDCLASSW windowClass = {};
        windowClass.lpfnWndProc = &DefWindowProcW;
        windowClass.hInstance = GetAppInstanceHandle();
        windowClass.lpszClassName = u"QueltWndClass";
        m_Atom = RegisterClassW(&windowClass);
        ASSERT_NE(m_Atom, 0);
    }
    // Display 1's window as its table entry holds it: the title, at the
    // display's place and size.
    static HWND CheckDisplayWindow()
    {
        HWND window = GetDisplayInfo(1)->window;
        EXPECT_NE(window, nullptr);
        if (window == nullptr)
            return nullptr;
        EXPECT_TRUE(IsWindowVisible(window));
        char title[64] = {};
        EXPECT_TRUE(GetWindowTitleUtf8(window, title, sizeof(title)));
        EXPECT_STREQ(title, "Quelt Secondary Display");
        RECT rect = {};
        GetWindowRect(window, &rect);
        EXPECT_EQ(rect.left, 320);
        EXPECT_EQ(rect.top, 0);
        EXPECT_EQ(rect.right - rect.left, 160);
        EXPECT_EQ(rect.bottom - rect.top, 120);
        return window;
    }
    // Display 1 made the target, the back buffer bound and cleared, then
    // display 0 (the main back buffer) made the target and cleared red, and both presented: what
    // display 1's window shows.
    static uint32_t ClearDisplayAndShow(GfxDevice& device, HWND window, const ColorRGBAf& colour)
    {
        EXPECT_TRUE(device.SetActiveDisplay(1));
        EXPECT_EQ(device.GetViewport().width, 160);
        EXPECT_EQ(device.GetViewport().height, 120);
        // A camera of the display binds the back buffer: the display's
        // surfaces stand for it.
        GfxRenderTargetSetup setup;
        setup.color[0] = device.GetBackBufferColorSurface();
        setup.depth = device.GetBackBufferDepthSurface();
        setup.colorCount = 1;
        device.SetRenderTargets(setup);
        device.Clear(7, colour, 1.0f, 0);
        EXPECT_TRUE(device.SetActiveDisplay(0)) << "display 0 is the main back buffer";
        EXPECT_EQ(device.GetActiveRenderColorSurface(0).object, device.GetBackBufferColorSurface().object);
        device.Clear(7, ColorRGBAf(1, 0, 0, 1), 1.0f, 0);
        device.PresentBuffers();
        EXPECT_EQ(device.GetActiveRenderColorSurface(0).object, device.GetBackBufferColorSurface().object)
            << "presenting binds the main back buffer again";
        uint32_t rgb = 0xDEADu;
        EXPECT_TRUE(ReadWindowPixelForTests(window, 150, 110, &rgb));
        return rgb;
    }

    // After a present the back buffer's stand-ins are the main window's
    // again: red cleared there and presented, what display 1's window shows.
    static uint32_t ClearMainAndShowDisplay(GfxDevice& device, HWND window)
    {
        GfxRenderTargetSetup setup;
        setup.color[0] = device.GetBackBufferColorSurface();
        setup.depth = device.GetBackBufferDepthSurface();
        setup.colorCount = 1;
        device.SetRenderTargets(setup);
        device.Clear(7, ColorRGBAf(1, 0, 0, 1), 1.0f, 0);
        device.PresentBuffers();
        uint32_t rgb = 0xDEADu;
        EXPECT_TRUE(ReadWindowPixelForTests(window, 150, 110, &rgb));
        return rgb;
    }

    ATOM m_Atom = 0;
};

// The shell's hooks give the Direct3D 11 device a window on display 1, the
// device a swap chain of the display's size over it; what is cleared while
// display 1 is the target is what its window shows. The main display, one
// past the table, a second activation and a window that cannot be made
// give nothing; the device's end takes the window away.
TEST_F(D3DSecondaryDisplaysTest, Direct3D11DisplayOneShowsWhatIsDrawnWhileItIsTheTarget)
{
#if defined(QUELT_ADDRESS_SANITIZER) || defined(QUELT_THREAD_SANITIZER)
    GTEST_SKIP() << "the Direct3D 11 swap chains' window tests run in the plain tree, as their own";
#endif
    XvfbDisplay server(640, 480);
    SKIP_WITHOUT_XVFB(server);
    WindowDisplayScope connection;
    ASSERT_TRUE(StartDisplays(server));
    SetD3D11SecondaryDisplayHooks(MakeD3D11SecondaryDisplayHooks());
    testing::internal::CaptureStdout();
    GfxDevice* device = CreateD3D11DeviceForScreenTests();
    if (device == nullptr)
    {
        const std::string printed = testing::internal::GetCapturedStdout();
        GTEST_SKIP() << "no Vulkan device: " << printed;
    }
    int width = 0, height = 0, samples = 0;
    bool srgb = true;

    EXPECT_FALSE(device->ActivateDisplay(1)) << "no window class: no window";
    EXPECT_FALSE(GetD3D11DisplaySwapChainForTests(*device, 1, &width, &height, &samples, &srgb));
    EXPECT_EQ(GetDisplayInfo(1)->window, nullptr);
    RegisterWindowClass();
    EXPECT_FALSE(device->ActivateDisplay(0)) << "the main display";
    EXPECT_FALSE(device->ActivateDisplay(2)) << "past the table";
    ASSERT_TRUE(device->ActivateDisplay(1));
    EXPECT_FALSE(device->ActivateDisplay(1)) << "it has its window";
    const HWND window = CheckDisplayWindow();
    ASSERT_TRUE(GetD3D11DisplaySwapChainForTests(*device, 1, &width, &height, &samples, &srgb));
    EXPECT_EQ(width, 160);
    EXPECT_EQ(height, 120);
    EXPECT_EQ(samples, 1) << "no quality level: anti-aliasing 0 is one sample";
    EXPECT_FALSE(srgb) << "gamma space";

    EXPECT_EQ(ClearDisplayAndShow(*device, window, ColorRGBAf(0, 0, 1, 1)), 0x0000FFu);
    EXPECT_EQ(ClearDisplayAndShow(*device, window, ColorRGBAf(1, 1, 0, 1)), 0xFFFF00u);
    EXPECT_EQ(ClearMainAndShowDisplay(*device, window), 0xFFFF00u)
        << "the main back buffer's clear reached the display";

    DestroyD3D11DeviceForScreenTests(device);
    EXPECT_FALSE(IsWindow(window)) << "the device's end destroys the window";
    EXPECT_EQ(GetDisplayInfo(1)->window, nullptr);
    EXPECT_EQ(GetLiveD3D11ObjectCountForScreenTests(), 0) << "swap chain, buffer, views and depth all released";
    EXPECT_EQ(TakeD3D11DebugLogForScreenTests(), "");
    const std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_EQ(printed.find("secondary display"), std::string::npos) << printed;
}

// The player settings' stand-in of a linear project (never read: the
// colour-space query below answers for it).
alignas(16) unsigned char gLinearSettingsStandIn[sizeof(void*) * 8];
int LinearColorSpace(const Object&)
{
    return kLinearColorSpace;
}
int GammaColorSpace(const Object&)
{
    return kGammaColorSpace;
}
bool DeviceHasSRGB()
{
    return true;
}

// In a linear project the display's swap chain has the sRGB format: a clear
// of mid-grey reaches the window sRGB-encoded. A window closed under the
// swap chain makes its presents fail, reported once.
TEST_F(D3DSecondaryDisplaysTest, Direct3D11DisplayOfALinearProjectPresentsThroughAnSRGBSwapChain)
{
#if defined(QUELT_ADDRESS_SANITIZER) || defined(QUELT_THREAD_SANITIZER)
    GTEST_SKIP() << "the Direct3D 11 swap chains' window tests run in the plain tree, as their own";
#endif
    XvfbDisplay server(640, 480);
    SKIP_WITHOUT_XVFB(server);
    WindowDisplayScope connection;
    ASSERT_TRUE(StartDisplays(server));
    RegisterWindowClass();
    SetD3D11SecondaryDisplayHooks(MakeD3D11SecondaryDisplayHooks());
    testing::internal::CaptureStdout();
    GfxDevice* device = CreateD3D11DeviceForScreenTests();
    if (device == nullptr)
    {
        const std::string printed = testing::internal::GetCapturedStdout();
        GTEST_SKIP() << "no Vulkan device: " << printed;
    }
    SetPlayerSettingsColorSpaceFunction(&LinearColorSpace);
    SetGraphicsCapsSRGBFunction(&DeviceHasSRGB);
    SetManagerInContext(ManagerContext::kPlayerSettings, reinterpret_cast<Object*>(gLinearSettingsStandIn));
    const bool activated = device->ActivateDisplay(1);
    // The kept answer back to gamma for the tests that follow.
    SetPlayerSettingsColorSpaceFunction(&GammaColorSpace);
    GetActiveColorSpace();
    SetManagerInContext(ManagerContext::kPlayerSettings, nullptr);
    SetPlayerSettingsColorSpaceFunction(nullptr);
    SetGraphicsCapsSRGBFunction(nullptr);
    EXPECT_TRUE(activated);
    int width = 0, height = 0, samples = 0;
    bool srgb = false;
    if (activated && GetD3D11DisplaySwapChainForTests(*device, 1, &width, &height, &samples, &srgb))
    {
        EXPECT_TRUE(srgb);
        const HWND window = CheckDisplayWindow();
        EXPECT_EQ(ClearDisplayAndShow(*device, window, ColorRGBAf(1, 0, 0, 1)), 0xFF0000u);
        const uint32_t grey = ClearDisplayAndShow(*device, window, ColorRGBAf(0.5f, 0.5f, 0.5f, 1));
        // 0.5 encoded: 255 x (1.055 x 0.5^(1/2.4) - 0.055) = 187.5.
        for (int shift : {0, 8, 16})
        {
            const int channel = int((grey >> shift) & 0xFFu);
            EXPECT_GE(channel, 187) << std::hex << grey;
            EXPECT_LE(channel, 188) << std::hex << grey;
        }
    }
    const std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_EQ(printed.find("secondary display"), std::string::npos) << printed;

    // A window closed under its swap chain: presents fail, reported once;
    // the device's end still releases everything.
    testing::internal::CaptureStdout();
    if (HWND window = GetDisplayInfo(1)->window)
        DestroyWindow(window);
    for (int frame = 0; frame < 3; ++frame)
        device->PresentBuffers();
    DestroyD3D11DeviceForScreenTests(device);
    EXPECT_EQ(GetLiveD3D11ObjectCountForScreenTests(), 0);
    EXPECT_EQ(TakeD3D11DebugLogForScreenTests(), "");
    const std::string closed = testing::internal::GetCapturedStdout();
    const std::string failure = "d3d11: secondary display 1 present failed";
    const size_t first = closed.find(failure);
    EXPECT_NE(first, std::string::npos) << closed;
    EXPECT_EQ(closed.find(failure, first + failure.size()), std::string::npos) << closed;
}

// The Direct3D 9 factory wrapped by the shell gives each device its display
// unit over the table: display 1 gets a window and an additional swap chain
// that shows what is cleared while it is the target; the device's end takes
// the window away.
TEST_F(D3DSecondaryDisplaysTest, Direct3D9DisplayOneShowsWhatIsDrawnWhileItIsTheTarget)
{
    XvfbDisplay server(640, 480);
    SKIP_WITHOUT_XVFB(server);
    WindowDisplayScope connection;
    ASSERT_TRUE(StartDisplays(server));
    RegisterWindowClass();
    RegisterD3D9SystemModule();
    ClearD3D9ScriptForTests();
    D3D9AdapterForTests adapter;
    adapter.modes = {{1024, 768, 60, D3DFMT_X8R8G8B8}};
    SetD3D9AdaptersForTests({adapter, adapter});
    const bool madeMap = GetTextureIdMap() == nullptr;
    if (madeMap)
        CreateTextureIdMap();
    const GfxDeviceFactoryFunc before = GetGfxDeviceFactory(kGfxRendererD3D9);
    RegisterGfxDeviceFactoryD3D9(nullptr, nullptr, nullptr, nullptr);
    InstallD3DSecondaryDisplays();
    InstallD3DSecondaryDisplays(); // once wrapped, installing again changes nothing

    const int liveBefore = GetLiveD3D9ObjectCountForTests();
    TakeD3D9DebugLogForTests();
    testing::internal::CaptureStdout();
    const GfxDeviceFactoryRequest request = {kGfxRendererD3D9, GfxDeviceLevelGL(), false, 0};
    GfxDevice* device = GetGfxDeviceFactory(kGfxRendererD3D9)(request);
    const std::string printed = testing::internal::GetCapturedStdout();
    if (device != nullptr)
    {
        EXPECT_FALSE(device->ActivateDisplay(0)) << "the main display";
        EXPECT_FALSE(device->ActivateDisplay(2)) << "past the table";
        ASSERT_TRUE(device->ActivateDisplay(1)) << TakeD3D9DebugLogForTests();
        EXPECT_FALSE(device->ActivateDisplay(1)) << "it has its window";
        const HWND window = CheckDisplayWindow();
        EXPECT_EQ(ClearDisplayAndShow(*device, window, ColorRGBAf(0, 1, 0, 1)), 0x00FF00u);
        EXPECT_EQ(ClearDisplayAndShow(*device, window, ColorRGBAf(1, 0, 1, 1)), 0xFF00FFu);
        EXPECT_EQ(ClearMainAndShowDisplay(*device, window), 0xFF00FFu)
            << "the main back buffer's clear reached the display";

        GfxDeviceD3D9* d3d9 = static_cast<GfxDeviceD3D9*>(device);
        QUELT_DELETE(d3d9, kMemGfxDevice);
        EXPECT_FALSE(IsWindow(window)) << "the device's end destroys the window";
        EXPECT_EQ(GetDisplayInfo(1)->window, nullptr);
        EXPECT_EQ(GetLiveD3D9ObjectCountForTests(), liveBefore) << "the swap chain and surfaces released";
        EXPECT_EQ(TakeD3D9DebugLogForTests().find("leak:"), std::string::npos);
    }
    SetGfxDeviceFactory(kGfxRendererD3D9, before);
    if (madeMap)
        DestroyTextureIdMap();
    ClearD3D9ScriptForTests();
    ResetD3D9AdaptersForTests();
    if (device == nullptr)
        GTEST_SKIP() << "no Vulkan device: " << printed;
}
} // namespace
