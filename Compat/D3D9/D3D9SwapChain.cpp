// The device's swap chains: their back buffers, presents and the copy of
// the last presented image. The thread that made the device.
#include "Compat/D3D9/D3D9SwapChain.h"

#include <vector>

namespace d3d9_device
{
// Keeps one back buffer and a front image that holds a copy of what was last presented. Make
// creates the back buffer and must succeed before the chain is used; Capture creates the front
// image on its first call and then copies into it. Present only forwards to PresentOnDevice, while
// GetFrontBufferData reads the front image back into a system-memory surface. Additional chains
// count among the core's default-pool objects for as long as they live; the implicit one does not.
SwapChain::SwapChain(std::shared_ptr<Core> core, const D3DPRESENT_PARAMETERS& params, bool implicit)
    : Com(std::move(core), implicit ? "implicit swap chain" : "swap chain"), params(params), implicit(implicit)
{
    if (!implicit)
        ++m_Core->defaultPoolObjects;
}

SwapChain::~SwapChain()
{
    if (!implicit)
        --m_Core->defaultPoolObjects;
    // Gives up the chain's own reference only; a caller of GetBackBuffer may still hold the
    // surface.
    if (backBuffer != nullptr)
        backBuffer->Release();
    m_Core->gpu->DestroyImage(front);
}

HRESULT SwapChain::Make()
{
    // Types 0 (none) and 1 (non-maskable) both mean one sample here; from 2 up the type is the
    // sample count itself.
    const UINT samples = params.MultiSampleType > 1 ? params.MultiSampleType : 1;
    return MakeSurface(m_Core, params.BackBufferWidth, params.BackBufferHeight, params.BackBufferFormat,
                       D3DPOOL_DEFAULT, D3DUSAGE_RENDERTARGET, samples,
                       (params.Flags & D3DPRESENTFLAG_LOCKABLE_BACKBUFFER) != 0, true, &backBuffer);
}

HRESULT SwapChain::GetBackBuffer(UINT index, D3DBACKBUFFER_TYPE type, IDirect3DSurface9** surface)
{
    // The chain has a single back buffer, so index 0 is the only valid one.
    if (index != 0 || type != D3DBACKBUFFER_TYPE_MONO || surface == nullptr)
        return D3DERR_INVALIDCALL;
    return Give<IDirect3DSurface9>(backBuffer, surface);
}

HRESULT SwapChain::GetPresentParameters(D3DPRESENT_PARAMETERS* out)
{
    if (out == nullptr)
        return D3DERR_INVALIDCALL;
    *out = params;
    return D3D_OK;
}

void SwapChain::Capture()
{
    if (backBuffer == nullptr || backBuffer->store->image == nullptr)
        return;
    d3d9_gpu::Gpu& gpu = *m_Core->gpu;
    d3d9_gpu::Image* back = backBuffer->store->image;
    if (front == nullptr)
    {
        d3d9_gpu::ImageDesc desc = gpu.Describe(back);
        // The front image otherwise takes the back buffer's description, but has one sample, so
        // that it can be drawn from and read back.
        desc.samples = 1;
        desc.renderTarget = false;
        // The window shows it through a draw that reads it.
        desc.sampled = true;
        std::string error;
        front = gpu.CreateImage(desc, &error);
        if (front == nullptr)
            return;
    }
    const d3d9_gpu::ImageDesc& desc = gpu.Describe(back);
    // Keeps the result of the latest copy: if it fails, GetFrontBufferData returns black instead
    // of an older image.
    presented = gpu.Copy(front, 0, 0, 0, back, 0, {0, 0, 0, desc.width, desc.height, 1});
}

HRESULT SwapChain::Present(const RECT*, const RECT*, HWND window, const void*, DWORD)
{
    // The rectangles, the dirty region and the flags are not used; only the window is passed on.
    // Without a device the present is refused.
    if (window != nullptr && m_Core->device != nullptr)
        return PresentOnDevice(m_Core->device, this, window);
    if (m_Core->device == nullptr)
        return D3DERR_INVALIDCALL;
    return PresentOnDevice(m_Core->device, this, nullptr);
}

HRESULT SwapChain::GetFrontBufferData(IDirect3DSurface9* destination)
{
    Surface* to = GetSurface(destination);
    if (to == nullptr || to->store->pool != D3DPOOL_SYSTEMMEM || to->store->format != D3DFMT_A8R8G8B8 ||
        to->store->width != params.BackBufferWidth || to->store->height != params.BackBufferHeight)
    {
        Log("GetFrontBufferData into this surface is refused");
        return D3DERR_INVALIDCALL;
    }
    // Black until the first present; the fourth byte as the back buffer holds it.
    const UINT w = params.BackBufferWidth, h = params.BackBufferHeight;
    std::vector<uint8_t> bytes(size_t(w) * h * 4, 0);
    // Compares image formats, not Direct3D ones, so an X8R8G8B8 back buffer passes. So does a
    // 16-bit one, whose image already holds 4-byte B8G8R8A8 texels that fit the w * 4 pitch below.
    if (backBuffer == nullptr || backBuffer->store->facts.dxgi != to->store->facts.dxgi)
    {
        Log("GetFrontBufferData of a back buffer in format 0x%X is refused",
            backBuffer != nullptr ? backBuffer->store->format : 0u);
        return D3DERR_INVALIDCALL;
    }
    if (presented && !m_Core->gpu->Read(front, 0, {0, 0, 0, w, h, 1}, bytes.data(), w * 4, w * h * 4))
        return D3DERR_INVALIDCALL;
    return to->store->WriteBox(0, {0, 0, 0, params.BackBufferWidth, params.BackBufferHeight, 1}, bytes.data())
               ? D3D_OK
               : D3DERR_INVALIDCALL;
}
} // namespace d3d9_device
