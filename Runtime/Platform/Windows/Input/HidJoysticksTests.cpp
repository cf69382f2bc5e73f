#include "Runtime/Platform/Windows/Input/HidJoystickDevice.h"
#include "Runtime/Platform/Windows/Input/RawInputBackend.h"

#include "Compat/Win32/Win32GameControllers.h"
#include "Compat/Win32/Win32HidDevices.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/ObjectModelTestSetUp.h"
#include "Runtime/Platform/Windows/Input/HidCapsForTests.h"
#include "Runtime/Platform/Windows/Input/InputManager.h"
#include "Runtime/Platform/Windows/Input/KeyCodes.h"
#include "Tests/Support/LogCapture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace
{
constexpr float kDiagonal = 0.70710677f;

// A gamepad with X, Y, Z and Rz (8 bits, 0..255), one hat (data index 4)
// and ten buttons (data indices 5..14).
FakeHidDevice Gamepad(const std::u16string& path, const std::u16string& product)
{
    FakeHidDevice pad;
    pad.path = path;
    pad.product = product;
    pad.values = {HidValueCaps(0x30, 0, 0, 255, 8), HidValueCaps(0x31, 1, 0, 255, 8), HidValueCaps(0x32, 2, 0, 255, 8),
                  HidValueCaps(0x35, 3, 0, 255, 8), HidValueCaps(0x39, 4, 0, 7, 4)};
    pad.buttons = {HidButtonCaps(5, 14)};
    return pad;
}

const std::u16string kPadPath = u"\\\\?\\HID#VID_0001&PID_0002#7&1&0&0000#{4d1e55b2-f16f-11cf-88cb-001111000030}";
const std::u16string kSecondPadPath = u"\\\\?\\HID#VID_0001&PID_0003#7&2&0&0000#{4d1e55b2-f16f-11cf-88cb-001111000030}";
const std::u16string kKeyboardPath = u"\\\\?\\HID#VID_0004&PID_0005#7&3&0&0000#{884b96c3-56ef-11d1-bc8c-00a0c91405dd}";

// The raw input back-end over the fake HID table and a live input manager:
// devices are added first, then input starts, as on a machine with them
// plugged in.
class HidJoysticksTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        EnsureObjectModelForTests();
        InputManager::InitializeClass();
        ResetInputStateForTests();
        ResetHidDevicesForTests();
        ResetXInputForTests();
        m_Saved = GetManagerPtrFromContext(ManagerContext::kInputManager);
        m_Manager =
            static_cast<InputManager*>(Object::Produce(ClassID(InputManager), 0, kMemBaseObject, kCreateObjectDefault));
        m_Manager->Reset();
        SetManagerInContext(ManagerContext::kInputManager, m_Manager);
        ShutdownInput();
    }
    void TearDown() override
    {
        ShutdownInput();
        SetManagerInContext(ManagerContext::kInputManager, m_Saved);
        DestroySingleObject(m_Manager);
        ResetHidDevicesForTests();
        ResetXInputForTests();
        ResetInputStateForTests();
    }
    void Start()
    {
        InitializeInput(nullptr);
        ASSERT_TRUE(IsInputInitialized());
        ActivateInput();
    }
    RawInputBackend& Backend() { return *static_cast<RawInputBackend*>(gInputBackend); }
    // One frame: the report (if any) arrives, then the back-end hands the
    // frame's input to the manager.
    void Frame(const std::u16string& path = {}, const std::map<WORD, uint32_t>& values = {},
               const std::vector<WORD>& buttons = {})
    {
        if (!path.empty())
            PushHidReportForTests(path, MakeHidReportForTests(path, values, buttons));
        m_Manager->ClearFrameState();
        InputPreFrame();
    }
    float Axis(int joystick, int axis) const { return m_Manager->GetJoystickAxis(joystick + 1, axis); }
    bool Held(const char* key) const { return m_Manager->GetKey(StringToKeyCode(key)); }
    static std::vector<std::string> Names()
    {
        std::vector<QueltStr> names;
        GetJoystickNames(names);
        std::vector<std::string> out;
        for (const QueltStr& name : names)
            out.push_back(name.c_str());
        return out;
    }
    // The notification Windows sends for a device interface.
    LRESULT Notify(const std::u16string& listPath, bool arrived)
    {
        std::u16string name = listPath;
        name[1] = u'?'; // "\\?\" in the list is "\??\" in a notification
        std::vector<unsigned char> bytes(sizeof(DEV_BROADCAST_DEVICEINTERFACE_W) + name.size() * 2, 0);
        auto* record = reinterpret_cast<DEV_BROADCAST_DEVICEINTERFACE_W*>(bytes.data());
        record->dbcc_size = DWORD(bytes.size());
        record->dbcc_devicetype = DBT_DEVTYP_DEVICEINTERFACE;
        HidD_GetHidGuid(&record->dbcc_classguid);
        std::memcpy(record->dbcc_name, name.c_str(), (name.size() + 1) * 2);
        bool handled = false;
        return ProcessInputMessage(nullptr, WM_DEVICECHANGE, arrived ? DBT_DEVICEARRIVAL : DBT_DEVICEREMOVECOMPLETE,
                                   reinterpret_cast<LPARAM>(bytes.data()), handled);
    }

    InputManager* m_Manager = nullptr;
    Object* m_Saved = nullptr;
};
} // namespace

