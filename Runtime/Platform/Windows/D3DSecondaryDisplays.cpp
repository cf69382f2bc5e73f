/*
 * Connects the display table to the Direct3D 11 and Direct3D 9 devices, so that a display beyond
 * the first can get a window of its own to present to. Direct3D 11 calls plain function hooks that
 * read a table entry, make its window and later destroy it; Direct3D 9 calls a unit object that
 * wraps its swap chain records. Both share the entry's window field: it is set once activation has
 * a window, blocks a second Direct3D 9 activation, and is cleared when the window goes.
 */
#include "Runtime/Platform/Windows/D3DSecondaryDisplays.h"

#include "Compat/Win32/Win32Display.h"
#include "Runtime/GfxDevice/D3D/D3D9/D3D9SecondaryDisplays.h"
#include "Runtime/GfxDevice/D3D/D3D9/GfxDeviceD3D9.h"
#include "Runtime/Platform/Windows/Displays.h"
#include "Runtime/Platform/Windows/WinUtils.h"
#include "Runtime/Player/QualitySettings.h"
#include "Runtime/GfxDevice/ScopedGfxDeviceThreadOwnership.h"

namespace
{
// The table hands out read-only entries; the cast is there to record windows in them, and window
// is the one field written here. Callers check for null, the answer for an index past the table.
DisplayInfo* TableEntry(int displayIndex)
{
    return const_cast<DisplayInfo*>(GetDisplayInfo(displayIndex));
}

int DisplayAntiAliasing()
{
    const QualitySettings* quality = GetQualitySettingsPtr();
    return quality != nullptr ? quality->GetCurrentLevel().antiAliasing : 0;
}

// The window class must already be registered for the application instance; otherwise creation
// fails and null comes back.
HWND MakeDisplayWindow(int x, int y, int width, int height)
{
    // WS_EX_LEFT is 0: no extended style.
    return CreateWindowExW(0, u"QueltWndClass", u"Quelt Secondary Display", WS_POPUP | WS_VISIBLE, x, y, width, height,
                           nullptr, nullptr, GetAppInstanceHandle(), nullptr);
}

// ---- Direct3D 11 ----

int TableDisplayCount()
{
    return GetDisplayCount();
}

bool DescribeTableDisplay(int displayIndex, D3D11DisplayDesc* desc)
{
    const DisplayInfo* entry = GetDisplayInfo(displayIndex);
    if (entry == nullptr || desc == nullptr)
        return false;
    desc->x = entry->x;
    desc->y = entry->y;
    desc->width = entry->currentWidth;
    desc->height = entry->currentHeight;
    desc->firstDevice = entry->firstDevice;
    desc->connected = entry->connected;
    desc->hasWindow = entry->window != nullptr;
    return true;
}

bool CreateD3D11DisplayWindow(int displayIndex, const D3D11DisplayDesc& desc, D3D11DisplayWindow* out)
{
    DisplayInfo* entry = TableEntry(displayIndex);
    if (entry == nullptr || out == nullptr)
        return false;
    HWND window = MakeDisplayWindow(desc.x, desc.y, desc.width, desc.height);
    if (window == nullptr)
        return false;
    // Recorded only after the window exists, so a failed attempt leaves the entry as it was and
    // activation can be tried again.
    entry->window = window;
    out->window = window;
    out->x11Display = GetWindowDisplay();
    out->x11Window = GetWindowX11Handle(window);
    return true;
}

void ShowD3D11DisplayWindow(void* window)
{
    ShowWindow(static_cast<HWND>(window), SW_SHOW);
    UpdateWindow(static_cast<HWND>(window));
}

void DestroyD3D11DisplayWindow(int displayIndex, void* window)
{
    DestroyWindow(static_cast<HWND>(window));
    // The entry is cleared only if it still names this window; a different one recorded there
    // stays.
    if (DisplayInfo* entry = TableEntry(displayIndex))
        if (entry->window == window)
            entry->window = nullptr;
}

// ---- Direct3D 9 ----

class D3D9DisplayTableUnit final : public D3D9DisplayUnit
{
public:
    // Makes one record per table entry, counted at construction; DestroyDisplays walks the same
    // indices in both.
    explicit D3D9DisplayTableUnit(GfxDeviceD3D9& device) : m_Device(device) { m_Displays.Resize(GetDisplayCount()); }

