/*
 * Keeps a table of HID devices in memory and answers the raw input, file, HID parser and device
 * notification calls from it. A device enters through AddHidDeviceForTests or PlugHidDevice, and
 * Lay derives the bit layout of its reports. PushHidReportForTests queues a report, and Complete
 * hands it to an overlapped read, either at once in ReadFile or when the report arrives.
 * HidP_GetData takes a report apart in the same bit order in which MakeHidReportForTests builds
 * one. Handles and preparsed data name a device by its index, so an unplugged device keeps its
 * place until ResetHidDevicesForTests empties the tables.
 */
#include "Compat/Win32/Win32HidDevices.h"

#include "Compat/Win32/Win32Error.h"
#include "Compat/Win32/Win32GameControllers.h"
#include "Compat/Win32/Win32Window.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <deque>
#include <memory>
#include <string_view>

namespace
{
// A value's place in the report is not stored: it follows from the widths of the values before it,
// so the order in Device::values is part of the layout.
struct Control
{
    WORD dataIndex;
    WORD bitSize;
};

// The values, buttons and reportLength are derived from the description by Lay, which has to run
// again if the description changes.
struct Device
{
    FakeHidDevice description;
    bool connected = true;
    // Bumped on every unplug, so handles of an earlier connection fail.
    uint32_t connection = 0;
    // Reports no read has taken yet, oldest first. Plugging and unplugging both empty it.
    std::deque<std::vector<char>> reports;
    std::vector<Control> values;
    std::vector<WORD> buttons;
    WORD reportLength = 0;
};

constexpr uint32_t kFileMagic = 0x48494446;      // "HIDF"
constexpr uint32_t kPreparsedMagic = 0x48494450; // "HIDP"

// The HANDLE given out is the address of this record. Whether a handle is valid is decided by its
// presence in gHandles, not by the magic number.
struct FileHandle
{
    uint32_t magic;
    size_t device;
    // The device's connection count at the time of opening, compared on each use by LiveDevice.
    uint32_t connection;
    bool overlapped;
    // A read waiting for the next report.
    void* pendingBuffer = nullptr;
    DWORD pendingSize = 0;
    // Null when no read waits. The OVERLAPPED and the buffer belong to the caller and must stay
    // alive until the read completes or is cancelled.
    OVERLAPPED* pending = nullptr;
};

// Holds the device index rather than the file, so it stays usable after the file handle is closed.
struct Preparsed
{
    uint32_t magic;
    size_t device;
};

// The pointers keep each Device at a fixed address while the vector grows; the position in the
// vector is the device's identity.
std::vector<std::unique_ptr<Device>> gDevices;
std::vector<FileHandle*> gHandles;
// Each registration has its own allocated HWND, whose address is the notification handle. A window
// registered twice thus gets two handles and two messages.
std::vector<HWND*> gNotifications;

// Windows writes "\??\" where the device list has "\\?\".
void Notify(const Device& device, bool arrived)
{
    std::u16string name = device.description.path;
    if (name.size() >= 3 && name[0] == u'\\' && name[1] == u'\\' && name[2] == u'?')
        name[1] = u'?';
    // The record ends in a name of variable length, so its size is the offset of the name plus two
    // bytes for each character and the terminator.
    std::vector<unsigned char> bytes(offsetof(DEV_BROADCAST_DEVICEINTERFACE_W, dbcc_name) + (name.size() + 1) * 2, 0);
    DEV_BROADCAST_DEVICEINTERFACE_W* record = reinterpret_cast<DEV_BROADCAST_DEVICEINTERFACE_W*>(bytes.data());
    record->dbcc_size = DWORD(bytes.size());
    record->dbcc_devicetype = DBT_DEVTYP_DEVICEINTERFACE;
    HidD_GetHidGuid(&record->dbcc_classguid);
    std::memcpy(record->dbcc_name, name.c_str(), (name.size() + 1) * 2);
    const std::vector<HWND*> windows = gNotifications;
    // SendMessageW returns after the window has handled the message, so the local record lives
    // long enough. A window that wants the name later must copy it.
    for (HWND* window : windows)
        SendMessageW(*window, WM_DEVICECHANGE, arrived ? DBT_DEVICEARRIVAL : DBT_DEVICEREMOVECOMPLETE,
                     reinterpret_cast<LPARAM>(record));
}

// Device 0 is 0x4000 and device 2 is 0x4002. The offset keeps the first device's handle from being
// null.
HANDLE RawHandleOf(size_t index)
{
    return reinterpret_cast<HANDLE>(uintptr_t(0x4000 + index));
}

// Gives unplugged devices too; the caller checks connected.
Device* DeviceOfRawHandle(HANDLE handle)
{
    const uintptr_t value = reinterpret_cast<uintptr_t>(handle);
    if (value < 0x4000 || value - 0x4000 >= gDevices.size())
        return nullptr;
    return gDevices[value - 0x4000].get();
}

// No allocation: CreateFileW asks here first, also from a crash handler.
std::u16string_view PathOf(LPCWSTR path)
{
    return path ? std::u16string_view(path) : std::u16string_view();
}

// Compares the path exactly, case included, and takes the first match if two devices share one.
// The index is left untouched when nothing matches.
Device* DeviceOfPath(std::u16string_view path, size_t* index = nullptr)
{
    for (size_t i = 0; i < gDevices.size(); ++i)
        if (gDevices[i]->description.path == path)
        {
            if (index)
                *index = i;
            return gDevices[i].get();
        }
    return nullptr;
}

FileHandle* FileOf(HANDLE handle)
{
    // Only compares addresses and never reads through the handle, so a closed or foreign handle
    // gives null without touching its memory.
    auto found = std::find(gHandles.begin(), gHandles.end(), static_cast<FileHandle*>(handle));
    return found == gHandles.end() ? nullptr : *found;
}

// The device of an open handle, or null with ERROR_DEVICE_NOT_CONNECTED
// once the device went away.
Device* LiveDevice(FileHandle* file)
{
    Device* device = gDevices[file->device].get();
    // Connected alone is not enough. A handle opened at count 0 sees the device unplugged (count
    // 1) and plugged in again (still 1): the device is live, but 0 differs from 1 and the old
    // handle keeps failing.
    if (!device->connected || device->connection != file->connection)
    {
        SetLastError(ERROR_HID_DEVICE_NOT_CONNECTED);
        return nullptr;
    }
    return device;
}

// Unlike FileOf, this reads through the pointer, so it must be null or a block from
// HidD_GetPreparsedData not yet freed. The bound check covers a block kept past a reset of the
// table.
Device* DeviceOfPreparsed(PHIDP_PREPARSED_DATA data)
{
    const Preparsed* preparsed = reinterpret_cast<const Preparsed*>(data);
    if (preparsed == nullptr || preparsed->magic != kPreparsedMagic || preparsed->device >= gDevices.size())
        return nullptr;
    return gDevices[preparsed->device].get();
}

void Lay(Device& device)
{
    device.values.clear();
    device.buttons.clear();
    for (const HIDP_VALUE_CAPS& caps : device.description.values)
    {
        // A range becomes one control per data index, each BitSize wide: indexes 3 to 5 at 8 bits
        // give three controls. The counter is wider than WORD so that a range ending at 65535
        // still ends the loop.
        if (caps.IsRange)
            for (uint32_t i = caps.Range.DataIndexMin; i <= caps.Range.DataIndexMax; ++i)
                device.values.push_back({WORD(i), caps.BitSize});
        else
            device.values.push_back({caps.NotRange.DataIndex, caps.BitSize});
    }
    for (const HIDP_BUTTON_CAPS& caps : device.description.buttons)
    {
        if (caps.IsRange)
            for (uint32_t i = caps.Range.DataIndexMin; i <= caps.Range.DataIndexMax; ++i)
                device.buttons.push_back(WORD(i));
        else
            device.buttons.push_back(caps.NotRange.DataIndex);
    }
    size_t bits = device.buttons.size();
    for (const Control& control : device.values)
        bits += control.bitSize;
    // A length in the description wins. Otherwise it is the bits rounded up to bytes, plus one for
    // the report ID: two 16-bit values and 11 buttons are 43 bits, 6 bytes, so 7 in all.
    device.reportLength =
        device.description.reportLength != 0 ? device.description.reportLength : WORD(1 + (bits + 7) / 8);
}

// Lowest bit first, running on into the next byte: 16 bits from bit 8 over the bytes 0x34, 0x12
// give 0x1234. There is no bound check here; HidP_GetData compares the lengths before it calls.
uint32_t ReadBits(const char* bytes, size_t bit, unsigned count)
{
    uint32_t value = 0;
    for (unsigned i = 0; i < count && i < 32; ++i, ++bit)
        if (static_cast<unsigned char>(bytes[bit / 8]) & (1u << (bit % 8)))
            value |= 1u << i;
    return value;
}

// Only sets bits and never clears them, so the bytes must start at zero. Bits of the value above
// count are dropped.
void WriteBits(std::vector<char>& bytes, size_t bit, unsigned count, uint32_t value)
{
    for (unsigned i = 0; i < count && i < 32; ++i, ++bit)
        if (value & (1u << i))
            bytes[bit / 8] = char(static_cast<unsigned char>(bytes[bit / 8]) | (1u << (bit % 8)));
}

// Counts a value wider than 32 bits as 32, the same step HidP_GetData and MakeHidReportForTests
// take, so the three agree on where each control lies.
size_t TotalBits(const Device& device)
{
    size_t bits = device.buttons.size();
    for (const Control& control : device.values)
        bits += std::min<unsigned>(control.bitSize, 32);
    return bits;
}

// Needs a queued report and a waiting read. A buffer smaller than the report gets its beginning;
// the rest is gone, because the whole report leaves the queue.
void Complete(FileHandle& file, Device& device)
{
    const std::vector<char>& report = device.reports.front();
    const DWORD count = std::min<DWORD>(file.pendingSize, DWORD(report.size()));
    std::memcpy(file.pendingBuffer, report.data(), count);
    file.pending->Internal = ERROR_SUCCESS;
    file.pending->InternalHigh = count;
    // Signalled after the data and both fields are in place, so whoever waits on the event finds a
    // finished read.
    if (file.pending->hEvent)
        SetEvent(file.pending->hEvent);
    // The report is a reference to the front of the queue, so it may go only after the copy.
    device.reports.pop_front();
    file.pending = nullptr;
}
} // namespace

