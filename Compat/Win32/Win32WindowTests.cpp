/*
 * Checks the Win32 window layer from the outside: tests call the Win32 functions and compare
 * results, last errors and the messages that come back. The base fixture points XDG_RUNTIME_DIR at
 * a fresh folder, so tests do not meet one another's files there. The derived fixture adds a
 * window class whose procedure records size messages in a global, and it cleans up windows, class
 * and queue in that order. Most message tests post or provoke something on the test's own thread,
 * then take it with PeekMessageW or GetMessageW and look at what arrived.
 */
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
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace
{
// A runtime folder of the test's own.
class CompatWindowTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // mkdtemp writes the chosen name into this array, so it has to be writable and not a
        // pointer to a literal. The short path also matters: a socket path built on it has to fit
        // in sun_path.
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
    // Both handles have to go before the third creation. With one still open, the name would still
    // exist and the last error would be ERROR_ALREADY_EXISTS again.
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
    // The refused call has still stored the size it wants, so the second call gets a buffer of
    // exactly that many bytes.
    std::string name(needed, '\0');
    EXPECT_TRUE(
        GetUserObjectInformationA(GetThreadDesktop(GetCurrentThreadId()), UOI_NAME, name.data(), needed, &needed));
    // Going through c_str() stops at the first terminator. The size of name itself would count the
    // zero bytes it was filled with, and the check would pass on an empty name.
    EXPECT_GT(std::string(name.c_str()).size(), 0u);
}

TEST_F(CompatWindowTest, AWindowOfAnotherProcessThatDoesNotAnswerIsSkippedInTime)
{
    // A socket where a window of the parent process would listen, never
    // served: the send gives up after its timeout.
    const std::string folder = m_Folder + "/quelt";
    mkdir(folder.c_str(), 0700);
    // The process id and a window number are read from the file name: with parent process 4242 the
    // socket is w4242-7. The parent serves as a process that is surely not this one.
    const std::string path = folder + "/w" + std::to_string(getppid()) + "-7";
    const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address = {};
    address.sun_family = AF_UNIX;
    snprintf(address.sun_path, sizeof(address.sun_path), "%s", path.c_str());
    ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
    // Listening without ever accepting lets a connection succeed from the backlog while no reply
    // comes, which is the case of a hung window. Without listen the connection would be refused at
    // once and no timeout tested.
    ASSERT_EQ(listen(fd, 4), 0);

    std::vector<HWND> found;
    EnumWindows(
        [](HWND window, LPARAM list) -> BOOL
        {
            reinterpret_cast<std::vector<HWND>*>(list)->push_back(window);
            return TRUE;
        },
        LPARAM(&found));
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
    // The send is given 200 ms. The lower bound leaves some slack for timer rounding but still
    // fails if the call returns at once; the upper bound is wide so that a busy machine passes.
    EXPECT_GE(waited, 0.15);
    EXPECT_LT(waited, 2.0);
    close(fd);
}

// Answers WM_USER with the number of WM_CLOSE messages seen so far, so a test can read the count
// through SendMessageW. The count is static and lasts as long as the process, so callers compare a
// before and an after value, not an absolute one.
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
    // The default action of SIGTERM would end the test process here. Getting past this line
    // already shows that the signal is handled, and the close then waits in the queue like any
    // posted message.
    raise(SIGTERM);
    MSG message;
    ASSERT_EQ(GetMessageW(&message, nullptr, 0, 0), TRUE);
    EXPECT_EQ(message.message, WM_CLOSE);
    EXPECT_EQ(message.hwnd, window);
    DispatchMessageW(&message);
    EXPECT_EQ(SendMessageW(window, WM_USER, 0, 0), before + 1);
    // Succeeds because the procedure refused the close: had WM_CLOSE reached DefWindowProcW, the
    // window would be gone by now. It has to be destroyed before its class can be unregistered.
    EXPECT_TRUE(DestroyWindow(window));
    EXPECT_TRUE(UnregisterClassW(MAKEINTATOM(atom), nullptr));
}
struct SizeRecord
{
    int sizes = 0;
    LPARAM last = 0;
};
// Global because a window procedure gets no pointer to the fixture. SetUp resets it, so counts
// start from zero in each test of the derived fixture.
SizeRecord gSizes;

