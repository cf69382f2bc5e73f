// The script calls of the 2D wheel joint. Main thread.
#include "Runtime/Physics2D/Joint2DBindingsInternal.h"

#include "Runtime/Mono/ScriptingObjectCasts.h"
#include "Runtime/Physics2D/Joints2D.h"

namespace joint2d_bindings
{
// Copies the whole struct into the caller's storage, so JointSuspension2D must have the same field
// layout on the script side.
void WheelJoint2D_INTERNAL_get_suspension(MonoObject* self, JointSuspension2D* value)
{
    const WheelJoint2D& o = ObjectFromWrapperOrRaise<WheelJoint2D>(self);
    *value = o.GetSuspension();
}

void WheelJoint2D_INTERNAL_set_suspension(MonoObject* self, const JointSuspension2D* value)
{
    WheelJoint2D& o = ObjectFromWrapperOrRaise<WheelJoint2D>(self);
    // Taken as one copy, so the finite checks in SetSuspension and its assignment see the same
    // three values.
    const JointSuspension2D v = *value;
    o.SetSuspension(v);
}

bool WheelJoint2D_get_useMotor(MonoObject* self)
{
    const WheelJoint2D& o = ObjectFromWrapperOrRaise<WheelJoint2D>(self);
    return o.GetUseMotor();
}

void WheelJoint2D_set_useMotor(MonoObject* self, uint8_t value)
{
    WheelJoint2D& o = ObjectFromWrapperOrRaise<WheelJoint2D>(self);
    // Any non-zero byte is true; SetUseMotor gets a proper bool.
    const bool v = value != 0;
    o.SetUseMotor(v);
}

void WheelJoint2D_INTERNAL_get_motor(MonoObject* self, JointMotor2D* value)
{
    const WheelJoint2D& o = ObjectFromWrapperOrRaise<WheelJoint2D>(self);
    *value = o.GetMotor();
}

// Has an effect beyond the motor values: SetMotor also turns useMotor on. A script that wants the
// values without a running motor has to clear useMotor afterwards.
void WheelJoint2D_INTERNAL_set_motor(MonoObject* self, const JointMotor2D* value)
{
    WheelJoint2D& o = ObjectFromWrapperOrRaise<WheelJoint2D>(self);
    const JointMotor2D v = *value;
    o.SetMotor(v);
}

// Measured on the live Box2D joint, so it is 0 while there is none.
float WheelJoint2D_get_jointTranslation(MonoObject* self)
{
    const WheelJoint2D& o = ObjectFromWrapperOrRaise<WheelJoint2D>(self);
    return o.GetJointTranslation();
}

// In degrees per second, and 0 without a live joint.
float WheelJoint2D_get_jointSpeed(MonoObject* self)
{
    const WheelJoint2D& o = ObjectFromWrapperOrRaise<WheelJoint2D>(self);
    return o.GetJointSpeed();
}

// The time step goes on unchecked; GetMotorTorque answers 0 for NaN or anything under 0.0001.
float WheelJoint2D_INTERNAL_CALL_GetMotorTorque(MonoObject* self, float timeStep)
{
    return ObjectFromWrapperOrRaise<WheelJoint2D>(self).GetMotorTorque(timeStep);
}

// Translation, speed and torque have no setter rows, as they are results of the simulation and not
// settings. The null row ends the table.
const Physics2DInternalCallRow kWheelJoint2DCalls[] = {
    QUELT_JOINT2D_CALL("WheelJoint2D", "INTERNAL_get_suspension", WheelJoint2D_INTERNAL_get_suspension),
    QUELT_JOINT2D_CALL("WheelJoint2D", "INTERNAL_set_suspension", WheelJoint2D_INTERNAL_set_suspension),
    QUELT_JOINT2D_CALL("WheelJoint2D", "get_useMotor", WheelJoint2D_get_useMotor),
    QUELT_JOINT2D_CALL("WheelJoint2D", "set_useMotor", WheelJoint2D_set_useMotor),
    QUELT_JOINT2D_CALL("WheelJoint2D", "INTERNAL_get_motor", WheelJoint2D_INTERNAL_get_motor),
    QUELT_JOINT2D_CALL("WheelJoint2D", "INTERNAL_set_motor", WheelJoint2D_INTERNAL_set_motor),
    QUELT_JOINT2D_CALL("WheelJoint2D", "get_jointTranslation", WheelJoint2D_get_jointTranslation),
    QUELT_JOINT2D_CALL("WheelJoint2D", "get_jointSpeed", WheelJoint2D_get_jointSpeed),
    QUELT_JOINT2D_CALL("WheelJoint2D", "INTERNAL_CALL_GetMotorTorque", WheelJoint2D_INTERNAL_CALL_GetMotorTorque),
    {nullptr, nullptr},
};
} // namespace joint2d_bindings
