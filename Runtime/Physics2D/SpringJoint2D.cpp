// SpringJoint2D: its settings, their checks and its Box2D joint.

#include "Runtime/Physics2D/Joints2D.h"
#include "Runtime/Physics2D/Joints2DShared.h"

#include "Runtime/Objects/ObjectSerializeImplementation.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Physics2D/AngleUnits2D.h"

// Keeps a spring joint's distance, damping ratio and frequency and mirrors them into a Box2D
// distance joint. CreateJoint fills the joint from the stored fields, measuring the distance first
// when auto-configure asks for it. Each setter bounds its value, stores it and then updates a live
// joint in place, with no rebuild.
QUELT_IMPLEMENT_OBJECT_SERIALIZE(SpringJoint2D)

using namespace joints2d;

SpringJoint2D::SpringJoint2D(MemLabelIdentifier label, ObjectCreationMode mode)
    : AnchoredJoint2D(label, mode), m_AutoConfigureDistance(true), m_Distance(1.0f), m_DampingRatio(0.0f),
      m_Frequency(1.0f)
{
}

template <class TransferFunction> void SpringJoint2D::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    if (transfer.IsRemapPPtrTransfer())
        return;
    transfer.Transfer(m_AutoConfigureDistance, "m_AutoConfigureDistance");
    transfer.Align();
    transfer.Transfer(m_Distance, "m_Distance");
    transfer.Transfer(m_DampingRatio, "m_DampingRatio");
    transfer.Transfer(m_Frequency, "m_Frequency");
    // Data up to version 3 loads with auto-configure off, so CreateJoint keeps the stored
    // distance.
    if (transfer.IsReading() && transfer.IsVersionSmallerOrEqual(3))
        m_AutoConfigureDistance = false;
}

void SpringJoint2D::Reset()
{
    AnchoredJoint2D::Reset();
    // Comes after the base Reset, so the base cannot overwrite it.
    m_AutoConfigureConnectedAnchor = false;
    m_AutoConfigureDistance = true;
    m_Distance = 1.0f;
    m_DampingRatio = 0.0f;
    m_Frequency = 1.0f;
}

void SpringJoint2D::CheckConsistency()
{
    AnchoredJoint2D::CheckConsistency();
    // The last arguments repeat the constructor's defaults; the setters pass the current value
    // there instead.
    m_Distance = ClampOrKeep(m_Distance, 0.005f, kLimit, 1.0f);
    m_DampingRatio = ClampOrKeep(m_DampingRatio, 0.0f, 1.0f, 0.0f);
    m_Frequency = ClampOrKeep(m_Frequency, 0.0f, kLimit, 1.0f);
}

// Sends each field through its own setter, which bounds it and passes it to a live joint.
void SpringJoint2D::ApplyAnimatedProperties()
{
    SetDistance(m_Distance);
    SetDampingRatio(m_DampingRatio);
    SetFrequency(m_Frequency);
}

void SpringJoint2D::CreateJoint()
{
    b2Vec2 a, b;
    if (!PassesGateWithLocalAnchors(a, b))
        return;
    // Measured only while m_CreatedSinceActivation is false, so a later rebuild does not take a
    // stretched spring as its new rest length. Coinciding anchors measure 0 and are stored as
    // 0.005, which keeps the length above zero.
    if (m_AutoConfigureDistance && !m_CreatedSinceActivation)
        m_Distance = Clamped(GetWorldAnchorDistance(a, b), 0.005f, kLimit);
    b2DistanceJointDef def;
    def.localAnchorA = a;
    def.localAnchorB = b;
    def.length = m_Distance;
    def.minLength = m_Distance;
    def.maxLength = m_Distance;
    def.frequencyHz = m_Frequency;
    def.dampingRatio = m_DampingRatio;
    CreateJointFromDef(def);
}

void SpringJoint2D::SetDistance(float distance)
{
    m_Distance = ClampOrKeep(distance, 0.005f, kLimit, m_Distance);
    if (b2DistanceJoint* joint = static_cast<b2DistanceJoint*>(m_Joint))
    {
        joint->SetLength(m_Distance);
        if (joint->GetFrequency() <= 0.0f)
            joint->SetFrequency(0.0f);
    }
}

void SpringJoint2D::SetDampingRatio(float ratio)
{
    // Ratios stay within 0 to 1, so 1.5 is stored as 1.
    m_DampingRatio = ClampOrKeep(ratio, 0.0f, 1.0f, m_DampingRatio);
    if (m_Joint != nullptr)
        static_cast<b2DistanceJoint*>(m_Joint)->SetDampingRatio(m_DampingRatio);
}

void SpringJoint2D::SetFrequency(float frequency)
{
    m_Frequency = ClampOrKeep(frequency, 0.0f, kLimit, m_Frequency);
    if (m_Joint != nullptr)
        static_cast<b2DistanceJoint*>(m_Joint)->SetFrequency(m_Frequency);
}