LRESULT RecordingProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_SIZE)
    {
        ++gSizes.sizes;
        gSizes.last = lParam;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

// Windows of a class of their own, destroyed with the fixture.
class CompatWindowsTest : public CompatWindowTest
{
protected:
    void SetUp() override
    {
        // The base goes first so that the runtime folder is in place before any class or window is
        // made.
        CompatWindowTest::SetUp();
        WNDCLASSW windowClass = {};
        windowClass.lpfnWndProc = &RecordingProcedure;
        windowClass.lpszClassName = u"RecordingForTests";
        m_Atom = RegisterClassW(&windowClass);
        ASSERT_NE(m_Atom, 0);
        gSizes = SizeRecord();
    }
    void TearDown() override
    {
        // Windows go before their class, and also before the queue is drained. A visible window
        // that still needs painting yields WM_PAINT on every peek until it is validated, so
        // draining first might never end.
        for (HWND window : m_Windows)
            DestroyWindow(window);
        UnregisterClassW(MAKEINTATOM(m_Atom), nullptr);
        MSG message;
        // The tests share one thread and so one queue. Leftovers such as a posted quit message
        // would otherwise show up in the next test.
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE))
        {
        }
        CompatWindowTest::TearDown();
    }
    // Places the window at (5, 6) and notes it for TearDown. With the default style of 0 it is
    // hidden, so it adds no paint messages to what a test counts.
    HWND Create(DWORD style = 0, int width = 200, int height = 100)
    {
        HWND window = CreateWindowExW(0, MAKEINTATOM(m_Atom), u"", style, 5, 6, width, height, nullptr, nullptr,
                                      nullptr, nullptr);
        m_Windows.push_back(window);
        return window;
    }
    ATOM m_Atom = 0;
    std::vector<HWND> m_Windows;
};

TEST_F(CompatWindowsTest, AFilteredTakeKeepsTheOrderOfTheRestAcrossGrowth)
{
    const HWND a = Create();
    const HWND b = Create();
    // Enough to make the queue grow several times while it wraps.
    for (int round = 0; round < 3; ++round)
    {
        MSG message;
        // Numbers 1, 4, 7 up to 298 go to b, which makes 100 messages; the other 200 go to a. The
        // number travels in wParam, so any change of order shows.
        for (int i = 0; i < 300; ++i)
            ASSERT_TRUE(PostMessageW(i % 3 == 1 ? b : a, WM_USER, WPARAM(i), 0));
        // Every third one, from the middle of the queue.
        for (int i = 1; i < 300; i += 3)
        {
            ASSERT_TRUE(PeekMessageW(&message, b, 0, 0, PM_REMOVE));
            EXPECT_EQ(message.wParam, WPARAM(i));
        }
        // 200 messages for a are still queued here, so this also shows that the filter does not
        // fall back to another window's messages.
        EXPECT_FALSE(PeekMessageW(&message, b, 0, 0, PM_REMOVE));
        for (int i = 0; i < 300; ++i)
        {
            if (i % 3 == 1)
                continue;
            ASSERT_TRUE(PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE));
            EXPECT_EQ(message.hwnd, a);
            EXPECT_EQ(message.wParam, WPARAM(i));
        }
        EXPECT_FALSE(PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE));
    }
}