TEST_F(HidJoysticksTest, AGamepadsAxesHatAndButtonsReachTheInputManager)
{
    AddHidDeviceForTests(Gamepad(kPadPath, u"Pad \U0001F3AE"));
    Start();
    ASSERT_EQ(Backend().GetDevices().size(), 1u);
    EXPECT_EQ(Names(), std::vector<std::string>{"Pad \xF0\x9F\x8E\xAE"});

    // X 255, Y 0, Z 128, Rz 64; the hat up-right (1); buttons 0 and 9.
    Frame(kPadPath, {{0, 255}, {1, 0}, {2, 128}, {3, 64}, {4, 1}}, {5, 14});
    EXPECT_FLOAT_EQ(Axis(0, 0), 1.0f);
    EXPECT_FLOAT_EQ(Axis(0, 1), -1.0f);
    EXPECT_NEAR(Axis(0, 2), 1.0f / 255.0f, 1e-6);
    EXPECT_NEAR(Axis(0, 3), (2.0f * 64 - 255) / 255.0f, 1e-6);
    EXPECT_FLOAT_EQ(Axis(0, 4), kDiagonal);
    EXPECT_FLOAT_EQ(Axis(0, 5), kDiagonal);
    EXPECT_TRUE(Held("joystick button 0"));
    EXPECT_TRUE(Held("joystick 1 button 0"));
    EXPECT_TRUE(Held("joystick 1 button 9"));
    EXPECT_FALSE(Held("joystick 1 button 1"));

    // The hat at rest (8 is no direction) and button 0 let go.
    Frame(kPadPath, {{0, 255}, {1, 0}, {2, 128}, {3, 64}, {4, 8}}, {14});
    EXPECT_FLOAT_EQ(Axis(0, 4), 0.0f);
    EXPECT_FLOAT_EQ(Axis(0, 5), 0.0f);
    EXPECT_FALSE(Held("joystick 1 button 0"));
    EXPECT_TRUE(Held("joystick 1 button 9"));

    // A frame without a report changes nothing.
    Frame();
    EXPECT_FLOAT_EQ(Axis(0, 0), 1.0f);
    EXPECT_TRUE(Held("joystick 1 button 9"));
}

TEST_F(HidJoysticksTest, EveryReportOfAFrameIsParsedInOrder)
{
    AddHidDeviceForTests(Gamepad(kPadPath, u"Pad"));
    Start();
    for (uint32_t x : {0u, 100u, 200u})
        PushHidReportForTests(kPadPath, MakeHidReportForTests(kPadPath, {{0, x}}, {5}));
    PushHidReportForTests(kPadPath, MakeHidReportForTests(kPadPath, {{0, 255}}, {}));
    Frame();
    EXPECT_FLOAT_EQ(Axis(0, 0), 1.0f);
    // Pressed and released within the frame: the key went down and up.
    EXPECT_TRUE(m_Manager->GetKeyDown(StringToKeyCode("joystick 1 button 0")));
    EXPECT_TRUE(m_Manager->GetKeyUp(StringToKeyCode("joystick 1 button 0")));
}

