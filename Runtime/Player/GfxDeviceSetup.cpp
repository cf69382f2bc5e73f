#include "Runtime/Player/GfxDeviceSetup.h"

#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Player/NativePlugins/NativePlugins.h"

struct PluginInterfaces
{
};

namespace
{
GfxDeviceRenderer gRequested = kGfxRendererUnset;
GfxDevice* gDevice = nullptr;
PluginInterfaces gPluginInterfaces;
const int kDeviceEventInitialize = 0;
const int kDeviceEventShutdown = 1;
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
    {
        gDevice = QUELT_NEW(GfxDevice, kMemGfxDevice)(kGfxRendererNull);
        NotifyPluginsGraphicsDeviceEvent(gDevice->GetNativeGfxDevice(), gDevice->GetRenderer(), kDeviceEventInitialize);
    }
    return gDevice;
}

void DestroyGfxDevice()
{
    if (gDevice != nullptr)
        NotifyPluginsGraphicsDeviceEvent(gDevice->GetNativeGfxDevice(), gDevice->GetRenderer(), kDeviceEventShutdown);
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

GfxDevice& GetRealGfxDevice()
{
    return *gDevice;
}

bool IsOnRealGfxDeviceThread()
{
    return gDevice == nullptr || !gDevice->IsThreaded();
}

GfxDevice* SetGfxDeviceForTests(GfxDevice* device)
{
    GfxDevice* previous = gDevice;
    gDevice = device;
    return previous;
}

PluginInterfaces* GetPluginInterfaces()
{
    return &gPluginInterfaces;
}
