// The Direct3D 11 device's secondary displays: a window from the shell's
// hooks, a swap chain of the layer on its X11 window, the chain's buffer as
// a back-buffer colour surface and a depth surface of its size.
#include "Runtime/GfxDevice/D3D/D3D11/GfxDeviceD3D11.h"

#include "Compat/D3D11/D3D11SwapChain.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/GfxDevice/D3D/D3D11/D3D11Initialize.h"
#include "Runtime/GfxDevice/D3D/D3D11/D3D11RenderSurfaces.h"
#include "Runtime/GfxDevice/D3D/D3D11/D3D11RenderTargets.h"
#include "Runtime/GfxDevice/D3D/D3D11/D3D11SecondaryDisplays.h"
#include "Runtime/GfxDevice/D3D/D3D11/D3D11SwapChain.h"
#include "Runtime/GfxDevice/GfxRenderTargetSetup.h"
#include "Runtime/Player/QualitySettings.h"
#include "Runtime/Shaders/ActiveColorSpaceValues.h"
#include "Runtime/GfxDevice/ScopedGfxDeviceThreadOwnership.h"

#include <cstring>

namespace
{
// One table for the process. ActivateDisplay refuses to work without describe and createWindow,
// while showWindow and destroyWindow are optional and tested before each call.
D3D11SecondaryDisplayHooks gSecondaryDisplayHooks;

// The record keeps the chain as void*, stored from an ID3D11LayerSwapChain pointer in
// ActivateDisplay, so this cast must name that same type. A null chain comes back as null.
ID3D11LayerSwapChain* DisplayChainOf(const DisplayTargetD3D11& target)
{
    return static_cast<ID3D11LayerSwapChain*>(target.swapChain);
}

// Output `index` counting over every adapter's outputs in enumeration order.
bool HasSecondaryDisplayOutput(int index)
{
    IDXGIFactory4* factory = GetDXGIFactory();
    if (factory == nullptr || index < 0)
        return false;
    // The count runs on across adapters. With one output on the first adapter and two on the
    // second, index 2 is the second adapter's second output: seen is 0, 1, then 2 at the match.
    int seen = 0;
    for (UINT a = 0;; ++a)
    {
        IDXGIAdapter* adapter = nullptr;
        // Running out of adapters is the loop's normal end: fewer than index + 1 outputs exist.
        if (FAILED(factory->EnumAdapters(a, &adapter)) || adapter == nullptr)
            return false;
        for (UINT o = 0;; ++o)
        {
            IDXGIOutput* output = nullptr;
            if (FAILED(adapter->EnumOutputs(o, &output)) || output == nullptr)
                break;
            // Only the output's existence matters, so its reference goes back before the
            // comparison; the adapter's is released on both ways out of the inner loop.
            output->Release();
            if (seen++ == index)
            {
                adapter->Release();
                return true;
            }
        }
        adapter->Release();
    }
}

int SecondaryDisplayAntiAliasing()
{
    const QualitySettings* quality = GetQualitySettingsPtr();
    const int samples = quality != nullptr ? quality->GetCurrentLevel().antiAliasing : 0;
    // A level with anti-aliasing off gives 0, but a swap chain's sample count starts at 1, so 0
    // becomes 1 and 4 stays 4.
    return samples < 1 ? 1 : samples;
}
} // namespace

// The hooks are copied whole and read again at each use. Replacing them while a display is active
// means its window is later closed by the new destroyWindow.
void SetD3D11SecondaryDisplayHooks(const D3D11SecondaryDisplayHooks& hooks)
{
    gSecondaryDisplayHooks = hooks;
}

const D3D11SecondaryDisplayHooks& GetD3D11SecondaryDisplayHooks()
{
    return gSecondaryDisplayHooks;
}

