/*
 * Checks the HID device table and the evdev controller mapping by driving them as a reader would:
 * through preparsed data, reports and overlapped reads. The fixture parses a recorded pad, Open
 * puts its HID description in the table, and Data turns a report back into values keyed by data
 * index. The later tests build devices by hand, feed broken recordings to the parser, and play a
 * recording named by an environment variable through raw input until it is unplugged. The device
 * table is global, so tests that use it reset it before and after.
 */
#include "Compat/Win32/Win32GameControllers.h"

#include "Compat/Win32/Win32Error.h"

#include <linux/input-event-codes.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace
{
// Reads the whole file as it stands; a file that can not be opened gives an empty string rather
// than an error.
std::string Fixture(const char* name)
{
    std::ifstream file(std::string(QUELT_SOURCE_DIR) + "/Tests/Fixtures/Joystick/" + name);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// A recorded Xbox 360 pad, fed frame by frame through the HID table as the
// input back-end reads it: its caps, then each report's data.
class GameControllerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ResetHidDevicesForTests();
        std::string error;
        // A fatal failure here keeps the test body from running, so the tests may take m_Info and
        // m_Events as filled.
        ASSERT_TRUE(ParseEvemuRecording(Fixture("Xbox360Pad.evemu"), m_Info, m_Events, error)) << error;
    }
    void TearDown() override
    {
        // Both members stay null in a test that never calls Open. A refused open leaves -1 in
        // m_File, which CloseHidDeviceHandle turns down because it is not in the handle table.
        if (m_Preparsed != nullptr)
            HidD_FreePreparsedData(m_Preparsed);
        if (m_File != nullptr)
            CloseHidDeviceHandle(m_File);
        ResetHidDevicesForTests();
    }
    // The controller in the table, opened as the back-end opens it.
    void Open(const EvdevGameController& pad)
    {
        // The device has to be in the table first, since OpenHidDeviceFile finds it by its path.
        AddHidDeviceForTests(pad.GetHidDevice());
        m_File = OpenHidDeviceFile(pad.GetHidDevice().path.c_str(), FILE_FLAG_OVERLAPPED);
        ASSERT_TRUE(IsHidDeviceHandle(m_File));
        ASSERT_TRUE(HidD_GetPreparsedData(m_File, &m_Preparsed));
    }
    // Data index -> raw value (buttons: 1 when on) of one report.
    std::map<WORD, uint32_t> Data(const std::vector<char>& report)
    {
        // 64 entries are plenty for this pad: 7 values and 11 buttons make at most 18.
        HIDP_DATA list[64];
        ULONG length = 64;
        EXPECT_EQ(HidP_GetData(HidP_Input, list, &length, m_Preparsed, report.data(), ULONG(report.size())),
                  HIDP_STATUS_SUCCESS);
        // The parser lists every value but only the buttons that are on, so a released button has
        // no key here and the tests ask count() instead of comparing with 0. Indexes 0 to 6 are
        // the pad's values, and from 7 on they are buttons, which use the On member of the union.
        std::map<WORD, uint32_t> values;
        for (ULONG i = 0; i < length; ++i)
            values[list[i].DataIndex] = list[i].DataIndex >= 7 ? uint32_t(list[i].On) : list[i].RawValue;
        return values;
    }

    EvdevDeviceInfo m_Info;
    std::vector<EvdevEvent> m_Events;
    HANDLE m_File = nullptr;
    PHIDP_PREPARSED_DATA m_Preparsed = nullptr;
};

// The axis value the back-end makes of a raw value with a logical range of
// 0 to max.
float AxisOf(uint32_t raw, uint32_t max)
{
    // Maps 0 to -1 and max to 1. The signed 64-bit step matters below the middle, where 2 * raw -
    // max is negative and would wrap in uint32_t. The middle is not quite 0: 32768 of 65535 gives
    // 1/65535.
    return float(2 * int64_t(raw) - int64_t(max)) / float(max);
}
} // namespace

