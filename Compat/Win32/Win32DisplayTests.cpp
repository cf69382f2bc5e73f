#include "Compat/Win32/Win32Display.h"
#include "Compat/Win32/Win32Window.h"
#include "Compat/Win32/Win32WindowX11.h"
#include "Tests/Support/XvfbDisplay.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <thread>
#include <vector>

namespace
{
std::vector<MSG> gSeen;

LRESULT RecordingProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_SIZE || message == WM_PAINT || message == WM_CLOSE)
        gSeen.push_back({window, message, wParam, lParam, 0, {0, 0}});
    // Closing is the window's own decision: nothing is destroyed here.
    if (message == WM_CLOSE)
        return 0;
    return DefWindowProcW(window, message, wParam, lParam);
}

// A runtime folder and a window class of the test's own, and an X server
// with the display open on it.
class CompatDisplayTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/qcd-XXXXXX";
        m_Folder = mkdtemp(pattern);
        setenv("XDG_RUNTIME_DIR", m_Folder.c_str(), 1);
        WNDCLASSW windowClass = {};
        windowClass.lpfnWndProc = &RecordingProc;
        windowClass.lpszClassName = u"DisplayTestClass";
        ASSERT_NE(RegisterClassW(&windowClass), 0);
        gSeen.clear();
    }
    void TearDown() override
    {
        for (HWND window : m_Windows)
            if (IsWindow(window))
                DestroyWindow(window);
        UnregisterClassW(u"DisplayTestClass", nullptr);
        // The display goes before its server.
        CloseWindowDisplay();
        m_Server.reset();
        unsetenv("XDG_RUNTIME_DIR");
        std::system(("rm -rf " + m_Folder).c_str());
    }
    HWND Make(int width, int height, DWORD style = 0)
    {
        HWND window = CreateWindowExW(0, u"DisplayTestClass", u"Display test", style, 10, 20, width, height, nullptr,
                                      nullptr, nullptr, nullptr);
        m_Windows.push_back(window);
        return window;
    }
    // Runs the message loop until a message of the kind was seen, or 5 s.
    bool PumpUntil(UINT message)
    {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (std::chrono::steady_clock::now() < until)
        {
            MSG msg;
            while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE))
                DispatchMessageW(&msg);
            for (const MSG& seen : gSeen)
                if (seen.message == message)
                    return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return false;
    }
    int Count(UINT message) const
    {
        int count = 0;
        for (const MSG& seen : gSeen)
            count += seen.message == message;
        return count;
    }

    std::string m_Folder;
    std::vector<HWND> m_Windows;
    std::unique_ptr<XvfbDisplay> m_Server;
};

#define OPEN_XVFB_DISPLAY()                                                                                            \
    m_Server = std::make_unique<XvfbDisplay>();                                                                        \
    SKIP_WITHOUT_XVFB(*m_Server);                                                                                      \
    ASSERT_TRUE(OpenWindowDisplay(m_Server->GetName().c_str()))

TEST_F(CompatDisplayTest, WithoutADisplayWindowsAreRecordsOnly)
{
    EXPECT_FALSE(IsWindowDisplayOpen());
    EXPECT_EQ(GetWindowDisplay(), nullptr);
    HWND window = Make(64, 48);
    EXPECT_EQ(GetWindowX11Handle(window), 0u);
    uint32_t rgb = 0;
    EXPECT_FALSE(ReadWindowPixelForTests(window, 0, 0, &rgb));
    // A server that is not there opens nothing.
    EXPECT_FALSE(OpenWindowDisplay(":65000"));
    EXPECT_FALSE(IsWindowDisplayOpen());
}

TEST_F(CompatDisplayTest, AWindowGetsAnX11WindowOnlyWhileTheDisplayIsOpen)
{
    HWND before = Make(32, 32);
    OPEN_XVFB_DISPLAY();
    EXPECT_TRUE(OpenWindowDisplay(nullptr)); // already open
    EXPECT_NE(GetWindowDisplay(), nullptr);
    EXPECT_NE(GetWindowDisplayVisualId(), 0u);
    HWND after = Make(32, 32);
    EXPECT_EQ(GetWindowX11Handle(before), 0u);
    EXPECT_NE(GetWindowX11Handle(after), 0u);
    // The device context stands for its window while the window lives.
    HDC dc = GetDC(after);
    ASSERT_NE(dc, nullptr);
    EXPECT_EQ(WindowFromDC(dc), after);
    EXPECT_EQ(ReleaseDC(after, dc), 1);
    DestroyWindow(after);
    EXPECT_EQ(WindowFromDC(dc), nullptr);
    EXPECT_EQ(GetDC(after), nullptr);
    CloseWindowDisplay();
    EXPECT_FALSE(IsWindowDisplayOpen());
}

