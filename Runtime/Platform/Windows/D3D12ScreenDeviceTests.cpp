// The helpers of D3D12ScreenDeviceForTests.h: no tests of their own.
#include "Runtime/Platform/Windows/D3D12ScreenDeviceForTests.h"

#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/GfxDevice/D3D12/D3D12GfxDevice.h"
#include "Runtime/GfxDevice/D3D12/D3D12TestDevice.h"

#include <cstdlib>

GfxDevice* CreateD3D12DeviceForScreenTests()
{
    // Set before the runtime loads, since the Vulkan loader reads it when an instance is made. The
    // final 0 keeps a value already in the environment.
    setenv("VK_INSTANCE_LAYERS", "VK_LAYER_KHRONOS_validation", 0);
    if (!LoadD3D12Runtime())
        return nullptr;
    GfxDeviceD3D12* device = GfxDeviceD3D12::Create(GetD3D12Device(), GetD3D12CommandQueue(), 3, false);
    // The caller gets null, and the destroy function does nothing for null, so the runtime has to
    // be unloaded here.
    if (device == nullptr)
        UnloadD3D12Runtime();
    return device;
}

void DestroyD3D12DeviceForScreenTests(GfxDevice* device)
{
    if (device == nullptr)
        return;
    GfxDeviceD3D12* d3d12 = static_cast<GfxDeviceD3D12*>(device);
    QUELT_DELETE(d3d12, kMemGfxDevice);
    UnloadD3D12Runtime();
}

std::string UnexpectedD3D12ValidationMessagesForScreenTests(const std::string& text)
{
    return UnexpectedD3D12ValidationMessages(text);
}
