#pragma once
// Work that draws outside the player's frame (a cubemap or probe render
// called from a script): the device is put inside a frame for the scope
// when it is not in one already, and only a frame begun here is ended.
// Main thread, like the device.

#include "Runtime/GfxDevice/GfxDevice.h"

class DeviceFrameScope
{
public:
    explicit DeviceFrameScope(GfxDevice& device) : m_Device(device), m_BeganFrame(!device.IsInsideFrame())
    {
        if (m_BeganFrame)
            m_Device.BeginFrame();
    }
    ~DeviceFrameScope()
    {
        if (m_BeganFrame)
            m_Device.EndFrame();
    }
    DeviceFrameScope(const DeviceFrameScope&) = delete;
    DeviceFrameScope& operator=(const DeviceFrameScope&) = delete;

    // False while the device is lost: nothing should be drawn.
    bool CanDraw() const { return m_Device.IsValidState(); }

private:
    GfxDevice& m_Device;
    bool m_BeganFrame;
};
