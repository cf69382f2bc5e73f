#pragma once
// The script calls of Joint, HingeJoint, SpringJoint, CharacterJoint and
// ConfigurableJoint (FixedJoint has none of its own). Main thread, like
// every script call.

struct PhysicsInternalCallRow;

// The rows, ending with a null name.
const PhysicsInternalCallRow* GetJointInternalCalls();
