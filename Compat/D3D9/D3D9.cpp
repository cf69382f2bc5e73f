/*
 * Implements the Direct3D 9 entry object over a list of adapter records, taken either from a
 * script or from the current display layout. Direct3DCreate9 picks the source and gives the object
 * its own copy, which the enumeration and caps methods read by adapter ordinal. The four format
 * and device checks each pack their arguments into one record and pass it to Answer, which logs it
 * and lets the adapter's script or the default rules decide. Device creation is handed on to the
 * device factory.
 */
#include "Compat/D3D9/D3D9.h"
#include "Compat/D3D9/D3D9DeviceFactory.h"
#include "Compat/D3D9/D3D9Gpu.h"

#include "Compat/D3D9/D3D9Caps.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace
{
// Negative sizes and rates become 0 before the cast, since UINT(-1) would wrap to 4294967295. The
// pixel format is derived from the bit depth.
D3DDISPLAYMODE Mode(const DisplayModeForTests& mode)
{
    return {UINT(mode.width > 0 ? mode.width : 0), UINT(mode.height > 0 ? mode.height : 0),
            UINT(mode.frequency > 0 ? mode.frequency : 0), D3DFormatForBits(mode.bitsPerPixel)};
}

// The adapters of the layout: its attached monitors, the primary first,
// each described as the layer over the device it draws on.
std::vector<D3D9AdapterForTests> AdaptersOfLayout(const DisplayLayoutForTests& layout)
{
    std::vector<D3D9AdapterForTests> adapters;
    // The device is asked for its name just when there is a monitor to describe; an empty name
    // leaves the record's default description in place.
    const std::string device = layout.monitors.empty() ? std::string() : d3d9_gpu::LayerAdapterName();
    // Pass 0 takes attached primary monitors and pass 1 the other attached ones, each in layout
    // order. With monitors A, B (primary), C (detached) and D, the adapters come out as B, A, D
    // with ordinals 0, 1, 2.
    for (int pass = 0; pass < 2; ++pass)
        for (size_t i = 0; i < layout.monitors.size(); ++i)
        {
            const MonitorForTests& monitor = layout.monitors[i];
            if (!monitor.attached || monitor.primary != (pass == 0))
                continue;
            D3D9AdapterForTests adapter;
            // The size before the push is the index this adapter will get. Being its own master
            // makes each adapter a group of one.
            adapter.caps.AdapterOrdinal = UINT(adapters.size());
            adapter.caps.MasterAdapterOrdinal = adapter.caps.AdapterOrdinal;
            for (const DisplayModeForTests& mode : monitor.modes)
                adapter.modes.push_back(Mode(mode));
            adapter.current = Mode(monitor.current);
            // A made-up handle from the layout position, not the ordinal: a primary at position 1
            // is adapter 0 but gets handle 2. Adding one keeps position 0 from looking like a null
            // handle.
            adapter.monitor = monitor.hasMonitor ? reinterpret_cast<HMONITOR>(uintptr_t(i + 1)) : nullptr;
            if (!device.empty())
            {
                const std::string described = std::string(DefaultD3D9AdapterIdentifier().Description) + " on " + device;
                // Cuts a long text to the fixed array and still terminates it.
                std::snprintf(adapter.identifier.Description, sizeof(adapter.identifier.Description), "%s",
                              described.c_str());
            }
            adapters.push_back(adapter);
        }
    return adapters;
}

class Direct3D9 final : public IDirect3D9
{
public:
    explicit Direct3D9(std::vector<D3D9AdapterForTests> adapters) : m_Adapters(std::move(adapters)) {}
    UINT GetAdapterCount() override { return UINT(m_Adapters.size()); }
    UINT GetAdapterModeCount(UINT adapter, D3DFORMAT format) override
    {
        if (adapter >= m_Adapters.size())
            return 0;
        // Counts with the same format filter as EnumAdapterModes, so the valid indices there run
        // from 0 to this count minus one.
        UINT count = 0;
        for (const D3DDISPLAYMODE& mode : m_Adapters[adapter].modes)
            count += mode.Format == format ? 1 : 0;
        return count;
    }
    HRESULT EnumAdapterModes(UINT adapter, D3DFORMAT format, UINT index, D3DDISPLAYMODE* out) override
    {
        if (adapter >= m_Adapters.size() || out == nullptr)
            return D3DERR_INVALIDCALL;
        UINT seen = 0;
        for (const D3DDISPLAYMODE& mode : m_Adapters[adapter].modes)
        {
            if (mode.Format != format)
                continue;
            // The index counts matching modes, not list positions. For a list of 32-bit, 16-bit,
            // 32-bit modes, index 1 of the 32-bit format is the third entry.
            if (seen++ == index)
            {
                *out = mode;
                return S_OK;
            }
        }
        return D3DERR_INVALIDCALL;
    }
    HRESULT GetAdapterDisplayMode(UINT adapter, D3DDISPLAYMODE* out) override
    {
        if (adapter >= m_Adapters.size() || out == nullptr)
            return D3DERR_INVALIDCALL;
        // A scripted failure is returned before the output is touched.
        if (FAILED(m_Adapters[adapter].displayModeResult))
            return m_Adapters[adapter].displayModeResult;
        *out = m_Adapters[adapter].current;
        return S_OK;
    }
    HMONITOR GetAdapterMonitor(UINT adapter) override
    {
        return adapter < m_Adapters.size() ? m_Adapters[adapter].monitor : nullptr;
    }
    HRESULT GetAdapterIdentifier(UINT adapter, DWORD, D3DADAPTER_IDENTIFIER9* out) override
    {
        if (adapter >= m_Adapters.size() || out == nullptr)
            return D3DERR_INVALIDCALL;
        *out = m_Adapters[adapter].identifier;
        return S_OK;
    }
    HRESULT GetDeviceCaps(UINT adapter, D3DDEVTYPE deviceType, D3DCAPS9* out) override
    {
        if (adapter >= m_Adapters.size() || out == nullptr)
            return D3DERR_INVALIDCALL;
        const D3D9AdapterForTests& record = m_Adapters[adapter];
        // A HAL device is accepted on each adapter, a reference device just where the record
        // offers one.
        if (deviceType != D3DDEVTYPE_HAL && !(deviceType == D3DDEVTYPE_REF && record.referenceDevice))
            return D3DERR_NOTAVAILABLE;
        *out = record.caps;
        // Overrides the copied caps, so they name the type and ordinal asked for whatever the
        // record holds.
        out->DeviceType = deviceType;
        out->AdapterOrdinal = adapter;
        return S_OK;
    }
    HRESULT CheckDeviceFormat(UINT adapter, D3DDEVTYPE deviceType, D3DFORMAT adapterFormat, DWORD usage,
                              D3DRESOURCETYPE resourceType, D3DFORMAT format) override
    {
        D3D9CheckForTests check;
        check.kind = D3D9CheckForTests::kDeviceFormat;
        check.adapterFormat = adapterFormat;
        check.usage = usage;
        check.resourceType = resourceType;
        check.format = format;
        return Answer(adapter, deviceType, check);
    }
    HRESULT CheckDeviceType(UINT adapter, D3DDEVTYPE deviceType, D3DFORMAT adapterFormat, D3DFORMAT backBufferFormat,
                            BOOL windowed) override
    {
        D3D9CheckForTests check;
        check.kind = D3D9CheckForTests::kDeviceType;
        check.adapterFormat = adapterFormat;
        check.format = backBufferFormat;
        // A BOOL may carry any non-zero value; reducing it to TRUE or FALSE lets recorded checks
        // be compared directly.
        check.windowed = windowed ? TRUE : FALSE;
        return Answer(adapter, deviceType, check);
    }
    HRESULT CheckDeviceMultiSampleType(UINT adapter, D3DDEVTYPE deviceType, D3DFORMAT surfaceFormat, BOOL windowed,
                                       D3DMULTISAMPLE_TYPE samples, DWORD* qualityLevels) override
    {
        D3D9CheckForTests check;
        check.kind = D3D9CheckForTests::kMultiSampleType;
        check.format = surfaceFormat;
        check.windowed = windowed ? TRUE : FALSE;
        check.samples = samples;
        const HRESULT hr = Answer(adapter, deviceType, check);
        // Written on failure too, as 0, even for an adapter out of range. Success reports a single
        // level.
        if (qualityLevels != nullptr)
            *qualityLevels = SUCCEEDED(hr) ? 1 : 0;
        return hr;
    }
    HRESULT CheckDepthStencilMatch(UINT adapter, D3DDEVTYPE deviceType, D3DFORMAT adapterFormat,
                                   D3DFORMAT renderTargetFormat, D3DFORMAT depthStencilFormat) override
    {
        D3D9CheckForTests check;
        check.kind = D3D9CheckForTests::kDepthStencilMatch;
        check.adapterFormat = adapterFormat;
        check.format = renderTargetFormat;
        check.depthFormat = depthStencilFormat;
        return Answer(adapter, deviceType, check);
    }
    ULONG Release() override
    {
        delete this;
        return 0;
    }
    HRESULT CreateDevice(UINT adapter, UINT deviceType, HWND focusWindow, DWORD behaviorFlags,
                         D3DPRESENT_PARAMETERS* params, IDirect3DDevice9** device) override
    {
        // The factory receives whether the ordinal is in range, not the ordinal itself.
        return CreateD3D9Device(this, adapter < m_Adapters.size(), deviceType, focusWindow, behaviorFlags, params,
                                device);
    }

private:
    // Completes the record with the adapter and device type, then decides. Recording comes before
    // the range check, so calls with a bad ordinal are logged as well.
    HRESULT Answer(UINT adapter, D3DDEVTYPE deviceType, D3D9CheckForTests& check)
    {
        check.adapter = adapter;
        check.deviceType = deviceType;
        RecordD3D9Check(check);
        if (adapter >= m_Adapters.size())
            return D3DERR_INVALIDCALL;
        const D3D9AdapterForTests& record = m_Adapters[adapter];
        // A scripted check replaces the default rules entirely for its adapter.
        if (record.check)
            return record.check(check);
        return DefaultD3D9Check(check);
    }
    std::vector<D3D9AdapterForTests> m_Adapters;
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
    // Other depths, 24 and 0 among them, have no format here.
    default:
        return D3DFMT_UNKNOWN;
    }
}

IDirect3D9* Direct3DCreate9(UINT sdkVersion)
{
    if (sdkVersion != D3D_SDK_VERSION)
        return nullptr;
    // A non-null script wins over the layout even when its list is empty. Either way the object
    // holds a snapshot, so later layout changes show up just in objects created afterwards.
    if (const std::vector<D3D9AdapterForTests>* scripted = GetScriptedD3D9Adapters())
        return new Direct3D9(*scripted);
    return new Direct3D9(AdaptersOfLayout(GetDisplayLayout()));
}
