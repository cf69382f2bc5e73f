/*
 * Ties a window's DXGI swap chain to render surfaces the device already has. Open makes the DXGI
 * object and borrows the device's placeholder colour and depth surfaces, SetMode or Resize gives
 * them buffers and textures, and the destructor puts the placeholders back. For a frame,
 * PrepareForPresent records the resolve and transition, Present shows the buffer, and Advance
 * points the surface at the next one. The free functions at the end apply a mode or size to the
 * current device's chain, and the X11 one creates it when there is none.
 */
#include "Runtime/GfxDevice/D3D12/D3D12SwapChain.h"

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/GfxDevice/D3D12/D3D12Buffer.h"
#include "Runtime/GfxDevice/D3D12/D3D12RenderTextureFormats.h"
#include "Runtime/GfxDevice/D3D12/D3D12Runtime.h"
#include "Runtime/GfxDevice/D3D12/D3D12SampleCount.h"
#include "Runtime/GfxDevice/D3D12/D3D12SwapChainMode.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Objects/ActiveColorSpace.h"
#include "Runtime/Textures/RenderTexture.h"

#include <cstring>
#include <memory>

D3D12SwapChain* D3D12SwapChain::Open(GfxDeviceD3D12& device, void* display, unsigned long window, uint32_t width,
                                     uint32_t height, bool fullscreen)
{
    std::unique_ptr<D3D12SwapChain> chain(new D3D12SwapChain(device));
    DXGI_SWAP_CHAIN_DESC1 desc;
    std::memset(&desc, 0, sizeof(desc));
    desc.Width = width;
    desc.Height = height;
    desc.Format = DXGI_FORMAT_R8G8B8A8_UNORM;
    desc.SampleDesc.Count = 1;
    desc.BufferUsage = 0x30;
    desc.BufferCount = kBuffers;
    desc.SwapEffect = 3;
    // RebuildBuffers reads the format and flags back through GetDesc1, so a resize keeps what is
    // chosen here.
    desc.Flags = 2;
    D3D12DeviceCore& core = device.Core();
    IDXGISwapChain3* made = nullptr;
    const HRESULT hr = CreateDxgiVulkanSwapChainForWindow(core.Queue(), display, window, &desc, &made);
    if (FAILED(hr) || made == nullptr)
    {
        printf_console("d3d12: could not create the swap chain (0x%08x).\n", unsigned(hr));
        if (made != nullptr)
            made->Release();
        return nullptr;
    }
    chain->m_SwapChain = made;
    if (fullscreen)
    {
        const HRESULT full = made->SetFullscreenState(TRUE, GetD3D12Output());
        if (FAILED(full))
        {
            printf_console("d3d12: could not make the swap chain full screen (0x%08x).\n", unsigned(full));
            return nullptr;
        }
        // Recorded only after success, so the destructor knows to leave full screen, which DXGI
        // demands before a swap chain is released.
        chain->m_Fullscreen = true;
    }
    // The device's back-buffer surfaces themselves: whoever copied their
    // handles when the device was made (the threaded client) draws here.
    chain->m_Color = static_cast<D3D12RenderSurface*>(device.PlaceholderColor().object);
    chain->m_Depth = static_cast<D3D12RenderSurface*>(device.PlaceholderDepth().object);
    if (chain->m_Color == nullptr || chain->m_Depth == nullptr)
    {
        // Both are cleared because no saved copy exists yet; if one stayed set, the destructor
        // would overwrite that device surface with an empty placeholder.
        chain->m_Color = chain->m_Depth = nullptr;
        return nullptr;
    }
    // Saved before the fields below change, since the destructor copies these values back over the
    // device's surfaces.
    chain->m_PlaceholderColor = *chain->m_Color;
    chain->m_PlaceholderDepth = *chain->m_Depth;
    chain->m_Resolve = static_cast<D3D12RenderSurface*>(device.AllocRenderSurface(true).object);
    if (chain->m_Resolve == nullptr)
        return nullptr;
    for (D3D12RenderSurface* surface : {chain->m_Color, chain->m_Resolve})
    {
        surface->linearFormat = DXGI_FORMAT_R8G8B8A8_UNORM;
        surface->viewFormat = DXGI_FORMAT_R8G8B8A8_UNORM_SRGB;
    }
    chain->m_Depth->linearFormat = DXGI_FORMAT_D24_UNORM_S8_UINT;
    chain->m_Depth->viewFormat = DXGI_FORMAT_D24_UNORM_S8_UINT;
    for (D3D12RenderSurface* surface : {chain->m_Color, chain->m_Resolve, chain->m_Depth})
    {
        surface->dim = 2;
        surface->samples = 1;
        surface->backBuffer = 1;
    }
    return chain.release();
}

