/*
 * Gives secondary displays a window, an additional swap chain and a depth surface, and lets them
 * stand in for the back buffer while cameras render to them. Resize makes empty slots, Activate
 * fills one, SetRenderTarget binds it, and PresentAll shows the displays and returns to the main
 * back buffer. Around a device reset, ReleaseSwapChains drops the device objects but keeps the
 * windows, from which RecreateSwapChains builds new ones. The shared D3D9RenderTargetState holds
 * pointers to the records in the slots, so Release unbinds a target before clearing it.
 */
#include "Runtime/GfxDevice/D3D/D3D9/D3D9SecondaryDisplays.h"

#include "Compat/D3D9/D3D9Caps.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/GfxDevice/D3D/D3D9/D3D9Enumeration.h"

void D3D9SecondaryDisplays::Resize(int displayCount)
{
    m_Targets.clear();
    // Targets are allocated one by one, so their addresses stay fixed as the vector grows; the
    // render target state points at the records inside them.
    for (int i = 0; i < displayCount; ++i)
        m_Targets.push_back(std::make_unique<DisplayTargetD3D9>());
}

// Null for an index out of range. The sign is tested before the cast, since -1 as size_t would be
// a huge index.
const DisplayTargetD3D9* D3D9SecondaryDisplays::Get(int displayIndex) const
{
    return displayIndex >= 0 && size_t(displayIndex) < m_Targets.size() ? m_Targets[size_t(displayIndex)].get()
                                                                        : nullptr;
}

// Returns true only with both a swap chain and a depth surface. A failure part way can leave the
// chain in the target, so callers follow a false result with Release.
bool D3D9SecondaryDisplays::CreateSwapChain(IDirect3DDevice9* device, D3D9TextureStore& store,
                                            DisplayTargetD3D9& target, int antiAliasing)
{
    if (device == nullptr)
        return false;
    D3DPRESENT_PARAMETERS& p = target.params;
    p = {};
    p.BackBufferWidth = UINT(target.width);
    p.BackBufferHeight = UINT(target.height);
    // These values stand when the adapters are not loaded or the display mode cannot be read;
    // otherwise the enumeration's choice replaces them below.
    p.BackBufferFormat = D3DFMT_A8R8G8B8;
    p.BackBufferCount = 1;
    p.SwapEffect = D3DSWAPEFFECT_DISCARD;
    p.hDeviceWindow = target.window;
    p.Windowed = TRUE;
    p.FullScreen_RefreshRateInHz = 0;
    p.PresentationInterval = D3DPRESENT_INTERVAL_IMMEDIATE;
    // The adapter's choice of formats, interval and samples where the
    // adapters are loaded.
    IDirect3D9* d3d = GetD3DObject();
    const D3D9Enumeration* enumeration = GetD3D9Enumeration();
    D3DDISPLAYMODE mode{};
    // The display index doubles as the Direct3D adapter ordinal here.
    if (d3d != nullptr && enumeration != nullptr &&
        SUCCEEDED(d3d->GetAdapterDisplayMode(UINT(target.displayIndex), &mode)))
    {
        D3D9PresentChoice choice;
        enumeration->FillPresentParams(target.width, target.height, mode.Format, true, 0, antiAliasing, choice);
        // An unknown format means no choice was made, so A8R8G8B8 stays.
        if (choice.backBufferFormat != D3DFMT_UNKNOWN)
            p.BackBufferFormat = choice.backBufferFormat;
        p.PresentationInterval = choice.presentationInterval;
        p.MultiSampleType = choice.multiSampleType;
        p.MultiSampleQuality = choice.multiSampleQuality;
    }
    if (FAILED(device->CreateAdditionalSwapChain(&p, &target.swapChain)) || target.swapChain == nullptr)
    {
        target.swapChain = nullptr;
        return false;
    }
    IDirect3DSurface9* backBuffer = nullptr;
    if (FAILED(target.swapChain->GetBackBuffer(0, D3DBACKBUFFER_TYPE_MONO, &backBuffer)) || backBuffer == nullptr)
        return false;
    for (RenderSurfaceD3D9Record* record : {&target.color, &target.depth})
    {
        *record = RenderSurfaceD3D9Record();
        record->width = target.width;
        record->height = target.height;
        record->depth = 1;
        record->samples = 1;
        record->dim = kTexDim2D;
        // Marks both records as back-buffer surfaces, while displayTarget below keeps them from
        // being remembered as the main back buffer.
        record->backBuffer = 1;
    }
    target.color.colorSurface = 1;
    target.color.displayTarget = true;
    target.depth.displayTarget = true;
    // A borrowed pointer, valid only as long as the swap chain; Release therefore clears the
    // record instead of destroying it as a surface.
    target.color.surface = backBuffer;
    // The swap chain owns its back buffer.
    backBuffer->Release();
    // The surface is tested as well because creation can report success without making one.
    target.hasDepth = CreateD3D9DepthSurface(device, store, target.depth, 2) && target.depth.surface != nullptr;
    return target.hasDepth;
}

