/*
 * Checks the input layer at two levels: the keysym helpers, raw packet buffer and caret time are
 * called directly, while the window tests run against a private X server. In the window tests a
 * synthetic event or xdotool drives the server, the test pumps the message queue, and a recording
 * window procedure stores what arrives in one global list that the checks then read. That list and
 * the recorded input state outlive a single test, so the fixture resets them around each one.
 * Counts taken from the list are totals since it was last cleared, which is why later waits in a
 * test ask for higher numbers.
 */
#include "Compat/Win32/Win32Display.h"
#include "Compat/Win32/Win32Error.h"
#include "Compat/Win32/Win32Input.h"
#include "Compat/Win32/Win32InputKeysyms.h"
#include "Compat/Win32/Win32WindowX11.h"
#include "Tests/Support/XvfbDisplay.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace
{
// Keysyms are mostly written as raw numbers, so the table does not lean on the same X header
// constants as the code it checks. It covers the ends of the function key range and pairs such as
// Left and KP_Left, which differ only in the extended flag.
TEST(CompatInputKeysyms, VirtualKeysComeFromTheKeysPlace)
{
    const struct
    {
        unsigned long keysym;
        int virtualKey;
        bool extended;
        int sideKey;
    } cases[] = {
        {'q', 'Q', false, 0},
        {'7', '7', false, 0},
        {0xff0d, VK_RETURN, false, 0}, // Return
        {0xff8d, VK_RETURN, true, 0},  // KP_Enter: extended, so keypad enter
        {0xffe1, VK_SHIFT, false, VK_LSHIFT},
        {0xffe2, VK_SHIFT, false, VK_RSHIFT},
        {0xffe3, VK_CONTROL, false, VK_LCONTROL},
        {0xffe4, VK_CONTROL, true, VK_RCONTROL},
        {0xffe9, VK_MENU, false, VK_LMENU}, // Alt_L
        {0xfe03, VK_MENU, true, VK_RMENU},  // ISO_Level3_Shift (AltGr)
        {0xff51, VK_LEFT, true, 0},
        {0xff96, VK_LEFT, false, 0}, // KP_Left
        {0xffbe, VK_F1, false, 0},
        {0xffcc, VK_F15, false, 0},
        {0xffb3, VK_NUMPAD0 + 3, false, 0},
        {0xffaf, VK_DIVIDE, true, 0},
        {0xffeb, VK_LWIN, true, 0},
        {';', VK_OEM_1, false, 0},
        {'`', VK_OEM_3, false, 0},
        {0x1008ff11, 0, false, 0}, // a media key: no virtual key
    };
    for (const auto& c : cases)
    {
        const KeysymVirtualKey key = KeysymToVirtualKey(c.keysym);
        // The keysym is printed in hex with a failure so the row can be found in the table.
        EXPECT_EQ(c.virtualKey, key.virtualKey) << std::hex << c.keysym;
        EXPECT_EQ(c.extended, key.extended) << std::hex << c.keysym;
        EXPECT_EQ(c.sideKey, key.sideKey) << std::hex << c.keysym;
    }
}

TEST(CompatInputKeysyms, CharactersAndTheirUtf16Units)
{
    EXPECT_EQ(uint32_t('A'), KeysymToCodePoint('A', false));
    EXPECT_EQ(0xe9u, KeysymToCodePoint(0xe9, false));
    // Control with a letter gives its control code: 0x61 & 0x1f is 1.
    EXPECT_EQ(1u, KeysymToCodePoint('a', true));
    EXPECT_EQ(13u, KeysymToCodePoint(0xff8d, false));
    // The 0x01 prefix marks a Unicode keysym and is stripped, leaving 0x1f600.
    EXPECT_EQ(0x1f600u, KeysymToCodePoint(0x0101f600, false));
    EXPECT_EQ(0u, KeysymToCodePoint(0x0100d800, false)); // a surrogate is no character
    EXPECT_EQ(0u, KeysymToCodePoint(0xffe1, false));     // Shift types nothing
    // Two units are needed because a code point from 0x10000 up fills both.
    char16_t units[2];
    ASSERT_EQ(1, CodePointToUtf16(0xe9, units));
    EXPECT_EQ(u'\u00e9', units[0]);
    ASSERT_EQ(2, CodePointToUtf16(0x1f600, units));
    EXPECT_EQ(0xd83d, units[0]);
    EXPECT_EQ(0xde00, units[1]);
}

TEST(CompatInputKeysyms, KeyMessageBits)
{
    // The first value sets every flag, so a missing bit shows up in its own check.
    const LPARAM up = MakeKeyMessageLParam(0x1c, true, true, true, true);
    EXPECT_EQ(1, up & 0xffff);
    EXPECT_EQ(0x1c, (up >> 16) & 0xff);
    EXPECT_NE(0, up & (LPARAM(1) << 24));
    EXPECT_NE(0, up & (LPARAM(1) << 29));
    EXPECT_NE(0, up & (LPARAM(1) << 30));
    // The 1 is widened to LPARAM before the shift, so bit 31 stays a positive mask and does not
    // meet the sign of an int.
    EXPECT_NE(0, up & (LPARAM(1) << 31));
    const LPARAM down = MakeKeyMessageLParam(0x39, false, false, false, false);
    // Comparing the whole value proves that no flag bit is set for a plain first press: only scan
    // code 0x39 and repeat count 1 remain.
    EXPECT_EQ(LPARAM(0x00390001), down);
}

// Walks one packet through its life: ask for the size, fail with a short buffer, read it, then
// fail because it is spent.
TEST(CompatInput, RawInputDataFollowsTheBufferSizeProtocol)
{
    ResetInputStateForTests();
    // The packet need not look like a RAWINPUT; 40 arbitrary bytes, zero after the third, are
    // enough to follow the sizes.
    const unsigned char bytes[40] = {1, 2, 3};
    const HRAWINPUT packet = QueueRawInputPacket(bytes, sizeof(bytes));
    UINT size = 0;
    EXPECT_EQ(0u, GetRawInputData(packet, RID_INPUT, nullptr, &size, sizeof(RAWINPUTHEADER)));
    EXPECT_EQ(40u, size);
    unsigned char small[16];
    // The size is both input and output. It has to be set to the buffer's capacity before each
    // read, since the call before left 40 in it.
    size = sizeof(small);
    // A read that fails for lack of room does not use up the packet: the same handle still
    // delivers it below.
    EXPECT_EQ(UINT(-1), GetRawInputData(packet, RID_INPUT, small, &size, sizeof(RAWINPUTHEADER)));
    EXPECT_EQ(DWORD(ERROR_INSUFFICIENT_BUFFER), GetLastError());
    EXPECT_EQ(40u, size);
    unsigned char whole[64] = {};
    size = sizeof(whole);
    EXPECT_EQ(40u, GetRawInputData(packet, RID_INPUT, whole, &size, sizeof(RAWINPUTHEADER)));
    EXPECT_EQ(3, whole[2]);
    // Each packet is read once.
    EXPECT_EQ(UINT(-1), GetRawInputData(packet, RID_INPUT, whole, &size, sizeof(RAWINPUTHEADER)));
    EXPECT_EQ(DWORD(ERROR_INVALID_HANDLE), GetLastError());
    // A wrong header size is the caller's mistake.
    EXPECT_EQ(UINT(-1), GetRawInputData(packet, RID_INPUT, whole, &size, 4));
    // The handle is already spent here, so getting this error and not ERROR_INVALID_HANDLE shows
    // that the header size is checked first.
    EXPECT_EQ(DWORD(ERROR_INVALID_PARAMETER), GetLastError());

    // Usage page 0x0C is refused, and the count checked below shows that the refusal registered
    // nothing.
    RAWINPUTDEVICE keyboard = {0x0C, 0x01, 0, nullptr};
    EXPECT_FALSE(RegisterRawInputDevices(&keyboard, 1, sizeof(keyboard)));
    RAWINPUTDEVICE mouse = {0x01, 0x02, RIDEV_INPUTSINK, nullptr};
    EXPECT_TRUE(RegisterRawInputDevices(&mouse, 1, sizeof(mouse)));
    // Registering the same usage again succeeds without adding an entry, so the count stays at 1.
    EXPECT_TRUE(RegisterRawInputDevices(&mouse, 1, sizeof(mouse)));
    EXPECT_EQ(1u, GetRegisteredRawInputDeviceCountForTests());
    ResetInputStateForTests();
}

// Global because a window procedure is a plain function with no pointer to the fixture. It holds
// messages in the order they reached the procedure, for every window that uses it.
std::vector<MSG> gInputSeen;
LRESULT InputRecordingProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    // Recorded before the default handling, so messages which that handling sends are listed after
    // their cause. Time and position stay zero because a window procedure is not given them.
    gInputSeen.push_back({window, message, wParam, lParam, 0, {0, 0}});
    return DefWindowProcW(window, message, wParam, lParam);
}

