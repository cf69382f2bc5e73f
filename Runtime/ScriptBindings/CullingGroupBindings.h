#pragma once
// The internal calls of "QueltEngine.CullingGroup": a native culling group
// owned by the managed object's handle, and the callback that hands each
// cull's state changes to the managed "SendEvents". Main thread, except
// FinalizerFailure, which the finalizer thread calls.

#include "Runtime/Mono/ScriptingTypes.h"

struct Vector3f;

namespace CullingGroupICalls
{
void Init(ScriptingObjectPtr self);
void Dispose(ScriptingObjectPtr self);
void FinalizerFailure(ScriptingObjectPtr self);
bool get_enabled(ScriptingObjectPtr self);
void set_enabled(ScriptingObjectPtr self, bool value);
ScriptingObjectPtr get_targetCamera(ScriptingObjectPtr self);
void set_targetCamera(ScriptingObjectPtr self, ScriptingObjectPtr camera);
void SetBoundingSpheres(ScriptingObjectPtr self, ScriptingArrayPtr spheres);
void SetBoundingSphereCount(ScriptingObjectPtr self, int count);
void EraseSwapBack(ScriptingObjectPtr self, int index);
int QueryIndices(ScriptingObjectPtr self, bool visible, int distanceIndex, int options, ScriptingArrayPtr result,
                 int firstIndex);
bool IsVisible(ScriptingObjectPtr self, int index);
int GetDistance(ScriptingObjectPtr self, int index);
void SetBoundingDistances(ScriptingObjectPtr self, ScriptingArrayPtr distances);
void INTERNAL_CALL_SetDistanceReferencePoint(ScriptingObjectPtr self, const Vector3f* point);
void SetDistanceReferencePoint(ScriptingObjectPtr self, ScriptingObjectPtr transform);
} // namespace CullingGroupICalls
