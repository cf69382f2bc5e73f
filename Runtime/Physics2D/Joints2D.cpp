// The joints' shared part: Joint2D, AnchoredJoint2D and the break checks;
// each joint kind is in a file of its own (DistanceJoint2D.cpp ...).

#include "Runtime/Physics2D/Joints2D.h"
#include "Runtime/Physics2D/Joints2DShared.h"

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Math/MathConstants.h"
#include "Runtime/Core/Utilities/QueltStr.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/MessageIdentifier.h"
#include "Runtime/Objects/ObjectSerializeImplementation.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Physics2D/AngleUnits2D.h"
#include "Runtime/Physics2D/PhysicsManager2D.h"
#include "Runtime/Physics2D/Rigidbody2D.h"
#include "Runtime/Serialization/Transfer/SafeBinaryRead.h"

#include <cmath>
#include <cstdio>

// Ties the life of a Box2D joint to a component and holds what the joint kinds share. A kind's
// CreateJoint asks the gate, gets the local anchors, fills its definition and passes it to
// CreateJointFromDef, which adds the bodies and common settings. Settings that Box2D fixes at
// creation are changed by destroying and creating again, in that order, because creation
// overwrites m_Joint. Joints with a finite break limit are also kept on the physics manager's
// list, which CheckJointBreaks2D walks to send the break message and destroy those overloaded.
QUELT_IMPLEMENT_OBJECT_SERIALIZE(Joint2D)
QUELT_IMPLEMENT_OBJECT_SERIALIZE(AnchoredJoint2D)

using namespace joints2d;

// Joint2D ----------------------------------------------------------------------------

Joint2D::Joint2D(MemLabelIdentifier label, ObjectCreationMode mode)
    : Behaviour(label, mode), m_EnableCollision(false), m_BreakForce(INFINITY), m_BreakTorque(INFINITY),
      m_Joint(nullptr), m_PreviousConnectedRigidBody(0), m_CreatedSinceActivation(false), m_BreakNode(this)
{
}

Joint2D::~Joint2D()
{
    // The list node is part of this object, so it has to be unlinked before the memory goes.
    m_BreakNode.RemoveFromList();
}

void Joint2D::InitializeClass()
{
    // Stored data that calls the field m_CollideConnected is read into m_EnableCollision. The
    // registration is by class name, so a new joint kind needs its name here for the same
    // conversion.
    for (const char* name :
         {"Joint2D", "AnchoredJoint2D", "DistanceJoint2D", "SpringJoint2D", "FixedJoint2D", "HingeJoint2D",
          "SliderJoint2D", "WheelJoint2D", "FrictionJoint2D", "RelativeJoint2D", "TargetJoint2D"})
        RegisterAllowNameConversion(name, "m_CollideConnected", "m_EnableCollision");
}

void Joint2D::Reset()
{
    Behaviour::Reset();
    m_EnableCollision = false;
    m_ConnectedRigidBody = PPtr<Rigidbody2D>();
    m_BreakForce = INFINITY;
    m_BreakTorque = INFINITY;
}

void Joint2D::CheckConsistency()
{
    Behaviour::CheckConsistency();
    // A NaN limit never breaks and never compares: it becomes "never".
    if (std::isnan(m_BreakForce))
        m_BreakForce = INFINITY;
    if (std::isnan(m_BreakTorque))
        m_BreakTorque = INFINITY;
    // A limit of 0 breaks under any load but not at rest, as the break test is a strict
    // greater-than.
    if (m_BreakForce < 0.0f)
        m_BreakForce = 0.0f;
    if (m_BreakTorque < 0.0f)
        m_BreakTorque = 0.0f;
}

bool Joint2D::IsActiveAndEnabled() const
{
    return GetGameObjectPtr() != nullptr && GetGameObject().IsActive() && GetEnabled();
}