// A window on a private X server; the tests send it what the devices would.
class CompatInputX11Test : public ::testing::Test
{
protected:
    // The order matters: the runtime folder and clean state come first, then the server, then the
    // display connection, and only then the class and window that need it. A failed step ends the
    // setup early, leaving later members at their defaults.
    void SetUp() override
    {
        // mkdtemp writes the chosen name over the X characters, so this must be a writable array
        // and not a pointer to a literal.
        char pattern[] = "/tmp/qci-XXXXXX";
        m_Folder = mkdtemp(pattern);
        setenv("XDG_RUNTIME_DIR", m_Folder.c_str(), 1);
        ResetInputStateForTests();
        // Cleared before the window exists, so the messages of its creation and first showing are
        // part of the record.
        gInputSeen.clear();
        m_Server = std::make_unique<XvfbDisplay>();
        SKIP_WITHOUT_XVFB(*m_Server);
        ASSERT_TRUE(OpenWindowDisplay(m_Server->GetName().c_str()));
        WNDCLASSW windowClass = {};
        windowClass.lpfnWndProc = &InputRecordingProc;
        windowClass.lpszClassName = u"InputTestClass";
        ASSERT_NE(RegisterClassW(&windowClass), 0);
        m_Window = CreateWindowExW(0, u"InputTestClass", u"Input test", 0, 10, 20, 100, 80, nullptr, nullptr, nullptr,
                                   nullptr);
        ASSERT_NE(nullptr, m_Window);
        ShowWindow(m_Window, SW_SHOW);
        // The test senders address a window by its X11 id, not by its HWND.
        m_X11 = GetWindowX11Handle(m_Window);
        ASSERT_NE(0u, m_X11);
    }
    // Takes things down in reverse: window, class, display connection, then the server they ran
    // on. It also runs after a skipped or failed SetUp, hence the null check on the window.
    void TearDown() override
    {
        if (m_Window != nullptr)
            DestroyWindow(m_Window);
        UnregisterClassW(u"InputTestClass", nullptr);
        CloseWindowDisplay();
        m_Server.reset();
        ResetInputStateForTests();
        unsetenv("XDG_RUNTIME_DIR");
        std::filesystem::remove_all(m_Folder);
    }
    // Pumps until `count` messages of the kind were seen, or 5 s.
    bool PumpUntil(UINT message, int count = 1)
    {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (std::chrono::steady_clock::now() < until)
        {
            MSG msg;
            // Drains the whole queue before counting, for all windows, so one pass may record more
            // messages than the caller waits for.
            while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE))
                DispatchMessageW(&msg);
            // Counts everything since the list was last cleared, not just what this call pumped.
            // To wait for a second message of a kind, pass 2.
            if (Seen(message).size() >= size_t(count))
                return true;
            // Gives the server time to deliver events instead of spinning on an empty queue.
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return false;
    }
    // Returns copies, so a result stays valid when the list is cleared or grows. The order of
    // arrival is kept.
    std::vector<MSG> Seen(UINT message) const
    {
        std::vector<MSG> seen;
        for (const MSG& msg : gInputSeen)
            if (msg.message == message)
                seen.push_back(msg);
        return seen;
    }

    std::string m_Folder;
    std::unique_ptr<XvfbDisplay> m_Server;
    // Stays null until creation succeeds, which TearDown relies on.
    HWND m_Window = nullptr;
    unsigned long m_X11 = 0;
};

