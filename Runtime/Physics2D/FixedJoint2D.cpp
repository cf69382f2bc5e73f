// FixedJoint2D: its settings, their checks and its Box2D joint.

#include "Runtime/Physics2D/Joints2D.h"
#include "Runtime/Physics2D/Joints2DShared.h"

#include "Runtime/Core/Math/MathConstants.h"
#include "Runtime/Objects/ObjectSerializeImplementation.h"
#include "Runtime/Physics2D/AngleUnits2D.h"

// Holds the softness settings of a weld between two bodies and builds the b2WeldJoint from them.
// CreateJoint copies the stored settings into a definition, and the setters also pass a new value
// to a live joint, so field and joint stay alike. DestroyJoint saves the welded angle first, which
// lets the next CreateJoint restore the same pose instead of welding the bodies at whatever angle
// they have by then.
QUELT_IMPLEMENT_OBJECT_SERIALIZE(FixedJoint2D)

using namespace joints2d;

FixedJoint2D::FixedJoint2D(MemLabelIdentifier label, ObjectCreationMode mode)
    : AnchoredJoint2D(label, mode), m_DampingRatio(0.0f), m_Frequency(0.0f), m_ReferenceAngleCaptured(false),
      m_CapturedReferenceAngle(0.0f)
{
}

template <class TransferFunction> void FixedJoint2D::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    // The two floats refer to no objects, so a pass that remaps references is done after the base
    // class.
    if (transfer.IsRemapPPtrTransfer())
        return;
    transfer.Transfer(m_DampingRatio, "m_DampingRatio");
    transfer.Transfer(m_Frequency, "m_Frequency");
}

void FixedJoint2D::Reset()
{
    AnchoredJoint2D::Reset();
    m_DampingRatio = 0.0f;
    m_Frequency = 0.0f;
}

void FixedJoint2D::CheckConsistency()
{
    AnchoredJoint2D::CheckConsistency();
    m_DampingRatio = ClampOrKeep(m_DampingRatio, 0.0f, 1.0f, 0.0f);
    m_Frequency = ClampOrKeep(m_Frequency, 0.0f, kLimit, 0.0f);
}

void FixedJoint2D::ApplyAnimatedProperties()
{
    SetDampingRatio(m_DampingRatio);
    SetFrequency(m_Frequency);
}

void FixedJoint2D::CreateJoint()
{
    b2Vec2 a, b;
    if (!PassesGateWithLocalAnchors(a, b))
        return;
    b2WeldJointDef def;
    def.localAnchorA = a;
    def.localAnchorB = b;
    b2Body* own = GetOwnB2Body();
    b2Body* other = GetConnectedB2Body();
    // In radians: own body at 0.5 and the other at 1.25 give 0.75, unless an angle saved by
    // DestroyJoint takes its place.
    def.referenceAngle = m_ReferenceAngleCaptured
                             ? m_CapturedReferenceAngle
                             : (own != nullptr && other != nullptr ? other->GetAngle() - own->GetAngle() : 0.0f);
    def.frequencyHz = m_Frequency;
    def.dampingRatio = m_DampingRatio;
    CreateJointFromDef(def);
}

void FixedJoint2D::DestroyJoint(bool connectedBodyChanged)
{
    // The saved angle belongs to one pair of bodies, so a change of body drops it; otherwise it
    // must be read before the base class frees the joint.
    if (connectedBodyChanged)
        m_ReferenceAngleCaptured = false;
    else if (m_Joint != nullptr)
    {
        m_CapturedReferenceAngle = static_cast<b2WeldJoint*>(m_Joint)->GetReferenceAngle();
        m_ReferenceAngleCaptured = true;
    }
    AnchoredJoint2D::DestroyJoint(connectedBodyChanged);
}

void FixedJoint2D::SetDampingRatio(float ratio)
{
    m_DampingRatio = ClampOrKeep(ratio, 0.0f, 1.0f, m_DampingRatio);
    if (m_Joint != nullptr)
        static_cast<b2WeldJoint*>(m_Joint)->SetDampingRatio(m_DampingRatio);
}

void FixedJoint2D::SetFrequency(float frequency)
{
    m_Frequency = ClampOrKeep(frequency, 0.0f, kLimit, m_Frequency);
    if (m_Joint != nullptr)
        static_cast<b2WeldJoint*>(m_Joint)->SetFrequency(m_Frequency);
}

float FixedJoint2D::GetReferenceAngle() const
{
    return m_Joint != nullptr ? static_cast<b2WeldJoint*>(m_Joint)->GetReferenceAngle() * kRadToDeg : 0.0f;
}
