#pragma once
// LoadOperationHooks: the services of higher subsystems (and of services not
// built yet) that the load operations call. Each is one settable function with
// a null default that does nothing (or answers "nothing there"). Owners install
// theirs at start-up on the main thread (static registration is fine); a null
// argument puts the default back. The getters may be called from any thread,
// but only the sort and fence hooks are called off the main thread.

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Utilities/QueltStr.h"

#include <cstddef>
#include <cstdint>

class Object;

// A texture upload's fence: the second word is 0 when no upload is in flight.
struct AsyncFence
{
    uint64_t words[2] = {0, 0};
    bool IsInFlight() const { return words[1] != 0; }
};

namespace LoadOperationHooks
{
// The resource manager: appends the instance ID and recorded dependencies of
// every resource entry whose path equals lowerCasePath (every entry when
// empty). Duplicates are allowed; the caller keeps each ID once.
typedef void FindResourcesFunction(const QueltStr& lowerCasePath, dynamic_array<int>& instanceIDs);
// The asset bundle manager's load ordering (loading thread): reorders `ids`
// given the dependency bundle names; the list may grow.
typedef void SortObjectsForLoadingFunction(const QueltStr* dependencyNames, size_t dependencyCount,
                                           dynamic_array<int>& ids, bool scriptsOnly);
// The texture classes: true with the fence of an upload (loading thread).
typedef bool GetTextureAsyncFenceFunction(Object& texture, AsyncFence& fence);
// The asynchronous upload manager: has the fence passed? (main thread)
typedef bool IsAsyncFenceCompleteFunction(const AsyncFence& fence);
// The unused-asset collection of the object model, with its mode argument.
typedef void CollectUnusedAssetsFunction(int mode);
// Plain main-thread steps without arguments.
typedef void StepFunction();

void SetFindResources(FindResourcesFunction* function);
FindResourcesFunction* GetFindResources();

void SetSortObjectsForLoading(SortObjectsForLoadingFunction* function);
SortObjectsForLoadingFunction* GetSortObjectsForLoading();

void SetGetTextureAsyncFence(GetTextureAsyncFenceFunction* function);
GetTextureAsyncFenceFunction* GetGetTextureAsyncFence();

void SetIsAsyncFenceComplete(IsAsyncFenceCompleteFunction* function);
IsAsyncFenceCompleteFunction* GetIsAsyncFenceComplete();

void SetCollectUnusedAssets(CollectUnusedAssetsFunction* function);
CollectUnusedAssetsFunction* GetCollectUnusedAssets();

// The audio module's level-change hook (only when an audio module exists).
void SetAudioLevelChange(StepFunction* function);
StepFunction* GetAudioLevelChange();

// Destroys the previous scenes' objects except those marked to survive.
void SetUnloadAllSceneObjects(StepFunction* function);
StepFunction* GetUnloadAllSceneObjects();

void SetResetInputAxes(StepFunction* function);
StepFunction* GetResetInputAxes();

// The player's housekeeping after a level load.
void SetAfterLevelLoad(StepFunction* function);
StepFunction* GetAfterLevelLoad();

// The time manager's note that a level load finished.
void SetNotifyLevelLoaded(StepFunction* function);
StepFunction* GetNotifyLevelLoaded();

// Restores every default (tests).
void ResetAll();

// Appends the name of every hook still at its do-nothing default (the name
// its setter carries after "Set", e.g. "ResetInputAxes"), in declaration
// order. Main thread.
void CollectHooksAtDefault(dynamic_array<const char*>& names);
} // namespace LoadOperationHooks
