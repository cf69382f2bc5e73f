// The thin layer over libudev (which devices are game controllers, and
// hot-plug notices) and libevdev (a device's capabilities and events).
// Everything else of the controllers is in Win32GameControllers.cpp, where
// tests reach it without devices.
#include "Compat/Win32/Win32GameControllers.h"

#include <libevdev/libevdev.h>
#include <libudev.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace
{
// Created on first use and shared by the listing and the monitor.
udev* gUdev = nullptr;
// There is at most one monitor at a time; its file descriptor serves callers as the handle.
udev_monitor* gMonitor = nullptr;

udev* Udev()
{
    // If creating the context fails, the pointer stays null and the next call tries again.
    if (gUdev == nullptr)
        gUdev = udev_new();
    return gUdev;
}

// udev marks joysticks and gamepads; only their event nodes are read.
bool IsJoystickEventNode(udev_device* device, std::string& node)
{
    const char* devnode = udev_device_get_devnode(device);
    const char* joystick = udev_device_get_property_value(device, "ID_INPUT_JOYSTICK");
    // 16 is the length of "/dev/input/event", so the test is on the prefix; nodes such as
    // /dev/input/js0 fail it.
    if (devnode == nullptr || std::strncmp(devnode, "/dev/input/event", 16) != 0)
        return false;
    // The string belongs to the udev device, so it is copied before the caller releases that. It
    // is set even when the result is false.
    node = devnode;
    return joystick != nullptr && std::strcmp(joystick, "1") == 0;
}
} // namespace