// Also copes with a partly built target, as it tests what exists before releasing it. The window
// is left alone: ReleaseSwapChains needs it kept, and the other callers destroy it themselves.
void D3D9SecondaryDisplays::Release(IDirect3DDevice9* device, D3D9TextureStore& store, D3D9RenderTargetState& state,
                                    DisplayTargetD3D9& target)
{
    // A bound display target gives way to the main back buffer first.
    bool bound = state.depth == &target.depth || state.displayBackColor == &target.color ||
                 state.displayBackDepth == &target.depth;
    for (int slot = 0; slot < state.colorCount; ++slot)
        bound = bound || state.color[slot] == &target.color;
    // Must precede the resets below, or the state would go on pointing at records whose surfaces
    // are gone.
    if (bound)
        BindD3D9MainBackBuffer(device, store, state);
    if (target.hasDepth)
        DestroyD3D9RenderSurface(device, store, state, target.depth);
    target.hasDepth = false;
    // Cleared before the chain is released, so no record keeps a pointer to its back buffer.
    target.depth = RenderSurfaceD3D9Record();
    target.color = RenderSurfaceD3D9Record();
    if (target.swapChain != nullptr)
        target.swapChain->Release();
    target.swapChain = nullptr;
}

bool D3D9SecondaryDisplays::Activate(IDirect3DDevice9* device, D3D9TextureStore& store, int displayIndex,
                                     const D3D9DisplayDesc& desc, int antiAliasing, HINSTANCE instance, HWND* window)
{
    if (displayIndex < 0 || size_t(displayIndex) >= m_Targets.size() || !desc.available || desc.active)
        return false;
    DisplayTargetD3D9& target = *m_Targets[size_t(displayIndex)];
    // An existing window means the slot is already active; an empty size could not back a swap
    // chain.
    if (target.window != nullptr || desc.width <= 0 || desc.height <= 0)
        return false;
    target.width = desc.width;
    target.height = desc.height;
    target.displayIndex = displayIndex;
    target.window = CreateWindowExW(0, u"QueltWndClass", u"Quelt Secondary Display", WS_POPUP | WS_VISIBLE, desc.x,
                                    desc.y, desc.width, desc.height, nullptr, nullptr, instance, nullptr);
    if (target.window == nullptr)
        return false;
    if (window != nullptr)
        *window = target.window;
    // A fresh state with nothing bound: the new target cannot be bound yet, so Release has no
    // reason to touch the main back buffer.
    D3D9RenderTargetState unbound;
    if (!CreateSwapChain(device, store, target, antiAliasing))
    {
        // Device objects go before the window they present to; resetting both window pointers lets
        // the slot be activated again.
        Release(device, store, unbound, target);
        DestroyWindow(target.window);
        target.window = nullptr;
        if (window != nullptr)
            *window = nullptr;
        return false;
    }
    ShowWindow(target.window, SW_SHOW);
    UpdateWindow(target.window);
    return true;
}

