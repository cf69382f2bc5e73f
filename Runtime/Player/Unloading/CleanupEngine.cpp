#include "Runtime/Player/Unloading/CleanupEngine.h"
#include "Runtime/GfxDevice/DrawListRecorder.h"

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
#include "Runtime/Objects/InstanceIDMap.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/ModuleManager.h"
#include "Runtime/Objects/Object.h"
#include "Runtime/Objects/PersistentManagerInterface.h"
#include "Runtime/Player/BuiltinResourceManager.h"
#include "Runtime/Player/PlayerStartup.h"
#include "Runtime/Player/SceneManager/PlayerSceneManager.h"
#include "Runtime/Rendering/RenderManager.h"
#include "Runtime/Storage/Async/AsyncReadManager.h"
#include "Runtime/Textures/Screenshots.h"
#include "Runtime/Textures/RenderBufferManager.h"
#include "Runtime/Textures/RenderTexture.h"

namespace
{
// The hide-flag value that also marks survivors of a level load (flags bit 16).
const int kSurvivesLevelLoadHideFlag = 4;

// How many IDs ahead a pass fetches the object table's bucket.
constexpr size_t kCleanupPrefetchDistance = 8;

// The live objects, in ascending ID order, for one pass each. Each pass works
// on a fresh collection; while no object has entered the map since the last
// one, the last one less what resolved to nothing or was taken down in its
// pass is still that collection, with at most some entries that now resolve
// to nothing, so the walk over the whole map is not repeated.
class AllInstanceIDs
{
public:
    // Calls takeDown for every live object; it returns whether it destroyed
    // or deleted the object.
    template <class TakeDown> void Pass(TakeDown takeDown)
    {
        const uint64_t now = Object::GetInstanceIDMapInsertionCount();
        if (!m_Collected || now != m_CollectedAt)
        {
            m_IDs.clear();
            Object::FindInstanceIDsOfType(ClassID(Object), m_IDs, true);
            m_Collected = true;
        }
        size_t kept = 0;
        const size_t count = m_IDs.size();
        for (size_t i = 0; i < count; ++i)
        {
            // Most lookups of the later passes find nothing and do nothing
            // else, so the table's misses are the pass: fetch ahead.
            if (i + kCleanupPrefetchDistance < count)
                InstanceIDMapAccess::Prefetch(Object::GetIDToPointerMapInternal(), m_IDs[i + kCleanupPrefetchDistance]);
            const int id = m_IDs[i];
            Object* object = Object::IDToPointer(id);
            if (object != nullptr && !takeDown(*object))
                m_IDs[kept++] = id;
        }
        m_IDs.resize_uninitialized(kept);
        // The count from before the pass: what its takedowns made shows as new.
        m_CollectedAt = now;
    }

private:
    dynamic_array<int> m_IDs = dynamic_array<int>(kMemTempAlloc);
    uint64_t m_CollectedAt = 0;
    bool m_Collected = false;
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
    all.Pass(
        [](Object& object)
        {
            if (!IsGameObject(object) || object.IsPersistent() || object.TestHideFlagAny(kSurvivesLevelLoadHideFlag))
                return false;
            DestroyObjectHighLevel(&object, false);
            return true;
        });
    all.Pass(
        [](Object& object)
        {
            if (!IsGameObject(object) || object.IsPersistent())
                return false;
            DestroyObjectHighLevel(&object, false);
            return true;
        });

    // The managers leave their files before the object lock is taken:
    // loading takes the persistent manager's lock and then the object lock,
    // and the clean-up keeps that order.
    for (int slot = ManagerContext::kManagerCount - 1; slot >= 1; --slot)
        if (Object* manager = GetManagerPtrFromContext(slot))
            GetPersistentManager().DetachObjectFromFile(manager->GetInstanceID(), false);
    LockObjectMap();
    // The text caches, pooled render textures and the active render texture
    // belong to modules and a graphics stack this player does not have yet.
    all.Pass(
        [](Object& object)
        {
            if (IsGameManager(object) || object.TestHideFlagAny(kSurvivesLevelLoadHideFlag))
                return false;
            DeleteObjectNoLock(&object);
            return true;
        });
    all.Pass(
        [](Object& object)
        {
            if (IsGameManager(object))
                return false;
            DeleteObjectNoLock(&object);
            return true;
        });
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
    all.Pass(
        [](Object& object)
        {
            DeleteObjectNoLock(&object);
            return true;
        });
    // Materials' properties and the screenshot writer come with the graphics
    // stack.
    UnlockObjectMap();
}

void CleanupEngine()
{
    // The device's shut-down notice comes with the graphics device layer.
    const bool graphicsInitialized = IsEngineGraphicsInitialized();
    // The last screenshot's file is finished first.
    WaitForScreenshotWriter();
    FinishDrawListRecording();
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