// Needs target.swapChain set. A false return can leave the colour surface, its views or the depth
// surface in the record; ActivateDisplay then clears them with ReleaseDisplayTarget.
bool GfxDeviceD3D11::MakeDisplaySurfaces(DisplayTargetD3D11& target, bool linear)
{
    ID3D11Texture2D* buffer = nullptr;
    if (FAILED(DisplayChainOf(target)->GetBuffer(0, IidOf<ID3D11Texture2D>(), reinterpret_cast<void**>(&buffer))) ||
        buffer == nullptr)
        return false;
    D3D11_TEXTURE2D_DESC desc;
    std::memset(&desc, 0, sizeof(desc));
    buffer->GetDesc(&desc);
    // The buffer's real size replaces the requested one, so the depth surface and
    // SetActiveDisplay's viewport match what is drawn into.
    target.width = int(desc.Width);
    target.height = int(desc.Height);

    // The buffer stands as a back buffer; the surface holds its reference.
    target.color = AllocRenderSurface(true);
    RenderColorSurfaceD3D11* color = static_cast<RenderColorSurfaceD3D11*>(target.color.object);
    if (color == nullptr)
    {
        // GetBuffer added a reference, and with no surface to take it over it must be given back
        // here.
        buffer->Release();
        return false;
    }
    color->width = target.width;
    color->height = target.height;
    color->depth = 1;
    color->samples = int(desc.SampleDesc.Count);
    color->dim = kTexDim2D;
    color->flags = linear ? kSurfaceFlagSRGB : 0;
    color->backBuffer = 1;
    color->m_Format = 0;
    // The reference from GetBuffer moves to the surface with the pointer, which is why the success
    // path has no Release.
    color->m_Texture = reinterpret_cast<D3D11Object*>(static_cast<ID3D11DeviceChild*>(buffer));
    // Key 0 in the buffer's format and key 8 linear. A typed sRGB buffer
    // takes no linear view, so both keys write through its sRGB view there.
    D3D11ResourceApi& api = m_Store->GetApi();
    color->m_RenderTargetViews =
        static_cast<RenderTargetViewD3D11*>(QUELT_MALLOC(kMemGfxDevice, sizeof(RenderTargetViewD3D11) * 2));
    // The array is raw memory, so the count grows only after a view is stored. If the view for key
    // 8 fails, the count is 1 and covers just the filled entry.
    color->m_RenderTargetViewCount = 0;
    for (uint32_t key : {0u, 8u})
    {
        D3D11ViewDesc view;
        view.kind = kD3D11RenderTargetView;
        view.format = key == 0 || linear ? desc.Format : uint32_t(DXGI_FORMAT_R8G8B8A8_UNORM);
        view.dimension = color->samples > 1 ? kRtvTexture2DMS : kRtvTexture2D;
        D3D11Object* rtv = nullptr;
        if (api.CreateView(color->m_Texture, view, &rtv) < 0 || rtv == nullptr)
        {
            printf_console("d3d11: no view of secondary display %d's buffer.\n", target.displayIndex);
            return false;
        }
        color->m_RenderTargetViews[color->m_RenderTargetViewCount++] = {key, rtv};
    }
    target.samples = color->samples;
    // The depth surface through the device, of the buffer's size and samples.
    target.depth = CreateRenderDepthSurface(kNoTextureID, target.width, target.height, target.samples, kTexDim2D, 2, 0);
    // A valid handle is not enough: the surface can still carry the failure flag or lack its
    // depth-stencil view.
    if (!target.depth.IsValid() || (target.depth.object->flags & kSurfaceCreateFailed) != 0 ||
        static_cast<RenderDepthSurfaceD3D11*>(target.depth.object)->m_DepthStencilView == nullptr)
        return false;
    target.depth.object->backBuffer = 1;
    return true;
}

