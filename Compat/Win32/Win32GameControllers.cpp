/*
 * Turns evdev events, from real devices or evemu recordings, into HID input reports and
 * XInput-style pad states. Starting the sources binds them to the calling thread and fills one
 * shared list; pumping, read notes and pad queries from other threads then do nothing. Each pump
 * feeds due or waiting events to a controller object, which buffers them until the end of a frame
 * and builds a report only if something changed; that report goes to the HID table under the
 * device's path. Recordings and real devices exclude each other: with a recording named, no udev
 * monitor is opened.
 */
#include "Compat/Win32/Win32GameControllers.h"

#include <linux/input-event-codes.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <thread>

namespace
{
// 16u << 20 is 16777216 bytes. The limit is checked against the file's size before it is read and
// again on the text in the parser, which can be called without a file.
constexpr size_t kMaxRecordingBytes = 16u << 20;
constexpr size_t kMaxRecordedEvents = 1000000;

std::u16string Utf16(const std::string& text)
{
    // Device names and ids: ASCII as the kernel gives them; others become '?'.
    std::u16string out;
    for (unsigned char c : text)
        out.push_back(c < 0x80 ? char16_t(c) : u'?');
    return out;
}

bool IsControllerKey(uint16_t code)
{
    // The first range spans the joystick and gamepad blocks of key codes, 0x120 to 0x13e. Keyboard
    // keys, mouse buttons and the digitizer's tool buttons lie outside both ranges, so they do not
    // make a device a controller.
    return (code >= BTN_JOYSTICK && code <= BTN_THUMBR) || (code >= BTN_TRIGGER_HAPPY && code <= BTN_TRIGGER_HAPPY40);
}

// The HID usage of an axis on the generic desktop page; 0 for none.
uint16_t AxisUsage(uint16_t code)
{
    switch (code)
    {
    case ABS_X:
    case ABS_Y:
    case ABS_Z:
    case ABS_RX:
    case ABS_RY:
    case ABS_RZ:
        // ABS_X to ABS_RZ are 0 to 5 and the usages X to Rz are 0x30 to 0x35 in the same order, so
        // ABS_RY (4) gives 0x34.
        return uint16_t(0x30 + code);
    case ABS_THROTTLE:
    case ABS_GAS:
    case ABS_BRAKE:
        return 0x36; // slider
    case ABS_RUDDER:
        return 0x37; // dial
    case ABS_WHEEL:
        return 0x38;
    default:
        // The constructor makes no plain value control for usage 0. Hat axes land here as well and
        // get their own branch there.
        return 0;
    }
}

// The hat switch's value of a pair of hat axes (y up is -1 on evdev):
// 0 up, clockwise to 7 up-left; 8 for none.
uint32_t HatValue(int32_t x, int32_t y)
{
    // Only the sign counts, so hats that report more than -1 to 1 work too, and both indexes into
    // the table stay within 0 to 2. For example x 1, y -1 reads table[0][2], which is 1, up-right.
    x = x < 0 ? -1 : (x > 0 ? 1 : 0);
    y = y < 0 ? -1 : (y > 0 ? 1 : 0);
    static const uint32_t table[3][3] = {
        {7, 0, 1}, // y -1: up-left, up, up-right
        {6, 8, 2}, // y 0
        {5, 4, 3}, // y +1
    };
    return table[y + 1][x + 1];
}

int16_t Thumb(int32_t value, int32_t minimum, int32_t maximum, bool flip)
{
    // An empty range has no middle and would divide by zero below; the stick then counts as
    // centred.
    if (maximum <= minimum)
        return 0;
    // Maps the range to -1..1. With -32768..32767 a value of 0 gives about 0.000015, which the
    // cast truncates to 0. Scaling by 32767 keeps both ends symmetrical, so flipping the lowest
    // value can not overflow 16 bits.
    const double unit = (2.0 * (double(value) - minimum) / (double(maximum) - minimum)) - 1.0;
    const double v = std::clamp(flip ? -unit : unit, -1.0, 1.0) * 32767.0;
    return int16_t(v);
}
} // namespace