namespace EvdevDevices
{
// Owns both the descriptor and the libevdev context; libevdev does not close a descriptor it was
// given.
struct Device
{
    int fd = -1;
    libevdev* evdev = nullptr;
};

std::vector<std::string> List()
{
    std::vector<std::string> nodes;
    udev* context = Udev();
    if (context == nullptr)
        return nodes;
    udev_enumerate* enumerate = udev_enumerate_new(context);
    if (enumerate == nullptr)
        return nodes;
    udev_enumerate_add_match_subsystem(enumerate, "input");
    udev_enumerate_scan_devices(enumerate);
    for (udev_list_entry* entry = udev_enumerate_get_list_entry(enumerate); entry != nullptr;
         entry = udev_list_entry_get_next(entry))
    {
        udev_device* device = udev_device_new_from_syspath(context, udev_list_entry_get_name(entry));
        std::string node;
        if (device != nullptr && IsJoystickEventNode(device, node))
            nodes.push_back(node);
        if (device != nullptr)
            udev_device_unref(device);
    }
    // The entries walked above belong to the enumeration, so it can be released only after the
    // loop.
    udev_enumerate_unref(enumerate);
    return nodes;
}

int OpenMonitor()
{
    udev* context = Udev();
    // A second monitor is refused while one is open, because both would share the one global.
    if (context == nullptr || gMonitor != nullptr)
        return -1;
    gMonitor = udev_monitor_new_from_netlink(context, "udev");
    if (gMonitor == nullptr)
        return -1;
    // The filter is set before receiving starts, so notices of other subsystems do not get queued.
    if (udev_monitor_filter_add_match_subsystem_devtype(gMonitor, "input", nullptr) < 0 ||
        udev_monitor_enable_receiving(gMonitor) < 0)
    {
        udev_monitor_unref(gMonitor);
        gMonitor = nullptr;
        return -1;
    }
    return udev_monitor_get_fd(gMonitor);
}

bool ReadMonitor(int monitor, std::string& node, bool& added)
{
    if (gMonitor == nullptr || monitor != udev_monitor_get_fd(gMonitor))
        return false;
    for (;;)
    {
        pollfd ready = {monitor, POLLIN, 0};
        // A timeout of 0 only asks whether a notice is there, so the message pump does not wait
        // here.
        if (poll(&ready, 1, 0) <= 0)
            return false;
        udev_device* device = udev_monitor_receive_device(gMonitor);
        if (device == nullptr)
            return false;
        const char* action = udev_device_get_action(device);
        const char* devnode = udev_device_get_devnode(device);
        // Actions other than these two, such as "change", are irrelevant and the loop goes on to
        // the next notice.
        const bool add = action != nullptr && std::strcmp(action, "add") == 0;
        const bool remove = action != nullptr && std::strcmp(action, "remove") == 0;
        std::string found;
        // A removed device has lost its properties; its node is enough.
        const bool relevant = add ? IsJoystickEventNode(device, found)
                                  : remove && devnode != nullptr && std::strncmp(devnode, "/dev/input/event", 16) == 0;
        // Copied before the device is released, since devnode points into it.
        if (remove && relevant)
            found = devnode;
        udev_device_unref(device);
        if (relevant)
        {
            node = found;
            added = add;
            return true;
        }
    }
}

void CloseMonitor(int)
{
    if (gMonitor != nullptr)
        udev_monitor_unref(gMonitor);
    gMonitor = nullptr;
}

Device* Open(const std::string& node, EvdevDeviceInfo& info)
{
    // O_NONBLOCK is what makes an empty queue come back as -EAGAIN in Read instead of stalling the
    // caller.
    const int fd = open(node.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return nullptr;
    libevdev* evdev = nullptr;
    if (libevdev_new_from_fd(fd, &evdev) < 0)
    {
        close(fd);
        return nullptr;
    }
    info = EvdevDeviceInfo();
    const char* name = libevdev_get_name(evdev);
    info.name = name != nullptr ? name : "";
    info.bustype = uint16_t(libevdev_get_id_bustype(evdev));
    info.vendor = uint16_t(libevdev_get_id_vendor(evdev));
    info.product = uint16_t(libevdev_get_id_product(evdev));
    info.version = uint16_t(libevdev_get_id_version(evdev));
    // Counting the codes upwards gives the ascending order that EvdevDeviceInfo promises, here and
    // for the keys below.
    for (unsigned code = 0; code <= ABS_MAX; ++code)
        if (libevdev_has_event_code(evdev, EV_ABS, code))
            info.axes.push_back(
                {uint16_t(code), libevdev_get_abs_minimum(evdev, code), libevdev_get_abs_maximum(evdev, code)});
    for (unsigned code = 0; code <= KEY_MAX; ++code)
        if (libevdev_has_event_code(evdev, EV_KEY, code))
            info.keys.push_back(uint16_t(code));
    return new Device{fd, evdev};
}

bool Read(Device* device, std::vector<EvdevEvent>& events)
{
    if (device == nullptr)
        return false;
    unsigned flags = LIBEVDEV_READ_FLAG_NORMAL;
    // Bounds one call to 4096 steps, so a device that sends without pause can not hold up the
    // pump; what is left waits for the next call.
    for (size_t taken = 0; taken < 4096; ++taken)
    {
        input_event event = {};
        const int status = libevdev_next_event(device->evdev, flags, &event);
        if (status == -EAGAIN)
        {
            // In sync mode -EAGAIN means only that the replayed state is finished; newer events
            // may still be waiting, so reading goes on.
            if (flags == LIBEVDEV_READ_FLAG_SYNC)
            {
                // The resynchronised state is complete: back to normal.
                flags = LIBEVDEV_READ_FLAG_NORMAL;
                continue;
            }
            return true;
        }
        // Only -ENODEV reports the device as gone. After another error it stays open and is read
        // again at the next call.
        if (status < 0)
            return status != -ENODEV;
        // After a dropped frame libevdev hands the state again as events,
        // which make up the next frame themselves.
        if (status == LIBEVDEV_READ_STATUS_SYNC)
        {
            flags = LIBEVDEV_READ_FLAG_SYNC;
            // The marker itself is not passed on: Apply would take it as a lost frame and throw
            // away the replayed events that follow.
            if (event.type == EV_SYN && event.code == SYN_DROPPED)
                continue;
        }
        EvdevEvent out;
        // Joins seconds and microseconds: 12 and 500000 give 12.5.
        out.time = double(event.input_event_sec) + double(event.input_event_usec) / 1e6;
        out.type = event.type;
        out.code = event.code;
        out.value = event.value;
        events.push_back(out);
    }
    return true;
}

void Close(Device* device)
{
    if (device == nullptr)
        return;
    // The context goes before its descriptor, and both before the struct that holds them.
    libevdev_free(device->evdev);
    close(device->fd);
    delete device;
}
} // namespace EvdevDevices
