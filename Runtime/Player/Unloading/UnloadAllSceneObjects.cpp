/*
 * Clears the scene for a level load in two passes over a list of instance IDs taken up front:
 * objects without a parent first, then whatever is left. The scenes are unloaded after that, then
 * the callbacks run and the time taken is printed. A registrar puts the function into the load
 * operations' hook and takes it out at clean-up.
 */
#include "Runtime/Player/Unloading/UnloadAllSceneObjects.h"

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Utilities/GlobalCallbacks.h"
#include "Runtime/Core/Utilities/StaticInitCleanup.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Player/SceneManager/PlayerSceneManager.h"
#include "Runtime/Serialization/LoadOperationHooks.h"

#include <chrono>

namespace
{
// The hide-flag value that marks survivors during a level load (flags bit 16).
const int kSurvivesLevelLoadHideFlag = 4;

void InstallUnloadHook(void*)
{
    LoadOperationHooks::SetUnloadAllSceneObjects(&UnloadAllSceneObjects);
}
void UninstallUnloadHook(void*)
{
    // Takes out this function only; a different one installed since then stays in place.
    if (LoadOperationHooks::GetUnloadAllSceneObjects() == &UnloadAllSceneObjects)
        LoadOperationHooks::SetUnloadAllSceneObjects(nullptr);
}
StaticInitCleanupRegistrar gUnloadHookRegistrar(&InstallUnloadHook, &UninstallUnloadHook, 0);
} // namespace

void CollectSceneGameObjectIDs(dynamic_array<int>& out)
{
    dynamic_array<int> all(kMemTempAlloc);
    Object::FindInstanceIDsOfType(ClassID(GameObject), all, true);
    for (size_t i = 0; i < all.size(); ++i)
    {
        Object* object = Object::IDToPointer(all[i]);
        if (object != nullptr && !object->IsPersistent() && !object->TestHideFlagAny(kSurvivesLevelLoadHideFlag))
            out.push_back(all[i]);
    }
}

void UnloadAllSceneObjects()
{
    const auto start = std::chrono::steady_clock::now();

    // IDs rather than pointers, since destroying one object can take others in the list with it;
    // each is looked up again just before use.
    dynamic_array<int> ids(kMemTempAlloc);
    CollectSceneGameObjectIDs(ids);
    for (size_t i = 0; i < ids.size(); ++i)
    {
        Quelt::GameObject* gameObject = dynamic_cast<Quelt::GameObject*>(Object::IDToPointer(ids[i]));
        if (gameObject == nullptr)
            continue;
        Transform* transform = gameObject->QueryComponentTransform();
        // A child is skipped here and normally goes with its root. If its parent carries the
        // survival flag, no root takes it along, and the second pass destroys it.
        if (transform == nullptr || transform->GetParent() == nullptr)
            DestroyObjectHighLevel(gameObject, false);
    }
    // Whatever no destroyed root took down with it.
    for (size_t i = 0; i < ids.size(); ++i)
        DestroyObjectHighLevel(Object::IDToPointer(ids[i]), false);

    // The installed manager answers, whichever instance that is.
    if (PlayerSceneManager* manager = dynamic_cast<PlayerSceneManager*>(GetRuntimeSceneManagerPtr()))
        manager->UnloadAllScenesWithoutDestroyingGameObjects();
    GlobalCallbacks::Get().unloadSceneObjects.Invoke();

    const auto elapsed = std::chrono::steady_clock::now() - start;
    const double nanoseconds = double(std::chrono::duration_cast<std::chrono::nanoseconds>(elapsed).count());
    // For example, 2500000 ns is 0.0025 s and prints as about 2.5 ms.
    printf_console("UnloadTime: %f ms\n", float(nanoseconds * 1e-9) * 1000.0f);
}
