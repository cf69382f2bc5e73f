#pragma once
// The internal calls of "QueltEngine.SceneManagement.SceneManager" and
// "QueltEngine.SceneManagement.Scene": scenes by their 32-bit handle (0 names
// none), looked up in the player's scene manager. Static; main thread.

#include "Runtime/Mono/ScriptingTypes.h"

namespace SceneManagerICalls
{
int get_sceneCount();
int get_sceneCountInBuildSettings();
void INTERNAL_CALL_GetActiveScene(int* out);
void INTERNAL_CALL_GetSceneAt(int index, int* out);
bool INTERNAL_CALL_SetActiveScene(const int* scene);
void INTERNAL_CALL_GetSceneByPath(ScriptingStringPtr path, int* out);
void INTERNAL_CALL_GetSceneByName(ScriptingStringPtr name, int* out);
void INTERNAL_CALL_CreateScene(ScriptingStringPtr name, int* out);
void INTERNAL_CALL_MergeScenes(const int* source, const int* destination);
void INTERNAL_CALL_MoveGameObjectToScene(ScriptingObjectPtr gameObject, const int* scene);
ScriptingObjectPtr LoadSceneAsyncNameIndexInternal(ScriptingStringPtr sceneName, int buildIndex, bool isAdditive,
                                                   bool mustCompleteNextFrame);
bool UnloadSceneNameIndexInternal(ScriptingStringPtr sceneName, int buildIndex);
} // namespace SceneManagerICalls

namespace SceneICalls
{
bool IsValidInternal(int handle);
bool GetIsLoadedInternal(int handle);
int GetBuildIndexInternal(int handle);
ScriptingStringPtr GetPathInternal(int handle);
ScriptingStringPtr GetNameInternal(int handle);
int GetRootCountInternal(int handle);
void GetRootGameObjectsInternal(int handle, ScriptingObjectPtr list);
bool GetIsDirtyInternal(int handle);
} // namespace SceneICalls

namespace AsyncOperationICalls
{
// The finaliser's release of the native operation.
void InternalDestroy(ScriptingObjectPtr self);
// The operation's own answers; a handle without an operation raises
// System.NullReferenceException "GetRef".
bool get_isDone(ScriptingObjectPtr self);
float get_progress(ScriptingObjectPtr self);
int get_priority(ScriptingObjectPtr self);
// A negative priority logs an error and 0 is used.
void set_priority(ScriptingObjectPtr self, int priority);
bool get_allowSceneActivation(ScriptingObjectPtr self);
void set_allowSceneActivation(ScriptingObjectPtr self, bool allow);
} // namespace AsyncOperationICalls

// A new managed AsyncOperation (or the given subclass) holding the caller's
// one reference to the operation; null for null.
ScriptingObjectPtr NewManagedAsyncOperation(class AsyncOperation* operation, ScriptingClassPtr klass = nullptr);