// Window managers and process tools find the window by its process, its
// machine and its class: the program's file name and the window class.
TEST_F(CompatDisplayTest, AWindowCarriesItsProcessMachineAndClass)
{
    OPEN_XVFB_DISPLAY();
    HWND window = Make(40, 30);
    unsigned long pid = 0;
    std::string machine, instance, klass;
    ASSERT_TRUE(X11Windows::ReadIdentityForTests(GetWindowX11Handle(window), pid, machine, instance, klass));
    EXPECT_EQ(pid, static_cast<unsigned long>(getpid()));
    char host[256] = {};
    ASSERT_EQ(gethostname(host, sizeof(host) - 1), 0);
    EXPECT_EQ(machine, host);
    char path[4096] = {};
    const ssize_t length = readlink("/proc/self/exe", path, sizeof(path) - 1);
    ASSERT_GT(length, 0);
    const std::string program(path, size_t(length));
    EXPECT_EQ(instance, program.substr(program.rfind('/') + 1));
    EXPECT_EQ(klass, "DisplayTestClass");
}

TEST_F(CompatDisplayTest, AShownWindowIsOnTheServerAtItsSize)
{
    OPEN_XVFB_DISPLAY();
    HWND window = Make(40, 30);
    ShowWindow(window, SW_SHOW);
    uint32_t rgb = 0xffffff;
    // Made black; the last pixel is inside, one further is not.
    EXPECT_TRUE(ReadWindowPixelForTests(window, 39, 29, &rgb));
    EXPECT_EQ(rgb, 0u);
    EXPECT_FALSE(ReadWindowPixelForTests(window, 40, 29, &rgb));
    // Our own resize reaches the server without a second WM_SIZE coming back.
    SetWindowPos(window, HWND_TOP, 0, 0, 60, 50, SWP_NOMOVE | SWP_NOZORDER);
    EXPECT_EQ(Count(WM_SIZE), 1);
    EXPECT_TRUE(ReadWindowPixelForTests(window, 59, 49, &rgb));
    PumpUntil(WM_PAINT);
    EXPECT_EQ(Count(WM_SIZE), 1);
}

TEST_F(CompatDisplayTest, ServerEventsBecomeSizePaintAndCloseMessages)
{
    OPEN_XVFB_DISPLAY();
    HWND window = Make(40, 30, WS_VISIBLE);
    ASSERT_TRUE(PumpUntil(WM_PAINT)); // validated by the default handling
    gSeen.clear();

    ASSERT_TRUE(ResizeX11WindowForTests(window, 80, 70));
    ASSERT_TRUE(PumpUntil(WM_SIZE));
    EXPECT_EQ(gSeen.front().message, UINT(WM_SIZE));
    EXPECT_EQ(LOWORD(uintptr_t(gSeen.front().lParam)), 80);
    EXPECT_EQ(HIWORD(uintptr_t(gSeen.front().lParam)), 70);
    RECT client;
    ASSERT_TRUE(GetClientRect(window, &client));
    EXPECT_EQ(client.right, 80);
    EXPECT_EQ(client.bottom, 70);
    // The larger window is exposed anew.
    EXPECT_TRUE(PumpUntil(WM_PAINT));

    ASSERT_TRUE(RequestX11CloseForTests(window));
    ASSERT_TRUE(PumpUntil(WM_CLOSE));
    EXPECT_TRUE(IsWindow(window)); // the procedure chose to stay open
}

TEST_F(CompatDisplayTest, ClosingTheDisplayTakesTheX11WindowsAway)
{
    OPEN_XVFB_DISPLAY();
    HWND window = Make(16, 16, WS_VISIBLE);
    ASSERT_NE(GetWindowX11Handle(window), 0u);
    CloseWindowDisplay();
    EXPECT_EQ(GetWindowX11Handle(window), 0u);
    EXPECT_TRUE(IsWindow(window));
    // The window goes on as a record: sizing and showing still work.
    EXPECT_TRUE(SetWindowPos(window, HWND_TOP, 0, 0, 20, 20, SWP_NOMOVE));
    EXPECT_TRUE(DestroyWindow(window));
}
} // namespace