D3D12SwapChain* D3D12SwapChain::Create(GfxDeviceD3D12& device, void* display, unsigned long window, uint32_t width,
                                       uint32_t height, uint32_t syncInterval, int samples, bool linear,
                                       bool fullscreen)
{
    // Open has already applied the full screen state, so SetMode is told createdNow and skips it.
    // If SetMode fails, the unique_ptr destroys the chain, which also restores the device's
    // surfaces.
    std::unique_ptr<D3D12SwapChain> chain(Open(device, display, window, width, height, fullscreen));
    if (chain == nullptr || !chain->SetMode(width, height, fullscreen, syncInterval, samples, linear, true))
        return nullptr;
    return chain.release();
}

bool D3D12SwapChain::SetMode(uint32_t width, uint32_t height, bool fullscreen, uint32_t syncInterval, int samples,
                             bool linear, bool createdNow)
{
    m_SyncInterval = syncInterval;
    samples = samples > 1 ? samples : 1;
    bool made = false;
    if (createdNow)
        made = AcquireBuffers() && MakeSurfaces(width, height, samples);
    else
    {
        // DXGI expects ResizeBuffers after a full screen transition, so the state changes before
        // the rebuild. A failure here leaves the old buffers and surfaces in place, though
        // m_SyncInterval already has the new value.
        const HRESULT full = m_SwapChain->SetFullscreenState(fullscreen, fullscreen ? GetD3D12Output() : nullptr);
        if (FAILED(full))
        {
            printf_console("d3d12: could not change the swap chain's full screen state (0x%08x).\n", unsigned(full));
            return false;
        }
        m_Fullscreen = fullscreen;
        made = RebuildBuffers(width, height, samples);
    }
    if (!made)
    {
        printf_console("d3d12: could not set the swap chain to %ux%u with %d samples.\n", width, height, samples);
        return false;
    }
    SetLinear(linear);
    return true;
}

void D3D12SwapChain::SetLinear(bool linear)
{
    for (D3D12RenderSurface* surface : {m_Color, m_Resolve})
        if (surface != nullptr)
            surface->flags =
                linear ? (surface->flags | kSurfaceFlagSRGB) : (surface->flags & ~uint32_t(kSurfaceFlagSRGB));
}

// GetBuffer adds a reference to each buffer, which ReleaseBuffers gives back. If index 1 fails,
// buffer 0 stays held for the caller to clean up: RebuildBuffers does so itself, a new chain
// leaves it to the destructor.
bool D3D12SwapChain::AcquireBuffers()
{
    D3D12DeviceCore& core = m_Device.Core();
    for (uint32_t i = 0; i < kBuffers; ++i)
    {
        if (FAILED(m_SwapChain->GetBuffer(i, IidOf<ID3D12Resource>(), reinterpret_cast<void**>(&m_Buffers[i]))))
        {
            m_Buffers[i] = nullptr;
            return false;
        }
        core.SetResourceState(m_Buffers[i], kD3D12StateCommon);
    }
    // DXGI is asked for the index because a resize need not continue the old count; from here on
    // Advance counts by itself.
    m_Index = m_SwapChain->GetCurrentBackBufferIndex();
    return true;
}

