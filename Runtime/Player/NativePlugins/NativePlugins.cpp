#include "Runtime/Player/NativePlugins/NativePlugins.h"

#include "Compat/Win32/Win32Module.h"
#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Core/Allocator/STLAllocator.h"
#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Threads/Mutex.h"
#include "Runtime/Core/Utilities/GlobalCallbacks.h"
#include "Runtime/Core/Utilities/StaticInitCleanup.h"
#include "Runtime/Core/Utilities/TextEncoding.h"
#include "Runtime/Objects/Behaviours/GlobalEventQueue.h"
#include "Runtime/Player/BuildSettings.h"
#include "Runtime/Player/GfxDeviceSetup.h"
#include "Runtime/Player/Services/INativePluginLoader.h"

#include "Runtime/GfxDevice/PluginInterfaceRegistry.h"
#include "Runtime/GfxDevice/RenderingCommandBuffer.h"

#include <atomic>
#include <dlfcn.h>
#include <link.h>
#include <cstring>
#include <functional>
#include <map>

namespace
{
typedef std::map<QueltStr, QueltStr, std::less<QueltStr>,
                 stl_allocator<std::pair<const QueltStr, QueltStr>, kMemManager, 16>>
    PluginPathMap;

// Appended by copying: a reader walks the array it loaded without a lock,
// so an array is never changed once published, and the ones it replaced are
// kept until static clean-up in case a reader is still walking them.
struct PluginTable
{
    PluginTable() : records(kMemManager) {}
    dynamic_array<NativePlugin> records;
    PluginTable* previous = nullptr;
};

Mutex gPathMapMutex;
PluginPathMap* gPathMap = nullptr;
Mutex gTableMutex;
std::atomic<PluginTable*> gTable{nullptr};
std::atomic<NativePluginSearchFunction> gSearch{nullptr};
std::atomic<int> gLastDeviceType{-1};
StaticInitCleanupRegistrar gNativePluginsCleanup(nullptr, &ReleaseNativePlugins, 0);

const int kNullDeviceType = kGfxRendererNull;

// Plug-in code that may touch the device runs with the device on its thread.
class PluginDeviceScope
{
public:
    PluginDeviceScope() : m_Device(IsGfxDeviceCreated() && !IsOnRealGfxDeviceThread() ? &GetGfxDevice() : nullptr)
    {
        if (m_Device)
            m_Device->AcquireThreadOwnership();
    }
    ~PluginDeviceScope()
    {
        if (m_Device)
            m_Device->ReleaseThreadOwnership();
    }
    PluginDeviceScope(const PluginDeviceScope&) = delete;
    PluginDeviceScope& operator=(const PluginDeviceScope&) = delete;

private:
    GfxDevice* m_Device;
};

bool IsOpenGLRenderer(GfxDeviceRenderer renderer)
{
    return renderer == kGfxRendererOpenGLES20 || renderer == kGfxRendererOpenGLES3x ||
           renderer == kGfxRendererOpenGLCore;
}

template <typename F> F LookUp(HMODULE module, const char* name)
{
    return reinterpret_cast<F>(GetProcAddress(module, name));
}

class NativePluginLoader : public INativePluginLoader
{
public:
    const char* FindAndLoadNativePlugin(const char* name) override { return ::FindAndLoadNativePlugin(name, nullptr); }
    void NotifyPluginsGraphicsDeviceEvent(void* device, int deviceType, int eventType) override
    {
        ::NotifyPluginsGraphicsDeviceEvent(device, deviceType, eventType);
    }
};
NativePluginLoader gNativePluginLoader;
} // namespace