TEST_F(HidJoysticksTest, SignedAxesScaleOverTheirWholeLogicalRange)
{
    FakeHidDevice stick = Gamepad(kPadPath, u"Stick");
    stick.usage = 0x04;
    stick.values = {HidValueCaps(0x30, 0, -127, 127, 8), HidValueCaps(0x31, 1, -32768, 32767, 16)};
    AddHidDeviceForTests(stick);
    Start();
    const struct
    {
        uint32_t x, y;
        float expectedX, expectedY;
    } cases[] = {
        {0x81, 0x8000, -1.0f, -1.0f}, // -127 and -32768, as the report's two's complement
        {0x7F, 0x7FFF, 1.0f, 1.0f},
        {0x00, 0x0000, 0.0f, 1.0f / 65535.0f},
    };
    for (const auto& c : cases)
    {
        Frame(kPadPath, {{0, c.x}, {1, c.y}});
        EXPECT_NEAR(Axis(0, 0), c.expectedX, 1e-6) << c.x;
        EXPECT_NEAR(Axis(0, 1), c.expectedY, 1e-6) << c.y;
    }
}

TEST_F(HidJoysticksTest, UnpluggingLetsGoOfHeldButtonsAndReplugKeepsTheNumber)
{
    AddHidDeviceForTests(Gamepad(kPadPath, u"First"));
    Start();
    Frame(kPadPath, {{0, 255}}, {5});
    ASSERT_TRUE(Held("joystick 1 button 0"));

    LogCapture log;
    SetHidDeviceConnectedForTests(kPadPath, false);
    EXPECT_EQ(Notify(kPadPath, false), 1);
    EXPECT_TRUE(log.Contains("Joystick disconnected (\"First\")."));
    Frame();
    EXPECT_FALSE(Held("joystick 1 button 0"));
    EXPECT_FLOAT_EQ(Axis(0, 0), 0.0f);
    EXPECT_EQ(Names(), std::vector<std::string>{""});

    // A keyboard plugged in meanwhile refuses to open: no message, no number.
    FakeHidDevice keyboard = Gamepad(kKeyboardPath, u"Keys");
    keyboard.accessDenied = true;
    AddHidDeviceForTests(keyboard);
    log.Clear();
    EXPECT_EQ(Notify(kKeyboardPath, true), 1);
    EXPECT_EQ(log.Count(), 0u);

    SetHidDeviceConnectedForTests(kPadPath, true);
    EXPECT_EQ(Notify(kPadPath, true), 1);
    EXPECT_TRUE(log.Contains("Joystick reconnected (\"First\")."));
    ASSERT_EQ(Backend().GetDevices().size(), 1u);
    EXPECT_EQ(Backend().GetDevices()[0]->GetNumber(), 0);
    Frame(kPadPath, {{0, 0}}, {6});
    EXPECT_FLOAT_EQ(Axis(0, 0), -1.0f);
    EXPECT_TRUE(Held("joystick 1 button 1"));

    AddHidDeviceForTests(Gamepad(kSecondPadPath, u"Second"));
    EXPECT_EQ(Notify(kSecondPadPath, true), 1);
    EXPECT_TRUE(log.Contains("Joystick connected (\"Second\")."));
    Frame(kSecondPadPath, {}, {5});
    EXPECT_TRUE(Held("joystick 2 button 0"));
    EXPECT_EQ(Names(), (std::vector<std::string>{"First", "Second"}));

    // Names keep the unplugged joystick's place, empty.
    SetHidDeviceConnectedForTests(kPadPath, false);
    Frame();
    EXPECT_EQ(Names(), (std::vector<std::string>{"", "Second"}));
}

TEST_F(HidJoysticksTest, AReadThatFindsTheDeviceGoneClosesIt)
{
    AddHidDeviceForTests(Gamepad(kPadPath, u"Pad"));
    Start();
    Frame(kPadPath, {{0, 255}}, {5});
    LogCapture log;
    SetHidDeviceConnectedForTests(kPadPath, false);
    Frame();
    EXPECT_TRUE(log.Contains("Joystick disconnected (\"Pad\")."));
    EXPECT_FALSE(Backend().GetDevices()[0]->IsOpen());
    // The poll failed, so the release reaches the manager a frame later.
    Frame();
    EXPECT_FALSE(Held("joystick 1 button 0"));
}

