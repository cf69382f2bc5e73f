// The script calls of the 2D target joint. Main thread.
#include "Runtime/Physics2D/Joint2DBindingsInternal.h"

#include "Runtime/Mono/ScriptingObjectCasts.h"
#include "Runtime/Physics2D/Joints2D.h"

namespace joint2d_bindings
{
// The vector crosses by address: the getter fills the caller's storage instead of returning a
// struct. The wrapper is turned into the native joint first, so a wrapper that raises leaves
// *value unwritten.
void TargetJoint2D_INTERNAL_get_anchor(MonoObject* self, Vector2f* value)
{
    const TargetJoint2D& o = ObjectFromWrapperOrRaise<TargetJoint2D>(self);
    *value = o.GetAnchor();
}

void TargetJoint2D_INTERNAL_set_anchor(MonoObject* self, const Vector2f* value)
{
    // The cast yields a reference, not a pointer, so there is no null to test for here; a failed
    // cast has to leave by raising.
    TargetJoint2D& o = ObjectFromWrapperOrRaise<TargetJoint2D>(self);
    // Copied to a local before the joint is changed, so SetAnchor works on a native value and not
    // through the script's pointer.
    const Vector2f v = *value;
    o.SetAnchor(v);
}

void TargetJoint2D_INTERNAL_get_target(MonoObject* self, Vector2f* value)
{
    const TargetJoint2D& o = ObjectFromWrapperOrRaise<TargetJoint2D>(self);
    *value = o.GetTarget();
}

void TargetJoint2D_INTERNAL_set_target(MonoObject* self, const Vector2f* value)
{
    TargetJoint2D& o = ObjectFromWrapperOrRaise<TargetJoint2D>(self);
    // The same local copy as for the anchor: SetTarget never sees the script's own storage.
    const Vector2f v = *value;
    o.SetTarget(v);
}

bool TargetJoint2D_get_autoConfigureTarget(MonoObject* self)
{
    const TargetJoint2D& o = ObjectFromWrapperOrRaise<TargetJoint2D>(self);
    return o.GetAutoConfigureTarget();
}

// The flag arrives as a byte and not as a C++ bool, whose only proper values are 0 and 1.
void TargetJoint2D_set_autoConfigureTarget(MonoObject* self, uint8_t value)
{
    TargetJoint2D& o = ObjectFromWrapperOrRaise<TargetJoint2D>(self);
    // Any non-zero byte counts as true, so 1 and 255 both become true.
    const bool v = value != 0;
    o.SetAutoConfigureTarget(v);
}

float TargetJoint2D_get_maxForce(MonoObject* self)
{
    const TargetJoint2D& o = ObjectFromWrapperOrRaise<TargetJoint2D>(self);
    return o.GetMaxForce();
}

// Scalars come by value and go on unchanged: a negative or NaN force reaches SetMaxForce as it is,
// so limits are not this layer's work.
void TargetJoint2D_set_maxForce(MonoObject* self, float v)
{
    TargetJoint2D& o = ObjectFromWrapperOrRaise<TargetJoint2D>(self);
    o.SetMaxForce(v);
}

float TargetJoint2D_get_dampingRatio(MonoObject* self)
{
    const TargetJoint2D& o = ObjectFromWrapperOrRaise<TargetJoint2D>(self);
    return o.GetDampingRatio();
}

void TargetJoint2D_set_dampingRatio(MonoObject* self, float v)
{
    TargetJoint2D& o = ObjectFromWrapperOrRaise<TargetJoint2D>(self);
    o.SetDampingRatio(v);
}

float TargetJoint2D_get_frequency(MonoObject* self)
{
    const TargetJoint2D& o = ObjectFromWrapperOrRaise<TargetJoint2D>(self);
    return o.GetFrequency();
}

void TargetJoint2D_set_frequency(MonoObject* self, float v)
{
    TargetJoint2D& o = ObjectFromWrapperOrRaise<TargetJoint2D>(self);
    o.SetFrequency(v);
}

// Pairs each script name with its function. The INTERNAL_ rows pass a struct by pointer, the plain
// get_ and set_ rows a scalar by value. The row of nulls closes the table, so new rows go above
// it.
const Physics2DInternalCallRow kTargetJoint2DCalls[] = {
    QUELT_JOINT2D_CALL("TargetJoint2D", "INTERNAL_get_anchor", TargetJoint2D_INTERNAL_get_anchor),
    QUELT_JOINT2D_CALL("TargetJoint2D", "INTERNAL_set_anchor", TargetJoint2D_INTERNAL_set_anchor),
    QUELT_JOINT2D_CALL("TargetJoint2D", "INTERNAL_get_target", TargetJoint2D_INTERNAL_get_target),
    QUELT_JOINT2D_CALL("TargetJoint2D", "INTERNAL_set_target", TargetJoint2D_INTERNAL_set_target),
    QUELT_JOINT2D_CALL("TargetJoint2D", "get_autoConfigureTarget", TargetJoint2D_get_autoConfigureTarget),
    QUELT_JOINT2D_CALL("TargetJoint2D", "set_autoConfigureTarget", TargetJoint2D_set_autoConfigureTarget),
    QUELT_JOINT2D_CALL("TargetJoint2D", "get_maxForce", TargetJoint2D_get_maxForce),
    QUELT_JOINT2D_CALL("TargetJoint2D", "set_maxForce", TargetJoint2D_set_maxForce),
    QUELT_JOINT2D_CALL("TargetJoint2D", "get_dampingRatio", TargetJoint2D_get_dampingRatio),
    QUELT_JOINT2D_CALL("TargetJoint2D", "set_dampingRatio", TargetJoint2D_set_dampingRatio),
    QUELT_JOINT2D_CALL("TargetJoint2D", "get_frequency", TargetJoint2D_get_frequency),
    QUELT_JOINT2D_CALL("TargetJoint2D", "set_frequency", TargetJoint2D_set_frequency),
    {nullptr, nullptr},
};
} // namespace joint2d_bindings