UINT GetRawInputDeviceList(RAWINPUTDEVICELIST* list, UINT* count, UINT entrySize)
{
    if (count == nullptr || entrySize != sizeof(RAWINPUTDEVICELIST))
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return UINT(-1);
    }
    // The machine's own controllers (or a recording) join the table first.
    StartGameControllerSources();
    UINT plugged = 0;
    for (const auto& device : gDevices)
        plugged += device->connected ? 1 : 0;
    // The usual two calls: without a list the number needed goes to count and 0 is returned, then
    // the caller comes back with room for that many.
    if (list == nullptr)
    {
        *count = plugged;
        return 0;
    }
    if (*count < plugged)
    {
        *count = plugged;
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return UINT(-1);
    }
    UINT n = 0;
    // The handle comes from the table index, not the list position. With device 0 unplugged,
    // device 1 is the first entry but still has the handle 0x4001, so handles survive other
    // devices leaving.
    for (size_t i = 0; i < gDevices.size(); ++i)
        if (gDevices[i]->connected)
            list[n++] = {RawHandleOf(i), RIM_TYPEHID};
    return n;
}

UINT GetRawInputDeviceInfoW(HANDLE handle, UINT command, void* data, UINT* size)
{
    Device* device = DeviceOfRawHandle(handle);
    if (device == nullptr || !device->connected || size == nullptr)
    {
        // The handle is judged before the size pointer, so a call with both wrong reports the
        // handle.
        SetLastError(device == nullptr || !device->connected ? ERROR_INVALID_HANDLE : ERROR_INVALID_PARAMETER);
        return UINT(-1);
    }
    if (command == RIDI_DEVICEINFO)
    {
        if (data == nullptr)
        {
            *size = sizeof(RID_DEVICE_INFO);
            return 0;
        }
        if (*size < sizeof(RID_DEVICE_INFO))
        {
            *size = sizeof(RID_DEVICE_INFO);
            SetLastError(ERROR_INSUFFICIENT_BUFFER);
            return UINT(-1);
        }
        RID_DEVICE_INFO info{};
        info.cbSize = sizeof(info);
        info.dwType = RIM_TYPEHID;
        info.hid.usUsagePage = device->description.usagePage;
        info.hid.usUsage = device->description.usage;
        std::memcpy(data, &info, sizeof(info));
        return sizeof(info);
    }
    if (command == RIDI_DEVICENAME)
    {
        const std::u16string& path = device->description.path;
        // For the name, size counts characters with the terminator, not bytes as for the device
        // info: a path of 20 characters needs 21, and 42 bytes are copied.
        const UINT characters = UINT(path.size() + 1);
        if (data == nullptr)
        {
            *size = characters;
            return 0;
        }
        if (*size < characters)
        {
            *size = characters;
            SetLastError(ERROR_INSUFFICIENT_BUFFER);
            return UINT(-1);
        }
        std::memcpy(data, path.c_str(), characters * sizeof(char16_t));
        return characters;
    }
    SetLastError(ERROR_INVALID_PARAMETER);
    return UINT(-1);
}

