#pragma once
// The managed side of 2D physics: the class cache of the managed types the
// module builds (Collision2D, ContactPoint2D, RaycastHit2D), the Collision2D
// of a message, and the module's internal-call table. Main thread.

#include "Runtime/Physics2D/ContactTracker2D.h"

#include <initializer_list>
#include <vector>

typedef struct _MonoClass MonoClass;

struct Physics2DClassCache
{
    MonoClass* collision2D = nullptr;
    MonoClass* contactPoint2D = nullptr;
    MonoClass* raycastHit2D = nullptr;
};
// Looked up in the engine's assembly on first use after it loaded; cleared
// when the module's calls are registered again.
const Physics2DClassCache& GetPhysics2DClassCache();
void ResetPhysics2DClassCache();

// A new managed Collision2D for one receiver; null without the classes.
MonoObject* NewManagedCollision2D(const Collision2DView& view);

struct Physics2DInternalCallRow
{
    const char* name;
    const void* function;
};
// Ends with a row of nulls: every call the module registers.
const Physics2DInternalCallRow* GetPhysics2DInternalCalls();
// The rows of the tables (each ending with a row of nulls) in order, and a
// row of nulls.
std::vector<Physics2DInternalCallRow>
JoinPhysics2DInternalCalls(std::initializer_list<const Physics2DInternalCallRow*> tables);
// The static Physics2D calls of settings, filtering and queries.
const Physics2DInternalCallRow* GetPhysics2DQueryInternalCalls();
// The collider calls of the attached body, shapes, points and paths.
const Physics2DInternalCallRow* GetCollider2DInternalCalls();
// The Rigidbody2D calls beyond the first two.
const Physics2DInternalCallRow* GetRigidbody2DInternalCalls();
// The collider calls of density, trigger, offset, bounds, material,
// touching and the shapes' sizes.
const Physics2DInternalCallRow* GetCollider2DPropertyInternalCalls();
// The joint, effector, constant force and material calls.
const Physics2DInternalCallRow* GetJoint2DInternalCalls();
void RegisterPhysics2DInternalCalls();
