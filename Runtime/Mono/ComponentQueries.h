#pragma once
// Component queries by managed type: a managed type becomes a match rule
// (engine class, sealed engine class, script class or interface), which is
// tested over the components of a game object, its children or its parents.
// Results become wrappers at the end, as one wrapper, a new array, or the
// contents of a managed list that the caller passes. Main thread only.

#include "Runtime/Core/Utilities/QueltStr.h"
#include "Runtime/Mono/ScriptingTypes.h"

#include <cstdint>

namespace Quelt
{
class GameObject;
}

struct ComponentQuery
{
    Quelt::GameObject* gameObject = nullptr;
    // The managed type object; may be null.
    ScriptingObjectPtr searchedType = nullptr;
    // A managed generic list to fill, or null.
    ScriptingObjectPtr resultList = nullptr;
    bool recursive = false;
    bool oneOnly = false;
    bool includeInactive = false;
    // 0: children and their descendants; 1: parents and their ancestors.
    int32_t direction = 0;
    // Arrays of the searched class; otherwise of the managed Component.
    bool typedResult = false;
};

ScriptingObjectPtr GetComponentFastPath(Quelt::GameObject& gameObject, ScriptingObjectPtr searchedType);
// A wrapper, a new array, or null (also after filling a result list). A
// null type raises the argument exception (never returns).
ScriptingObjectPtr GetComponentsInternal(const ComponentQuery& query);
ScriptingObjectPtr FindComponentByName(Quelt::GameObject& gameObject, const QueltStr& name);

// The script calls above, by their managed names; registered from the
// generated tables.
namespace ComponentQueryICalls
{
ScriptingObjectPtr GameObject_GetComponent(ScriptingObjectPtr self, ScriptingObjectPtr type);
ScriptingObjectPtr GameObject_GetComponentInChildren(ScriptingObjectPtr self, ScriptingObjectPtr type,
                                                     bool includeInactive);
ScriptingObjectPtr GameObject_GetComponentInParent(ScriptingObjectPtr self, ScriptingObjectPtr type);
ScriptingObjectPtr GameObject_GetComponentsInternal(ScriptingObjectPtr self, ScriptingObjectPtr type, bool typed,
                                                    bool recursive, bool includeInactive, bool reverse,
                                                    ScriptingObjectPtr list);
void Component_GetComponentsForListInternal(ScriptingObjectPtr self, ScriptingObjectPtr type, ScriptingObjectPtr list);
void GameObject_GetComponentFastPath(ScriptingObjectPtr self, ScriptingObjectPtr type, void* oneFurtherThanResult);
void Component_GetComponentFastPath(ScriptingObjectPtr self, ScriptingObjectPtr type, void* oneFurtherThanResult);
ScriptingObjectPtr GameObject_GetComponentByName(ScriptingObjectPtr self, ScriptingStringPtr name);
ScriptingObjectPtr Component_GetComponent(ScriptingObjectPtr self, ScriptingStringPtr name);
} // namespace ComponentQueryICalls