bool GfxDeviceD3D11::ActivateDisplay(uint32_t displayIndex)
{
    const D3D11SecondaryDisplayHooks& hooks = gSecondaryDisplayHooks;
    D3D11DisplayDesc desc;
    // The order matters: the hooks are tested before describe is called, and desc is read only
    // after describe succeeded.
    if (displayIndex >= m_Displays.size() || hooks.describe == nullptr || hooks.createWindow == nullptr ||
        !hooks.describe(int(displayIndex), &desc) || desc.firstDevice || !desc.connected || desc.hasWindow)
        return false;
    DisplayTargetD3D11& target = m_Displays[displayIndex];
    if (target.window != nullptr || desc.width <= 0 || desc.height <= 0)
        return false;
    ID3D11Device* device = GetD3D11Device();
    // Checked before the window is created, so a refusal up to here has nothing to undo.
    if (device == nullptr || !HasSecondaryDisplayOutput(int(displayIndex)))
        return false;
    D3D11DisplayWindow window;
    if (!hooks.createWindow(int(displayIndex), desc, &window) || window.window == nullptr)
        return false;
    // Recorded before the chain is attempted, so that ReleaseDisplayTarget can hand the window and
    // its index to destroyWindow if a later step fails.
    target.window = window.window;
    target.displayIndex = int(displayIndex);
    target.width = desc.width;
    target.height = desc.height;

    // Read once and passed on, so the chain's format, the surface's sRGB flag and its view formats
    // all follow the same colour space.
    const bool linear = IsActiveColorSpaceLinear();
    const DXGI_FORMAT format = linear ? DXGI_FORMAT_R8G8B8A8_UNORM_SRGB : DXGI_FORMAT_R8G8B8A8_UNORM;
    // The quality level's anti-aliasing, lowered to what the format has.
    const int samples =
        ChooseD3D11SwapChainSamples(SecondaryDisplayAntiAliasing(), GetD3D11SampleCountMask(device, format));
    ScopedGfxDeviceThreadOwnership ownership;
    DXGI_SWAP_CHAIN_DESC1 chain;
    std::memset(&chain, 0, sizeof(chain));
    chain.Width = UINT(desc.width);
    chain.Height = UINT(desc.height);
    chain.Format = format;
    chain.SampleDesc.Count = UINT(samples);
    chain.BufferUsage = 0x20; // render target output
    chain.BufferCount = 1;
    ID3D11LayerSwapChain* made = nullptr;
    const HRESULT hr =
        window.x11Display != nullptr && window.x11Window != 0
            ? CreateD3D11LayerSwapChainForWindow(device, window.x11Display, window.x11Window, &chain, &made)
            : E_FAIL;
    // A window without X11 handles arrives here as E_FAIL and takes the same path as a failed
    // creation.
    target.swapChain = SUCCEEDED(hr) ? made : nullptr;
    if (target.swapChain == nullptr)
        printf_console("d3d11: no swap chain for secondary display %d (%x).\n", int(displayIndex), unsigned(hr));
    if (target.swapChain == nullptr || !MakeDisplaySurfaces(target, linear))
    {
        ReleaseDisplayTarget(target);
        return false;
    }
    if (hooks.showWindow != nullptr)
        hooks.showWindow(target.window);
    return true;
}

bool GfxDeviceD3D11::SetActiveDisplay(uint32_t displayIndex)
{
    // Display 0 is the main window's: its back buffer again, with a
    // viewport over it, once another display's surfaces stood for it.
    if (displayIndex == 0 && (m_Displays.empty() || m_Displays[0].swapChain == nullptr))
    {
        // A render texture the offscreen cameras left bound stays bound:
        // leaving it is RenderTexture::SetActive's, which resolves its
        // samples first; only the placeholders stop standing for a display.
        const RenderColorSurfaceD3D11* bound = m_Targets->GetColorSurface(0);
        // With nothing bound, or a back buffer bound, the main buffer is bound again; only an
        // offscreen colour target is left in place.
        if (bound != nullptr && !bound->backBuffer)
            ForgetDisplayBackBuffers();
        else
        {
            RestoreMainBackBuffer();
            if (const RenderColorSurfaceD3D11* back = m_Targets->GetCurrentBackBufferColor();
                back != nullptr && back->width > 0 && back->height > 0)
                SetViewport(RectT<int>(0, 0, back->width, back->height));
        }
        SetInvertProjectionMatrix(false);
        return true;
    }
    if (displayIndex >= m_Displays.size() || m_Displays[displayIndex].swapChain == nullptr)
        return false;
    DisplayTargetD3D11& target = m_Displays[displayIndex];
    GfxRenderTargetSetup setup;
    setup.color[0] = target.color;
    setup.depth = target.depth;
    setup.colorCount = 1;
    SetRenderTargets(setup);
    // Set after the bind, over the size MakeDisplaySurfaces read from the buffer.
    SetViewport(RectT<int>(0, 0, target.width, target.height));
    SetInvertProjectionMatrix(false);
    return true;
}

