#pragma once
// A recorded piece of device commands that replays with fresh shader
// parameter values. Devices that record make them with QUELT_NEW under the
// GfxDevice label; holders share one through its atomic count, the last
// Release destroys it. Any thread may release; Call is made on the thread
// that owns the device.

#include "Runtime/Core/Allocator/MemoryMacros.h"

#include <atomic>

class ShaderPropertySheet;

class GfxDisplayList
{
public:
    GfxDisplayList() = default;
    virtual ~GfxDisplayList() = default;
    GfxDisplayList(const GfxDisplayList&) = delete;
    GfxDisplayList& operator=(const GfxDisplayList&) = delete;

    // Replays the commands with the current values of the patched
    // properties, looked up in the sheet.
    virtual void Call(const ShaderPropertySheet* properties) = 0;

    void AddRef() { m_RefCount.fetch_add(1, std::memory_order_relaxed); }
    void Release()
    {
        if (m_RefCount.fetch_sub(1, std::memory_order_acq_rel) == 1)
            QUELT_DELETE(this, kMemGfxDevice);
    }
    int GetRefCount() const { return m_RefCount.load(std::memory_order_relaxed); }

private:
    std::atomic<int> m_RefCount{1};
};
