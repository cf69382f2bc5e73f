/*
 * Answers DXGI's enumeration calls from a copy of the display layout, without a real adapter
 * behind it. CreateDXGIFactory reads the layout once; the factory hands its copy to the adapter,
 * and the adapter gives each output its own monitor. No object points back to its parent, so they
 * can be released in any order. Each also adds to one shared live count, by which tests find
 * leaks.
 */
#include "Compat/DXGI/DXGI.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>

const IID IID_IDXGIFactory = {0x7b7166ec, 0x21c7, 0x44ae, {0xb2, 0x1a, 0xc9, 0xae, 0x32, 0x1a, 0xe3, 0x69}};

namespace
{
std::atomic<int> gLiveObjects{0};

// As a base class it counts an object in when it is built and out when it is deleted, so no class
// here touches gLiveObjects itself.
struct Counted
{
    Counted() { ++gLiveObjects; }
    ~Counted() { --gLiveObjects; }
};

class Output final : public IDXGIOutput, Counted
{
public:
    Output(const MonitorForTests& monitor, int device) : m_Monitor(monitor), m_Device(device) {}
    HRESULT GetDesc(DXGI_OUTPUT_DESC* desc) override
    {
        if (desc == nullptr)
            return E_INVALIDARG;
        memset(desc, 0, sizeof(*desc));
        char name[32];
        snprintf(name, sizeof(name), "\\\\.\\DISPLAY%d", m_Device + 1);
        // Stops at 31 characters so that the last of the 32 stays the zero memset wrote. Device 0
        // becomes \\.\DISPLAY1.
        for (size_t i = 0; name[i] != 0 && i < 31; ++i)
            desc->DeviceName[i] = char16_t(name[i]);
        desc->DesktopCoordinates = {m_Monitor.x, m_Monitor.y, m_Monitor.x + m_Monitor.current.width,
                                    m_Monitor.y + m_Monitor.current.height};
        desc->AttachedToDesktop = m_Monitor.attached ? TRUE : FALSE;
        // One more than the device number, so device 0 does not get a null handle.
        desc->Monitor = reinterpret_cast<HMONITOR>(uintptr_t(m_Device + 1));
        return S_OK;
    }
    HRESULT GetDisplayModeList(DXGI_FORMAT format, UINT, UINT* count, DXGI_MODE_DESC* modes) override
    {
        if (count == nullptr)
            return E_INVALIDARG;
        // Every listed mode is offered in the one format asked for here.
        const UINT total = format == DXGI_FORMAT_R8G8B8A8_UNORM ? UINT(m_Monitor.modes.size()) : 0;
        if (modes == nullptr)
        {
            *count = total;
            return S_OK;
        }
        // With 10 modes and *count at 4, four are written, *count stays 4 and the answer is
        // DXGI_ERROR_MORE_DATA.
        const UINT written = std::min(*count, total);
        for (UINT i = 0; i < written; ++i)
        {
            const DisplayModeForTests& mode = m_Monitor.modes[i];
            // Negative layout values become 0 first; as UINT, -1 would turn into 4294967295.
            modes[i] = {UINT(std::max(mode.width, 0)),
                        UINT(std::max(mode.height, 0)),
                        {UINT(std::max(mode.frequency, 0)), UINT(std::max(mode.denominator, 0))},
                        format,
                        0,
                        0};
        }
        *count = written;
        return written < total ? DXGI_ERROR_MORE_DATA : S_OK;
    }
    ULONG Release() override
    {
        // There is no reference count: the first Release deletes the object, so each pointer
        // handed out is released exactly once.
        delete this;
        return 0;
    }

private:
    MonitorForTests m_Monitor;
    int m_Device;
};

class Adapter final : public IDXGIAdapter, Counted
{
public:
    explicit Adapter(const DisplayLayoutForTests& layout) : m_Layout(layout) {}
    HRESULT EnumOutputs(UINT output, IDXGIOutput** out) override
    {
        if (out == nullptr)
            return E_INVALIDARG;
        *out = nullptr;
        // Outputs are the devices with a monitor, in device order.
        UINT seen = 0;
        for (size_t i = 0; i < m_Layout.monitors.size(); ++i)
        {
            const MonitorForTests& monitor = m_Layout.monitors[i];
            if (!monitor.hasMonitor || !monitor.attached)
                continue;
            // Counts only the devices that passed the test above. If device 0 has no monitor,
            // output 0 is device 1, and it keeps the number 1 for its name and handle.
            if (seen++ == output)
            {
                *out = new Output(monitor, int(i));
                return S_OK;
            }
        }
        return DXGI_ERROR_NOT_FOUND;
    }
    HRESULT GetDesc(DXGI_ADAPTER_DESC* desc) override
    {
        if (desc == nullptr)
            return E_INVALIDARG;
        memset(desc, 0, sizeof(*desc));
        const char* name = "Quelt display adapter";
        // The copy has no bound of its own: the name must stay shorter than Description's 128
        // characters, and memset has already put the ending zero there.
        for (size_t i = 0; name[i] != 0; ++i)
            desc->Description[i] = char16_t(name[i]);
        desc->DedicatedVideoMemory = size_t(m_Layout.dedicatedVideoMemory);
        desc->DedicatedSystemMemory = size_t(m_Layout.dedicatedSystemMemory);
        desc->SharedSystemMemory = size_t(m_Layout.sharedSystemMemory);
        return S_OK;
    }
    ULONG Release() override
    {
        delete this;
        return 0;
    }

private:
    DisplayLayoutForTests m_Layout;
};

class Factory final : public IDXGIFactory, Counted
{
public:
    explicit Factory(DisplayLayoutForTests layout) : m_Layout(std::move(layout)) {}
    HRESULT EnumAdapters(UINT adapter, IDXGIAdapter** out) override
    {
        if (out == nullptr)
            return E_INVALIDARG;
        *out = nullptr;
        // Only adapter 0 exists; this answer for 1 ends a caller's enumeration loop.
        if (adapter != 0)
            return DXGI_ERROR_NOT_FOUND;
        *out = new Adapter(m_Layout);
        return S_OK;
    }
    ULONG Release() override
    {
        delete this;
        return 0;
    }

private:
    DisplayLayoutForTests m_Layout;
};
} // namespace

HRESULT CreateDXGIFactory(REFIID riid, void** factory)
{
    if (factory == nullptr)
        return E_INVALIDARG;
    *factory = nullptr;
    if (!(riid == IID_IDXGIFactory))
        return E_NOINTERFACE;
    DisplayLayoutForTests layout = GetDisplayLayout();
    if (!layout.hasDxgi)
        return E_FAIL;
    *factory = static_cast<IDXGIFactory*>(new Factory(std::move(layout)));
    return S_OK;
}

int GetLiveDxgiObjectCountForTests()
{
    return gLiveObjects.load();
}
