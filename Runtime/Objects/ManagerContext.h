#pragma once
// The manager context: a fixed table of 27 slots, one per manager kind, with
// the class ID each slot expects. Slots 0-22 hold the global managers (in
// "globalgamemanagers" the manager of slot i has local identifier i + 1),
// slots 23-26 the level managers of the active scene. Written on the main
// thread during start-up, scene loading and clean-up; read from any thread
// afterwards without locking.

#include "Runtime/Core/Utilities/QueltStr.h"

#include <cstdint>

class Object;

struct ManagerContext
{
    // The slot order is the file order of "globalgamemanagers": never reorder.
    enum Slot
    {
        kPlayerSettings = 0,
        kInputManager,
        kTagManager,
        kAudioManager,
        kScriptMapper,
        kMonoManager,
        kGraphicsSettings,
        kTimeManager,
        kDelayedCallManager,
        kPhysicsManager,
        kBuildSettings,
        kQualitySettings,
        kResourceManager,
        kNetworkManager,
        kMasterServerInterface,
        kNavMeshAreas,
        kPhysics2DSettings,
        kQueltAdsSettings,
        kClusterInputManager,
        kRuntimeInitializeOnLoadManager,
        kCloudWebServicesManager,
        kQueltAnalyticsManager,
        kQueltConnectSettings,
        kGlobalManagerCount,
        kSceneSettings = kGlobalManagerCount,
        kRenderSettings,
        kLightmapSettings,
        kNavMeshSettings,
        kManagerCount
    };

    Object* m_Managers[kManagerCount];
    // -1 where the slot's class is not registered in this player.
    int32_t m_ManagerClassIDs[kManagerCount];
};
static_assert(ManagerContext::kGlobalManagerCount == 23 && ManagerContext::kManagerCount == 27,
              "the slot table has 23 global and 4 level managers");

// The class name each slot looks up.
const char* GetManagerContextClassName(int slot);

// Slots 0 to 26 only.
Object* GetManagerFromContext(int slot);
Object* GetManagerPtrFromContext(int slot);
Object* FindManagerInContext(int slot);
bool IsManagerContextAvailable(int slot);
void SetManagerInContext(int slot, Object* manager);
const ManagerContext& GetManagerContext();

// Fills the class IDs from the registry (after the classes are registered).
void InitializeManagerContext();

// Loads the six settings managers needed before graphics; an error text
// naming the first missing or mistyped slot, empty on success.
QueltStr PreloadGlobalManagers(const char* path);

// Loads the global managers of the slots in the mask, then the preload
// file's assets; an error text, empty on success.
QueltStr LoadGlobalManagers(const char* managersPath, const char* preloadPath, uint32_t slotMask);

// The asset list of a PreloadData object (class 150), answered by the
// serialization layer that owns the class; until one is installed the list
// is empty.
template <typename T, size_t Align> class dynamic_array;
typedef void PreloadDataAssetsFunction(Object& preloadData, dynamic_array<int, alignof(int)>& outInstanceIDs);
void SetPreloadDataAssetsFunction(PreloadDataAssetsFunction* function);