const char* FindAndLoadNativePlugin(const char* name, HMODULE* module)
{
    if (name == nullptr)
        return nullptr;
    const QueltStr* path = nullptr;
    {
        MutexAutoLock lock(gPathMapMutex);
        if (gPathMap == nullptr)
            gPathMap = QUELT_NEW(PluginPathMap, kMemManager)();
        PluginPathMap::iterator it = gPathMap->find(QueltStr(name));
        if (it == gPathMap->end())
        {
            const NativePluginSearchFunction search = gSearch.load();
            const QueltStr key(name);
            it = gPathMap->emplace(key, search ? search(key) : key).first;
        }
        // Map entries are never changed or removed before static clean-up.
        path = &it->second;
    }
    if (!path->empty() && std::strcmp(path->c_str(), name) != 0)
    {
        if (HMODULE loaded = LoadNativeLibrary(path->c_str()))
        {
            AddNativePlugin(loaded);
            if (module != nullptr)
                *module = loaded;
        }
    }
    return path->c_str();
}

HMODULE LoadNativeLibrary(const char* path)
{
    if (path == nullptr)
        return nullptr;
    // The engine's paths use "/"; Windows' use "\": every "/" becomes "\"
    // here, and the stand-in's LoadLibraryW turns each "\" back into "/"
    // for the system loader. UTF-8 gives at most one UTF-16 unit per byte.
    dynamic_array<char16_t> wide(std::strlen(path) + 1, u'\0', kMemTempAlloc);
    ConvertUtf8PathToWide(path, wide.data(), wide.size());
    if (wide[0] == 0)
        return nullptr;
    return LoadLibraryW(wide.data());
}

void AddNativePlugin(HMODULE module)
{
    NativePluginEntryPoints entries;
    entries.setGraphicsDevice = LookUp<PluginSetGraphicsDeviceFunc>(module, "QueltSetGraphicsDevice");
    entries.renderEvent = LookUp<PluginRenderEventFunc>(module, "QueltRenderEvent");
    entries.getAudioEffectDefinitions =
        LookUp<PluginGetAudioEffectDefinitionsFunc>(module, "QueltGetAudioEffectDefinitions");
    entries.load = LookUp<PluginLoadFunc>(module, "QueltPluginLoad");
    entries.unload = LookUp<PluginUnloadFunc>(module, "QueltPluginUnload");
    RegisterNativePlugin(module, entries);
}

void RegisterNativePlugin(HMODULE module, const NativePluginEntryPoints& entries)
{
    {
        // The check and the append under one lock: of several threads
        // loading one library, one appends it and runs its entry points.
        MutexAutoLock lock(gTableMutex);
        PluginTable* current = gTable.load(std::memory_order_acquire);
        if (current != nullptr)
            for (const NativePlugin& record : current->records)
                if (record.module == module)
                    return;
        PluginTable* next = QUELT_NEW(PluginTable, kMemManager)();
        if (current != nullptr)
            next->records.assign(current->records.begin(), current->records.end());
        NativePlugin record;
        record.module = module;
        record.entryPoints = entries;
        next->records.push_back(record);
        next->previous = current;
        gTable.store(next, std::memory_order_release);
    }
    // Outside the lock: a plug-in waiting for the device's thread must not
    // hold up the render thread's walk of the table.
    if (entries.load != nullptr)
    {
        PluginDeviceScope scope;
        entries.load(GetPluginInterfaces());
        // OpenGL state is shared with the plug-in's context.
        if (IsGfxDeviceCreated() && IsOpenGLRenderer(GetGfxDevice().GetRenderer()))
            GetGfxDevice().InvalidateState();
    }
    if (PluginSetEventQueueFunc setQueue = LookUp<PluginSetEventQueueFunc>(module, "QueltSetEventQueue"))
        setQueue(GetGlobalEventQueue());
    if (IsGfxDeviceCreated() && entries.setGraphicsDevice != nullptr)
    {
        PluginDeviceScope scope;
        GfxDevice& device = GetGfxDevice();
        entries.setGraphicsDevice(device.GetNativeGfxDevice(), device.GetRenderer(), kGfxDeviceEventInitialize);
    }
}

