/*
 * Keeps one atomic function pointer per hook, each starting at a do-nothing default. Setters store
 * through Install, which swaps null for the default, and getters load through Read, so a getter's
 * result can be called without a null check. ResetAll goes back through the setters, while
 * CollectHooksAtDefault compares each slot with its default to tell which hooks nobody has
 * installed. The slots are shared by the whole process, so an installed hook stays until it is
 * replaced or reset.
 */
#include "Runtime/Serialization/LoadOperationHooks.h"

#include <atomic>

namespace LoadOperationHooks
{
namespace
{
// Leaves the list empty, so a resource load then has nothing to queue and completes at once.
void NullFindResources(const QueltStr&, dynamic_array<int>&) {}
// Without a bundle manager the list keeps the order it was given.
void NullSortObjectsForLoading(const QueltStr*, size_t, dynamic_array<int>&, bool) {}
// Answering false leaves the fence untouched, and the load operation then records no upload to
// wait for.
bool NullGetTextureAsyncFence(Object&, AsyncFence&)
{
    return false;
}
// Answers true so that a recorded fence cannot hold up integration when no upload manager is
// installed.
bool NullIsAsyncFenceComplete(const AsyncFence&)
{
    return true;
}
void NullCollectUnusedAssets(int) {}
void NullStep() {}

// Atomic because the loading thread reads the sort and fence hooks.
std::atomic<FindResourcesFunction*> gFindResources{&NullFindResources};
// These initialisers are constant expressions, so the slots are ready before any dynamic
// initialisation runs. That is what lets a static object in another source file register a hook
// without its value being overwritten later.
std::atomic<SortObjectsForLoadingFunction*> gSortObjectsForLoading{&NullSortObjectsForLoading};
std::atomic<GetTextureAsyncFenceFunction*> gGetTextureAsyncFence{&NullGetTextureAsyncFence};
std::atomic<IsAsyncFenceCompleteFunction*> gIsAsyncFenceComplete{&NullIsAsyncFenceComplete};
std::atomic<CollectUnusedAssetsFunction*> gCollectUnusedAssets{&NullCollectUnusedAssets};
// The argument-free hooks all share NullStep as their default, but each has its own slot, so
// installing one leaves the others alone.
std::atomic<StepFunction*> gAudioLevelChange{&NullStep};
std::atomic<StepFunction*> gUnloadAllSceneObjects{&NullStep};
std::atomic<StepFunction*> gResetInputAxes{&NullStep};
std::atomic<StepFunction*> gAfterLevelLoad{&NullStep};
std::atomic<StepFunction*> gNotifyLevelLoaded{&NullStep};

// The release store pairs with the acquire load in Read: a thread that sees the new function also
// sees whatever its owner set up before installing it. Passing the matching fallback matters, as
// CollectHooksAtDefault recognises a default by its address.
template <class F> void Install(std::atomic<F*>& slot, F* function, F* fallback)
{
    slot.store(function != nullptr ? function : fallback, std::memory_order_release);
}
template <class F> F* Read(const std::atomic<F*>& slot)
{
    return slot.load(std::memory_order_acquire);
}
} // namespace

void SetFindResources(FindResourcesFunction* f)
{
    Install(gFindResources, f, &NullFindResources);
}
FindResourcesFunction* GetFindResources()
{
    return Read(gFindResources);
}

void SetSortObjectsForLoading(SortObjectsForLoadingFunction* f)
{
    Install(gSortObjectsForLoading, f, &NullSortObjectsForLoading);
}
SortObjectsForLoadingFunction* GetSortObjectsForLoading()
{
    return Read(gSortObjectsForLoading);
}

void SetGetTextureAsyncFence(GetTextureAsyncFenceFunction* f)
{
    Install(gGetTextureAsyncFence, f, &NullGetTextureAsyncFence);
}
GetTextureAsyncFenceFunction* GetGetTextureAsyncFence()
{
    return Read(gGetTextureAsyncFence);
}

void SetIsAsyncFenceComplete(IsAsyncFenceCompleteFunction* f)
{
    Install(gIsAsyncFenceComplete, f, &NullIsAsyncFenceComplete);
}
IsAsyncFenceCompleteFunction* GetIsAsyncFenceComplete()
{
    return Read(gIsAsyncFenceComplete);
}

void SetCollectUnusedAssets(CollectUnusedAssetsFunction* f)
{
    Install(gCollectUnusedAssets, f, &NullCollectUnusedAssets);
}
CollectUnusedAssetsFunction* GetCollectUnusedAssets()
{
    return Read(gCollectUnusedAssets);
}

void SetAudioLevelChange(StepFunction* f)
{
    Install(gAudioLevelChange, f, &NullStep);
}
StepFunction* GetAudioLevelChange()
{
    return Read(gAudioLevelChange);
}

void SetUnloadAllSceneObjects(StepFunction* f)
{
    Install(gUnloadAllSceneObjects, f, &NullStep);
}
StepFunction* GetUnloadAllSceneObjects()
{
    return Read(gUnloadAllSceneObjects);
}

void SetResetInputAxes(StepFunction* f)
{
    Install(gResetInputAxes, f, &NullStep);
}
StepFunction* GetResetInputAxes()
{
    return Read(gResetInputAxes);
}

void SetAfterLevelLoad(StepFunction* f)
{
    Install(gAfterLevelLoad, f, &NullStep);
}
StepFunction* GetAfterLevelLoad()
{
    return Read(gAfterLevelLoad);
}

void SetNotifyLevelLoaded(StepFunction* f)
{
    Install(gNotifyLevelLoaded, f, &NullStep);
}
StepFunction* GetNotifyLevelLoaded()
{
    return Read(gNotifyLevelLoaded);
}

// Each hook is stored separately, so a thread reading during the reset can see some hooks restored
// and others not. A new hook needs a line here and a row in CollectHooksAtDefault.
void ResetAll()
{
    SetFindResources(nullptr);
    SetSortObjectsForLoading(nullptr);
    SetGetTextureAsyncFence(nullptr);
    SetIsAsyncFenceComplete(nullptr);
    SetCollectUnusedAssets(nullptr);
    SetAudioLevelChange(nullptr);
    SetUnloadAllSceneObjects(nullptr);
    SetResetInputAxes(nullptr);
    SetAfterLevelLoad(nullptr);
    SetNotifyLevelLoaded(nullptr);
}

// Appends to the list without clearing it. The names are string literals, so the pointers stay
// valid after the call. Installing a default by passing null counts as still at default.
void CollectHooksAtDefault(dynamic_array<const char*>& names)
{
    const struct
    {
        const char* name;
        bool atDefault;
    } hooks[] = {
        {"FindResources", Read(gFindResources) == &NullFindResources},
        {"SortObjectsForLoading", Read(gSortObjectsForLoading) == &NullSortObjectsForLoading},
        {"GetTextureAsyncFence", Read(gGetTextureAsyncFence) == &NullGetTextureAsyncFence},
        {"IsAsyncFenceComplete", Read(gIsAsyncFenceComplete) == &NullIsAsyncFenceComplete},
        {"CollectUnusedAssets", Read(gCollectUnusedAssets) == &NullCollectUnusedAssets},
        {"AudioLevelChange", Read(gAudioLevelChange) == &NullStep},
        {"UnloadAllSceneObjects", Read(gUnloadAllSceneObjects) == &NullStep},
        {"ResetInputAxes", Read(gResetInputAxes) == &NullStep},
        {"AfterLevelLoad", Read(gAfterLevelLoad) == &NullStep},
        {"NotifyLevelLoaded", Read(gNotifyLevelLoaded) == &NullStep},
    };
    for (const auto& hook : hooks)
        if (hook.atDefault)
            names.push_back(hook.name);
}
} // namespace LoadOperationHooks
