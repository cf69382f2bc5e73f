/*
 * Connects a scene's baked navigation data to the global navigation manager and keeps the
 * project's table of area names and costs. Class set-up creates the manager and registers
 * callbacks; when a scene loads, a callback finds that scene's settings object and hands its data
 * to the manager under the scene handle, and the unload callback releases it by the same handle.
 * The area table is separate: it is filled with defaults, overwritten by serialization, and passes
 * later cost changes on to the manager if one exists.
 */
#include "Runtime/Navigation/NavMeshSettings.h"

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Utilities/GlobalCallbacks.h"
#include "Runtime/Navigation/NavMeshManager.h"
#include "Runtime/Objects/AwakeFromLoadQueue.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/ObjectSerializeImplementation.h"
#include "Runtime/Objects/UnusedAssets.h"

QUELT_IMPLEMENT_OBJECT_SERIALIZE(NavMeshSettings)
QUELT_IMPLEMENT_OBJECT_SERIALIZE(NavMeshAreas)

namespace
{
// The manager's loaded data is reported by instance ID, so data in use counts as referenced even
// when no settings object points to it any more.
void NavMeshSettingsMarkUsedData(GarbageCollectorThreadState& state)
{
    if (NavMeshManager* manager = GetNavMeshManager())
        for (NavMeshData* data : manager->GetLoadedData())
            MarkObjectDependency(data->GetInstanceID(), state);
}

// The scene loading modes whose level managers stay out of the context.
bool LoadsBesideTheActiveScene(int mode)
{
    return mode == 1 || mode == 5;
}
} // namespace

NavMeshSettings::NavMeshSettings(MemLabelIdentifier label, ObjectCreationMode mode) : LevelGameManager(label, mode) {}

NavMeshSettings::~NavMeshSettings() = default;

// Settings whose data pointer resolves to null are left out of a build, whether the pointer was
// not set or its target is gone.
bool NavMeshSettings::ShouldWriteForBuild() const
{
    return m_NavMeshData.Get() != nullptr;
}

void NavMeshSettings::InitializeClass()
{
    CreateNavMeshManager();
    GlobalCallbacks& callbacks = GlobalCallbacks::Get();
    callbacks.sceneUnloaded.Register(&NavMeshSettingsSceneUnloaded);
    // Before the scene's objects awake, so that agents find the mesh there.
    callbacks.beforeAwakeFromLoadOfScene.Register(&NavMeshSettingsSceneLoaded);
    callbacks.garbageCollectSharedAssets.Register(&NavMeshSettingsMarkUsedData);
}

void NavMeshSettings::CleanupClass()
{
    // Tears down in the reverse order of the set-up: the callbacks go first, the manager they look
    // up goes last.
    GlobalCallbacks& callbacks = GlobalCallbacks::Get();
    callbacks.sceneUnloaded.Unregister(&NavMeshSettingsSceneUnloaded);
    callbacks.beforeAwakeFromLoadOfScene.Unregister(&NavMeshSettingsSceneLoaded);
    callbacks.garbageCollectSharedAssets.Unregister(&NavMeshSettingsMarkUsedData);
    DestroyNavMeshManager();
}

void NavMeshSettingsSceneLoaded(const int sceneHandle, AwakeFromLoadQueue& objects, int loadingMode)
{
    NavMeshManager* manager = GetNavMeshManager();
    if (manager == nullptr)
        return;
    NavMeshSettings* settings = nullptr;
    if (LoadsBesideTheActiveScene(loadingMode))
    {
        // Both loop conditions test settings, so the first match ends the inner and the outer loop
        // together.
        for (int q = 0; q < AwakeFromLoadQueue::kMaxQueues && settings == nullptr; ++q)
            for (size_t i = 0; i < objects.GetItemCount(q) && settings == nullptr; ++i)
            {
                // A queued ID may have no live object behind it, so null is tested before the
                // type.
                Object* object = Object::IDToPointer(objects.GetItem(q, i).instanceID);
                if (object != nullptr && object->IsDerivedFrom(ClassID(NavMeshSettings)))
                    settings = static_cast<NavMeshSettings*>(object);
            }
    }
    else
    {
        // In the other modes the scene's own settings object is already the one in the context, so
        // no search of the queues is needed.
        Object* object = GetManagerPtrFromContext(ManagerContext::kNavMeshSettings);
        if (object != nullptr && object->IsDerivedFrom(ClassID(NavMeshSettings)))
            settings = static_cast<NavMeshSettings*>(object);
    }
    if (settings == nullptr)
        return;
    manager->AddSceneNavMeshData(sceneHandle, settings->GetNavMeshData());
}