EvdevGameController::EvdevGameController(const std::string& id, const EvdevDeviceInfo& info)
    : m_Axes(ABS_MAX + 1, 0), m_Keys(KEY_MAX + 1, 0), m_Ranges(info.axes)
{
    bool gamepad = false;
    for (uint16_t key : info.keys)
    {
        // Codes above KEY_MAX must not get into m_Buttons, because MakeReport indexes m_Keys with
        // them unchecked. The recording's parser can hand over any code its mask bytes spell.
        if (key > KEY_MAX || !IsControllerKey(key))
            continue;
        m_Buttons.push_back(key);
        gamepad = gamepad || (key >= BTN_GAMEPAD && key <= BTN_THUMBR);
    }
    // Button numbers follow from the position in this list, so it must be ascending and free of
    // duplicates whatever order the caller used.
    std::sort(m_Buttons.begin(), m_Buttons.end());
    m_Buttons.erase(std::unique(m_Buttons.begin(), m_Buttons.end()), m_Buttons.end());
    bool hasStick = false;
    std::vector<EvdevDeviceInfo::Axis> axes = info.axes;
    // Ascending codes also put the plain axes before the hats, since ABS_HAT0X (0x10) lies above
    // every code AxisUsage knows. Data indexes follow from this order.
    std::sort(axes.begin(), axes.end(), [](const auto& a, const auto& b) { return a.code < b.code; });
    for (const EvdevDeviceInfo::Axis& axis : axes)
    {
        // A constant or inverted range can not be scaled, and std::clamp needs its lower bound not
        // above its upper one. Such an axis gets no value control.
        if (axis.code > ABS_MAX || axis.maximum <= axis.minimum)
            continue;
        // The axis rests at its minimum until an event moves it, as evdev
        // reports it before the first event (clamped into its range).
        m_Axes[axis.code] = std::clamp(0, axis.minimum, axis.maximum);
        // Computed in 64 bits because a range from INT32_MIN to INT32_MAX has a span of
        // 4294967295, which overflows int32_t. The stored span is capped at INT32_MAX.
        const int64_t span64 = int64_t(axis.maximum) - axis.minimum;
        const int32_t span = int32_t(std::min<int64_t>(span64, INT32_MAX));
        if (AxisUsage(axis.code) != 0)
        {
            // A 0..255 axis keeps 255 as its logical maximum; anything wider than 16 bits reports
            // 0..65535, and RawValue scales to match.
            m_Values.push_back({axis.code, false, axis.minimum, span, uint32_t(std::min<int64_t>(span64, 0xFFFF))});
            hasStick = hasStick || axis.code == ABS_X || axis.code == ABS_Y;
        }
        else if (axis.code >= ABS_HAT0X && axis.code <= ABS_HAT3Y && (axis.code - ABS_HAT0X) % 2 == 0)
            m_Values.push_back({axis.code, true, 0, 0, 7});
    }
    // Any controller button is enough, else an X or Y axis. A device with only, say, a throttle
    // axis is turned down by the callers.
    m_IsController = !m_Buttons.empty() || hasStick;
    m_IsXInput = info.vendor == 0x045e && gamepad;

    char tag[64];
    std::snprintf(tag, sizeof(tag), "VID_%04X&PID_%04X%s", unsigned(info.vendor), unsigned(info.product),
                  m_IsXInput ? "&IG_00" : "");
    // The path is the key under which reports, reads and connection changes find the device, so it
    // must be unique per id and the same when the device returns. Vendor 0x1234, product 0x0001
    // and id "event5" give a part reading VID_1234&PID_0001#evdev-event5.
    m_Hid.path = u"\\\\?\\HID#" + Utf16(tag) + u"#evdev-" + Utf16(id) + u"#{4d1e55b2-f16f-11cf-88cb-001111000030}";
    m_Hid.usagePage = 0x01;
    m_Hid.usage = gamepad ? 0x05 : 0x04;
    m_Hid.product = Utf16(info.name);
    // Data indexes are handed out without gaps, first to the values and then to the buttons. With
    // four axes and one hat the values take 0 to 4 and the first button is 5; MakeReport counts
    // the same way, so both must change together.
    WORD index = 0;
    for (const Value& value : m_Values)
    {
        HIDP_VALUE_CAPS caps = {};
        caps.UsagePage = 0x01;
        caps.BitSize = value.hat ? 4 : 16;
        caps.LogicalMin = 0;
        caps.LogicalMax = LONG(value.logicalMax);
        caps.NotRange.Usage = value.hat ? 0x39 : AxisUsage(value.code);
        caps.NotRange.DataIndex = index++;
        m_Hid.values.push_back(caps);
    }
    if (!m_Buttons.empty())
    {
        HIDP_BUTTON_CAPS caps = {};
        caps.UsagePage = 0x09;
        // One range covers all buttons: button usages start at 1 while data indexes go on from the
        // last value. Ten buttons after five values are usages 1 to 10 at data indexes 5 to 14.
        caps.IsRange = TRUE;
        caps.Range.UsageMin = 1;
        caps.Range.UsageMax = WORD(m_Buttons.size());
        caps.Range.DataIndexMin = index;
        caps.Range.DataIndexMax = WORD(index + m_Buttons.size() - 1);
        m_Hid.buttons.push_back(caps);
    }
}