bool D3D12SwapChain::MakeSurfaces(uint32_t width, uint32_t height, int samples)
{
    m_Samples = samples;
    D3D12_CLEAR_VALUE clear;
    if (samples > 1)
    {
        std::memset(&clear, 0, sizeof(clear));
        // Direct3D takes no typeless format in a clear value, so the typed sRGB one goes with the
        // TYPELESS resource.
        clear.Format = DXGI_FORMAT_R8G8B8A8_UNORM_SRGB;
        m_ColorTexture =
            m_Device.CreateRenderTextureResource(int(width), int(height), 1, 1, DXGI_FORMAT_R8G8B8A8_TYPELESS,
                                                 D3D12_RESOURCE_FLAG_ALLOW_RENDER_TARGET, 2, samples, &clear);
        if (m_ColorTexture == nullptr)
        {
            printf_console("d3d12: could not create the back buffer's %d-sample colour surface.\n", samples);
            return false;
        }
        SetD3D12ResourceName(m_ColorTexture, "BackBufferColor");
    }
    std::memset(&clear, 0, sizeof(clear));
    clear.Format = DXGI_FORMAT_D24_UNORM_S8_UINT;
    clear.DepthStencil.Depth = 1.0f;
    m_DepthTexture = m_Device.CreateRenderTextureResource(int(width), int(height), 1, 1, DXGI_FORMAT_D24_UNORM_S8_UINT,
                                                          D3D12_RESOURCE_FLAG_ALLOW_DEPTH_STENCIL, 2, samples, &clear);
    if (m_DepthTexture == nullptr)
    {
        printf_console("d3d12: could not create the back buffer's depth surface.\n");
        return false;
    }
    SetD3D12ResourceName(m_DepthTexture, "BackBufferDepth");
    for (D3D12RenderSurface* surface : {m_Color, m_Resolve, m_Depth})
    {
        surface->width = int32_t(width);
        surface->height = int32_t(height);
    }
    // With 4 samples, m_Color draws into m_ColorTexture and m_Resolve holds the current buffer;
    // with 1, m_Color lies over the buffer itself and m_Resolve has no resource. m_Resolve keeps
    // the count of 1 from Open, as the swap chain's buffers are single-sampled.
    m_Color->samples = m_Depth->samples = samples;
    m_Color->resource = samples > 1 ? m_ColorTexture : m_Buffers[m_Index];
    m_Resolve->resource = samples > 1 ? m_Buffers[m_Index] : nullptr;
    m_Depth->resource = m_DepthTexture;
    return true;
}

void D3D12SwapChain::ReleaseBuffers()
{
    D3D12DeviceCore* core = m_Device.CoreOrNull();
    for (ID3D12Resource*& buffer : m_Buffers)
        if (buffer != nullptr)
        {
            // The state entry is dropped while the pointer is still valid, so none is left behind
            // for an address that a later resource may reuse.
            if (core != nullptr)
                core->ForgetResourceState(buffer);
            buffer->Release();
            buffer = nullptr;
        }
}

void D3D12SwapChain::ReleaseTextures()
{
    D3D12DeviceCore* core = m_Device.CoreOrNull();
    for (ID3D12Resource** texture : {&m_ColorTexture, &m_DepthTexture})
        if (*texture != nullptr)
        {
            if (core != nullptr)
                core->ForgetResourceState(*texture);
            (*texture)->Release();
            *texture = nullptr;
        }
    // The surfaces take no reference of their own, so their pointers are cleared here. That
    // includes those to swap chain buffers, which is why each ReleaseBuffers call is followed by
    // this method.
    for (D3D12RenderSurface* surface : {m_Color, m_Resolve, m_Depth})
        if (surface != nullptr)
            surface->resource = nullptr;
}