// Also true for an unplugged device, whose open then fails with ERROR_FILE_NOT_FOUND. An empty
// table answers before the path is measured.
bool IsHidDevicePath(LPCWSTR path)
{
    return path != nullptr && !gDevices.empty() && DeviceOfPath(PathOf(path)) != nullptr;
}

HANDLE OpenHidDeviceFile(LPCWSTR path, DWORD flags)
{
    size_t index = 0;
    Device* device = DeviceOfPath(PathOf(path), &index);
    if (device == nullptr || !device->connected)
    {
        SetLastError(ERROR_FILE_NOT_FOUND);
        // Failure is INVALID_HANDLE_VALUE, as from CreateFileW, so a null check does not catch it.
        return reinterpret_cast<HANDLE>(intptr_t(-1));
    }
    if (device->description.accessDenied)
    {
        SetLastError(ERROR_ACCESS_DENIED);
        return reinterpret_cast<HANDLE>(intptr_t(-1));
    }
    // Opening without FILE_FLAG_OVERLAPPED works, but such a handle serves only for queries:
    // ReadFile refuses it.
    FileHandle* file = new FileHandle{kFileMagic, index, device->connection, (flags & FILE_FLAG_OVERLAPPED) != 0};
    gHandles.push_back(file);
    SetLastError(ERROR_SUCCESS);
    return file;
}