TEST_F(CompatInputX11Test, ShowingActivatesAndKeysBecomeKeyAndCharacterMessages)
{
    // Waiting for the activation first keeps it out of the key checks, and explains why the focus
    // loss at the end waits for a second WM_ACTIVATE.
    ASSERT_TRUE(PumpUntil(WM_ACTIVATE));
    EXPECT_EQ(WPARAM(1), Seen(WM_ACTIVATE).front().wParam);

    // The keysym is lower case and Shift is only in the event's mask; the key message still
    // carries the virtual key 'A'.
    ASSERT_TRUE(X11Windows::SendKeyForTests(m_X11, 'a', true, X11Windows::kShiftMask));
    ASSERT_TRUE(PumpUntil(WM_CHAR));
    ASSERT_EQ(1u, Seen(WM_KEYDOWN).size());
    EXPECT_EQ(WPARAM('A'), Seen(WM_KEYDOWN)[0].wParam);
    EXPECT_EQ(0, Seen(WM_KEYDOWN)[0].lParam & (LPARAM(1) << 31));
    // The comparison is exact, so the high bit must be the only one set in the state.
    EXPECT_EQ(kKeyStateDown, GetAsyncKeyState('A'));
    ASSERT_TRUE(X11Windows::SendKeyForTests(m_X11, 'a', false, X11Windows::kShiftMask));
    ASSERT_TRUE(PumpUntil(WM_KEYUP));
    EXPECT_NE(0, Seen(WM_KEYUP)[0].lParam & (LPARAM(1) << 31));
    EXPECT_EQ(0, GetAsyncKeyState('A'));

    // Keypad Enter is an extended return; with Alt held keys are system keys.
    ASSERT_TRUE(X11Windows::SendKeyForTests(m_X11, 0xff8d, true, 0));
    // The press of 'a' is still in the list, so Enter is the second WM_KEYDOWN, at index 1.
    ASSERT_TRUE(PumpUntil(WM_KEYDOWN, 2));
    EXPECT_EQ(WPARAM(VK_RETURN), Seen(WM_KEYDOWN)[1].wParam);
    EXPECT_NE(0, Seen(WM_KEYDOWN)[1].lParam & (LPARAM(1) << 24));
    // 0xffbe is F1. With Alt in the mask it must arrive as WM_SYSKEYDOWN with bit 29 set.
    ASSERT_TRUE(X11Windows::SendKeyForTests(m_X11, 0xffbe, true, X11Windows::kAltMask));
    ASSERT_TRUE(PumpUntil(WM_SYSKEYDOWN));
    EXPECT_EQ(WPARAM(VK_F1), Seen(WM_SYSKEYDOWN)[0].wParam);
    EXPECT_NE(0, Seen(WM_SYSKEYDOWN)[0].lParam & (LPARAM(1) << 29));

    ASSERT_TRUE(X11Windows::SendFocusForTests(m_X11, false));
    ASSERT_TRUE(PumpUntil(WM_ACTIVATE, 2));
    // Losing the focus is reported by the same message with wParam 0, so the last one recorded is
    // read.
    EXPECT_EQ(WPARAM(0), Seen(WM_ACTIVATE).back().wParam);
}

