#include "Runtime/Player/Unloading/CleanupEngine.h"

#include "Runtime/GfxDevice/ScreenManager.h"

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Jobs/BackgroundJobQueue.h"
#include "Runtime/Core/Jobs/JobSystem.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Threads/ObjectMapLock.h"
#include "Runtime/Core/Utilities/GlobalCallbacks.h"
#include "Runtime/Objects/BatchDelete.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/GameManager.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/ModuleManager.h"
#include "Runtime/Objects/Object.h"
#include "Runtime/Objects/PersistentManagerInterface.h"
#include "Runtime/Player/BuiltinResourceManager.h"
#include "Runtime/Player/PlayerStartup.h"
#include "Runtime/Player/SceneManager/PlayerSceneManager.h"
#include "Runtime/Rendering/RenderManager.h"
#include "Runtime/Storage/Async/AsyncReadManager.h"
#include "Runtime/Textures/RenderBufferManager.h"
#include "Runtime/Textures/RenderTexture.h"

namespace
{
// The hide-flag value that also marks survivors of a level load (flags bit 16).
const int kSurvivesLevelLoadHideFlag = 4;

// The IDs of all live objects, ascending. Each pass works on a fresh
// collection; while no object has entered the map since the last one, that
// one still lists every live object in the same order (those gone since
// resolve to null), so the walk over the whole map is not repeated.
struct AllInstanceIDs
{
    dynamic_array<int> ids = dynamic_array<int>(kMemTempAlloc);
    uint64_t collectedAt = 0;
    bool collected = false;

    const dynamic_array<int>& Collect()
    {
        const uint64_t now = Object::GetInstanceIDMapInsertionCount();
        if (!collected || now != collectedAt)
        {
            ids.clear();
            Object::FindInstanceIDsOfType(ClassID(Object), ids, true);
            collectedAt = now;
            collected = true;
        }
        return ids;
    }
};

bool IsGameObject(const Object& object)
{
    return object.IsDerivedFrom(ClassID(GameObject));
}

bool IsGameManager(const Object& object)
{
    return object.IsDerivedFrom(ClassID(GameManager));
}
} // namespace

void DestroyAllObjects()
{
    GlobalCallbacks::Get().beforeCleanupAllObjects.Invoke();
    if (RenderBufferManager* pool = GetRenderBufferManager())
        pool->Cleanup();

    AllInstanceIDs all;
    for (int id : all.Collect())
    {
        Object* object = Object::IDToPointer(id);
        if (object != nullptr && IsGameObject(*object) && !object->IsPersistent() &&
            !object->TestHideFlagAny(kSurvivesLevelLoadHideFlag))
            DestroyObjectHighLevel(object, false);
    }
    for (int id : all.Collect())
    {
        Object* object = Object::IDToPointer(id);
        if (object != nullptr && IsGameObject(*object) && !object->IsPersistent())
            DestroyObjectHighLevel(object, false);
    }

    // The managers leave their files before the object lock is taken:
    // loading takes the persistent manager's lock and then the object lock,
    // and the clean-up keeps that order.
    for (int slot = ManagerContext::kManagerCount - 1; slot >= 1; --slot)
        if (Object* manager = GetManagerPtrFromContext(slot))
            GetPersistentManager().DetachObjectFromFile(manager->GetInstanceID(), false);
    LockObjectMap();
    // The text caches, pooled render textures and the active render texture
    // belong to modules and a graphics stack this player does not have yet.
    for (int id : all.Collect())
    {
        Object* object = Object::IDToPointer(id);
        if (object != nullptr && !IsGameManager(*object) && !object->TestHideFlagAny(kSurvivesLevelLoadHideFlag))
            DeleteObjectNoLock(object);
    }
    for (int id : all.Collect())
    {
        Object* object = Object::IDToPointer(id);
        if (object != nullptr && !IsGameManager(*object))
            DeleteObjectNoLock(object);
    }
    // Slot 0, the player settings, outlives every other manager: it goes
    // with the rest below.
    for (int slot = ManagerContext::kManagerCount - 1; slot >= 1; --slot)
    {
        Object* manager = GetManagerPtrFromContext(slot);
        if (manager == nullptr)
            continue;
        DeleteObjectNoLock(manager);
        SetManagerInContext(slot, nullptr);
    }
    for (int id : all.Collect())
        if (Object* object = Object::IDToPointer(id))
            DeleteObjectNoLock(object);
    // Materials' properties and the screenshot writer come with the graphics
    // stack.
    UnlockObjectMap();
}

void CleanupEngine()
{
    // The device's shut-down notice comes with the graphics device layer.
    const bool graphicsInitialized = IsEngineGraphicsInitialized();
    if (IsGfxDeviceCreated())
        RenderTexture::ReleaseAll();
    DestroyAllObjects();
    // The render manager leaves the device's clean-up list.
    UninstallCameraRenderTargetServices();
    // The scene records outlive their objects only until here.
    ReleasePlayerSceneManager();
    Object::CleanupAllClasses();
    ModuleManager::Get().InvokeCleanupAllModules();
    ReleaseRenderBufferManager();
    // The sky mesh's buffers come with the graphics stack.
    if (graphicsInitialized)
    {
        // The shader globals come with the shaders.
        if (BuiltinResourceManager* resources = GetBuiltinResourceManager())
            resources->DestroyAllResources();
        ClearEngineGraphicsInitialized();
    }
    StopEngineThreads();
    ShutdownBackgroundJobQueue();
    if (graphicsInitialized)
        DestroyJobSystem();
    // The hardware cursors have no clean-up of their own in this player yet.
    DestroyScreenManager();
    ClearConsoleLogHandlers();
}
