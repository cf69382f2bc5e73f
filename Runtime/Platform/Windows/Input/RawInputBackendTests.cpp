/*
 * Drives the input back-end with made-up window messages, raw packets, cursor positions and device
 * key states, then reads the outcome from a fresh input manager placed in the manager context. The
 * base fixture owns the pair of manager and back-end, and the derived fixtures add pause states, a
 * real window with a scalable view, or a private X server with a moving device. A message goes
 * through ProcessInputMessage; keys and raw motion then wait in the back-end until an update hands
 * them over, while mouse buttons, typed characters and move messages take effect at once. The
 * order of clearing the frame state, sending and updating therefore decides what a test sees.
 */
#include "Runtime/Platform/Windows/Input/RawInputBackend.h"

#include "Runtime/GfxDevice/ScreenManager.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/ObjectModelTestSetUp.h"
#include "Runtime/Platform/Windows/Input/InputEvent.h"
#include "Runtime/Platform/Windows/Input/InputEventsFromMessages.h"
#include "Runtime/Platform/Windows/Input/InputManager.h"
#include "Runtime/Player/BuildSettings.h"
#include "Runtime/Player/PlayerLoop.h"
#include "Runtime/Player/Services/IPlayerInput.h"
#include "Compat/Win32/Win32Error.h"
#include "Compat/Win32/Win32Version.h"
#include "Runtime/Platform/Windows/PlayerMessageLoop.h"
#include "Runtime/Platform/Windows/WinUtils.h"
#include "Tests/Support/LogCapture.h"
#include "Tests/Support/StdoutCapture.h"
#include "Tests/Support/XvfbDisplay.h"
#include "Compat/Win32/Win32Display.h"
#include "Compat/Win32/Win32WindowX11.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace
{
// These are bits of a key message's lParam. Bit 24 tells the right-hand or keypad twin of a key
// from the main one, and bit 29 says Alt was down, which is how the scenarios below tell an AltGr
// control from an ordinary one.
constexpr LPARAM kKeyUpBit = LPARAM(1) << 31;
constexpr LPARAM kExtendedKeyBit = LPARAM(1) << 24;
constexpr LPARAM kAltHeldBit = LPARAM(1) << 29;
// A message, or (message 0) a change of the device's key state.
struct Step
{
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
};
// Message 0 marks the step, so RunFrame records a key state instead of sending a message. The bool
// becomes an lParam of 0 or 1, and RunFrame reads it back with != 0.
Step Async(int virtualKey, bool down)
{
    return {0, WPARAM(virtualKey), down};
}

// The steps run before the update and the four lists are checked after it. The lists hold key
// codes, not virtual keys, and an empty list checks nothing, so a frame with empty lists passes
// whatever the state is.
struct Frame
{
    std::vector<Step> steps;
    std::vector<int> pressed;  // GetKeyDown after the frame's update
    std::vector<int> released; // GetKeyUp
    std::vector<int> held;     // GetKey
    std::vector<int> notHeld;
};

// The frames share one manager and run in order, so a key held in one frame is still held in the
// next until a step lets go of it.
struct Scenario
{
    const char* name;
    std::vector<Frame> frames;
};

// Gives each test its own input manager and an active back-end without a window. The manager that
// was in the context before is put back afterwards, so other tests of the same process find it
// unchanged.
class RawInputBackendTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        EnsureObjectModelForTests();
        InputManager::InitializeClass();
        ResetInputStateForTests();
        m_Saved = GetManagerPtrFromContext(ManagerContext::kInputManager);
        m_Manager =
            static_cast<InputManager*>(Object::Produce(ClassID(InputManager), 0, kMemBaseObject, kCreateObjectDefault));
        m_Manager->Reset();
        SetManagerInContext(ManagerContext::kInputManager, m_Manager);
        // Only one back-end exists at a time, so one left over from before is ended first. The new
        // manager is already in the context by then, ready for the back-end to hand its input to.
        ShutdownInput();
        InitializeInput(nullptr);
        ASSERT_TRUE(IsInputInitialized());
        // An inactive back-end hands nothing over in its update, so without this call the tests
        // that expect keys or motion would see none.
        ActivateInput();
    }
    void TearDown() override
    {
        // The back-end goes first, while the manager it feeds is still in the context. The context
        // then gets the old manager back before this one is destroyed, so it never points at a
        // dead object.
        ShutdownInput();
        SetManagerInContext(ManagerContext::kInputManager, m_Saved);
        DestroySingleObject(m_Manager);
        ResetInputStateForTests();
    }
    // Takes the same entry point as a window procedure, with a null window. The flag starts false
    // on each call because ProcessInputMessage only sets it and never has to clear it, so a true
    // from an earlier message can't leak into handledOut.
    LRESULT Send(UINT message, WPARAM wParam, LPARAM lParam, bool* handledOut = nullptr)
    {
        bool handled = false;
        const LRESULT result = ProcessInputMessage(nullptr, message, wParam, lParam, handled);
        if (handledOut != nullptr)
            *handledOut = handled;
        return result;
    }
    // One turn of the loop: the frame's update, then its end.
    void RunFrame(const Frame& frame)
    {
        // Has to come before the steps: mouse buttons change the manager while they are sent, and
        // clearing after that would wipe the very presses and releases the frame is checked for.
        // Keys show up only with the update at the end.
        m_Manager->ClearFrameState();
        for (const Step& step : frame.steps)
            if (step.message == 0)
                RecordKeyState(int(step.wParam), step.lParam != 0);
            else
                Send(step.message, step.wParam, step.lParam);
        gInputBackend->Update(false);
    }
    // One frame without expectations of its own; the caller checks the manager afterwards. An
    // empty list still runs an update, which brings out whatever was queued before.
    void RunSteps(std::vector<Step> steps)
    {
        Frame frame;
        frame.steps = std::move(steps);
        RunFrame(frame);
    }
    // Size is the number of bytes queued and is independent of the size written in the packet's
    // header, so a test can make the two disagree.
    void SendRaw(const void* bytes, size_t size)
    {
        const HRAWINPUT handle = QueueRawInputPacket(bytes, size);
        Send(WM_INPUT, 0, reinterpret_cast<LPARAM>(handle));
    }
    void SendMouse(LONG dx, LONG dy, WORD flags = 0, int16_t wheel = 0, WORD moveFlags = MOUSE_MOVE_RELATIVE)
    {
        RAWINPUT packet = {};
        packet.header.dwType = RIM_TYPEMOUSE;
        packet.header.dwSize = sizeof(packet);
        packet.data.mouse.usFlags = moveFlags;
        packet.data.mouse.usButtonFlags = flags;
        // The wheel amount is signed but travels in an unsigned field: -120 is stored as 65416.
        // The back-end has to read it back as a signed 16-bit value, or a turn to the left would
        // count as one to the right.
        packet.data.mouse.usButtonData = WORD(wheel);
        packet.data.mouse.lLastX = dx;
        packet.data.mouse.lLastY = dy;
        SendRaw(&packet, sizeof(packet));
    }

    Object* m_Saved = nullptr;
    InputManager* m_Manager = nullptr;
};

