// WheelJoint2D: its settings, their checks and its Box2D joint.

#include "Runtime/Physics2D/Joints2D.h"
#include "Runtime/Physics2D/Joints2DShared.h"

#include "Runtime/Core/Math/MathConstants.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/ObjectSerializeImplementation.h"
#include "Runtime/Physics2D/AngleUnits2D.h"
#include "Runtime/Physics2D/Rigidbody2D.h"
#include "Runtime/Serialization/Transfer/SafeBinaryRead.h"

#include <cmath>

QUELT_IMPLEMENT_OBJECT_SERIALIZE(WheelJoint2D)

using namespace joints2d;

// The angle is kept in degrees. Data that still has the axis vector is converted while it is read,
// so the rest of the class only meets the angle.
template <class TransferFunction> void JointSuspension2D::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(m_DampingRatio, "m_DampingRatio");
    transfer.Transfer(m_Frequency, "m_Frequency");
    if constexpr (std::is_same_v<TransferFunction, SafeBinaryRead>)
    {
        // The old form held the axis as a vector.
        Vector2f axis(1.0f, 0.0f);
        transfer.Transfer(axis, "m_LocalAxis");
        if (transfer.DidReadLastProperty())
        {
            // Radians to degrees: the axis (0, 1) gives pi/2, times 0.5 / pi is 0.25, times 360 is
            // 90. An axis with a NaN or infinite part falls back to 90.
            m_Angle = IsFiniteVector(axis) ? std::atan2(axis.y, axis.x) * 0.5f / kPI * 360.0f : 90.0f;
            // Leaves before m_Angle is transferred, so the converted angle is not touched again.
            return;
        }
    }
    transfer.Transfer(m_Angle, "m_Angle");
}

WheelJoint2D::WheelJoint2D(MemLabelIdentifier label, ObjectCreationMode mode)
    : AnchoredJoint2D(label, mode), m_UseMotor(false)
{
}

template <class TransferFunction> void WheelJoint2D::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    // A remap pass is only after object references, so the plain settings below are left out of
    // it.
    if (transfer.IsRemapPPtrTransfer())
        return;
    transfer.Transfer(m_Suspension, "m_Suspension");
    transfer.Transfer(m_UseMotor, "m_UseMotor");
    // The padding after the bool is part of the stored layout; moving it would shift where the
    // motor is read.
    transfer.Align();
    transfer.Transfer(m_Motor, "m_Motor");
}

void WheelJoint2D::Reset()
{
    AnchoredJoint2D::Reset();
    m_Suspension = JointSuspension2D();
    m_UseMotor = false;
    m_Motor = JointMotor2D();
}

// The last argument of each ClampOrKeep is a fixed default here, while SetMotor passes the current
// value. The damping ratio is held to 0 to 1, and force and frequency may not be negative.
void WheelJoint2D::CheckConsistency()
{
    AnchoredJoint2D::CheckConsistency();
    m_Motor.m_MotorSpeed = ClampOrKeep(m_Motor.m_MotorSpeed, -kLimit, kLimit, 0.0f);
    m_Motor.m_MaximumMotorForce = ClampOrKeep(m_Motor.m_MaximumMotorForce, 0.0f, kLimit, 10000.0f);
    m_Suspension.m_DampingRatio = ClampOrKeep(m_Suspension.m_DampingRatio, 0.0f, 1.0f, 0.7f);
    m_Suspension.m_Frequency = ClampOrKeep(m_Suspension.m_Frequency, 0.0f, kLimit, 2.0f);
    m_Suspension.m_Angle = ClampOrKeep(m_Suspension.m_Angle, -kLimit, kLimit, 90.0f);
}

void WheelJoint2D::ApplyAnimatedProperties()
{
    // SetMotor turns the motor on as a side effect. The flag is saved first and put back after, or
    // animating the speed of a motor that is off would start it.
    const bool useMotor = m_UseMotor;
    SetMotor(m_Motor);
    SetUseMotor(useMotor);
}

