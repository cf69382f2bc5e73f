// DistanceJoint2D: its settings, their checks and its Box2D joint.

#include "Runtime/Physics2D/Joints2D.h"
#include "Runtime/Physics2D/Joints2DShared.h"

#include "Runtime/Objects/ObjectSerializeImplementation.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Physics2D/AngleUnits2D.h"

// Ties a distance setting and a max-only switch to a Box2D joint. Transfer, Reset and
// CheckConsistency handle the settings, CreateJoint builds a rope or a distance joint from them,
// and SetDistance updates a live joint in place. m_MaxDistanceOnly selects the joint type, so
// changing it means rebuilding the joint.
QUELT_IMPLEMENT_OBJECT_SERIALIZE(DistanceJoint2D)

using namespace joints2d;

DistanceJoint2D::DistanceJoint2D(MemLabelIdentifier label, ObjectCreationMode mode)
    : AnchoredJoint2D(label, mode), m_AutoConfigureDistance(true), m_Distance(1.0f), m_MaxDistanceOnly(false)
{
}

template <class TransferFunction> void DistanceJoint2D::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    // The fields below hold no object references, so a remap pass has nothing to do here.
    if (transfer.IsRemapPPtrTransfer())
        return;
    transfer.Transfer(m_AutoConfigureDistance, "m_AutoConfigureDistance");
    transfer.Align();
    transfer.Transfer(m_Distance, "m_Distance");
    transfer.Transfer(m_MaxDistanceOnly, "m_MaxDistanceOnly");
    transfer.Align();
    // Data of version 3 or lower loads with auto-configuration off, whatever was read above, so
    // CreateJoint keeps its stored distance.
    if (transfer.IsReading() && transfer.IsVersionSmallerOrEqual(3))
        m_AutoConfigureDistance = false;
}

void DistanceJoint2D::Reset()
{
    AnchoredJoint2D::Reset();
    // This must follow the base Reset, so that the value set here is the one that stands.
    m_AutoConfigureConnectedAnchor = false;
    m_AutoConfigureDistance = true;
    m_Distance = 1.0f;
    m_MaxDistanceOnly = false;
}

void DistanceJoint2D::CheckConsistency()
{
    AnchoredJoint2D::CheckConsistency();
    m_Distance = ClampOrKeep(m_Distance, 0.005f, kLimit, 1.0f);
}

void DistanceJoint2D::ApplyAnimatedProperties()
{
    SetDistance(m_Distance);
}

void DistanceJoint2D::CreateJoint()
{
    b2Vec2 a, b;
    if (!PassesGateWithLocalAnchors(a, b))
        return;
    // A rebuild within the same activation keeps the current distance. On the first creation,
    // anchors 3 units apart overwrite m_Distance with 3.
    if (m_AutoConfigureDistance && !m_CreatedSinceActivation)
        m_Distance = Clamped(GetWorldAnchorDistance(a, b), 0.005f, kLimit);
    if (m_MaxDistanceOnly)
    {
        b2RopeJointDef def;
        def.localAnchorA = a;
        def.localAnchorB = b;
        def.maxLength = m_Distance;
        CreateJointFromDef(def);
    }
    else
    {
        b2DistanceJointDef def;
        def.localAnchorA = a;
        def.localAnchorB = b;
        def.length = m_Distance;
        def.minLength = m_Distance;
        def.maxLength = m_Distance;
        def.frequencyHz = 0.0f;
        def.dampingRatio = 1.0f;
        CreateJointFromDef(def);
    }
}

void DistanceJoint2D::SetDistance(float distance)
{
    m_Distance = ClampOrKeep(distance, 0.005f, kLimit, m_Distance);
    if (m_Joint == nullptr)
        return;
    // The casts rely on m_MaxDistanceOnly matching the type CreateJoint built.
    if (m_MaxDistanceOnly)
        static_cast<b2RopeJoint*>(m_Joint)->SetMaxLength(m_Distance);
    else
    {
        b2DistanceJoint* joint = static_cast<b2DistanceJoint*>(m_Joint);
        joint->SetLength(m_Distance);
        // Equal limits make the joint rigid at the new length.
        if (m_Distance > joint->GetMaxLength())
        {
            // The order keeps minimum <= maximum throughout: going from 2 to 5 raises the maximum
            // first, going from 5 to 2 lowers the minimum first.
            joint->SetMaxLength(m_Distance);
            joint->SetMinLength(m_Distance);
        }
        else
        {
            joint->SetMinLength(m_Distance);
            joint->SetMaxLength(m_Distance);
        }
    }
}

void DistanceJoint2D::SetMaxDistanceOnly(bool value)
{
    if (value == m_MaxDistanceOnly)
        return;
    m_MaxDistanceOnly = value;
    // The flag is already updated, because CreateJoint picks the joint type from it.
    if (m_Joint != nullptr)
        RecreateJoint(false);
}