int32_t EvdevGameController::AxisValue(uint16_t code) const
{
    // Codes out of range read as 0, which for a hat axis means centred.
    return code <= ABS_MAX ? m_Axes[code] : 0;
}

uint32_t EvdevGameController::RawValue(const Value& value) const
{
    // A hat is stored under its x axis; the y axis is the next code, which holds because the
    // constructor takes only the even offsets from ABS_HAT0X.
    if (value.hat)
        return HatValue(AxisValue(value.code), AxisValue(uint16_t(value.code + 1)));
    // The value is clamped since a device or recording may report outside its declared range.
    // Subtracting in 64 bits avoids overflow at the ends of int32_t.
    const int64_t offset = std::clamp<int64_t>(int64_t(AxisValue(value.code)) - value.minimum, 0, value.span);
    if (value.span <= 0xFFFF)
        return uint32_t(offset);
    // Reached only for spans above 65535, so the division is never by zero. A span of 131070 with
    // offset 65535 gives 32767, about half of the 16-bit range.
    return uint32_t(offset * 0xFFFF / value.span);
}

std::vector<char> EvdevGameController::MakeReport() const
{
    // Each report holds the full state, not just what changed: every value control, and the data
    // indexes of the buttons that are down.
    std::map<WORD, uint32_t> values;
    for (size_t i = 0; i < m_Values.size(); ++i)
        values[WORD(i)] = RawValue(m_Values[i]);
    std::vector<WORD> on;
    for (size_t i = 0; i < m_Buttons.size(); ++i)
        if (m_Keys[m_Buttons[i]] != 0)
            on.push_back(WORD(m_Values.size() + i));
    return MakeHidReportForTests(m_Hid.path, values, on);
}

bool EvdevGameController::Apply(const EvdevEvent& event, std::vector<char>& report)
{
    if (event.type == EV_SYN && event.code == SYN_DROPPED)
    {
        // The kernel lost events: what came since the last frame and what
        // comes up to the next frame's end are dropped together.
        m_Pending.clear();
        // Stays set until the next SYN_REPORT, so the rest of the broken frame is refused as well.
        m_Dropped = true;
        return false;
    }
    if (event.type != EV_SYN || event.code != SYN_REPORT)
    {
        // Other event types carry nothing for a report. The cap bounds memory when a source sends
        // events without ever ending a frame.
        if (!m_Dropped && (event.type == EV_KEY || event.type == EV_ABS) && m_Pending.size() < 4096)
            m_Pending.push_back(event);
        return false;
    }
    // The flag is cleared by the same SYN_REPORT that ends the lost frame, so the following frame
    // counts again. State changes lost with the dropped events remain unknown until new events
    // tell them.
    const bool dropped = m_Dropped;
    m_Dropped = false;
    bool changed = false;
    for (const EvdevEvent& pending : dropped ? std::vector<EvdevEvent>() : m_Pending)
    {
        if (pending.type == EV_KEY && pending.code <= KEY_MAX)
        {
            // 2 is the kernel's auto-repeat: still down.
            const uint8_t down = pending.value != 0 ? 1 : 0;
            // Compared with the stored state before it is overwritten. Auto-repeat (2 on a key
            // stored as 1) thus counts as no change and sends no report.
            changed = changed || m_Keys[pending.code] != down;
            m_Keys[pending.code] = down;
        }
        else if (pending.type == EV_ABS && pending.code <= ABS_MAX)
        {
            changed = changed || m_Axes[pending.code] != pending.value;
            m_Axes[pending.code] = pending.value;
        }
    }
    m_Pending.clear();
    // A key pressed and released within one frame still counts as changed, though the report built
    // from the final state shows it up.
    if (!changed)
        return false;
    report = MakeReport();
    return true;
}

