#include "Runtime/GfxDevice/D3D12/GfxDeviceD3D12.h"

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/GfxDevice/D3D12/D3D12Caps.h"
#include "Runtime/GfxDevice/D3D12/D3D12GfxDevice.h"
#include "Runtime/GfxDevice/D3D12/D3D12Runtime.h"
#include "Runtime/GfxDevice/GfxDeviceSelection.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"

namespace
{
const int* gGpuIndexOption = nullptr;
const int* gOutputIndexOption = nullptr;

// A negative index from the command line names no adapter or output; as an
// unsigned number it is past the last one, which the load reports.
uint32_t IndexOf(const int* index)
{
    return index != nullptr ? uint32_t(*index) : 0u;
}
} // namespace

GfxDevice* CreateGfxDeviceD3D12(const GfxDeviceFactoryRequest&)
{
    SetD3D12AdapterIndex(IndexOf(gGpuIndexOption));
    SetD3D12OutputIndex(IndexOf(gOutputIndexOption));
    if (!LoadD3D12Runtime())
        return nullptr;
    // The renderer that start-up falls back to fills the record over what it
    // finds: the refused device's values must not stay behind in it.
    GraphicsCaps& caps = GetGraphicsCaps();
    const GraphicsCaps before = caps;
    InitD3D12GraphicsCaps(caps);
    GfxDeviceD3D12* device = GfxDeviceD3D12::Create(GetD3D12Device(), GetD3D12CommandQueue(),
                                                    GetD3D12ResourceBindingTier(), caps.hasBlendLogicOps);
    if (device != nullptr)
    {
        device->UnloadRuntimeWhenDestroyed();
        return device;
    }
    printf_console("d3d12: the Direct3D 12 device could not be made; refusing creation.\n");
    caps = before;
    UnloadD3D12Runtime();
    return nullptr;
}

void RegisterGfxDeviceFactoryD3D12(const int* gpuIndex, const int* outputIndex)
{
    gGpuIndexOption = gpuIndex;
    gOutputIndexOption = outputIndex;
    SetGfxDeviceFactory(kGfxRendererD3D12, &CreateGfxDeviceD3D12);
}