TEST_F(RawInputBackendTest, KeyScenariosFrameByFrame)
{
    // Each frame lists steps, pressed, released, held and not held, in that order. In the first
    // row a control key with the Alt bit but no extended bit must give 313 and 306, yet not 305.
    // Its release carries the same Alt bit and so has to find the same two codes; a mapping that
    // differed between press and release would leave a key stuck down.
    const Scenario scenarios[] = {
        {"AltGr is a context-flagged left control: alt gr, then left ctrl",
         {{{{WM_KEYDOWN, VK_CONTROL, kAltHeldBit}}, {313, 306}, {}, {313, 306}, {305}},
          {{{WM_KEYUP, VK_CONTROL, kAltHeldBit | kKeyUpBit}}, {}, {313, 306}, {}, {313, 306}}}},
        {"extended menu: alt gr, then right alt",
         {{{{WM_SYSKEYDOWN, VK_MENU, kExtendedKeyBit | kAltHeldBit}}, {313, 307}, {}, {313, 307}, {308}},
          {{{WM_SYSKEYUP, VK_MENU, kExtendedKeyBit | kKeyUpBit}}, {}, {313, 307}, {}, {313, 307}}}},
        {"left alt and right ctrl",
         {{{{WM_SYSKEYDOWN, VK_MENU, kAltHeldBit}, {WM_KEYDOWN, VK_CONTROL, kExtendedKeyBit}},
           {308, 305},
           {},
           {},
           {313, 306}}}},
        {"keypad enter is 271, the main one 13",
         {{{{WM_KEYDOWN, VK_RETURN, kExtendedKeyBit}}, {271}, {}, {271}, {13}},
          {{{WM_KEYUP, VK_RETURN, kExtendedKeyBit | kKeyUpBit}, {WM_KEYDOWN, VK_RETURN, 0}},
           {13},
           {271},
           {13},
           {271}}}},
        {"both shifts report their own state, whatever the message says",
         {{{Async(VK_LSHIFT, true), {WM_KEYDOWN, VK_SHIFT, 0}}, {304}, {}, {304}, {303}},
          {{Async(VK_RSHIFT, true), {WM_KEYDOWN, VK_SHIFT, 0}}, {303}, {}, {304, 303}, {}},
          {{Async(VK_LSHIFT, false), {WM_KEYUP, VK_SHIFT, kKeyUpBit}}, {}, {304}, {303}, {304}},
          {{Async(VK_RSHIFT, false), {WM_KEYUP, VK_SHIFT, kKeyUpBit}}, {}, {303}, {}, {303, 304}}}},
        {"a press and release in one frame both show, in order",
         {{{{WM_KEYDOWN, 'A', 0}, {WM_KEYUP, 'A', kKeyUpBit}}, {97}, {97}, {97}, {}}, {{}, {}, {}, {}, {97}}}},
        {"auto-repeat queues down again; unmapped keys queue nothing",
         {{{{WM_KEYDOWN, VK_F5, 0},
            {WM_KEYDOWN, VK_F5, LPARAM(1) << 30},
            {WM_KEYDOWN, VK_CLEAR, 0},
            {WM_KEYDOWN, 0x1FF, 0}},
           {286},
           {},
           {286},
           {12}}}},
        {"X buttons are mouse 3 and 4 at once; other X buttons are ignored",
         {{{{WM_XBUTTONDOWN, WPARAM(XBUTTON1) << 16, 0},
            {WM_XBUTTONDOWN, WPARAM(XBUTTON2) << 16, 0},
            {WM_XBUTTONDOWN, WPARAM(3) << 16, 0}},
           {326, 327},
           {},
           {326, 327},
           {328}},
          {{{WM_XBUTTONUP, WPARAM(XBUTTON1) << 16, 0}}, {}, {326}, {327}, {326}}}},
        {"left, right and middle buttons",
         {{{{WM_LBUTTONDOWN, MK_LBUTTON, 0}, {WM_RBUTTONDBLCLK, MK_RBUTTON, 0}, {WM_MBUTTONDOWN, MK_MBUTTON, 0}},
           {323, 324, 325},
           {},
           {323, 324, 325},
           {}},
          {{{WM_LBUTTONUP, 0, 0}, {WM_RBUTTONUP, 0, 0}, {WM_MBUTTONUP, 0, 0}},
           {},
           {323, 324, 325},
           {},
           {323, 324, 325}}}},
    };
    for (const Scenario& scenario : scenarios)
    {
        SCOPED_TRACE(scenario.name);
        // Some scenarios end with keys down: the one for left alt and right ctrl leaves 308 and
        // 305 held. Without the reset they would carry over into the next scenario's checks.
        m_Manager->ResetInputAxes();
        int number = 0;
        for (const Frame& frame : scenario.frames)
        {
            SCOPED_TRACE("frame " + std::to_string(++number));
            RunFrame(frame);
            for (int code : frame.pressed)
                EXPECT_TRUE(m_Manager->GetKeyDown(code)) << code;
            for (int code : frame.released)
                EXPECT_TRUE(m_Manager->GetKeyUp(code)) << code;
            // Held is not simply pressed minus released. For 'A' pressed and released within one
            // frame, 97 is expected as pressed, released and held all at once, and only the next,
            // empty frame finds it up. A script that polls GetKey once per frame thus still sees a
            // very quick tap.
            for (int code : frame.held)
                EXPECT_TRUE(m_Manager->GetKey(code)) << code;
            for (int code : frame.notHeld)
                EXPECT_FALSE(m_Manager->GetKey(code)) << code;
        }
    }
}

// Worked through: the horizontal counts 6 + 4 make 10 and halve to 5; the vertical counts 1 + 3
// make 4, halve to 2 and turn to -2. Deltas 2 and 3 are the horizontal and vertical wheel. The
// vertical packet carries 360, three times 120, and still gives 1, so only the sign of a packet's
// wheel amount matters.
TEST_F(RawInputBackendTest, RawMotionIsHalvedWithYFlippedAndEachPacketGivesOneNotch)
{
    SendMouse(6, 1);
    SendMouse(4, 3, RI_MOUSE_WHEEL, 360);
    SendMouse(0, 0, RI_MOUSE_HWHEEL, -120);
    // An absolute packet moves nothing.
    SendMouse(500, 500, 0, 0, MOUSE_MOVE_ABSOLUTE);
    gInputBackend->Update(false);
    EXPECT_FLOAT_EQ(5.0f, m_Manager->GetMouseDelta(0));
    EXPECT_FLOAT_EQ(-2.0f, m_Manager->GetMouseDelta(1));
    EXPECT_FLOAT_EQ(-1.0f, m_Manager->GetMouseDelta(2));
    EXPECT_FLOAT_EQ(1.0f, m_Manager->GetMouseDelta(3));
    // The sums restart each frame; the delta is written every frame.
    gInputBackend->Update(false);
    // No ClearFrameState ran between the two updates, so the zeros come from the second update
    // itself.
    EXPECT_FLOAT_EQ(0.0f, m_Manager->GetMouseDelta(0));
    EXPECT_FLOAT_EQ(0.0f, m_Manager->GetMouseDelta(3));
}

