// The helpers of D3D11ScreenDeviceForTests.h: no tests of their own.
#include "Runtime/Platform/Windows/D3D11ScreenDeviceForTests.h"

#include "Compat/D3D11/D3D11SwapChain.h"
#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/GfxDevice/D3D/D3D11/D3D11Caps.h"
#include "Runtime/GfxDevice/D3D/D3D11/D3D11Initialize.h"
#include "Runtime/GfxDevice/D3D/D3D11/GfxDeviceD3D11.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/TextureIdMap.h"

#include <cstring>

namespace
{
// True only while the texture id map is one made here, so that the teardown leaves alone a map
// that already existed.
bool gMadeTextureIdMap = false;
}

GfxDevice* CreateD3D11DeviceForScreenTests()
{
    if (!InitializeD3D11())
        return nullptr;
    if (GetTextureIdMap() == nullptr)
    {
        CreateTextureIdMap();
        gMadeTextureIdMap = true;
    }
    d3d11::FillGraphicsCapsD3D11(GetGraphicsCaps());
    GfxDeviceD3D11* device = GfxDeviceD3D11::Create();
    // Creation failed after the layer came up: the shared teardown, given null, closes the layer
    // and drops a map made above.
    if (device == nullptr)
        DestroyD3D11DeviceForScreenTests(nullptr);
    return device;
}

void DestroyD3D11DeviceForScreenTests(GfxDevice* device)
{
    if (device != nullptr)
    {
        GfxDeviceD3D11* d3d11 = static_cast<GfxDeviceD3D11*>(device);
        QUELT_DELETE(d3d11, kMemGfxDevice);
    }
    CleanupD3D11();
    // Runs after the device is deleted. Clearing the flag lets the next create decide afresh
    // whether the map is its own.
    if (gMadeTextureIdMap)
        DestroyTextureIdMap();
    gMadeTextureIdMap = false;
}

bool GetD3D11DisplaySwapChainForTests(GfxDevice& device, int displayIndex, int* width, int* height, int* samples,
                                      bool* srgb)
{
    // The cast is unchecked, so the device must be the Direct3D 11 one.
    const DisplayTargetD3D11* target = static_cast<GfxDeviceD3D11&>(device).GetDisplayTarget(uint32_t(displayIndex));
    // The outputs are left untouched on this path; callers read them only after true.
    if (target == nullptr || target->swapChain == nullptr)
        return false;
    ID3D11LayerSwapChain* chain = static_cast<ID3D11LayerSwapChain*>(target->swapChain);
    DXGI_SWAP_CHAIN_DESC1 desc;
    // Zeroed so that the outputs read 0, not stack leftovers, should the call leave desc unfilled.
    std::memset(&desc, 0, sizeof(desc));
    chain->GetDesc1(&desc);
    *width = int(desc.Width);
    *height = int(desc.Height);
    *samples = int(desc.SampleDesc.Count);
    *srgb = desc.Format == DXGI_FORMAT_R8G8B8A8_UNORM_SRGB;
    return true;
}

int GetLiveD3D11ObjectCountForScreenTests()
{
    return GetLiveD3D11ObjectCountForTests();
}

std::string TakeD3D11DebugLogForScreenTests()
{
    return TakeD3D11DebugLogForTests();
}
