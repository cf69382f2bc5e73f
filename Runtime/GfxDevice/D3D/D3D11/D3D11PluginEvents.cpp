/*
 * Turns the integer kind into a device event and hands it, with the device pointer, to the native
 * plug-ins.
 */
#include "Runtime/GfxDevice/D3D/D3D11/D3D11PluginEvents.h"

#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Player/NativePlugins/NativePlugins.h"

void NotifyPluginsOfD3D11Device(void* device, int kind)
{
    NotifyPluginsGraphicsDeviceEvent(device, kGfxRendererD3D11,
                                     kind == 0 ? kGfxDeviceEventInitialize : kGfxDeviceEventShutdown);
}