// The malformed packets carry a motion of 100, so a single one that slipped through would show up
// in GetMotion(0).
TEST_F(RawInputBackendTest, ShortAndOversizedPacketsAreIgnoredWithAMessage)
{
    LogCapture log;
    RAWINPUT packet = {};
    packet.header.dwType = RIM_TYPEMOUSE;
    packet.header.dwSize = sizeof(packet);
    packet.data.mouse.lLastX = 100;
    // Shorter than a header, then a header without its mouse record.
    SendRaw(&packet, 7);
    SendRaw(&packet, sizeof(RAWINPUTHEADER) + 4);
    // Larger than any device sends: refused before any allocation.
    std::vector<unsigned char> huge(InputBackend::kMaxRawPacketSize + 1);
    // The front of the buffer is a well-formed mouse record. Only the total length, one byte above
    // the limit, gives a reason to refuse it.
    std::memcpy(huge.data(), &packet, sizeof(packet));
    SendRaw(huge.data(), huge.size());
    // A header that claims more than arrived.
    packet.header.dwSize = 4096;
    SendRaw(&packet, sizeof(packet));
    // Read from the back-end's running sum, not from the manager, so no update is needed and
    // nothing is halved yet.
    EXPECT_FLOAT_EQ(0.0f, gInputBackend->GetMotion(0));
    EXPECT_TRUE(log.Contains("shorter than its header"));
    EXPECT_TRUE(log.Contains("shorter than a mouse record"));
    EXPECT_TRUE(log.Contains("longer than"));
    // A packet bigger than the first buffer but sane is read on the retry.
    std::vector<unsigned char> large(2000);
    // Makes the header honest again after the 4096 above. The packet is now 2000 bytes long while
    // its header claims only the size of one record, which is accepted: a header may claim less
    // than arrived, but not more.
    packet.header.dwSize = sizeof(packet);
    std::memcpy(large.data(), &packet, sizeof(packet));
    SendRaw(large.data(), large.size());
    // Exactly 100 shows two things: the refused packets left nothing in the sum, and reading again
    // with a larger buffer did not count the motion twice.
    EXPECT_FLOAT_EQ(100.0f, gInputBackend->GetMotion(0));
    // A spent handle is the system's error.
    Send(WM_INPUT, 0, LPARAM(0x7fffffff));
    EXPECT_TRUE(log.Contains("<RI> Failed to get input data:"));
}

TEST_F(RawInputBackendTest, KeysPressedWhileFullyPausedNeverArrive)
{
    // The frame that enters the full pause polls and drops.
    Send(WM_KEYDOWN, VK_SPACE, 0);
    // Discarding still empties the queue. If it merely skipped the hand-over, the space key would
    // turn up at the next normal update.
    gInputBackend->Update(true);
    EXPECT_FALSE(m_Manager->GetKey(32));
    // No frames run during the pause; what was pressed meanwhile is queued
    // until the resume resets the axes.
    Send(WM_KEYDOWN, 'W', 0);
    SendMouse(8, 8);
    // Goes through the player's input interface, as a resume does, and has to reach the back-end's
    // queue and sums as well as the manager's keys. The empty frame that follows would otherwise
    // deliver the W and a horizontal delta of 4.
    GetPlayerInput().ResetInputAxes();
    RunSteps({});
    EXPECT_FALSE(m_Manager->GetKey(119));
    EXPECT_FLOAT_EQ(0.0f, m_Manager->GetMouseDelta(0));
    // Afterwards keys arrive again.
    RunSteps({{WM_KEYDOWN, 'W', 0}});
    EXPECT_TRUE(m_Manager->GetKeyDown(119));
}

TEST_F(RawInputBackendTest, DeactivationReleasesHeldKeysAndButtons)
{
    RunSteps({{WM_KEYDOWN, VK_RIGHT, 0}, {WM_LBUTTONDOWN, MK_LBUTTON, 0}, {WM_XBUTTONDOWN, WPARAM(2) << 16, 0}});
    // Proves that the key and the button really were down, so that finding them up after the
    // deactivation means something.
    ASSERT_TRUE(m_Manager->GetKey(275));
    ASSERT_TRUE(m_Manager->GetKey(323));
    // The up-arrow and the motion are sent but not yet handed over when the back-end is
    // deactivated, which covers input caught halfway as well as keys already held.
    Send(WM_KEYDOWN, VK_UP, 0);
    SendMouse(4, 4);
    DeactivateInput();
    // Removes press and release marks left by the deactivation. The GetKeyUp check further down
    // then speaks only about the key-up sent while inactive.
    m_Manager->ClearFrameState();
    EXPECT_FALSE(m_Manager->GetKey(275));
    EXPECT_FALSE(m_Manager->GetKey(323));
    EXPECT_FALSE(m_Manager->GetKey(327));
    EXPECT_FALSE(gInputBackend->IsActive());
    // Inactive, nothing is handed over; the queued up-arrow was dropped.
    Send(WM_KEYUP, VK_RIGHT, kKeyUpBit);
    gInputBackend->Update(false);
    EXPECT_FALSE(m_Manager->GetKeyUp(275));
    ActivateInput();
    // This is the first update that could hand over something kept from before. Had the queue or
    // the sums survived the inactive time, 273 would read as held and the horizontal delta as 2.
    gInputBackend->Update(false);
    EXPECT_FALSE(m_Manager->GetKey(273));
    EXPECT_FLOAT_EQ(0.0f, m_Manager->GetMouseDelta(0));
}

// With both switches set, a press of Q must not reach the key state. Once the field has lost focus
// a new press arrives as usual; the second frame sends its own key-down rather than relying on the
// first one.
TEST_F(RawInputBackendTest, KeysWaitWhileAFocusedTextFieldEatsThem)
{
    m_Manager->SetEatKeyPressOnTextFieldFocus(true);
    m_Manager->SetTextFieldInput(true);
    RunSteps({{WM_KEYDOWN, 'Q', 0}});
    EXPECT_FALSE(m_Manager->GetKey(113));
    m_Manager->SetTextFieldInput(false);
    RunSteps({{WM_KEYDOWN, 'Q', 0}});
    EXPECT_TRUE(m_Manager->GetKey(113));
}