TEST_F(GameControllerTest, ARecordedPadIsAHidGamepadWithItsAxesHatAndButtons)
{
    EXPECT_EQ(m_Info.name, "Microsoft X-Box 360 pad");
    EXPECT_EQ(m_Info.vendor, 0x045e);
    EXPECT_EQ(m_Info.product, 0x028e);
    // The keys come in ascending code order, with the codes the pad lacks left out. These eleven
    // become data indexes 7 to 17 below.
    EXPECT_EQ(m_Info.keys, (std::vector<uint16_t>{BTN_SOUTH, BTN_EAST, BTN_NORTH, BTN_WEST, BTN_TL, BTN_TR, BTN_SELECT,
                                                  BTN_START, BTN_MODE, BTN_THUMBL, BTN_THUMBR}));
    EvdevGameController pad("event7", m_Info);
    ASSERT_TRUE(pad.IsGameController());
    EXPECT_TRUE(pad.IsXInput()) << "a Microsoft gamepad";
    const FakeHidDevice& hid = pad.GetHidDevice();
    EXPECT_EQ(hid.usagePage, 0x01);
    EXPECT_EQ(hid.usage, 0x05);
    EXPECT_EQ(hid.product, u"Microsoft X-Box 360 pad");
    // The IDs stand in the path as upper-case hex, and "IG_" is the mark by which Windows programs
    // tell an XInput device from other HID devices.
    EXPECT_NE(hid.path.find(u"VID_045E&PID_028E&IG_00"), std::u16string::npos);
    EXPECT_NE(hid.path.find(u"event7"), std::u16string::npos);

    Open(pad);
    HIDP_CAPS caps = {};
    ASSERT_EQ(HidP_GetCaps(m_Preparsed, &caps), HIDP_STATUS_SUCCESS);
    EXPECT_EQ(caps.NumberInputValueCaps, 7);
    EXPECT_EQ(caps.NumberInputButtonCaps, 1);
    HIDP_VALUE_CAPS values[7];
    WORD count = 7;
    ASSERT_EQ(HidP_GetValueCaps(HidP_Input, values, &count, m_Preparsed), HIDP_STATUS_SUCCESS);
    // Usages of the generic desktop page: X, Y, Z, Rx, Ry, Rz and the hat. The hat's directions
    // are 0 to 7, so the 8 it reports at rest lies outside its logical range.
    const struct
    {
        WORD usage;
        LONG max;
    } expected[] = {{0x30, 65535}, {0x31, 65535}, {0x32, 255}, {0x33, 65535}, {0x34, 65535}, {0x35, 255}, {0x39, 7}};
    for (WORD i = 0; i < 7; ++i)
    {
        SCOPED_TRACE(i);
        EXPECT_EQ(values[i].UsagePage, 0x01);
        EXPECT_EQ(values[i].NotRange.Usage, expected[i].usage);
        // Data indexes follow the order of the value caps without gaps, which Data relies on to
        // tell values from buttons.
        EXPECT_EQ(values[i].NotRange.DataIndex, i);
        EXPECT_EQ(values[i].LogicalMin, 0);
        EXPECT_EQ(values[i].LogicalMax, expected[i].max);
    }
    HIDP_BUTTON_CAPS buttons[1];
    // The count is both capacity and result; it still holds 7 from the value caps, while this
    // array has room for one.
    count = 1;
    ASSERT_EQ(HidP_GetButtonCaps(HidP_Input, buttons, &count, m_Preparsed), HIDP_STATUS_SUCCESS);
    EXPECT_EQ(buttons[0].UsagePage, 0x09);
    // One range covers all eleven buttons: 17 - 7 + 1 = 11, directly after the seven values.
    EXPECT_EQ(buttons[0].Range.DataIndexMin, 7);
    EXPECT_EQ(buttons[0].Range.DataIndexMax, 17);
}

