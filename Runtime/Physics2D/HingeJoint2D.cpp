// HingeJoint2D: its settings, their checks and its Box2D joint.

#include "Runtime/Physics2D/Joints2D.h"
#include "Runtime/Physics2D/Joints2DShared.h"

#include "Runtime/Core/Math/MathConstants.h"
#include "Runtime/Objects/ObjectSerializeImplementation.h"
#include "Runtime/Physics2D/AngleUnits2D.h"

// Joins two bodies at a pivot, with an optional motor and optional angle limits, through a
// b2RevoluteJoint. The component keeps angles and speeds in degrees and converts to radians where
// values enter Box2D and back where they leave it. Setting the motor or the limits also switches
// that feature on, so code that must keep the flags has to restore them afterwards. The reference
// angle is saved in DestroyJoint and used again by CreateJoint, which keeps the limits measured
// from the same pose after a rebuild.
QUELT_IMPLEMENT_OBJECT_SERIALIZE(HingeJoint2D)

using namespace joints2d;

HingeJoint2D::HingeJoint2D(MemLabelIdentifier label, ObjectCreationMode mode)
    : AnchoredJoint2D(label, mode), m_UseMotor(false), m_UseLimits(false), m_ReferenceAngleCaptured(false),
      m_CapturedReferenceAngle(0.0f)
{
}

template <class TransferFunction> void HingeJoint2D::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    if (transfer.IsRemapPPtrTransfer())
        return;
    transfer.Transfer(m_UseMotor, "m_UseMotor");
    // The flag is a single byte; aligning after it puts the next value on the stream's boundary.
    // Order and alignment are part of the stored layout.
    transfer.Align();
    transfer.Transfer(m_Motor, "m_Motor");
    transfer.Transfer(m_UseLimits, "m_UseLimits");
    transfer.Align();
    transfer.Transfer(m_AngleLimits, "m_AngleLimits");
}

void HingeJoint2D::Reset()
{
    AnchoredJoint2D::Reset();
    m_UseMotor = false;
    m_Motor = JointMotor2D();
    m_UseLimits = false;
    m_AngleLimits = JointAngleLimits2D();
}

void HingeJoint2D::CheckConsistency()
{
    AnchoredJoint2D::CheckConsistency();
    m_Motor.m_MotorSpeed = ClampOrKeep(m_Motor.m_MotorSpeed, -kLimit, kLimit, 0.0f);
    m_Motor.m_MaximumMotorForce = ClampOrKeep(m_Motor.m_MaximumMotorForce, 0.0f, kLimit, 10000.0f);
    // The two angles are clamped separately and may stay in reverse order; they are sorted where
    // they go to Box2D.
    m_AngleLimits.m_LowerAngle = ClampOrKeep(m_AngleLimits.m_LowerAngle, -kLimit, kLimit, 0.0f);
    m_AngleLimits.m_UpperAngle = ClampOrKeep(m_AngleLimits.m_UpperAngle, -kLimit, kLimit, 359.0f);
}

void HingeJoint2D::ApplyAnimatedProperties()
{
    // SetMotor and SetLimits turn their flags on. With m_UseMotor false, SetMotor would leave the
    // motor running, so the flags are copied first and put back last.
    const bool useMotor = m_UseMotor, useLimits = m_UseLimits;
    SetMotor(m_Motor);
    SetLimits(m_AngleLimits);
    SetUseMotor(useMotor);
    SetUseLimits(useLimits);
}

void HingeJoint2D::CreateJoint()
{
    b2Vec2 a, b;
    if (!PassesGateWithLocalAnchors(a, b))
        return;
    b2Body* own = GetOwnB2Body();
    b2Body* other = GetConnectedB2Body();
    b2RevoluteJointDef def;
    def.localAnchorA = a;
    def.localAnchorB = b;
    // A saved angle wins over the present one. Otherwise, own body at 0.2 and the other at 0.5
    // radians make 0.3 the zero of the joint angle.
    def.referenceAngle = m_ReferenceAngleCaptured
                             ? m_CapturedReferenceAngle
                             : (own != nullptr && other != nullptr ? other->GetAngle() - own->GetAngle() : 0.0f);
    def.enableLimit = m_UseLimits;
    // Sorted without touching the fields: a lower angle of 90 and an upper of 30 become about
    // 0.524 and 1.571 radians.
    def.lowerAngle = std::min(m_AngleLimits.m_LowerAngle, m_AngleLimits.m_UpperAngle) * kDegToRad;
    def.upperAngle = std::max(m_AngleLimits.m_LowerAngle, m_AngleLimits.m_UpperAngle) * kDegToRad;
    def.enableMotor = m_UseMotor;
    def.motorSpeed = m_Motor.m_MotorSpeed * kDegToRad;
    // Box2D takes this as a torque, so it gets no degree conversion.
    def.maxMotorTorque = m_Motor.m_MaximumMotorForce;
    CreateJointFromDef(def);
}