// A server without detectable auto-repeat repeats a held key as a release
// and a press at one time stamp: a press again, as Windows repeats keys
// (bit 30, the key was down), with no release between. A release and a
// press at different times stay a release and a new press.
TEST_F(CompatInputX11Test, AReleaseAndAPressOfAKeyAtOneTimeAreARepeatedPress)
{
    ASSERT_TRUE(PumpUntil(WM_ACTIVATE));
    const LPARAM wasDown = LPARAM(1) << 30;
    ASSERT_TRUE(X11Windows::SendKeyForTests(m_X11, 0xff53, true, 0, 1000));
    // This release and the press after it share time 1660 and must merge into one repeated press.
    ASSERT_TRUE(X11Windows::SendKeyForTests(m_X11, 0xff53, false, 0, 1660));
    ASSERT_TRUE(X11Windows::SendKeyForTests(m_X11, 0xff53, true, 0, 1660));
    ASSERT_TRUE(X11Windows::SendKeyForTests(m_X11, 0xff53, false, 0, 1700));
    ASSERT_TRUE(PumpUntil(WM_KEYUP));
    // Four events make three messages: presses at 1000 and 1660 and the release at 1700. The
    // release at 1660 is swallowed.
    ASSERT_EQ(2u, Seen(WM_KEYDOWN).size());
    EXPECT_EQ(WPARAM(VK_RIGHT), Seen(WM_KEYDOWN)[1].wParam);
    EXPECT_EQ(0, Seen(WM_KEYDOWN)[0].lParam & wasDown);
    EXPECT_NE(0, Seen(WM_KEYDOWN)[1].lParam & wasDown);
    EXPECT_EQ(1u, Seen(WM_KEYUP).size());

    ASSERT_TRUE(X11Windows::SendKeyForTests(m_X11, 0xff53, true, 0, 2000));
    ASSERT_TRUE(X11Windows::SendKeyForTests(m_X11, 0xff53, false, 0, 2100));
    // One millisecond after the release is enough to make this a new press.
    ASSERT_TRUE(X11Windows::SendKeyForTests(m_X11, 0xff53, true, 0, 2101));
    ASSERT_TRUE(X11Windows::SendKeyForTests(m_X11, 0xff53, false, 0, 2200));
    // The release from the first half is still counted, so the two here bring the total to 3.
    ASSERT_TRUE(PumpUntil(WM_KEYUP, 3));
    ASSERT_EQ(4u, Seen(WM_KEYDOWN).size());
    // Index 3 is the press at 2101; a clear bit 30 shows that the release at 2100 took effect
    // before it.
    EXPECT_EQ(0, Seen(WM_KEYDOWN)[3].lParam & wasDown);
}