TEST_F(GameControllerTest, TheRecordedSequenceReachesTheReportsAndXInputFrameByFrame)
{
    EvdevGameController pad("event7", m_Info);
    Open(pad);
    std::vector<std::vector<char>> reports;
    std::vector<EvdevPadState> pads;
    for (const EvdevEvent& event : m_Events)
    {
        std::vector<char> report;
        // Apply gives true only for an event that completes a report. The pad state is copied at
        // that moment because later events go into the same pad.
        if (pad.Apply(event, report))
        {
            reports.push_back(report);
            pads.push_back(pad.GetPadState());
        }
    }
    // Three frames change something; the last, empty one does not.
    ASSERT_EQ(reports.size(), 3u);

    // A (button 0, data index 7) and the stick full right: X at its top.
    std::map<WORD, uint32_t> data = Data(reports[0]);
    // The report's axes start at 0, so a signed position is shifted by 32768: 32767 becomes 65535
    // and the resting 0 becomes 32768. The XInput state keeps the signed number, as thumbLX shows.
    EXPECT_EQ(data[0], 65535u);
    EXPECT_FLOAT_EQ(AxisOf(data[0], 65535), 1.0f);
    EXPECT_EQ(data[1], 32768u) << "Y rests at 0, the middle of its range";
    EXPECT_EQ(data[5], 0u) << "the right trigger is up";
    EXPECT_EQ(data[6], 8u) << "no hat direction";
    EXPECT_EQ(data.count(7), 1u) << "button 0 is on";
    EXPECT_EQ(data.count(8), 0u);
    EXPECT_EQ(pads[0].buttons, 0x1000) << "XInput's A";
    EXPECT_EQ(pads[0].thumbLX, 32767);

    // The right trigger pulled, the hat up and right (1), A still held.
    data = Data(reports[1]);
    EXPECT_EQ(data[5], 255u);
    EXPECT_FLOAT_EQ(AxisOf(data[5], 255), 1.0f);
    // Hat directions count clockwise from up in steps of 45 degrees, so 1 is up and right
    // together. XInput has a bit for each direction instead, and sets two.
    EXPECT_EQ(data[6], 1u);
    EXPECT_EQ(data.count(7), 1u);
    EXPECT_EQ(pads[1].rightTrigger, 255);
    EXPECT_EQ(pads[1].buttons, 0x1000 | 0x0001 | 0x0008) << "A, pad up and right";

    // All let go.
    data = Data(reports[2]);
    EXPECT_EQ(data[0], 32768u);
    EXPECT_EQ(data[5], 0u);
    EXPECT_EQ(data[6], 8u);
    EXPECT_EQ(data.count(7), 0u);
    EXPECT_EQ(pads[2].buttons, 0);
    EXPECT_EQ(pads[2].rightTrigger, 0);
}

// The kernel dropped events: the frame in which it says so is lost whole,
// before and after the notice, and the next frame counts again.
TEST_F(GameControllerTest, ADroppedFrameIsLostWhole)
{
    EvdevGameController pad("event7", m_Info);
    Open(pad);
    // Two frames, each closed by a SYN_REPORT. The first has a key before the drop notice and an
    // axis after it, so both sides of the notice are covered.
    const EvdevEvent events[] = {
        {0.0, EV_KEY, BTN_SOUTH, 1},  {0.0, EV_SYN, SYN_DROPPED, 0}, {0.0, EV_ABS, ABS_X, 32767},
        {0.0, EV_SYN, SYN_REPORT, 0}, {0.1, EV_KEY, BTN_EAST, 1},    {0.1, EV_SYN, SYN_REPORT, 0},
    };
    std::vector<std::vector<char>> reports;
    for (const EvdevEvent& event : events)
    {
        std::vector<char> report;
        if (pad.Apply(event, report))
            reports.push_back(report);
    }
    // The SYN_REPORT that closes the dropped frame makes no report; only the second frame does.
    ASSERT_EQ(reports.size(), 1u);
    std::map<WORD, uint32_t> data = Data(reports[0]);
    EXPECT_EQ(data.count(7), 0u) << "the dropped frame's A";
    EXPECT_EQ(data[0], 32768u) << "the dropped frame's stick";
    EXPECT_EQ(data.count(8), 1u) << "B of the next frame";
}

