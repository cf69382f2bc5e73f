/*
 * Forwards a device pointer to the plug-in layer as renderer kGfxRendererD3D12, turning kind 0
 * into initialize and other values into shutdown.
 */
#include "Runtime/GfxDevice/D3D12/D3D12PluginEvents.h"

#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Player/NativePlugins/NativePlugins.h"

void NotifyPluginsOfD3D12Device(void* device, int kind)
{
    NotifyPluginsGraphicsDeviceEvent(device, kGfxRendererD3D12,
                                     kind == 0 ? kGfxDeviceEventInitialize : kGfxDeviceEventShutdown);
}