EvdevPadState EvdevGameController::GetPadState() const
{
    EvdevPadState pad;
    // Looks up the declared range of an axis, in the order the device info gave it; false means
    // the device has no such axis and the pad field stays at 0.
    auto range = [&](uint16_t code, int32_t& minimum, int32_t& maximum)
    {
        for (const auto& axis : m_Ranges)
            if (axis.code == code)
            {
                minimum = axis.minimum;
                maximum = axis.maximum;
                return true;
            }
        return false;
    };
    int32_t minimum = 0, maximum = 0;
    auto trigger = [&](uint16_t code) -> uint8_t
    {
        if (!range(code, minimum, maximum) || maximum <= minimum)
            return 0;
        // Scales to 0..255, with 0.5 added to round to nearest: 512 in 0..1023 is 127.6 and
        // becomes 128.
        const double unit = (double(AxisValue(code)) - minimum) / (double(maximum) - minimum);
        return uint8_t(std::clamp(unit, 0.0, 1.0) * 255.0 + 0.5);
    };
    pad.leftTrigger = trigger(ABS_Z);
    pad.rightTrigger = trigger(ABS_RZ);
    // XInput's sticks point up for positive y; evdev's down.
    if (range(ABS_X, minimum, maximum))
        pad.thumbLX = Thumb(AxisValue(ABS_X), minimum, maximum, false);
    if (range(ABS_Y, minimum, maximum))
        pad.thumbLY = Thumb(AxisValue(ABS_Y), minimum, maximum, true);
    if (range(ABS_RX, minimum, maximum))
        pad.thumbRX = Thumb(AxisValue(ABS_RX), minimum, maximum, false);
    if (range(ABS_RY, minimum, maximum))
        pad.thumbRY = Thumb(AxisValue(ABS_RY), minimum, maximum, true);
    // Pairs each key with its XINPUT_GAMEPAD bit. The kernel header defines BTN_X as BTN_NORTH and
    // BTN_Y as BTN_WEST, so those two names follow the button letters here, not the compass.
    const struct
    {
        uint16_t key;
        uint16_t bit;
    } buttons[] = {{BTN_START, 0x0010}, {BTN_SELECT, 0x0020}, {BTN_THUMBL, 0x0040}, {BTN_THUMBR, 0x0080},
                   {BTN_TL, 0x0100},    {BTN_TR, 0x0200},     {BTN_SOUTH, 0x1000},  {BTN_EAST, 0x2000},
                   {BTN_NORTH, 0x4000}, {BTN_WEST, 0x8000}};
    for (const auto& b : buttons)
        if (m_Keys[b.key] != 0)
            pad.buttons |= b.bit;
    // The d-pad bits come from the first hat and can combine: up-right (y -1, x 1) sets 0x0001 and
    // 0x0008, 0x0009 in all.
    const int32_t hatX = AxisValue(ABS_HAT0X), hatY = AxisValue(ABS_HAT0Y);
    pad.buttons |=
        (hatY < 0 ? 0x0001 : 0) | (hatY > 0 ? 0x0002 : 0) | (hatX < 0 ? 0x0004 : 0) | (hatX > 0 ? 0x0008 : 0);
    return pad;
}