TEST(GameControllerMapping, AxesWiderThan16BitsAndDevicesWithoutControllerParts)
{
    EvdevDeviceInfo wheel;
    wheel.name = "Wheel";
    // X spans 2000000 steps, more than 16 bits hold, while the throttle's 1023 fits and keeps its
    // own maximum. ABS_Y runs from 5 to 5, a range with nothing to scale.
    wheel.axes = {{ABS_X, -1000000, 1000000}, {ABS_THROTTLE, 0, 1023}, {ABS_MISC, 0, 1}, {ABS_Y, 5, 5}};
    wheel.keys = {BTN_TRIGGER, KEY_A};
    EvdevGameController pad("event3", wheel);
    ASSERT_TRUE(pad.IsGameController());
    EXPECT_FALSE(pad.IsXInput());
    const FakeHidDevice& hid = pad.GetHidDevice();
    EXPECT_EQ(hid.usage, 0x04) << "a joystick: no gamepad buttons";
    // X scaled into 16 bits, the throttle as a slider; the unknown axis and
    // the one without a range are left out; the keyboard key is no button.
    ASSERT_EQ(hid.values.size(), 2u);
    EXPECT_EQ(hid.values[0].NotRange.Usage, 0x30);
    EXPECT_EQ(hid.values[0].LogicalMax, 65535);
    EXPECT_EQ(hid.values[1].NotRange.Usage, 0x36);
    EXPECT_EQ(hid.values[1].LogicalMax, 1023);
    ASSERT_EQ(hid.buttons.size(), 1u);
    // Equal first and last indexes mean one button, BTN_TRIGGER.
    EXPECT_EQ(hid.buttons[0].Range.DataIndexMax - hid.buttons[0].Range.DataIndexMin, 0);

    EvdevDeviceInfo keyboard;
    keyboard.name = "Keyboard";
    keyboard.keys = {KEY_A, KEY_B};
    EXPECT_FALSE(EvdevGameController("event1", keyboard).IsGameController());
}

