// The script calls of the 2D relative joint. Main thread.
#include "Runtime/Physics2D/Joint2DBindingsInternal.h"

#include "Runtime/Mono/ScriptingObjectCasts.h"
#include "Runtime/Physics2D/Joints2D.h"

namespace joint2d_bindings
{
float RelativeJoint2D_get_maxForce(MonoObject* self)
{
    const RelativeJoint2D& o = ObjectFromWrapperOrRaise<RelativeJoint2D>(self);
    return o.GetMaxForce();
}

// The value may read back changed, since SetMaxForce passes it through ClampOrKeep with 0 and
// kLimit as bounds. A live joint receives the stored result, not the raw argument.
void RelativeJoint2D_set_maxForce(MonoObject* self, float v)
{
    RelativeJoint2D& o = ObjectFromWrapperOrRaise<RelativeJoint2D>(self);
    o.SetMaxForce(v);
}

float RelativeJoint2D_get_maxTorque(MonoObject* self)
{
    const RelativeJoint2D& o = ObjectFromWrapperOrRaise<RelativeJoint2D>(self);
    return o.GetMaxTorque();
}

void RelativeJoint2D_set_maxTorque(MonoObject* self, float v)
{
    RelativeJoint2D& o = ObjectFromWrapperOrRaise<RelativeJoint2D>(self);
    o.SetMaxTorque(v);
}

float RelativeJoint2D_get_correctionScale(MonoObject* self)
{
    const RelativeJoint2D& o = ObjectFromWrapperOrRaise<RelativeJoint2D>(self);
    return o.GetCorrectionScale();
}

// The bounds here are 0 and 1, tighter than those for force and torque.
void RelativeJoint2D_set_correctionScale(MonoObject* self, float v)
{
    RelativeJoint2D& o = ObjectFromWrapperOrRaise<RelativeJoint2D>(self);
    o.SetCorrectionScale(v);
}

bool RelativeJoint2D_get_autoConfigureOffset(MonoObject* self)
{
    const RelativeJoint2D& o = ObjectFromWrapperOrRaise<RelativeJoint2D>(self);
    return o.GetAutoConfigureOffset();
}

// The managed bool arrives as one byte. Comparing with zero makes a proper C++ bool of it, so 1
// and 255 both count as true.
void RelativeJoint2D_set_autoConfigureOffset(MonoObject* self, uint8_t value)
{
    RelativeJoint2D& o = ObjectFromWrapperOrRaise<RelativeJoint2D>(self);
    const bool v = value != 0;
    o.SetAutoConfigureOffset(v);
}

// The vector goes back through a pointer that the caller supplies, not as a return value. The
// wrapper is resolved first, so the result is written only after the native object has been found.
void RelativeJoint2D_INTERNAL_get_linearOffset(MonoObject* self, Vector2f* value)
{
    const RelativeJoint2D& o = ObjectFromWrapperOrRaise<RelativeJoint2D>(self);
    *value = o.GetLinearOffset();
}

void RelativeJoint2D_INTERNAL_set_linearOffset(MonoObject* self, const Vector2f* value)
{
    RelativeJoint2D& o = ObjectFromWrapperOrRaise<RelativeJoint2D>(self);
    // Works on a local copy, so the setter doesn't refer to the caller's memory.
    const Vector2f v = *value;
    o.SetLinearOffset(v);
}

// Script sees degrees on both sides; the conversion to and from the joint's radians happens in the
// component.
float RelativeJoint2D_get_angularOffset(MonoObject* self)
{
    const RelativeJoint2D& o = ObjectFromWrapperOrRaise<RelativeJoint2D>(self);
    return o.GetAngularOffset();
}

void RelativeJoint2D_set_angularOffset(MonoObject* self, float v)
{
    RelativeJoint2D& o = ObjectFromWrapperOrRaise<RelativeJoint2D>(self);
    o.SetAngularOffset(v);
}

// Computed afresh from the connected body's pose at each call, which is why there is no matching
// setter. Without a joint the result is (0, 0), which can't be told from a real target at the
// origin.
void RelativeJoint2D_INTERNAL_get_target(MonoObject* self, Vector2f* value)
{
    const RelativeJoint2D& o = ObjectFromWrapperOrRaise<RelativeJoint2D>(self);
    *value = o.GetTarget();
}

// Pairs script method names with the functions above. The strings must match the managed
// declarations exactly, and a signature change has to be made on both sides. The row of null
// pointers marks the end, so new rows go before it.
const Physics2DInternalCallRow kRelativeJoint2DCalls[] = {
    QUELT_JOINT2D_CALL("RelativeJoint2D", "get_maxForce", RelativeJoint2D_get_maxForce),
    QUELT_JOINT2D_CALL("RelativeJoint2D", "set_maxForce", RelativeJoint2D_set_maxForce),
    QUELT_JOINT2D_CALL("RelativeJoint2D", "get_maxTorque", RelativeJoint2D_get_maxTorque),
    QUELT_JOINT2D_CALL("RelativeJoint2D", "set_maxTorque", RelativeJoint2D_set_maxTorque),
    QUELT_JOINT2D_CALL("RelativeJoint2D", "get_correctionScale", RelativeJoint2D_get_correctionScale),
    QUELT_JOINT2D_CALL("RelativeJoint2D", "set_correctionScale", RelativeJoint2D_set_correctionScale),
    QUELT_JOINT2D_CALL("RelativeJoint2D", "get_autoConfigureOffset", RelativeJoint2D_get_autoConfigureOffset),
    QUELT_JOINT2D_CALL("RelativeJoint2D", "set_autoConfigureOffset", RelativeJoint2D_set_autoConfigureOffset),
    QUELT_JOINT2D_CALL("RelativeJoint2D", "INTERNAL_get_linearOffset", RelativeJoint2D_INTERNAL_get_linearOffset),
    QUELT_JOINT2D_CALL("RelativeJoint2D", "INTERNAL_set_linearOffset", RelativeJoint2D_INTERNAL_set_linearOffset),
    QUELT_JOINT2D_CALL("RelativeJoint2D", "get_angularOffset", RelativeJoint2D_get_angularOffset),
    QUELT_JOINT2D_CALL("RelativeJoint2D", "set_angularOffset", RelativeJoint2D_set_angularOffset),
    QUELT_JOINT2D_CALL("RelativeJoint2D", "INTERNAL_get_target", RelativeJoint2D_INTERNAL_get_target),
    {nullptr, nullptr},
};
} // namespace joint2d_bindings
