#pragma once
// The device's swap chain: three back buffers of the window's DXGI swap
// chain, the colour surface the engine renders into (the current buffer),
// a depth surface of the same size, the transition for presentation and
// the present itself, after which the next buffer is current. Thread that
// owns the device.

#include "Compat/DXGI/DXGISwapChainVulkan.h"
#include "Runtime/GfxDevice/D3D12/D3D12GfxDevice.h"

class D3D12SwapChain
{
public:
    static constexpr uint32_t kBuffers = 3;

    // Over the X11 window of the Xlib connection; null, with a message, when
    // the swap chain or its depth surface cannot be made.
    static D3D12SwapChain* Create(GfxDeviceD3D12& device, void* display, unsigned long window, uint32_t width,
                                  uint32_t height, uint32_t syncInterval);
    // Waits for the GPU first.
    ~D3D12SwapChain();

    RenderSurfaceHandle ColorSurface() { return RenderSurfaceHandle(m_Color); }
    RenderSurfaceHandle DepthSurface() { return RenderSurfaceHandle(m_Depth); }
    uint32_t CurrentIndex() const { return m_Index; }
    ID3D12Resource* Buffer(uint32_t index) const { return m_Buffers[index]; }

    // Records the current buffer's move to the present state.
    void PrepareForPresent(D3D12CommandListContext& context);
    // Presents (logging a failure) and makes the next buffer current.
    void Present();
    void Advance();
    // The buffers and the depth surface at the new size, once the GPU is
    // done with the old ones; false when the size is the current one
    // (nothing is made again) or the buffers cannot be had (then the swap
    // chain is lost).
    bool Resize(uint32_t width, uint32_t height);
    // A lost surface (the window closed under it) was reported once.
    bool IsLost() const { return m_Lost; }

private:
    explicit D3D12SwapChain(GfxDeviceD3D12& device) : m_Device(device) {}
    bool AcquireBuffers();
    bool MakeDepthTexture(uint32_t width, uint32_t height);
    void ReleaseBuffersAndDepth();

    GfxDeviceD3D12& m_Device;
    IDXGISwapChain3* m_SwapChain = nullptr;
    ID3D12Resource* m_Buffers[kBuffers] = {};
    ID3D12Resource* m_DepthTexture = nullptr;
    D3D12RenderSurface* m_Color = nullptr;
    D3D12RenderSurface* m_Depth = nullptr;
    uint32_t m_Index = 0;
    uint32_t m_SyncInterval = 1;
    bool m_Lost = false;
};
