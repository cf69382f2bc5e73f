// TargetJoint2D: its settings, their checks and its Box2D joint.

#include "Runtime/Physics2D/Joints2D.h"
#include "Runtime/Physics2D/Joints2DShared.h"

#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/ObjectSerializeImplementation.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Physics2D/AngleUnits2D.h"
#include "Runtime/Physics2D/Rigidbody2D.h"

// Pulls a single body toward a point in the world by means of a Box2D mouse joint. CreateJoint
// starts from the stored target or, with auto-configure on, from the Transform's position, and the
// setters then steer the live joint. Moving the target updates the joint in place, while moving
// the anchor rebuilds it. No second body is involved, so CheckConsistency clears that reference.
QUELT_IMPLEMENT_OBJECT_SERIALIZE(TargetJoint2D)

using namespace joints2d;

TargetJoint2D::TargetJoint2D(MemLabelIdentifier label, ObjectCreationMode mode)
    : Joint2D(label, mode), m_Anchor(0.0f, 0.0f), m_Target(0.0f, 0.0f), m_AutoConfigureTarget(true),
      m_MaxForce(10000.0f), m_DampingRatio(1.0f), m_Frequency(5.0f)
{
}

template <class TransferFunction> void TargetJoint2D::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    // The anchor, target and tuning values hold no object references, so a remapping pass can skip
    // them.
    if (transfer.IsRemapPPtrTransfer())
        return;
    transfer.Transfer(m_Anchor, "m_Anchor");
    transfer.Transfer(m_Target, "m_Target");
    transfer.Transfer(m_AutoConfigureTarget, "m_AutoConfigureTarget");
    transfer.Align();
    transfer.Transfer(m_MaxForce, "m_MaxForce");
    transfer.Transfer(m_DampingRatio, "m_DampingRatio");
    transfer.Transfer(m_Frequency, "m_Frequency");
}

void TargetJoint2D::Reset()
{
    Joint2D::Reset();
    m_Anchor = Vector2f(0.0f, 0.0f);
    m_Target = Vector2f(0.0f, 0.0f);
    m_AutoConfigureTarget = true;
    m_MaxForce = 10000.0f;
    m_DampingRatio = 1.0f;
    m_Frequency = 5.0f;
}

// Puts the target at the object's own position, in place of the origin that Reset stores. Without
// a Transform the target is left alone.
void TargetJoint2D::SmartReset()
{
    if (const Transform* t = QueryComponent<Transform>())
    {
        const Vector3f p = t->GetPosition();
        m_Target = Vector2f(p.x, p.y);
    }
}

void TargetJoint2D::CheckConsistency()
{
    Joint2D::CheckConsistency();
    // One NaN or infinite component resets the whole vector, not just that component.
    if (!IsFiniteVector(m_Target))
        m_Target = Vector2f(0.0f, 0.0f);
    if (!IsFiniteVector(m_Anchor))
        m_Anchor = Vector2f(0.0f, 0.0f);
    m_MaxForce = ClampOrKeep(m_MaxForce, 0.0f, kLimit, 10000.0f);
    m_DampingRatio = ClampOrKeep(m_DampingRatio, 0.0f, 1.0f, 1.0f);
    m_Frequency = ClampOrKeep(m_Frequency, 0.0f, kLimit, 5.0f);
    // Both values are forced on each check, so neither a connected body nor disabled collision
    // survives here.
    m_ConnectedRigidBody = PPtr<Rigidbody2D>();
    m_EnableCollision = true;
}

void TargetJoint2D::ApplyAnimatedProperties()
{
    SetTarget(m_Target);
    SetMaxForce(m_MaxForce);
    SetDampingRatio(m_DampingRatio);
    SetFrequency(m_Frequency);
}

void TargetJoint2D::CreateJoint()
{
    // An inactive or missing game object gets no joint.
    if (GetGameObjectPtr() == nullptr || !GetGameObject().IsActive())
        return;
    // Later rebuilds, such as the one SetAnchor triggers, keep the current target, since
    // m_CreatedSinceActivation is then true.
    if (m_AutoConfigureTarget && !m_CreatedSinceActivation)
        if (const Transform* t = QueryComponent<Transform>())
        {
            const Vector3f p = t->GetPosition();
            m_Target = Vector2f(p.x, p.y);
        }
    b2MouseJointDef def;
    def.target = b2Vec2(m_Target.x, m_Target.y);
    // Anchor and target are separate points, so the anchor is given explicitly. It is scaled
    // because Box2D bodies carry no scale: (0.5, 0) under a scale of 2 becomes (1, 0).
    def.useLocalAnchorB = true;
    def.localAnchorB = Scaled(LossyScaleOf(*this), m_Anchor);
    def.maxForce = m_MaxForce;
    def.frequencyHz = m_Frequency;
    def.dampingRatio = m_DampingRatio;
    CreateJointFromDef(def);
}

void TargetJoint2D::SetAnchor(const Vector2f& anchor)
{
    // A non-finite anchor is ignored and the old one stays.
    if (!IsFiniteVector(anchor))
        return;
    m_Anchor = anchor;
    if (m_Joint != nullptr)
        RecreateJoint(false);
}

void TargetJoint2D::SetTarget(const Vector2f& target)
{
    if (!IsFiniteVector(target))
        return;
    // Target coordinates are in world space, so no scaling applies, unlike the anchor.
    m_Target = target;
    if (m_Joint != nullptr)
        static_cast<b2MouseJoint*>(m_Joint)->SetTarget(b2Vec2(target.x, target.y));
}

void TargetJoint2D::SetMaxForce(float force)
{
    // Negative forces become 0, which leaves the joint in place but without any pull.
    m_MaxForce = ClampOrKeep(force, 0.0f, kLimit, m_MaxForce);
    if (m_Joint != nullptr)
        static_cast<b2MouseJoint*>(m_Joint)->SetMaxForce(m_MaxForce);
}

void TargetJoint2D::SetDampingRatio(float ratio)
{
    m_DampingRatio = ClampOrKeep(ratio, 0.0f, 1.0f, m_DampingRatio);
    if (m_Joint != nullptr)
        static_cast<b2MouseJoint*>(m_Joint)->SetDampingRatio(m_DampingRatio);
}

void TargetJoint2D::SetFrequency(float frequency)
{
    m_Frequency = ClampOrKeep(frequency, 0.0f, kLimit, m_Frequency);
    if (m_Joint != nullptr)
        static_cast<b2MouseJoint*>(m_Joint)->SetFrequency(m_Frequency);
}