bool D3D12SwapChain::RebuildBuffers(uint32_t width, uint32_t height, int samples)
{
    // The GPU is done with the old buffers, and the next list binds the
    // surfaces afresh.
    m_Device.Core().FinishRendering();
    // ResizeBuffers fails while a reference to an old buffer is held, so these releases have to
    // come first.
    ReleaseBuffers();
    ReleaseTextures();
    DXGI_SWAP_CHAIN_DESC1 desc;
    std::memset(&desc, 0, sizeof(desc));
    // The steps run left to right and stop at the first failure, so buffers are fetched only after
    // ResizeBuffers succeeded. The cleanup below copes with a partial set because null entries are
    // skipped.
    if (FAILED(m_SwapChain->GetDesc1(&desc)) ||
        FAILED(m_SwapChain->ResizeBuffers(kBuffers, width, height, desc.Format, desc.Flags)) || !AcquireBuffers() ||
        !MakeSurfaces(width, height, samples))
    {
        ReleaseBuffers();
        ReleaseTextures();
        m_Lost = true;
        return false;
    }
    m_Lost = false;
    return true;
}

bool D3D12SwapChain::Resize(uint32_t width, uint32_t height)
{
    // At 1280x720, a call with 1280x720 returns false without waiting for the GPU, while 1280x721
    // rebuilds. A false result alone therefore does not mean failure.
    if (m_Color == nullptr || (uint32_t(m_Color->width) == width && uint32_t(m_Color->height) == height))
        return false;
    if (!RebuildBuffers(width, height, m_Samples))
    {
        printf_console("d3d12: could not resize the swap chain to %ux%u.\n", width, height);
        return false;
    }
    return true;
}

D3D12SwapChain::~D3D12SwapChain()
{
    if (D3D12DeviceCore* core = m_Device.CoreOrNull())
        core->FinishRendering();
    ReleaseBuffers();
    ReleaseTextures();
    if (m_Resolve != nullptr)
        m_Device.DeallocRenderSurface(RenderSurfaceHandle(m_Resolve));
    // The device's own surfaces are placeholders again.
    if (m_Color != nullptr)
        *m_Color = m_PlaceholderColor;
    if (m_Depth != nullptr)
        *m_Depth = m_PlaceholderDepth;
    if (m_SwapChain != nullptr)
    {
        if (m_Fullscreen)
            m_SwapChain->SetFullscreenState(FALSE, nullptr);
        m_SwapChain->Release();
    }
}

// Works on m_Buffers[m_Index], so it has to be recorded before Advance moves the index, and its
// context executed before Present.
void D3D12SwapChain::PrepareForPresent(D3D12CommandListContext& context)
{
    ID3D12Resource* buffer = m_Buffers[m_Index];
    // None after a failed resize.
    if (buffer == nullptr)
        return;
    if (m_Samples > 1 && m_ColorTexture != nullptr)
    {
        context.RequireResourceState(m_ColorTexture, kD3D12StateResolveSource);
        context.RequireResourceState(buffer, kD3D12StateResolveDest);
        context.GetCommandList()->ResolveSubresource(buffer, 0, m_ColorTexture, 0,
                                                     GetD3D12RenderTextureResolveFormat(m_Color->format));
    }
    // Common and present are the same state in Direct3D 12. The move comes last because the
    // resolve needs the buffer as its destination.
    context.RequireResourceState(buffer, kD3D12StateCommon);
}

void D3D12SwapChain::Present()
{
    const HRESULT hr = m_SwapChain->Present1(m_SyncInterval, m_SyncInterval == 0 ? 4u : 0u, nullptr);
    if (FAILED(hr) && !m_Lost)
    {
        printf_console("d3d12: swapchain present failed (%x).\n", unsigned(hr));
        // After a device removal m_Lost silences the message on later frames; other failures leave
        // it false and are logged each time.
        m_Lost = hr == DXGI_ERROR_DEVICE_REMOVED_VK;
    }
}

