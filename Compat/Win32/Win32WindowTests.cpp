#include "Compat/Win32/Win32Error.h"
#include "Compat/Win32/Win32Sync.h"
#include "Compat/Win32/Win32Window.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <sys/stat.h>
#include <vector>
#include <cstdlib>
#include <string>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace
{
// A runtime folder of the test's own.
class CompatWindowTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/qcw-XXXXXX";
        m_Folder = mkdtemp(pattern);
        setenv("XDG_RUNTIME_DIR", m_Folder.c_str(), 1);
    }
    void TearDown() override
    {
        unsetenv("XDG_RUNTIME_DIR");
        std::system(("rm -rf " + m_Folder).c_str());
    }
    std::string m_Folder;
};

TEST_F(CompatWindowTest, ANamedMutexTellsTheSecondCreatorItExists)
{
    HANDLE first = CreateMutexA(nullptr, FALSE, "Game-SingleInstanceMutex-Default");
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_SUCCESS));
    HANDLE second = CreateMutexA(nullptr, FALSE, "Game-SingleInstanceMutex-Default");
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_ALREADY_EXISTS));
    CloseHandle(first);
    CloseHandle(second);
    // With every handle closed the name is free again.
    HANDLE third = CreateMutexA(nullptr, FALSE, "Game-SingleInstanceMutex-Default");
    EXPECT_EQ(GetLastError(), DWORD(ERROR_SUCCESS));
    CloseHandle(third);
}

TEST_F(CompatWindowTest, TheDesktopNameNeedsABufferOfItsSize)
{
    DWORD needed = 0;
    EXPECT_FALSE(GetUserObjectInformationA(GetThreadDesktop(GetCurrentThreadId()), UOI_NAME, nullptr, 0, &needed));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INSUFFICIENT_BUFFER));
    std::string name(needed, '\0');
    EXPECT_TRUE(GetUserObjectInformationA(GetThreadDesktop(GetCurrentThreadId()), UOI_NAME, name.data(), needed,
                                          &needed));
    EXPECT_GT(std::string(name.c_str()).size(), 0u);
}

TEST_F(CompatWindowTest, AWindowOfAnotherProcessThatDoesNotAnswerIsSkippedInTime)
{
    // A socket where a window of the parent process would listen, never
    // served: the send gives up after its timeout.
    const std::string folder = m_Folder + "/quelt";
    mkdir(folder.c_str(), 0700);
    const std::string path = folder + "/w" + std::to_string(getppid()) + "-7";
    const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address = {};
    address.sun_family = AF_UNIX;
    snprintf(address.sun_path, sizeof(address.sun_path), "%s", path.c_str());
    ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
    ASSERT_EQ(listen(fd, 4), 0);

    std::vector<HWND> found;
    EnumWindows([](HWND window, LPARAM list) -> BOOL {
        reinterpret_cast<std::vector<HWND>*>(list)->push_back(window);
        return TRUE;
    }, LPARAM(&found));
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(GetWindowProcessId(found[0]), int(getppid()));

    const UINT identity = RegisterWindowMessageA("GameIdentityMessage");
    EXPECT_EQ(identity, RegisterWindowMessageA("GameIdentityMessage"));
    EXPECT_GE(identity, 0xC000u);
    UINT_PTR result = 0;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(SendMessageTimeoutA(found[0], identity, 0, 0, SMTO_BLOCK | SMTO_ABORTIFHUNG, 200, &result), 0);
    const double waited = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_EQ(GetLastError(), DWORD(ERROR_TIMEOUT));
    EXPECT_GE(waited, 0.15);
    EXPECT_LT(waited, 2.0);
    close(fd);
}

LRESULT CountingProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    static int closes = 0;
    if (message == WM_USER)
        return closes;
    if (message == WM_CLOSE)
    {
        ++closes;
        return 0; // refused: the window stays
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

TEST_F(CompatWindowTest, ATerminationSignalPostsCloseToEachTopLevelWindow)
{
    WNDCLASSW windowClass = {};
    windowClass.lpfnWndProc = &CountingProcedure;
    windowClass.lpszClassName = u"CountingForTests";
    const ATOM atom = RegisterClassW(&windowClass);
    ASSERT_NE(atom, 0);
    HWND window = CreateWindowExW(0, MAKEINTATOM(atom), u"", 0, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(window, nullptr);
    const LRESULT before = SendMessageW(window, WM_USER, 0, 0);
    raise(SIGTERM);
    MSG message;
    ASSERT_EQ(GetMessageW(&message, nullptr, 0, 0), TRUE);
    EXPECT_EQ(message.message, WM_CLOSE);
    EXPECT_EQ(message.hwnd, window);
    DispatchMessageW(&message);
    EXPECT_EQ(SendMessageW(window, WM_USER, 0, 0), before + 1);
    EXPECT_TRUE(DestroyWindow(window));
    EXPECT_TRUE(UnregisterClassW(MAKEINTATOM(atom), nullptr));
}
} // namespace
