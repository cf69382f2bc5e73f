// The script calls of the 3D joints: each one the managed-object check, then
// the joint's own reader or operation; value records and vectors travel by
// the caller's storage.
#include "Runtime/Physics/JointBindings.h"

#include "Runtime/Mono/BindingConventions.h"
#include "Runtime/Physics/Joints.h"
#include "Runtime/Physics/PhysicsModuleRegistration.h"
#include "Runtime/Physics/Rigidbody.h"

namespace
{
using ScriptBindings::Self;

// The swing axis of a character joint and the secondary axis of a
// configurable joint are one slot: each class's own operation runs.
void SetSecondAxis(Joint& joint, const Vector3f& axis)
{
    // The ids are compared for equality, so the object's own class picks the branch, and each
    // static_cast is valid only because the id was matched just before it. A joint of any other
    // class, such as a hinge, matches neither test and the call returns with nothing changed and
    // nothing reported. Another class that gains such an axis needs its own branch here, or its
    // setter would compile and do nothing.
    if (joint.GetClassID() == ClassID(CharacterJoint))
        static_cast<CharacterJoint&>(joint).SetSwingAxis(axis);
    else if (joint.GetClassID() == ClassID(ConfigurableJoint))
        static_cast<ConfigurableJoint&>(joint).SetSecondaryAxis(axis);
}

// Works on the base class Joint, so this one function serves the joint classes that derive from
// it, and the same holds for the other Joint_ functions below. Object references travel as
// ScriptingObjectPtr by value, which is why this name has no INTERNAL_ part: that part marks the
// calls that take a pointer to the caller's storage.
ScriptingObjectPtr Joint_get_connectedBody(ScriptingObjectPtr self)
{
    // Self runs first because it turns the managed reference into a native one. What it hands back
    // is a C++ reference, so the lines after it use the joint without a test of their own. Any new
    // call here has to keep this order.
    Joint& s = Self<Joint>(self);
    // The joint holds a native Rigidbody, which a script cannot use directly, so the managed
    // wrapper that stands for it is returned instead of the native pointer.
    return ScriptBindings::WrapperFor(s.GetConnectedRigidbody());
}
void Joint_set_connectedBody(ScriptingObjectPtr self, ScriptingObjectPtr value)
{
    // The joint is resolved before the body argument is looked at, so when both are bad it is the
    // problem with self that is met first.
    Joint& s = Self<Joint>(self);
    // The argument goes through three forms: managed reference, native Rigidbody pointer, then
    // PPtr, which is the form SetConnectedBody takes. A PPtr made from a null Rigidbody is a
    // meaningful value: the hinge chain benchmark passes one for its first link, and that link
    // then hangs from the world instead of from another body.
    s.SetConnectedBody(PPtr<Rigidbody>(ScriptBindings::ObjectArgument<Rigidbody>(value)));
}
// A three-float vector is returned by writing it through a pointer, not as the function's result.
// The value pointer is used without a test, so the managed side must pass the address of a real
// Vector3f. What the script receives is a copy: changing it has no effect on the joint until it is
// sent back through the matching setter.
void Joint_INTERNAL_get_axis(ScriptingObjectPtr self, Vector3f* value)
{
    Joint& s = Self<Joint>(self);
    *value = s.GetAxis();
}
// The pointer is const because the setters only read the caller's storage; it still has to be
// valid, as it is dereferenced unchecked.
void Joint_INTERNAL_set_axis(ScriptingObjectPtr self, const Vector3f* value)
{
    Joint& s = Self<Joint>(self);
    // The vector is passed on as given, with no normalising in this layer. As an example of its
    // use, the hinge chain benchmark lays its bodies out along x and sets the axis (0, 0, 1), so
    // the links turn in the x-y plane.
    s.SetAxis(*value);
}
void Joint_INTERNAL_get_anchor(ScriptingObjectPtr self, Vector3f* value)
{
    Joint& s = Self<Joint>(self);
    *value = s.GetAnchor();
}
// The chain benchmark shows how the anchor is meant to be given, as an offset from the joint's own
// body. Its link i stands unrotated at x = i + 1 and has the anchor (-1, 0, 0). For link 3 that is
// 4 - 1 = 3, which is just where link 2 stands, so each link turns about the centre of the one
// before it.
void Joint_INTERNAL_set_anchor(ScriptingObjectPtr self, const Vector3f* value)
{
    Joint& s = Self<Joint>(self);
    s.SetAnchor(*value);
}
void Joint_INTERNAL_get_connectedAnchor(ScriptingObjectPtr self, Vector3f* value)
{
    Joint& s = Self<Joint>(self);
    *value = s.GetConnectedAnchor();
}
// Only the vector is handed over. This call does not clear or read the
// autoConfigureConnectedAnchor flag, which has its own pair of calls, so any effect of one on the
// other comes from the joint's own operations and not from the order of lines here.
void Joint_INTERNAL_set_connectedAnchor(ScriptingObjectPtr self, const Vector3f* value)
{
    Joint& s = Self<Joint>(self);
    s.SetConnectedAnchor(*value);
}
// Scalars and flags come back as the plain result of the function. Mono makes internal calls
// without marshalling, so the C++ return type must have the same size as the managed one; bool
// works because a managed Boolean is also one byte in Mono.
bool Joint_get_autoConfigureConnectedAnchor(ScriptingObjectPtr self)
{
    Joint& s = Self<Joint>(self);
    return s.GetAutoConfigureConnectedAnchor();
}
void Joint_set_autoConfigureConnectedAnchor(ScriptingObjectPtr self, bool value)
{
    Joint& s = Self<Joint>(self);
    // The flag is passed to the joint's own operation and not written to a field, so whatever work
    // the joint ties to a change of this setting is done there, and the binding needs no follow-up
    // call.
    s.SetAutoConfigureConnectedAnchor(value);
}
float Joint_get_breakForce(ScriptingObjectPtr self)
{
    Joint& s = Self<Joint>(self);
    return s.GetBreakForce();
}
// Force and torque are two separate thresholds with separate calls, so setting one leaves the
// other to its present value as far as this layer goes. The float is forwarded with no clamping,
// which means that zero, negative and infinite values all arrive at the joint as the script wrote
// them.
void Joint_set_breakForce(ScriptingObjectPtr self, float value)
{
    Joint& s = Self<Joint>(self);
    s.SetBreakForce(value);
}
float Joint_get_breakTorque(ScriptingObjectPtr self)
{
    Joint& s = Self<Joint>(self);
    return s.GetBreakTorque();
}
void Joint_set_breakTorque(ScriptingObjectPtr self, float value)
{
    Joint& s = Self<Joint>(self);
    s.SetBreakTorque(value);
}
// This and enablePreprocessing are defined for the base class, so their table rows carry the name
// QueltEngine.Joint. The class part of the row name and the type given to Self have to agree,
// since nothing else ties a native function to its managed class.
bool Joint_get_enableCollision(ScriptingObjectPtr self)
{
    Joint& s = Self<Joint>(self);
    return s.GetEnableCollision();
}
void Joint_set_enableCollision(ScriptingObjectPtr self, bool value)
{
    Joint& s = Self<Joint>(self);
    s.SetEnableCollision(value);
}
bool Joint_get_enablePreprocessing(ScriptingObjectPtr self)
{
    Joint& s = Self<Joint>(self);
    return s.GetEnablePreprocessing();
}
void Joint_set_enablePreprocessing(ScriptingObjectPtr self, bool value)
{
    Joint& s = Self<Joint>(self);
    s.SetEnablePreprocessing(value);
}
// The motor settings travel as one record. With no marshalling in between, JointMotor must have
// the same fields, in the same order and of the same sizes, as the managed struct of the script
// side. Changing one of the two alone would still compile, yet the values would land in the wrong
// fields.
void HingeJoint_INTERNAL_get_motor(ScriptingObjectPtr self, JointMotor* value)
{
    HingeJoint& s = Self<HingeJoint>(self);
    *value = s.GetMotor();
}
// The whole record is sent each time. A script that wants to alter a single field therefore reads
// the record with the getter, changes its copy and sends all of it back; a freshly made record
// would carry its other fields along too.
void HingeJoint_INTERNAL_set_motor(ScriptingObjectPtr self, const JointMotor* value)
{
    HingeJoint& s = Self<HingeJoint>(self);
    s.SetMotor(*value);
}
void HingeJoint_INTERNAL_get_limits(ScriptingObjectPtr self, JointLimits* value)
{
    HingeJoint& s = Self<HingeJoint>(self);
    *value = s.GetLimits();
}
// Limits, like the motor and the spring, are split into a record and a use flag that cross in
// separate calls. Nothing in this function turns useLimits on, so a script makes both calls, and
// the order between them is not fixed by this layer.
void HingeJoint_INTERNAL_set_limits(ScriptingObjectPtr self, const JointLimits* value)
{
    HingeJoint& s = Self<HingeJoint>(self);
    s.SetLimits(*value);
}
void HingeJoint_INTERNAL_get_spring(ScriptingObjectPtr self, JointSpring* value)
{
    HingeJoint& s = Self<HingeJoint>(self);
    *value = s.GetSpring();
}
// The hinge's spring is a JointSpring record, while the SpringJoint property of the same name is a
// single float. That is why this call has the INTERNAL_ form and SpringJoint_set_spring does not,
// and why the two cannot share a function.
void HingeJoint_INTERNAL_set_spring(ScriptingObjectPtr self, const JointSpring* value)
{
    HingeJoint& s = Self<HingeJoint>(self);
    s.SetSpring(*value);
}
bool HingeJoint_get_useMotor(ScriptingObjectPtr self)
{
    HingeJoint& s = Self<HingeJoint>(self);
    return s.GetUseMotor();
}
// Only the switch is changed here. The motor record is neither read nor reset by this function, so
// turning the flag off and on again does not send the motor settings a second time.
void HingeJoint_set_useMotor(ScriptingObjectPtr self, bool value)
{
    HingeJoint& s = Self<HingeJoint>(self);
    s.SetUseMotor(value);
}
bool HingeJoint_get_useLimits(ScriptingObjectPtr self)
{
    HingeJoint& s = Self<HingeJoint>(self);
    return s.GetUseLimits();
}
void HingeJoint_set_useLimits(ScriptingObjectPtr self, bool value)
{
    HingeJoint& s = Self<HingeJoint>(self);
    s.SetUseLimits(value);
}
bool HingeJoint_get_useSpring(ScriptingObjectPtr self)
{
    HingeJoint& s = Self<HingeJoint>(self);
    return s.GetUseSpring();
}
// The motor and spring flags are independent calls, and this function does not look at useMotor.
// If both are on, what the hinge then does is decided by the joint and not here.
void HingeJoint_set_useSpring(ScriptingObjectPtr self, bool value)
{
    HingeJoint& s = Self<HingeJoint>(self);
    s.SetUseSpring(value);
}
// The velocity and the angle can only be read: neither has a setter function nor a setter row in
// the table. They are results of the hinge's motion, and a script that wants to influence them
// goes through the motor, the limits or the spring.
float HingeJoint_get_velocity(ScriptingObjectPtr self)
{
    HingeJoint& s = Self<HingeJoint>(self);
    return s.GetVelocity();
}
float HingeJoint_get_angle(ScriptingObjectPtr self)
{
    HingeJoint& s = Self<HingeJoint>(self);
    // The value is passed on in whatever unit GetAngle gives it, with no conversion in this layer.
    // A change of unit in the joint would therefore show up directly in scripts.
    return s.GetAngle();
}
float SpringJoint_get_spring(ScriptingObjectPtr self)
{
    SpringJoint& s = Self<SpringJoint>(self);
    return s.GetSpring();
}
// Resolving self as a SpringJoint, and not as the base Joint, is what makes SetSpring reachable
// here, since the base calls above have no such operation. The same goes for the other calls of
// this group.
void SpringJoint_set_spring(ScriptingObjectPtr self, float value)
{
    SpringJoint& s = Self<SpringJoint>(self);
    s.SetSpring(value);
}
float SpringJoint_get_damper(ScriptingObjectPtr self)
{
    SpringJoint& s = Self<SpringJoint>(self);
    return s.GetDamper();
}
void SpringJoint_set_damper(ScriptingObjectPtr self, float value)
{
    SpringJoint& s = Self<SpringJoint>(self);
    s.SetDamper(value);
}
float SpringJoint_get_minDistance(ScriptingObjectPtr self)
{
    SpringJoint& s = Self<SpringJoint>(self);
    return s.GetMinDistance();
}
// The two distances are set one at a time, and this function does not compare the new minimum with
// the present maximum. A script moving the range from 1..2 to 3..4 with the minimum first passes
// through 3..2 between its two calls, so the joint has to cope with such a state in passing.
void SpringJoint_set_minDistance(ScriptingObjectPtr self, float value)
{
    SpringJoint& s = Self<SpringJoint>(self);
    s.SetMinDistance(value);
}
float SpringJoint_get_maxDistance(ScriptingObjectPtr self)
{
    SpringJoint& s = Self<SpringJoint>(self);
    return s.GetMaxDistance();
}
void SpringJoint_set_maxDistance(ScriptingObjectPtr self, float value)
{
    SpringJoint& s = Self<SpringJoint>(self);
    s.SetMaxDistance(value);
}
float SpringJoint_get_tolerance(ScriptingObjectPtr self)
{
    SpringJoint& s = Self<SpringJoint>(self);
    return s.GetTolerance();
}
// The tolerance is its own number, handed over as it is; it is not added to or taken from the two
// distances here, so reading minDistance back after this call involves no adjustment by the
// bindings.
void SpringJoint_set_tolerance(ScriptingObjectPtr self, float value)
{
    SpringJoint& s = Self<SpringJoint>(self);
    s.SetTolerance(value);
}
// The read goes straight to the character joint's own accessor, whereas the setter below takes a
// detour through SetSecondAxis. No choice by class is needed here, because Self has already given
// the typed reference.
void CharacterJoint_INTERNAL_get_swingAxis(ScriptingObjectPtr self, Vector3f* value)
{
    CharacterJoint& s = Self<CharacterJoint>(self);
    *value = s.GetSwingAxis();
}
void CharacterJoint_INTERNAL_set_swingAxis(ScriptingObjectPtr self, const Vector3f* value)
{
    CharacterJoint& s = Self<CharacterJoint>(self);
    // The typed reference converts to Joint& for the call, and the class id is then checked again
    // inside the helper. For an object whose id is CharacterJoint the first branch is taken and
    // the call ends in SetSwingAxis with the script's vector unchanged.
    SetSecondAxis(s, *value);
}
void CharacterJoint_INTERNAL_get_twistLimitSpring(ScriptingObjectPtr self, SoftJointLimitSpring* value)
{
    CharacterJoint& s = Self<CharacterJoint>(self);
    *value = s.GetTwistLimitSpring();
}
// The twist spring belongs to a pair of limits, low and high, and the swing spring to another
// pair, swing1 and swing2. So four limits share two springs, and there is no call for a spring of
// one limit alone.
void CharacterJoint_INTERNAL_set_twistLimitSpring(ScriptingObjectPtr self, const SoftJointLimitSpring* value)
{
    CharacterJoint& s = Self<CharacterJoint>(self);
    s.SetTwistLimitSpring(*value);
}
void CharacterJoint_INTERNAL_get_swingLimitSpring(ScriptingObjectPtr self, SoftJointLimitSpring* value)
{
    CharacterJoint& s = Self<CharacterJoint>(self);
    *value = s.GetSwingLimitSpring();
}
void CharacterJoint_INTERNAL_set_swingLimitSpring(ScriptingObjectPtr self, const SoftJointLimitSpring* value)
{
    CharacterJoint& s = Self<CharacterJoint>(self);
    s.SetSwingLimitSpring(*value);
}
void CharacterJoint_INTERNAL_get_lowTwistLimit(ScriptingObjectPtr self, SoftJointLimit* value)
{
    CharacterJoint& s = Self<CharacterJoint>(self);
    *value = s.GetLowTwistLimit();
}
// The low and high twist limits are separate records sent by separate calls, with no check here
// that low lies below high. While a script changes both, the joint briefly holds one new and one
// old bound.
void CharacterJoint_INTERNAL_set_lowTwistLimit(ScriptingObjectPtr self, const SoftJointLimit* value)
{
    CharacterJoint& s = Self<CharacterJoint>(self);
    s.SetLowTwistLimit(*value);
}
void CharacterJoint_INTERNAL_get_highTwistLimit(ScriptingObjectPtr self, SoftJointLimit* value)
{
    CharacterJoint& s = Self<CharacterJoint>(self);
    *value = s.GetHighTwistLimit();
}
void CharacterJoint_INTERNAL_set_highTwistLimit(ScriptingObjectPtr self, const SoftJointLimit* value)
{
    CharacterJoint& s = Self<CharacterJoint>(self);
    s.SetHighTwistLimit(*value);
}
void CharacterJoint_INTERNAL_get_swing1Limit(ScriptingObjectPtr self, SoftJointLimit* value)
{
    CharacterJoint& s = Self<CharacterJoint>(self);
    *value = s.GetSwing1Limit();
}
// The two swing limits use the same record type as the twist limits, so the compiler would accept
// a mix-up between swing1 and swing2. The name of the operation called is the only thing that
// keeps them apart, which matters when one of these functions is copied to make another.
void CharacterJoint_INTERNAL_set_swing1Limit(ScriptingObjectPtr self, const SoftJointLimit* value)
{
    CharacterJoint& s = Self<CharacterJoint>(self);
    s.SetSwing1Limit(*value);
}
void CharacterJoint_INTERNAL_get_swing2Limit(ScriptingObjectPtr self, SoftJointLimit* value)
{
    CharacterJoint& s = Self<CharacterJoint>(self);
    *value = s.GetSwing2Limit();
}
void CharacterJoint_INTERNAL_set_swing2Limit(ScriptingObjectPtr self, const SoftJointLimit* value)
{
    CharacterJoint& s = Self<CharacterJoint>(self);
    s.SetSwing2Limit(*value);
}
// Projection on a character joint is a plain on/off flag, whereas the configurable joint further
// down has a projectionMode passed as an int. The two classes also have their own distance and
// angle calls, since these settings are not part of the base Joint calls.
bool CharacterJoint_get_enableProjection(ScriptingObjectPtr self)
{
    CharacterJoint& s = Self<CharacterJoint>(self);
    return s.GetEnableProjection();
}
void CharacterJoint_set_enableProjection(ScriptingObjectPtr self, bool value)
{
    CharacterJoint& s = Self<CharacterJoint>(self);
    s.SetEnableProjection(value);
}
float CharacterJoint_get_projectionDistance(ScriptingObjectPtr self)
{
    CharacterJoint& s = Self<CharacterJoint>(self);
    return s.GetProjectionDistance();
}
// The distance and the angle are stored through separate operations and neither function looks at
// enableProjection, so a script may set them before or after it turns projection on without this
// layer treating the orders differently.
void CharacterJoint_set_projectionDistance(ScriptingObjectPtr self, float value)
{
    CharacterJoint& s = Self<CharacterJoint>(self);
    s.SetProjectionDistance(value);
}
float CharacterJoint_get_projectionAngle(ScriptingObjectPtr self)
{
    CharacterJoint& s = Self<CharacterJoint>(self);
    return s.GetProjectionAngle();
}
void CharacterJoint_set_projectionAngle(ScriptingObjectPtr self, float value)
{
    CharacterJoint& s = Self<CharacterJoint>(self);
    s.SetProjectionAngle(value);
}
void ConfigurableJoint_INTERNAL_get_secondaryAxis(ScriptingObjectPtr self, Vector3f* value)
{
    ConfigurableJoint& s = Self<ConfigurableJoint>(self);
    *value = s.GetSecondaryAxis();
}
void ConfigurableJoint_INTERNAL_set_secondaryAxis(ScriptingObjectPtr self, const Vector3f* value)
{
    ConfigurableJoint& s = Self<ConfigurableJoint>(self);
    // Here the second branch of the helper applies: the id is ConfigurableJoint, so the vector
    // reaches SetSecondaryAxis. Both classes thus share one route for setting the axis while each
    // keeps the managed property name of its own.
    SetSecondAxis(s, *value);
}
// The six motion settings are one indexed family in the joint. Slots 0, 1 and 2 are x, y and z,
// and slots 3, 4 and 5 are angular X, angular Y and angular Z. The getter and the setter of a
// property must use the same number, or a script would read back the setting of another axis.
int ConfigurableJoint_get_xMotion(ScriptingObjectPtr self)
{
    ConfigurableJoint& s = Self<ConfigurableJoint>(self);
    return s.GetMotion(0);
}
void ConfigurableJoint_set_xMotion(ScriptingObjectPtr self, int value)
{
    ConfigurableJoint& s = Self<ConfigurableJoint>(self);
    // The setting crosses as a bare int and is forwarded without a range check in this layer, so a
    // number outside the managed enumeration would get as far as SetMotion. The numeric values on
    // the managed side must match those the joint expects, because no table translates them here.
    s.SetMotion(0, value);
}
int ConfigurableJoint_get_yMotion(ScriptingObjectPtr self)
{
    ConfigurableJoint& s = Self<ConfigurableJoint>(self);
    return s.GetMotion(1);
}
void ConfigurableJoint_set_yMotion(ScriptingObjectPtr self, int value)
{
    ConfigurableJoint& s = Self<ConfigurableJoint>(self);
    s.SetMotion(1, value);
}
int ConfigurableJoint_get_zMotion(ScriptingObjectPtr self)
{
    ConfigurableJoint& s = Self<ConfigurableJoint>(self);
    return s.GetMotion(2);
}
void ConfigurableJoint_set_zMotion(ScriptingObjectPtr self, int value)
{
    ConfigurableJoint& s = Self<ConfigurableJoint>(self);
    s.SetMotion(2, value);
}
int ConfigurableJoint_get_angularXMotion(ScriptingObjectPtr self)
{
    ConfigurableJoint& s = Self<ConfigurableJoint>(self);
    return s.GetMotion(3);
}
// The angular slots follow directly on the linear ones, which gives slot = axis + 3 for them: X is
// 0 + 3 = 3, Y is 4 and Z is 5. Do not carry these numbers over to the drives, which are numbered
// differently from 4 on.
void ConfigurableJoint_set_angularXMotion(ScriptingObjectPtr self, int value)
{
    ConfigurableJoint& s = Self<ConfigurableJoint>(self);
    s.SetMotion(3, value);
}
int ConfigurableJoint_get_angularYMotion(ScriptingObjectPtr self)
{
    ConfigurableJoint& s = Self<ConfigurableJoint>(self);
    return s.GetMotion(4);
}
void ConfigurableJoint_set_angularYMotion(ScriptingObjectPtr self, int value)
{
    ConfigurableJoint& s = Self<ConfigurableJoint>(self);
    s.SetMotion(4, value);
}
int ConfigurableJoint_get_angularZMotion(ScriptingObjectPtr self)
{
    ConfigurableJoint& s = Self<ConfigurableJoint>(self);
    return s.GetMotion(5);
}
void ConfigurableJoint_set_angularZMotion(ScriptingObjectPtr self, int value)
{
    ConfigurableJoint& s = Self<ConfigurableJoint>(self);
    s.SetMotion(5, value);
}
void ConfigurableJoint_INTERNAL_get_linearLimitSpring(ScriptingObjectPtr self, SoftJointLimitSpring* value)
{
    ConfigurableJoint& s = Self<ConfigurableJoint>(self);
    *value = s.GetLinearLimitSpring();
}
// One spring and one limit serve the linear side as a whole, although x, y and z each have a
// motion setting of their own. A script cannot give x a different limit from y through these
// calls.
void ConfigurableJoint_INTERNAL_set_linearLimitSpring(ScriptingObjectPtr self, const SoftJointLimitSpring* value)
{
    ConfigurableJoint& s = Self<ConfigurableJoint>(self);
    s.SetLinearLimitSpring(*value);
}
void ConfigurableJoint_INTERNAL_get_angularXLimitSpring(ScriptingObjectPtr self, SoftJointLimitSpring* value)
{
    ConfigurableJoint& s = Self<ConfigurableJoint>(self);
    *value = s.GetAngularXLimitSpring();
}
void ConfigurableJoint_INTERNAL_set_angularXLimitSpring(ScriptingObjectPtr self, const SoftJointLimitSpring* value)
{
    ConfigurableJoint& s = Self<ConfigurableJoint>(self);
    s.SetAngularXLimitSpring(*value);
}
void ConfigurableJoint_INTERNAL_get_angularYZLimitSpring(ScriptingObjectPtr self, SoftJointLimitSpring* value)
{
    ConfigurableJoint& s = Self<ConfigurableJoint>(self);
    *value = s.GetAngularYZLimitSpring();
}
// Angular Y and Z share this one spring, yet each has its own limit record further down. Setting
// the spring for the sake of Y therefore changes the one used for Z as well.
void ConfigurableJoint_INTERNAL_set_angularYZLimitSpring(ScriptingObjectPtr self, const SoftJointLimitSpring* value)
{
    ConfigurableJoint& s = Self<ConfigurableJoint>(self);
    s.SetAngularYZLimitSpring(*value);
}
void ConfigurableJoint_INTERNAL_get_linearLimit(ScriptingObjectPtr self, SoftJointLimit* value)
{
    ConfigurableJoint& s = Self<ConfigurableJoint>(self);
    *value = s.GetLinearLimit();
}
void ConfigurableJoint_INTERNAL_set_linearLimit(ScriptingObjectPtr self, const SoftJointLimit* value)
{
    ConfigurableJoint& s = Self<ConfigurableJoint>(self);
    s.SetLinearLimit(*value);
}
void ConfigurableJoint_INTERNAL_get_lowAngularXLimit(ScriptingObjectPtr self, SoftJointLimit* value)
{
    ConfigurableJoint& s = Self<ConfigurableJoint>(self);
    *value = s.GetLowAngularXLimit();
}
// Angular X is the only axis here with separate low and high limits, so its range can be lopsided.
// Y and Z have one record each, and the linear limit is single as well.
void ConfigurableJoint_INTERNAL_set_lowAngularXLimit(ScriptingObjectPtr self, const SoftJointLimit* value)
{
    ConfigurableJoint& s = Self<ConfigurableJoint>(self);
    s.SetLowAngularXLimit(*value);
}
void ConfigurableJoint_INTERNAL_get_highAngularXLimit(ScriptingObjectPtr self, SoftJointLimit* value)
{
    ConfigurableJoint& s = Self<ConfigurableJoint>(self);
    *value = s.GetHighAngularXLimit();
}
void ConfigurableJoint_INTERNAL_set_highAngularXLimit(ScriptingObjectPtr self, const SoftJointLimit* value)
{
    ConfigurableJoint& s = Self<ConfigurableJoint>(self);
    s.SetHighAngularXLimit(*value);
}
void ConfigurableJoint_INTERNAL_get_angularYLimit(ScriptingObjectPtr self, SoftJointLimit* value)
{
    ConfigurableJoint& s = Self<ConfigurableJoint>(self);
    *value = s.GetAngularYLimit();
}
// There is no low and high pair for this axis, so a script states just one record for it; the same
// goes for angular Z below.
void ConfigurableJoint_INTERNAL_set_angularYLimit(ScriptingObjectPtr self, const SoftJointLimit* value)
{
    ConfigurableJoint& s = Self<ConfigurableJoint>(self);
    s.SetAngularYLimit(*value);
}
void ConfigurableJoint_INTERNAL_get_angularZLimit(ScriptingObjectPtr self, SoftJointLimit* value)
{
    ConfigurableJoint& s = Self<ConfigurableJoint>(self);
    *value = s.GetAngularZLimit();
}
void ConfigurableJoint_INTERNAL_set_angularZLimit(ScriptingObjectPtr self, const SoftJointLimit* value)
{
    ConfigurableJoint& s = Self<ConfigurableJoint>(self);
    s.SetAngularZLimit(*value);
}
void ConfigurableJoint_INTERNAL_get_targetPosition(ScriptingObjectPtr self, Vector3f* value)
{
    ConfigurableJoint& s = Self<ConfigurableJoint>(self);
    *value = s.GetTargetPosition();
}
// The target only says where the drives should lead. It is sent apart from the drive records, and
// this function does not touch them, so a script that wants a driven motion sets both the target
// and the drive concerned.
void ConfigurableJoint_INTERNAL_set_targetPosition(ScriptingObjectPtr self, const Vector3f* value)
{
    ConfigurableJoint& s = Self<ConfigurableJoint>(self);
    s.SetTargetPosition(*value);
}
void ConfigurableJoint_INTERNAL_get_targetVelocity(ScriptingObjectPtr self, Vector3f* value)
{
    ConfigurableJoint& s = Self<ConfigurableJoint>(self);
    *value = s.GetTargetVelocity();
}
void ConfigurableJoint_INTERNAL_set_targetVelocity(ScriptingObjectPtr self, const Vector3f* value)
{
    ConfigurableJoint& s = Self<ConfigurableJoint>(self);
    s.SetTargetVelocity(*value);
}
void ConfigurableJoint_INTERNAL_get_targetRotation(ScriptingObjectPtr self, Quaternionf* value)
{
    ConfigurableJoint& s = Self<ConfigurableJoint>(self);
    *value = s.GetTargetRotation();
}
// A quaternion has four components, so the storage behind the pointer must be a Quaternionf and
// not the Vector3f used by the other three targets. The components are forwarded as given, with no
// normalising in this layer.
void ConfigurableJoint_INTERNAL_set_targetRotation(ScriptingObjectPtr self, const Quaternionf* value)
{
    ConfigurableJoint& s = Self<ConfigurableJoint>(self);
    s.SetTargetRotation(*value);
}
void ConfigurableJoint_INTERNAL_get_targetAngularVelocity(ScriptingObjectPtr self, Vector3f* value)
{
    ConfigurableJoint& s = Self<ConfigurableJoint>(self);
    *value = s.GetTargetAngularVelocity();
}
// The linear and the angular target velocity have the same C++ type, so only the name of the
// operation separates them, and a swap of the two would pass the compiler.
void ConfigurableJoint_INTERNAL_set_targetAngularVelocity(ScriptingObjectPtr self, const Vector3f* value)
{
    ConfigurableJoint& s = Self<ConfigurableJoint>(self);
    s.SetTargetAngularVelocity(*value);
}
// Drives are an indexed family like the motions, but with another meaning for the upper slots: 0,
// 1 and 2 are x, y and z, 3 is angular X, 4 is angular Y and Z together, and 5 is the slerp drive.
// For the motions, 4 is angular Y alone and 5 is angular Z.
void ConfigurableJoint_INTERNAL_get_xDrive(ScriptingObjectPtr self, JointDrive* value)
{
    ConfigurableJoint& s = Self<ConfigurableJoint>(self);
    *value = s.GetDrive(0);
}
void ConfigurableJoint_INTERNAL_set_xDrive(ScriptingObjectPtr self, const JointDrive* value)
{
    ConfigurableJoint& s = Self<ConfigurableJoint>(self);
    // The record is handed over whole together with its slot number. Unlike a motion, which is one
    // int, a drive is a struct, and so it takes the by-pointer form with INTERNAL_ in its name.
    s.SetDrive(0, *value);
}
void ConfigurableJoint_INTERNAL_get_yDrive(ScriptingObjectPtr self, JointDrive* value)
{
    ConfigurableJoint& s = Self<ConfigurableJoint>(self);
    *value = s.GetDrive(1);
}
void ConfigurableJoint_INTERNAL_set_yDrive(ScriptingObjectPtr self, const JointDrive* value)
{
    ConfigurableJoint& s = Self<ConfigurableJoint>(self);
    s.SetDrive(1, *value);
}
void ConfigurableJoint_INTERNAL_get_zDrive(ScriptingObjectPtr self, JointDrive* value)
{
    ConfigurableJoint& s = Self<ConfigurableJoint>(self);
    *value = s.GetDrive(2);
}
void ConfigurableJoint_INTERNAL_set_zDrive(ScriptingObjectPtr self, const JointDrive* value)
{
    ConfigurableJoint& s = Self<ConfigurableJoint>(self);
    s.SetDrive(2, *value);
}
void ConfigurableJoint_INTERNAL_get_angularXDrive(ScriptingObjectPtr self, JointDrive* value)
{
    ConfigurableJoint& s = Self<ConfigurableJoint>(self);
    *value = s.GetDrive(3);
}
void ConfigurableJoint_INTERNAL_set_angularXDrive(ScriptingObjectPtr self, const JointDrive* value)
{
    ConfigurableJoint& s = Self<ConfigurableJoint>(self);
    s.SetDrive(3, *value);
}
void ConfigurableJoint_INTERNAL_get_angularYZDrive(ScriptingObjectPtr self, JointDrive* value)
{
    ConfigurableJoint& s = Self<ConfigurableJoint>(self);
    *value = s.GetDrive(4);
}
// A single record covers two axes here, so there is no way to drive angular Y and angular Z with
// different settings through these calls. Slot 4 is used once for both and no second write to slot
// 5 is needed; that slot holds the slerp drive.
void ConfigurableJoint_INTERNAL_set_angularYZDrive(ScriptingObjectPtr self, const JointDrive* value)
{
    ConfigurableJoint& s = Self<ConfigurableJoint>(self);
    s.SetDrive(4, *value);
}
void ConfigurableJoint_INTERNAL_get_slerpDrive(ScriptingObjectPtr self, JointDrive* value)
{
    ConfigurableJoint& s = Self<ConfigurableJoint>(self);
    *value = s.GetDrive(5);
}
// The slerp drive is kept in a slot of its own, next to the drives for angular X and YZ. Writing
// it leaves those two slots alone and does not change rotationDriveMode, so a script can fill in
// all three records and switch between them afterwards.
void ConfigurableJoint_INTERNAL_set_slerpDrive(ScriptingObjectPtr self, const JointDrive* value)
{
    ConfigurableJoint& s = Self<ConfigurableJoint>(self);
    s.SetDrive(5, *value);
}
int ConfigurableJoint_get_rotationDriveMode(ScriptingObjectPtr self)
{
    ConfigurableJoint& s = Self<ConfigurableJoint>(self);
    return s.GetRotationDriveMode();
}
// The mode crosses as an int, like the motions, and is not checked against the managed enumeration
// here. This call passes no drive record, so the records must be set by their own calls.
void ConfigurableJoint_set_rotationDriveMode(ScriptingObjectPtr self, int value)
{
    ConfigurableJoint& s = Self<ConfigurableJoint>(self);
    s.SetRotationDriveMode(value);
}
int ConfigurableJoint_get_projectionMode(ScriptingObjectPtr self)
{
    ConfigurableJoint& s = Self<ConfigurableJoint>(self);
    return s.GetProjectionMode();
}
// An int and not a bool, as this class has more to say than on or off, unlike the character
// joint's enableProjection. The distance and angle below are not sent along and keep their own
// calls.
void ConfigurableJoint_set_projectionMode(ScriptingObjectPtr self, int value)
{
    ConfigurableJoint& s = Self<ConfigurableJoint>(self);
    s.SetProjectionMode(value);
}
float ConfigurableJoint_get_projectionDistance(ScriptingObjectPtr self)
{
    ConfigurableJoint& s = Self<ConfigurableJoint>(self);
    return s.GetProjectionDistance();
}
void ConfigurableJoint_set_projectionDistance(ScriptingObjectPtr self, float value)
{
    ConfigurableJoint& s = Self<ConfigurableJoint>(self);
    s.SetProjectionDistance(value);
}
float ConfigurableJoint_get_projectionAngle(ScriptingObjectPtr self)
{
    ConfigurableJoint& s = Self<ConfigurableJoint>(self);
    return s.GetProjectionAngle();
}
void ConfigurableJoint_set_projectionAngle(ScriptingObjectPtr self, float value)
{
    ConfigurableJoint& s = Self<ConfigurableJoint>(self);
    s.SetProjectionAngle(value);
}
bool ConfigurableJoint_get_configuredInWorldSpace(ScriptingObjectPtr self)
{
    ConfigurableJoint& s = Self<ConfigurableJoint>(self);
    return s.GetConfiguredInWorldSpace();
}
// Only the flag is handed over. The binding does not fetch, convert or send again the axes and
// anchors when the flag changes, so a script that sets them in the other space has to supply the
// new vectors itself.
void ConfigurableJoint_set_configuredInWorldSpace(ScriptingObjectPtr self, bool value)
{
    ConfigurableJoint& s = Self<ConfigurableJoint>(self);
    s.SetConfiguredInWorldSpace(value);
}
bool ConfigurableJoint_get_swapBodies(ScriptingObjectPtr self)
{
    ConfigurableJoint& s = Self<ConfigurableJoint>(self);
    return s.GetSwapBodies();
}
// The swap is a setting of the joint and not an exchange made here: this function does not touch
// the connected body, nor does it move the anchor values from one side to the other.
void ConfigurableJoint_set_swapBodies(ScriptingObjectPtr self, bool value)
{
    ConfigurableJoint& s = Self<ConfigurableJoint>(self);
    s.SetSwapBodies(value);
}

// Pairs each managed method name with the native function that serves it. The casts to const void*
// erase the signatures, so the compiler cannot tell when a function differs from its managed
// declaration or stands beside the wrong name. A new call needs both a function above and a row
// here, since these functions have internal linkage and are reachable from outside only through
// this table. The closing null row marks the end, so new rows must go before it.
const PhysicsInternalCallRow kJointCalls[] = {
    {"QueltEngine.Joint::get_connectedBody", reinterpret_cast<const void*>(&Joint_get_connectedBody)},
    {"QueltEngine.Joint::set_connectedBody", reinterpret_cast<const void*>(&Joint_set_connectedBody)},
    {"QueltEngine.Joint::INTERNAL_get_axis", reinterpret_cast<const void*>(&Joint_INTERNAL_get_axis)},
    {"QueltEngine.Joint::INTERNAL_set_axis", reinterpret_cast<const void*>(&Joint_INTERNAL_set_axis)},
    {"QueltEngine.Joint::INTERNAL_get_anchor", reinterpret_cast<const void*>(&Joint_INTERNAL_get_anchor)},
    {"QueltEngine.Joint::INTERNAL_set_anchor", reinterpret_cast<const void*>(&Joint_INTERNAL_set_anchor)},
    {"QueltEngine.Joint::INTERNAL_get_connectedAnchor",
     reinterpret_cast<const void*>(&Joint_INTERNAL_get_connectedAnchor)},
    {"QueltEngine.Joint::INTERNAL_set_connectedAnchor",
     reinterpret_cast<const void*>(&Joint_INTERNAL_set_connectedAnchor)},
    {"QueltEngine.Joint::get_autoConfigureConnectedAnchor",
     reinterpret_cast<const void*>(&Joint_get_autoConfigureConnectedAnchor)},
    {"QueltEngine.Joint::set_autoConfigureConnectedAnchor",
     reinterpret_cast<const void*>(&Joint_set_autoConfigureConnectedAnchor)},
    {"QueltEngine.Joint::get_breakForce", reinterpret_cast<const void*>(&Joint_get_breakForce)},
    {"QueltEngine.Joint::set_breakForce", reinterpret_cast<const void*>(&Joint_set_breakForce)},
    {"QueltEngine.Joint::get_breakTorque", reinterpret_cast<const void*>(&Joint_get_breakTorque)},
    {"QueltEngine.Joint::set_breakTorque", reinterpret_cast<const void*>(&Joint_set_breakTorque)},
    {"QueltEngine.Joint::get_enableCollision", reinterpret_cast<const void*>(&Joint_get_enableCollision)},
    {"QueltEngine.Joint::set_enableCollision", reinterpret_cast<const void*>(&Joint_set_enableCollision)},
    {"QueltEngine.Joint::get_enablePreprocessing", reinterpret_cast<const void*>(&Joint_get_enablePreprocessing)},
    {"QueltEngine.Joint::set_enablePreprocessing", reinterpret_cast<const void*>(&Joint_set_enablePreprocessing)},
    {"QueltEngine.HingeJoint::INTERNAL_get_motor", reinterpret_cast<const void*>(&HingeJoint_INTERNAL_get_motor)},
    {"QueltEngine.HingeJoint::INTERNAL_set_motor", reinterpret_cast<const void*>(&HingeJoint_INTERNAL_set_motor)},
    {"QueltEngine.HingeJoint::INTERNAL_get_limits", reinterpret_cast<const void*>(&HingeJoint_INTERNAL_get_limits)},
    {"QueltEngine.HingeJoint::INTERNAL_set_limits", reinterpret_cast<const void*>(&HingeJoint_INTERNAL_set_limits)},
    {"QueltEngine.HingeJoint::INTERNAL_get_spring", reinterpret_cast<const void*>(&HingeJoint_INTERNAL_get_spring)},
    {"QueltEngine.HingeJoint::INTERNAL_set_spring", reinterpret_cast<const void*>(&HingeJoint_INTERNAL_set_spring)},
    {"QueltEngine.HingeJoint::get_useMotor", reinterpret_cast<const void*>(&HingeJoint_get_useMotor)},
    {"QueltEngine.HingeJoint::set_useMotor", reinterpret_cast<const void*>(&HingeJoint_set_useMotor)},
    {"QueltEngine.HingeJoint::get_useLimits", reinterpret_cast<const void*>(&HingeJoint_get_useLimits)},
    {"QueltEngine.HingeJoint::set_useLimits", reinterpret_cast<const void*>(&HingeJoint_set_useLimits)},
    {"QueltEngine.HingeJoint::get_useSpring", reinterpret_cast<const void*>(&HingeJoint_get_useSpring)},
    {"QueltEngine.HingeJoint::set_useSpring", reinterpret_cast<const void*>(&HingeJoint_set_useSpring)},
    {"QueltEngine.HingeJoint::get_velocity", reinterpret_cast<const void*>(&HingeJoint_get_velocity)},
    {"QueltEngine.HingeJoint::get_angle", reinterpret_cast<const void*>(&HingeJoint_get_angle)},
    {"QueltEngine.SpringJoint::get_spring", reinterpret_cast<const void*>(&SpringJoint_get_spring)},
    {"QueltEngine.SpringJoint::set_spring", reinterpret_cast<const void*>(&SpringJoint_set_spring)},
    {"QueltEngine.SpringJoint::get_damper", reinterpret_cast<const void*>(&SpringJoint_get_damper)},
    {"QueltEngine.SpringJoint::set_damper", reinterpret_cast<const void*>(&SpringJoint_set_damper)},
    {"QueltEngine.SpringJoint::get_minDistance", reinterpret_cast<const void*>(&SpringJoint_get_minDistance)},
    {"QueltEngine.SpringJoint::set_minDistance", reinterpret_cast<const void*>(&SpringJoint_set_minDistance)},
    {"QueltEngine.SpringJoint::get_maxDistance", reinterpret_cast<const void*>(&SpringJoint_get_maxDistance)},
    {"QueltEngine.SpringJoint::set_maxDistance", reinterpret_cast<const void*>(&SpringJoint_set_maxDistance)},
    {"QueltEngine.SpringJoint::get_tolerance", reinterpret_cast<const void*>(&SpringJoint_get_tolerance)},
    {"QueltEngine.SpringJoint::set_tolerance", reinterpret_cast<const void*>(&SpringJoint_set_tolerance)},
    {"QueltEngine.CharacterJoint::INTERNAL_get_swingAxis",
     reinterpret_cast<const void*>(&CharacterJoint_INTERNAL_get_swingAxis)},
    {"QueltEngine.CharacterJoint::INTERNAL_set_swingAxis",
     reinterpret_cast<const void*>(&CharacterJoint_INTERNAL_set_swingAxis)},
    {"QueltEngine.CharacterJoint::INTERNAL_get_twistLimitSpring",
     reinterpret_cast<const void*>(&CharacterJoint_INTERNAL_get_twistLimitSpring)},
    {"QueltEngine.CharacterJoint::INTERNAL_set_twistLimitSpring",
     reinterpret_cast<const void*>(&CharacterJoint_INTERNAL_set_twistLimitSpring)},
    {"QueltEngine.CharacterJoint::INTERNAL_get_swingLimitSpring",
     reinterpret_cast<const void*>(&CharacterJoint_INTERNAL_get_swingLimitSpring)},
    {"QueltEngine.CharacterJoint::INTERNAL_set_swingLimitSpring",
     reinterpret_cast<const void*>(&CharacterJoint_INTERNAL_set_swingLimitSpring)},
    {"QueltEngine.CharacterJoint::INTERNAL_get_lowTwistLimit",
     reinterpret_cast<const void*>(&CharacterJoint_INTERNAL_get_lowTwistLimit)},
    {"QueltEngine.CharacterJoint::INTERNAL_set_lowTwistLimit",
     reinterpret_cast<const void*>(&CharacterJoint_INTERNAL_set_lowTwistLimit)},
    {"QueltEngine.CharacterJoint::INTERNAL_get_highTwistLimit",
     reinterpret_cast<const void*>(&CharacterJoint_INTERNAL_get_highTwistLimit)},
    {"QueltEngine.CharacterJoint::INTERNAL_set_highTwistLimit",
     reinterpret_cast<const void*>(&CharacterJoint_INTERNAL_set_highTwistLimit)},
    {"QueltEngine.CharacterJoint::INTERNAL_get_swing1Limit",
     reinterpret_cast<const void*>(&CharacterJoint_INTERNAL_get_swing1Limit)},
    {"QueltEngine.CharacterJoint::INTERNAL_set_swing1Limit",
     reinterpret_cast<const void*>(&CharacterJoint_INTERNAL_set_swing1Limit)},
    {"QueltEngine.CharacterJoint::INTERNAL_get_swing2Limit",
     reinterpret_cast<const void*>(&CharacterJoint_INTERNAL_get_swing2Limit)},
    {"QueltEngine.CharacterJoint::INTERNAL_set_swing2Limit",
     reinterpret_cast<const void*>(&CharacterJoint_INTERNAL_set_swing2Limit)},
    {"QueltEngine.CharacterJoint::get_enableProjection",
     reinterpret_cast<const void*>(&CharacterJoint_get_enableProjection)},
    {"QueltEngine.CharacterJoint::set_enableProjection",
     reinterpret_cast<const void*>(&CharacterJoint_set_enableProjection)},
    {"QueltEngine.CharacterJoint::get_projectionDistance",
     reinterpret_cast<const void*>(&CharacterJoint_get_projectionDistance)},
    {"QueltEngine.CharacterJoint::set_projectionDistance",
     reinterpret_cast<const void*>(&CharacterJoint_set_projectionDistance)},
    {"QueltEngine.CharacterJoint::get_projectionAngle",
     reinterpret_cast<const void*>(&CharacterJoint_get_projectionAngle)},
    {"QueltEngine.CharacterJoint::set_projectionAngle",
     reinterpret_cast<const void*>(&CharacterJoint_set_projectionAngle)},
    {"QueltEngine.ConfigurableJoint::INTERNAL_get_secondaryAxis",
     reinterpret_cast<const void*>(&ConfigurableJoint_INTERNAL_get_secondaryAxis)},
    {"QueltEngine.ConfigurableJoint::INTERNAL_set_secondaryAxis",
     reinterpret_cast<const void*>(&ConfigurableJoint_INTERNAL_set_secondaryAxis)},
    {"QueltEngine.ConfigurableJoint::get_xMotion", reinterpret_cast<const void*>(&ConfigurableJoint_get_xMotion)},
    {"QueltEngine.ConfigurableJoint::set_xMotion", reinterpret_cast<const void*>(&ConfigurableJoint_set_xMotion)},
    {"QueltEngine.ConfigurableJoint::get_yMotion", reinterpret_cast<const void*>(&ConfigurableJoint_get_yMotion)},
    {"QueltEngine.ConfigurableJoint::set_yMotion", reinterpret_cast<const void*>(&ConfigurableJoint_set_yMotion)},
    {"QueltEngine.ConfigurableJoint::get_zMotion", reinterpret_cast<const void*>(&ConfigurableJoint_get_zMotion)},
    {"QueltEngine.ConfigurableJoint::set_zMotion", reinterpret_cast<const void*>(&ConfigurableJoint_set_zMotion)},
    {"QueltEngine.ConfigurableJoint::get_angularXMotion",
     reinterpret_cast<const void*>(&ConfigurableJoint_get_angularXMotion)},
    {"QueltEngine.ConfigurableJoint::set_angularXMotion",
     reinterpret_cast<const void*>(&ConfigurableJoint_set_angularXMotion)},
    {"QueltEngine.ConfigurableJoint::get_angularYMotion",
     reinterpret_cast<const void*>(&ConfigurableJoint_get_angularYMotion)},
    {"QueltEngine.ConfigurableJoint::set_angularYMotion",
     reinterpret_cast<const void*>(&ConfigurableJoint_set_angularYMotion)},
    {"QueltEngine.ConfigurableJoint::get_angularZMotion",
     reinterpret_cast<const void*>(&ConfigurableJoint_get_angularZMotion)},
    {"QueltEngine.ConfigurableJoint::set_angularZMotion",
     reinterpret_cast<const void*>(&ConfigurableJoint_set_angularZMotion)},
    {"QueltEngine.ConfigurableJoint::INTERNAL_get_linearLimitSpring",
     reinterpret_cast<const void*>(&ConfigurableJoint_INTERNAL_get_linearLimitSpring)},
    {"QueltEngine.ConfigurableJoint::INTERNAL_set_linearLimitSpring",
     reinterpret_cast<const void*>(&ConfigurableJoint_INTERNAL_set_linearLimitSpring)},
    {"QueltEngine.ConfigurableJoint::INTERNAL_get_angularXLimitSpring",
     reinterpret_cast<const void*>(&ConfigurableJoint_INTERNAL_get_angularXLimitSpring)},
    {"QueltEngine.ConfigurableJoint::INTERNAL_set_angularXLimitSpring",
     reinterpret_cast<const void*>(&ConfigurableJoint_INTERNAL_set_angularXLimitSpring)},
    {"QueltEngine.ConfigurableJoint::INTERNAL_get_angularYZLimitSpring",
     reinterpret_cast<const void*>(&ConfigurableJoint_INTERNAL_get_angularYZLimitSpring)},
    {"QueltEngine.ConfigurableJoint::INTERNAL_set_angularYZLimitSpring",
     reinterpret_cast<const void*>(&ConfigurableJoint_INTERNAL_set_angularYZLimitSpring)},
    {"QueltEngine.ConfigurableJoint::INTERNAL_get_linearLimit",
     reinterpret_cast<const void*>(&ConfigurableJoint_INTERNAL_get_linearLimit)},
    {"QueltEngine.ConfigurableJoint::INTERNAL_set_linearLimit",
     reinterpret_cast<const void*>(&ConfigurableJoint_INTERNAL_set_linearLimit)},
    {"QueltEngine.ConfigurableJoint::INTERNAL_get_lowAngularXLimit",
     reinterpret_cast<const void*>(&ConfigurableJoint_INTERNAL_get_lowAngularXLimit)},
    {"QueltEngine.ConfigurableJoint::INTERNAL_set_lowAngularXLimit",
     reinterpret_cast<const void*>(&ConfigurableJoint_INTERNAL_set_lowAngularXLimit)},
    {"QueltEngine.ConfigurableJoint::INTERNAL_get_highAngularXLimit",
     reinterpret_cast<const void*>(&ConfigurableJoint_INTERNAL_get_highAngularXLimit)},
    {"QueltEngine.ConfigurableJoint::INTERNAL_set_highAngularXLimit",
     reinterpret_cast<const void*>(&ConfigurableJoint_INTERNAL_set_highAngularXLimit)},
    {"QueltEngine.ConfigurableJoint::INTERNAL_get_angularYLimit",
     reinterpret_cast<const void*>(&ConfigurableJoint_INTERNAL_get_angularYLimit)},
    {"QueltEngine.ConfigurableJoint::INTERNAL_set_angularYLimit",
     reinterpret_cast<const void*>(&ConfigurableJoint_INTERNAL_set_angularYLimit)},
    {"QueltEngine.ConfigurableJoint::INTERNAL_get_angularZLimit",
     reinterpret_cast<const void*>(&ConfigurableJoint_INTERNAL_get_angularZLimit)},
    {"QueltEngine.ConfigurableJoint::INTERNAL_set_angularZLimit",
     reinterpret_cast<const void*>(&ConfigurableJoint_INTERNAL_set_angularZLimit)},
    {"QueltEngine.ConfigurableJoint::INTERNAL_get_targetPosition",
     reinterpret_cast<const void*>(&ConfigurableJoint_INTERNAL_get_targetPosition)},
    {"QueltEngine.ConfigurableJoint::INTERNAL_set_targetPosition",
     reinterpret_cast<const void*>(&ConfigurableJoint_INTERNAL_set_targetPosition)},
    {"QueltEngine.ConfigurableJoint::INTERNAL_get_targetVelocity",
     reinterpret_cast<const void*>(&ConfigurableJoint_INTERNAL_get_targetVelocity)},
    {"QueltEngine.ConfigurableJoint::INTERNAL_set_targetVelocity",
     reinterpret_cast<const void*>(&ConfigurableJoint_INTERNAL_set_targetVelocity)},
    {"QueltEngine.ConfigurableJoint::INTERNAL_get_targetRotation",
     reinterpret_cast<const void*>(&ConfigurableJoint_INTERNAL_get_targetRotation)},
    {"QueltEngine.ConfigurableJoint::INTERNAL_set_targetRotation",
     reinterpret_cast<const void*>(&ConfigurableJoint_INTERNAL_set_targetRotation)},
    {"QueltEngine.ConfigurableJoint::INTERNAL_get_targetAngularVelocity",
     reinterpret_cast<const void*>(&ConfigurableJoint_INTERNAL_get_targetAngularVelocity)},
    {"QueltEngine.ConfigurableJoint::INTERNAL_set_targetAngularVelocity",
     reinterpret_cast<const void*>(&ConfigurableJoint_INTERNAL_set_targetAngularVelocity)},
    {"QueltEngine.ConfigurableJoint::INTERNAL_get_xDrive",
     reinterpret_cast<const void*>(&ConfigurableJoint_INTERNAL_get_xDrive)},
    {"QueltEngine.ConfigurableJoint::INTERNAL_set_xDrive",
     reinterpret_cast<const void*>(&ConfigurableJoint_INTERNAL_set_xDrive)},
    {"QueltEngine.ConfigurableJoint::INTERNAL_get_yDrive",
     reinterpret_cast<const void*>(&ConfigurableJoint_INTERNAL_get_yDrive)},
    {"QueltEngine.ConfigurableJoint::INTERNAL_set_yDrive",
     reinterpret_cast<const void*>(&ConfigurableJoint_INTERNAL_set_yDrive)},
    {"QueltEngine.ConfigurableJoint::INTERNAL_get_zDrive",
     reinterpret_cast<const void*>(&ConfigurableJoint_INTERNAL_get_zDrive)},
    {"QueltEngine.ConfigurableJoint::INTERNAL_set_zDrive",
     reinterpret_cast<const void*>(&ConfigurableJoint_INTERNAL_set_zDrive)},
    {"QueltEngine.ConfigurableJoint::INTERNAL_get_angularXDrive",
     reinterpret_cast<const void*>(&ConfigurableJoint_INTERNAL_get_angularXDrive)},
    {"QueltEngine.ConfigurableJoint::INTERNAL_set_angularXDrive",
     reinterpret_cast<const void*>(&ConfigurableJoint_INTERNAL_set_angularXDrive)},
    {"QueltEngine.ConfigurableJoint::INTERNAL_get_angularYZDrive",
     reinterpret_cast<const void*>(&ConfigurableJoint_INTERNAL_get_angularYZDrive)},
    {"QueltEngine.ConfigurableJoint::INTERNAL_set_angularYZDrive",
     reinterpret_cast<const void*>(&ConfigurableJoint_INTERNAL_set_angularYZDrive)},
    {"QueltEngine.ConfigurableJoint::INTERNAL_get_slerpDrive",
     reinterpret_cast<const void*>(&ConfigurableJoint_INTERNAL_get_slerpDrive)},
    {"QueltEngine.ConfigurableJoint::INTERNAL_set_slerpDrive",
     reinterpret_cast<const void*>(&ConfigurableJoint_INTERNAL_set_slerpDrive)},
    {"QueltEngine.ConfigurableJoint::get_rotationDriveMode",
     reinterpret_cast<const void*>(&ConfigurableJoint_get_rotationDriveMode)},
    {"QueltEngine.ConfigurableJoint::set_rotationDriveMode",
     reinterpret_cast<const void*>(&ConfigurableJoint_set_rotationDriveMode)},
    {"QueltEngine.ConfigurableJoint::get_projectionMode",
     reinterpret_cast<const void*>(&ConfigurableJoint_get_projectionMode)},
    {"QueltEngine.ConfigurableJoint::set_projectionMode",
     reinterpret_cast<const void*>(&ConfigurableJoint_set_projectionMode)},
    {"QueltEngine.ConfigurableJoint::get_projectionDistance",
     reinterpret_cast<const void*>(&ConfigurableJoint_get_projectionDistance)},
    {"QueltEngine.ConfigurableJoint::set_projectionDistance",
     reinterpret_cast<const void*>(&ConfigurableJoint_set_projectionDistance)},
    {"QueltEngine.ConfigurableJoint::get_projectionAngle",
     reinterpret_cast<const void*>(&ConfigurableJoint_get_projectionAngle)},
    {"QueltEngine.ConfigurableJoint::set_projectionAngle",
     reinterpret_cast<const void*>(&ConfigurableJoint_set_projectionAngle)},
    {"QueltEngine.ConfigurableJoint::get_configuredInWorldSpace",
     reinterpret_cast<const void*>(&ConfigurableJoint_get_configuredInWorldSpace)},
    {"QueltEngine.ConfigurableJoint::set_configuredInWorldSpace",
     reinterpret_cast<const void*>(&ConfigurableJoint_set_configuredInWorldSpace)},
    {"QueltEngine.ConfigurableJoint::get_swapBodies", reinterpret_cast<const void*>(&ConfigurableJoint_get_swapBodies)},
    {"QueltEngine.ConfigurableJoint::set_swapBodies", reinterpret_cast<const void*>(&ConfigurableJoint_set_swapBodies)},
    {nullptr, nullptr},
};
} // namespace

// The one function here that other source files can link to. It returns the table as a pointer to
// its first row, and the number of rows is lost in that conversion, so a caller has to walk the
// rows until it meets the one with null entries.
const PhysicsInternalCallRow* GetJointInternalCalls()
{
    // The array has static storage, so the pointer stays valid for as long as the program runs;
    // the caller does not own it and must not free it. The rows are const and filled in with
    // constants, and repeated calls give the same address.
    return kJointCalls;
}