TEST_F(HidJoysticksTest, XInputControllersTakeTheLowestFreeUserIndexThatAnswers)
{
    const std::u16string first =
        u"\\\\?\\HID#VID_045E&PID_028E&IG_00#8&1&0&0000#{4d1e55b2-f16f-11cf-88cb-001111000030}";
    const std::u16string second =
        u"\\\\?\\HID#VID_045E&PID_028E&IG_01#8&2&0&0000#{4d1e55b2-f16f-11cf-88cb-001111000030}";
    const std::u16string third =
        u"\\\\?\\hid#vid_045e&pid_028e&ig_02#8&3&0&0000#{4d1e55b2-f16f-11cf-88cb-001111000030}";
    XINPUT_GAMEPAD triggers{};
    triggers.bLeftTrigger = 255;
    triggers.bRightTrigger = 51;
    SetXInputControllerForTests(1, true, triggers);
    SetXInputControllerForTests(2, true);
    AddHidDeviceForTests(Gamepad(first, u"One"));
    AddHidDeviceForTests(Gamepad(second, u"Two"));
    Start();
    const auto& devices = Backend().GetDevices();
    ASSERT_EQ(devices.size(), 2u);
    EXPECT_EQ(devices[0]->GetState()->xinput, 1u);
    EXPECT_EQ(devices[0]->GetState()->xinputUserIndex, 1u);
    EXPECT_EQ(devices[1]->GetState()->xinputUserIndex, 2u);
    Frame(first, {{0, 128}});
    EXPECT_FLOAT_EQ(Axis(0, 8), 1.0f);
    EXPECT_FLOAT_EQ(Axis(0, 9), 0.2f);

    SetHidDeviceConnectedForTests(first, false);
    Notify(first, false);
    AddHidDeviceForTests(Gamepad(third, u"Three"));
    Notify(third, true);
    ASSERT_EQ(devices.size(), 3u);
    EXPECT_EQ(devices[2]->GetNumber(), 2);
    EXPECT_EQ(devices[2]->GetState()->xinputUserIndex, 1u);
}

TEST_F(HidJoysticksTest, OnlyGameControllersAreOpenedAtStartUp)
{
    FakeHidDevice keyboard = Gamepad(kKeyboardPath, u"Keys");
    keyboard.usage = 0x06;
    AddHidDeviceForTests(keyboard);
    FakeHidDevice wheel = Gamepad(kSecondPadPath, u"Wheel");
    wheel.usagePage = 0x02;
    wheel.usage = 0xBA;
    AddHidDeviceForTests(wheel);
    Start();
    ASSERT_EQ(Backend().GetDevices().size(), 1u);
    EXPECT_EQ(Names(), std::vector<std::string>{"Wheel"});
}

TEST_F(HidJoysticksTest, ReportsOfTheWrongLengthAreRefusedWithoutTouchingTheState)
{
    FakeHidDevice pad = Gamepad(kPadPath, u"Pad");
    AddHidDeviceForTests(pad);
    Start();
    Frame(kPadPath, {{0, 255}}, {5});
    HidJoystickDevice& device = *Backend().GetDevices()[0];
    std::vector<char> report = MakeHidReportForTests(kPadPath, {{0, 0}}, {});
    LogCapture log;
    // A short report as the device file delivers it is not parsed at all.
    PushHidReportForTests(kPadPath, std::vector<char>(report.begin(), report.end() - 1));
    Frame();
    EXPECT_EQ(log.Count(), 0u);
    EXPECT_FLOAT_EQ(Axis(0, 0), 1.0f);
    // Handed to the parser it is refused by length.
    EXPECT_FALSE(device.ParseReport(report.data(), ULONG(report.size() - 1)));
    EXPECT_TRUE(log.Contains("<RI.Hid> Failed to get report data (0xc0110003)."));
    EXPECT_TRUE(device.ParseReport(report.data(), ULONG(report.size())));
}

