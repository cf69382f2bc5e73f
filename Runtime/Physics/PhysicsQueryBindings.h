#pragma once
// The script calls of the scene queries (Physics, Collider.Raycast and the
// body sweeps). Records reach scripts with managed colliders only: hits are
// collected natively first, then written with their wrappers, so a
// collection in between never sees a native pointer in a managed slot.

#include "Runtime/Mono/ScriptingTypes.h"
#include "Runtime/Objects/IRaycast.h"

#include <cstddef>

struct PhysicsInternalCallRow;

// The rows of the query calls, ending with a null name.
const PhysicsInternalCallRow* GetPhysicsQueryInternalCalls();

// The managed classes the bindings fill, looked up after each load of the
// assemblies; null fields for classes the assembly lacks.
struct PhysicsScriptingClasses
{
    ScriptingClassPtr collision = nullptr;
    ScriptingClassPtr contactPoint = nullptr;
    ScriptingClassPtr raycastHit = nullptr;
    ScriptingClassPtr controllerColliderHit = nullptr;
    ScriptingClassPtr clothSphereColliderPair = nullptr;
};
const PhysicsScriptingClasses& GetPhysicsScriptingClasses();
// False (with an error) when the managed RaycastHit is not the native
// record's layout; the query calls then answer no hit.
bool CheckRaycastHitLayout(ScriptingClassPtr raycastHit);

// Writes the native records into managed storage, colliders as wrappers.
void WriteManagedHits(const RaycastHit* hits, size_t count, void* managed);
