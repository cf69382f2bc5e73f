#pragma once
// Immediate destruction with its refusals: components are deactivated and
// told before they go, dependencies between components are respected, and a
// game object takes its whole hierarchy down (freed on the batch deletion
// thread). Main thread only.

#include "Runtime/Core/Utilities/QueltStr.h"

class Object;
namespace Quelt
{
class Component;
class GameObject;
} // namespace Quelt

// Refusals are logged as errors and leave the object untouched. Null is ignored.
void DestroyObjectHighLevel(Object* object, bool skipDependencyCheck = false);

// Schedules DestroyObjectHighLevel (with the dependency check) after delay
// seconds of fixed-step or frame time, whichever point comes first; the call
// still happens when the delayed calls are cleared. A negative delay makes it
// due at once. Null schedules a call that is dropped unrun.
void DestroyObjectDelayed(Object* object, float delay);

// Whether the component may be removed now; replacementClassID is -1 when
// nothing replaces it. error receives the reason, empty on success.
bool CheckComponentRemoval(Quelt::Component& component, int replacementClassID, QueltStr& error);

// Deactivates, notifies and batch-deletes the game object and its descendants.
void DestroyGameObjectHierarchy(Quelt::GameObject& gameObject);
