#pragma once
// A flip-model swap chain of the Direct3D 12 device's DXGI: three back
// buffers of its own (Vulkan images wrapped as Direct3D 12 resources, viewed
// as R8G8B8A8 or B8G8R8A8 or its sRGB form) and, at each present, the current one
// copied into an image of a Vulkan swap chain on the window's Xlib surface
// and presented on the device's queue. Same types as DXGIVulkan.h. The
// thread that owns the queue's device.

#include "Compat/DXGI/DXGIVulkan.h"

inline namespace dxgi_vulkan
{
typedef struct DXGI_SWAP_CHAIN_DESC1
{
    UINT Width;
    UINT Height;
    DXGI_FORMAT Format;
    BOOL Stereo;
    DXGI_SAMPLE_DESC SampleDesc;
    UINT BufferUsage;
    UINT BufferCount;
    UINT Scaling;
    UINT SwapEffect;
    UINT AlphaMode;
    UINT Flags;
} DXGI_SWAP_CHAIN_DESC1;

typedef struct DXGI_RATIONAL
{
    UINT Numerator;
    UINT Denominator;
} DXGI_RATIONAL;

typedef struct DXGI_MODE_DESC
{
    UINT Width;
    UINT Height;
    DXGI_RATIONAL RefreshRate;
    DXGI_FORMAT Format;
    UINT ScanlineOrdering;
    UINT Scaling;
} DXGI_MODE_DESC;

typedef struct DXGI_PRESENT_PARAMETERS
{
    UINT DirtyRectsCount;
    RECT* pDirtyRects;
    RECT* pScrollRect;
    void* pScrollOffset;
} DXGI_PRESENT_PARAMETERS;

struct IDXGISwapChain3 : IUnknown
{
    // The window's surface lost (closed under it): DXGI_ERROR_DEVICE_REMOVED.
    // A sync interval N of 1 to 4 returns no sooner than N refresh periods
    // of the primary output (60 Hz when unknown) after the last synced
    // present; 0 returns at once.
    virtual HRESULT STDMETHODCALLTYPE Present1(UINT syncInterval, UINT flags,
                                               const DXGI_PRESENT_PARAMETERS* parameters) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetBuffer(UINT index, REFIID iid, void** out) = 0;
    virtual UINT STDMETHODCALLTYPE GetCurrentBackBufferIndex() = 0;
    virtual HRESULT STDMETHODCALLTYPE GetDesc1(DXGI_SWAP_CHAIN_DESC1* desc) = 0;
    // Every buffer taken through GetBuffer must have been released.
    virtual HRESULT STDMETHODCALLTYPE ResizeBuffers(UINT count, UINT width, UINT height, DXGI_FORMAT format,
                                                    UINT flags) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetFullscreenState(BOOL fullscreen, IDXGIOutput* output) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetFullscreenState(BOOL* fullscreen, IDXGIOutput** output) = 0;
    // Windowed: the window takes the mode's size (a width or height of 0
    // keeps the window's), as a user's resize would; full screen: there is
    // no display mode to change on the X server, so nothing changes. Null is
    // DXGI_ERROR_INVALID_CALL.
    virtual HRESULT STDMETHODCALLTYPE ResizeTarget(const DXGI_MODE_DESC* mode) = 0;
};
} // namespace dxgi_vulkan

extern const IID IID_IDXGISwapChain3;
constexpr HRESULT DXGI_ERROR_DEVICE_REMOVED_VK = HRESULT(0x887A0005u);
constexpr HRESULT DXGI_ERROR_INVALID_CALL_VK = HRESULT(0x887A0001u);

// "CreateSwapChainForHwnd" on the Direct3D 12 command queue `queue`, over
// the X11 window `window` of the Xlib connection `display` (the window
// stand-in's). Three buffers of R8G8B8A8_UNORM or B8G8R8A8_UNORM, one sample; any other
// request is DXGI_ERROR_INVALID_CALL. E_FAIL, with nothing left made, when
// the surface or the Vulkan swap chain cannot be made.
HRESULT CreateDxgiVulkanSwapChainForWindow(IUnknown* queue, void* display, unsigned long window,
                                           const DXGI_SWAP_CHAIN_DESC1* desc, IDXGISwapChain3** out);
