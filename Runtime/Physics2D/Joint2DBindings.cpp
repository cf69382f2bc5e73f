// The script calls every 2D joint has (its connected body, breaking, its
// anchors), and the table of all the joint, effector, constant force and
// material calls. Each call reads a field or forwards to the component; the
// components clamp and refuse. Main thread.
#include "Runtime/Physics2D/Joint2DBindingsInternal.h"

#include "Runtime/Mono/ScriptingObjectCasts.h"
#include "Runtime/Mono/ScriptingObjectWrapper.h"
#include "Runtime/Physics2D/Joints2D.h"
#include "Runtime/Physics2D/Rigidbody2D.h"

namespace joint2d_bindings
{
// Connects scripts to the state that joints have in common and gathers the call tables of the
// whole group. A call resolves the wrapper to the component type it needs, then reads from it or
// hands the value on; vectors cross through pointers and flags as bytes. Wrap covers the opposite
// direction, turning an engine object into its script object and leaving null as null.
// GetJoint2DInternalCalls joins the separate tables once and keeps the result for the life of the
// program.
MonoObject* Wrap(Object* object)
{
    return object != nullptr ? Scripting::ScriptingWrapperFor(object) : nullptr;
}

// The reference is resolved at the time of the call; if it gives no body, the script gets null.
MonoObject* Joint2D_get_connectedBody(MonoObject* self)
{
    return Wrap(ObjectFromWrapperOrRaise<Joint2D>(self).GetConnectedRigidBody().Get());
}

void Joint2D_set_connectedBody(MonoObject* self, MonoObject* value)
{
    // The argument is taken before the joint's own null check.
    const int id = Scripting::GetInstanceIDFromScriptingWrapper(value);
    // The joint keeps the body by instance id, not by pointer, and PassesCreationGate reads an id
    // of 0 as no connected body. The call also rebuilds the joint and drops any saved angle.
    ObjectFromWrapperOrRaise<Joint2D>(self).SetConnectedRigidBody(id);
}

bool Joint2D_get_enableCollision(MonoObject* self)
{
    const Joint2D& o = ObjectFromWrapperOrRaise<Joint2D>(self);
    return o.GetEnableCollision();
}

// This rebuilds the joint, and a kind that does not support a connected body answers with a
// warning and no change.
void Joint2D_set_enableCollision(MonoObject* self, uint8_t value)
{
    Joint2D& o = ObjectFromWrapperOrRaise<Joint2D>(self);
    const bool v = value != 0;
    o.SetEnableCollision(v);
}

float Joint2D_get_breakForce(MonoObject* self)
{
    const Joint2D& o = ObjectFromWrapperOrRaise<Joint2D>(self);
    return o.GetBreakForce();
}

// NaN is ignored and a negative limit becomes 0; infinity means the force never breaks the joint.
void Joint2D_set_breakForce(MonoObject* self, float v)
{
    Joint2D& o = ObjectFromWrapperOrRaise<Joint2D>(self);
    o.SetBreakForce(v);
}

float Joint2D_get_breakTorque(MonoObject* self)
{
    const Joint2D& o = ObjectFromWrapperOrRaise<Joint2D>(self);
    return o.GetBreakTorque();
}

void Joint2D_set_breakTorque(MonoObject* self, float v)
{
    Joint2D& o = ObjectFromWrapperOrRaise<Joint2D>(self);
    o.SetBreakTorque(v);
}

// The vector goes out through the pointer, while the torque below, a single float, is simply
// returned.
void Joint2D_CUSTOM_INTERNAL_GetReactionForce(MonoObject* self, float timeStep, Vector2f* value)
{
    *value = ObjectFromWrapperOrRaise<Joint2D>(self).GetReactionForce(timeStep);
}

float Joint2D_INTERNAL_CALL_GetReactionTorque(MonoObject* self, float timeStep)
{
    return ObjectFromWrapperOrRaise<Joint2D>(self).GetReactionTorque(timeStep);
}

void AnchoredJoint2D_INTERNAL_get_anchor(MonoObject* self, Vector2f* value)
{
    const AnchoredJoint2D& o = ObjectFromWrapperOrRaise<AnchoredJoint2D>(self);
    *value = o.GetAnchor();
}

// A live joint is rebuilt with the new anchor, so this costs more than writing a field.
void AnchoredJoint2D_INTERNAL_set_anchor(MonoObject* self, const Vector2f* value)
{
    AnchoredJoint2D& o = ObjectFromWrapperOrRaise<AnchoredJoint2D>(self);
    const Vector2f v = *value;
    o.SetAnchor(v);
}

void AnchoredJoint2D_INTERNAL_get_connectedAnchor(MonoObject* self, Vector2f* value)
{
    const AnchoredJoint2D& o = ObjectFromWrapperOrRaise<AnchoredJoint2D>(self);
    *value = o.GetConnectedAnchor();
}

// With automatic configuration on, the value may be replaced when the joint is created:
// CalculateLocalAnchors derives it from the bodies unless a joint was already made during play
// since activation.
void AnchoredJoint2D_INTERNAL_set_connectedAnchor(MonoObject* self, const Vector2f* value)
{
    AnchoredJoint2D& o = ObjectFromWrapperOrRaise<AnchoredJoint2D>(self);
    const Vector2f v = *value;
    o.SetConnectedAnchor(v);
}

bool AnchoredJoint2D_get_autoConfigureConnectedAnchor(MonoObject* self)
{
    const AnchoredJoint2D& o = ObjectFromWrapperOrRaise<AnchoredJoint2D>(self);
    return o.GetAutoConfigureConnectedAnchor();
}

void AnchoredJoint2D_set_autoConfigureConnectedAnchor(MonoObject* self, uint8_t value)
{
    AnchoredJoint2D& o = ObjectFromWrapperOrRaise<AnchoredJoint2D>(self);
    const bool v = value != 0;
    o.SetAutoConfigureConnectedAnchor(v);
}

// Rows carry the name of the class that declares the call, so the anchor calls stand under
// AnchoredJoint2D. The reaction force row repeats the class within the method name, giving
// "QueltEngine.Joint2D::Joint2D_CUSTOM_INTERNAL_GetReactionForce".
const Physics2DInternalCallRow kJoint2DCalls[] = {
    QUELT_JOINT2D_CALL("Joint2D", "get_connectedBody", Joint2D_get_connectedBody),
    QUELT_JOINT2D_CALL("Joint2D", "set_connectedBody", Joint2D_set_connectedBody),
    QUELT_JOINT2D_CALL("Joint2D", "get_enableCollision", Joint2D_get_enableCollision),
    QUELT_JOINT2D_CALL("Joint2D", "set_enableCollision", Joint2D_set_enableCollision),
    QUELT_JOINT2D_CALL("Joint2D", "get_breakForce", Joint2D_get_breakForce),
    QUELT_JOINT2D_CALL("Joint2D", "set_breakForce", Joint2D_set_breakForce),
    QUELT_JOINT2D_CALL("Joint2D", "get_breakTorque", Joint2D_get_breakTorque),
    QUELT_JOINT2D_CALL("Joint2D", "set_breakTorque", Joint2D_set_breakTorque),
    QUELT_JOINT2D_CALL("Joint2D", "Joint2D_CUSTOM_INTERNAL_GetReactionForce", Joint2D_CUSTOM_INTERNAL_GetReactionForce),
    QUELT_JOINT2D_CALL("Joint2D", "INTERNAL_CALL_GetReactionTorque", Joint2D_INTERNAL_CALL_GetReactionTorque),
    QUELT_JOINT2D_CALL("AnchoredJoint2D", "INTERNAL_get_anchor", AnchoredJoint2D_INTERNAL_get_anchor),
    QUELT_JOINT2D_CALL("AnchoredJoint2D", "INTERNAL_set_anchor", AnchoredJoint2D_INTERNAL_set_anchor),
    QUELT_JOINT2D_CALL("AnchoredJoint2D", "INTERNAL_get_connectedAnchor", AnchoredJoint2D_INTERNAL_get_connectedAnchor),
    QUELT_JOINT2D_CALL("AnchoredJoint2D", "INTERNAL_set_connectedAnchor", AnchoredJoint2D_INTERNAL_set_connectedAnchor),
    QUELT_JOINT2D_CALL("AnchoredJoint2D", "get_autoConfigureConnectedAnchor",
                       AnchoredJoint2D_get_autoConfigureConnectedAnchor),
    QUELT_JOINT2D_CALL("AnchoredJoint2D", "set_autoConfigureConnectedAnchor",
                       AnchoredJoint2D_set_autoConfigureConnectedAnchor),
    {nullptr, nullptr},
};
} // namespace joint2d_bindings

const Physics2DInternalCallRow* GetJoint2DInternalCalls()
{
    using namespace joint2d_bindings;
    // Built on the first call and not changed afterwards, which keeps the returned pointer valid.
    // The tables are passed as bare pointers, so their lengths are known just by the closing rows
    // of nulls. A new table has to be declared in the shared header and added to this list, or its
    // calls are not registered from here.
    static const std::vector<Physics2DInternalCallRow> rows = JoinPhysics2DInternalCalls(
        {kJoint2DCalls, kDistanceJoint2DCalls, kSpringJoint2DCalls, kFixedJoint2DCalls, kHingeJoint2DCalls,
         kSliderJoint2DCalls, kWheelJoint2DCalls, kFrictionJoint2DCalls, kRelativeJoint2DCalls, kTargetJoint2DCalls,
         kPhysicsMaterial2DCalls, kConstantForce2DCalls, kEffector2DCalls});
    return rows.data();
}