// A high half has to be remembered from one WM_CHAR to the next, as each message carries a single
// UTF-16 unit. 0xD83D and 0xDE00 join to U+1F600, the four bytes f0 9f 98 80. In the row with 'c'
// between the halves, the 'c' discards the remembered half, so the low half after it stands alone
// and is dropped too.
TEST_F(RawInputBackendTest, TypedCharactersPairSurrogatesAndDropLoneHalves)
{
    const struct
    {
        const char* name;
        std::vector<char16_t> units;
        std::string typed;
    } cases[] = {
        {"plain and two-byte", {u'a', u'\u00e9'}, "a\xc3\xa9"},
        {"control characters but backspace, line feed and return", {1, 8, 9, 10, 13, 27}, "\b\n\r"},
        {"a pair above U+FFFF", {0xD83D, 0xDE00}, "\xf0\x9f\x98\x80"},
        {"a lone low half", {0xDE00, u'b'}, "b"},
        {"a high half not followed by its low half", {0xD83D, u'c', 0xDE00}, "c"},
        {"a high half replaced by a later one", {0xD83D, 0xD83D, 0xDE00}, "\xf0\x9f\x98\x80"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Empties the input string; otherwise the text of the case before would stand in front of
        // this one's.
        m_Manager->ClearFrameState();
        // No update runs here: characters enter the input string as their messages arrive, unlike
        // key presses, which are queued.
        for (char16_t unit : c.units)
            Send(WM_CHAR, unit, 1);
        EXPECT_EQ(c.typed, std::string(m_Manager->GetInputString().c_str()));
    }
}

// Handled decides whether a window procedure returns this result or goes on to DefWindowProcW, as
// ForwardToInput below does. Keys and raw input must stay unhandled so that the default processing
// still gets them.
TEST_F(RawInputBackendTest, OnlyTheWheelMessageIsHandled)
{
    bool handled = false;
    Send(WM_MOUSEWHEEL, WPARAM(120) << 16, 0, &handled);
    EXPECT_TRUE(handled);
    Send(WM_KEYDOWN, 'A', 0, &handled);
    EXPECT_FALSE(handled);
    Send(WM_INPUT, 0, 0, &handled);
    EXPECT_FALSE(handled);
}

// Zero means no key code, and nothing is queued for it. VK_SHIFT and VK_MENU are zero because they
// don't name a side; the left or right code is worked out from the message or the key state
// instead. Several virtual keys may share a code, as VK_OEM_3 and VK_OEM_8 do with 96, and 0xFF is
// the highest index a caller may pass.
TEST_F(RawInputBackendTest, TheVirtualKeyTableMapsAsListed)
{
    const struct
    {
        int virtualKey, code;
    } cases[] = {{'0', 48},        {'Z', 122},         {VK_NUMPAD0 + 9, 265}, {VK_F15, 296},     {VK_SNAPSHOT, 317},
                 {VK_LWIN, 310},   {VK_RWIN, 309},     {VK_OEM_3, 96},        {VK_OEM_8, 96},    {VK_OEM_5, 92},
                 {VK_OEM_102, 92}, {VK_SHIFT, 0},      {VK_MENU, 0},          {VK_CLEAR, 0},     {VK_HELP, 0},
                 {VK_DELETE, 127}, {VK_RCONTROL, 305}, {VK_APPS, 319},        {VK_DECIMAL, 266}, {0xFF, 0}};
    for (const auto& c : cases)
        EXPECT_EQ(c.code, VirtualKeyToKeyCode(c.virtualKey)) << c.virtualKey;
}

TEST_F(RawInputBackendTest, InitialisingRegistersTheRawMouse)
{
    // Only the mouse is registered for raw input; a second registration, for the keyboard or a
    // joystick, would change the count.
    EXPECT_EQ(1u, GetRegisteredRawInputDeviceCountForTests());
}

TEST_F(RawInputBackendTest, AFailedRawMouseRegistrationFailsInitialisationWithTheSystemsText)
{
    ShutdownInput();
    // The fixture has already registered the mouse once. The reset clears that, so the count of 0
    // checked below belongs to the failed attempt alone.
    ResetInputStateForTests();
    // The failure is used up by one registration: the InitializeInput further down succeeds
    // without switching it off.
    FailRawInputRegistrationForTests(ERROR_ACCESS_DENIED);
    LogCapture log;
    // Two channels are checked: the system's error text goes to the log, while the closing line
    // about the initialisation goes to standard output.
    const std::string console = CaptureStdout([] { InitializeInput(nullptr); });
    EXPECT_FALSE(IsInputInitialized());
    EXPECT_TRUE(log.Contains(std::string("<RI> Failed to register devices:\r\n") +
                             GetWindowsErrorText(ERROR_ACCESS_DENIED).c_str()));
    EXPECT_NE(std::string::npos, console.find("<RI> Input initialization failed.\r\n"));
    EXPECT_EQ(std::string::npos, console.find("<RI> Input initialized."));
    EXPECT_EQ(0u, GetRegisteredRawInputDeviceCountForTests());

    // The next try works; a failing re-registration later keeps the
    // back-end and only says so.
    InitializeInput(nullptr);
    ASSERT_TRUE(IsInputInitialized());
    log.Clear();
    FailRawInputRegistrationForTests(ERROR_INVALID_WINDOW_HANDLE);
    // A change of window registers the raw mouse again, so the armed failure strikes here. Losing
    // this registration must not tear down a back-end that still delivers keys and buttons.
    OnInputWindowChanged(nullptr, false);
    EXPECT_TRUE(IsInputInitialized());
    EXPECT_TRUE(log.Contains(std::string("<RI> Failed to register devices:\r\n") +
                             GetWindowsErrorText(ERROR_INVALID_WINDOW_HANDLE).c_str()));
}

// Trails are switched off from version 5.1 on and only when the user's value is above 1. In the
// row told twice, the second change finds 0 as the current value; saving that over the 5 would
// lose the user's setting. The saved value lasts across the cases, so the row that only leaves
// full screen relies on the rows before it having ended windowed.
TEST_F(RawInputBackendTest, FullScreenTurnsMouseTrailsOffFromWindowsXPOnAndLeavingItRestoresThem)
{
    const struct
    {
        const char* name;
        DWORD major, minor;
        int trails;
        std::vector<bool> fullScreen; // the window changes, in order
        std::vector<int> after;       // the trails after each
    } cases[] = {
        {"Windows XP: off while full screen", 5, 1, 7, {true, false}, {0, 7}},
        {"Windows 10 too", 10, 0, 3, {true, false}, {0, 3}},
        {"Windows 2000 is left alone", 5, 0, 7, {true, false}, {7, 7}},
        {"a trail of 1 is no trail", 6, 1, 1, {true, false}, {1, 1}},
        {"leaving full screen without a saved value changes nothing", 6, 1, 4, {false}, {4}},
        {"told twice, the user's value still comes back", 6, 1, 5, {true, true, false}, {0, 0, 5}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        SetWindowsVersionForTests(c.major, c.minor);
        SystemParametersInfoW(SPI_SETMOUSETRAILS, UINT(c.trails), nullptr, 0);
        for (size_t i = 0; i < c.fullScreen.size(); ++i)
        {
            OnInputWindowChanged(nullptr, c.fullScreen[i]);
            // Starts at a value no case expects, so a query that reports success without writing
            // is noticed.
            int trails = -1;
            ASSERT_TRUE(SystemParametersInfoW(SPI_GETMOUSETRAILS, 0, &trails, 0));
            EXPECT_EQ(c.after[i], trails) << "change " << i;
        }
    }
    SetWindowsVersionForTests(0, 0);
    SystemParametersInfoW(SPI_SETMOUSETRAILS, 0, nullptr, 0);
}

// A window procedure is a plain function without access to the fixture, so the record is global.
// Creating a window also sends messages through it, hence the clearing before anything is counted.
std::vector<UINT> gFilterDispatched;
LRESULT RecordFilterDispatch(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    gFilterDispatched.push_back(message);
    return DefWindowProcW(window, message, wParam, lParam);
}

// A screen twice the size of the window's client area, its image filling
// the client area unless a test letterboxes it.
class ViewTestScreen : public ScreenManager
{
public:
    int GetWidth() const override { return m_Width; }
    int GetHeight() const override { return m_Height; }
    HWND__* GetWindow() const override { return m_Window; }
    void GetViewMapping(int& left, int& top, float& scaleX, float& scaleY) const override
    {
        left = m_ViewLeft;
        top = m_ViewTop;
        scaleX = m_ScaleX;
        scaleY = m_ScaleY;
    }
    HWND m_Window = nullptr;
    int m_Width = 640, m_Height = 480;
    int m_ViewLeft = 0, m_ViewTop = 0;
    // Render pixels per client pixel: 640 / 320 and 480 / 240 for the window made by the cursor
    // tests. A test that changes the size or the view has to set a matching scale itself, since it
    // is not derived here.
    float m_ScaleX = 2.0f, m_ScaleY = 2.0f;
};

// The pause states as the player loop sets them (they need build settings
// and a screen).
class PausedInputTest : public RawInputBackendTest
{
protected:
    void SetUp() override
    {
        // The base set-up has to come first: it prepares the object model that producing the build
        // settings depends on.
        RawInputBackendTest::SetUp();
        m_SavedBuild = GetManagerPtrFromContext(ManagerContext::kBuildSettings);
        m_Build = static_cast<BuildSettings*>(
            Object::Produce(ClassID(BuildSettings), 0, kMemBaseObject, kCreateObjectDefault));
        m_Build->Reset();
        SetManagerInContext(ManagerContext::kBuildSettings, m_Build);
        SetScreenManager(&m_Screen);
    }
    void TearDown() override
    {
        // The pause is lifted while the build settings and the screen are still in place, because
        // changing the pause state needs both.
        SetPlayerPause(0, false);
        SetScreenManager(nullptr);
        SetManagerInContext(ManagerContext::kBuildSettings, m_SavedBuild);
        DestroySingleObject(m_Build);
        RawInputBackendTest::TearDown();
    }
    // Starts from running each time, so the result doesn't depend on the case before, and reaches
    // the full pause by way of state 1. The check at the end makes sure that the changes were
    // really accepted.
    void Pause(int state)
    {
        SetPlayerPause(0, false);
        if (state >= 1)
            SetPlayerPause(1, false);
        if (state == 2)
            SetPlayerPause(2, false);
        ASSERT_EQ(state, GetPlayerPause());
    }
    ViewTestScreen m_Screen;
    Object* m_SavedBuild = nullptr;
    BuildSettings* m_Build = nullptr;
};

TEST_F(PausedInputTest, OnlyAFullPauseDropsWhatTheStepBeforeTheFramePolls)
{
    const struct
    {
        int pause;
        bool arrives;
    } cases[] = {{0, true}, {1, true}, {2, false}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.pause);
        Pause(c.pause);
        m_Manager->ResetInputAxes();
        m_Manager->ClearFrameState();
        Send(WM_KEYDOWN, VK_SPACE, 0);
        SendMouse(6, 2);
        // No discard flag is passed here: the step before the frame picks hand-over or drop from
        // the pause state itself. In states 0 and 1 the 6 counts arrive as a delta of 3; in state
        // 2 they are lost.
        InputPreFrame();
        EXPECT_EQ(c.arrives, m_Manager->GetKeyDown(32));
        EXPECT_FLOAT_EQ(c.arrives ? 3.0f : 0.0f, m_Manager->GetMouseDelta(0));
        // Zero is expected in the dropping case too: a full pause empties the queue instead of
        // letting it grow.
        EXPECT_EQ(0u, gInputBackend->GetQueuedKeyCount());
        Send(WM_KEYUP, VK_SPACE, kKeyUpBit);
        InputPreFrame();
    }
    // A key pressed and held through a full pause is never seen, before the
    // resume or after it.
    Pause(2);
    m_Manager->ResetInputAxes();
    Send(WM_KEYDOWN, 'W', 0);
    InputPreFrame();
    SetPlayerPause(0, true);
    ASSERT_EQ(0, GetPlayerPause());
    // The first step after the resume would deliver the W if the paused step had only held it
    // back.
    InputPreFrame();
    EXPECT_FALSE(m_Manager->GetKey(119));
}

class CursorPositionTest : public RawInputBackendTest
{
protected:
    void SetUp() override
    {
        RawInputBackendTest::SetUp();
        char pattern[] = "/tmp/qin-XXXXXX";
        m_Folder = mkdtemp(pattern);
        // Points the runtime directory at a fresh temporary folder, so the windows of this test
        // stay away from the session's own; TearDown unsets the variable and removes the folder.
        setenv("XDG_RUNTIME_DIR", m_Folder.c_str(), 1);
        SetScreenManager(&m_Screen);
        WNDCLASSW windowClass = {};
        windowClass.lpfnWndProc = &RecordFilterDispatch;
        windowClass.lpszClassName = u"CursorPositionForTests";
        m_Atom = RegisterClassW(&windowClass);
        ASSERT_NE(0, m_Atom);
        // Style 0 gives no caption or border, so the client area is the whole window: 320 x 240
        // from (100, 50) on the screen. The expected positions below are worked out from these
        // numbers.
        m_Window =
            CreateWindowExW(0, MAKEINTATOM(m_Atom), u"", 0, 100, 50, 320, 240, nullptr, nullptr, nullptr, nullptr);
        ASSERT_NE(nullptr, m_Window);
        m_Screen.m_Window = m_Window;
        gFilterDispatched.clear();
    }
    void TearDown() override
    {
        DestroyWindow(m_Window);
        UnregisterClassW(MAKEINTATOM(m_Atom), nullptr);
        MSG message;
        // Removes messages still waiting after the window is gone, so the next test's PeekMessageW
        // doesn't pick them up.
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE))
        {
        }
        SetScreenManager(nullptr);
        unsetenv("XDG_RUNTIME_DIR");
        std::filesystem::remove_all(m_Folder);
        RawInputBackendTest::TearDown();
    }
    ViewTestScreen m_Screen;
    std::string m_Folder;
    ATOM m_Atom = 0;
    HWND m_Window = nullptr;
};

