#pragma once
// The internal calls of "QueltEngine.Object", "QueltEngine.Component" and
// "QueltEngine.GameObject": life cycle, names, the way from a component to
// its transform and game object, activation, layer and adding components.
// Main thread.

#include "Runtime/Mono/ScriptingTypes.h"

namespace ObjectICalls
{
void Object_Destroy(ScriptingObjectPtr object, float delay);
void Object_DestroyImmediate(ScriptingObjectPtr object, bool allowDestroyingAssets);
ScriptingStringPtr Object_get_name(ScriptingObjectPtr self);
void Object_set_name(ScriptingObjectPtr self, ScriptingStringPtr name);
ScriptingStringPtr Object_ToString(ScriptingObjectPtr object);

ScriptingObjectPtr Component_get_transform(ScriptingObjectPtr self);
ScriptingObjectPtr Component_get_gameObject(ScriptingObjectPtr self);

void GameObject_Internal_CreateGameObject(ScriptingObjectPtr self, ScriptingStringPtr name);
ScriptingObjectPtr GameObject_get_transform(ScriptingObjectPtr self);
void GameObject_SetActive(ScriptingObjectPtr self, bool active);
bool GameObject_get_activeSelf(ScriptingObjectPtr self);
bool GameObject_get_activeInHierarchy(ScriptingObjectPtr self);
int GameObject_get_layer(ScriptingObjectPtr self);
void GameObject_set_layer(ScriptingObjectPtr self, int layer);
ScriptingObjectPtr GameObject_AddComponentInternal(ScriptingObjectPtr self, ScriptingStringPtr className);
} // namespace ObjectICalls