void GfxDeviceD3D11::PresentSecondaryDisplays()
{
    bool presented = false;
    for (DisplayTargetD3D11& target : m_Displays)
    {
        if (target.swapChain == nullptr)
            continue;
        // A sync interval of 0 presents without waiting for vertical blank, so several displays do
        // not add up their waits.
        const HRESULT hr = DisplayChainOf(target)->Present(0, 0);
        if (FAILED(hr) && !target.presentFailed)
            printf_console("d3d11: secondary display %d present failed (%x).\n", target.displayIndex, unsigned(hr));
        // Success clears the flag, so each run of failures is reported once: fail, fail, succeed,
        // fail prints two messages.
        target.presentFailed = FAILED(hr);
        presented = true;
    }
    // Without a secondary swap chain the current bindings stay untouched.
    if (presented)
        RestoreMainBackBuffer();
}

void GfxDeviceD3D11::ForgetDisplayBackBuffers()
{
    // A display's surfaces, bound last, stand for the back buffer until
    // forgotten: the placeholders then bind the swap chain's own views.
    for (const DisplayTargetD3D11& target : m_Displays)
        for (const RenderSurfaceHandle& surface : {target.color, target.depth})
            if (surface.IsValid())
                m_Targets->ForgetBackBufferSurface(surface.object);
}

void GfxDeviceD3D11::RestoreMainBackBuffer()
{
    // Must come before the bind, or the placeholders would still stand for the display's surfaces.
    ForgetDisplayBackBuffers();
    GfxRenderTargetSetup setup;
    setup.color[0] = m_BackBufferColor;
    setup.depth = m_BackBufferDepth;
    setup.colorCount = 1;
    setup.flags = 0x10; // bound again even when the placeholders are bound
    SetRenderTargets(setup);
}

// Accepts a record filled only in part, as each step tests what it releases. Surfaces go before
// the chain whose buffer they reference, and the chain before the window it presents to.
void GfxDeviceD3D11::ReleaseDisplayTarget(DisplayTargetD3D11& target)
{
    for (RenderSurfaceHandle* surface : {&target.depth, &target.color})
    {
        if (!surface->IsValid())
            continue;
        // Back-buffer surfaces are not destroyed through the interface.
        surface->object->backBuffer = 0;
        DestroyRenderSurface(*surface);
        *surface = RenderSurfaceHandle();
    }
    if (ID3D11LayerSwapChain* chain = DisplayChainOf(target))
    {
        // DXGI does not allow a swap chain to be released while full screen, so it is switched to
        // windowed first.
        chain->SetFullscreenState(FALSE, nullptr);
        chain->Release();
    }
    target.swapChain = nullptr;
    if (target.window != nullptr && gSecondaryDisplayHooks.destroyWindow != nullptr)
        gSecondaryDisplayHooks.destroyWindow(target.displayIndex, target.window);
    // Comes last because destroyWindow needs the old index and window. The empty record passes
    // ActivateDisplay's window test again.
    target = DisplayTargetD3D11();
}

void GfxDeviceD3D11::ReleaseSecondaryDisplays()
{
    for (DisplayTargetD3D11& target : m_Displays)
        ReleaseDisplayTarget(target);
    // Drops the records too, so ActivateDisplay returns false for every index until the list is
    // filled again.
    m_Displays.clear();
}
