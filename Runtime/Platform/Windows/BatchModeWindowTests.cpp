#include "Runtime/Platform/Windows/BatchModeWindow.h"

#include "Compat/Win32/Win32Module.h"
#include "Runtime/Core/Logging/FatalErrorDetails.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
class BatchModeWindowTest : public ::testing::Test
{
protected:
    void SetUp() override { FreeFatalErrorDetails(); }
    void TearDown() override
    {
        SetShellVersion(6, 1);
        FreeFatalErrorDetails();
    }
};

TEST_F(BatchModeWindowTest, AShellOfVersionFourStopsTheStartWithItsDetails)
{
    SetShellVersion(4, 72);
    EXPECT_EQ(CreateBatchModeWindow(u"Game"), nullptr);
    EXPECT_EQ(std::string(GetFatalErrorDetails().c_str()),
              "Unsupported platform.\r\nFailed to create batch mode window.");
    SetShellVersion(5, 0);
    EXPECT_TRUE(IsShellVersionSupported());
}

TEST_F(BatchModeWindowTest, TwoWindowsShareTheClassUntilBothAreGone)
{
    BatchModeWindowCell* first = CreateBatchModeWindow(u"First");
    BatchModeWindowCell* second = CreateBatchModeWindow(u"Second");
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_TRUE(IsWindow(first->window));
    EXPECT_FALSE(IsWindowVisible(first->window));
    char title[32];
    ASSERT_TRUE(GetWindowTitleUtf8(second->window, title, sizeof(title)));
    EXPECT_STREQ(title, "Second");
    EXPECT_EQ(reinterpret_cast<BatchModeWindowCell*>(GetWindowLongPtrW(first->window, 0)), first);

    const HWND firstWindow = first->window;
    DestroyBatchModeWindow(first);
    EXPECT_FALSE(IsWindow(firstWindow));
    // The class is still registered for the second window.
    EXPECT_FALSE(UnregisterClassW(u"Quelt.BatchModeWindow", nullptr));

    // Destroyed already (its quit message handled): the cell is still freed
    // and the class released once.
    ASSERT_TRUE(DestroyWindow(second->window));
    EXPECT_EQ(second->window, nullptr);
    DestroyBatchModeWindow(second);
    MSG message;
    EXPECT_TRUE(PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(message.message, WM_QUIT);
    // Unregistered by the last release.
    WNDCLASSW probe = {};
    probe.lpfnWndProc = &DefWindowProcW;
    probe.lpszClassName = u"Quelt.BatchModeWindow";
    const ATOM atom = RegisterClassW(&probe);
    EXPECT_NE(atom, 0);
    UnregisterClassW(MAKEINTATOM(atom), nullptr);
}
} // namespace