TEST_F(CompatInputX11Test, PointerButtonsWheelAndRawMotion)
{
    // Usage page 1 with usage 2 is the mouse in the HID tables; raw packets are directed to the
    // fixture's window.
    RAWINPUTDEVICE mouse = {0x01, 0x02, RIDEV_INPUTSINK, m_Window};
    ASSERT_TRUE(RegisterRawInputDevices(&mouse, 1, sizeof(mouse)));
    // The first move only gives a starting point; the second is the one that has a known
    // difference, from (5, 6) to (15, 2).
    ASSERT_TRUE(X11Windows::SendMotionForTests(m_X11, 5, 6, 0));
    ASSERT_TRUE(X11Windows::SendMotionForTests(m_X11, 15, 2, 0));
    ASSERT_TRUE(PumpUntil(WM_MOUSEMOVE, 2));
    EXPECT_EQ(MAKELPARAM(15, 2), Seen(WM_MOUSEMOVE)[1].lParam);
    POINT cursor;
    ASSERT_TRUE(GetCursorPos(&cursor));
    // ScreenToClient converts in place, and the cursor position is in screen coordinates. The
    // result must return to the window coordinates the event was sent with.
    POINT client = cursor;
    ASSERT_TRUE(ScreenToClient(m_Window, &client));
    EXPECT_EQ(15, client.x);
    EXPECT_EQ(2, client.y);
    // With the devices' own motion at hand, a pointer that another client
    // moved is no raw motion; without it, the second move is a relative
    // packet of (10, -4).
    if (X11Windows::HasRawMotion())
        EXPECT_TRUE(Seen(WM_INPUT).empty());
    else
    {
        ASSERT_TRUE(PumpUntil(WM_INPUT));
        // A WM_INPUT carries the packet's handle in lParam. The last message belongs to the second
        // move.
        const HRAWINPUT packet = reinterpret_cast<HRAWINPUT>(Seen(WM_INPUT).back().lParam);
        RAWINPUT raw = {};
        UINT size = sizeof(raw);
        ASSERT_EQ(UINT(sizeof(raw)), GetRawInputData(packet, RID_INPUT, &raw, &size, sizeof(RAWINPUTHEADER)));
        EXPECT_EQ(RIM_TYPEMOUSE, raw.header.dwType);
        EXPECT_EQ(10, raw.data.mouse.lLastX);
        EXPECT_EQ(-4, raw.data.mouse.lLastY);
    }

    const struct
    {
        unsigned button;
        UINT message;
        // Wheel steps and X button numbers sit in the high word. The cast to uint16_t turns -120
        // into 0xFF88 before the shift, giving 0xFF880000 with no sign bits spread above it.
        WPARAM wParam;
    } presses[] = {
        {1, WM_LBUTTONDOWN, MK_LBUTTON},
        {3, WM_RBUTTONDOWN, MK_RBUTTON},
        {8, WM_XBUTTONDOWN, WPARAM(XBUTTON1) << 16},
        {9, WM_XBUTTONDOWN, WPARAM(XBUTTON2) << 16},
        {4, WM_MOUSEWHEEL, WPARAM(120) << 16},
        {5, WM_MOUSEWHEEL, WPARAM(uint16_t(-120)) << 16},
        {6, WM_MOUSEHWHEEL, WPARAM(uint16_t(-120)) << 16},
    };
    for (const auto& press : presses)
    {
        SCOPED_TRACE(press.button);
        // Emptied for each row, so the wait starts from zero and index 0 is this row's message.
        gInputSeen.clear();
        // No releases are sent between rows, yet the right press expects MK_RBUTTON alone. The
        // held buttons therefore come from the event's own mask, here 0, plus the button just
        // pressed.
        ASSERT_TRUE(X11Windows::SendButtonForTests(m_X11, press.button, true, 7, 8, 0));
        ASSERT_TRUE(PumpUntil(press.message));
        EXPECT_EQ(press.wParam, Seen(press.message)[0].wParam);
    }
    gInputSeen.clear();
    // X reports the button state from before an event, so a release still has its own button in
    // the mask. The message must show the state afterwards, which is 0.
    ASSERT_TRUE(X11Windows::SendButtonForTests(m_X11, 1, false, 7, 8, X11Windows::kButton1Mask));
    ASSERT_TRUE(PumpUntil(WM_LBUTTONUP));
    EXPECT_EQ(WPARAM(0), Seen(WM_LBUTTONUP)[0].wParam);
    EXPECT_EQ(MAKELPARAM(7, 8), Seen(WM_LBUTTONUP)[0].lParam);
}