void HingeJoint2D::DestroyJoint(bool connectedBodyChanged)
{
    // The angle is read while the joint still exists. With another connected body it would be
    // meaningless, so the next creation measures afresh.
    if (connectedBodyChanged)
        m_ReferenceAngleCaptured = false;
    else if (m_Joint != nullptr)
    {
        m_CapturedReferenceAngle = static_cast<b2RevoluteJoint*>(m_Joint)->GetReferenceAngle();
        m_ReferenceAngleCaptured = true;
    }
    AnchoredJoint2D::DestroyJoint(connectedBodyChanged);
}

void HingeJoint2D::SetUseMotor(bool value)
{
    m_UseMotor = value;
    if (m_Joint != nullptr)
        static_cast<b2RevoluteJoint*>(m_Joint)->EnableMotor(value);
}

void HingeJoint2D::SetUseLimits(bool value)
{
    m_UseLimits = value;
    if (m_Joint != nullptr)
        static_cast<b2RevoluteJoint*>(m_Joint)->EnableLimit(value);
}

void HingeJoint2D::SetMotor(const JointMotor2D& motor)
{
    m_Motor.m_MotorSpeed = ClampOrKeep(motor.m_MotorSpeed, -kLimit, kLimit, m_Motor.m_MotorSpeed);
    m_Motor.m_MaximumMotorForce = ClampOrKeep(motor.m_MaximumMotorForce, 0.0f, kLimit, m_Motor.m_MaximumMotorForce);
    m_UseMotor = true;
    if (b2RevoluteJoint* joint = static_cast<b2RevoluteJoint*>(m_Joint))
    {
        joint->EnableMotor(true);
        joint->SetMotorSpeed(m_Motor.m_MotorSpeed * kDegToRad);
        joint->SetMaxMotorTorque(m_Motor.m_MaximumMotorForce);
    }
}

void HingeJoint2D::SetLimits(const JointAngleLimits2D& limits)
{
    m_AngleLimits.m_LowerAngle = ClampOrKeep(limits.m_LowerAngle, -kLimit, kLimit, m_AngleLimits.m_LowerAngle);
    m_AngleLimits.m_UpperAngle = ClampOrKeep(limits.m_UpperAngle, -kLimit, kLimit, m_AngleLimits.m_UpperAngle);
    m_UseLimits = true;
    if (b2RevoluteJoint* joint = static_cast<b2RevoluteJoint*>(m_Joint))
    {
        joint->EnableLimit(true);
        // Box2D asserts that the lower limit is not above the upper one.
        joint->SetLimits(std::min(m_AngleLimits.m_LowerAngle, m_AngleLimits.m_UpperAngle) * kDegToRad,
                         std::max(m_AngleLimits.m_LowerAngle, m_AngleLimits.m_UpperAngle) * kDegToRad);
    }
}

int HingeJoint2D::GetLimitState() const
{
    const b2RevoluteJoint* joint = static_cast<const b2RevoluteJoint*>(m_Joint);
    if (joint == nullptr || !joint->IsLimitEnabled())
        return 0;
    // All these angles are in radians, and b2_angularSlop is Box2D's own tolerance, 2 degrees.
    return LimitStateWithinSlop(joint->GetJointAngle(), joint->GetLowerLimit(), joint->GetUpperLimit(), b2_angularSlop);
}

float HingeJoint2D::GetReferenceAngle() const
{
    return m_Joint != nullptr ? static_cast<b2RevoluteJoint*>(m_Joint)->GetReferenceAngle() * kRadToDeg : 0.0f;
}

float HingeJoint2D::GetJointAngle() const
{
    if (m_Joint == nullptr)
        return 0.0f;
    const b2RevoluteJoint* joint = static_cast<const b2RevoluteJoint*>(m_Joint);
    // Bodies come from the joint, so their order matches the reference angle: B at 1.5, A at 0.5
    // and a reference of 0.25 give 0.75 radians, about 43 degrees.
    return (m_Joint->GetBodyB()->GetAngle() - m_Joint->GetBodyA()->GetAngle() - joint->GetReferenceAngle()) * kRadToDeg;
}

float HingeJoint2D::GetJointSpeed() const
{
    if (m_Joint == nullptr)
        return 0.0f;
    return (m_Joint->GetBodyB()->GetAngularVelocity() - m_Joint->GetBodyA()->GetAngularVelocity()) * kRadToDeg;
}

float HingeJoint2D::GetMotorTorque(float timeStep) const
{
    // Written as a negated test so that NaN is refused too, along with zero, negative and tiny
    // steps that would make the inverse useless. A step of 0.02 passes 50 on.
    if (m_Joint == nullptr || !(timeStep >= 0.0001f))
        return 0.0f;
    return static_cast<b2RevoluteJoint*>(m_Joint)->GetMotorTorque(1.0f / timeStep);
}