TEST_F(CompatWindowsTest, EachTakenMessageBringsItsOwnExtraInformation)
{
    const HWND window = Create();
    constexpr LPARAM kTouch = LPARAM(0xFF515780);
    ASSERT_TRUE(PostMessageWithExtraInfo(window, WM_USER, 1, 0, kTouch));
    ASSERT_TRUE(PostMessageW(window, WM_USER, 2, 0));
    MSG message;
    ASSERT_TRUE(PeekMessageW(&message, nullptr, 0, 0, PM_NOREMOVE));
    EXPECT_EQ(0, GetMessageExtraInfo()) << "looking takes nothing";
    ASSERT_TRUE(PeekMessageW(&message, window, WM_USER, WM_USER, PM_REMOVE));
    EXPECT_EQ(WPARAM(1), message.wParam);
    EXPECT_EQ(kTouch, GetMessageExtraInfo());
    // The setter returns the value it replaces, here the one that came with message 1.
    EXPECT_EQ(kTouch, SetMessageExtraInfo(7));
    EXPECT_EQ(7, GetMessageExtraInfo());
    // This message was posted without extra information, so taking it has to replace the 7 with 0
    // and not leave the old value standing.
    ASSERT_TRUE(PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(WPARAM(2), message.wParam);
    EXPECT_EQ(0, GetMessageExtraInfo());
    // Another thread's marks are its own.
    SetMessageExtraInfo(kTouch);
    // Starts at -1 so that a 0 afterwards can only have been written by the thread.
    LPARAM seenThere = -1;
    std::thread([&] { seenThere = GetMessageExtraInfo(); }).join();
    EXPECT_EQ(0, seenThere);
    PostQuitMessage(0);
    ASSERT_TRUE(PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(WM_QUIT, message.message);
    EXPECT_EQ(0, GetMessageExtraInfo());
}

TEST_F(CompatWindowsTest, AShownWindowIsPaintedAfterPostedMessagesUntilValidated)
{
    const HWND window = Create();
    MSG message;
    EXPECT_FALSE(PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) << "hidden windows are not painted";
    ShowWindow(window, SW_SHOW);
    // Posted after the window became due for painting, yet expected first: paint messages come
    // when no posted one is left.
    PostMessageW(window, WM_USER, 1, 0);
    ASSERT_TRUE(PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(message.message, WM_USER);
    ASSERT_TRUE(PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(message.message, WM_PAINT);
    ASSERT_TRUE(PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) << "still due";
    EXPECT_EQ(message.message, WM_PAINT);
    DispatchMessageW(&message); // the default handling validates
    EXPECT_FALSE(PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE));
    InvalidateRect(window, nullptr, FALSE);
    ASSERT_TRUE(PeekMessageW(&message, window, WM_PAINT, WM_PAINT, PM_NOREMOVE));
    ValidateRect(window, nullptr);
    EXPECT_FALSE(PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE));
}

TEST_F(CompatWindowsTest, GeometryZOrderAndStyle)
{
    // From position (5, 6) and size 300 by 200 the rectangle ends at right 305 and bottom 206.
    const HWND first = Create(WS_OVERLAPPEDWINDOW | WS_VISIBLE, 300, 200);
    const HWND second = Create();
    RECT rect;
    ASSERT_TRUE(GetWindowRect(first, &rect));
    EXPECT_EQ(rect.left, 5);
    EXPECT_EQ(rect.bottom, 206);
    EXPECT_TRUE(IsWindowVisible(first));
    EXPECT_EQ(DWORD(GetWindowLongPtrW(first, GWL_STYLE)), WS_OVERLAPPEDWINDOW | WS_VISIBLE);
    EXPECT_EQ(GetTopWindow(nullptr), second);

    // The zeros are not a position or size, since the two flags make the call ignore them. The
    // count checked below also shows that creating the windows recorded no WM_SIZE.
    ASSERT_TRUE(SetWindowPos(first, HWND_TOP, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOMOVE));
    EXPECT_EQ(GetTopWindow(nullptr), first);
    EXPECT_EQ(gSizes.sizes, 0) << "no size change";

    ASSERT_TRUE(SetWindowPos(first, HWND_TOP, 50, 60, 640, 480, SWP_NOZORDER));
    EXPECT_EQ(gSizes.sizes, 1);
    // WM_SIZE packs the width in the low word and the height in the high word: 480 * 65536 + 640 =
    // 31457920.
    EXPECT_EQ(LOWORD(uintptr_t(gSizes.last)), 640);
    EXPECT_EQ(HIWORD(uintptr_t(gSizes.last)), 480);
    ASSERT_TRUE(GetClientRect(first, &rect));
    EXPECT_EQ(rect.left, 0);
    // The client area is as wide as the window itself: no frame is taken off, even with
    // WS_OVERLAPPEDWINDOW.
    EXPECT_EQ(rect.right, 640);
    ASSERT_TRUE(GetWindowRect(first, &rect));
    EXPECT_EQ(rect.left, 50);
    EXPECT_EQ(rect.top, 60);

    ShowWindow(first, SW_MINIMIZE);
    EXPECT_EQ(DWORD(GetWindowLongPtrW(first, GWL_STYLE)) & WS_MINIMIZE, WS_MINIMIZE);
    EXPECT_FALSE(GetWindowRect(reinterpret_cast<HWND>(uintptr_t(0x12345)), &rect));
}

TEST_F(CompatWindowsTest, APostFromAnotherThreadWakesAWaitingThread)
{
    const HWND window = Create();
    std::thread poster(
        [window]
        {
            // Gives the main thread time to block in GetMessageW, so the post has to wake it and
            // is not simply found in the queue.
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            PostMessageW(window, WM_USER, 7, 0);
        });
    MSG message;
    const auto start = std::chrono::steady_clock::now();
    ASSERT_EQ(GetMessageW(&message, nullptr, 0, 0), TRUE);
    EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), 5.0);
    EXPECT_EQ(message.wParam, WPARAM(7));
    poster.join();
}

TEST_F(CompatWindowsTest, TimerPeriodsAreCountedAndAnUnmatchedEndRefused)
{
    // Needs a count of zero for this period at the start, and the counts are shared by the whole
    // process. A begin left unmatched elsewhere would make this call succeed.
    EXPECT_EQ(timeEndPeriod(3), TIMERR_NOCANDO);
    EXPECT_EQ(timeBeginPeriod(3), TIMERR_NOERROR);
    EXPECT_EQ(timeBeginPeriod(3), TIMERR_NOERROR);
    EXPECT_EQ(GetTimerPeriodRequestCount(3), 2);
    EXPECT_EQ(timeEndPeriod(3), TIMERR_NOERROR);
    EXPECT_EQ(timeEndPeriod(3), TIMERR_NOERROR);
    EXPECT_EQ(GetTimerPeriodRequestCount(3), 0);
    EXPECT_EQ(timeBeginPeriod(0), TIMERR_NOCANDO);
}

TEST_F(CompatWindowsTest, AForkedChildsWindowsCarryItsOwnProcess)
{
    // The parent makes a window before the fork, so the child inherits state that is already in
    // use and must not go on reporting the parent's process id.
    ASSERT_EQ(GetWindowProcessId(Create()), int(getpid()));
    const pid_t child = fork();
    ASSERT_NE(child, -1);
    if (child == 0)
    {
        const HWND window =
            CreateWindowExW(0, MAKEINTATOM(m_Atom), u"", 0, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
        // _exit ends the child without running TearDown, which would delete the folder the parent
        // still uses, and without a second test report. The checks travel back as the exit code,
        // since a failed expectation in the child would not reach the parent.
        _exit(window != nullptr && GetWindowProcessId(window) == int(getpid()) && IsWindow(window) ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}
} // namespace
