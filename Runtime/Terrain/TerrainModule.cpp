// The terrain module's entry: its classes, its script calls, and the
// terrain manager its set-up installs.
#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/ModuleInterfaces.h"
#include "Runtime/Objects/ModuleManager.h"
#include "Runtime/Terrain/Terrain.h"
#include "Runtime/Terrain/TerrainBindings.h"
#include "Runtime/Terrain/TerrainData.h"
#include "Runtime/Terrain/TerrainManager.h"
#include "Runtime/Terrain/Tree.h"
#include "Runtime/Terrain/TreeBindings.h"

namespace
{
// Runs when the module manager calls it back. A null slot means that no such hook is registered:
// TerrainData passes its RegisterClass alone.
void RegisterTerrainClasses(ClassRegistrationContext&)
{
    RegisterInitializeClassCallback(ClassID(TerrainData), &TerrainData::RegisterClass, nullptr, nullptr, nullptr);
    RegisterInitializeClassCallback(ClassID(Terrain), &Terrain::RegisterClass, &Terrain::InitializeClass, nullptr,
                                    &Terrain::CleanupClass);
    RegisterInitializeClassCallback(ClassID(Tree), &Tree::RegisterClass, &Tree::InitializeClass, nullptr, nullptr);
}

void SetupTerrainModule()
{
    // Allocated under kMemTerrain, the label CleanupTerrainModule passes when it deletes the
    // manager.
    SetITerrainManager(QUELT_NEW(TerrainManager, kMemTerrain)());
}

void CleanupTerrainModule()
{
    if (ITerrainManager* manager = GetITerrainManager())
        QUELT_DELETE(manager, kMemTerrain);
    // Cleared after the delete, so that later callers of GetITerrainManager get null and not a
    // dangling pointer.
    SetITerrainManager(nullptr);
}
} // namespace

// Stores callbacks and does no other work: the terrain manager does not exist until the set-up
// callback has run.
void RegisterModule_Terrain()
{
    ModuleManager& manager = ModuleManager::Get();
    manager.AddRegisterClassesCallback(&RegisterTerrainClasses);
    manager.AddRegisterICallsCallback(&RegisterTreeInternalCalls);
    manager.AddRegisterICallsCallback(&RegisterTerrainInternalCalls);
    manager.AddSetupCallback(&SetupTerrainModule);
    manager.AddCleanupAllModulesCallback(&CleanupTerrainModule);
}
