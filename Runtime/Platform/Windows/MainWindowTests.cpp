/*
 * Checks how the main window is created and which of its size changes reach the screen manager.
 * Each test sets the fake settings, the command line and the screen's state, calls
 * CreateMainWindow or OnMainWindowResized, and then reads back the real window's properties or the
 * calls the fake screen recorded. The window, the arguments and the resize flag are global, so
 * tests that loop over cases destroy the window or reset the recorded state between them.
 */
#include "Runtime/Platform/Windows/MainWindow.h"

#include "Runtime/Core/Logging/CommandLine.h"
#include "Runtime/Core/Logging/FatalErrorDetails.h"
#include "Runtime/Platform/Windows/PlayerWindowForTests.h"
#include "Runtime/Player/Services/MemoryPlayerPrefs.h"
#include "Tests/Support/LogCapture.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace
{
class MainWindowTest : public PlayerWindowTestBase
{
protected:
    void SetUp() override
    {
        PlayerWindowTestBase::SetUp();
        // The fixture's own preferences stand in for the player's, so a test can see exactly which
        // keys CreateMainWindow wrote.
        SetPlayerPrefs(&m_Prefs);
    }
    void TearDown() override
    {
        // The argument pointers and the preferences belong to this fixture, so both are withdrawn
        // before its members are destroyed.
        SetupArgv(0, nullptr);
        SetPlayerPrefs(nullptr);
        PlayerWindowTestBase::TearDown();
    }
    void SetArguments(std::vector<std::string> arguments)
    {
        m_Arguments = arguments;
        // The first argument is the program's name, so the options start at the second.
        m_Arguments.insert(m_Arguments.begin(), "Game");
        m_Pointers.clear();
        // The pointers are taken only after the insertion above, which moves the strings, and they
        // stay valid until m_Arguments changes again.
        for (const std::string& a : m_Arguments)
            m_Pointers.push_back(a.c_str());
        SetupArgv(int(m_Pointers.size()), m_Pointers.data());
    }
    static DWORD Style(HWND window) { return DWORD(GetWindowLongPtrW(window, GWL_STYLE)); }
    static DWORD ExStyle(HWND window) { return DWORD(GetWindowLongPtrW(window, GWL_EXSTYLE)); }
    // The "0x" prefix is what makes strtol with base 0 read the digits as hexadecimal: a handle of
    // 255 becomes "0xff".
    static std::string Hex(HWND window)
    {
        char text[32];
        std::snprintf(text, sizeof(text), "0x%llx", static_cast<unsigned long long>(uintptr_t(window)));
        return text;
    }
    static std::pair<int, int> ClientSize(HWND window)
    {
        RECT rect = {};
        GetClientRect(window, &rect);
        return {rect.right - rect.left, rect.bottom - rect.top};
    }

    MemoryPlayerPrefs m_Prefs;
    std::vector<std::string> m_Arguments;
    std::vector<const char*> m_Pointers;
};

TEST_F(MainWindowTest, StyleFollowsTheSettingsAndTheCommandLine)
{
    struct Case
    {
        const char* name;
        bool resizable;
        std::vector<std::string> arguments;
        DWORD style;
        DWORD exStyle;
    };
    // The expected style of a window that cannot be resized: it lacks WS_THICKFRAME and
    // WS_MAXIMIZEBOX, which WS_OVERLAPPEDWINDOW adds.
    const DWORD fixed = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;
    const Case cases[] = {
        {"fixed size", false, {}, fixed, 0},
        {"resizable", true, {}, WS_OVERLAPPEDWINDOW, 0},
        {"second screen", false, {"-nscreenid", "1"}, fixed, WS_EX_NOACTIVATE},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        settings->resizableWindow = c.resizable;
        SetArguments(c.arguments);
        CreateMainWindow();
        ASSERT_NE(gMainWindow, nullptr);
        EXPECT_EQ(Style(gMainWindow), c.style);
        EXPECT_EQ(ExStyle(gMainWindow), c.exStyle);
        EXPECT_FALSE(IsWindowVisible(gMainWindow)) << "shown by the start-up";
        EXPECT_EQ(GetParent(gMainWindow), nullptr);
        EXPECT_EQ(ClientSize(gMainWindow), std::make_pair(320, 240));
        // The screen manager must have received this very window, not one from an earlier case.
        EXPECT_EQ(screen.setWindowCalls.back(), gMainWindow);
        // CreateMainWindow overwrites gMainWindow without destroying the window it held, so each
        // case removes its own.
        DestroyWindow(gMainWindow);
        gMainWindow = nullptr;
    }
}

TEST_F(MainWindowTest, TheTitleIsTheProductName)
{
    // The name holds characters of two and three UTF-8 bytes, so it survives only if the
    // conversion to wide text and back treats it as UTF-8.
    settings->productName = "Spiel \xc3\xbc \xe2\x80\x93 2";
    CreateMainWindow();
    char title[64];
    ASSERT_TRUE(GetWindowTitleUtf8(gMainWindow, title, sizeof(title)));
    EXPECT_STREQ(title, "Spiel \xc3\xbc \xe2\x80\x93 2");
}

TEST_F(MainWindowTest, AParentWindowGivesTheSizeAndMakesAChild)
{
    const HWND host = CreateOtherWindow();
    // The host lies away from the origin, so taking its right and bottom edges for the size would
    // give 810 by 620 instead of 800 by 600.
    ASSERT_TRUE(SetWindowPos(host, HWND_TOP, 10, 20, 800, 600, SWP_NOZORDER));
    char decimal[32];
    std::snprintf(decimal, sizeof(decimal), "%llu", static_cast<unsigned long long>(uintptr_t(host)));
    // strtol with base 0: hexadecimal and decimal forms name the same window.
    for (const std::string& value : {Hex(host), std::string(decimal)})
    {
        SCOPED_TRACE(value);
        // Starts at 1 so that the 0 expected below can only come from CreateMainWindow. The
        // preferences are emptied for the same reason, since the first pass has already written
        // them.
        settings->displayResolutionDialog = 1;
        m_Prefs.DeleteAll();
        // The second-screen option alone would give WS_EX_NOACTIVATE; together with a parent that
        // style must be gone.
        SetArguments({"-nscreenid", "-parentHWND", value});
        CreateMainWindow();
        ASSERT_NE(gMainWindow, nullptr);
        EXPECT_EQ(GetParent(gMainWindow), host);
        EXPECT_EQ(Style(gMainWindow), WS_CHILD | WS_VISIBLE);
        EXPECT_EQ(ExStyle(gMainWindow), 0u) << "no longer kept from activation";
        EXPECT_EQ(ClientSize(gMainWindow), std::make_pair(800, 600));
        EXPECT_EQ(m_Prefs.GetInt("Screenmanager Resolution Width", -1), 800);
        EXPECT_EQ(m_Prefs.GetInt("Screenmanager Resolution Height", -1), 600);
        EXPECT_EQ(m_Prefs.GetInt("Screenmanager Is Fullscreen mode", -1), 0);
        EXPECT_EQ(settings->GetDisplayResolutionDialog(), 0) << "no launcher";
        DestroyWindow(gMainWindow);
        gMainWindow = nullptr;
    }
}

TEST_F(MainWindowTest, AZeroParentIsAnErrorAndTheWindowHasNone)
{
    // Both values read as 0: the first is the number itself, the second has no leading digits.
    for (const char* value : {"0", "nonsense"})
    {
        SCOPED_TRACE(value);
        LogCapture log;
        SetArguments({"-parentHWND", value});
        CreateMainWindow();
        ASSERT_NE(gMainWindow, nullptr);
        EXPECT_TRUE(log.Contains("A valid value has to be passed to -parentHWND"));
        EXPECT_EQ(GetParent(gMainWindow), nullptr);
        EXPECT_EQ(ClientSize(gMainWindow), std::make_pair(320, 240));
        // The preferences are written only for a usable parent, so a refused value must leave no
        // size behind.
        EXPECT_FALSE(m_Prefs.HasKey("Screenmanager Resolution Width"));
        DestroyWindow(gMainWindow);
        gMainWindow = nullptr;
    }
}

using MainWindowDeathTest = MainWindowTest;

TEST_F(MainWindowDeathTest, FailuresEndTheProcessWithTheirMessages)
{
    // In this style the child process runs the test again from its start, so the changes made
    // before each EXPECT_EXIT hold there too, and the exit ends the child rather than the test
    // run.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    FreeFatalErrorDetails();
    // The window itself can be created here; the failure comes from the screen manager refusing
    // it.
    screen.acceptWindow = false;
    EXPECT_EXIT(CreateMainWindow(), ::testing::ExitedWithCode(1), "Failed to initialize OpenGL");
    screen.acceptWindow = true;
    // Without its class the window cannot be created, so the process ends before the screen
    // manager is asked.
    UnregisterClassW(u"QueltWndClass", GetAppInstanceHandle());
    EXPECT_EXIT(CreateMainWindow(), ::testing::ExitedWithCode(1), "Failed to create window");
}

TEST_F(MainWindowTest, OnlyNewsOfTheScreensOwnWindowIsPassedOn)
{
    ASSERT_NE(CreatePlayerWindow(), nullptr);
    const HWND other = CreateOtherWindow();
    struct Case
    {
        const char* name;
        bool otherWindow;
        bool fullScreen;
        int width, height;
        GfxDeviceRenderer renderer;
        int activatedDisplays;
        bool passed;
    };
    // The first row shows the screen's size to be 640 by 480, so 800 by 600 counts as a change.
    // The Direct3D 9 rows differ only in the number of displays, and the Direct3D 11 row shows
    // that displays alone do not hold a resize back.
    const Case cases[] = {
        {"windowed, same size", false, false, 640, 480, kGfxRendererUnset, 0, false},
        {"windowed, new size", false, false, 800, 600, kGfxRendererUnset, 0, true},
        {"full screen, same size", false, true, 640, 480, kGfxRendererUnset, 0, true},
        {"another window", true, false, 800, 600, kGfxRendererUnset, 0, false},
        {"secondary displays on Direct3D 9", false, false, 800, 600, kGfxRendererD3D9, 1, false},
        {"secondary displays on Direct3D 11", false, false, 800, 600, kGfxRendererD3D11, 1, true},
        {"Direct3D 9 without secondary displays", false, false, 800, 600, kGfxRendererD3D9, 0, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Emptied for each case, so that the first entry read below belongs to the call just made.
        screen.resizes.clear();
        screen.resizingFlagDuringResize.clear();
        screen.fullScreen = c.fullScreen;
        UseDevice(c.renderer);
        player.activatedDisplays = c.activatedDisplays;
        gResizingFromWindow = false;
        OnMainWindowResized(c.otherWindow ? other : gMainWindow, c.width, c.height);
        EXPECT_EQ(screen.resizes.size(), c.passed ? 1u : 0u);
        if (c.passed)
        {
            EXPECT_EQ(screen.resizes[0], std::make_pair(c.width, c.height));
            // One recorded value, true: the flag was already set when the screen manager was
            // called.
            EXPECT_EQ(screen.resizingFlagDuringResize, std::vector<bool>{true});
        }
        EXPECT_FALSE(gResizingFromWindow);
    }
    // Nested inside a resize that set it, the flag stays set afterwards.
    gResizingFromWindow = true;
    // The last case left a windowed screen without secondary displays, so this new size is passed
    // on and the flag is set and restored along the way.
    OnMainWindowResized(gMainWindow, 1000, 700);
    EXPECT_TRUE(gResizingFromWindow);
    // The flag is global and would otherwise stay set for the tests that follow.
    gResizingFromWindow = false;
}

} // namespace
