/*
 * Connects the device layer to the player: hooks supply the graphics API list and the screen size,
 * and device creation, shut-down and render events are passed on to the native plug-ins. The API
 * list is only available to the device layer once InstallPlayerGfxDeviceHooks has run, so that
 * call belongs before CreatePlayerGfxDevice.
 */
#include "Runtime/Player/GfxDeviceSetup.h"

#include "Runtime/GfxDevice/GfxDeviceSelection.h"
#include "Runtime/GfxDevice/PluginInterfaceRegistry.h"
#include "Runtime/Player/BuildSettings.h"
#include "Runtime/Player/NativePlugins/NativePlugins.h"
#include "Runtime/GfxDevice/ScreenManager.h"
#include "Runtime/Textures/RenderTargetServices.h"

namespace
{
const int kDeviceEventInitialize = 0;
const int kDeviceEventShutdown = 1;

// Without build settings the list is left untouched and the result is false; otherwise assign
// replaces whatever the list held.
bool GetBuildSettingsGraphicsAPIs(std::vector<int32_t>& apis)
{
    const BuildSettings* settings = GetBuildSettingsPtr();
    if (settings == nullptr)
        return false;
    apis.assign(settings->GetGraphicsAPIs().begin(), settings->GetGraphicsAPIs().end());
    return true;
}

void GetScreenManagerSize(int& width, int& height)
{
    const ScreenManager& screen = GetScreenManager();
    width = screen.GetWidth();
    height = screen.GetHeight();
}

// The device argument is dropped because SendRenderEventToPlugins fetches the real device itself.
void SendDeviceRenderEventToPlugins(GfxDevice&, int eventID)
{
    SendRenderEventToPlugins(eventID);
}
} // namespace

void InstallPlayerGfxDeviceHooks()
{
    // Starts from the current hooks so that the other members keep their values.
    GfxDeviceCreationHooks hooks = GetGfxDeviceCreationHooks();
    hooks.getBuildSettingsGraphicsAPIs = &GetBuildSettingsGraphicsAPIs;
    SetGfxDeviceCreationHooks(hooks);
    // The back buffer's viewport when no camera renders.
    SetScreenSizeQuery(&GetScreenManagerSize);
}

GfxDevice* CreatePlayerGfxDevice()
{
    // The device's plug-in render events reach the plug-ins this layer loads.
    SetPluginRenderEventsHook(SendDeviceRenderEventToPlugins);
    // The render event hook is already set here, so an existing device gets it too, but the
    // plug-ins get no second initialize event.
    if (IsGfxDeviceCreated())
        return &GetGfxDevice();
    if (CreateGfxDevice(0) == nullptr)
        return nullptr;
    GfxDevice& device = GetGfxDevice();
    NotifyPluginsGraphicsDeviceEvent(device.GetNativeGfxDevice(), device.GetRenderer(), kDeviceEventInitialize);
    return &device;
}

void ShutdownGfxDevice()
{
    if (IsGfxDeviceCreated())
    {
        // The event goes out before the destruction because the plug-ins are handed the native
        // device's pointer.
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

PluginInterfaceTable* GetPluginInterfaces()
{
    return GetPluginInterfaceTable();
}