TEST(GameControllerRecording, MalformedRecordingsAreRefusedWithTheirReason)
{
    const std::string head = "N: Pad\nI: 0003 045e 028e 0114\n";
    const struct
    {
        const char* name;
        std::string text;
        // Only a part of the message is compared. The limits are hex where evemu writes hex: 0300
        // is one past KEY_MAX (0x2ff), 40 one past ABS_MAX (0x3f), and the mask byte 100 is 256.
        const char* reason;
    } cases[] = {
        {"no name", "I: 0003 045e 028e 0114\nE: 0.1 0001 0130 1\n", "names no device"},
        {"a cut event", head + "E: 0.1 0001\n", "line 3: an event needs"},
        {"a value past 32 bits", head + "E: 0.1 0003 0000 99999999999\n", "line 3: an event needs"},
        {"a negative time", head + "E: -1 0003 0000 0\n", "line 3: an event needs"},
        {"a NaN time", head + "E: nan 0003 0000 0\n", "line 3: an event needs"},
        {"a code past KEY_MAX", head + "E: 0.1 0001 0300 1\n", "line 3: an event needs"},
        {"an axis past ABS_MAX", head + "A: 40 0 1 0 0 0\n", "line 3: an axis needs"},
        {"an axis upside down", head + "A: 00 10 -10 0 0 0\n", "line 3: an axis needs"},
        {"a short id", "N: Pad\nI: 0003 045e\n", "line 2: an id needs"},
        {"a mask byte past 255", head + "B: 01 100\n", "line 3: a mask byte"},
        {"not evemu at all", "hello\n", "line 1: not an evemu line"},
        {"too large", std::string(16u * 1024 * 1024 + 1, '#'), "larger than 16 MB"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        EvdevDeviceInfo info;
        std::vector<EvdevEvent> events;
        std::string error;
        EXPECT_FALSE(ParseEvemuRecording(c.text, info, events, error));
        EXPECT_NE(error.find(c.reason), std::string::npos) << error;
    }
}

// The test hook: of the recordings named, the missing and the malformed
// ones are refused with their reason; the good one is a device from the
// start whose events play from its first read, unplugged after the last.
TEST(GameControllerRecording, TheNamedRecordingIsAControllerUntilItsLastEvent)
{
    ResetHidDevicesForTests();
    // mkdtemp writes the final name into this array, so it can not be a string literal.
    char pattern[] = "/tmp/qgc-XXXXXX";
    const std::string folder = mkdtemp(pattern);
    const std::string bad = folder + "/bad.evemu", good = folder + "/good.evemu";
    // The stream is a temporary that closes at the end of the statement, so the text is on disk
    // before the recording is looked for.
    std::ofstream(bad) << "N: Pad\nE: 0.0 0001\n";
    // The B lines list the key mask, eight bytes each. BTN_SOUTH is 0x130 = 304, which is bit 0 of
    // byte 38: the seventh byte of the fifth line, the only one set.
    std::ofstream(good) << "N: Quick Pad\nI: 0003 1234 5678 0001\nB: 01 00 00 00 00 00 00 00 00\n"
                           "B: 01 00 00 00 00 00 00 00 00\nB: 01 00 00 00 00 00 00 00 00\n"
                           "B: 01 00 00 00 00 00 00 00 00\nB: 01 00 00 00 00 00 00 01 00\n"
                           "A: 00 -100 100 0 0 0\nE: 0.000000 0001 0130 0001\nE: 0.000000 0000 0000 0000\n"
                           "E: 0.050000 0001 0130 0000\nE: 0.050000 0000 0000 0000\n";
    // Has to be set before the first device list call, because that call starts the controller
    // sources.
    setenv("QUELT_JOYSTICK_RECORDING", (folder + "/missing.evemu:" + bad + ":" + good).c_str(), 1);
    testing::internal::CaptureStderr();
    UINT count = 0;
    ASSERT_EQ(GetRawInputDeviceList(nullptr, &count, sizeof(RAWINPUTDEVICELIST)), 0u);
    const std::string refused = testing::internal::GetCapturedStderr();
    // Taken back at once so that later tests in this process do not start the recording again.
    unsetenv("QUELT_JOYSTICK_RECORDING");
    EXPECT_NE(refused.find("missing.evemu is not used: it can not be read"), std::string::npos) << refused;
    EXPECT_NE(refused.find("bad.evemu is not used: line 2: an event needs"), std::string::npos) << refused;
    ASSERT_EQ(count, 1u);

    RAWINPUTDEVICELIST list[1];
    ASSERT_EQ(GetRawInputDeviceList(list, &count, sizeof(RAWINPUTDEVICELIST)), 1u);
    char16_t path[512];
    UINT size = 512;
    ASSERT_GT(GetRawInputDeviceInfoW(list[0].hDevice, RIDI_DEVICENAME, path, &size), 0u);
    HANDLE file = OpenHidDeviceFile(path, FILE_FLAG_OVERLAPPED);
    ASSERT_TRUE(IsHidDeviceHandle(file));
    char report[64];
    OVERLAPPED overlapped = {};
    DWORD read = 0;
    // Nothing plays before the first read, whatever the time.
    SetGameControllerTimeForTests(1.0);
    PumpGameControllers();
    // ReadFile alone does not count as a read for the recording; GetOverlappedResult reports it,
    // first in the loop below.
    EXPECT_FALSE(ReadFile(file, report, sizeof(report), &read, &overlapped));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_IO_PENDING));
    EXPECT_EQ(GetQueuedHidReportCount(path), 0u);
    std::vector<uint32_t> reads;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    bool unplugged = false;
    // The deadline ends the loop if the unplug never comes; the check after it then fails instead
    // of the test hanging.
    while (!unplugged && std::chrono::steady_clock::now() < until)
    {
        DWORD transferred = 0;
        if (GetOverlappedResult(file, &overlapped, &transferred, FALSE))
        {
            // The cast keeps a byte above 127 from being sign-extended.
            reads.push_back(uint32_t(static_cast<unsigned char>(report[transferred - 1])));
            // The finished read has left the handle free, so the same buffer and OVERLAPPED can be
            // used for the next one.
            overlapped = {};
            ReadFile(file, report, sizeof(report), &read, &overlapped);
        }
        else
            unplugged = GetLastError() == DWORD(ERROR_HID_DEVICE_NOT_CONNECTED);
        PumpGameControllers();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    EXPECT_TRUE(unplugged);
    // The button's bit is the report's last: pressed, then let go.
    EXPECT_EQ(reads, (std::vector<uint32_t>{1, 0}));
    CloseHidDeviceHandle(file);
    ResetHidDevicesForTests();
    std::filesystem::remove_all(folder);
}
