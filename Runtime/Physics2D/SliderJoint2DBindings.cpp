// The script calls of the 2D slider joint. Main thread.
#include "Runtime/Physics2D/Joint2DBindingsInternal.h"

#include "Runtime/Mono/ScriptingObjectCasts.h"
#include "Runtime/Physics2D/Joints2D.h"

namespace joint2d_bindings
{
// Exposes the slider joint to scripts as plain functions listed in a name-to-function table. Each
// function first resolves the managed wrapper to its native SliderJoint2D and then forwards to one
// method, so clamping, side effects and updates of the live joint stay in the native class.
// Numbers and flags travel by value, while the motor and limits structs travel through pointers.
float SliderJoint2D_get_angle(MonoObject* self)
{
    const SliderJoint2D& o = ObjectFromWrapperOrRaise<SliderJoint2D>(self);
    return o.GetAngle();
}

// Setting the angle on a joint that is live in Box2D rebuilds it, so this costs more than the
// motor and limit setters.
void SliderJoint2D_set_angle(MonoObject* self, float v)
{
    SliderJoint2D& o = ObjectFromWrapperOrRaise<SliderJoint2D>(self);
    o.SetAngle(v);
}

bool SliderJoint2D_get_autoConfigureAngle(MonoObject* self)
{
    const SliderJoint2D& o = ObjectFromWrapperOrRaise<SliderJoint2D>(self);
    return o.GetAutoConfigureAngle();
}

void SliderJoint2D_set_autoConfigureAngle(MonoObject* self, uint8_t value)
{
    SliderJoint2D& o = ObjectFromWrapperOrRaise<SliderJoint2D>(self);
    // The flag arrives as a byte, and any nonzero value counts as true: both 1 and 2 become true.
    // Taking a byte avoids holding a C++ bool whose storage is neither 0 nor 1.
    const bool v = value != 0;
    o.SetAutoConfigureAngle(v);
}

bool SliderJoint2D_get_useMotor(MonoObject* self)
{
    const SliderJoint2D& o = ObjectFromWrapperOrRaise<SliderJoint2D>(self);
    return o.GetUseMotor();
}

// Changes only the switch; the stored speed and force stay, so a motor turned off and on again
// resumes with the same settings.
void SliderJoint2D_set_useMotor(MonoObject* self, uint8_t value)
{
    SliderJoint2D& o = ObjectFromWrapperOrRaise<SliderJoint2D>(self);
    const bool v = value != 0;
    o.SetUseMotor(v);
}

bool SliderJoint2D_get_useLimits(MonoObject* self)
{
    const SliderJoint2D& o = ObjectFromWrapperOrRaise<SliderJoint2D>(self);
    return o.GetUseLimits();
}

// Turning limits off leaves the stored range in place for the next time they are turned on.
void SliderJoint2D_set_useLimits(MonoObject* self, uint8_t value)
{
    SliderJoint2D& o = ObjectFromWrapperOrRaise<SliderJoint2D>(self);
    const bool v = value != 0;
    o.SetUseLimits(v);
}

// The struct is written through the caller's pointer, which must be valid because it is not
// checked for null.
void SliderJoint2D_INTERNAL_get_motor(MonoObject* self, JointMotor2D* value)
{
    const SliderJoint2D& o = ObjectFromWrapperOrRaise<SliderJoint2D>(self);
    *value = o.GetMotor();
}

// Assigning a motor also switches the motor on. A script that wants it off has to clear useMotor
// after this call, not before.
void SliderJoint2D_INTERNAL_set_motor(MonoObject* self, const JointMotor2D* value)
{
    SliderJoint2D& o = ObjectFromWrapperOrRaise<SliderJoint2D>(self);
    // Copies the struct out of the caller's memory, so SetMotor works on a local value.
    const JointMotor2D v = *value;
    o.SetMotor(v);
}

void SliderJoint2D_INTERNAL_get_limits(MonoObject* self, JointTranslationLimits2D* value)
{
    const SliderJoint2D& o = ObjectFromWrapperOrRaise<SliderJoint2D>(self);
    *value = o.GetLimits();
}

// Assigning limits also switches them on, and a lower bound above the upper one pulls the upper up
// to match.
void SliderJoint2D_INTERNAL_set_limits(MonoObject* self, const JointTranslationLimits2D* value)
{
    SliderJoint2D& o = ObjectFromWrapperOrRaise<SliderJoint2D>(self);
    const JointTranslationLimits2D v = *value;
    o.SetLimits(v);
}

// The native state crosses over as a plain int, so its values must agree with what the script side
// expects.
int SliderJoint2D_get_limitState(MonoObject* self)
{
    const SliderJoint2D& o = ObjectFromWrapperOrRaise<SliderJoint2D>(self);
    return o.GetLimitState();
}

float SliderJoint2D_get_referenceAngle(MonoObject* self)
{
    const SliderJoint2D& o = ObjectFromWrapperOrRaise<SliderJoint2D>(self);
    return o.GetReferenceAngle();
}

// Reads the live Box2D joint, so the result is 0 until one has been created.
float SliderJoint2D_get_jointTranslation(MonoObject* self)
{
    const SliderJoint2D& o = ObjectFromWrapperOrRaise<SliderJoint2D>(self);
    return o.GetJointTranslation();
}

float SliderJoint2D_get_jointSpeed(MonoObject* self)
{
    const SliderJoint2D& o = ObjectFromWrapperOrRaise<SliderJoint2D>(self);
    return o.GetJointSpeed();
}

// Steps below 0.0001, and NaN, give 0 instead of a force.
float SliderJoint2D_INTERNAL_CALL_GetMotorForce(MonoObject* self, float timeStep)
{
    return ObjectFromWrapperOrRaise<SliderJoint2D>(self).GetMotorForce(timeStep);
}

// Pairs script method names with the functions above. The strings must match the script
// declarations exactly, and the null pair marks the end, so new rows go before it.
const Physics2DInternalCallRow kSliderJoint2DCalls[] = {
    QUELT_JOINT2D_CALL("SliderJoint2D", "get_angle", SliderJoint2D_get_angle),
    QUELT_JOINT2D_CALL("SliderJoint2D", "set_angle", SliderJoint2D_set_angle),
    QUELT_JOINT2D_CALL("SliderJoint2D", "get_autoConfigureAngle", SliderJoint2D_get_autoConfigureAngle),
    QUELT_JOINT2D_CALL("SliderJoint2D", "set_autoConfigureAngle", SliderJoint2D_set_autoConfigureAngle),
    QUELT_JOINT2D_CALL("SliderJoint2D", "get_useMotor", SliderJoint2D_get_useMotor),
    QUELT_JOINT2D_CALL("SliderJoint2D", "set_useMotor", SliderJoint2D_set_useMotor),
    QUELT_JOINT2D_CALL("SliderJoint2D", "get_useLimits", SliderJoint2D_get_useLimits),
    QUELT_JOINT2D_CALL("SliderJoint2D", "set_useLimits", SliderJoint2D_set_useLimits),
    QUELT_JOINT2D_CALL("SliderJoint2D", "INTERNAL_get_motor", SliderJoint2D_INTERNAL_get_motor),
    QUELT_JOINT2D_CALL("SliderJoint2D", "INTERNAL_set_motor", SliderJoint2D_INTERNAL_set_motor),
    QUELT_JOINT2D_CALL("SliderJoint2D", "INTERNAL_get_limits", SliderJoint2D_INTERNAL_get_limits),
    QUELT_JOINT2D_CALL("SliderJoint2D", "INTERNAL_set_limits", SliderJoint2D_INTERNAL_set_limits),
    QUELT_JOINT2D_CALL("SliderJoint2D", "get_limitState", SliderJoint2D_get_limitState),
    QUELT_JOINT2D_CALL("SliderJoint2D", "get_referenceAngle", SliderJoint2D_get_referenceAngle),
    QUELT_JOINT2D_CALL("SliderJoint2D", "get_jointTranslation", SliderJoint2D_get_jointTranslation),
    QUELT_JOINT2D_CALL("SliderJoint2D", "get_jointSpeed", SliderJoint2D_get_jointSpeed),
    QUELT_JOINT2D_CALL("SliderJoint2D", "INTERNAL_CALL_GetMotorForce", SliderJoint2D_INTERNAL_CALL_GetMotorForce),
    {nullptr, nullptr},
};
} // namespace joint2d_bindings
