/*
 * Maps GUIDs to interface pointers and hands plug-ins a table of two functions to look them up and
 * add to them. Start-up creates the map and registers the player's interfaces, and
 * GetPluginInterfaceTable does the same if there is no map yet. The interfaces are static function
 * tables whose device queries are answered at call time, from the running device or from what a
 * back-end has installed, so they can be registered before a device exists.
 */
#include "Runtime/GfxDevice/PluginInterfaceRegistry.h"

#include "Runtime/Core/Utilities/GlobalCallbacks.h"
#include "Runtime/Core/Utilities/StaticInitCleanup.h"
#include "Runtime/GfxDevice/GfxDevice.h"

#include <atomic>
#include <map>
#include <utility>

namespace
{
// Both halves of the GUID form the key. The values are borrowed pointers that the map never frees.
typedef std::map<std::pair<uint64_t, uint64_t>, void*> InterfaceMap;
// A plain pointer starts as null before any dynamic initialisation, so the null checks work
// whatever order static constructors run in.
InterfaceMap* gRegistry = nullptr;
PluginInterfaceTable gTable = {nullptr, nullptr};
// Relaxed access is enough because the number stands alone and publishes no other data.
std::atomic<int> gRenderer{int(kGfxRendererNull)};

void* GetInterface(QueltInterfaceGUID guid)
{
    if (gRegistry == nullptr)
        return nullptr;
    const InterfaceMap::const_iterator found = gRegistry->find(std::make_pair(guid.high, guid.low));
    return found == gRegistry->end() ? nullptr : found->second;
}

void RegisterInterface(QueltInterfaceGUID guid, void* ptr)
{
    if (gRegistry == nullptr)
        CreatePluginInterfaceRegistry();
    // emplace keeps the first registration.
    gRegistry->emplace(std::make_pair(guid.high, guid.low), ptr);
}

int GetRendererForPlugins()
{
    return gRenderer.load(std::memory_order_relaxed);
}

void RegisterDeviceEventCallback(QueltGfxDeviceEventCallback callback)
{
    GlobalCallbacks::Get().graphicsDeviceEvent.Register(callback);
}

void UnregisterDeviceEventCallback(QueltGfxDeviceEventCallback callback)
{
    GlobalCallbacks::Get().graphicsDeviceEvent.Unregister(callback);
}

// The native device of the running back-end, null for any other.
void* NativeDeviceOf(GfxDeviceRenderer renderer)
{
    if (!IsGfxDeviceCreated())
        return nullptr;
    GfxDevice& device = GetRealGfxDevice();
    // The caller will cast the result to the device type of the interface it asked through, so
    // another API's device must not get out: with Direct3D 11 running, the Direct3D 9 query yields
    // null.
    return device.GetRenderer() == renderer ? device.GetNativeGfxDevice() : nullptr;
}

void* (*gD3D9ObjectQuery)() = nullptr;

void* GetD3D9()
{
    return gD3D9ObjectQuery != nullptr ? gD3D9ObjectQuery() : nullptr;
}
void* GetD3D9Device()
{
    return NativeDeviceOf(kGfxRendererD3D9);
}
void* GetD3D11Device()
{
    return NativeDeviceOf(kGfxRendererD3D11);
}
void* GetD3D12Device()
{
    return NativeDeviceOf(kGfxRendererD3D12);
}
// Each function below loads this once into a local, so its null check and its call use the same
// pointer even if the hooks are replaced in between.
std::atomic<const D3D12PluginHooks*> gD3D12Hooks{nullptr};
void* GetD3D12CommandQueue()
{
    const D3D12PluginHooks* hooks = gD3D12Hooks.load();
    return hooks != nullptr ? hooks->getCommandQueue() : nullptr;
}
void* GetD3D12FrameFence()
{
    const D3D12PluginHooks* hooks = gD3D12Hooks.load();
    return hooks != nullptr ? hooks->getFrameFence() : nullptr;
}
uint64_t GetD3D12NextFenceValue()
{
    const D3D12PluginHooks* hooks = gD3D12Hooks.load();
    return hooks != nullptr ? hooks->getNextFrameFenceValue() : 0;
}
int GetD3D12ResourceState(void* resource, int* state)
{
    const D3D12PluginHooks* hooks = gD3D12Hooks.load();
    // Without hooks the answer is 0 and *state is left unwritten.
    return hooks != nullptr ? hooks->getResourceState(resource, state) : 0;
}
void SetD3D12ResourceState(void* resource, int state)
{
    if (const D3D12PluginHooks* hooks = gD3D12Hooks.load())
        hooks->setResourceState(resource, state);
}

GraphicsPluginInterface gGraphicsInterface = {&GetRendererForPlugins, &RegisterDeviceEventCallback,
                                              &UnregisterDeviceEventCallback};
// These initialisers are positional, so the functions must stay in the order of the struct's
// members.
D3D9PluginInterface gD3D9Interface = {&GetD3D9, &GetD3D9Device};
D3D11PluginInterface gD3D11Interface = {&GetD3D11Device};
D3D12PluginInterface gD3D12Interface = {&GetD3D12Device,         &GetD3D12CommandQueue,  &GetD3D12FrameFence,
                                        &GetD3D12NextFenceValue, &GetD3D12ResourceState, &SetD3D12ResourceState};

void RegisterAtStartUp(void*)
{
    // The map and the table's functions come first, then the player's entries.
    CreatePluginInterfaceRegistry();
    RegisterGraphicsPluginInterfaces();
}

StaticInitCleanupRegistrar gRegistryRegistrar(RegisterAtStartUp, DestroyPluginInterfaceRegistry, 0);
} // namespace

