// The script calls of the 2D friction joint. Main thread.
#include "Runtime/Physics2D/Joint2DBindingsInternal.h"

#include "Runtime/Mono/ScriptingObjectCasts.h"
#include "Runtime/Physics2D/Joints2D.h"

namespace joint2d_bindings
{
// Forwards the script's reads and writes of the two friction limits to the component, whose
// setters do the clamping. The functions reach the script side through the table at the end.
float FrictionJoint2D_get_maxForce(MonoObject* self)
{
    const FrictionJoint2D& o = ObjectFromWrapperOrRaise<FrictionJoint2D>(self);
    return o.GetMaxForce();
}

void FrictionJoint2D_set_maxForce(MonoObject* self, float v)
{
    FrictionJoint2D& o = ObjectFromWrapperOrRaise<FrictionJoint2D>(self);
    o.SetMaxForce(v);
}

float FrictionJoint2D_get_maxTorque(MonoObject* self)
{
    const FrictionJoint2D& o = ObjectFromWrapperOrRaise<FrictionJoint2D>(self);
    return o.GetMaxTorque();
}

void FrictionJoint2D_set_maxTorque(MonoObject* self, float v)
{
    FrictionJoint2D& o = ObjectFromWrapperOrRaise<FrictionJoint2D>(self);
    o.SetMaxTorque(v);
}

// A const table is private to its source file by default; the extern declaration in the shared
// header is what lets GetJoint2DInternalCalls see this one. The row of nulls marks the end, as no
// count goes with it.
const Physics2DInternalCallRow kFrictionJoint2DCalls[] = {
    QUELT_JOINT2D_CALL("FrictionJoint2D", "get_maxForce", FrictionJoint2D_get_maxForce),
    QUELT_JOINT2D_CALL("FrictionJoint2D", "set_maxForce", FrictionJoint2D_set_maxForce),
    QUELT_JOINT2D_CALL("FrictionJoint2D", "get_maxTorque", FrictionJoint2D_get_maxTorque),
    QUELT_JOINT2D_CALL("FrictionJoint2D", "set_maxTorque", FrictionJoint2D_set_maxTorque),
    {nullptr, nullptr},
};
} // namespace joint2d_bindings
