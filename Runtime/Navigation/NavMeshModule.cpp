// The navigation module's entry: its classes and its script calls. The
// manager and the frame hooks come with the settings class's set-up.
#include "Runtime/Navigation/NavMeshAgent.h"
#include "Runtime/Navigation/NavMeshBindings.h"
#include "Runtime/Navigation/NavMeshData.h"
#include "Runtime/Navigation/NavMeshObstacle.h"
#include "Runtime/Navigation/NavMeshSettings.h"
#include "Runtime/Navigation/OffMeshLink.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/ModuleManager.h"

namespace
{
// Stands in the cleanup slot for NavMeshAgent and NavMeshObstacle, whose set-up is registered here
// with nothing to undo.
void NoCleanup() {}

// Each call takes the class ID, then the callbacks for registration, set-up and cleanup; a null
// slot means the class supplies no such step. The context argument is not used.
void RegisterNavigationClasses(ClassRegistrationContext&)
{
    RegisterInitializeClassCallback(ClassID(NavMeshAreas), &NavMeshAreas::RegisterClass, nullptr, nullptr, nullptr);
    RegisterInitializeClassCallback(ClassID(NavMeshData), &NavMeshData::RegisterClass, nullptr, nullptr, nullptr);
    RegisterInitializeClassCallback(ClassID(NavMeshAgent), &NavMeshAgent::RegisterClass, &NavMeshAgent::InitializeClass,
                                    nullptr, &NoCleanup);
    // The only class here whose cleanup does real work, so set-up and cleanup must stay registered
    // as a pair: CleanupClass takes down the manager and the frame hooks that InitializeClass put
    // up.
    RegisterInitializeClassCallback(ClassID(NavMeshSettings), &NavMeshSettings::RegisterClass,
                                    &NavMeshSettings::InitializeClass, nullptr, &NavMeshSettings::CleanupClass);
    RegisterInitializeClassCallback(ClassID(OffMeshLink), &OffMeshLink::RegisterClass, nullptr, nullptr, nullptr);
    RegisterInitializeClassCallback(ClassID(NavMeshObstacle), &NavMeshObstacle::RegisterClass,
                                    &NavMeshObstacle::InitializeClass, nullptr, &NoCleanup);
}
} // namespace

// Registers no class or script call itself; it hands the module manager one callback for each
// kind.
void RegisterModule_AI()
{
    ModuleManager& manager = ModuleManager::Get();
    manager.AddRegisterClassesCallback(&RegisterNavigationClasses);
    manager.AddRegisterICallsCallback(&RegisterNavMeshInternalCalls);
}