TEST_F(HidJoysticksTest, ADeviceWhoseReportLengthCannotHoldItsControlsIsRefusedReportByReport)
{
    FakeHidDevice pad = Gamepad(kPadPath, u"Pad");
    pad.reportLength = 2; // caps that say less than the controls need
    AddHidDeviceForTests(pad);
    Start();
    LogCapture log;
    PushHidReportForTests(kPadPath, std::vector<char>(2, char(0xFF)));
    Frame();
    EXPECT_TRUE(log.Contains("<RI.Hid> Failed to get report data (0xc0110003)."));
    EXPECT_FLOAT_EQ(Axis(0, 0), 0.0f);
}

TEST_F(HidJoysticksTest, LosingFocusLetsGoOfAPadAndAButtonStillHeldPressesAgainAfterwards)
{
    AddHidDeviceForTests(Gamepad(kPadPath, u"Pad"));
    Start();
    // X right, the hat up, button 0 held.
    Frame(kPadPath, {{0, 255}, {1, 128}, {2, 128}, {3, 128}, {4, 0}}, {5});
    ASSERT_TRUE(Held("joystick 1 button 0"));
    ASSERT_FLOAT_EQ(Axis(0, 0), 1.0f);
    ASSERT_FLOAT_EQ(Axis(0, 5), 1.0f);

    DeactivateInput();
    m_Manager->ClearFrameState();
    EXPECT_FALSE(Held("joystick 1 button 0"));
    EXPECT_FALSE(Held("joystick button 0"));
    EXPECT_FLOAT_EQ(Axis(0, 0), 0.0f);
    EXPECT_FLOAT_EQ(Axis(0, 5), 0.0f);

    // Back in focus, the same report is news again: the device forgot what
    // it had seen, so the held button and the hat come back.
    ActivateInput();
    Frame(kPadPath, {{0, 255}, {1, 128}, {2, 128}, {3, 128}, {4, 0}}, {5});
    EXPECT_TRUE(m_Manager->GetKeyDown(StringToKeyCode("joystick 1 button 0")));
    EXPECT_FLOAT_EQ(Axis(0, 0), 1.0f);
    EXPECT_FLOAT_EQ(Axis(0, 5), 1.0f);
}

TEST_F(HidJoysticksTest, ValuesOfControlsThatAreNotUsedAreSkippedInEveryReport)
{
    // X, two sliders and a third one too many, a usage no axis takes, a hat
    // with a null state (nine values), then two buttons.
    FakeHidDevice stick;
    stick.path = kPadPath;
    stick.product = u"Stick";
    stick.values = {HidValueCaps(0x30, 0, 0, 255, 8), HidValueCaps(0x36, 1, 0, 255, 8),
                    HidValueCaps(0x36, 2, 0, 255, 8), HidValueCaps(0x36, 3, 0, 255, 8),
                    HidValueCaps(0x40, 4, 0, 255, 8), HidValueCaps(0x39, 5, 0, 8, 4)};
    stick.buttons = {HidButtonCaps(6, 7)};
    AddHidDeviceForTests(stick);
    Start();
    LogCapture log;
    Frame(kPadPath, {{0, 255}, {1, 0}, {2, 255}, {3, 255}, {4, 255}, {5, 2}}, {7});
    EXPECT_EQ(log.Count(), 0u);
    EXPECT_FLOAT_EQ(Axis(0, 0), 1.0f);
    EXPECT_FLOAT_EQ(Axis(0, 1), -1.0f);
    EXPECT_FLOAT_EQ(Axis(0, 2), 1.0f);
    for (int axis = 3; axis < 28; ++axis)
        EXPECT_FLOAT_EQ(Axis(0, axis), 0.0f) << axis;
    EXPECT_TRUE(Held("joystick 1 button 1"));
    EXPECT_FALSE(Held("joystick 1 button 0"));
}