bool ParseEvemuRecording(const std::string& text, EvdevDeviceInfo& info, std::vector<EvdevEvent>& events,
                         std::string& error)
{
    // Results are reset first, so nothing of an earlier recording survives; after a failure they
    // may hold what was parsed up to the bad line. The error text is written only on failure.
    info = EvdevDeviceInfo();
    events.clear();
    if (text.size() > kMaxRecordingBytes)
    {
        error = "the recording is larger than 16 MB";
        return false;
    }
    std::istringstream lines(text);
    std::string line;
    int number = 0;
    std::map<int, std::vector<unsigned>> bits; // by event type, the mask's bytes in order
    bool named = false;
    while (std::getline(lines, line))
    {
        ++number;
        // Drops the carriage return that getline leaves on lines of files with CRLF endings.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.empty() || line[0] == '#')
            continue;
        auto bad = [&](const char* what)
        {
            error = "line " + std::to_string(number) + ": " + what;
            return false;
        };
        if (line.size() < 2 || line[1] != ':')
            return bad("not an evemu line");
        const char kind = line[0];
        std::istringstream fields(line.substr(2));
        if (kind == 'N')
        {
            std::string name = line.substr(2);
            // For a name of spaces only, find_first_not_of gives npos and the whole string is
            // erased. An empty name still counts as named.
            name.erase(0, name.find_first_not_of(' '));
            info.name = name.substr(0, 255);
            named = true;
        }
        else if (kind == 'I')
        {
            unsigned bus = 0, vendor = 0, product = 0, version = 0;
            if (!(fields >> std::hex >> bus >> vendor >> product >> version) || bus > 0xFFFF || vendor > 0xFFFF ||
                product > 0xFFFF || version > 0xFFFF)
                return bad("an id needs four 16-bit hexadecimal numbers");
            info.bustype = uint16_t(bus);
            info.vendor = uint16_t(vendor);
            info.product = uint16_t(product);
            info.version = uint16_t(version);
        }
        else if (kind == 'B')
        {
            unsigned type = 0, byte = 0;
            if (!(fields >> std::hex >> type) || type > EV_MAX)
                return bad("a mask needs its event type");
            // A mask is spread over several lines of the same type; each line appends, so their
            // order in the file decides which codes the bytes stand for.
            std::vector<unsigned>& mask = bits[int(type)];
            while (fields >> std::hex >> byte)
            {
                if (byte > 0xFF || mask.size() > (KEY_MAX + 1) / 8)
                    return bad("a mask byte is out of range");
                mask.push_back(byte);
            }
        }
        else if (kind == 'A')
        {
            unsigned code = 0;
            // Read as 64-bit numbers so that values beyond int32_t fail the range test with a
            // message instead of being cut. Equal minimum and maximum pass here; the controller
            // skips such axes.
            long long minimum = 0, maximum = 0;
            if (!(fields >> std::hex >> code >> std::dec >> minimum >> maximum) || code > ABS_MAX ||
                minimum < INT32_MIN || maximum > INT32_MAX || minimum > maximum)
                return bad("an axis needs its code, minimum and maximum");
            info.axes.push_back({uint16_t(code), int32_t(minimum), int32_t(maximum)});
        }
        else if (kind == 'E')
        {
            double time = 0.0;
            unsigned type = 0, code = 0;
            long long value = 0;
            // The base switches within the line: "E: 0.25 0003 0010 -1" is time 0.25, type 3
            // (EV_ABS), code 0x10 (ABS_HAT0X), value -1. The negated time test would also turn
            // down a NaN.
            if (!(fields >> time >> std::hex >> type >> code >> std::dec >> value) || !(time >= 0.0 && time < 1e9) ||
                type > EV_MAX || code > KEY_MAX || value < INT32_MIN || value > INT32_MAX)
                return bad("an event needs its time, type, code and value");
            if (events.size() >= kMaxRecordedEvents)
                return bad("more than a million events");
            EvdevEvent event;
            event.time = time;
            event.type = uint16_t(type);
            event.code = uint16_t(code);
            event.value = int32_t(value);
            events.push_back(event);
        }
        // Other evemu lines (properties, slots, ...) do not matter here.
    }
    const std::vector<unsigned>& keys = bits[EV_KEY];
    // Bit n of byte b is key b * 8 + n, lowest bit first. BTN_SOUTH, 0x130 or 304, is bit 0 of
    // byte 38. Keys come out ascending.
    for (size_t byte = 0; byte < keys.size(); ++byte)
        for (unsigned bit = 0; bit < 8; ++bit)
            if (keys[byte] & (1u << bit))
                info.keys.push_back(uint16_t(byte * 8 + bit));
    // Axes listed without their mask bit are still axes; a mask bit
    // without an "A:" line has no range and is left out.
    std::sort(info.axes.begin(), info.axes.end(), [](const auto& a, const auto& b) { return a.code < b.code; });
    if (!named)
    {
        error = "the recording names no device (no \"N:\" line)";
        return false;
    }
    return true;
}