void NavMeshSettingsSceneUnloaded(const int sceneHandle)
{
    if (NavMeshManager* manager = GetNavMeshManager())
        manager->ReleaseSceneNavMeshData(sceneHandle);
}

// --- Areas -------------------------------------------------------------------------

NavMeshAreas::NavMeshAreas(MemLabelIdentifier label, ObjectCreationMode mode) : GlobalGameManager(label, mode)
{
    // Called from a constructor, the virtual Reset runs this class's version, so the table holds
    // its defaults before anything is read into it.
    Reset();
}

NavMeshAreas::~NavMeshAreas() = default;

void NavMeshAreas::Reset()
{
    GlobalGameManager::Reset();
    for (NavMeshAreaData& area : m_Areas)
    {
        area.name.clear();
        area.cost = 1.0f;
    }
    // Areas 3 to 31 keep the cleared name and the cost 1 from the loop.
    m_Areas[0].name = "Walkable";
    m_Areas[1].name = "Not Walkable";
    m_Areas[2].name = "Jump";
    m_Areas[2].cost = 2.0f;
}

template <class TransferFunction> void NavMeshAreas::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(2);
    // The fixed array goes through a vector, so the stored list may have another length than 32.
    // When writing, the vector is a plain copy; when reading, entries past the 32nd are dropped.
    std::vector<NavMeshAreaData> areas(m_Areas, m_Areas + kAreaCount);
    transfer.Transfer(areas, "areas", TransferMetaFlags(2048));
    if (transfer.IsReading())
    {
        // A shorter list leaves the missing areas as they were.
        for (size_t i = 0; i < areas.size() && i < size_t(kAreaCount); ++i)
            m_Areas[i] = areas[i];
    }
    if (m_Areas[0].name == "Default")
        m_Areas[0].name = "Walkable";
}

float NavMeshAreas::GetAreaCost(int index) const
{
    if (index < 0 || index >= kAreaCount)
    {
        ErrorString("Index out of bounds");
        return 0;
    }
    return m_Areas[index].cost;
}

void NavMeshAreas::SetAreaCost(int index, float cost)
{
    if (index < 0 || index >= kAreaCount)
    {
        ErrorString("Index out of bounds");
        return;
    }
    // A negative cost would let the search reopen settled nodes.
    if (!(cost >= 0))
    {
        // NaN ends here too, since it fails cost >= 0 and the test is negated.
        WarningString("NavMesh area costs must not be negative; the cost is left unchanged.");
        return;
    }
    // This only warns: 0.5 is still stored and passed on.
    if (cost < 1.0f)
        WarningString("NavMesh area costs below 1 can make paths longer than the shortest route.");
    m_Areas[index].cost = cost;
    if (NavMeshManager* manager = GetNavMeshManager())
        manager->SetAreaCost(index, cost);
}

// Returns the lowest index when names repeat. "Default" is treated as an alias of area 0 only
// after the table has no area of that name.
int NavMeshAreas::GetAreaFromName(const QueltStr& name) const
{
    for (int i = 0; i < kAreaCount; ++i)
        if (m_Areas[i].name == name)
            return i;
    if (name == "Default")
    {
        WarningString("The area name 'Default' is obsolete, please use 'Walkable' instead.");
        return 0;
    }
    return -1;
}

// The caller provides room for kAreaCount floats; the same pointer comes back so that the call can
// stand as an argument.
const float* NavMeshAreas::GetCosts(float* out) const
{
    for (int i = 0; i < kAreaCount; ++i)
        out[i] = m_Areas[i].cost;
    return out;
}

NavMeshAreas* GetNavMeshAreasPtr()
{
    Object* object = GetManagerPtrFromContext(ManagerContext::kNavMeshAreas);
    return object != nullptr && object->IsDerivedFrom(ClassID(NavMeshAreas)) ? static_cast<NavMeshAreas*>(object)
                                                                             : nullptr;
}
