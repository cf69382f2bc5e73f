#pragma once
// The Direct3D 9 back-end's secondary displays: each activated display gets
// a borderless window titled "Quelt Secondary Display" (class
// "QueltWndClass") at its place and size and an additional swap chain of the
// one device, whose back buffer is a render surface record the engine binds
// like the main back buffer. Swap chains are presented with the main one
// (not while the device is lost), released before a reset and made again
// after it for the displays that lost theirs; windows live until the device
// goes. The display table belongs to the player shell, so the caller hands
// in each display's description. The device's display operations,
// PresentBuffers, the loss handling and the destructor forward here. Main
// thread, holding the device's thread ownership.

#include "Compat/D3D9/D3D9Device.h"
#include "Runtime/GfxDevice/D3D/D3D9/D3D9RenderSurfaces.h"

#include <functional>
#include <memory>
#include <vector>

// What the display table says of one display.
struct D3D9DisplayDesc
{
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    // Connected and not the first device.
    bool available = false;
    bool active = false;
};

struct DisplayTargetD3D9
{
    int displayIndex = -1;
    int width = 0;
    int height = 0;
    HWND window = nullptr;
    IDirect3DSwapChain9* swapChain = nullptr;
    D3DPRESENT_PARAMETERS params{};
    // The swap chain's back buffer (no reference of its own) and a 24-bit
    // depth surface with stencil.
    RenderSurfaceD3D9Record color;
    RenderSurfaceD3D9Record depth;
    bool hasDepth = false;
};

class D3D9SecondaryDisplays
{
public:
    // One empty entry per display of the table.
    void Resize(int displayCount);
    // Fails for an index past the table, a display not available or already
    // active, or one that has a window; on a failed swap chain the window
    // goes again. `window` receives the window for the display table.
    bool Activate(IDirect3DDevice9* device, D3D9TextureStore& store, int displayIndex, const D3D9DisplayDesc& desc,
                  int antiAliasing, HINSTANCE instance, HWND* window);
    // The display's colour and depth records bound (one target, mip 0, face
    // -1), standing for the back buffer until the main one is bound again,
    // and the viewport over the display; false without a swap chain. Display
    // 0 without one of its own binds the main back buffer again.
    bool SetRenderTarget(IDirect3DDevice9* device, D3D9TextureStore& store, D3D9RenderTargetState& state,
                         int displayIndex);
    // Presents every swap chain while `deviceLost` is false, each present
    // followed by `afterPresent` (the device's frame queue step; may be
    // empty); a lost or failed driver sets it. The main back buffer's
    // proxies are bound again.
    void PresentAll(IDirect3DDevice9* device, D3D9TextureStore& store, D3D9RenderTargetState& state, bool& deviceLost,
                    const std::function<void()>& afterPresent = {});
    // Before a reset: surfaces and swap chains go, windows stay.
    void ReleaseSwapChains(IDirect3DDevice9* device, D3D9TextureStore& store, D3D9RenderTargetState& state);
    // After recovery: a new swap chain for each display with a window whose
    // swap chain was released (one that still has its swap chain keeps it).
    void RecreateSwapChains(IDirect3DDevice9* device, D3D9TextureStore& store, int antiAliasing);
    // The device's end: swap chains, surfaces and windows.
    void DestroyAll(IDirect3DDevice9* device, D3D9TextureStore& store, D3D9RenderTargetState& state);

    size_t GetCount() const { return m_Targets.size(); }
    // Null past the entries.
    const DisplayTargetD3D9* Get(int displayIndex) const;

private:
    bool CreateSwapChain(IDirect3DDevice9* device, D3D9TextureStore& store, DisplayTargetD3D9& target,
                         int antiAliasing);
    void Release(IDirect3DDevice9* device, D3D9TextureStore& store, D3D9RenderTargetState& state,
                 DisplayTargetD3D9& target);
    std::vector<std::unique_ptr<DisplayTargetD3D9>> m_Targets;
};
