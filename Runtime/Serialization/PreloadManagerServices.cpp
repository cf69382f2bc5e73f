/*
 * Holds one atomic pointer per service. Three of the getters fall back to a shared object that
 * does nothing when the pointer is null, while the procedural-material getter passes the null on.
 * Setters store with release and getters load with acquire, so a thread that sees a new pointer
 * also sees the object as it was built before the install. Setting a pointer takes no ownership:
 * the installed object must outlive its use.
 */
#include "Runtime/Serialization/PreloadManagerServices.h"

#include <atomic>

namespace
{
IPreloadScripting gNullScripting;
IAsyncUploadSettingsSource gNullUploadSettings;
IAsyncUploadDevice gNullUploadDevice;

// Installed on the main thread, read from the loading thread too.
std::atomic<IPreloadScripting*> gScripting{nullptr};
std::atomic<IAsyncUploadSettingsSource*> gUploadSettings{nullptr};
std::atomic<IAsyncUploadDevice*> gUploadDevice{nullptr};
std::atomic<IProceduralMaterialSystem*> gProceduralMaterials{nullptr};
} // namespace

IPreloadScripting& GetPreloadScripting()
{
    // Loaded once into a local, so the null test and the dereference use the same pointer even if
    // a setter runs in between.
    IPreloadScripting* scripting = gScripting.load(std::memory_order_acquire);
    return scripting ? *scripting : gNullScripting;
}

void SetPreloadScripting(IPreloadScripting* scripting)
{
    gScripting.store(scripting, std::memory_order_release);
}

IAsyncUploadSettingsSource& GetAsyncUploadSettingsSource()
{
    IAsyncUploadSettingsSource* source = gUploadSettings.load(std::memory_order_acquire);
    return source ? *source : gNullUploadSettings;
}

void SetAsyncUploadSettingsSource(IAsyncUploadSettingsSource* source)
{
    gUploadSettings.store(source, std::memory_order_release);
}

IAsyncUploadDevice& GetAsyncUploadDevice()
{
    IAsyncUploadDevice* device = gUploadDevice.load(std::memory_order_acquire);
    return device ? *device : gNullUploadDevice;
}

void SetAsyncUploadDevice(IAsyncUploadDevice* device)
{
    gUploadDevice.store(device, std::memory_order_release);
}

IProceduralMaterialSystem* GetProceduralMaterialSystem()
{
    // No null object stands in here, since the interface has pure virtual methods.
    return gProceduralMaterials.load(std::memory_order_acquire);
}

void SetProceduralMaterialSystem(IProceduralMaterialSystem* system)
{
    gProceduralMaterials.store(system, std::memory_order_release);
}

void CollectPreloadServicesAtDefault(dynamic_array<const char*>& names)
{
    const struct
    {
        const char* name;
        bool atDefault;
    } services[] = {
        {"PreloadScripting", gScripting.load(std::memory_order_acquire) == nullptr},
        {"AsyncUploadSettingsSource", gUploadSettings.load(std::memory_order_acquire) == nullptr},
        {"AsyncUploadDevice", gUploadDevice.load(std::memory_order_acquire) == nullptr},
        {"ProceduralMaterialSystem", gProceduralMaterials.load(std::memory_order_acquire) == nullptr},
    };
    for (const auto& service : services)
        if (service.atDefault)
            names.push_back(service.name);
}