void Joint2D::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Behaviour::AwakeFromLoad(mode);
    if (mode == kAwakeDefault || (mode & kAwakeCreatedFromCode) != 0)
    {
        // Loaded data can change the connected body without passing through the setter. Comparing
        // with the last known id finds this, and a saved reference angle is then dropped.
        DestroyJoint(m_PreviousConnectedRigidBody != m_ConnectedRigidBody.GetInstanceID());
        if (IsActiveAndEnabled())
            CreateJoint();
    }
    // Updated after the comparison above, which would otherwise never see a change.
    m_PreviousConnectedRigidBody = m_ConnectedRigidBody.GetInstanceID();
    if (mode == kAwakeDefault)
    {
        if (Rigidbody2D* own = QueryComponent<Rigidbody2D>())
            own->RefilterAttachedColliders();
        if (Rigidbody2D* other = ResolveConnectedBody())
            other->RefilterAttachedColliders();
    }
    // Animated values go into the joint through the setters, so an awake for animation alone needs
    // no rebuild.
    if ((int(mode) & kAwakeAnimationProperties) != 0)
        ApplyAnimatedProperties();
}

void Joint2D::AddToManager()
{
    DestroyJoint(false);
    if (IsActiveAndEnabled())
        CreateJoint();
}

void Joint2D::RemoveFromManager()
{
    DestroyJoint(false);
}

void Joint2D::Deactivate(Quelt::DeactivateOperation operation)
{
    // The next creation may then derive the connected anchor afresh from where the bodies are at
    // that time.
    m_CreatedSinceActivation = false;
    DestroyJoint(operation == Quelt::kDeactivateToRemoveComponent || operation == Quelt::kDeactivateToDestroy);
    // A plain deactivation leaves the node on the break list. That does no harm: without a joint
    // the reactions read as 0, which exceeds no limit.
    if (operation != Quelt::kPlainDeactivate)
        m_BreakNode.RemoveFromList();
    Behaviour::Deactivate(operation);
}

void Joint2D::DestroyJoint(bool)
{
    if (m_Joint == nullptr)
        return;
    if (b2World* world = GetBox2DWorld())
    {
        // Box2D can't remove a joint while the world is locked, as during a step. The joint then
        // still exists, so the pointer is kept.
        if (world->IsLocked())
            return;
        world->DestroyJoint(m_Joint);
    }
    // Also reached when there is no world: the world owns its joints, so the pointer has nothing
    // left to refer to.
    m_Joint = nullptr;
}

Rigidbody2D* Joint2D::ResolveConnectedBody() const
{
    return m_ConnectedRigidBody.Get();
}

// An inactive connected body blocks creation, but an id that resolves to nothing does not;
// GetConnectedB2Body then uses the ground body.
bool Joint2D::PassesCreationGate() const
{
    if (GetGameObjectPtr() == nullptr || !GetGameObject().IsActive())
        return false;
    if (m_ConnectedRigidBody.GetInstanceID() != 0)
    {
        Rigidbody2D* other = ResolveConnectedBody();
        if (other != nullptr && (other->GetGameObjectPtr() == nullptr || !other->GetGameObject().IsActive()))
            return false;
    }
    return true;
}

b2Body* Joint2D::GetOwnB2Body()
{
    Rigidbody2D* own = QueryComponent<Rigidbody2D>();
    if (own == nullptr)
        return nullptr;
    // The joint may be created before its rigid body has made its Box2D body, so the body is woken
    // here first. The result can still be null, and callers test for it.
    if (own->GetBody() == nullptr)
        own->AwakeFromLoad(kAwakeActivated);
    return own->GetBody();
}

b2Body* Joint2D::GetConnectedB2Body()
{
    if (Rigidbody2D* other = ResolveConnectedBody())
    {
        if (other->GetBody() == nullptr)
            other->AwakeFromLoad(kAwakeActivated);
        return other->GetBody();
    }
    return GetGroundBody();
}

