// RelativeJoint2D: its settings, their checks and its Box2D joint.

#include "Runtime/Physics2D/Joints2D.h"
#include "Runtime/Physics2D/Joints2DShared.h"

#include "Runtime/Core/Math/MathConstants.h"
#include "Runtime/Objects/ObjectSerializeImplementation.h"
#include "Runtime/Physics2D/AngleUnits2D.h"

#include <cmath>

QUELT_IMPLEMENT_OBJECT_SERIALIZE(RelativeJoint2D)

using namespace joints2d;

RelativeJoint2D::RelativeJoint2D(MemLabelIdentifier label, ObjectCreationMode mode)
    : Joint2D(label, mode), m_MaxForce(10000.0f), m_MaxTorque(10000.0f), m_CorrectionScale(0.3f),
      m_AutoConfigureOffset(true), m_LinearOffset(0.0f, 0.0f), m_AngularOffset(0.0f)
{
}

template <class TransferFunction> void RelativeJoint2D::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    // The fields below are plain values, so a pass that only remaps object references is finished
    // once the base class has run.
    if (transfer.IsRemapPPtrTransfer())
        return;
    transfer.Transfer(m_MaxForce, "m_MaxForce");
    transfer.Transfer(m_MaxTorque, "m_MaxTorque");
    transfer.Transfer(m_CorrectionScale, "m_CorrectionScale");
    transfer.Transfer(m_AutoConfigureOffset, "m_AutoConfigureOffset");
    // The flag takes less room than a float. Aligning after it must stay in step with stored data,
    // as must the order of the fields.
    transfer.Align();
    transfer.Transfer(m_LinearOffset, "m_LinearOffset");
    transfer.Transfer(m_AngularOffset, "m_AngularOffset");
}

void RelativeJoint2D::Reset()
{
    Joint2D::Reset();
    m_MaxForce = 10000.0f;
    m_MaxTorque = 10000.0f;
    m_CorrectionScale = 0.3f;
    m_AutoConfigureOffset = true;
    m_LinearOffset = Vector2f(0.0f, 0.0f);
    m_AngularOffset = 0.0f;
}

// Fields are checked against the defaults here: an offset that is not finite becomes zero. The
// setters instead pass the current value as fallback, or return early.
void RelativeJoint2D::CheckConsistency()
{
    Joint2D::CheckConsistency();
    m_MaxForce = ClampOrKeep(m_MaxForce, 0.0f, kLimit, 10000.0f);
    m_MaxTorque = ClampOrKeep(m_MaxTorque, 0.0f, kLimit, 10000.0f);
    m_CorrectionScale = ClampOrKeep(m_CorrectionScale, 0.0f, 1.0f, 0.3f);
    if (!IsFiniteVector(m_LinearOffset))
        m_LinearOffset = Vector2f(0.0f, 0.0f);
    if (!std::isfinite(m_AngularOffset))
        m_AngularOffset = 0.0f;
}

// Sends the fields through their own setters, so values written straight into them are checked and
// also reach a live joint.
void RelativeJoint2D::ApplyAnimatedProperties()
{
    SetMaxForce(m_MaxForce);
    SetMaxTorque(m_MaxTorque);
    SetCorrectionScale(m_CorrectionScale);
    SetLinearOffset(m_LinearOffset);
    SetAngularOffset(m_AngularOffset);
}