// Game y counts upwards from the bottom: (110, 60) is client (10, 10), which scales to (20, 20)
// and flips to 480 - 1 - 20 = 459. The clamp runs from 0 to the full width and height, not to the
// last pixel. So a pointer above the view gives 480, one more than the 479 of the top row, and one
// to the right gives 640.
TEST_F(CursorPositionTest, TheViewScalesFlipsAndClamps)
{
    // The fixture initialised the back-end without a window, and the cursor is measured against
    // the target window.
    gInputBackend->SetTargetWindow(false, m_Window);
    // A hidden window gives no position.
    RecordCursorPos(110, 60);
    gInputBackend->Update(false);
    EXPECT_FLOAT_EQ(0.0f, m_Manager->GetMousePosition(0));
    ShowWindow(m_Window, SW_SHOW);
    const struct
    {
        const char* name;
        LONG x, y; // screen pixels; the client area starts at (100, 50)
        float gameX, gameY;
    } cases[] = {
        {"inside, scaled by two", 110, 60, 20, 459},
        {"left of the view", 20, 60, 0, 459},
        {"right of it: the bound is the width", 900, 60, 640, 459},
        {"the top row", 100, 50, 0, 479},
        {"above the view", 100, 0, 0, 480},
        {"the bottom edge", 100, 290, 0, 0},
        {"below it", 100, 999, 0, 0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        RecordCursorPos(c.x, c.y);
        gInputBackend->Update(false);
        EXPECT_FLOAT_EQ(c.gameX, m_Manager->GetMousePosition(0));
        EXPECT_FLOAT_EQ(c.gameY, m_Manager->GetMousePosition(1));
    }
    // A move message carries client coordinates, negative ones too.
    bool handled = false;
    // The position is read back without an update: a move message sets it at once. Client (30, 40)
    // scales to (60, 80), and y flips to 399.
    ProcessInputMessage(m_Window, WM_MOUSEMOVE, 0, MAKELPARAM(WORD(30), WORD(40)), handled);
    EXPECT_FLOAT_EQ(60.0f, m_Manager->GetMousePosition(0));
    EXPECT_FLOAT_EQ(479.0f - 80.0f, m_Manager->GetMousePosition(1));
    // -5 travels as the 16-bit value 65531. Read as unsigned it would clamp to the right edge and
    // give 640 instead of 0.
    ProcessInputMessage(m_Window, WM_MOUSEMOVE, 0, MAKELPARAM(WORD(int16_t(-5)), WORD(40)), handled);
    EXPECT_FLOAT_EQ(0.0f, m_Manager->GetMousePosition(0));
}

// Full screen without a mode change shows the image in a view rectangle
// inside the monitor-sized window: the pointer is taken from the view's
// corner and scaled by the view's own scale, not by the window's size.
TEST_F(CursorPositionTest, ALetterboxedViewMapsFromItsCornerAtItsScale)
{
    gInputBackend->SetTargetWindow(false, m_Window);
    ShowWindow(m_Window, SW_SHOW);
    // In the first row the pointer is 4 pixels below the view's top and the scale is 640 / 1024 =
    // 0.625, which makes 2.5. The flip gives 359 - 2.5 = 356.5, which ends as 356; cutting the
    // fraction before the flip would give 357. The bars clamp like the outside of an ordinary
    // view: 0 or the full width across, the full height above and 0 below.
    const struct
    {
        const char* name;
        int width, height;         // render size
        int viewLeft, viewTop;     // in client pixels
        int viewWidth, viewHeight; // in client pixels
        LONG clientX, clientY;     // the pointer in the client area
        float gameX, gameY;
    } cases[] = {
        // 640 x 360 on 1024 x 768: bars above and below, y 96..672.
        {"wide image, 4 px below the view's top", 640, 360, 0, 96, 1024, 576, 0, 100, 0, 356},
        {"wide image, the view's first row", 640, 360, 0, 96, 1024, 576, 512, 96, 320, 359},
        {"wide image, in the bar above", 640, 360, 0, 96, 1024, 576, 512, 10, 320, 360},
        {"wide image, the view's last row", 640, 360, 0, 96, 1024, 576, 1023, 671, 639, 0},
        {"wide image, in the bar below", 640, 360, 0, 96, 1024, 576, 1000, 700, 625, 0},
        // 640 x 480 on 1280 x 720: bars left and right, x 160..1120.
        {"tall image, the view's centre", 640, 480, 160, 0, 960, 720, 640, 360, 320, 239},
        {"tall image, in the bar on the left", 640, 480, 160, 0, 960, 720, 20, 0, 0, 479},
        {"tall image, 3 px into the view", 640, 480, 160, 0, 960, 720, 163, 719, 2, 0},
        {"tall image, in the bar on the right", 640, 480, 160, 0, 960, 720, 1279, 0, 640, 479},
        // A view smaller than the render size in both axes, offset in both.
        {"magnified, offset both ways", 800, 600, 40, 30, 400, 300, 140, 80, 200, 499},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        m_Screen.m_Width = c.width;
        m_Screen.m_Height = c.height;
        m_Screen.m_ViewLeft = c.viewLeft;
        m_Screen.m_ViewTop = c.viewTop;
        m_Screen.m_ScaleX = float(c.width) / float(c.viewWidth);
        m_Screen.m_ScaleY = float(c.height) / float(c.viewHeight);
        // The client area starts at (100, 50) on the screen.
        RecordCursorPos(100 + c.clientX, 50 + c.clientY);
        gInputBackend->Update(false);
        EXPECT_FLOAT_EQ(c.gameX, m_Manager->GetMousePosition(0));
        EXPECT_FLOAT_EQ(c.gameY, m_Manager->GetMousePosition(1));
        // A move message reaches the same position.
        bool handled = false;
        // Overwrites what the update just stored with a value the clamp can't produce, so the
        // checks after it prove that the move message did the mapping by itself.
        m_Manager->SetMousePosition(-1.0f, -1.0f);
        ProcessInputMessage(m_Window, WM_MOUSEMOVE, 0, MAKELPARAM(WORD(c.clientX), WORD(c.clientY)), handled);
        EXPECT_FLOAT_EQ(c.gameX, m_Manager->GetMousePosition(0));
        EXPECT_FLOAT_EQ(c.gameY, m_Manager->GetMousePosition(1));
    }
}

TEST_F(CursorPositionTest, CaptureFollowsButtonsAndForgetsOnCaptureChanged)
{
    bool handled = false;
    ProcessInputMessage(m_Window, WM_LBUTTONDOWN, MK_LBUTTON, 0, handled);
    EXPECT_EQ(m_Window, GetCapture());
    ProcessInputMessage(m_Window, WM_RBUTTONDOWN, MK_RBUTTON, 0, handled);
    // The message carries no MK_RBUTTON although the right button is still down. The capture must
    // therefore go by the presses and releases it has seen, not by the flags in wParam.
    ProcessInputMessage(m_Window, WM_LBUTTONUP, 0, 0, handled);
    // One button still down: the capture stays.
    EXPECT_EQ(m_Window, GetCapture());
    ProcessInputMessage(m_Window, WM_RBUTTONUP, 0, 0, handled);
    EXPECT_EQ(nullptr, GetCapture());
    // The system took the capture away: the next press captures afresh.
    ProcessInputMessage(m_Window, WM_MBUTTONDOWN, MK_MBUTTON, 0, handled);
    // Sent by hand because this window's procedure only records messages and never passes them on
    // to the input code. It makes the input code forget the middle button, which is still down;
    // ReleaseCapture then drops the real capture.
    ProcessInputMessage(m_Window, WM_CAPTURECHANGED, 0, 0, handled);
    ReleaseCapture();
    ProcessInputMessage(m_Window, WM_XBUTTONDOWN, WPARAM(XBUTTON1) << 16, 0, handled);
    EXPECT_EQ(m_Window, GetCapture());
    // One release is enough to let go. Had the middle button still been counted, the capture would
    // stay on after this.
    ProcessInputMessage(m_Window, WM_XBUTTONUP, WPARAM(XBUTTON1) << 16, 0, handled);
    EXPECT_EQ(nullptr, GetCapture());
    // The release after the capture was lost changes nothing.
    ProcessInputMessage(m_Window, WM_MBUTTONUP, 0, 0, handled);
    EXPECT_EQ(nullptr, GetCapture());
}

TEST_F(CursorPositionTest, PenAndTouchCopiesOfMouseMessagesOnTheClientAreaAreNotDispatched)
{
    HWND other = CreateWindowExW(0, MAKEINTATOM(m_Atom), u"", WS_OVERLAPPEDWINDOW, 0, 0, 50, 50, nullptr, nullptr,
                                 nullptr, nullptr);
    ASSERT_NE(nullptr, other);
    // The two marks share their upper three bytes and differ in the last. The row with another
    // mark changes the third byte and is dispatched, so the low byte alone doesn't make a message
    // a copy.
    constexpr LPARAM kTouch = LPARAM(0xFF515780);
    constexpr LPARAM kPen = LPARAM(0xFF515701);
    // The point (319, 239) is the last one inside the client area and 320 lies past its height. An
    // x of -5 is read as 65531 and so counts as outside. The caption matters only for points
    // outside, and a window other than the screen's is not filtered at all.
    const struct
    {
        const char* name;
        LPARAM extraInfo;
        bool caption;
        bool screenWindow;
        int x, y; // client coordinates; the client area is 320 x 240
        bool dispatched;
    } cases[] = {
        {"a real click", 0, true, true, 10, 10, true},
        {"a touch click inside the client area", kTouch, true, true, 10, 10, false},
        {"a pen click inside it", kPen, true, true, 319, 239, false},
        {"a touch click on the caption (outside the client area)", kTouch, true, true, 10, 320, true},
        {"left of it: both halves read unsigned", kTouch, true, true, -5, 10, true},
        {"anywhere on a window without a caption", kTouch, false, true, 10, 320, false},
        {"another mark", LPARAM(0xFF515600), false, true, 10, 10, true},
        {"a window other than the screen's", kTouch, false, false, 10, 10, true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        gFilterDispatched.clear();
        SetWindowLongPtrW(m_Window, GWL_STYLE, c.caption ? LONG_PTR(WS_OVERLAPPEDWINDOW) : 0);
        const HWND target = c.screenWindow ? m_Window : other;
        ASSERT_TRUE(PostMessageWithExtraInfo(target, WM_LBUTTONDOWN, MK_LBUTTON,
                                             MAKELPARAM(WORD(int16_t(c.x)), WORD(int16_t(c.y))), c.extraInfo));
        MSG message;
        ASSERT_TRUE(PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE));
        // The mark is not part of MSG; it belongs to the message last taken from the queue.
        // DispatchPlayerMessage has to ask for it itself, so no other message may be fetched in
        // between.
        EXPECT_EQ(c.extraInfo, GetMessageExtraInfo());
        EXPECT_EQ(c.dispatched, DispatchPlayerMessage(&message));
        // The return value and the actual arrival at the window procedure are checked separately,
        // so a filter that reports a drop but dispatches anyway is caught.
        EXPECT_EQ(c.dispatched ? 1u : 0u, gFilterDispatched.size());
    }
    // The message loop's own dispatch filters so.
    SetWindowLongPtrW(m_Window, GWL_STYLE, LONG_PTR(WS_OVERLAPPEDWINDOW));
    gFilterDispatched.clear();
    ASSERT_TRUE(PostMessageWithExtraInfo(m_Window, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(10, 10), kTouch));
    MSG message;
    ASSERT_TRUE(PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE));
    GetDefaultPlayerWindowServices().dispatchPlayerMessage(message);
    EXPECT_TRUE(gFilterDispatched.empty());
    // The next message without a mark reports none.
    ASSERT_TRUE(PostMessageW(m_Window, WM_LBUTTONUP, 0, 0));
    ASSERT_TRUE(PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(0, GetMessageExtraInfo());
    GetDefaultPlayerWindowServices().dispatchPlayerMessage(message);
    EXPECT_EQ(1u, gFilterDispatched.size());
    DestroyWindow(other);
}

// The key and button state is updated before the event is queued, and both happen for every
// message. Only a handled message returns the input code's own result; the rest get the default
// processing.
LRESULT ForwardToInput(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    // As the player's window procedure does.
    bool handled = false;
    const LRESULT result = ProcessInputMessage(window, message, wParam, lParam, handled);
    QueueInputEventFromMessage(window, message, wParam, lParam);
    return handled ? result : DefWindowProcW(window, message, wParam, lParam);
}

// The player's input on a private X server, moved by a real (test) device.
class RawMotionX11Test : public RawInputBackendTest
{
protected:
    void SetUp() override
    {
        // The base set-up leaves a back-end without a window. It is replaced below, once the X
        // display is open and a real window exists for the raw mouse to be registered with.
        RawInputBackendTest::SetUp();
        char pattern[] = "/tmp/qrm-XXXXXX";
        m_Folder = mkdtemp(pattern);
        setenv("XDG_RUNTIME_DIR", m_Folder.c_str(), 1);
        m_Server = std::make_unique<XvfbDisplay>();
        SKIP_WITHOUT_XVFB(*m_Server);
        if (std::system("command -v xdotool >/dev/null 2>&1") != 0)
            GTEST_SKIP() << "xdotool is not installed";
        ASSERT_TRUE(OpenWindowDisplay(m_Server->GetName().c_str()));
        SetScreenManager(&m_Screen);
        WNDCLASSW windowClass = {};
        // Without this class style a second quick press would arrive as an ordinary button-down,
        // and the double-click test would have nothing to see.
        windowClass.style = CS_DBLCLKS; // as the player's class
        windowClass.lpfnWndProc = &ForwardToInput;
        windowClass.lpszClassName = u"RawMotionForTests";
        m_Atom = RegisterClassW(&windowClass);
        ASSERT_NE(0, m_Atom);
        m_Window = CreateWindowExW(0, MAKEINTATOM(m_Atom), u"", 0, 0, 0, 320, 240, nullptr, nullptr, nullptr, nullptr);
        ASSERT_NE(nullptr, m_Window);
        ShowWindow(m_Window, SW_SHOW);
        ShutdownInput();
        InitializeInput(m_Window);
        ASSERT_TRUE(IsInputInitialized());
        ActivateInput();
    }
    void TearDown() override
    {
        // Undone from the inside out: the back-end before the window it targets, the window before
        // the display it lives on, and the connection before the server process behind it.
        // TearDown runs even when SetUp skipped early, which is why the window and the class are
        // checked first.
        ShutdownInput();
        if (m_Window != nullptr)
            DestroyWindow(m_Window);
        if (m_Atom != 0)
            UnregisterClassW(MAKEINTATOM(m_Atom), nullptr);
        MSG message;
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE))
        {
        }
        CloseWindowDisplay();
        m_Server.reset();
        SetScreenManager(nullptr);
        unsetenv("XDG_RUNTIME_DIR");
        std::filesystem::remove_all(m_Folder);
        RawInputBackendTest::TearDown();
    }
    // Dispatches until the back-end summed some motion, or 5 s.
    bool PumpUntilMotion()
    {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (std::chrono::steady_clock::now() < until)
        {
            MSG message;
            while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE))
                DispatchMessageW(&message);
            // Looks at the running sums without an update, because an update would take them away
            // before the test could read the raw counts. The raw mouse has to be dispatched to the
            // window procedure first, hence the inner loop.
            if (gInputBackend->GetMotion(0) != 0.0f || gInputBackend->GetMotion(1) != 0.0f)
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return false;
    }

    std::string m_Folder;
    std::unique_ptr<XvfbDisplay> m_Server;
    ViewTestScreen m_Screen;
    ATOM m_Atom = 0;
    HWND m_Window = nullptr;
};