// The caller fills in what is special to its kind; bodies, collision flag and back pointer are set
// here. Missing bodies or a missing world end the call quietly, with no joint.
void Joint2D::CreateJointFromDef(b2JointDef& def)
{
    if (GetGameObjectPtr() == nullptr || !GetGameObject().IsActive())
        return;
    b2Body* own = GetOwnB2Body();
    b2Body* other = GetConnectedB2Body();
    b2World* world = GetBox2DWorld();
    if (own == nullptr || other == nullptr || world == nullptr)
        return;
    // Box2D asserts that a joint's two bodies differ, so this case ends in a warning instead.
    if (own == other)
    {
        char message[512];
        std::snprintf(message, sizeof(message), "Cannot create 2D joint on '%s' as it connects to itself.\n",
                      GetGameObject().GetName());
        WarningStringObject(message, GetInstanceID());
        return;
    }
    // Lets code that has just the b2Joint find its component.
    def.userData.pointer = reinterpret_cast<uintptr_t>(this);
    def.bodyA = IsBodyOrderSwapped() ? other : own;
    def.bodyB = IsBodyOrderSwapped() ? own : other;
    def.collideConnected = m_EnableCollision;
    m_Joint = world->IsLocked() ? nullptr : world->CreateJoint(&def);
    // Creating a joint does not wake bodies in Box2D, and sleeping ones would not respond to it.
    own->SetAwake(true);
    other->SetAwake(true);
    UpdateBreakRegistration();
    // Stays false outside play, so there an automatic connected anchor is worked out again at each
    // creation.
    m_CreatedSinceActivation = Quelt::GameObject::IsWorldPlaying();
}

void Joint2D::RecreateJoint(bool connectedBodyChanged)
{
    DestroyJoint(connectedBodyChanged);
    if (IsActiveAndEnabled())
        CreateJoint();
}

void Joint2D::SetConnectedRigidBody(int instanceID)
{
    if (!SupportsConnectedBody())
    {
        char message[512];
        std::snprintf(message, sizeof(message), "The connected body for the '%s' type cannot be set.", GetClassName());
        WarningStringObject(message, GetInstanceID());
        return;
    }
    // The id is recorded as the previous one too, so a later AwakeFromLoad does not take this
    // change for a new one. Passing true below drops the saved angle, even if the same body is set
    // again.
    m_ConnectedRigidBody = PPtr<Rigidbody2D>();
    m_ConnectedRigidBody.SetInstanceID(instanceID);
    m_PreviousConnectedRigidBody = instanceID;
    DestroyJoint(true);
    if (IsActiveAndEnabled())
        CreateJoint();
}

void Joint2D::SetEnableCollision(bool enable)
{
    if (!SupportsConnectedBody())
    {
        char message[512];
        std::snprintf(message, sizeof(message), "The enable collision flag for the '%s' type cannot be changed.",
                      GetClassName());
        WarningStringObject(message, GetInstanceID());
        return;
    }
    m_EnableCollision = enable;
    // Box2D takes this flag at creation, hence the rebuild; false keeps the saved angle, as the
    // bodies are the same.
    DestroyJoint(false);
    if (IsActiveAndEnabled())
        CreateJoint();
}

void Joint2D::SetBreakForce(float force)
{
    if (std::isnan(force))
        return;
    m_BreakForce = force < 0.0f ? 0.0f : force;
    // The limit is the engine's own and unknown to Box2D, so the list entry is refreshed but the
    // joint is not rebuilt.
    UpdateBreakRegistration();
}

void Joint2D::SetBreakTorque(float torque)
{
    if (std::isnan(torque))
        return;
    m_BreakTorque = torque < 0.0f ? 0.0f : torque;
    UpdateBreakRegistration();
}