void RelativeJoint2D::CreateJoint()
{
    if (!PassesCreationGate())
        return;
    b2Body* own = GetOwnB2Body();
    b2Body* other = GetConnectedB2Body();
    if (own == nullptr || other == nullptr)
        return;
    // Offsets are measured only for the first joint since activation. A joint recreated later
    // keeps the stored offsets and doesn't take the drifted pose as its new goal.
    if (m_AutoConfigureOffset && !m_CreatedSinceActivation)
    {
        const b2Vec2 p = own->GetPosition(), q = other->GetPosition();
        const float tp = own->GetAngle(), tq = other->GetAngle();
        const float dx = q.x - p.x, dy = q.y - p.y;
        // Turns the world distance back by the own body's angle, into its local frame. Own at (1,
        // 0) turned 90 degrees and other at (1, 2) give dx 0, dy 2 and the offset (2, 0).
        m_LinearOffset = Vector2f(std::cos(tp) * dx + std::sin(tp) * dy, std::cos(tp) * dy - std::sin(tp) * dx);
        m_AngularOffset = (tq - tp) * kRadToDeg;
    }
    b2MotorJointDef def;
    def.linearOffset = b2Vec2(m_LinearOffset.x, m_LinearOffset.y);
    // The component keeps degrees, Box2D wants radians; each crossing converts once.
    def.angularOffset = m_AngularOffset * kDegToRad;
    def.maxForce = m_MaxForce;
    def.maxTorque = m_MaxTorque;
    def.correctionFactor = m_CorrectionScale;
    CreateJointFromDef(def);
}

void RelativeJoint2D::SetMaxForce(float force)
{
    m_MaxForce = ClampOrKeep(force, 0.0f, kLimit, m_MaxForce);
    if (m_Joint != nullptr)
        static_cast<b2MotorJoint*>(m_Joint)->SetMaxForce(m_MaxForce);
}

void RelativeJoint2D::SetMaxTorque(float torque)
{
    m_MaxTorque = ClampOrKeep(torque, 0.0f, kLimit, m_MaxTorque);
    if (m_Joint != nullptr)
        static_cast<b2MotorJoint*>(m_Joint)->SetMaxTorque(m_MaxTorque);
}

void RelativeJoint2D::SetCorrectionScale(float scale)
{
    m_CorrectionScale = ClampOrKeep(scale, 0.0f, 1.0f, m_CorrectionScale);
    if (m_Joint != nullptr)
        static_cast<b2MotorJoint*>(m_Joint)->SetCorrectionFactor(m_CorrectionScale);
}

Vector2f RelativeJoint2D::GetLinearOffset() const
{
    // A live joint is the source of truth; the field answers only while there is none.
    if (m_Joint == nullptr)
        return m_LinearOffset;
    const b2Vec2 o = static_cast<b2MotorJoint*>(m_Joint)->GetLinearOffset();
    return Vector2f(o.x, o.y);
}

void RelativeJoint2D::SetLinearOffset(const Vector2f& offset)
{
    // A bad offset leaves both field and joint as they were.
    if (!IsFiniteVector(offset))
        return;
    m_LinearOffset = offset;
    if (m_Joint != nullptr)
        static_cast<b2MotorJoint*>(m_Joint)->SetLinearOffset(b2Vec2(offset.x, offset.y));
}

float RelativeJoint2D::GetAngularOffset() const
{
    if (m_Joint == nullptr)
        return m_AngularOffset;
    return static_cast<b2MotorJoint*>(m_Joint)->GetAngularOffset() * kRadToDeg;
}

void RelativeJoint2D::SetAngularOffset(float degrees)
{
    if (!std::isfinite(degrees))
        return;
    m_AngularOffset = degrees;
    if (m_Joint != nullptr)
        static_cast<b2MotorJoint*>(m_Joint)->SetAngularOffset(degrees * kDegToRad);
}

Vector2f RelativeJoint2D::GetTarget() const
{
    if (m_Joint == nullptr)
        return Vector2f(0.0f, 0.0f);
    const b2MotorJoint* joint = static_cast<const b2MotorJoint*>(m_Joint);
    const b2Body* connected = m_Joint->GetBodyB();
    const b2Vec2 p = connected->GetPosition();
    // Runs the offsets backwards, from the connected body to where the own body should be. With
    // the connected body at (1, 2), turned 90 degrees, and offsets (2, 0) and 0, r is (0, -2) and
    // the target (1, 0).
    const float a = connected->GetAngle() - joint->GetAngularOffset();
    const b2Vec2 l = joint->GetLinearOffset();
    const b2Vec2 r = b2Mul(b2Rot(a), -l);
    return Vector2f(p.x + r.x, p.y + r.y);
}
