#include "Runtime/GfxDevice/D3D/D3D11/D3D11DeviceFactory.h"

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/GfxDevice/D3D/D3D11/D3D11Caps.h"
#include "Runtime/GfxDevice/D3D/D3D11/D3D11Initialize.h"
#include "Runtime/GfxDevice/D3D/D3D11/GfxDeviceD3D11.h"
#include "Runtime/GfxDevice/GfxDeviceSelection.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"

GfxDevice* CreateGfxDeviceD3D11(const GfxDeviceFactoryRequest&)
{
    // The Direct3D 11 device under a live device object stays as it is.
    if (GetCurrentD3D11Device() != nullptr)
    {
        printf_console("d3d11: a Direct3D 11 device object exists already; refusing creation.\n");
        return nullptr;
    }
    if (!InitializeD3D11())
        return nullptr;
    GraphicsCaps& caps = GetGraphicsCaps();
    const GraphicsCaps before = caps;
    d3d11::FillGraphicsCapsD3D11(caps);
    GfxDeviceD3D11* device = GfxDeviceD3D11::Create();
    if (device != nullptr)
    {
        device->CleanUpD3D11WhenDestroyed();
        return device;
    }
    // The renderer that start-up falls back to fills the record over what it
    // finds: the refused device's values must not stay behind in it.
    printf_console("d3d11: the Direct3D 11 device object could not be made; refusing creation.\n");
    caps = before;
    CleanupD3D11();
    return nullptr;
}

void RegisterGfxDeviceFactoryD3D11(const int* gpuIndex, const int* outputIndex, int (*windowsVersion)())
{
    SetD3D11AdapterOptions(gpuIndex, outputIndex);
    d3d11::SetD3D11WindowsVersionSource(windowsVersion);
    SetGfxDeviceFactory(kGfxRendererD3D11, &CreateGfxDeviceD3D11);
}
