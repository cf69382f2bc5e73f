// The script calls of the 2D fixed joint. Main thread.
#include "Runtime/Physics2D/Joint2DBindingsInternal.h"

#include "Runtime/Mono/ScriptingObjectCasts.h"
#include "Runtime/Physics2D/Joints2D.h"

namespace joint2d_bindings
{
// Lets scripts read and set the weld's softness and read its angle. Each call turns the script
// wrapper into a component reference and forwards to it, and the table at the end pairs the
// functions with their script names.
float FixedJoint2D_get_dampingRatio(MonoObject* self)
{
    const FixedJoint2D& o = ObjectFromWrapperOrRaise<FixedJoint2D>(self);
    return o.GetDampingRatio();
}

void FixedJoint2D_set_dampingRatio(MonoObject* self, float v)
{
    FixedJoint2D& o = ObjectFromWrapperOrRaise<FixedJoint2D>(self);
    o.SetDampingRatio(v);
}

float FixedJoint2D_get_frequency(MonoObject* self)
{
    const FixedJoint2D& o = ObjectFromWrapperOrRaise<FixedJoint2D>(self);
    return o.GetFrequency();
}

void FixedJoint2D_set_frequency(MonoObject* self, float v)
{
    FixedJoint2D& o = ObjectFromWrapperOrRaise<FixedJoint2D>(self);
    o.SetFrequency(v);
}

float FixedJoint2D_get_referenceAngle(MonoObject* self)
{
    const FixedJoint2D& o = ObjectFromWrapperOrRaise<FixedJoint2D>(self);
    return o.GetReferenceAngle();
}

// The first row's name becomes "QueltEngine.FixedJoint2D::get_dampingRatio". The macro casts the
// function to a plain pointer, so the compiler can't catch a signature that differs from the
// script's declaration.
const Physics2DInternalCallRow kFixedJoint2DCalls[] = {
    QUELT_JOINT2D_CALL("FixedJoint2D", "get_dampingRatio", FixedJoint2D_get_dampingRatio),
    QUELT_JOINT2D_CALL("FixedJoint2D", "set_dampingRatio", FixedJoint2D_set_dampingRatio),
    QUELT_JOINT2D_CALL("FixedJoint2D", "get_frequency", FixedJoint2D_get_frequency),
    QUELT_JOINT2D_CALL("FixedJoint2D", "set_frequency", FixedJoint2D_set_frequency),
    QUELT_JOINT2D_CALL("FixedJoint2D", "get_referenceAngle", FixedJoint2D_get_referenceAngle),
    {nullptr, nullptr},
};
} // namespace joint2d_bindings
