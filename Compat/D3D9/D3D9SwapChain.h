#pragma once
// The device's swap chains, the implicit one and the additional ones: each
// holds its back buffer and a copy of the last presented image. The thread
// that made the device.

#include "Compat/D3D9/D3D9Resources.h"

namespace d3d9_device
{
// A swap chain: its back buffer (held by the chain) and the last presented image.
class SwapChain final : public Com<IDirect3DSwapChain9>
{
public:
    SwapChain(std::shared_ptr<Core> core, const D3DPRESENT_PARAMETERS& params, bool implicit);
    ~SwapChain() override;
    HRESULT Make();
    HRESULT Present(const RECT*, const RECT*, HWND, const void*, DWORD) override;
    HRESULT GetFrontBufferData(IDirect3DSurface9* destination) override;
    HRESULT GetBackBuffer(UINT index, D3DBACKBUFFER_TYPE type, IDirect3DSurface9** surface) override;
    HRESULT GetPresentParameters(D3DPRESENT_PARAMETERS* out) override;
    // Copies the back buffer as the front buffer (on the device).
    void Capture();

    D3DPRESENT_PARAMETERS params;
    bool implicit;
    Surface* backBuffer = nullptr;
    d3d9_gpu::Image* front = nullptr;
    bool presented = false;
    IDirect3DDevice9* device = nullptr;

protected:
    void* Cast(REFIID iid) override { return iid == IID_IUnknown ? static_cast<IUnknown*>(this) : nullptr; }
};

// Presents `chain` through `device`, the device that made it (D3D9Device.cpp).
HRESULT PresentOnDevice(IDirect3DDevice9* device, SwapChain* chain, HWND window);
} // namespace d3d9_device
