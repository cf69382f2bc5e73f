#pragma once
// A swap chain of the Direct3D 11 layer on the window stand-in's X11 window:
// DXGI's Vulkan swap chain (DXGISwapChainVulkan.h) on the layer's Direct3D
// 12 queue, with one back buffer that is a texture of the layer (what
// GetBuffer (0) answers, as a discard-model chain's). Present copies it, or
// resolves it when it has several samples, into the Vulkan chain's current
// buffer and presents that. Same type world as D3D11.h; the thread that
// uses the device.

#include "Compat/D3D11/D3D11.h"
#include "Compat/DXGI/DXGISwapChainVulkan.h"

inline namespace d3d11_vulkan
{
struct ID3D11LayerSwapChain : IUnknown
{
    // S_OK; DXGI_ERROR_DEVICE_REMOVED_VK once the window is gone (every
    // later call answers the same), E_FAIL when the copy cannot be made.
    virtual HRESULT STDMETHODCALLTYPE Present(UINT syncInterval, UINT flags) = 0;
    // Buffer 0 only, as ID3D11Texture2D or ID3D11Resource, with a reference.
    virtual HRESULT STDMETHODCALLTYPE GetBuffer(UINT index, REFIID iid, void** out) = 0;
    // DXGI_ERROR_INVALID_CALL_VK while anything but the chain holds the
    // buffer (a view of it included), or for a format it cannot present.
    // Zero sizes take the window's; count and format 0 keep theirs.
    virtual HRESULT STDMETHODCALLTYPE ResizeBuffers(UINT count, UINT width, UINT height, DXGI_FORMAT format,
                                                    UINT flags) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetFullscreenState(BOOL fullscreen, IDXGIOutput* output) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetFullscreenState(BOOL* fullscreen, IDXGIOutput** output) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetDesc1(DXGI_SWAP_CHAIN_DESC1* desc) = 0;
    // DXGI's ResizeTarget on the window (DXGISwapChainVulkan.h).
    virtual HRESULT STDMETHODCALLTYPE ResizeTarget(const DXGI_MODE_DESC* mode) = 0;
    // The sync interval of the last Present (tests: vsync changes reach it).
    virtual UINT STDMETHODCALLTYPE GetLastSyncInterval() = 0;
};
} // namespace d3d11_vulkan

// "CreateSwapChainForHwnd" with a device of the layer, on the X11 window
// `window` of the Xlib connection `display`. The description's size (not 0),
// format R8G8B8A8_UNORM, B8G8R8A8_UNORM or their sRGB forms, 1 to 8 samples that the device
// supports for it, a buffer count of 1 to 3 (the chain keeps one of its own
// and three in DXGI); anything else is DXGI_ERROR_INVALID_CALL_VK. E_FAIL,
// with nothing made, when DXGI cannot make its chain.
HRESULT CreateD3D11LayerSwapChainForWindow(ID3D11Device* device, void* display, unsigned long window,
                                           const DXGI_SWAP_CHAIN_DESC1* desc, ID3D11LayerSwapChain** out);
