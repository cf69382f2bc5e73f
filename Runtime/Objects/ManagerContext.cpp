/*
 * Keeps one global table of manager objects and their class IDs, indexed by slot, and fills it
 * from serialized files. InitializeManagerContext has to run before either load, since both
 * compare a loaded object with the class ID held for its slot. PreloadGlobalManagers reads a fixed
 * list of slots; LoadGlobalManagers reads those a mask selects, then the preload data and its
 * assets. Both return an empty string on success and a message at the first failure.
 */
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Core/Logging/LogAssert.h"

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Utilities/StringFormat.h"
#include "Runtime/Objects/Object.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Objects/PersistentManagerInterface.h"

namespace
{
// Indexed by slot, so the order must match the slot enum: each name resolves to the class ID that
// its slot's object is checked against.
const char* const kSlotClassNames[ManagerContext::kManagerCount] = {
    "PlayerSettings",
    "InputManager",
    "TagManager",
    "AudioManager",
    "ScriptMapper",
    "MonoManager",
    "GraphicsSettings",
    "TimeManager",
    "DelayedCallManager",
    "PhysicsManager",
    "BuildSettings",
    "QualitySettings",
    "ResourceManager",
    "NetworkManager",
    "MasterServerInterface",
    "NavMeshAreas",
    "Physics2DSettings",
    "QueltAdsSettings",
    "ClusterInputManager",
    "RuntimeInitializeOnLoadManager",
    "CloudWebServicesManager",
    "QueltAnalyticsManager",
    "QueltConnectSettings",
    "SceneSettings",
    "RenderSettings",
    "LightmapSettings",
    "NavMeshSettings",
};

// A new slot needs another -1 here: an omitted element would start as 0, which the -1 test in
// LoadGlobalManagers does not skip.
ManagerContext gManagerContext = {
    {}, {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1}};

PreloadDataAssetsFunction* gPreloadDataAssets = nullptr;

const int kPreloadSlots[] = {ManagerContext::kPlayerSettings,  ManagerContext::kInputManager,
                             ManagerContext::kBuildSettings,   ManagerContext::kGraphicsSettings,
                             ManagerContext::kQualitySettings, ManagerContext::kRuntimeInitializeOnLoadManager};

Object* LoadLocalObject(const char* path, int64_t localIdentifier)
{
    const int instanceID = GetPersistentManager().LookupInstanceID(QueltStr(path), localIdentifier);
    return PPtrBase::Dereference(instanceID);
}

// A manager read from its file is brought into range before its awake.
Object* LoadManager(const char* path, int64_t localIdentifier)
{
    IPersistentManager& persistentManager = GetPersistentManager();
    const bool previous = persistentManager.SetCheckConsistencyBeforeAwake(true);
    Object* manager = LoadLocalObject(path, localIdentifier);
    // Put back so that later loads, such as the preload data, run under the caller's setting.
    persistentManager.SetCheckConsistencyBeforeAwake(previous);
    return manager;
}
} // namespace

const char* GetManagerContextClassName(int slot)
{
    // The slot indexes the array directly, so it must be from 0 to kManagerCount - 1.
    return kSlotClassNames[slot];
}

Object* GetManagerFromContext(int slot)
{
    const bool inRange = slot >= 0 && slot < ManagerContext::kManagerCount;
    QUELT_ASSERT(inRange);
    // Where the assert lets execution go on, a slot out of range reads as null, just like an empty
    // one.
    return inRange ? gManagerContext.m_Managers[slot] : nullptr;
}

Object* GetManagerPtrFromContext(int slot)
{
    return GetManagerFromContext(slot);
}

Object* FindManagerInContext(int slot)
{
    return GetManagerFromContext(slot);
}

bool IsManagerContextAvailable(int slot)
{
    return GetManagerFromContext(slot) != nullptr;
}

void SetManagerInContext(int slot, Object* manager)
{
    const bool inRange = slot >= 0 && slot < ManagerContext::kManagerCount;
    QUELT_ASSERT(inRange);
    if (inRange)
        gManagerContext.m_Managers[slot] = manager;
}

const ManagerContext& GetManagerContext()
{
    return gManagerContext;
}

void InitializeManagerContext()
{
    for (int slot = 0; slot < ManagerContext::kManagerCount; ++slot)
        gManagerContext.m_ManagerClassIDs[slot] = Object::StringToClassID(kSlotClassNames[slot]);
}

void SetPreloadDataAssetsFunction(PreloadDataAssetsFunction* function)
{
    gPreloadDataAssets = function;
}

QueltStr PreloadGlobalManagers(const char* path)
{
    for (int step = 0; step < int(sizeof(kPreloadSlots) / sizeof(kPreloadSlots[0])); ++step)
    {
        const int slot = kPreloadSlots[step];
        // Local identifiers start at 1, so slot 0 is read from identifier 1.
        Object* manager = LoadManager(path, slot + 1);
        SetManagerInContext(slot, manager);
        // A null manager is an error here, unlike in LoadGlobalManagers. The message's i is the
        // position in kPreloadSlots: 2 for the third entry.
        if (manager == nullptr || !manager->IsDerivedFrom(gManagerContext.m_ManagerClassIDs[slot]))
            return Format("Could..... not preload global game manager #%i   i=%i", slot, step);
    }
    return QueltStr();
}

QueltStr LoadGlobalManagers(const char* managersPath, const char* preloadPath, uint32_t slotMask)
{
    for (int slot = 0; slot < ManagerContext::kGlobalManagerCount; ++slot)
    {
        const int classID = gManagerContext.m_ManagerClassIDs[slot];
        // Bit n selects slot n: a mask of 5 loads slots 0 and 2, from identifiers 1 and 3. A
        // skipped slot keeps the object it already holds.
        if ((slotMask & (1u << slot)) == 0 || classID == -1)
            continue;
        Object* manager = LoadManager(managersPath, slot + 1);
        // The typed accessors cast the slot's object to its class: an object
        // of another class must never reach a slot.
        if (manager != nullptr && !manager->IsDerivedFrom(classID))
        {
            // Also drops an object stored earlier, so the slot reads as unavailable after this
            // failure.
            SetManagerInContext(slot, nullptr);
            return Format("Could not load global game manager #%i: the object is a %s, not a %s", slot,
                          manager->GetClassName(), kSlotClassNames[slot]);
        }
        // A null manager is stored without an error and replaces what the slot held.
        SetManagerInContext(slot, manager);
    }

    Object* preloadData = LoadLocalObject(preloadPath, 1);
    if (preloadData == nullptr || !preloadData->IsDerivedFrom(ClassID(PreloadData)))
        return QueltStr("PreloadData is missing. It should always be there.");

    // With no function installed the list stays empty and LoadObjects is skipped, but the preload
    // file is still loaded completely below.
    dynamic_array<int, alignof(int)> assets(kMemTempAlloc);
    if (gPreloadDataAssets)
        gPreloadDataAssets(*preloadData, assets);
    IPersistentManager& persistentManager = GetPersistentManager();
    if (!assets.empty())
        persistentManager.LoadObjects(assets.data(), int(assets.size()));

    if (persistentManager.LoadFileCompletely(QueltStr(preloadPath)) != 0)
        return QueltStr("PlayerInitEngineGraphics: Loading game manager assets failed");

    // Reached only when every step above succeeded.
    persistentManager.DoneLoadingManagers();
    return QueltStr();
}
