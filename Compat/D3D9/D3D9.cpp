#include "Compat/D3D9/D3D9.h"
#include "Compat/D3D9/D3D9DeviceFactory.h"

#include <vector>

namespace
{
class Direct3D9 final : public IDirect3D9
{
public:
    explicit Direct3D9(const DisplayLayoutForTests& layout)
    {
        for (int pass = 0; pass < 2; ++pass)
            for (size_t i = 0; i < layout.monitors.size(); ++i)
            {
                const MonitorForTests& monitor = layout.monitors[i];
                if (!monitor.attached || monitor.primary != (pass == 0))
                    continue;
                m_Adapters.push_back({monitor, int(i)});
            }
    }
    UINT GetAdapterCount() override { return UINT(m_Adapters.size()); }
    UINT GetAdapterModeCount(UINT adapter, D3DFORMAT format) override
    {
        if (adapter >= m_Adapters.size())
            return 0;
        UINT count = 0;
        for (const DisplayModeForTests& mode : m_Adapters[adapter].monitor.modes)
            count += D3DFormatForBits(mode.bitsPerPixel) == format ? 1 : 0;
        return count;
    }
    HRESULT EnumAdapterModes(UINT adapter, D3DFORMAT format, UINT index, D3DDISPLAYMODE* out) override
    {
        if (adapter >= m_Adapters.size() || out == nullptr)
            return D3DERR_INVALIDCALL;
        UINT seen = 0;
        for (const DisplayModeForTests& mode : m_Adapters[adapter].monitor.modes)
        {
            if (D3DFormatForBits(mode.bitsPerPixel) != format)
                continue;
            if (seen++ == index)
            {
                *out = Mode(mode);
                return S_OK;
            }
        }
        return D3DERR_INVALIDCALL;
    }
    HRESULT GetAdapterDisplayMode(UINT adapter, D3DDISPLAYMODE* out) override
    {
        if (adapter >= m_Adapters.size() || out == nullptr)
            return D3DERR_INVALIDCALL;
        *out = Mode(m_Adapters[adapter].monitor.current);
        return S_OK;
    }
    HMONITOR GetAdapterMonitor(UINT adapter) override
    {
        if (adapter >= m_Adapters.size() || !m_Adapters[adapter].monitor.hasMonitor)
            return nullptr;
        return reinterpret_cast<HMONITOR>(uintptr_t(m_Adapters[adapter].device + 1));
    }
    ULONG Release() override
    {
        delete this;
        return 0;
    }
    HRESULT CreateDevice(UINT adapter, UINT deviceType, HWND focusWindow, DWORD behaviorFlags,
                         D3DPRESENT_PARAMETERS* params, IDirect3DDevice9** device) override
    {
        return CreateD3D9Device(this, adapter < m_Adapters.size(), deviceType, focusWindow, behaviorFlags, params,
                                device);
    }

private:
    static D3DDISPLAYMODE Mode(const DisplayModeForTests& mode)
    {
        return {UINT(mode.width > 0 ? mode.width : 0), UINT(mode.height > 0 ? mode.height : 0),
                UINT(mode.frequency > 0 ? mode.frequency : 0), D3DFormatForBits(mode.bitsPerPixel)};
    }
    struct AdapterRecord
    {
        MonitorForTests monitor;
        int device;
    };
    std::vector<AdapterRecord> m_Adapters;
};
} // namespace

D3DFORMAT D3DFormatForBits(int bitsPerPixel)
{
    switch (bitsPerPixel)
    {
    case 32:
        return D3DFMT_X8R8G8B8;
    case 30:
        return D3DFMT_A2R10G10B10;
    case 16:
        return D3DFMT_R5G6B5;
    case 15:
        return D3DFMT_X1R5G5B5;
    default:
        return D3DFMT_UNKNOWN;
    }
}

IDirect3D9* Direct3DCreate9(UINT sdkVersion)
{
    if (sdkVersion != D3D_SDK_VERSION)
        return nullptr;
    return new Direct3D9(GetDisplayLayout());
}
