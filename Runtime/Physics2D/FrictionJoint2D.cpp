// FrictionJoint2D: its settings, their checks and its Box2D joint.

#include "Runtime/Physics2D/Joints2D.h"
#include "Runtime/Physics2D/Joints2DShared.h"

#include "Runtime/Objects/ObjectSerializeImplementation.h"
#include "Runtime/Physics2D/AngleUnits2D.h"

// Limits the force and torque with which a joint resists relative motion of two bodies. The two
// limits are kept in the component, clamped on load and in the setters, and copied into a
// b2FrictionJointDef when the joint is created. A setter also updates a live joint in place, so no
// rebuild is needed.
QUELT_IMPLEMENT_OBJECT_SERIALIZE(FrictionJoint2D)

using namespace joints2d;

FrictionJoint2D::FrictionJoint2D(MemLabelIdentifier label, ObjectCreationMode mode)
    : AnchoredJoint2D(label, mode), m_MaxForce(1.0f), m_MaxTorque(1.0f)
{
}

template <class TransferFunction> void FrictionJoint2D::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    if (transfer.IsRemapPPtrTransfer())
        return;
    transfer.Transfer(m_MaxForce, "m_MaxForce");
    transfer.Transfer(m_MaxTorque, "m_MaxTorque");
}

void FrictionJoint2D::Reset()
{
    AnchoredJoint2D::Reset();
    m_MaxForce = 1.0f;
    m_MaxTorque = 1.0f;
}

void FrictionJoint2D::CheckConsistency()
{
    AnchoredJoint2D::CheckConsistency();
    // The last argument is the fallback: the default of 1 here, the present value in the setters.
    m_MaxForce = ClampOrKeep(m_MaxForce, 0.0f, kLimit, 1.0f);
    m_MaxTorque = ClampOrKeep(m_MaxTorque, 0.0f, kLimit, 1.0f);
}

void FrictionJoint2D::ApplyAnimatedProperties()
{
    // The setters clamp the animated fields and hand them to the live joint, which reading the
    // fields alone would not do.
    SetMaxForce(m_MaxForce);
    SetMaxTorque(m_MaxTorque);
}

void FrictionJoint2D::CreateJoint()
{
    b2Vec2 a, b;
    if (!PassesGateWithLocalAnchors(a, b))
        return;
    b2FrictionJointDef def;
    def.localAnchorA = a;
    def.localAnchorB = b;
    def.maxForce = m_MaxForce;
    def.maxTorque = m_MaxTorque;
    CreateJointFromDef(def);
}

void FrictionJoint2D::SetMaxForce(float force)
{
    // Box2D asserts that the limit is finite and not negative, so the clamp comes before the joint
    // sees it.
    m_MaxForce = ClampOrKeep(force, 0.0f, kLimit, m_MaxForce);
    if (m_Joint != nullptr)
        static_cast<b2FrictionJoint*>(m_Joint)->SetMaxForce(m_MaxForce);
}

void FrictionJoint2D::SetMaxTorque(float torque)
{
    m_MaxTorque = ClampOrKeep(torque, 0.0f, kLimit, m_MaxTorque);
    if (m_Joint != nullptr)
        static_cast<b2FrictionJoint*>(m_Joint)->SetMaxTorque(m_MaxTorque);
}
