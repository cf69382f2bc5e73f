/*
 * Hooks PostLevelLoadCleanup into the load operations through a static registrar; when called, it
 * runs the level-loaded callbacks first, then the pool, log and managed-memory clean-up, and last
 * the managers' refresh. Managers are looked up in their context slots on each call, and a step
 * whose manager is absent is skipped.
 */
#include "Runtime/Player/Unloading/PostLevelLoadCleanup.h"

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Utilities/GlobalCallbacks.h"
#include "Runtime/Core/Utilities/StaticInitCleanup.h"
#include "Runtime/Objects/Behaviours/DelayedCallManager.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/Object.h"
#include "Runtime/Player/QualitySettings.h"
#include "Runtime/Player/Services/IScriptingStaticCalls.h"
#include "Runtime/Serialization/LoadOperationHooks.h"
#include "Runtime/Textures/RenderBufferManager.h"

namespace
{
void InstallAfterLevelLoadHook(void*)
{
    LoadOperationHooks::SetAfterLevelLoad(&PostLevelLoadCleanup);
}
void UninstallAfterLevelLoadHook(void*)
{
    // Cleared only while it still points here, so a hook installed later by other code stays in
    // place.
    if (LoadOperationHooks::GetAfterLevelLoad() == &PostLevelLoadCleanup)
        LoadOperationHooks::SetAfterLevelLoad(nullptr);
}
StaticInitCleanupRegistrar gAfterLevelLoadHookRegistrar(&InstallAfterLevelLoadHook, &UninstallAfterLevelLoadHook, 0);

// A slot may hold another class in tools and tests that stand managers in.
Object* ManagerOfClass(int slot, ClassIDType classID)
{
    Object* manager = GetManagerPtrFromContext(slot);
    // Callers downcast the result with an unchecked static_cast, so an empty slot and a manager of
    // another class both come back as null.
    return manager != nullptr && manager->IsDerivedFrom(classID) ? manager : nullptr;
}
} // namespace

void PostLevelLoadCleanup()
{
    GlobalCallbacks::Get().levelLoaded.Invoke();
    // No free temporary render texture outlives the scenes it served.
    if (RenderBufferManager* pool = GetRenderBufferManager())
        pool->GarbageCollect(0);
    ClearLogOnceSet();

    IScriptingStaticCalls& scripting = GetScriptingStaticCalls();
    scripting.CollectGarbage(scripting.GetMaxGCGeneration());

    // Particle jobs and the renderers' refresh come with their modules.
    if (Object* physics = GetManagerPtrFromContext(ManagerContext::kPhysicsManager))
        physics->AwakeFromLoad(kAwakeDefault);
    // This step and the next call methods of the concrete class, hence the class check that the
    // physics step, a call through Object, does without.
    if (Object* calls = ManagerOfClass(ManagerContext::kDelayedCallManager, DelayedCallManager::GetClassIDStatic()))
        static_cast<DelayedCallManager*>(calls)->RunDueCalls(DelayedCallManager::kDelayedSceneLoaded);
    if (Object* quality = ManagerOfClass(ManagerContext::kQualitySettings, QualitySettings::GetClassIDStatic()))
    {
        QualitySettings& settings = *static_cast<QualitySettings*>(quality);
        settings.ApplyCurrentLevel(settings.GetCurrentIndex(), false);
    }
}
