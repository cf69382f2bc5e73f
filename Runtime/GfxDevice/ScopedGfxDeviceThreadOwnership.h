#pragma once
// The graphics device's thread ownership for a scope, taken only when the
// caller is not the thread that owns the real device and given back at the
// scope's end.

#include "Runtime/GfxDevice/GfxDevice.h"

class ScopedGfxDeviceThreadOwnership
{
public:
    ScopedGfxDeviceThreadOwnership() : m_Taken(IsGfxDeviceCreated() && !IsOnRealGfxDeviceThread())
    {
        if (m_Taken)
            GetGfxDevice().AcquireThreadOwnership();
    }
    ~ScopedGfxDeviceThreadOwnership()
    {
        if (m_Taken)
            GetGfxDevice().ReleaseThreadOwnership();
    }
    ScopedGfxDeviceThreadOwnership(const ScopedGfxDeviceThreadOwnership&) = delete;
    ScopedGfxDeviceThreadOwnership& operator=(const ScopedGfxDeviceThreadOwnership&) = delete;

private:
    bool m_Taken;
};