void D3D12SwapChain::Advance()
{
    // The index runs 0, 1, 2 and then (2 + 1) % 3 = 0. Only the surface over the swap chain buffer
    // is repointed; a multisampled colour texture serves every frame.
    m_Index = (m_Index + 1) % kBuffers;
    (m_Samples > 1 ? m_Resolve : m_Color)->resource = m_Buffers[m_Index];
}

bool SetD3D12SwapChainMode(D3D12SwapChain& chain, int modeWidth, int modeHeight, int bufferWidth, int bufferHeight,
                           int refreshRate, bool fullscreen, bool stereo, int syncInterval, int antiAliasing,
                           bool createdNow)
{
    // The window has the mode's size already (the screen code's), and the
    // window's swap chain no display mode to change; one eye is drawn.
    (void)modeWidth;
    (void)modeHeight;
    (void)refreshRate;
    (void)stereo;
    const bool linear = GetActiveColorSpace() == kLinearColorSpace;
    const int samples = ChooseD3D12SampleCount(antiAliasing, linear, GetGraphicsCaps());
    // A negative interval becomes 0 before the cast, since -1 would otherwise turn into
    // 4294967295.
    return chain.SetMode(uint32_t(bufferWidth), uint32_t(bufferHeight), fullscreen,
                         uint32_t(syncInterval > 0 ? syncInterval : 0), samples, linear, createdNow);
}

bool CreateOrResizeD3D12SwapChainOnX11(void* display, unsigned long window, int modeWidth, int modeHeight,
                                       int bufferWidth, int bufferHeight, int refreshRate, bool fullscreen, bool stereo,
                                       int syncInterval, int antiAliasing, int* colorBytes, int* frontBytes,
                                       int* depthBytes, int* samples)
{
    // The outputs are filled before any check, so a failing call still leaves 4 in the byte counts
    // and 0 in samples. Callers may pass null for those they don't need.
    for (int* bytes : {colorBytes, frontBytes, depthBytes})
        if (bytes != nullptr)
            *bytes = 4;
    if (samples != nullptr)
        *samples = 0;
    GfxDeviceD3D12* device = GetCurrentD3D12Device();
    if (device == nullptr || device->CoreOrNull() == nullptr)
    {
        printf_console("d3d12: no device to make the swap chain for.\n");
        return false;
    }
    if (bufferWidth <= 0 || bufferHeight <= 0)
    {
        printf_console("d3d12: no swap chain of %dx%d.\n", bufferWidth, bufferHeight);
        return false;
    }
    D3D12SwapChain* chain = device->SwapChain();
    if (chain == nullptr)
    {
        std::unique_ptr<D3D12SwapChain> made(
            D3D12SwapChain::Open(*device, display, window, uint32_t(bufferWidth), uint32_t(bufferHeight), fullscreen));
        // Made but without buffers and surfaces, it is not kept.
        if (made == nullptr ||
            !SetD3D12SwapChainMode(*made, modeWidth, modeHeight, bufferWidth, bufferHeight, refreshRate, fullscreen,
                                   stereo, syncInterval, antiAliasing, true))
            return false;
        chain = made.release();
        device->AttachSwapChain(chain);
    }
    else if (!SetD3D12SwapChainMode(*chain, modeWidth, modeHeight, bufferWidth, bufferHeight, refreshRate, fullscreen,
                                    stereo, syncInterval, antiAliasing, false))
        return false;
    if (samples != nullptr)
        *samples = chain->SampleCount();
    return true;
}

void ResizeD3D12SwapChain(int width, int height)
{
    GfxDeviceD3D12* device = GetCurrentD3D12Device();
    D3D12SwapChain* chain = device != nullptr ? device->SwapChain() : nullptr;
    if (chain == nullptr || width <= 0 || height <= 0)
        return;
    // Set before Resize, which returns early when the size is unchanged, so a new colour space is
    // taken up even then.
    chain->SetLinear(GetActiveColorSpace() == kLinearColorSpace);
    chain->Resize(uint32_t(width), uint32_t(height));
}