bool IsHidDeviceHandle(HANDLE handle)
{
    return FileOf(handle) != nullptr;
}

BOOL CloseHidDeviceHandle(HANDLE handle)
{
    FileHandle* file = FileOf(handle);
    if (file == nullptr)
    {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    // Drops a waiting read with the handle, without completing it or signalling its event.
    gHandles.erase(std::find(gHandles.begin(), gHandles.end(), file));
    file->magic = 0;
    delete file;
    return TRUE;
}

// Gives TRUE only when a report was already queued. Otherwise it gives FALSE with
// ERROR_IO_PENDING, which is the normal start of a wait, and the read count is not written.
BOOL ReadFile(HANDLE handle, void* buffer, DWORD count, DWORD* read, OVERLAPPED* overlapped)
{
    FileHandle* file = FileOf(handle);
    if (file == nullptr || !file->overlapped || overlapped == nullptr || buffer == nullptr)
    {
        SetLastError(file == nullptr ? ERROR_INVALID_HANDLE : ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    Device* device = LiveDevice(file);
    if (device == nullptr)
        return FALSE;
    // One read at a time per handle, since there is room for a single pending OVERLAPPED.
    if (file->pending != nullptr)
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    file->pendingBuffer = buffer;
    file->pendingSize = count;
    file->pending = overlapped;
    // Set before the queue is looked at: Complete replaces it with success, and until then
    // GetOverlappedResult takes it as unfinished.
    overlapped->Internal = ERROR_IO_PENDING;
    overlapped->InternalHigh = 0;
    if (device->reports.empty())
    {
        SetLastError(ERROR_IO_PENDING);
        return FALSE;
    }
    Complete(*file, *device);
    if (read)
        *read = DWORD(overlapped->InternalHigh);
    return TRUE;
}

// Never blocks: the wait argument is ignored, and an unfinished read gives FALSE with
// ERROR_IO_INCOMPLETE.
BOOL GetOverlappedResult(HANDLE handle, OVERLAPPED* overlapped, DWORD* transferred, BOOL)
{
    FileHandle* file = FileOf(handle);
    if (file == nullptr || overlapped == nullptr)
    {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    // After an unplug even a read that had already completed fails here. The waiting read is
    // forgotten, so nothing is written to its buffer later.
    if (LiveDevice(file) == nullptr)
    {
        file->pending = nullptr;
        return FALSE;
    }
    // Tells the controller sources that someone is reading this device, also when no report has
    // arrived yet.
    NoteGameControllerRead(gDevices[file->device]->description.path);
    if (overlapped->Internal == ERROR_IO_PENDING)
    {
        SetLastError(ERROR_IO_INCOMPLETE);
        return FALSE;
    }
    if (transferred)
        *transferred = DWORD(overlapped->InternalHigh);
    return TRUE;
}

BOOL CancelIo(HANDLE handle)
{
    FileHandle* file = FileOf(handle);
    if (file == nullptr)
    {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    // From here on reports stay in the queue for the next ReadFile instead of going to the old
    // buffer.
    file->pending = nullptr;
    return TRUE;
}

// Works for an unplugged device too, since it needs only the index. The caller owns the result and
// gives it back with HidD_FreePreparsedData.
BOOLEAN HidD_GetPreparsedData(HANDLE handle, PHIDP_PREPARSED_DATA* data)
{
    FileHandle* file = FileOf(handle);
    if (file == nullptr || data == nullptr)
    {
        SetLastError(ERROR_INVALID_FUNCTION);
        return FALSE;
    }
    *data = reinterpret_cast<PHIDP_PREPARSED_DATA>(new Preparsed{kPreparsedMagic, file->device});
    return TRUE;
}

BOOLEAN HidD_FreePreparsedData(PHIDP_PREPARSED_DATA data)
{
    Preparsed* preparsed = reinterpret_cast<Preparsed*>(data);
    if (preparsed == nullptr || preparsed->magic != kPreparsedMagic)
        return FALSE;
    preparsed->magic = 0;
    delete preparsed;
    return TRUE;
}

BOOLEAN HidD_GetProductString(HANDLE handle, void* buffer, ULONG length)
{
    FileHandle* file = FileOf(handle);
    if (file == nullptr || buffer == nullptr)
    {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    const std::u16string& product = gDevices[file->device]->description.product;
    // The length is in bytes and includes the terminator: a name of 3 characters needs 8. A device
    // without a name fails like a buffer that is too small.
    const size_t bytes = (product.size() + 1) * sizeof(char16_t);
    if (product.empty() || bytes > length)
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    std::memcpy(buffer, product.c_str(), bytes);
    return TRUE;
}

void HidD_GetHidGuid(GUID* guid)
{
    // The HID device interface class.
    *guid = {0x4d1e55b2, 0xf16f, 0x11cf, {0x88, 0xcb, 0x00, 0x11, 0x11, 0x00, 0x00, 0x30}};
}

NTSTATUS HidP_GetCaps(PHIDP_PREPARSED_DATA data, HIDP_CAPS* caps)
{
    Device* device = DeviceOfPreparsed(data);
    if (device == nullptr || caps == nullptr)
        return HIDP_STATUS_INVALID_PREPARSED_DATA;
    caps->Usage = device->description.usage;
    caps->UsagePage = device->description.usagePage;
    caps->InputReportByteLength = device->reportLength;
    // These two count caps entries, while NumberInputDataIndices counts single controls: a range
    // of 11 buttons is 1 here and 11 there.
    caps->NumberInputButtonCaps = WORD(device->description.buttons.size());
    caps->NumberInputValueCaps = WORD(device->description.values.size());
    caps->NumberInputDataIndices = WORD(device->values.size() + device->buttons.size());
    return HIDP_STATUS_SUCCESS;
}

NTSTATUS HidP_GetButtonCaps(HIDP_REPORT_TYPE type, HIDP_BUTTON_CAPS* caps, WORD* length, PHIDP_PREPARSED_DATA data)
{
    Device* device = DeviceOfPreparsed(data);
    if (device == nullptr || type != HidP_Input || length == nullptr)
        return HIDP_STATUS_INVALID_PREPARSED_DATA;
    const auto& all = device->description.buttons;
    // Copies as many entries as fit and sets length to the number copied. With too little room
    // that is not the number needed, which HidP_GetCaps tells.
    const WORD n = WORD(std::min<size_t>(*length, all.size()));
    std::copy(all.begin(), all.begin() + n, caps);
    *length = n;
    return n < all.size() ? HIDP_STATUS_BUFFER_TOO_SMALL : HIDP_STATUS_SUCCESS;
}

NTSTATUS HidP_GetValueCaps(HIDP_REPORT_TYPE type, HIDP_VALUE_CAPS* caps, WORD* length, PHIDP_PREPARSED_DATA data)
{
    Device* device = DeviceOfPreparsed(data);
    if (device == nullptr || type != HidP_Input || length == nullptr)
        return HIDP_STATUS_INVALID_PREPARSED_DATA;
    const auto& all = device->description.values;
    const WORD n = WORD(std::min<size_t>(*length, all.size()));
    std::copy(all.begin(), all.begin() + n, caps);
    *length = n;
    return n < all.size() ? HIDP_STATUS_BUFFER_TOO_SMALL : HIDP_STATUS_SUCCESS;
}

ULONG HidP_MaxDataListLength(HIDP_REPORT_TYPE type, PHIDP_PREPARSED_DATA data)
{
    Device* device = DeviceOfPreparsed(data);
    if (device == nullptr || type != HidP_Input)
        return 0;
    // The most entries HidP_GetData can give, reached when every button is on.
    return ULONG(device->values.size() + device->buttons.size());
}

NTSTATUS HidP_GetData(HIDP_REPORT_TYPE type, HIDP_DATA* list, ULONG* length, PHIDP_PREPARSED_DATA data,
                      const char* report, ULONG reportLength)
{
    Device* device = DeviceOfPreparsed(data);
    if (device == nullptr || type != HidP_Input || length == nullptr || report == nullptr)
        return HIDP_STATUS_INVALID_PREPARSED_DATA;
    // A report as long as the caps say, whose controls all fit in it.
    if (reportLength != device->reportLength || (TotalBits(*device) + 7) / 8 + 1 > reportLength)
        return HIDP_STATUS_INVALID_REPORT_LENGTH;
    const ULONG capacity = *length;
    ULONG n = 0;
    // Bit 8 skips the first byte, the report ID.
    size_t bit = 8;
    for (const Control& control : device->values)
    {
        const unsigned bits = std::min<unsigned>(control.bitSize, 32);
        if (n < capacity)
        {
            list[n].DataIndex = control.dataIndex;
            list[n].Reserved = 0;
            list[n].RawValue = ReadBits(report, bit, bits);
        }
        // Counts on past the capacity, so the end can tell that entries were left out: 2 values
        // and 1 pressed button with room for 2 give a length of 2 and
        // HIDP_STATUS_BUFFER_TOO_SMALL.
        ++n;
        bit += bits;
    }
    for (WORD button : device->buttons)
    {
        // A button that is off gets no entry, but its bit is still stepped over.
        if (ReadBits(report, bit++, 1) != 0)
        {
            if (n < capacity)
            {
                list[n].DataIndex = button;
                list[n].Reserved = 0;
                // On covers only part of the union, so the whole of it is cleared first.
                list[n].RawValue = 0;
                list[n].On = true;
            }
            ++n;
        }
    }
    *length = std::min(n, capacity);
    return n > capacity ? HIDP_STATUS_BUFFER_TOO_SMALL : HIDP_STATUS_SUCCESS;
}

// The filter must be there but is not read: each registered window hears of every device.
HDEVNOTIFY RegisterDeviceNotificationW(HWND window, void* filter, DWORD)
{
    if (window == nullptr || filter == nullptr)
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    HWND* notification = new HWND(window);
    gNotifications.push_back(notification);
    return notification;
}

BOOL UnregisterDeviceNotification(HDEVNOTIFY handle)
{
    auto found = std::find(gNotifications.begin(), gNotifications.end(), static_cast<HWND*>(handle));
    if (found == gNotifications.end())
    {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    delete *found;
    gNotifications.erase(found);
    return TRUE;
}

// Adds the device without telling any window, unlike PlugHidDevice.
HANDLE AddHidDeviceForTests(const FakeHidDevice& description)
{
    auto device = std::make_unique<Device>();
    device->description = description;
    Lay(*device);
    gDevices.push_back(std::move(device));
    return RawHandleOf(gDevices.size() - 1);
}

HANDLE PlugHidDevice(const FakeHidDevice& description)
{
    const HANDLE handle = AddHidDeviceForTests(description);
    // Sent after the device is in the table, so a window that lists or opens devices while
    // handling the message already finds it.
    Notify(*gDevices.back(), true);
    return handle;
}

void SetHidDeviceConnectedForTests(const std::u16string& path, bool connected)
{
    Device* device = DeviceOfPath(path);
    // Setting the state it already has does nothing, so windows get one message per real change.
    if (device == nullptr || device->connected == connected)
        return;
    device->connected = connected;
    // Reports of the earlier connection must not reach a reader of the next one.
    device->reports.clear();
    if (!connected)
        ++device->connection;
    Notify(*device, connected);
}

// Both values and buttonsOn go by data index, not by usage or button number. A value not given is
// written as 0.
std::vector<char> MakeHidReportForTests(const std::u16string& path, const std::map<WORD, uint32_t>& values,
                                        const std::vector<WORD>& buttonsOn)
{
    Device* device = DeviceOfPath(path);
    if (device == nullptr)
        return {};
    // The buffer has room for all controls even if the description states a shorter report, so
    // WriteBits stays inside it; the resize at the end then cuts it to the stated length.
    std::vector<char> bytes(std::max<size_t>(device->reportLength, (TotalBits(*device) + 7) / 8 + 1), 0);
    size_t bit = 8;
    for (const Control& control : device->values)
    {
        const auto found = values.find(control.dataIndex);
        WriteBits(bytes, bit, std::min<unsigned>(control.bitSize, 32), found == values.end() ? 0 : found->second);
        bit += std::min<unsigned>(control.bitSize, 32);
    }
    for (WORD button : device->buttons)
    {
        if (std::find(buttonsOn.begin(), buttonsOn.end(), button) != buttonsOn.end())
            WriteBits(bytes, bit, 1, 1);
        ++bit;
    }
    bytes.resize(device->reportLength);
    return bytes;
}

void PushHidReportForTests(const std::u16string& path, const std::vector<char>& report)
{
    size_t index = 0;
    Device* device = DeviceOfPath(path, &index);
    if (device == nullptr || !device->connected)
        return;
    device->reports.push_back(report);
    // A report goes to one reader only: with two handles waiting, the one opened first takes it
    // and the other waits for the next. With none waiting it stays queued.
    for (FileHandle* file : gHandles)
        if (file->device == index && file->pending != nullptr && file->connection == device->connection &&
            !device->reports.empty())
            Complete(*file, *device);
}

size_t GetQueuedHidReportCount(const std::u16string& path)
{
    const Device* device = DeviceOfPath(path);
    return device != nullptr ? device->reports.size() : 0;
}

void ResetHidDevicesForTests()
{
    // The sources come first, since they feed the table that is emptied next.
    StopGameControllerSources();
    for (FileHandle* file : gHandles)
    {
        file->magic = 0;
        delete file;
    }
    // Handles and devices go together, because a file's device index is used without a bound
    // check.
    gHandles.clear();
    gDevices.clear();
    for (HWND* notification : gNotifications)
        delete notification;
    gNotifications.clear();
}
