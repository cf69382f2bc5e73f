#pragma once
// The internal calls of "QueltEngine.Resources" (assets by path from the
// resource table, built-in resources, unloading) and "QueltEngine.RuntimeUndo"
// (an editor facility: nothing in the player). Static; main thread.

#include "Runtime/Core/Utilities/QueltStr.h"
#include "Runtime/Mono/ScriptingTypes.h"

namespace ResourcesICalls
{
ScriptingObjectPtr Load(ScriptingStringPtr path, ScriptingObjectPtr systemType);
ScriptingArrayPtr LoadAll(ScriptingStringPtr path, ScriptingObjectPtr systemType);
ScriptingObjectPtr LoadAsync(ScriptingStringPtr path, ScriptingObjectPtr systemType);
ScriptingObjectPtr GetBuiltinResource(ScriptingObjectPtr systemType, ScriptingStringPtr path);
ScriptingArrayPtr FindObjectsOfTypeAll(ScriptingObjectPtr systemType);
void UnloadAsset(ScriptingObjectPtr asset);
ScriptingObjectPtr UnloadUnusedAssets();

// Whether a table path lies in the folder (or is the entry of that name):
// ASCII case ignored; a folder ending in "/" holds only what lies inside it.
bool PathStartsWithFolder(const QueltStr& entryPath, const QueltStr& folder);
} // namespace ResourcesICalls

namespace RuntimeUndoICalls
{
void SetTransformParent(ScriptingObjectPtr transform, ScriptingObjectPtr newParent, ScriptingStringPtr name);
void RecordObject(ScriptingObjectPtr objectToUndo, ScriptingStringPtr name);
void RecordObjects(ScriptingArrayPtr objectsToUndo, ScriptingStringPtr name);
} // namespace RuntimeUndoICalls
