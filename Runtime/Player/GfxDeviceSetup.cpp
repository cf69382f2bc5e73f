#include "Runtime/Player/GfxDeviceSetup.h"

#include "Runtime/Core/Allocator/MemoryMacros.h"

namespace
{
GfxDeviceRenderer gRequested = kGfxRendererUnset;
GfxDevice* gDevice = nullptr;
} // namespace

void RequestGfxDeviceType(GfxDeviceRenderer renderer)
{
    gRequested = renderer;
}

GfxDeviceRenderer GetRequestedGfxDeviceType()
{
    return gRequested;
}

GfxDevice* CreateGfxDevice()
{
    if (gDevice == nullptr && gRequested == kGfxRendererNull)
        gDevice = QUELT_NEW(GfxDevice, kMemGfxDevice)(kGfxRendererNull);
    return gDevice;
}

void DestroyGfxDevice()
{
    QUELT_DELETE(gDevice, kMemGfxDevice);
    gDevice = nullptr;
}

bool IsGfxDeviceCreated()
{
    return gDevice != nullptr;
}

GfxDevice& GetGfxDevice()
{
    return *gDevice;
}

GfxDevice* SetGfxDeviceForTests(GfxDevice* device)
{
    GfxDevice* previous = gDevice;
    gDevice = device;
    return previous;
}