TEST_F(RawMotionX11Test, TenCountsRightAndFourDownGiveAMouseDeltaOfFiveAndMinusTwo)
{
    // At the screen's right edge the pointer moves no further right, but the
    // device's counts still arrive.
    const std::string xdotool = "DISPLAY=" + m_Server->GetName() + " xdotool ";
    ASSERT_EQ(0, std::system((xdotool + "mousemove 319 100").c_str()));
    // The warp is no device motion: the frame sees none.
    gInputBackend->Update(false);
    ASSERT_EQ(0, std::system((xdotool + "mousemove_relative -- 10 4").c_str()));
    ASSERT_TRUE(PumpUntilMotion());
    // The sums hold the device's plain counts, 10 and 4. Halving and the flip of y happen only in
    // the update below, which makes them 5 and -2.
    EXPECT_FLOAT_EQ(10.0f, gInputBackend->GetMotion(0));
    EXPECT_FLOAT_EQ(4.0f, gInputBackend->GetMotion(1));
    gInputBackend->Update(false);
    EXPECT_FLOAT_EQ(5.0f, m_Manager->GetMouseDelta(0));
    EXPECT_FLOAT_EQ(-2.0f, m_Manager->GetMouseDelta(1));
}

TEST_F(RawMotionX11Test, AQuickSecondClickIsADoubleClickEventAndHoldsTheButton)
{
    // The queue is shared by the process, and left-over button events would be counted among the
    // three expected here.
    GetInputEventQueue().Clear();
    const unsigned long x11 = GetWindowX11Handle(m_Window);
    // The stamps are in milliseconds: the second press comes 200 after the first and one pixel to
    // the right, close enough to count as a double click. An X event reports the buttons as they
    // were just before it, so the presses carry no button and the release carries button 1.
    ASSERT_TRUE(X11Windows::SendButtonForTests(x11, 1, true, 40, 30, 0, 1000));
    ASSERT_TRUE(X11Windows::SendButtonForTests(x11, 1, false, 40, 30, X11Windows::kButton1Mask, 1100));
    ASSERT_TRUE(X11Windows::SendButtonForTests(x11, 1, true, 41, 30, 0, 1200));
    // Pumps until the third button event was queued.
    std::vector<InputEvent> buttons;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (buttons.size() < 3 && std::chrono::steady_clock::now() < until)
    {
        MSG message;
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE))
            DispatchMessageW(&message);
        InputEvent event;
        event.Init(0);
        while (GetInputEventQueue().PopEvent(event))
            if (event.m_Type == InputEvent::kMouseDown || event.m_Type == InputEvent::kMouseUp)
                buttons.push_back(event);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    // Stops the test if the five seconds ran out, as the lines below index three entries.
    ASSERT_EQ(3u, buttons.size());
    EXPECT_EQ(1, buttons[0].m_ClickCount);
    EXPECT_EQ(InputEvent::kMouseUp, buttons[1].m_Type);
    EXPECT_EQ(InputEvent::kMouseDown, buttons[2].m_Type);
    EXPECT_EQ(2, buttons[2].m_ClickCount);
    // The second press arrives as a double-click message instead of a button-down. It must still
    // count as a press, both for the key state and for the capture; otherwise the button would
    // read as up while the user is holding it.
    EXPECT_TRUE(m_Manager->GetKey(323));
    EXPECT_EQ(m_Window, GetCapture());
}
} // namespace
