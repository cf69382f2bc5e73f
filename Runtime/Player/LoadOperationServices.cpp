// Installs the player runtime's services into the load operations' hooks at
// static initialisation, so that the serialization layer below calls them
// without seeing this layer.

#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Player/ResourceManager.h"
#include "Runtime/Player/TimeManager.h"
#include "Runtime/Serialization/LoadOperationHooks.h"

namespace
{
void NotifyTimeManagerLevelLoaded()
{
    // No time manager before the global managers are loaded (tests, tools).
    Object* manager = GetManagerPtrFromContext(ManagerContext::kTimeManager);
    if (manager != nullptr && manager->IsDerivedFrom(TimeManager::GetClassIDStatic()))
        static_cast<TimeManager*>(manager)->NotifyLevelLoaded();
}

struct InstallLoadOperationServices
{
    InstallLoadOperationServices()
    {
        LoadOperationHooks::SetNotifyLevelLoaded(&NotifyTimeManagerLevelLoaded);
        LoadOperationHooks::SetFindResources(&CollectResourcesForLoading);
    }
} gInstallLoadOperationServices;
} // namespace