bool D3D9SecondaryDisplays::SetRenderTarget(IDirect3DDevice9* device, D3D9TextureStore& store,
                                            D3D9RenderTargetState& state, int displayIndex)
{
    const DisplayTargetD3D9* found = Get(displayIndex);
    // Display 0 is the main window's: its back buffer again. A render
    // texture the offscreen cameras left bound stays bound: leaving it is
    // RenderTexture::SetActive's, which resolves its samples first; only the
    // proxies stop standing for a display.
    if (displayIndex == 0 && (found == nullptr || found->swapChain == nullptr) && device != nullptr &&
        state.colorProxy != nullptr)
    {
        // Only slot 0 decides whether a render texture is active; with no targets the main back
        // buffer is bound.
        const RenderSurfaceD3D9Record* bound = state.colorCount > 0 ? state.color[0] : nullptr;
        if (bound != nullptr && !bound->backBuffer)
        {
            state.displayBackColor = nullptr;
            state.displayBackDepth = nullptr;
        }
        else
            BindD3D9MainBackBuffer(device, store, state);
        return true;
    }
    if (found == nullptr || found->swapChain == nullptr || device == nullptr)
        return false;
    // Get returns a const target, so the mutable one is fetched again; the index was validated by
    // the test above.
    DisplayTargetD3D9& target = *m_Targets[size_t(displayIndex)];
    RenderSurfaceD3D9Record* colors[] = {&target.color};
    // Carries over the last sRGB write setting; the unknown value -1 counts as off.
    SetD3D9RenderTargets(device, store, state, colors, 1, &target.depth, 0, -1, 0, state.sRGBWrite == 1);
    // The viewport covers the whole display, so one left from a target of another size does not
    // carry over.
    const D3DVIEWPORT9 viewport = {0, 0, DWORD(target.width), DWORD(target.height), 0.0f, 1.0f};
    device->SetViewport(&viewport);
    return true;
}

// deviceLost is both input and output. With three displays, if the second reports a loss, its
// afterPresent still runs, the third is skipped, and the main back buffer is bound at the end.
void D3D9SecondaryDisplays::PresentAll(IDirect3DDevice9* device, D3D9TextureStore& store, D3D9RenderTargetState& state,
                                       bool& deviceLost, const std::function<void()>& afterPresent)
{
    for (const std::unique_ptr<DisplayTargetD3D9>& target : m_Targets)
    {
        if (target->swapChain == nullptr || deviceLost)
            continue;
        const HRESULT hr = target->swapChain->Present(nullptr, nullptr, nullptr, nullptr, 0);
        if (afterPresent)
            afterPresent();
        if (hr == D3DERR_DEVICELOST || hr == D3DERR_DRIVERINTERNALERROR)
            deviceLost = true;
    }
    BindD3D9MainBackBuffer(device, store, state);
}

// Direct3D 9 requires additional swap chains and default-pool surfaces to be released before a
// device reset. Window, size and display index stay in the target for RecreateSwapChains.
void D3D9SecondaryDisplays::ReleaseSwapChains(IDirect3DDevice9* device, D3D9TextureStore& store,
                                              D3D9RenderTargetState& state)
{
    for (const std::unique_ptr<DisplayTargetD3D9>& target : m_Targets)
        if (target->swapChain != nullptr)
            Release(device, store, state, *target);
}

void D3D9SecondaryDisplays::RecreateSwapChains(IDirect3DDevice9* device, D3D9TextureStore& store, int antiAliasing)
{
    for (const std::unique_ptr<DisplayTargetD3D9>& target : m_Targets)
    {
        // Skips slots that were never activated and those that still have their chain, so a
        // repeated call builds only what is absent.
        if (target->window == nullptr || target->swapChain != nullptr)
            continue;
        if (!CreateSwapChain(device, store, *target, antiAliasing))
        {
            D3D9RenderTargetState unbound;
            // A failed target keeps its window and a null chain, so a later call tries it again.
            Release(device, store, unbound, *target);
        }
    }
}

void D3D9SecondaryDisplays::DestroyAll(IDirect3DDevice9* device, D3D9TextureStore& store, D3D9RenderTargetState& state)
{
    for (const std::unique_ptr<DisplayTargetD3D9>& target : m_Targets)
    {
        // The swap chain is released before its window is destroyed; for a slot never activated
        // this merely resets empty records.
        Release(device, store, state, *target);
        if (target->window != nullptr)
            DestroyWindow(target->window);
        target->window = nullptr;
    }
    m_Targets.clear();
}
