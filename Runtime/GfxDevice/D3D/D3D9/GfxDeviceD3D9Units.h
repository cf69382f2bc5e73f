#pragma once
// What the Direct3D 9 device keeps of its units: the texture records and
// sampler bindings, the bound render targets, the bound programs with their
// register caches, and the secondary displays. GfxDeviceD3D9 owns one set,
// made by MakeD3D9DeviceUnits, and calls the units' functions
// (D3D9TextureUpload.h, D3D9RenderSurfaces.h, D3D9ShaderPrograms.h,
// D3D9Readback.h) on it. The secondary displays need the player shell's
// display table, so they come through an interface the shell installs; none
// installed, no display but the main one. The thread that owns the device.

#include "Runtime/GfxDevice/D3D/D3D9/D3D9RenderSurfaces.h"
#include "Runtime/GfxDevice/D3D/D3D9/D3D9ShaderPrograms.h"
#include "Runtime/GfxDevice/D3D/D3D9/D3D9TextureBindings.h"
#include "Runtime/GfxDevice/D3D/D3D9/D3D9TextureRecords.h"

#include <cstdint>
#include <memory>

class D3D9DisplayUnit
{
public:
    virtual ~D3D9DisplayUnit() = default;
    virtual bool ActivateDisplay(uint32_t displayIndex) = 0;
    virtual bool SetDisplayRenderTarget(uint32_t displayIndex) = 0;
    // Presents every display with a swap chain while the device is not lost
    // (each present runs the device's frame queue step, a lost result marks
    // the device lost), then binds the main back buffer again.
    virtual void PresentDisplays() = 0;
    // Before a reset: every display's swap chain and surfaces; windows stay.
    virtual void ReleaseSwapChains() = 0;
    // After recovery: a new swap chain for each display with a window.
    virtual void RecreateSwapChains() = 0;
    // With the device: surfaces, swap chains and windows.
    virtual void DestroyDisplays() = 0;
};

struct D3D9DeviceUnits
{
    TextureRecordPoolD3D9 texturePool;
    D3D9TextureBindings textureBindings;
    D3D9RenderTargetState targets;
    D3D9ShaderState shaders;
    // Installed by the display table's owner (not owned); may be null.
    D3D9DisplayUnit* displays = nullptr;
};

// A new, empty set: nothing bound, every sampler and register unknown.
std::unique_ptr<D3D9DeviceUnits> MakeD3D9DeviceUnits();
