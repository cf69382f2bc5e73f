// The terrain module's entry: its classes and its script calls. The terrain
// component, manager and renderers register here as their issues land.
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/ModuleManager.h"
#include "Runtime/Terrain/TerrainBindings.h"
#include "Runtime/Terrain/TerrainData.h"
#include "Runtime/Terrain/Tree.h"
#include "Runtime/Terrain/TreeBindings.h"

namespace
{
void RegisterTerrainClasses(ClassRegistrationContext&)
{
    RegisterInitializeClassCallback(ClassID(TerrainData), &TerrainData::RegisterClass, nullptr, nullptr, nullptr);
    RegisterInitializeClassCallback(ClassID(Tree), &Tree::RegisterClass, &Tree::InitializeClass, nullptr, nullptr);
}
} // namespace

void RegisterModule_Terrain()
{
    ModuleManager& manager = ModuleManager::Get();
    manager.AddRegisterClassesCallback(&RegisterTerrainClasses);
    manager.AddRegisterICallsCallback(&RegisterTreeInternalCalls);
    manager.AddRegisterICallsCallback(&RegisterTerrainInternalCalls);
}