void WheelJoint2D::CreateJoint()
{
    if (!PassesCreationGate())
        return;
    Rigidbody2D* other = ResolveConnectedBody();
    // A joint needs a second body on an active game object; otherwise nothing is created and
    // m_Joint is left as it was.
    if (other == nullptr || other->GetGameObjectPtr() == nullptr || !other->GetGameObject().IsActive())
        return;
    // Degrees to radians: 90 / 360 * 2 * pi is pi/2, which makes the axis below about (0, 1) in
    // this body's own frame.
    const float alpha = m_Suspension.m_Angle / 360.0f * 2.0f * kPI;
    b2WheelJointDef def;
    // Box2D bodies have no scale, so each anchor is scaled by its own object's transform before it
    // goes in.
    def.localAnchorA = Scaled(LossyScaleOf(*this), m_Anchor);
    def.localAnchorB = Scaled(LossyScaleOf(*other), m_ConnectedAnchor);
    def.localAxisA = b2Vec2(std::cos(alpha), std::sin(alpha));
    def.enableMotor = m_UseMotor;
    def.maxMotorTorque = m_Motor.m_MaximumMotorForce;
    // Box2D takes radians per second: a motor speed of 180 becomes about 3.14.
    def.motorSpeed = m_Motor.m_MotorSpeed * kDegToRad;
    def.frequencyHz = m_Suspension.m_Frequency;
    def.dampingRatio = m_Suspension.m_DampingRatio;
    CreateJointFromDef(def);
}

void WheelJoint2D::SetSuspension(const JointSuspension2D& suspension)
{
    // One NaN or infinite field refuses the whole struct, so the old suspension stays complete.
    if (!std::isfinite(suspension.m_DampingRatio) || !std::isfinite(suspension.m_Frequency) ||
        !std::isfinite(suspension.m_Angle))
        return;
    m_Suspension = suspension;
    // Box2D takes a wheel joint's axis only from its definition, so a live joint is built anew to
    // get the new angle.
    if (m_Joint != nullptr)
        RecreateJoint(false);
}

void WheelJoint2D::SetUseMotor(bool value)
{
    m_UseMotor = value;
    if (m_Joint != nullptr)
        static_cast<b2WheelJoint*>(m_Joint)->EnableMotor(value);
}

void WheelJoint2D::SetMotor(const JointMotor2D& motor)
{
    // Clamped as the hinge's: a negative maximum torque would reach Box2D.
    m_Motor.m_MotorSpeed = ClampOrKeep(motor.m_MotorSpeed, -kLimit, kLimit, m_Motor.m_MotorSpeed);
    m_Motor.m_MaximumMotorForce = ClampOrKeep(motor.m_MaximumMotorForce, 0.0f, kLimit, m_Motor.m_MaximumMotorForce);
    // Setting a motor also switches it on, with or without a live joint; CreateJoint later reads
    // this flag.
    m_UseMotor = true;
    if (b2WheelJoint* joint = static_cast<b2WheelJoint*>(m_Joint))
    {
        joint->EnableMotor(true);
        joint->SetMotorSpeed(m_Motor.m_MotorSpeed * kDegToRad);
        joint->SetMaxMotorTorque(m_Motor.m_MaximumMotorForce);
    }
}

float WheelJoint2D::GetJointTranslation() const
{
    return m_Joint != nullptr ? static_cast<b2WheelJoint*>(m_Joint)->GetJointTranslation() : 0.0f;
}

float WheelJoint2D::GetJointSpeed() const
{
    if (m_Joint == nullptr)
        return 0.0f;
    // Body B's spin relative to body A: 3 and 1 radians per second give 2, about 114.6 degrees per
    // second.
    return (m_Joint->GetBodyB()->GetAngularVelocity() - m_Joint->GetBodyA()->GetAngularVelocity()) * kRadToDeg;
}

float WheelJoint2D::GetMotorTorque(float timeStep) const
{
    // Written as a negated >= so that NaN is caught too; it also keeps zero away from the division
    // below.
    if (m_Joint == nullptr || !(timeStep >= 0.0001f))
        return 0.0f;
    // Box2D wants the inverse time step: 0.02 seconds is passed as 50.
    return static_cast<b2WheelJoint*>(m_Joint)->GetMotorTorque(1.0f / timeStep);
}