void CreatePluginInterfaceRegistry(void*)
{
    // A repeated call keeps the existing map with its registrations and only writes the same two
    // functions again.
    if (gRegistry == nullptr)
        gRegistry = new InterfaceMap();
    gTable.GetInterface = &GetInterface;
    gTable.RegisterInterface = &RegisterInterface;
}

void DestroyPluginInterfaceRegistry(void*)
{
    delete gRegistry;
    // Null makes later lookups answer null and lets GetPluginInterfaceTable build a new map. That
    // brings back the player's interfaces but not those plug-ins had added.
    gRegistry = nullptr;
}

PluginInterfaceTable* GetPluginInterfaceTable()
{
    if (gRegistry == nullptr)
    {
        CreatePluginInterfaceRegistry();
        RegisterGraphicsPluginInterfaces();
    }
    return &gTable;
}

void RegisterGraphicsPluginInterfaces()
{
    RegisterInterface({QUELT_GRAPHICS_INTERFACE_GUID_HIGH, QUELT_GRAPHICS_INTERFACE_GUID_LOW}, &gGraphicsInterface);
    RegisterInterface({QUELT_D3D9_INTERFACE_GUID_HIGH, QUELT_D3D9_INTERFACE_GUID_LOW}, &gD3D9Interface);
    RegisterInterface({QUELT_D3D11_INTERFACE_GUID_HIGH, QUELT_D3D11_INTERFACE_GUID_LOW}, &gD3D11Interface);
    RegisterInterface({QUELT_D3D12_INTERFACE_GUID_HIGH, QUELT_D3D12_INTERFACE_GUID_LOW}, &gD3D12Interface);
}

void SetPluginVisibleRenderer(int renderer)
{
    gRenderer.store(renderer, std::memory_order_relaxed);
}

int GetPluginVisibleRenderer()
{
    return gRenderer.load(std::memory_order_relaxed);
}

void SetD3D12PluginHooks(const D3D12PluginHooks* hooks)
{
    // Stores the pointer without copying the struct, so the hooks must outlive their installation;
    // a back-end passes null before they go.
    gD3D12Hooks.store(hooks);
}

void SetD3D9PluginObjectQuery(void* (*getD3D)())
{
    gD3D9ObjectQuery = getD3D;
}
