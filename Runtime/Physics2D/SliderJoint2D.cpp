// SliderJoint2D: its settings, their checks and its Box2D joint.

#include "Runtime/Physics2D/Joints2D.h"
#include "Runtime/Physics2D/Joints2DShared.h"

#include "Runtime/Core/Math/MathConstants.h"
#include "Runtime/Objects/ObjectSerializeImplementation.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Physics2D/AngleUnits2D.h"

#include <cmath>

// Holds a slider joint's settings and mirrors them into a Box2D prismatic joint. CreateJoint
// builds that joint from the stored fields, and DestroyJoint saves its reference angle so that a
// rebuild can keep the same rest rotation. Setters store a bounded value first and then touch the
// live joint if there is one, so settings can change with no joint present and take effect at the
// next CreateJoint. SetAngle has to rebuild the joint, while motor and limit changes go straight
// into it. Queries return 0 when there is no joint.
QUELT_IMPLEMENT_OBJECT_SERIALIZE(SliderJoint2D)

using namespace joints2d;

SliderJoint2D::SliderJoint2D(MemLabelIdentifier label, ObjectCreationMode mode)
    : AnchoredJoint2D(label, mode), m_AutoConfigureAngle(true), m_Angle(0.0f), m_UseMotor(false), m_UseLimits(false),
      m_ReferenceAngleCaptured(false), m_CapturedReferenceAngle(0.0f)
{
}

template <class TransferFunction> void SliderJoint2D::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    // A pass that only remaps object references ends here, once Super has handled its own members;
    // the settings below are plain values.
    if (transfer.IsRemapPPtrTransfer())
        return;
    transfer.Transfer(m_AutoConfigureAngle, "m_AutoConfigureAngle");
    // Pads after the bool so that the next field starts on an aligned offset. Field order and
    // padding shape the binary layout, so moving either changes how stored data is read.
    transfer.Align();
    transfer.Transfer(m_Angle, "m_Angle");
    transfer.Transfer(m_UseMotor, "m_UseMotor");
    transfer.Align();
    transfer.Transfer(m_Motor, "m_Motor");
    transfer.Transfer(m_UseLimits, "m_UseLimits");
    transfer.Align();
    transfer.Transfer(m_TranslationLimits, "m_TranslationLimits");
    if (transfer.IsReading())
    {
        // Version 1 angles are turned back by a quarter turn on load: a stored 90 becomes 0.
        if (transfer.IsVersionSmallerOrEqual(1))
            m_Angle -= 90.0f;
        else if (transfer.IsVersionSmallerOrEqual(3))
        {
            // For versions 2 and 3, switching this off keeps CreateJoint from replacing the loaded
            // angle with a measured one.
            m_AutoConfigureAngle = false;
            m_Motor.m_MotorSpeed *= kDegToRad;
        }
    }
}

void SliderJoint2D::Reset()
{
    AnchoredJoint2D::Reset();
    // Set after the base Reset so that this value wins over whatever the base chose.
    m_AutoConfigureConnectedAnchor = false;
    m_AutoConfigureAngle = true;
    m_Angle = 0.0f;
    m_UseMotor = false;
    m_Motor = JointMotor2D();
    m_UseLimits = false;
    m_TranslationLimits = JointTranslationLimits2D();
}

void SliderJoint2D::CheckConsistency()
{
    AnchoredJoint2D::CheckConsistency();
    m_Motor.m_MotorSpeed = ClampOrKeep(m_Motor.m_MotorSpeed, -kLimit, kLimit, 0.0f);
    m_Motor.m_MaximumMotorForce = ClampOrKeep(m_Motor.m_MaximumMotorForce, 0.0f, kLimit, 10000.0f);
    m_TranslationLimits.m_LowerTranslation = ClampOrKeep(m_TranslationLimits.m_LowerTranslation, -kLimit, kLimit, 0);
    m_TranslationLimits.m_UpperTranslation = ClampOrKeep(m_TranslationLimits.m_UpperTranslation, -kLimit, kLimit, 0);
    // Keeps lower <= upper by raising the upper bound: a pair of 3 and 1 becomes 3 and 3.
    if (m_TranslationLimits.m_UpperTranslation < m_TranslationLimits.m_LowerTranslation)
        m_TranslationLimits.m_UpperTranslation = m_TranslationLimits.m_LowerTranslation;
    m_Angle = ClampOrKeep(m_Angle, -kLimit, kLimit, 0.0f);
    AnchoredJoint2D::CheckConsistency();
}

