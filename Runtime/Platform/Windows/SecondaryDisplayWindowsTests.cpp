#include "Runtime/Platform/Windows/SecondaryDisplayWindows.h"

#include "Runtime/GfxDevice/OpenGL/GLES/DeviceGLESForTests.h"
#include "Runtime/Platform/Windows/Displays.h"
#include "Runtime/Platform/Windows/ScreenLayoutForTests.h"
#include "Runtime/Platform/Windows/WinUtils.h"

namespace
{
class SecondaryDisplayWindowsTest : public DeviceGLESTest
{
protected:
    void SetUp() override
    {
        DeviceGLESTest::SetUp();
        WNDCLASSW windowClass = {};
        windowClass.lpfnWndProc = &DefWindowProcW;
        windowClass.hInstance = GetAppInstanceHandle();
        windowClass.lpszClassName = u"QueltWndClass";
        m_Atom = RegisterClassW(&windowClass);
    }
    void TearDown() override
    {
        SetGfxDevice(nullptr);
        DestroyDevice();
        SetGLDisplayWindowHooks({});
        UnregisterClassW(u"QueltWndClass", GetAppInstanceHandle());
        SetDisplayLayoutForTests(nullptr);
        ResetDisplaysForTests();
        DeviceGLESTest::TearDown();
    }
    ATOM m_Atom = 0;
};

// The display at 320 (entry 2: a device without monitor sorts as if at 0)
// gets a window at its place and size with a context
// of its own; the first device, a display without monitor, a second
// activation and an index past the table get none. Presenting swaps it and
// leaves the main context current; the device's end takes it away.
TEST_F(SecondaryDisplayWindowsTest, ADisplayBeyondTheFirstGetsAWindowAndContextOfItsOwn)
{
    SKIP_WITHOUT_GL();
    ASSERT_NE(m_Atom, 0);
    if (!StartServer())
        GTEST_SKIP() << "no X server for the test";
    DisplayLayoutForTests layout;
    MonitorForTests unplugged = TestMonitor(640, 0, 200, 100, false);
    unplugged.hasMonitor = false;
    layout.monitors = {TestMonitor(0, 0, 320, 240, true), TestMonitor(320, 0, 200, 150, false), unplugged};
    SetDisplayLayoutForTests(&layout);
    ResetDisplaysForTests();
    InitializeDisplays();
    ASSERT_EQ(GetDisplayCount(), 3);
    SetGLDisplayWindowHooks(SecondaryDisplayWindows::Hooks());
    ASSERT_NE(MakeDevice(kGfxLevelCore45), nullptr);
    SetGfxDevice(m_Device);
    ASSERT_NE(SecondaryDisplayWindows::GetRecord(2), nullptr) << "the device's start sized the records";
    const size_t contexts = GetGLContexts().size();

    EXPECT_FALSE(m_Device->ActivateDisplay(0)) << "the first device";
    EXPECT_FALSE(m_Device->ActivateDisplay(1)) << "no monitor";
    EXPECT_FALSE(m_Device->ActivateDisplay(7)) << "past the table";
    ASSERT_TRUE(m_Device->ActivateDisplay(2));
    EXPECT_FALSE(m_Device->ActivateDisplay(2)) << "it has its window";
    const SecondaryDisplayWindows::Record* record = SecondaryDisplayWindows::GetRecord(2);
    ASSERT_NE(record->window, nullptr);
    EXPECT_EQ(GetDisplayInfo(2)->window, record->window);
    EXPECT_EQ(record->displayIndex, 2);
    RECT rect = {};
    GetWindowRect(record->window, &rect);
    EXPECT_EQ(rect.left, 320);
    EXPECT_EQ(rect.right - rect.left, 200);
    EXPECT_EQ(rect.bottom - rect.top, 150);
    EXPECT_EQ(GetGLContexts().size(), contexts + 1);

    const GraphicsContextHandle active = GetActiveGraphicsContext();
    m_Device->PresentBuffers();
    EXPECT_EQ(GetActiveGraphicsContext(), active);
    EXPECT_EQ(wglGetCurrentContext(), active.object->rc) << "the main context is current again";

    EXPECT_FALSE(SecondaryDisplayWindows::MakeCurrent(*m_Device, 0)) << "no window";
    ASSERT_TRUE(SecondaryDisplayWindows::MakeCurrent(*m_Device, 2));
    EXPECT_EQ(wglGetCurrentContext(), record->context.object->rc);
    EXPECT_EQ(m_Device->GetViewport().width, 200);
    EXPECT_EQ(m_Device->GetViewport().height, 150);
    ActivateGraphicsContext(active, false, 0);

    const HWND window = record->window;
    SetGfxDevice(nullptr);
    DestroyDevice();
    EXPECT_FALSE(IsWindow(window)) << "the device's end destroys the window";
    EXPECT_EQ(GetDisplayInfo(2)->window, nullptr);
    EXPECT_EQ(SecondaryDisplayWindows::GetRecord(2)->window, nullptr);
}
} // namespace