void NotifyPluginsGraphicsDeviceEvent(void* device, int deviceType, int eventType)
{
    if (eventType == kGfxDeviceEventInitialize)
    {
        gLastDeviceType = deviceType;
        SetPluginVisibleRenderer(deviceType);
    }
    GlobalCallbacks::Get().graphicsDeviceEvent.Invoke(eventType);
    if (const PluginTable* table = gTable.load(std::memory_order_acquire))
        for (const NativePlugin& record : table->records)
            if (record.entryPoints.setGraphicsDevice != nullptr)
                record.entryPoints.setGraphicsDevice(device, deviceType, eventType);
}

void SendRenderEventToPlugins(int eventID)
{
    if (!IsGfxDeviceCreated())
        return;
    GfxDevice& device = GetRealGfxDevice();
    if (const PluginTable* table = gTable.load(std::memory_order_acquire))
        for (const NativePlugin& record : table->records)
        {
            if (record.entryPoints.renderEvent == nullptr)
                continue;
            // The plug-in draws with the device behind the engine's back.
            device.BeforePluginRender();
            record.entryPoints.renderEvent(eventID);
            device.AfterPluginRender();
        }
}

bool IsAddressInLoadedNativePlugin(const void* address)
{
    // The loader's record of the object that holds the address, compared
    // with each plug-in's own: a library the player did not load as a
    // plug-in, or the player itself, never matches.
    Dl_info info;
    struct link_map* holder = nullptr;
    if (address == nullptr || dladdr1(address, &info, reinterpret_cast<void**>(&holder), RTLD_DL_LINKMAP) == 0 ||
        holder == nullptr)
        return false;
    if (const PluginTable* table = gTable.load(std::memory_order_acquire))
        for (const NativePlugin& record : table->records)
        {
            struct link_map* map = nullptr;
            if (record.module != nullptr && dlinfo(record.module, RTLD_DI_LINKMAP, &map) == 0 && map == holder)
                return true;
        }
    return false;
}

int GetNativePluginCount()
{
    const PluginTable* table = gTable.load(std::memory_order_acquire);
    return table ? int(table->records.size()) : 0;
}

int GetPluginAudioEffectDefinitions(int index, void* out)
{
    const PluginTable* table = gTable.load(std::memory_order_acquire);
    if (table == nullptr || index < 0 || size_t(index) >= table->records.size())
        return 0;
    const PluginGetAudioEffectDefinitionsFunc entry = table->records[index].entryPoints.getAudioEffectDefinitions;
    return entry ? entry(out) : 0;
}

int GetLastPluginDeviceType()
{
    return gLastDeviceType;
}

void LoadPreloadedPlugins()
{
    const BuildSettings* settings = GetBuildSettingsPtr();
    if (settings == nullptr)
        return;
    INativePluginLoader& loader = GetNativePluginLoader();
    for (const QueltStr& name : settings->GetPreloadedPlugins())
    {
        loader.FindAndLoadNativePlugin(name.c_str());
        // No device exists yet: everybody loaded so far hears of the null one.
        loader.NotifyPluginsGraphicsDeviceEvent(nullptr, kNullDeviceType, kGfxDeviceEventInitialize);
    }
}

void InstallNativePluginLoader(NativePluginSearchFunction search)
{
    gSearch = search;
    SetNativePluginLoader(&gNativePluginLoader);
    SetPluginCallbackCheck(&IsAddressInLoadedNativePlugin);
}

void ReleaseNativePlugins(void*)
{
    {
        MutexAutoLock lock(gPathMapMutex);
        QUELT_DELETE(gPathMap, kMemManager);
        gPathMap = nullptr;
    }
    MutexAutoLock lock(gTableMutex);
    PluginTable* table = gTable.exchange(nullptr);
    while (table != nullptr)
    {
        PluginTable* previous = table->previous;
        QUELT_DELETE(table, kMemManager);
        table = previous;
    }
    gLastDeviceType = -1;
    SetPluginVisibleRenderer(kNullDeviceType);
}
