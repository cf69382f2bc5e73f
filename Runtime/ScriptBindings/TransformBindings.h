/*
 * Declares the native functions behind the script's transform, with self, the managed wrapper, as
 * the first parameter throughout. Vectors, quaternions and matrices cross by pointer: inputs are
 * const and a getter writes its result through out. Ints, bools, object references and strings are
 * passed and returned directly. Parameter order and types are a contract with the managed
 * declarations, so a change here needs the same change on the script side.
 */
#pragma once
// The internal calls of "QueltEngine.Transform": the pose, space conversion
// and the hierarchy, each on the transform behind the wrapper. Main thread.

#include "Runtime/Core/Math/Matrix4x4f.h"
#include "Runtime/Core/Math/Quaternionf.h"
#include "Runtime/Core/Math/Vector3f.h"
#include "Runtime/Mono/ScriptingTypes.h"

namespace TransformICalls
{
void INTERNAL_get_position(ScriptingObjectPtr self, Vector3f* out);
void INTERNAL_set_position(ScriptingObjectPtr self, const Vector3f* value);
void INTERNAL_get_localPosition(ScriptingObjectPtr self, Vector3f* out);
void INTERNAL_set_localPosition(ScriptingObjectPtr self, const Vector3f* value);
void INTERNAL_get_rotation(ScriptingObjectPtr self, Quaternionf* out);
void INTERNAL_set_rotation(ScriptingObjectPtr self, const Quaternionf* value);
void INTERNAL_get_localRotation(ScriptingObjectPtr self, Quaternionf* out);
void INTERNAL_set_localRotation(ScriptingObjectPtr self, const Quaternionf* value);
void INTERNAL_get_localScale(ScriptingObjectPtr self, Vector3f* out);
void INTERNAL_set_localScale(ScriptingObjectPtr self, const Vector3f* value);
// Read-only: there is a setter for the local scale but none for this one.
void INTERNAL_get_lossyScale(ScriptingObjectPtr self, Vector3f* out);
void INTERNAL_get_localEulerAngles(ScriptingObjectPtr self, Vector3f* out);
void INTERNAL_set_localEulerAngles(ScriptingObjectPtr self, const Vector3f* value);
// The order argument stands before the pointer here but after it in the setter below.
void INTERNAL_CALL_GetLocalEulerAngles(ScriptingObjectPtr self, int order, Vector3f* out);
void INTERNAL_CALL_SetLocalEulerAngles(ScriptingObjectPtr self, const Vector3f* value, int order);
void INTERNAL_get_worldToLocalMatrix(ScriptingObjectPtr self, Matrix4x4f* out);
void INTERNAL_get_localToWorldMatrix(ScriptingObjectPtr self, Matrix4x4f* out);
void INTERNAL_CALL_TransformDirection(ScriptingObjectPtr self, const Vector3f* in, Vector3f* out);
void INTERNAL_CALL_InverseTransformDirection(ScriptingObjectPtr self, const Vector3f* in, Vector3f* out);
void INTERNAL_CALL_TransformVector(ScriptingObjectPtr self, const Vector3f* in, Vector3f* out);
void INTERNAL_CALL_InverseTransformVector(ScriptingObjectPtr self, const Vector3f* in, Vector3f* out);
void INTERNAL_CALL_TransformPoint(ScriptingObjectPtr self, const Vector3f* in, Vector3f* out);
void INTERNAL_CALL_InverseTransformPoint(ScriptingObjectPtr self, const Vector3f* in, Vector3f* out);
void INTERNAL_CALL_RotateAround(ScriptingObjectPtr self, const Vector3f* axis, float angle);
void INTERNAL_CALL_RotateAroundLocal(ScriptingObjectPtr self, const Vector3f* axis, float angle);
void INTERNAL_CALL_LookAt(ScriptingObjectPtr self, const Vector3f* worldPosition, const Vector3f* worldUp);
ScriptingObjectPtr get_parentInternal(ScriptingObjectPtr self);
void set_parentInternal(ScriptingObjectPtr self, ScriptingObjectPtr parent);
// A parent that is a descendant of self is refused, and both transforms then keep the parents they
// had.
void SetParent(ScriptingObjectPtr self, ScriptingObjectPtr parent, bool worldPositionStays);
ScriptingObjectPtr get_root(ScriptingObjectPtr self);
int get_childCount(ScriptingObjectPtr self);
// An index outside the child list raises a QueltException in the script instead of returning null.
ScriptingObjectPtr GetChild(ScriptingObjectPtr self, int index);
// Children that SetParent refuses to move stay attached, so the child count can be above zero
// afterwards.
void DetachChildren(ScriptingObjectPtr self);
void SetAsFirstSibling(ScriptingObjectPtr self);
void SetAsLastSibling(ScriptingObjectPtr self);
// Index -1 means the last place: moving A to -1 among A, B, C gives B, C, A.
void SetSiblingIndex(ScriptingObjectPtr self, int index);
int GetSiblingIndex(ScriptingObjectPtr self);
ScriptingObjectPtr Find(ScriptingObjectPtr self, ScriptingStringPtr path);
// True for the transform itself as well as for its ancestors; a null parent raises a
// null-reference exception.
bool IsChildOf(ScriptingObjectPtr self, ScriptingObjectPtr parent);
bool get_hasChanged(ScriptingObjectPtr self);
void set_hasChanged(ScriptingObjectPtr self, bool changed);
} // namespace TransformICalls