void SliderJoint2D::ApplyAnimatedProperties()
{
    // SetMotor and SetLimits both switch their feature on as a side effect, so the two flags are
    // saved first and put back last. Without this, animating a motor speed would start a motor
    // that is switched off.
    const bool useMotor = m_UseMotor, useLimits = m_UseLimits;
    SetMotor(m_Motor);
    SetLimits(m_TranslationLimits);
    SetUseMotor(useMotor);
    SetUseLimits(useLimits);
}

void SliderJoint2D::CreateJoint()
{
    b2Vec2 a, b;
    if (!PassesGateWithLocalAnchors(a, b))
        return;
    b2Body* own = GetOwnB2Body();
    b2Body* other = GetConnectedB2Body();
    if (own == nullptr || other == nullptr)
        return;
    // Measures the angle only while m_CreatedSinceActivation is false; later rebuilds reuse
    // m_Angle, so the axis does not drift as the bodies move. World anchors at (0,0) and (1,1)
    // give 45 degrees, and coinciding anchors give 0.
    if (m_AutoConfigureAngle && !m_CreatedSinceActivation)
    {
        const b2Vec2 pa = b2Mul(own->GetTransform(), a);
        const b2Vec2 pb = b2Mul(other->GetTransform(), b);
        m_Angle = Clamped(std::atan2(pb.y - pa.y, pb.x - pa.x) * kRadToDeg, -kLimit, kLimit);
    }
    const float theta = m_Angle * kDegToRad;
    b2PrismaticJointDef def;
    def.localAnchorA = a;
    def.localAnchorB = b;
    // The cosine and sine pair is already of unit length, so the axis needs no normalizing.
    def.localAxisA = b2Vec2(std::cos(theta), std::sin(theta));
    // A captured angle restores the rotation the previous joint held. Measuring afresh would
    // accept any rotation the bodies have gained since as the new rest pose.
    def.referenceAngle = m_ReferenceAngleCaptured ? m_CapturedReferenceAngle : other->GetAngle() - own->GetAngle();
    def.enableLimit = m_UseLimits;
    // Box2D expects lower <= upper, so the pair is sorted here: 3 and 1 go in as 1 and 3.
    def.lowerTranslation = std::min(m_TranslationLimits.m_LowerTranslation, m_TranslationLimits.m_UpperTranslation);
    def.upperTranslation = std::max(m_TranslationLimits.m_LowerTranslation, m_TranslationLimits.m_UpperTranslation);
    def.enableMotor = m_UseMotor;
    def.maxMotorForce = m_Motor.m_MaximumMotorForce;
    def.motorSpeed = m_Motor.m_MotorSpeed;
    CreateJointFromDef(def);
}

void SliderJoint2D::DestroyJoint(bool connectedBodyChanged)
{
    // A new connected body makes the old relative rotation meaningless, so the next CreateJoint
    // measures it again. Otherwise the angle is read before the base call, while the joint still
    // exists. With no joint, an earlier capture stays as it was.
    if (connectedBodyChanged)
        m_ReferenceAngleCaptured = false;
    else if (m_Joint != nullptr)
    {
        m_CapturedReferenceAngle = static_cast<b2PrismaticJoint*>(m_Joint)->GetReferenceAngle();
        m_ReferenceAngleCaptured = true;
    }
    AnchoredJoint2D::DestroyJoint(connectedBodyChanged);
}

void SliderJoint2D::SetAngle(float angle)
{
    // The current angle is the fallback value. Box2D has no setter for a prismatic joint's axis,
    // so a live joint must be rebuilt.
    m_Angle = ClampOrKeep(angle, -kLimit, kLimit, m_Angle);
    if (m_Joint != nullptr)
        RecreateJoint(true);
}

