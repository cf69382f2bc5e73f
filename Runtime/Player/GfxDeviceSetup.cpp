#include "Runtime/Player/GfxDeviceSetup.h"

#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/GfxDevice/TextureIdMap.h"
#include "Runtime/Player/NativePlugins/NativePlugins.h"

struct PluginInterfaces
{
};

namespace
{
GfxDeviceRenderer gRequested = kGfxRendererUnset;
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

static void SendDeviceRenderEventToPlugins(GfxDevice&, int eventID)
{
    SendRenderEventToPlugins(eventID);
}

GfxDevice* CreateGfxDevice()
{
    // The device's plug-in render events reach the plug-ins this layer loads.
    SetPluginRenderEventsHook(SendDeviceRenderEventToPlugins);
    if (!IsGfxDeviceCreated() && gRequested == kGfxRendererNull)
    {
        SetGfxDevice(QUELT_NEW(GfxDeviceStub, kMemGfxDevice)(kGfxRendererNull));
        // The texture id map lives from the device's creation to its destruction.
        CreateTextureIdMap();
        GfxDevice& device = GetGfxDevice();
        NotifyPluginsGraphicsDeviceEvent(device.GetNativeGfxDevice(), device.GetRenderer(), kDeviceEventInitialize);
    }
    return IsGfxDeviceCreated() ? &GetGfxDevice() : nullptr;
}

void ShutdownGfxDevice()
{
    if (IsGfxDeviceCreated())
    {
        GfxDevice& device = GetGfxDevice();
        NotifyPluginsGraphicsDeviceEvent(device.GetNativeGfxDevice(), device.GetRenderer(), kDeviceEventShutdown);
    }
    DestroyGfxDevice();
}

GfxDevice* SetGfxDeviceForTests(GfxDevice* device)
{
    GfxDevice* previous = IsGfxDeviceCreated() ? &GetGfxDevice() : nullptr;
    SetGfxDevice(device);
    return previous;
}

PluginInterfaces* GetPluginInterfaces()
{
    return &gPluginInterfaces;
}