Vector2f Joint2D::GetReactionForce(float timeStep) const
{
    if (m_Joint == nullptr || !(timeStep >= 0.0001f))
        return Vector2f(0.0f, 0.0f);
    // Box2D multiplies the impulse of the last step by the inverse step: 0.4 over 0.02 seconds
    // gives 0.4 * 50 = 20. The test above also turns away NaN.
    const b2Vec2 f = m_Joint->GetReactionForce(1.0f / timeStep);
    return Vector2f(f.x, f.y);
}

float Joint2D::GetReactionTorque(float timeStep) const
{
    if (m_Joint == nullptr || !(timeStep >= 0.0001f))
        return 0.0f;
    return m_Joint->GetReactionTorque(1.0f / timeStep);
}

void Joint2D::UpdateBreakRegistration()
{
    PhysicsManager2D* manager = GetPhysicsManager2D();
    if (manager == nullptr)
        return;
    // Both limits must be infinite to leave the list: a force limit of 100 with infinite torque
    // keeps the joint on it.
    if (std::isinf(m_BreakForce) && m_BreakForce > 0.0f && std::isinf(m_BreakTorque) && m_BreakTorque > 0.0f)
        manager->RemoveBreakableJoint(*this);
    else
        manager->AddBreakableJoint(*this);
}

void CheckJointBreaks2D(List<Joint2DBreakNode>& joints, float timeStep)
{
    for (auto it = joints.begin(); it != joints.end();)
    {
        Joint2D& joint = *it->GetData();
        // Advanced before the message and destruction, either of which can take this joint's node
        // out of the list.
        ++it;
        bool breaks = false;
        if (std::isfinite(joint.GetBreakForce()))
        {
            const Vector2f f = joint.GetReactionForce(timeStep);
            // A reaction of (3, 4) has length 5: it breaks a limit of 4.9 but not one of 5.
            breaks = std::sqrt(f.x * f.x + f.y * f.y) > joint.GetBreakForce();
        }
        // The torque's magnitude: a limit breaks whichever way it is loaded.
        if (!breaks && std::isfinite(joint.GetBreakTorque()))
            breaks = std::fabs(joint.GetReactionTorque(timeStep)) > joint.GetBreakTorque();
        if (!breaks)
            continue;
        // Taken now because the message handlers may destroy the joint, after which the reference
        // could not be used.
        const int id = joint.GetInstanceID();
        const bool disabled = GetDisableImmediateDestruction();
        // Holds back immediate destruction while the message runs; the earlier setting is put back
        // afterwards, so an outer caller's choice survives.
        SetDisableImmediateDestruction(true);
        if (joint.GetGameObjectPtr() != nullptr)
        {
            MessageData data;
            data.SetData(&joint, ClassID(Joint2D));
            joint.GetGameObject().SendMessageAny(kJointBreak2D, data);
        }
        SetDisableImmediateDestruction(disabled);
        // Looked up again by id, so a joint that is already gone is not destroyed twice.
        Object* still = Object::IDToPointer(id);
        if (still != nullptr && static_cast<Joint2D*>(still)->GetGameObjectPtr() != nullptr)
        {
            // The next entry may be this one's neighbour: restart after a destruction.
            DestroyObjectHighLevel(still, true);
            it = joints.begin();
        }
    }
}

// AnchoredJoint2D ----------------------------------------------------------------------

AnchoredJoint2D::AnchoredJoint2D(MemLabelIdentifier label, ObjectCreationMode mode)
    : Joint2D(label, mode), m_AutoConfigureConnectedAnchor(true), m_Anchor(0.0f, 0.0f), m_ConnectedAnchor(0.0f, 0.0f)
{
}

void AnchoredJoint2D::Reset()
{
    Joint2D::Reset();
    m_AutoConfigureConnectedAnchor = true;
    m_Anchor = Vector2f(0.0f, 0.0f);
    m_ConnectedAnchor = Vector2f(0.0f, 0.0f);
}

