// The script calls of the 2D hinge joint. Main thread.
#include "Runtime/Physics2D/Joint2DBindingsInternal.h"

#include "Runtime/Mono/ScriptingObjectCasts.h"
#include "Runtime/Physics2D/Joints2D.h"

namespace joint2d_bindings
{
// Carries the hinge's settings and measurements between scripts and the component. Flags arrive as
// bytes, and the motor and limit structures travel through pointers, while plain numbers are
// passed and returned directly. The measurements go out as the component gives them, in degrees
// where they are angles.
bool HingeJoint2D_get_useMotor(MonoObject* self)
{
    const HingeJoint2D& o = ObjectFromWrapperOrRaise<HingeJoint2D>(self);
    return o.GetUseMotor();
}

void HingeJoint2D_set_useMotor(MonoObject* self, uint8_t value)
{
    HingeJoint2D& o = ObjectFromWrapperOrRaise<HingeJoint2D>(self);
    // Any non-zero byte counts as true, so 2 works like 1. Taking the byte as a C++ bool directly
    // would be undefined for values other than 0 and 1.
    const bool v = value != 0;
    o.SetUseMotor(v);
}

bool HingeJoint2D_get_useLimits(MonoObject* self)
{
    const HingeJoint2D& o = ObjectFromWrapperOrRaise<HingeJoint2D>(self);
    return o.GetUseLimits();
}

void HingeJoint2D_set_useLimits(MonoObject* self, uint8_t value)
{
    HingeJoint2D& o = ObjectFromWrapperOrRaise<HingeJoint2D>(self);
    const bool v = value != 0;
    o.SetUseLimits(v);
}

// The script receives a copy: changing its fields does nothing to the hinge until the structure is
// set again.
void HingeJoint2D_INTERNAL_get_motor(MonoObject* self, JointMotor2D* value)
{
    const HingeJoint2D& o = ObjectFromWrapperOrRaise<HingeJoint2D>(self);
    *value = o.GetMotor();
}

// Also switches the motor on, as SetMotor does; a script that wants it off must set useMotor to
// false afterwards.
void HingeJoint2D_INTERNAL_set_motor(MonoObject* self, const JointMotor2D* value)
{
    HingeJoint2D& o = ObjectFromWrapperOrRaise<HingeJoint2D>(self);
    const JointMotor2D v = *value;
    o.SetMotor(v);
}

void HingeJoint2D_INTERNAL_get_limits(MonoObject* self, JointAngleLimits2D* value)
{
    const HingeJoint2D& o = ObjectFromWrapperOrRaise<HingeJoint2D>(self);
    *value = o.GetLimits();
}

// Switches the limits on as well, through SetLimits. Both angles are handed over together, so the
// live joint never sees a new lower angle paired with an old upper one.
void HingeJoint2D_INTERNAL_set_limits(MonoObject* self, const JointAngleLimits2D* value)
{
    HingeJoint2D& o = ObjectFromWrapperOrRaise<HingeJoint2D>(self);
    const JointAngleLimits2D v = *value;
    o.SetLimits(v);
}

int HingeJoint2D_get_limitState(MonoObject* self)
{
    const HingeJoint2D& o = ObjectFromWrapperOrRaise<HingeJoint2D>(self);
    return o.GetLimitState();
}

float HingeJoint2D_get_referenceAngle(MonoObject* self)
{
    const HingeJoint2D& o = ObjectFromWrapperOrRaise<HingeJoint2D>(self);
    return o.GetReferenceAngle();
}

float HingeJoint2D_get_jointAngle(MonoObject* self)
{
    const HingeJoint2D& o = ObjectFromWrapperOrRaise<HingeJoint2D>(self);
    return o.GetJointAngle();
}

float HingeJoint2D_get_jointSpeed(MonoObject* self)
{
    const HingeJoint2D& o = ObjectFromWrapperOrRaise<HingeJoint2D>(self);
    return o.GetJointSpeed();
}

// The time step comes from the script unchecked; GetMotorTorque answers 0 for one below 0.0001 or
// NaN.
float HingeJoint2D_INTERNAL_CALL_GetMotorTorque(MonoObject* self, float timeStep)
{
    return ObjectFromWrapperOrRaise<HingeJoint2D>(self).GetMotorTorque(timeStep);
}

// The structure calls have INTERNAL_ in their script names and the flag calls do not. These
// strings are matched by text, so renaming a C++ function leaves the binding intact, but changing
// a string breaks it.
const Physics2DInternalCallRow kHingeJoint2DCalls[] = {
    QUELT_JOINT2D_CALL("HingeJoint2D", "get_useMotor", HingeJoint2D_get_useMotor),
    QUELT_JOINT2D_CALL("HingeJoint2D", "set_useMotor", HingeJoint2D_set_useMotor),
    QUELT_JOINT2D_CALL("HingeJoint2D", "get_useLimits", HingeJoint2D_get_useLimits),
    QUELT_JOINT2D_CALL("HingeJoint2D", "set_useLimits", HingeJoint2D_set_useLimits),
    QUELT_JOINT2D_CALL("HingeJoint2D", "INTERNAL_get_motor", HingeJoint2D_INTERNAL_get_motor),
    QUELT_JOINT2D_CALL("HingeJoint2D", "INTERNAL_set_motor", HingeJoint2D_INTERNAL_set_motor),
    QUELT_JOINT2D_CALL("HingeJoint2D", "INTERNAL_get_limits", HingeJoint2D_INTERNAL_get_limits),
    QUELT_JOINT2D_CALL("HingeJoint2D", "INTERNAL_set_limits", HingeJoint2D_INTERNAL_set_limits),
    QUELT_JOINT2D_CALL("HingeJoint2D", "get_limitState", HingeJoint2D_get_limitState),
    QUELT_JOINT2D_CALL("HingeJoint2D", "get_referenceAngle", HingeJoint2D_get_referenceAngle),
    QUELT_JOINT2D_CALL("HingeJoint2D", "get_jointAngle", HingeJoint2D_get_jointAngle),
    QUELT_JOINT2D_CALL("HingeJoint2D", "get_jointSpeed", HingeJoint2D_get_jointSpeed),
    QUELT_JOINT2D_CALL("HingeJoint2D", "INTERNAL_CALL_GetMotorTorque", HingeJoint2D_INTERNAL_CALL_GetMotorTorque),
    {nullptr, nullptr},
};
} // namespace joint2d_bindings