namespace
{
struct Source
{
    std::unique_ptr<EvdevGameController> controller;
    // A recording: its events, the next one to play, when playing started
    // (at the device's first read), and whether it is over.
    std::vector<EvdevEvent> events;
    // Index of the first event not yet delivered; equal to the event count once all are played.
    size_t next = 0;
    bool recorded = false;
    bool playing = false;
    // The recording ends once its last report was read: a pump finds every
    // event played and no report waiting (drained), and a read follows.
    int readsSinceDrained = 0;
    bool drained = false;
    std::chrono::steady_clock::time_point start;
    // A device: its evdev reader and node.
    EvdevDevices::Device* device = nullptr;
    // Kept after the device is closed, so that OpenNode can recognise the same node when it comes
    // back.
    std::string node;
    bool plugged = false;
    int xinputIndex = -1;
    uint32_t packet = 0;
};

// All state of the running sources. Entries leave the list only when everything is stopped, and
// they are held by pointer, so the raw pointers in xinput stay valid while the list grows.
struct Sources
{
    std::thread::id thread;
    int monitor = -1;
    std::vector<std::unique_ptr<Source>> list;
    Source* xinput[4] = {};
};

Sources& State()
{
    static Sources sources;
    return sources;
}

// Other threads' message pumps ask this before they touch anything; the
// sources' own thread is set before it turns true.
std::atomic<bool> gStarted{false};
// The recordings' clock while a test sets it; negative: the real one.
double gTestTime = -1.0;

bool OnSourcesThread()
{
    // The acquire load pairs with the release store at the start, which makes the thread id
    // visible. The short circuit keeps other threads from reading the id before it is set.
    return gStarted.load(std::memory_order_acquire) && State().thread == std::this_thread::get_id();
}

void TakeXInputIndex(Source& source)
{
    if (!source.controller->IsXInput())
        return;
    Sources& state = State();
    // The lowest free index wins, so a pad can take over the index of one that left. With all four
    // taken the source keeps -1 and is reachable through its HID reports only.
    for (int i = 0; i < 4; ++i)
        if (state.xinput[i] == nullptr)
        {
            state.xinput[i] = &source;
            source.xinputIndex = i;
            return;
        }
}

void ReleaseXInputIndex(Source& source)
{
    if (source.xinputIndex >= 0)
        State().xinput[source.xinputIndex] = nullptr;
    source.xinputIndex = -1;
}

// Adds the device to the HID table; plugged in with a notice when the
// player already runs.
void Plug(Source& source, bool notify)
{
    const FakeHidDevice& hid = source.controller->GetHidDevice();
    if (notify)
        PlugHidDevice(hid);
    else
        AddHidDeviceForTests(hid);
    source.plugged = true;
    TakeXInputIndex(source);
}

void Unplug(Source& source)
{
    // A device can go by a failed read and by a udev notice; this test makes a second call
    // harmless.
    if (!source.plugged)
        return;
    source.plugged = false;
    ReleaseXInputIndex(source);
    SetHidDeviceConnectedForTests(source.controller->GetHidDevice().path, false);
}

void Deliver(Source& source, const EvdevEvent& event)
{
    std::vector<char> report;
    if (source.controller->Apply(event, report))
    {
        ++source.packet;
        // A new report is waiting, so the end of the recording has to be established again from
        // the start.
        source.drained = false;
        PushHidReportForTests(source.controller->GetHidDevice().path, report);
    }
}

void StartRecordings(const char* list)
{
    std::string paths(list);
    size_t from = 0;
    int count = 0;
    while (from <= paths.size())
    {
        const size_t colon = paths.find(':', from);
        const std::string path = paths.substr(from, colon == std::string::npos ? std::string::npos : colon - from);
        // Moving past the end finishes the loop after the last part: for "a:b" the start goes 0,
        // 2, 4, and 4 exceeds the size of 3. Empty parts are skipped.
        from = colon == std::string::npos ? paths.size() + 1 : colon + 1;
        if (path.empty())
            continue;
        std::ifstream file(path, std::ios::binary);
        EvdevDeviceInfo info;
        auto source = std::make_unique<Source>();
        std::string error;
        if (!file)
            error = "it can not be read";
        else
        {
            // Sized first: a file no recording needs is not read at all.
            file.seekg(0, std::ios::end);
            const std::streamoff size = file.tellg();
            file.seekg(0);
            if (size < 0)
                error = "it can not be read";
            else if (size_t(size) > kMaxRecordingBytes)
                error = "the recording is larger than 16 MB";
            else
            {
                const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
                ParseEvemuRecording(text, info, source->events, error);
            }
        }
        // The error text, not the parser's return value, decides here, which works because it
        // starts out empty. One unusable recording does not stop the others.
        if (!error.empty())
        {
            std::fprintf(stderr, "The joystick recording %s is not used: %s\n", path.c_str(), error.c_str());
            continue;
        }
        source->controller = std::make_unique<EvdevGameController>("recording" + std::to_string(count++), info);
        if (!source->controller->IsGameController())
        {
            std::fprintf(stderr, "The joystick recording %s is not used: it records no game controller\n",
                         path.c_str());
            continue;
        }
        source->recorded = true;
        Plug(*source, false);
        // Moves only the owning pointer; the Source stays where it is, so the pointer Plug may
        // have put into the xinput table remains good.
        State().list.push_back(std::move(source));
    }
}

void OpenNode(const std::string& node, bool notify)
{
    Sources& state = State();
    // A node can be both listed at the start and announced by the monitor; the second call must
    // not open it twice.
    for (const auto& source : state.list)
        if (!source->recorded && source->node == node && source->device != nullptr)
            return;
    EvdevDeviceInfo info;
    EvdevDevices::Device* device = EvdevDevices::Open(node, info);
    if (device == nullptr)
        return;
    auto source = std::make_unique<Source>();
    source->node = node;
    source->device = device;
    // "/dev/input/event5" gives the id "event5". Without a slash npos + 1 wraps to 0 and the whole
    // name is used.
    const size_t slash = node.find_last_of('/');
    source->controller = std::make_unique<EvdevGameController>(node.substr(slash + 1), info);
    if (!source->controller->IsGameController())
    {
        // A Source does not close its device when destroyed, so each way out has to do it or hand
        // the pointer on.
        EvdevDevices::Close(device);
        return;
    }
    // The same node again is the same device plugged in again.
    for (auto& old : state.list)
        if (!old->recorded && old->node == node && old->device == nullptr &&
            old->controller->GetHidDevice().path == source->controller->GetHidDevice().path)
        {
            old->device = device;
            // The fresh controller starts with nothing pressed, so no button held at unplugging
            // stays down. The path is equal, so the existing HID entry is simply connected again.
            old->controller = std::move(source->controller);
            old->plugged = true;
            TakeXInputIndex(*old);
            SetHidDeviceConnectedForTests(old->controller->GetHidDevice().path, true);
            return;
        }
    Plug(*source, notify);
    state.list.push_back(std::move(source));
}

void CloseNode(Source& source)
{
    if (source.device != nullptr)
        EvdevDevices::Close(source.device);
    // A null device with a kept node marks the entry as waiting for its device to come back.
    source.device = nullptr;
    Unplug(source);
}
} // namespace