    bool ActivateDisplay(uint32_t displayIndex) override
    {
        DisplayInfo* entry = TableEntry(int(displayIndex));
        if (entry == nullptr || entry->window != nullptr)
            return false;
        D3D9DisplayDesc desc;
        desc.x = entry->x;
        desc.y = entry->y;
        desc.width = entry->currentWidth;
        desc.height = entry->currentHeight;
        // The first device's display is marked unavailable, since its window is the main one and
        // not made here.
        desc.available = entry->connected && !entry->firstDevice;
        desc.active = entry->active;
        D3D9TextureStore store = Store();
        HWND window = nullptr;
        ScopedGfxDeviceThreadOwnership ownership;
        if (!m_Displays.Activate(m_Device.GetD3DDevice(), store, int(displayIndex), desc, DisplayAntiAliasing(),
                                 GetAppInstanceHandle(), &window))
            return false;
        entry->window = window;
        return true;
    }
    bool SetDisplayRenderTarget(uint32_t displayIndex) override
    {
        D3D9TextureStore store = Store();
        if (!m_Displays.SetRenderTarget(m_Device.GetD3DDevice(), store, m_Device.GetUnits().targets, int(displayIndex)))
            return false;
        // Display 0's back buffer keeps the viewport its cameras set.
        const DisplayTargetD3D9* target = m_Displays.Get(int(displayIndex));
        // A 160 x 120 display gets the viewport (0, 0, 160, 120); without a swap chain in the
        // record the viewport stays.
        if (target != nullptr && target->swapChain != nullptr)
            m_Device.SetViewport(RectT<int>(0, 0, target->width, target->height));
        m_Device.SetInvertProjectionMatrix(false);
        return true;
    }
    void PresentDisplays() override
    {
        D3D9TextureStore store = Store();
        // Goes in as the device's present state and is read again after the presents, so that a
        // loss met on a secondary display reaches the device too.
        bool lost = m_Device.IsDeviceLost();
        m_Displays.PresentAll(m_Device.GetD3DDevice(), store, m_Device.GetUnits().targets, lost,
                              [this] { m_Device.RunFrameQueue(); });
        if (lost)
            m_Device.SetDeviceLost();
    }
    // Pairs with RecreateSwapChains around a device reset, which Direct3D 9 refuses while
    // additional swap chains exist. The table entries keep their windows throughout.
    void ReleaseSwapChains() override
    {
        D3D9TextureStore store = Store();
        m_Displays.ReleaseSwapChains(m_Device.GetD3DDevice(), store, m_Device.GetUnits().targets);
    }
    void RecreateSwapChains() override
    {
        D3D9TextureStore store = Store();
        ScopedGfxDeviceThreadOwnership ownership;
        // Anti-aliasing is read again here, so the new swap chains follow the quality level
        // current at the reset.
        m_Displays.RecreateSwapChains(m_Device.GetD3DDevice(), store, DisplayAntiAliasing());
    }
    void DestroyDisplays() override
    {
        // The table forgets the windows that go.
        for (size_t i = 0; i < m_Displays.GetCount(); ++i)
        {
            const DisplayTargetD3D9* target = m_Displays.Get(int(i));
            DisplayInfo* entry = TableEntry(int(i));
            // Compares handles still held in the records, so the loop has to run before
            // DestroyAll. An entry naming another window is left alone.
            if (entry != nullptr && target->window != nullptr && entry->window == target->window)
                entry->window = nullptr;
        }
        D3D9TextureStore store = Store();
        m_Displays.DestroyAll(m_Device.GetD3DDevice(), store, m_Device.GetUnits().targets);
    }

private:
    // Built afresh for each operation, so it carries the device pointer current at that moment.
    D3D9TextureStore Store()
    {
        D3D9DeviceUnits& units = m_Device.GetUnits();
        return {m_Device.GetD3DDevice(), units.texturePool, units.textureBindings};
    }

    GfxDeviceD3D9& m_Device;
    D3D9SecondaryDisplays m_Displays;
};

// Owns the unit; the device is given only a plain pointer to it.
std::unique_ptr<D3D9DisplayUnit> gD3D9Unit;

void GiveD3D9DeviceDisplays(GfxDeviceD3D9& device)
{
    // The assignment frees the previous device's unit, so that device must have finished with its
    // displays by now.
    gD3D9Unit = MakeD3D9SecondaryDisplayUnit(device);
    device.SetDisplayUnit(gD3D9Unit.get());
}
} // namespace

D3D11SecondaryDisplayHooks MakeD3D11SecondaryDisplayHooks()
{
    D3D11SecondaryDisplayHooks hooks;
    hooks.displayCount = &TableDisplayCount;
    hooks.describe = &DescribeTableDisplay;
    hooks.createWindow = &CreateD3D11DisplayWindow;
    hooks.showWindow = &ShowD3D11DisplayWindow;
    hooks.destroyWindow = &DestroyD3D11DisplayWindow;
    return hooks;
}

std::unique_ptr<D3D9DisplayUnit> MakeD3D9SecondaryDisplayUnit(GfxDeviceD3D9& device)
{
    return std::make_unique<D3D9DisplayTableUnit>(device);
}

void InstallD3DSecondaryDisplays()
{
    SetD3D11SecondaryDisplayHooks(MakeD3D11SecondaryDisplayHooks());
    // The Direct3D 9 unit needs a device to refer to, so its making waits for this hook, while the
    // Direct3D 11 hooks are complete at once.
    SetD3D9DeviceMadeHook(&GiveD3D9DeviceDisplays);
}