void SliderJoint2D::SetUseMotor(bool value)
{
    m_UseMotor = value;
    if (m_Joint != nullptr)
        static_cast<b2PrismaticJoint*>(m_Joint)->EnableMotor(value);
}

void SliderJoint2D::SetUseLimits(bool value)
{
    m_UseLimits = value;
    if (m_Joint != nullptr)
        static_cast<b2PrismaticJoint*>(m_Joint)->EnableLimit(value);
}

void SliderJoint2D::SetMotor(const JointMotor2D& motor)
{
    // The argument may be m_Motor itself, as in ApplyAnimatedProperties; this works because each
    // field is read before it is written.
    m_Motor.m_MotorSpeed = ClampOrKeep(motor.m_MotorSpeed, -kLimit, kLimit, m_Motor.m_MotorSpeed);
    m_Motor.m_MaximumMotorForce = ClampOrKeep(motor.m_MaximumMotorForce, 0.0f, kLimit, m_Motor.m_MaximumMotorForce);
    m_UseMotor = true;
    if (b2PrismaticJoint* joint = static_cast<b2PrismaticJoint*>(m_Joint))
    {
        joint->EnableMotor(true);
        joint->SetMotorSpeed(m_Motor.m_MotorSpeed);
        joint->SetMaxMotorForce(m_Motor.m_MaximumMotorForce);
    }
}

void SliderJoint2D::SetLimits(const JointTranslationLimits2D& limits)
{
    m_TranslationLimits.m_LowerTranslation =
        ClampOrKeep(limits.m_LowerTranslation, -kLimit, kLimit, m_TranslationLimits.m_LowerTranslation);
    m_TranslationLimits.m_UpperTranslation =
        ClampOrKeep(limits.m_UpperTranslation, -kLimit, kLimit, m_TranslationLimits.m_UpperTranslation);
    // Must run before the live joint gets the values, since Box2D asserts lower <= upper in
    // SetLimits.
    if (m_TranslationLimits.m_LowerTranslation > m_TranslationLimits.m_UpperTranslation)
        m_TranslationLimits.m_UpperTranslation = m_TranslationLimits.m_LowerTranslation;
    m_UseLimits = true;
    if (b2PrismaticJoint* joint = static_cast<b2PrismaticJoint*>(m_Joint))
    {
        joint->EnableLimit(true);
        joint->SetLimits(m_TranslationLimits.m_LowerTranslation, m_TranslationLimits.m_UpperTranslation);
    }
}

int SliderJoint2D::GetLimitState() const
{
    const b2PrismaticJoint* joint = static_cast<const b2PrismaticJoint*>(m_Joint);
    // Returns 0 both without a joint and with limits switched off, so callers cannot tell these
    // two cases apart.
    if (joint == nullptr || !joint->IsLimitEnabled())
        return 0;
    return LimitStateWithinSlop(joint->GetJointTranslation(), joint->GetLowerLimit(), joint->GetUpperLimit(),
                                b2_linearSlop);
}

float SliderJoint2D::GetReferenceAngle() const
{
    // Box2D keeps radians; callers get degrees.
    return m_Joint != nullptr ? static_cast<b2PrismaticJoint*>(m_Joint)->GetReferenceAngle() * kRadToDeg : 0.0f;
}

float SliderJoint2D::GetJointTranslation() const
{
    return m_Joint != nullptr ? static_cast<b2PrismaticJoint*>(m_Joint)->GetJointTranslation() : 0.0f;
}

float SliderJoint2D::GetJointSpeed() const
{
    return m_Joint != nullptr ? static_cast<b2PrismaticJoint*>(m_Joint)->GetJointSpeed() * kRadToDeg : 0.0f;
}

float SliderJoint2D::GetMotorForce(float timeStep) const
{
    // The negated comparison also rejects NaN, along with zero, negative and tiny steps. Box2D
    // wants the inverse step, so 0.02 is passed on as 50, and the divisor can never be zero.
    if (m_Joint == nullptr || !(timeStep >= 0.0001f))
        return 0.0f;
    return static_cast<b2PrismaticJoint*>(m_Joint)->GetMotorForce(1.0f / timeStep);
}