// The two outputs are written just when the gate passes; on false the caller must not use them.
bool AnchoredJoint2D::PassesGateWithLocalAnchors(b2Vec2& localA, b2Vec2& localB)
{
    if (!PassesCreationGate())
        return false;
    CalculateLocalAnchors(localA, localB);
    return true;
}

void AnchoredJoint2D::CheckConsistency()
{
    Joint2D::CheckConsistency();
    // One bad component resets the whole vector, not that component alone.
    if (!IsFiniteVector(m_Anchor))
        m_Anchor = Vector2f(0.0f, 0.0f);
    if (!IsFiniteVector(m_ConnectedAnchor))
        m_ConnectedAnchor = Vector2f(0.0f, 0.0f);
}

void AnchoredJoint2D::SetAnchor(const Vector2f& anchor)
{
    if (!IsFiniteVector(anchor))
        return;
    m_Anchor = anchor;
    // With no live joint the value simply waits for the next creation. False keeps the saved
    // reference angle through the rebuild.
    if (m_Joint != nullptr)
        RecreateJoint(false);
}

void AnchoredJoint2D::SetConnectedAnchor(const Vector2f& anchor)
{
    if (!IsFiniteVector(anchor))
        return;
    m_ConnectedAnchor = anchor;
    if (m_Joint != nullptr)
        RecreateJoint(false);
}

void AnchoredJoint2D::SetAutoConfigureConnectedAnchor(bool value)
{
    m_AutoConfigureConnectedAnchor = value;
    if (m_Joint != nullptr)
        RecreateJoint(false);
}

void AnchoredJoint2D::CalculateLocalAnchors(b2Vec2& localA, b2Vec2& localB)
{
    // Box2D transforms have no scale, so it is applied to the anchor itself: (1, 0) at scale 2
    // becomes (2, 0).
    localA = Scaled(LossyScaleOf(*this), m_Anchor);
    Rigidbody2D* other = ResolveConnectedBody();
    const Vector3f sB = other != nullptr ? LossyScaleOf(*other) : Vector3f(1.0f, 1.0f, 1.0f);
    // Once a joint was made in play, the stored anchor is kept; deriving it again after the bodies
    // moved would shift the connection point.
    if (!m_AutoConfigureConnectedAnchor || m_CreatedSinceActivation)
    {
        localB = Scaled(sB, m_ConnectedAnchor);
        return;
    }
    b2Body* own = GetOwnB2Body();
    // The own anchor in world space, which the connected side is made to meet so that the joint
    // starts without a gap.
    const b2Vec2 w = own != nullptr ? b2Mul(own->GetTransform(), localA) : localA;
    if (other != nullptr && GetConnectedB2Body() != nullptr)
    {
        localB = b2MulT(GetConnectedB2Body()->GetTransform(), w);
        // Undoes the scale for storage. With w at (4, 0), the other body unrotated at (1, 0) and
        // scale 2, localB is (3, 0) and the stored anchor (1.5, 0). A zero scale stores 0 instead
        // of dividing.
        m_ConnectedAnchor = Vector2f(sB.x != 0.0f ? localB.x / sB.x : 0.0f, sB.y != 0.0f ? localB.y / sB.y : 0.0f);
    }
    else
    {
        // Without a connected body the world point is used as it stands, which treats the ground
        // body's frame as the world's.
        localB = w;
        m_ConnectedAnchor = Vector2f(w.x, w.y);
    }
}

float AnchoredJoint2D::GetWorldAnchorDistance(const b2Vec2& localA, const b2Vec2& localB)
{
    b2Body* own = GetOwnB2Body();
    b2Body* other = GetConnectedB2Body();
    if (own == nullptr || other == nullptr)
        return 0.0f;
    // Both anchors are brought to world space first: points at (0, 0) and (3, 4) give 5. A missing
    // body gives 0, the same as anchors that coincide.
    return (b2Mul(own->GetTransform(), localA) - b2Mul(other->GetTransform(), localB)).Length();
}
