#pragma once
// The script calls of Rigidbody and the colliders' own settings (the
// queries' calls are in PhysicsQueryBindings.h). Main thread, like every
// script call.

struct PhysicsInternalCallRow;

// The rows, ending with a null name.
const PhysicsInternalCallRow* GetPhysicsComponentInternalCalls();
