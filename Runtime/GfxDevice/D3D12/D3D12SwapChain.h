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

    // Over the X11 window of the Xlib connection: the DXGI swap chain at
    // width x height (in full screen state when asked), then its buffers and
    // surfaces with `samples` colour samples; null, with a message, when the
    // swap chain or a surface cannot be made.
    static D3D12SwapChain* Create(GfxDeviceD3D12& device, void* display, unsigned long window, uint32_t width,
                                  uint32_t height, uint32_t syncInterval, int samples = 1, bool linear = false,
                                  bool fullscreen = false);
    // The DXGI swap chain alone, without buffers or surfaces (SetMode with
    // createdNow makes them); null, with a message, when it cannot be made.
    static D3D12SwapChain* Open(GfxDeviceD3D12& device, void* display, unsigned long window, uint32_t width,
                                uint32_t height, bool fullscreen);
    // Waits for the GPU first.
    ~D3D12SwapChain();

    // The surface the engine renders into: over the current buffer, or with
    // multisampling a multisampled texture resolved into it at present.
    RenderSurfaceHandle ColorSurface() { return RenderSurfaceHandle(m_Color); }
    RenderSurfaceHandle DepthSurface() { return RenderSurfaceHandle(m_Depth); }
    // With multisampling the surface over the current buffer; without, one
    // without a resource.
    RenderSurfaceHandle ResolveSurface() { return RenderSurfaceHandle(m_Resolve); }
    uint32_t CurrentIndex() const { return m_Index; }
    ID3D12Resource* Buffer(uint32_t index) const { return m_Buffers[index]; }
    int SampleCount() const { return m_Samples; }
    uint32_t SyncInterval() const { return m_SyncInterval; }
    bool IsFullscreen() const { return m_Fullscreen; }

    // Records the resolve of a multisampled frame into the current buffer
    // and the buffer's move to the present state.
    void PrepareForPresent(D3D12CommandListContext& context);
    // Presents (logging a failure) and makes the next buffer current.
    void Present();
    void Advance();
    // The mode: sync interval, full screen state, then the buffers (unless
    // createdNow: they are the new swap chain's) and the surfaces at
    // width x height with `samples` colour samples, their sRGB flags from
    // linear, once the GPU is done with the old ones. False, with a message,
    // when a step fails; without buffers the swap chain is then lost.
    bool SetMode(uint32_t width, uint32_t height, bool fullscreen, uint32_t syncInterval, int samples, bool linear,
                 bool createdNow = false);
    // The buffers and surfaces at the new size with the sample count they
    // have, once the GPU is done with the old ones; false when the size is
    // the current one (nothing is made again) or the buffers cannot be had
    // (then the swap chain is lost).
    bool Resize(uint32_t width, uint32_t height);
    // The surfaces carry the sRGB flag in linear colour space.
    void SetLinear(bool linear);
    // A lost surface (the window closed under it) was reported once.
    bool IsLost() const { return m_Lost; }

private:
    explicit D3D12SwapChain(GfxDeviceD3D12& device) : m_Device(device) {}
    bool AcquireBuffers();
    // The multisampled colour texture (more than one sample) and the depth
    // texture, and every surface's size, samples and resource.
    bool MakeSurfaces(uint32_t width, uint32_t height, int samples);
    // The buffers taken again at the new size, after the GPU is done.
    bool RebuildBuffers(uint32_t width, uint32_t height, int samples);
    void ReleaseBuffers();
    void ReleaseTextures();

    GfxDeviceD3D12& m_Device;
    IDXGISwapChain3* m_SwapChain = nullptr;
    ID3D12Resource* m_Buffers[kBuffers] = {};
    ID3D12Resource* m_ColorTexture = nullptr;
    ID3D12Resource* m_DepthTexture = nullptr;
    D3D12RenderSurface* m_Color = nullptr;
    D3D12RenderSurface* m_Depth = nullptr;
    D3D12RenderSurface* m_Resolve = nullptr;
    // The device's placeholders as they were before this chain took them
    // for its colour and depth surfaces, given back at its release.
    D3D12RenderSurface m_PlaceholderColor{};
    D3D12RenderSurface m_PlaceholderDepth{};
    uint32_t m_Index = 0;
    uint32_t m_SyncInterval = 1;
    int m_Samples = 1;
    bool m_Fullscreen = false;
    bool m_Lost = false;
};

// The screen manager's mode switch on the swap chain: the sample count from
// the anti-aliasing and the colour space, then SetMode with the buffer size.
// Whether every step succeeded. The window has the mode's size already and
// has no display mode to change; one eye is drawn, also for stereo.
bool SetD3D12SwapChainMode(D3D12SwapChain& chain, int modeWidth, int modeHeight, int bufferWidth, int bufferHeight,
                           int refreshRate, bool fullscreen, bool stereo, int syncInterval, int antiAliasing,
                           bool createdNow);
