// The script calls of the 2D joints, the effectors, the constant force and
// the material. Each reads a field or forwards to the component; the
// components clamp and refuse. Main thread.
#include "Runtime/Physics2D/Physics2DScripting.h"

#include "Runtime/Mono/ICallString.h"
#include "Runtime/Mono/ScriptingObjectCasts.h"
#include "Runtime/Mono/ScriptingObjectWrapper.h"
#include "Runtime/Mono/ScriptingUtility.h"
#include "Runtime/Objects/ComponentRequirement.h"
#include "Runtime/Physics2D/ConstantForce2D.h"
#include "Runtime/Physics2D/Effectors2D.h"
#include "Runtime/Physics2D/Joints2D.h"
#include "Runtime/Physics2D/Physics2DSettings.h"
#include "Runtime/Physics2D/Rigidbody2D.h"

namespace joint2d_bindings
{
MonoObject* Wrap(Object* object)
{
    return object != nullptr ? Scripting::ScriptingWrapperFor(object) : nullptr;
}

MonoObject* Joint2D_get_connectedBody(MonoObject* self)
{
    return Wrap(ObjectFromWrapperOrRaise<Joint2D>(self).GetConnectedRigidBody().Get());
}

void Joint2D_set_connectedBody(MonoObject* self, MonoObject* value)
{
    // The argument is taken before the joint's own null check.
    const int id = Scripting::GetInstanceIDFromScriptingWrapper(value);
    ObjectFromWrapperOrRaise<Joint2D>(self).SetConnectedRigidBody(id);
}

bool Joint2D_get_enableCollision(MonoObject* self)
{
    const Joint2D& o = ObjectFromWrapperOrRaise<Joint2D>(self);
    return o.GetEnableCollision();
}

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

float DistanceJoint2D_get_distance(MonoObject* self)
{
    const DistanceJoint2D& o = ObjectFromWrapperOrRaise<DistanceJoint2D>(self);
    return o.GetDistance();
}

void DistanceJoint2D_set_distance(MonoObject* self, float v)
{
    DistanceJoint2D& o = ObjectFromWrapperOrRaise<DistanceJoint2D>(self);
    o.SetDistance(v);
}

bool DistanceJoint2D_get_maxDistanceOnly(MonoObject* self)
{
    const DistanceJoint2D& o = ObjectFromWrapperOrRaise<DistanceJoint2D>(self);
    return o.GetMaxDistanceOnly();
}

void DistanceJoint2D_set_maxDistanceOnly(MonoObject* self, uint8_t value)
{
    DistanceJoint2D& o = ObjectFromWrapperOrRaise<DistanceJoint2D>(self);
    const bool v = value != 0;
    o.SetMaxDistanceOnly(v);
}

bool DistanceJoint2D_get_autoConfigureDistance(MonoObject* self)
{
    const DistanceJoint2D& o = ObjectFromWrapperOrRaise<DistanceJoint2D>(self);
    return o.GetAutoConfigureDistance();
}

void DistanceJoint2D_set_autoConfigureDistance(MonoObject* self, uint8_t value)
{
    DistanceJoint2D& o = ObjectFromWrapperOrRaise<DistanceJoint2D>(self);
    const bool v = value != 0;
    o.SetAutoConfigureDistance(v);
}

float SpringJoint2D_get_distance(MonoObject* self)
{
    const SpringJoint2D& o = ObjectFromWrapperOrRaise<SpringJoint2D>(self);
    return o.GetDistance();
}

void SpringJoint2D_set_distance(MonoObject* self, float v)
{
    SpringJoint2D& o = ObjectFromWrapperOrRaise<SpringJoint2D>(self);
    o.SetDistance(v);
}

float SpringJoint2D_get_dampingRatio(MonoObject* self)
{
    const SpringJoint2D& o = ObjectFromWrapperOrRaise<SpringJoint2D>(self);
    return o.GetDampingRatio();
}

void SpringJoint2D_set_dampingRatio(MonoObject* self, float v)
{
    SpringJoint2D& o = ObjectFromWrapperOrRaise<SpringJoint2D>(self);
    o.SetDampingRatio(v);
}

float SpringJoint2D_get_frequency(MonoObject* self)
{
    const SpringJoint2D& o = ObjectFromWrapperOrRaise<SpringJoint2D>(self);
    return o.GetFrequency();
}

void SpringJoint2D_set_frequency(MonoObject* self, float v)
{
    SpringJoint2D& o = ObjectFromWrapperOrRaise<SpringJoint2D>(self);
    o.SetFrequency(v);
}

bool SpringJoint2D_get_autoConfigureDistance(MonoObject* self)
{
    const SpringJoint2D& o = ObjectFromWrapperOrRaise<SpringJoint2D>(self);
    return o.GetAutoConfigureDistance();
}

void SpringJoint2D_set_autoConfigureDistance(MonoObject* self, uint8_t value)
{
    SpringJoint2D& o = ObjectFromWrapperOrRaise<SpringJoint2D>(self);
    const bool v = value != 0;
    o.SetAutoConfigureDistance(v);
}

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

bool HingeJoint2D_get_useMotor(MonoObject* self)
{
    const HingeJoint2D& o = ObjectFromWrapperOrRaise<HingeJoint2D>(self);
    return o.GetUseMotor();
}

void HingeJoint2D_set_useMotor(MonoObject* self, uint8_t value)
{
    HingeJoint2D& o = ObjectFromWrapperOrRaise<HingeJoint2D>(self);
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

void HingeJoint2D_INTERNAL_get_motor(MonoObject* self, JointMotor2D* value)
{
    const HingeJoint2D& o = ObjectFromWrapperOrRaise<HingeJoint2D>(self);
    *value = o.GetMotor();
}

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

float HingeJoint2D_INTERNAL_CALL_GetMotorTorque(MonoObject* self, float timeStep)
{
    return ObjectFromWrapperOrRaise<HingeJoint2D>(self).GetMotorTorque(timeStep);
}

float SliderJoint2D_get_angle(MonoObject* self)
{
    const SliderJoint2D& o = ObjectFromWrapperOrRaise<SliderJoint2D>(self);
    return o.GetAngle();
}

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
    const bool v = value != 0;
    o.SetAutoConfigureAngle(v);
}

bool SliderJoint2D_get_useMotor(MonoObject* self)
{
    const SliderJoint2D& o = ObjectFromWrapperOrRaise<SliderJoint2D>(self);
    return o.GetUseMotor();
}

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

void SliderJoint2D_set_useLimits(MonoObject* self, uint8_t value)
{
    SliderJoint2D& o = ObjectFromWrapperOrRaise<SliderJoint2D>(self);
    const bool v = value != 0;
    o.SetUseLimits(v);
}

void SliderJoint2D_INTERNAL_get_motor(MonoObject* self, JointMotor2D* value)
{
    const SliderJoint2D& o = ObjectFromWrapperOrRaise<SliderJoint2D>(self);
    *value = o.GetMotor();
}

void SliderJoint2D_INTERNAL_set_motor(MonoObject* self, const JointMotor2D* value)
{
    SliderJoint2D& o = ObjectFromWrapperOrRaise<SliderJoint2D>(self);
    const JointMotor2D v = *value;
    o.SetMotor(v);
}

void SliderJoint2D_INTERNAL_get_limits(MonoObject* self, JointTranslationLimits2D* value)
{
    const SliderJoint2D& o = ObjectFromWrapperOrRaise<SliderJoint2D>(self);
    *value = o.GetLimits();
}

void SliderJoint2D_INTERNAL_set_limits(MonoObject* self, const JointTranslationLimits2D* value)
{
    SliderJoint2D& o = ObjectFromWrapperOrRaise<SliderJoint2D>(self);
    const JointTranslationLimits2D v = *value;
    o.SetLimits(v);
}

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

float SliderJoint2D_INTERNAL_CALL_GetMotorForce(MonoObject* self, float timeStep)
{
    return ObjectFromWrapperOrRaise<SliderJoint2D>(self).GetMotorForce(timeStep);
}

void WheelJoint2D_INTERNAL_get_suspension(MonoObject* self, JointSuspension2D* value)
{
    const WheelJoint2D& o = ObjectFromWrapperOrRaise<WheelJoint2D>(self);
    *value = o.GetSuspension();
}

void WheelJoint2D_INTERNAL_set_suspension(MonoObject* self, const JointSuspension2D* value)
{
    WheelJoint2D& o = ObjectFromWrapperOrRaise<WheelJoint2D>(self);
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
    const bool v = value != 0;
    o.SetUseMotor(v);
}

void WheelJoint2D_INTERNAL_get_motor(MonoObject* self, JointMotor2D* value)
{
    const WheelJoint2D& o = ObjectFromWrapperOrRaise<WheelJoint2D>(self);
    *value = o.GetMotor();
}

void WheelJoint2D_INTERNAL_set_motor(MonoObject* self, const JointMotor2D* value)
{
    WheelJoint2D& o = ObjectFromWrapperOrRaise<WheelJoint2D>(self);
    const JointMotor2D v = *value;
    o.SetMotor(v);
}

float WheelJoint2D_get_jointTranslation(MonoObject* self)
{
    const WheelJoint2D& o = ObjectFromWrapperOrRaise<WheelJoint2D>(self);
    return o.GetJointTranslation();
}

float WheelJoint2D_get_jointSpeed(MonoObject* self)
{
    const WheelJoint2D& o = ObjectFromWrapperOrRaise<WheelJoint2D>(self);
    return o.GetJointSpeed();
}

float WheelJoint2D_INTERNAL_CALL_GetMotorTorque(MonoObject* self, float timeStep)
{
    return ObjectFromWrapperOrRaise<WheelJoint2D>(self).GetMotorTorque(timeStep);
}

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

float RelativeJoint2D_get_maxForce(MonoObject* self)
{
    const RelativeJoint2D& o = ObjectFromWrapperOrRaise<RelativeJoint2D>(self);
    return o.GetMaxForce();
}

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

void RelativeJoint2D_set_autoConfigureOffset(MonoObject* self, uint8_t value)
{
    RelativeJoint2D& o = ObjectFromWrapperOrRaise<RelativeJoint2D>(self);
    const bool v = value != 0;
    o.SetAutoConfigureOffset(v);
}

void RelativeJoint2D_INTERNAL_get_linearOffset(MonoObject* self, Vector2f* value)
{
    const RelativeJoint2D& o = ObjectFromWrapperOrRaise<RelativeJoint2D>(self);
    *value = o.GetLinearOffset();
}

void RelativeJoint2D_INTERNAL_set_linearOffset(MonoObject* self, const Vector2f* value)
{
    RelativeJoint2D& o = ObjectFromWrapperOrRaise<RelativeJoint2D>(self);
    const Vector2f v = *value;
    o.SetLinearOffset(v);
}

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

void RelativeJoint2D_INTERNAL_get_target(MonoObject* self, Vector2f* value)
{
    const RelativeJoint2D& o = ObjectFromWrapperOrRaise<RelativeJoint2D>(self);
    *value = o.GetTarget();
}

void TargetJoint2D_INTERNAL_get_anchor(MonoObject* self, Vector2f* value)
{
    const TargetJoint2D& o = ObjectFromWrapperOrRaise<TargetJoint2D>(self);
    *value = o.GetAnchor();
}

void TargetJoint2D_INTERNAL_set_anchor(MonoObject* self, const Vector2f* value)
{
    TargetJoint2D& o = ObjectFromWrapperOrRaise<TargetJoint2D>(self);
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
    const Vector2f v = *value;
    o.SetTarget(v);
}

bool TargetJoint2D_get_autoConfigureTarget(MonoObject* self)
{
    const TargetJoint2D& o = ObjectFromWrapperOrRaise<TargetJoint2D>(self);
    return o.GetAutoConfigureTarget();
}

void TargetJoint2D_set_autoConfigureTarget(MonoObject* self, uint8_t value)
{
    TargetJoint2D& o = ObjectFromWrapperOrRaise<TargetJoint2D>(self);
    const bool v = value != 0;
    o.SetAutoConfigureTarget(v);
}

float TargetJoint2D_get_maxForce(MonoObject* self)
{
    const TargetJoint2D& o = ObjectFromWrapperOrRaise<TargetJoint2D>(self);
    return o.GetMaxForce();
}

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

void PhysicsMaterial2D_Internal_Create(MonoObject* self, MonoString* name)
{
    PhysicsMaterial2D* material = static_cast<PhysicsMaterial2D*>(
        Object::Produce(ClassID(PhysicsMaterial2D), 0, kMemBaseObject, kCreateObjectDefault));
    SmartResetObject(*material);
    material->SetName(ICallString(name).AsUTF8().c_str());
    Scripting::BindWrapperToObject(self, material);
}

float PhysicsMaterial2D_get_friction(MonoObject* self)
{
    const PhysicsMaterial2D& o = ObjectFromWrapperOrRaise<PhysicsMaterial2D>(self);
    return o.GetFriction();
}

void PhysicsMaterial2D_set_friction(MonoObject* self, float v)
{
    PhysicsMaterial2D& o = ObjectFromWrapperOrRaise<PhysicsMaterial2D>(self);
    o.SetFriction(v);
}

float PhysicsMaterial2D_get_bounciness(MonoObject* self)
{
    const PhysicsMaterial2D& o = ObjectFromWrapperOrRaise<PhysicsMaterial2D>(self);
    return o.GetBounciness();
}

void PhysicsMaterial2D_set_bounciness(MonoObject* self, float v)
{
    PhysicsMaterial2D& o = ObjectFromWrapperOrRaise<PhysicsMaterial2D>(self);
    o.SetBounciness(v);
}

void ConstantForce2D_INTERNAL_get_force(MonoObject* self, Vector2f* value)
{
    const ConstantForce2D& o = ObjectFromWrapperOrRaise<ConstantForce2D>(self);
    *value = o.GetForce();
}

void ConstantForce2D_INTERNAL_set_force(MonoObject* self, const Vector2f* value)
{
    ConstantForce2D& o = ObjectFromWrapperOrRaise<ConstantForce2D>(self);
    const Vector2f v = *value;
    o.SetForce(v);
}

void ConstantForce2D_INTERNAL_get_relativeForce(MonoObject* self, Vector2f* value)
{
    const ConstantForce2D& o = ObjectFromWrapperOrRaise<ConstantForce2D>(self);
    *value = o.GetRelativeForce();
}

void ConstantForce2D_INTERNAL_set_relativeForce(MonoObject* self, const Vector2f* value)
{
    ConstantForce2D& o = ObjectFromWrapperOrRaise<ConstantForce2D>(self);
    const Vector2f v = *value;
    o.SetRelativeForce(v);
}

float ConstantForce2D_get_torque(MonoObject* self)
{
    const ConstantForce2D& o = ObjectFromWrapperOrRaise<ConstantForce2D>(self);
    return o.GetTorque();
}

void ConstantForce2D_set_torque(MonoObject* self, float v)
{
    ConstantForce2D& o = ObjectFromWrapperOrRaise<ConstantForce2D>(self);
    o.SetTorque(v);
}

bool Effector2D_get_useColliderMask(MonoObject* self)
{
    const Effector2D& o = ObjectFromWrapperOrRaise<Effector2D>(self);
    return o.GetUseColliderMask();
}

void Effector2D_set_useColliderMask(MonoObject* self, uint8_t value)
{
    Effector2D& o = ObjectFromWrapperOrRaise<Effector2D>(self);
    const bool v = value != 0;
    o.SetUseColliderMask(v);
}

int Effector2D_get_colliderMask(MonoObject* self)
{
    const Effector2D& o = ObjectFromWrapperOrRaise<Effector2D>(self);
    return int(o.GetColliderMask());
}

void Effector2D_set_colliderMask(MonoObject* self, int v)
{
    Effector2D& o = ObjectFromWrapperOrRaise<Effector2D>(self);
    o.SetColliderMask(uint32_t(v));
}

bool Effector2D_get_requiresCollider(MonoObject* self)
{
    const Effector2D& o = ObjectFromWrapperOrRaise<Effector2D>(self);
    return o.GetRequiresCollider();
}

bool Effector2D_get_designedForTrigger(MonoObject* self)
{
    const Effector2D& o = ObjectFromWrapperOrRaise<Effector2D>(self);
    return o.GetDesignedForTrigger();
}

bool Effector2D_get_designedForNonTrigger(MonoObject* self)
{
    const Effector2D& o = ObjectFromWrapperOrRaise<Effector2D>(self);
    return o.GetDesignedForNonTrigger();
}

bool AreaEffector2D_get_useGlobalAngle(MonoObject* self)
{
    const AreaEffector2D& o = ObjectFromWrapperOrRaise<AreaEffector2D>(self);
    return o.GetUseGlobalAngle();
}

void AreaEffector2D_set_useGlobalAngle(MonoObject* self, uint8_t value)
{
    AreaEffector2D& o = ObjectFromWrapperOrRaise<AreaEffector2D>(self);
    const bool v = value != 0;
    o.SetUseGlobalAngle(v);
}

float AreaEffector2D_get_forceAngle(MonoObject* self)
{
    const AreaEffector2D& o = ObjectFromWrapperOrRaise<AreaEffector2D>(self);
    return o.GetForceAngle();
}

void AreaEffector2D_set_forceAngle(MonoObject* self, float v)
{
    AreaEffector2D& o = ObjectFromWrapperOrRaise<AreaEffector2D>(self);
    o.SetForceAngle(v);
}

float AreaEffector2D_get_forceMagnitude(MonoObject* self)
{
    const AreaEffector2D& o = ObjectFromWrapperOrRaise<AreaEffector2D>(self);
    return o.GetForceMagnitude();
}

void AreaEffector2D_set_forceMagnitude(MonoObject* self, float v)
{
    AreaEffector2D& o = ObjectFromWrapperOrRaise<AreaEffector2D>(self);
    o.SetForceMagnitude(v);
}

float AreaEffector2D_get_forceVariation(MonoObject* self)
{
    const AreaEffector2D& o = ObjectFromWrapperOrRaise<AreaEffector2D>(self);
    return o.GetForceVariation();
}

void AreaEffector2D_set_forceVariation(MonoObject* self, float v)
{
    AreaEffector2D& o = ObjectFromWrapperOrRaise<AreaEffector2D>(self);
    o.SetForceVariation(v);
}

float AreaEffector2D_get_drag(MonoObject* self)
{
    const AreaEffector2D& o = ObjectFromWrapperOrRaise<AreaEffector2D>(self);
    return o.GetDrag();
}

void AreaEffector2D_set_drag(MonoObject* self, float v)
{
    AreaEffector2D& o = ObjectFromWrapperOrRaise<AreaEffector2D>(self);
    o.SetDrag(v);
}

float AreaEffector2D_get_angularDrag(MonoObject* self)
{
    const AreaEffector2D& o = ObjectFromWrapperOrRaise<AreaEffector2D>(self);
    return o.GetAngularDrag();
}

void AreaEffector2D_set_angularDrag(MonoObject* self, float v)
{
    AreaEffector2D& o = ObjectFromWrapperOrRaise<AreaEffector2D>(self);
    o.SetAngularDrag(v);
}

int AreaEffector2D_get_forceTarget(MonoObject* self)
{
    const AreaEffector2D& o = ObjectFromWrapperOrRaise<AreaEffector2D>(self);
    return o.GetForceTarget();
}

void AreaEffector2D_set_forceTarget(MonoObject* self, int v)
{
    AreaEffector2D& o = ObjectFromWrapperOrRaise<AreaEffector2D>(self);
    o.SetForceTarget(v);
}

float PointEffector2D_get_forceMagnitude(MonoObject* self)
{
    const PointEffector2D& o = ObjectFromWrapperOrRaise<PointEffector2D>(self);
    return o.GetForceMagnitude();
}

void PointEffector2D_set_forceMagnitude(MonoObject* self, float v)
{
    PointEffector2D& o = ObjectFromWrapperOrRaise<PointEffector2D>(self);
    o.SetForceMagnitude(v);
}

float PointEffector2D_get_forceVariation(MonoObject* self)
{
    const PointEffector2D& o = ObjectFromWrapperOrRaise<PointEffector2D>(self);
    return o.GetForceVariation();
}

void PointEffector2D_set_forceVariation(MonoObject* self, float v)
{
    PointEffector2D& o = ObjectFromWrapperOrRaise<PointEffector2D>(self);
    o.SetForceVariation(v);
}

float PointEffector2D_get_distanceScale(MonoObject* self)
{
    const PointEffector2D& o = ObjectFromWrapperOrRaise<PointEffector2D>(self);
    return o.GetDistanceScale();
}

void PointEffector2D_set_distanceScale(MonoObject* self, float v)
{
    PointEffector2D& o = ObjectFromWrapperOrRaise<PointEffector2D>(self);
    o.SetDistanceScale(v);
}

float PointEffector2D_get_drag(MonoObject* self)
{
    const PointEffector2D& o = ObjectFromWrapperOrRaise<PointEffector2D>(self);
    return o.GetDrag();
}

void PointEffector2D_set_drag(MonoObject* self, float v)
{
    PointEffector2D& o = ObjectFromWrapperOrRaise<PointEffector2D>(self);
    o.SetDrag(v);
}

float PointEffector2D_get_angularDrag(MonoObject* self)
{
    const PointEffector2D& o = ObjectFromWrapperOrRaise<PointEffector2D>(self);
    return o.GetAngularDrag();
}

void PointEffector2D_set_angularDrag(MonoObject* self, float v)
{
    PointEffector2D& o = ObjectFromWrapperOrRaise<PointEffector2D>(self);
    o.SetAngularDrag(v);
}

int PointEffector2D_get_forceSource(MonoObject* self)
{
    const PointEffector2D& o = ObjectFromWrapperOrRaise<PointEffector2D>(self);
    return o.GetForceSource();
}

void PointEffector2D_set_forceSource(MonoObject* self, int v)
{
    PointEffector2D& o = ObjectFromWrapperOrRaise<PointEffector2D>(self);
    o.SetForceSource(v);
}

int PointEffector2D_get_forceTarget(MonoObject* self)
{
    const PointEffector2D& o = ObjectFromWrapperOrRaise<PointEffector2D>(self);
    return o.GetForceTarget();
}

void PointEffector2D_set_forceTarget(MonoObject* self, int v)
{
    PointEffector2D& o = ObjectFromWrapperOrRaise<PointEffector2D>(self);
    o.SetForceTarget(v);
}

int PointEffector2D_get_forceMode(MonoObject* self)
{
    const PointEffector2D& o = ObjectFromWrapperOrRaise<PointEffector2D>(self);
    return o.GetForceMode();
}

void PointEffector2D_set_forceMode(MonoObject* self, int v)
{
    PointEffector2D& o = ObjectFromWrapperOrRaise<PointEffector2D>(self);
    o.SetForceMode(v);
}

float BuoyancyEffector2D_get_surfaceLevel(MonoObject* self)
{
    const BuoyancyEffector2D& o = ObjectFromWrapperOrRaise<BuoyancyEffector2D>(self);
    return o.GetSurfaceLevel();
}

void BuoyancyEffector2D_set_surfaceLevel(MonoObject* self, float v)
{
    BuoyancyEffector2D& o = ObjectFromWrapperOrRaise<BuoyancyEffector2D>(self);
    o.SetSurfaceLevel(v);
}

float BuoyancyEffector2D_get_density(MonoObject* self)
{
    const BuoyancyEffector2D& o = ObjectFromWrapperOrRaise<BuoyancyEffector2D>(self);
    return o.GetDensity();
}

void BuoyancyEffector2D_set_density(MonoObject* self, float v)
{
    BuoyancyEffector2D& o = ObjectFromWrapperOrRaise<BuoyancyEffector2D>(self);
    o.SetDensity(v);
}

float BuoyancyEffector2D_get_linearDrag(MonoObject* self)
{
    const BuoyancyEffector2D& o = ObjectFromWrapperOrRaise<BuoyancyEffector2D>(self);
    return o.GetLinearDrag();
}

void BuoyancyEffector2D_set_linearDrag(MonoObject* self, float v)
{
    BuoyancyEffector2D& o = ObjectFromWrapperOrRaise<BuoyancyEffector2D>(self);
    o.SetLinearDrag(v);
}

float BuoyancyEffector2D_get_angularDrag(MonoObject* self)
{
    const BuoyancyEffector2D& o = ObjectFromWrapperOrRaise<BuoyancyEffector2D>(self);
    return o.GetAngularDrag();
}

void BuoyancyEffector2D_set_angularDrag(MonoObject* self, float v)
{
    BuoyancyEffector2D& o = ObjectFromWrapperOrRaise<BuoyancyEffector2D>(self);
    o.SetAngularDrag(v);
}

float BuoyancyEffector2D_get_flowAngle(MonoObject* self)
{
    const BuoyancyEffector2D& o = ObjectFromWrapperOrRaise<BuoyancyEffector2D>(self);
    return o.GetFlowAngle();
}

void BuoyancyEffector2D_set_flowAngle(MonoObject* self, float v)
{
    BuoyancyEffector2D& o = ObjectFromWrapperOrRaise<BuoyancyEffector2D>(self);
    o.SetFlowAngle(v);
}

float BuoyancyEffector2D_get_flowMagnitude(MonoObject* self)
{
    const BuoyancyEffector2D& o = ObjectFromWrapperOrRaise<BuoyancyEffector2D>(self);
    return o.GetFlowMagnitude();
}

void BuoyancyEffector2D_set_flowMagnitude(MonoObject* self, float v)
{
    BuoyancyEffector2D& o = ObjectFromWrapperOrRaise<BuoyancyEffector2D>(self);
    o.SetFlowMagnitude(v);
}

float BuoyancyEffector2D_get_flowVariation(MonoObject* self)
{
    const BuoyancyEffector2D& o = ObjectFromWrapperOrRaise<BuoyancyEffector2D>(self);
    return o.GetFlowVariation();
}

void BuoyancyEffector2D_set_flowVariation(MonoObject* self, float v)
{
    BuoyancyEffector2D& o = ObjectFromWrapperOrRaise<BuoyancyEffector2D>(self);
    o.SetFlowVariation(v);
}

bool PlatformEffector2D_get_useOneWay(MonoObject* self)
{
    const PlatformEffector2D& o = ObjectFromWrapperOrRaise<PlatformEffector2D>(self);
    return o.GetUseOneWay();
}

void PlatformEffector2D_set_useOneWay(MonoObject* self, uint8_t value)
{
    PlatformEffector2D& o = ObjectFromWrapperOrRaise<PlatformEffector2D>(self);
    const bool v = value != 0;
    o.SetUseOneWay(v);
}

bool PlatformEffector2D_get_useOneWayGrouping(MonoObject* self)
{
    const PlatformEffector2D& o = ObjectFromWrapperOrRaise<PlatformEffector2D>(self);
    return o.GetUseOneWayGrouping();
}

void PlatformEffector2D_set_useOneWayGrouping(MonoObject* self, uint8_t value)
{
    PlatformEffector2D& o = ObjectFromWrapperOrRaise<PlatformEffector2D>(self);
    const bool v = value != 0;
    o.SetUseOneWayGrouping(v);
}

bool PlatformEffector2D_get_useSideFriction(MonoObject* self)
{
    const PlatformEffector2D& o = ObjectFromWrapperOrRaise<PlatformEffector2D>(self);
    return o.GetUseSideFriction();
}

void PlatformEffector2D_set_useSideFriction(MonoObject* self, uint8_t value)
{
    PlatformEffector2D& o = ObjectFromWrapperOrRaise<PlatformEffector2D>(self);
    const bool v = value != 0;
    o.SetUseSideFriction(v);
}

bool PlatformEffector2D_get_useSideBounce(MonoObject* self)
{
    const PlatformEffector2D& o = ObjectFromWrapperOrRaise<PlatformEffector2D>(self);
    return o.GetUseSideBounce();
}

void PlatformEffector2D_set_useSideBounce(MonoObject* self, uint8_t value)
{
    PlatformEffector2D& o = ObjectFromWrapperOrRaise<PlatformEffector2D>(self);
    const bool v = value != 0;
    o.SetUseSideBounce(v);
}

float PlatformEffector2D_get_surfaceArc(MonoObject* self)
{
    const PlatformEffector2D& o = ObjectFromWrapperOrRaise<PlatformEffector2D>(self);
    return o.GetSurfaceArc();
}

void PlatformEffector2D_set_surfaceArc(MonoObject* self, float v)
{
    PlatformEffector2D& o = ObjectFromWrapperOrRaise<PlatformEffector2D>(self);
    o.SetSurfaceArc(v);
}

float PlatformEffector2D_get_sideArc(MonoObject* self)
{
    const PlatformEffector2D& o = ObjectFromWrapperOrRaise<PlatformEffector2D>(self);
    return o.GetSideArc();
}

void PlatformEffector2D_set_sideArc(MonoObject* self, float v)
{
    PlatformEffector2D& o = ObjectFromWrapperOrRaise<PlatformEffector2D>(self);
    o.SetSideArc(v);
}

float SurfaceEffector2D_get_speed(MonoObject* self)
{
    const SurfaceEffector2D& o = ObjectFromWrapperOrRaise<SurfaceEffector2D>(self);
    return o.GetSpeed();
}

void SurfaceEffector2D_set_speed(MonoObject* self, float v)
{
    SurfaceEffector2D& o = ObjectFromWrapperOrRaise<SurfaceEffector2D>(self);
    o.SetSpeed(v);
}

float SurfaceEffector2D_get_speedVariation(MonoObject* self)
{
    const SurfaceEffector2D& o = ObjectFromWrapperOrRaise<SurfaceEffector2D>(self);
    return o.GetSpeedVariation();
}

void SurfaceEffector2D_set_speedVariation(MonoObject* self, float v)
{
    SurfaceEffector2D& o = ObjectFromWrapperOrRaise<SurfaceEffector2D>(self);
    o.SetSpeedVariation(v);
}

float SurfaceEffector2D_get_forceScale(MonoObject* self)
{
    const SurfaceEffector2D& o = ObjectFromWrapperOrRaise<SurfaceEffector2D>(self);
    return o.GetForceScale();
}

void SurfaceEffector2D_set_forceScale(MonoObject* self, float v)
{
    SurfaceEffector2D& o = ObjectFromWrapperOrRaise<SurfaceEffector2D>(self);
    o.SetForceScale(v);
}

bool SurfaceEffector2D_get_useContactForce(MonoObject* self)
{
    const SurfaceEffector2D& o = ObjectFromWrapperOrRaise<SurfaceEffector2D>(self);
    return o.GetUseContactForce();
}

void SurfaceEffector2D_set_useContactForce(MonoObject* self, uint8_t value)
{
    SurfaceEffector2D& o = ObjectFromWrapperOrRaise<SurfaceEffector2D>(self);
    const bool v = value != 0;
    o.SetUseContactForce(v);
}

bool SurfaceEffector2D_get_useFriction(MonoObject* self)
{
    const SurfaceEffector2D& o = ObjectFromWrapperOrRaise<SurfaceEffector2D>(self);
    return o.GetUseFriction();
}

void SurfaceEffector2D_set_useFriction(MonoObject* self, uint8_t value)
{
    SurfaceEffector2D& o = ObjectFromWrapperOrRaise<SurfaceEffector2D>(self);
    const bool v = value != 0;
    o.SetUseFriction(v);
}

bool SurfaceEffector2D_get_useBounce(MonoObject* self)
{
    const SurfaceEffector2D& o = ObjectFromWrapperOrRaise<SurfaceEffector2D>(self);
    return o.GetUseBounce();
}

void SurfaceEffector2D_set_useBounce(MonoObject* self, uint8_t value)
{
    SurfaceEffector2D& o = ObjectFromWrapperOrRaise<SurfaceEffector2D>(self);
    const bool v = value != 0;
    o.SetUseBounce(v);
}

#define QUELT_JOINT2D_CALL(klass, method, function)                                                                    \
    {                                                                                                                  \
        "QueltEngine." klass "::" method, reinterpret_cast<const void*>(&function)                                     \
    }

const Physics2DInternalCallRow kCalls[] = {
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
    QUELT_JOINT2D_CALL("DistanceJoint2D", "get_distance", DistanceJoint2D_get_distance),
    QUELT_JOINT2D_CALL("DistanceJoint2D", "set_distance", DistanceJoint2D_set_distance),
    QUELT_JOINT2D_CALL("DistanceJoint2D", "get_maxDistanceOnly", DistanceJoint2D_get_maxDistanceOnly),
    QUELT_JOINT2D_CALL("DistanceJoint2D", "set_maxDistanceOnly", DistanceJoint2D_set_maxDistanceOnly),
    QUELT_JOINT2D_CALL("DistanceJoint2D", "get_autoConfigureDistance", DistanceJoint2D_get_autoConfigureDistance),
    QUELT_JOINT2D_CALL("DistanceJoint2D", "set_autoConfigureDistance", DistanceJoint2D_set_autoConfigureDistance),
    QUELT_JOINT2D_CALL("SpringJoint2D", "get_distance", SpringJoint2D_get_distance),
    QUELT_JOINT2D_CALL("SpringJoint2D", "set_distance", SpringJoint2D_set_distance),
    QUELT_JOINT2D_CALL("SpringJoint2D", "get_dampingRatio", SpringJoint2D_get_dampingRatio),
    QUELT_JOINT2D_CALL("SpringJoint2D", "set_dampingRatio", SpringJoint2D_set_dampingRatio),
    QUELT_JOINT2D_CALL("SpringJoint2D", "get_frequency", SpringJoint2D_get_frequency),
    QUELT_JOINT2D_CALL("SpringJoint2D", "set_frequency", SpringJoint2D_set_frequency),
    QUELT_JOINT2D_CALL("SpringJoint2D", "get_autoConfigureDistance", SpringJoint2D_get_autoConfigureDistance),
    QUELT_JOINT2D_CALL("SpringJoint2D", "set_autoConfigureDistance", SpringJoint2D_set_autoConfigureDistance),
    QUELT_JOINT2D_CALL("FixedJoint2D", "get_dampingRatio", FixedJoint2D_get_dampingRatio),
    QUELT_JOINT2D_CALL("FixedJoint2D", "set_dampingRatio", FixedJoint2D_set_dampingRatio),
    QUELT_JOINT2D_CALL("FixedJoint2D", "get_frequency", FixedJoint2D_get_frequency),
    QUELT_JOINT2D_CALL("FixedJoint2D", "set_frequency", FixedJoint2D_set_frequency),
    QUELT_JOINT2D_CALL("FixedJoint2D", "get_referenceAngle", FixedJoint2D_get_referenceAngle),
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
    QUELT_JOINT2D_CALL("WheelJoint2D", "INTERNAL_get_suspension", WheelJoint2D_INTERNAL_get_suspension),
    QUELT_JOINT2D_CALL("WheelJoint2D", "INTERNAL_set_suspension", WheelJoint2D_INTERNAL_set_suspension),
    QUELT_JOINT2D_CALL("WheelJoint2D", "get_useMotor", WheelJoint2D_get_useMotor),
    QUELT_JOINT2D_CALL("WheelJoint2D", "set_useMotor", WheelJoint2D_set_useMotor),
    QUELT_JOINT2D_CALL("WheelJoint2D", "INTERNAL_get_motor", WheelJoint2D_INTERNAL_get_motor),
    QUELT_JOINT2D_CALL("WheelJoint2D", "INTERNAL_set_motor", WheelJoint2D_INTERNAL_set_motor),
    QUELT_JOINT2D_CALL("WheelJoint2D", "get_jointTranslation", WheelJoint2D_get_jointTranslation),
    QUELT_JOINT2D_CALL("WheelJoint2D", "get_jointSpeed", WheelJoint2D_get_jointSpeed),
    QUELT_JOINT2D_CALL("WheelJoint2D", "INTERNAL_CALL_GetMotorTorque", WheelJoint2D_INTERNAL_CALL_GetMotorTorque),
    QUELT_JOINT2D_CALL("FrictionJoint2D", "get_maxForce", FrictionJoint2D_get_maxForce),
    QUELT_JOINT2D_CALL("FrictionJoint2D", "set_maxForce", FrictionJoint2D_set_maxForce),
    QUELT_JOINT2D_CALL("FrictionJoint2D", "get_maxTorque", FrictionJoint2D_get_maxTorque),
    QUELT_JOINT2D_CALL("FrictionJoint2D", "set_maxTorque", FrictionJoint2D_set_maxTorque),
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
    QUELT_JOINT2D_CALL("PhysicsMaterial2D", "Internal_Create", PhysicsMaterial2D_Internal_Create),
    QUELT_JOINT2D_CALL("PhysicsMaterial2D", "get_friction", PhysicsMaterial2D_get_friction),
    QUELT_JOINT2D_CALL("PhysicsMaterial2D", "set_friction", PhysicsMaterial2D_set_friction),
    QUELT_JOINT2D_CALL("PhysicsMaterial2D", "get_bounciness", PhysicsMaterial2D_get_bounciness),
    QUELT_JOINT2D_CALL("PhysicsMaterial2D", "set_bounciness", PhysicsMaterial2D_set_bounciness),
    QUELT_JOINT2D_CALL("ConstantForce2D", "INTERNAL_get_force", ConstantForce2D_INTERNAL_get_force),
    QUELT_JOINT2D_CALL("ConstantForce2D", "INTERNAL_set_force", ConstantForce2D_INTERNAL_set_force),
    QUELT_JOINT2D_CALL("ConstantForce2D", "INTERNAL_get_relativeForce", ConstantForce2D_INTERNAL_get_relativeForce),
    QUELT_JOINT2D_CALL("ConstantForce2D", "INTERNAL_set_relativeForce", ConstantForce2D_INTERNAL_set_relativeForce),
    QUELT_JOINT2D_CALL("ConstantForce2D", "get_torque", ConstantForce2D_get_torque),
    QUELT_JOINT2D_CALL("ConstantForce2D", "set_torque", ConstantForce2D_set_torque),
    QUELT_JOINT2D_CALL("Effector2D", "get_useColliderMask", Effector2D_get_useColliderMask),
    QUELT_JOINT2D_CALL("Effector2D", "set_useColliderMask", Effector2D_set_useColliderMask),
    QUELT_JOINT2D_CALL("Effector2D", "get_colliderMask", Effector2D_get_colliderMask),
    QUELT_JOINT2D_CALL("Effector2D", "set_colliderMask", Effector2D_set_colliderMask),
    QUELT_JOINT2D_CALL("Effector2D", "get_requiresCollider", Effector2D_get_requiresCollider),
    QUELT_JOINT2D_CALL("Effector2D", "get_designedForTrigger", Effector2D_get_designedForTrigger),
    QUELT_JOINT2D_CALL("Effector2D", "get_designedForNonTrigger", Effector2D_get_designedForNonTrigger),
    QUELT_JOINT2D_CALL("AreaEffector2D", "get_useGlobalAngle", AreaEffector2D_get_useGlobalAngle),
    QUELT_JOINT2D_CALL("AreaEffector2D", "set_useGlobalAngle", AreaEffector2D_set_useGlobalAngle),
    QUELT_JOINT2D_CALL("AreaEffector2D", "get_forceAngle", AreaEffector2D_get_forceAngle),
    QUELT_JOINT2D_CALL("AreaEffector2D", "set_forceAngle", AreaEffector2D_set_forceAngle),
    QUELT_JOINT2D_CALL("AreaEffector2D", "get_forceMagnitude", AreaEffector2D_get_forceMagnitude),
    QUELT_JOINT2D_CALL("AreaEffector2D", "set_forceMagnitude", AreaEffector2D_set_forceMagnitude),
    QUELT_JOINT2D_CALL("AreaEffector2D", "get_forceVariation", AreaEffector2D_get_forceVariation),
    QUELT_JOINT2D_CALL("AreaEffector2D", "set_forceVariation", AreaEffector2D_set_forceVariation),
    QUELT_JOINT2D_CALL("AreaEffector2D", "get_drag", AreaEffector2D_get_drag),
    QUELT_JOINT2D_CALL("AreaEffector2D", "set_drag", AreaEffector2D_set_drag),
    QUELT_JOINT2D_CALL("AreaEffector2D", "get_angularDrag", AreaEffector2D_get_angularDrag),
    QUELT_JOINT2D_CALL("AreaEffector2D", "set_angularDrag", AreaEffector2D_set_angularDrag),
    QUELT_JOINT2D_CALL("AreaEffector2D", "get_forceTarget", AreaEffector2D_get_forceTarget),
    QUELT_JOINT2D_CALL("AreaEffector2D", "set_forceTarget", AreaEffector2D_set_forceTarget),
    QUELT_JOINT2D_CALL("PointEffector2D", "get_forceMagnitude", PointEffector2D_get_forceMagnitude),
    QUELT_JOINT2D_CALL("PointEffector2D", "set_forceMagnitude", PointEffector2D_set_forceMagnitude),
    QUELT_JOINT2D_CALL("PointEffector2D", "get_forceVariation", PointEffector2D_get_forceVariation),
    QUELT_JOINT2D_CALL("PointEffector2D", "set_forceVariation", PointEffector2D_set_forceVariation),
    QUELT_JOINT2D_CALL("PointEffector2D", "get_distanceScale", PointEffector2D_get_distanceScale),
    QUELT_JOINT2D_CALL("PointEffector2D", "set_distanceScale", PointEffector2D_set_distanceScale),
    QUELT_JOINT2D_CALL("PointEffector2D", "get_drag", PointEffector2D_get_drag),
    QUELT_JOINT2D_CALL("PointEffector2D", "set_drag", PointEffector2D_set_drag),
    QUELT_JOINT2D_CALL("PointEffector2D", "get_angularDrag", PointEffector2D_get_angularDrag),
    QUELT_JOINT2D_CALL("PointEffector2D", "set_angularDrag", PointEffector2D_set_angularDrag),
    QUELT_JOINT2D_CALL("PointEffector2D", "get_forceSource", PointEffector2D_get_forceSource),
    QUELT_JOINT2D_CALL("PointEffector2D", "set_forceSource", PointEffector2D_set_forceSource),
    QUELT_JOINT2D_CALL("PointEffector2D", "get_forceTarget", PointEffector2D_get_forceTarget),
    QUELT_JOINT2D_CALL("PointEffector2D", "set_forceTarget", PointEffector2D_set_forceTarget),
    QUELT_JOINT2D_CALL("PointEffector2D", "get_forceMode", PointEffector2D_get_forceMode),
    QUELT_JOINT2D_CALL("PointEffector2D", "set_forceMode", PointEffector2D_set_forceMode),
    QUELT_JOINT2D_CALL("BuoyancyEffector2D", "get_surfaceLevel", BuoyancyEffector2D_get_surfaceLevel),
    QUELT_JOINT2D_CALL("BuoyancyEffector2D", "set_surfaceLevel", BuoyancyEffector2D_set_surfaceLevel),
    QUELT_JOINT2D_CALL("BuoyancyEffector2D", "get_density", BuoyancyEffector2D_get_density),
    QUELT_JOINT2D_CALL("BuoyancyEffector2D", "set_density", BuoyancyEffector2D_set_density),
    QUELT_JOINT2D_CALL("BuoyancyEffector2D", "get_linearDrag", BuoyancyEffector2D_get_linearDrag),
    QUELT_JOINT2D_CALL("BuoyancyEffector2D", "set_linearDrag", BuoyancyEffector2D_set_linearDrag),
    QUELT_JOINT2D_CALL("BuoyancyEffector2D", "get_angularDrag", BuoyancyEffector2D_get_angularDrag),
    QUELT_JOINT2D_CALL("BuoyancyEffector2D", "set_angularDrag", BuoyancyEffector2D_set_angularDrag),
    QUELT_JOINT2D_CALL("BuoyancyEffector2D", "get_flowAngle", BuoyancyEffector2D_get_flowAngle),
    QUELT_JOINT2D_CALL("BuoyancyEffector2D", "set_flowAngle", BuoyancyEffector2D_set_flowAngle),
    QUELT_JOINT2D_CALL("BuoyancyEffector2D", "get_flowMagnitude", BuoyancyEffector2D_get_flowMagnitude),
    QUELT_JOINT2D_CALL("BuoyancyEffector2D", "set_flowMagnitude", BuoyancyEffector2D_set_flowMagnitude),
    QUELT_JOINT2D_CALL("BuoyancyEffector2D", "get_flowVariation", BuoyancyEffector2D_get_flowVariation),
    QUELT_JOINT2D_CALL("BuoyancyEffector2D", "set_flowVariation", BuoyancyEffector2D_set_flowVariation),
    QUELT_JOINT2D_CALL("PlatformEffector2D", "get_useOneWay", PlatformEffector2D_get_useOneWay),
    QUELT_JOINT2D_CALL("PlatformEffector2D", "set_useOneWay", PlatformEffector2D_set_useOneWay),
    QUELT_JOINT2D_CALL("PlatformEffector2D", "get_useOneWayGrouping", PlatformEffector2D_get_useOneWayGrouping),
    QUELT_JOINT2D_CALL("PlatformEffector2D", "set_useOneWayGrouping", PlatformEffector2D_set_useOneWayGrouping),
    QUELT_JOINT2D_CALL("PlatformEffector2D", "get_useSideFriction", PlatformEffector2D_get_useSideFriction),
    QUELT_JOINT2D_CALL("PlatformEffector2D", "set_useSideFriction", PlatformEffector2D_set_useSideFriction),
    QUELT_JOINT2D_CALL("PlatformEffector2D", "get_useSideBounce", PlatformEffector2D_get_useSideBounce),
    QUELT_JOINT2D_CALL("PlatformEffector2D", "set_useSideBounce", PlatformEffector2D_set_useSideBounce),
    QUELT_JOINT2D_CALL("PlatformEffector2D", "get_surfaceArc", PlatformEffector2D_get_surfaceArc),
    QUELT_JOINT2D_CALL("PlatformEffector2D", "set_surfaceArc", PlatformEffector2D_set_surfaceArc),
    QUELT_JOINT2D_CALL("PlatformEffector2D", "get_sideArc", PlatformEffector2D_get_sideArc),
    QUELT_JOINT2D_CALL("PlatformEffector2D", "set_sideArc", PlatformEffector2D_set_sideArc),
    QUELT_JOINT2D_CALL("SurfaceEffector2D", "get_speed", SurfaceEffector2D_get_speed),
    QUELT_JOINT2D_CALL("SurfaceEffector2D", "set_speed", SurfaceEffector2D_set_speed),
    QUELT_JOINT2D_CALL("SurfaceEffector2D", "get_speedVariation", SurfaceEffector2D_get_speedVariation),
    QUELT_JOINT2D_CALL("SurfaceEffector2D", "set_speedVariation", SurfaceEffector2D_set_speedVariation),
    QUELT_JOINT2D_CALL("SurfaceEffector2D", "get_forceScale", SurfaceEffector2D_get_forceScale),
    QUELT_JOINT2D_CALL("SurfaceEffector2D", "set_forceScale", SurfaceEffector2D_set_forceScale),
    QUELT_JOINT2D_CALL("SurfaceEffector2D", "get_useContactForce", SurfaceEffector2D_get_useContactForce),
    QUELT_JOINT2D_CALL("SurfaceEffector2D", "set_useContactForce", SurfaceEffector2D_set_useContactForce),
    QUELT_JOINT2D_CALL("SurfaceEffector2D", "get_useFriction", SurfaceEffector2D_get_useFriction),
    QUELT_JOINT2D_CALL("SurfaceEffector2D", "set_useFriction", SurfaceEffector2D_set_useFriction),
    QUELT_JOINT2D_CALL("SurfaceEffector2D", "get_useBounce", SurfaceEffector2D_get_useBounce),
    QUELT_JOINT2D_CALL("SurfaceEffector2D", "set_useBounce", SurfaceEffector2D_set_useBounce),
    {nullptr, nullptr},
};
} // namespace joint2d_bindings

const Physics2DInternalCallRow* GetJoint2DInternalCalls()
{
    return joint2d_bindings::kCalls;
}