// Runs xdotool against the test's server; false when it is missing or fails.
bool RunXdotool(const std::string& display, const std::string& arguments)
{
    // DISPLAY is set for this one command only, leaving the test process's own environment alone.
    // The arguments are parsed by the shell, so pass them as they would be typed.
    const std::string command = "DISPLAY=" + display + " xdotool " + arguments + " >/dev/null 2>&1";
    // A missing program makes the shell exit with 127, so it counts as a failure like any other
    // nonzero status.
    return std::system(command.c_str()) == 0;
}

TEST_F(CompatInputX11Test, TheDevicesOwnMotionBecomesRelativePacketsForTheRegisteredWindow)
{
    if (std::system("command -v xdotool >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "xdotool is not installed";
    // The pointer waits at the screen's right edge, away from the window:
    // the window sees no pointer motion, and the device's motion to the
    // right moves the pointer no further.
    ASSERT_TRUE(RunXdotool(m_Server->GetName(), "mousemove 319 200"));

    // Registered only after the pointer has been parked, so the list should hold packets from the
    // relative moves alone.
    RAWINPUTDEVICE mouse = {0x01, 0x02, RIDEV_INPUTSINK, m_Window};
    ASSERT_TRUE(RegisterRawInputDevices(&mouse, 1, sizeof(mouse)));
    const struct
    {
        int dx, dy;
    } moves[] = {{10, 4}, {-3, 7}};
    // Each move has to produce exactly one packet for the indexing below to hold, as the list is
    // not cleared between moves.
    for (size_t i = 0; i < std::size(moves); ++i)
    {
        SCOPED_TRACE(i);
        // The double dash ends xdotool's options; without it the -3 of the second move would be
        // taken for one.
        ASSERT_TRUE(RunXdotool(m_Server->GetName(), "mousemove_relative -- " + std::to_string(moves[i].dx) + " " +
                                                        std::to_string(moves[i].dy)));
        ASSERT_TRUE(PumpUntil(WM_INPUT, int(i) + 1));
        const MSG message = Seen(WM_INPUT)[i];
        EXPECT_EQ(m_Window, message.hwnd);
        RAWINPUT raw = {};
        UINT size = sizeof(raw);
        ASSERT_EQ(UINT(sizeof(raw)), GetRawInputData(reinterpret_cast<HRAWINPUT>(message.lParam), RID_INPUT, &raw,
                                                     &size, sizeof(RAWINPUTHEADER)));
        EXPECT_EQ(RIM_TYPEMOUSE, raw.header.dwType);
        EXPECT_EQ(MOUSE_MOVE_RELATIVE, raw.data.mouse.usFlags);
        // For the first move the pointer is stuck at the edge, so a dx of 10 can only come from
        // the device's motion and not from a difference of pointer positions.
        EXPECT_EQ(moves[i].dx, raw.data.mouse.lLastX);
        EXPECT_EQ(moves[i].dy, raw.data.mouse.lLastY);
    }
    // No ordinary mouse message arrived, so the packets did not depend on the pointer being over
    // the window.
    EXPECT_TRUE(Seen(WM_MOUSEMOVE).empty());
}

TEST_F(CompatInputX11Test, ASecondPressInTimeAndPlaceIsADoubleClickWhereTheClassAsksForThem)
{
    WNDCLASSW windowClass = {};
    // This style is the only thing that sets the class apart from the fixture's; both use the same
    // recording procedure.
    windowClass.style = CS_DBLCLKS;
    windowClass.lpfnWndProc = &InputRecordingProc;
    windowClass.lpszClassName = u"InputDoubleClickClass";
    ASSERT_NE(RegisterClassW(&windowClass), 0);
    // Starts at x 120, clear of the fixture's window, which was created at x 10 with width 100.
    HWND clicks = CreateWindowExW(0, u"InputDoubleClickClass", u"Clicks", 0, 120, 20, 100, 80, nullptr, nullptr,
                                  nullptr, nullptr);
    ASSERT_NE(nullptr, clicks);
    ShowWindow(clicks, SW_SHOW);
    // Rows run in order and build on each other, since a press is judged against the one before
    // it. Inserting or moving a row can change what later rows should expect.
    const struct Press
    {
        const char* name;
        bool doubleClicks; // the window whose class has CS_DBLCLKS
        unsigned button;
        // Server time in milliseconds. A gap of exactly 500 (1400 to 1900) still pairs, while 501
        // (5000 to 5501) does not. From 0xFFFFFF00 to 0x40 is 0x140, or 320 ms, when subtracted in
        // 32 bits.
        unsigned long time;
        // Two pixels off still pairs, as in 10 to 12; three pixels, 10 to 13, is too far.
        int x, y;
        UINT message;
    } presses[] = {
        {"a first press", true, 1, 1000, 10, 10, WM_LBUTTONDOWN},
        {"the second, 300 ms later and 2 pixels off", true, 1, 1300, 12, 8, WM_LBUTTONDBLCLK},
        {"a third is a plain press again", true, 1, 1400, 12, 8, WM_LBUTTONDOWN},
        {"the fourth pairs with the third", true, 1, 1900, 12, 8, WM_LBUTTONDBLCLK},
        {"then one too late", true, 1, 5000, 10, 10, WM_LBUTTONDOWN},
        {"", true, 1, 5501, 10, 10, WM_LBUTTONDOWN},
        {"then one too far", true, 1, 8000, 10, 10, WM_LBUTTONDOWN},
        {"", true, 1, 8100, 13, 10, WM_LBUTTONDOWN},
        {"another button breaks the pair", true, 3, 8200, 13, 10, WM_RBUTTONDOWN},
        {"", true, 1, 8300, 13, 10, WM_LBUTTONDOWN},
        {"right", true, 3, 9000, 5, 5, WM_RBUTTONDOWN},
        {"", true, 3, 9100, 5, 5, WM_RBUTTONDBLCLK},
        {"middle", true, 2, 9200, 5, 5, WM_MBUTTONDOWN},
        {"", true, 2, 9300, 5, 5, WM_MBUTTONDBLCLK},
        {"an X button", true, 8, 9400, 5, 5, WM_XBUTTONDOWN},
        {"", true, 8, 9500, 5, 5, WM_XBUTTONDBLCLK},
        {"the server's clock wraps", true, 1, 0xFFFFFF00ul, 5, 5, WM_LBUTTONDOWN},
        {"", true, 1, 0x40ul, 5, 5, WM_LBUTTONDBLCLK},
        {"a class without them", false, 1, 20000, 5, 5, WM_LBUTTONDOWN},
        {"", false, 1, 20100, 5, 5, WM_LBUTTONDOWN},
    };
    // Accepts plain and double presses of every button, so a press of the wrong kind fails at once
    // on the comparison below and does not run into the time limit.
    auto isPress = [](UINT message)
    {
        return message == WM_LBUTTONDOWN || message == WM_LBUTTONDBLCLK || message == WM_RBUTTONDOWN ||
               message == WM_RBUTTONDBLCLK || message == WM_MBUTTONDOWN || message == WM_MBUTTONDBLCLK ||
               message == WM_XBUTTONDOWN || message == WM_XBUTTONDBLCLK;
    };
    for (const Press& press : presses)
    {
        SCOPED_TRACE(std::string(press.name) + " at " + std::to_string(press.time));
        gInputSeen.clear();
        const HWND window = press.doubleClicks ? clicks : m_Window;
        // Only presses are sent, with no releases between them, so pairing is shown to rest on
        // button, time and place.
        ASSERT_TRUE(X11Windows::SendButtonForTests(GetWindowX11Handle(window), press.button, true, press.x, press.y, 0,
                                                   press.time));
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        std::vector<MSG> seen;
        // Stops after the first pass that finds a press. The list is rescanned from its start each
        // time, so going on would count the same message again.
        while (seen.empty() && std::chrono::steady_clock::now() < until)
        {
            MSG msg;
            while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE))
                DispatchMessageW(&msg);
            for (const MSG& m : gInputSeen)
                if (isPress(m.message))
                    seen.push_back(m);
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        // Exactly one message: a double click replaces the plain press and does not come in
        // addition to it.
        ASSERT_EQ(1u, seen.size());
        EXPECT_EQ(press.message, seen[0].message);
        EXPECT_EQ(window, seen[0].hwnd);
    }
    // TearDown knows only the fixture's own window and class, so this pair is removed here, the
    // window before its class.
    DestroyWindow(clicks);
    UnregisterClassW(u"InputDoubleClickClass", nullptr);
}
} // namespace

TEST(CompatInputCaret, TheCaretBlinksEvery530MillisecondsUntilSet)
{
    // The blink time is shared by the whole process, so the value found is put back at the end for
    // other tests.
    const UINT saved = GetCaretBlinkTime();
    // Set explicitly, so the first check does not depend on what ran earlier; it confirms that 530
    // reads back, not that it is the initial value.
    SetCaretBlinkTime(530);
    EXPECT_EQ(GetCaretBlinkTime(), 530u);
    EXPECT_TRUE(SetCaretBlinkTime(250));
    EXPECT_EQ(GetCaretBlinkTime(), 250u);
    SetCaretBlinkTime(saved);
}