void StartGameControllerSources()
{
    Sources& state = State();
    if (gStarted.load(std::memory_order_acquire))
        return;
    state.thread = std::this_thread::get_id();
    gStarted.store(true, std::memory_order_release);
    if (const char* recordings = std::getenv("QUELT_JOYSTICK_RECORDING"); recordings != nullptr && *recordings)
    {
        StartRecordings(recordings);
        return;
    }
    // The monitor comes before the listing so that a device plugged in between the two is not
    // missed; OpenNode ignores the duplicate if both report it.
    state.monitor = EvdevDevices::OpenMonitor();
    for (const std::string& node : EvdevDevices::List())
        OpenNode(node, false);
}

void NoteGameControllerRead(const std::u16string& path)
{
    if (!OnSourcesThread())
        return;
    Sources& state = State();
    for (auto& source : state.list)
        if (source->recorded && source->controller->GetHidDevice().path == path)
        {
            // Counted on every read, since the pump needs to see a read that happened after the
            // queue ran empty.
            ++source->readsSinceDrained;
            if (!source->playing)
            {
                source->playing = true;
                source->start = std::chrono::steady_clock::now();
            }
        }
}

void PumpGameControllers()
{
    if (!OnSourcesThread())
        return;
    Sources& state = State();
    const auto now = std::chrono::steady_clock::now();
    std::vector<EvdevEvent> read;
    for (size_t i = 0; i < state.list.size(); ++i)
    {
        Source& source = *state.list[i];
        if (source.recorded)
        {
            if (!source.playing || !source.plugged)
                continue;
            // Recorded times count from the recording's start.
            const double elapsed =
                gTestTime >= 0.0 ? gTestTime : std::chrono::duration<double>(now - source.start).count();
            // Plays all events that are due, also several frames at once after a long pause. At
            // 0.5 seconds, events at 0.1 and 0.5 go out and one at 0.9 waits.
            while (source.next < source.events.size() && source.events[source.next].time <= elapsed)
                Deliver(source, source.events[source.next++]);
            if (source.next < source.events.size())
                continue;
            // Unplugging takes separate pumps: one finds the queue empty and sets drained with the
            // count at 0, then a read must follow, and a later pump unplugs. The reader thus gets
            // the last report before the device goes.
            if (source.drained && source.readsSinceDrained > 0)
                Unplug(source);
            else if (!source.drained && GetQueuedHidReportCount(source.controller->GetHidDevice().path) == 0)
            {
                source.drained = true;
                source.readsSinceDrained = 0;
            }
        }
        else if (source.device != nullptr)
        {
            read.clear();
            const bool alive = EvdevDevices::Read(source.device, read);
            // Delivered before the alive test, so events read just ahead of the device's loss
            // still count.
            for (const EvdevEvent& event : read)
                Deliver(source, event);
            if (!alive)
                CloseNode(source);
        }
    }
    std::string node;
    bool added = false;
    // Takes every waiting notice in one pump. With recordings the monitor is -1 and the loop is
    // skipped.
    while (state.monitor >= 0 && EvdevDevices::ReadMonitor(state.monitor, node, added))
    {
        if (added)
            OpenNode(node, true);
        else
            for (auto& source : state.list)
                if (!source->recorded && source->node == node && source->device != nullptr)
                    CloseNode(*source);
    }
}

bool GetGameControllerPadState(uint32_t userIndex, EvdevPadState& pad, uint32_t& packet)
{
    if (userIndex >= 4 || !OnSourcesThread())
        return false;
    Sources& state = State();
    if (state.xinput[userIndex] == nullptr)
        return false;
    pad = state.xinput[userIndex]->controller->GetPadState();
    // Rises by one for each report sent, so a caller can tell an unchanged state by an equal
    // number.
    packet = state.xinput[userIndex]->packet;
    return true;
}

void SetGameControllerTimeForTests(double seconds)
{
    // One value for all recordings: each that is playing takes it as its own elapsed time,
    // whenever its first read was.
    gTestTime = seconds;
}

void StopGameControllerSources()
{
    gStarted.store(false, std::memory_order_release);
    gTestTime = -1.0;
    Sources& state = State();
    // Devices must be closed by hand before the list is replaced below, which destroys the sources
    // but only forgets their device pointers.
    for (auto& source : state.list)
        if (source->device != nullptr)
            EvdevDevices::Close(source->device);
    if (state.monitor >= 0)
        EvdevDevices::CloseMonitor(state.monitor);
    state = Sources();
}