// An Xbox 360 pad as the kernel's xpad driver reports it, recorded with
// evemu (its times shortened): A and the stick full right, then the right
// trigger and the pad up and right, then all let go.
const char kRecordedPad[] = "N: Microsoft X-Box 360 pad\n"
                            "I: 0003 045e 028e 0114\n"
                            "B: 01 00 00 00 00 00 00 00 00\n"
                            "B: 01 00 00 00 00 00 00 00 00\n"
                            "B: 01 00 00 00 00 00 00 00 00\n"
                            "B: 01 00 00 00 00 00 00 00 00\n"
                            "B: 01 00 00 00 00 00 00 db 7c\n"
                            "A: 00 -32768 32767 16 128 0\n"
                            "A: 01 -32768 32767 16 128 0\n"
                            "A: 02 0 255 0 0 0\n"
                            "A: 03 -32768 32767 16 128 0\n"
                            "A: 04 -32768 32767 16 128 0\n"
                            "A: 05 0 255 0 0 0\n"
                            "A: 10 -1 1 0 0 0\n"
                            "A: 11 -1 1 0 0 0\n"
                            "E: 0.010000 0001 0130 0001\n"
                            "E: 0.010000 0003 0000 32767\n"
                            "E: 0.010000 0000 0000 0000\n"
                            "E: 0.030000 0003 0005 255\n"
                            "E: 0.030000 0003 0010 1\n"
                            "E: 0.030000 0003 0011 -1\n"
                            "E: 0.030000 0000 0000 0000\n"
                            "E: 0.050000 0001 0130 0000\n"
                            "E: 0.050000 0003 0000 0\n"
                            "E: 0.050000 0003 0005 0\n"
                            "E: 0.050000 0003 0010 0\n"
                            "E: 0.050000 0003 0011 0\n"
                            "E: 0.050000 0000 0000 0000\n";

// The recorded pad through the whole way: evdev events, the HID reports
// the back-end parses and the XInput state its triggers come from, to the
// input manager; its end unplugs it.
TEST_F(HidJoysticksTest, ARecordedEvdevPadReachesTheInputManagerUntilItIsUnplugged)
{
    char pattern[] = "/tmp/qpad-XXXXXX";
    const std::string folder = mkdtemp(pattern);
    const std::string recording = folder + "/pad.evemu";
    std::ofstream(recording) << kRecordedPad;
    setenv("QUELT_JOYSTICK_RECORDING", recording.c_str(), 1);
    Start();
    unsetenv("QUELT_JOYSTICK_RECORDING");
    ASSERT_EQ(Backend().GetDevices().size(), 1u);
    EXPECT_EQ(Names(), std::vector<std::string>{"Microsoft X-Box 360 pad"});
    EXPECT_EQ(Backend().GetDevices()[0]->GetState()->xinput, 1u) << "a Microsoft pad reads its triggers by XInput";

    // The recording's clock, stepped by the test: each step plays what is
    // due, then one frame reads it. The first frame's read starts it.
    LogCapture log;
    auto step = [&](double seconds)
    {
        SetGameControllerTimeForTests(seconds);
        PumpGameControllers();
        Frame();
    };
    step(0.0);
    EXPECT_FALSE(Held("joystick button 0"));
    step(0.01);
    EXPECT_TRUE(Held("joystick button 0"));
    EXPECT_TRUE(Held("joystick 1 button 0"));
    EXPECT_FLOAT_EQ(Axis(0, 0), 1.0f);
    EXPECT_FLOAT_EQ(Axis(0, 9), 0.0f);
    step(0.03);
    // Rz (axis 5) from the report, the right trigger (axis 9) from XInput,
    // the hat (axes 6 and 7) up and right.
    EXPECT_TRUE(Held("joystick button 0"));
    EXPECT_FLOAT_EQ(Axis(0, 5), 1.0f);
    EXPECT_FLOAT_EQ(Axis(0, 9), 1.0f);
    EXPECT_FLOAT_EQ(Axis(0, 6), kDiagonal);
    EXPECT_FLOAT_EQ(Axis(0, 7), kDiagonal);
    step(0.05);
    EXPECT_FALSE(Held("joystick button 0"));
    // The stick's rest is the middle of 0..65535: 1/65535 off 0.
    EXPECT_NEAR(Axis(0, 0), 0.0f, 1e-4f);
    EXPECT_FLOAT_EQ(Axis(0, 6), 0.0f);
    EXPECT_FLOAT_EQ(Axis(0, 9), 0.0f);
    EXPECT_FALSE(log.Contains("Joystick disconnected"));
    // Its last report read, the pad goes.
    step(0.06);
    step(0.07);
    EXPECT_TRUE(log.Contains("Joystick disconnected (\"Microsoft X-Box 360 pad\")."));
    SetGameControllerTimeForTests(-1.0);
    std::filesystem::remove_all(folder);
}
