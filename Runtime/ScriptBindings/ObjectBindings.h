/*
 * Declares the entry points through which scripts reach native objects, grouped by the managed
 * type they serve. Instance calls take the wrapper as self, static ones take their arguments
 * alone, and objects are returned as wrappers. Lookups that find nothing give null, but a tag name
 * that is null or unknown raises, so a tag call may not return to its caller.
 */
#pragma once
// The internal calls of "QueltEngine.Object", "QueltEngine.Component" and
// "QueltEngine.GameObject": life cycle, names, the way from a component to
// its transform and game object, activation, layer and adding components.
// Main thread.

#include "Runtime/Mono/ScriptingTypes.h"

// Used here by pointer only, so the math headers are not needed by those who include this one.
struct Vector3f;
struct Quaternionf;

namespace ObjectICalls
{
void Object_Destroy(ScriptingObjectPtr object, float delay);
void Object_DestroyImmediate(ScriptingObjectPtr object, bool allowDestroyingAssets);
ScriptingStringPtr Object_get_name(ScriptingObjectPtr self);
void Object_set_name(ScriptingObjectPtr self, ScriptingStringPtr name);
ScriptingStringPtr Object_ToString(ScriptingObjectPtr object);
ScriptingArrayPtr Object_FindObjectsOfType(ScriptingObjectPtr type);
ScriptingArrayPtr Object_FindObjectsOfTypeIncludingAssets(ScriptingObjectPtr type);
void Object_DontDestroyOnLoad(ScriptingObjectPtr object);
ScriptingObjectPtr Object_Internal_CloneSingle(ScriptingObjectPtr source);
ScriptingObjectPtr Object_INTERNAL_CALL_Internal_InstantiateSingle(ScriptingObjectPtr source, const Vector3f* position,
                                                                   const Quaternionf* rotation);
int Object_get_hideFlags(ScriptingObjectPtr self);
void Object_set_hideFlags(ScriptingObjectPtr self, int flags);
// Takes an ID and not a wrapper, so it can also answer for an object that is stored in a loaded
// file but not live at the moment.
bool Object_DoesObjectWithInstanceIDExist(int instanceID);

ScriptingObjectPtr Component_get_transform(ScriptingObjectPtr self);
ScriptingObjectPtr Component_get_gameObject(ScriptingObjectPtr self);
bool Component_CompareTag(ScriptingObjectPtr self, ScriptingStringPtr tag);

ScriptingObjectPtr GameObject_CreatePrimitive(int type);
ScriptingObjectPtr GameObject_FindGameObjectWithTag(ScriptingStringPtr tag);
ScriptingArrayPtr GameObject_FindGameObjectsWithTag(ScriptingStringPtr tag);
// Raises when the object's tag has no name, so a returned string is not empty.
ScriptingStringPtr GameObject_get_tag(ScriptingObjectPtr self);
void GameObject_set_tag(ScriptingObjectPtr self, ScriptingStringPtr tag);
bool GameObject_CompareTag(ScriptingObjectPtr self, ScriptingStringPtr tag);
void GameObject_SetActiveRecursively(ScriptingObjectPtr self, bool active);
void GameObject_set_isStatic(ScriptingObjectPtr self, bool isStatic);
bool GameObject_get_isStatic(ScriptingObjectPtr self);
// The scene crosses as an int handle written to out, with 0 for none.
void GameObject_INTERNAL_get_scene(ScriptingObjectPtr self, int* out);
ScriptingObjectPtr GameObject_Find(ScriptingStringPtr path);

// Here self is a wrapper not yet tied to a native object; the call creates the object and binds
// the two.
void GameObject_Internal_CreateGameObject(ScriptingObjectPtr self, ScriptingStringPtr name);
ScriptingObjectPtr GameObject_get_transform(ScriptingObjectPtr self);
void GameObject_SetActive(ScriptingObjectPtr self, bool active);
bool GameObject_get_activeSelf(ScriptingObjectPtr self);
bool GameObject_get_activeInHierarchy(ScriptingObjectPtr self);
int GameObject_get_layer(ScriptingObjectPtr self);
void GameObject_set_layer(ScriptingObjectPtr self, int layer);
ScriptingObjectPtr GameObject_AddComponentInternal(ScriptingObjectPtr self, ScriptingStringPtr className);
// Unlike the form by name, this one accepts script classes as types and logs a warning for a type
// it cannot use.
ScriptingObjectPtr GameObject_Internal_AddComponentWithType(ScriptingObjectPtr self, ScriptingObjectPtr type);
} // namespace ObjectICalls
