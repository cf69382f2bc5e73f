#include "Runtime/Physics2D/Joints2D.h"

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

QUELT_IMPLEMENT_OBJECT_SERIALIZE(Joint2D)
QUELT_IMPLEMENT_OBJECT_SERIALIZE(AnchoredJoint2D)
QUELT_IMPLEMENT_OBJECT_SERIALIZE(DistanceJoint2D)
QUELT_IMPLEMENT_OBJECT_SERIALIZE(SpringJoint2D)
QUELT_IMPLEMENT_OBJECT_SERIALIZE(FixedJoint2D)
QUELT_IMPLEMENT_OBJECT_SERIALIZE(HingeJoint2D)
QUELT_IMPLEMENT_OBJECT_SERIALIZE(SliderJoint2D)
QUELT_IMPLEMENT_OBJECT_SERIALIZE(WheelJoint2D)
QUELT_IMPLEMENT_OBJECT_SERIALIZE(FrictionJoint2D)
QUELT_IMPLEMENT_OBJECT_SERIALIZE(RelativeJoint2D)
QUELT_IMPLEMENT_OBJECT_SERIALIZE(TargetJoint2D)

namespace
{
constexpr float kLimit = 1000000.0f;
// The awake after animated values were written.
constexpr int kAwakeAnimationProperties = 16;

// Setters and checks: a non-finite value keeps the old one (NaN never
// reaches Box2D), others are clamped.
float ClampOrKeep(float value, float low, float high, float old)
{
    if (!std::isfinite(value))
        return std::isfinite(old) ? (old < low ? low : (old > high ? high : old)) : low;
    return value < low ? low : (value > high ? high : value);
}
float Clamped(float value, float low, float high)
{
    return ClampOrKeep(value, low, high, low);
}
bool IsFiniteVector(const Vector2f& v)
{
    return std::isfinite(v.x) && std::isfinite(v.y);
}
b2Vec2 Scaled(const Vector3f& scale, const Vector2f& v)
{
    return b2Vec2(scale.x * v.x, scale.y * v.y);
}
Vector3f LossyScaleOf(const Quelt::Component& component)
{
    const Transform* t = component.GetGameObjectPtr() != nullptr ? component.QueryComponent<Transform>() : nullptr;
    return t != nullptr ? t->GetWorldScaleLossy() : Vector3f(1.0f, 1.0f, 1.0f);
}
} // namespace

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
            m_Angle = IsFiniteVector(axis) ? std::atan2(axis.y, axis.x) * 0.5f / kPI * 360.0f : 90.0f;
            return;
        }
    }
    transfer.Transfer(m_Angle, "m_Angle");
}

// Joint2D ----------------------------------------------------------------------------

Joint2D::Joint2D(MemLabelIdentifier label, ObjectCreationMode mode)
    : Behaviour(label, mode), m_EnableCollision(false), m_BreakForce(INFINITY), m_BreakTorque(INFINITY),
      m_Joint(nullptr), m_PreviousConnectedRigidBody(0), m_CreatedSinceActivation(false), m_BreakNode(this)
{
}

Joint2D::~Joint2D()
{
    m_BreakNode.RemoveFromList();
}

void Joint2D::InitializeClass()
{
    for (const char* name :
         {"Joint2D", "AnchoredJoint2D", "DistanceJoint2D", "SpringJoint2D", "FixedJoint2D", "HingeJoint2D",
          "SliderJoint2D", "WheelJoint2D", "FrictionJoint2D", "RelativeJoint2D", "TargetJoint2D"})
        RegisterAllowNameConversion(name, "m_CollideConnected", "m_EnableCollision");
}

template <class TransferFunction> void Joint2D::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(4);
    const int connectedFlag = SupportsConnectedBody() ? 2048 : 1;
    if (transfer.IsRemapPPtrTransfer())
    {
        transfer.Transfer(m_ConnectedRigidBody, "m_ConnectedRigidBody", connectedFlag);
        return;
    }
    transfer.Transfer(m_EnableCollision, "m_EnableCollision", connectedFlag);
    transfer.Align();
    transfer.Transfer(m_ConnectedRigidBody, "m_ConnectedRigidBody", connectedFlag);
    transfer.Transfer(m_BreakForce, "m_BreakForce", 1);
    transfer.Transfer(m_BreakTorque, "m_BreakTorque", 1);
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
        DestroyJoint(m_PreviousConnectedRigidBody != m_ConnectedRigidBody.GetInstanceID());
        if (IsActiveAndEnabled())
            CreateJoint();
    }
    m_PreviousConnectedRigidBody = m_ConnectedRigidBody.GetInstanceID();
    if (mode == kAwakeDefault)
    {
        if (Rigidbody2D* own = QueryComponent<Rigidbody2D>())
            own->RefilterAttachedColliders();
        if (Rigidbody2D* other = ResolveConnectedBody())
            other->RefilterAttachedColliders();
    }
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
    m_CreatedSinceActivation = false;
    DestroyJoint(operation == Quelt::kDeactivateToRemoveComponent || operation == Quelt::kDeactivateToDestroy);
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
        if (world->IsLocked())
            return;
        world->DestroyJoint(m_Joint);
    }
    m_Joint = nullptr;
}

Rigidbody2D* Joint2D::ResolveConnectedBody() const
{
    return m_ConnectedRigidBody.Get();
}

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

void Joint2D::CreateJointFromDef(b2JointDef& def)
{
    if (GetGameObjectPtr() == nullptr || !GetGameObject().IsActive())
        return;
    b2Body* own = GetOwnB2Body();
    b2Body* other = GetConnectedB2Body();
    b2World* world = GetBox2DWorld();
    if (own == nullptr || other == nullptr || world == nullptr)
        return;
    if (own == other)
    {
        char message[512];
        std::snprintf(message, sizeof(message), "Cannot create 2D joint on '%s' as it connects to itself.\n",
                      GetGameObject().GetName());
        WarningStringObject(message, GetInstanceID());
        return;
    }
    def.userData.pointer = reinterpret_cast<uintptr_t>(this);
    def.bodyA = IsBodyOrderSwapped() ? other : own;
    def.bodyB = IsBodyOrderSwapped() ? own : other;
    def.collideConnected = m_EnableCollision;
    m_Joint = world->IsLocked() ? nullptr : world->CreateJoint(&def);
    own->SetAwake(true);
    other->SetAwake(true);
    UpdateBreakRegistration();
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
    DestroyJoint(false);
    if (IsActiveAndEnabled())
        CreateJoint();
}

void Joint2D::SetBreakForce(float force)
{
    if (std::isnan(force))
        return;
    m_BreakForce = force < 0.0f ? 0.0f : force;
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
        ++it;
        bool breaks = false;
        if (std::isfinite(joint.GetBreakForce()))
        {
            const Vector2f f = joint.GetReactionForce(timeStep);
            breaks = std::sqrt(f.x * f.x + f.y * f.y) > joint.GetBreakForce();
        }
        // The torque's magnitude: a limit breaks whichever way it is loaded.
        if (!breaks && std::isfinite(joint.GetBreakTorque()))
            breaks = std::fabs(joint.GetReactionTorque(timeStep)) > joint.GetBreakTorque();
        if (!breaks)
            continue;
        const int id = joint.GetInstanceID();
        const bool disabled = GetDisableImmediateDestruction();
        SetDisableImmediateDestruction(true);
        if (joint.GetGameObjectPtr() != nullptr)
        {
            MessageData data;
            data.SetData(&joint, ClassID(Joint2D));
            joint.GetGameObject().SendMessageAny(kJointBreak2D, data);
        }
        SetDisableImmediateDestruction(disabled);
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

template <class TransferFunction> void AnchoredJoint2D::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    if (transfer.IsRemapPPtrTransfer())
        return;
    transfer.Transfer(m_AutoConfigureConnectedAnchor, "m_AutoConfigureConnectedAnchor");
    transfer.Align();
    transfer.Transfer(m_Anchor, "m_Anchor");
    transfer.Transfer(m_ConnectedAnchor, "m_ConnectedAnchor");
    if (transfer.IsReading() && transfer.IsVersionSmallerOrEqual(3))
        m_AutoConfigureConnectedAnchor = false;
}

void AnchoredJoint2D::Reset()
{
    Joint2D::Reset();
    m_AutoConfigureConnectedAnchor = true;
    m_Anchor = Vector2f(0.0f, 0.0f);
    m_ConnectedAnchor = Vector2f(0.0f, 0.0f);
}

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
    localA = Scaled(LossyScaleOf(*this), m_Anchor);
    Rigidbody2D* other = ResolveConnectedBody();
    const Vector3f sB = other != nullptr ? LossyScaleOf(*other) : Vector3f(1.0f, 1.0f, 1.0f);
    if (!m_AutoConfigureConnectedAnchor || m_CreatedSinceActivation)
    {
        localB = Scaled(sB, m_ConnectedAnchor);
        return;
    }
    b2Body* own = GetOwnB2Body();
    const b2Vec2 w = own != nullptr ? b2Mul(own->GetTransform(), localA) : localA;
    if (other != nullptr && GetConnectedB2Body() != nullptr)
    {
        localB = b2MulT(GetConnectedB2Body()->GetTransform(), w);
        m_ConnectedAnchor = Vector2f(sB.x != 0.0f ? localB.x / sB.x : 0.0f, sB.y != 0.0f ? localB.y / sB.y : 0.0f);
    }
    else
    {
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
    return (b2Mul(own->GetTransform(), localA) - b2Mul(other->GetTransform(), localB)).Length();
}

// Distance ---------------------------------------------------------------------------------

DistanceJoint2D::DistanceJoint2D(MemLabelIdentifier label, ObjectCreationMode mode)
    : AnchoredJoint2D(label, mode), m_AutoConfigureDistance(true), m_Distance(1.0f), m_MaxDistanceOnly(false)
{
}

template <class TransferFunction> void DistanceJoint2D::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    if (transfer.IsRemapPPtrTransfer())
        return;
    transfer.Transfer(m_AutoConfigureDistance, "m_AutoConfigureDistance");
    transfer.Align();
    transfer.Transfer(m_Distance, "m_Distance");
    transfer.Transfer(m_MaxDistanceOnly, "m_MaxDistanceOnly");
    transfer.Align();
    if (transfer.IsReading() && transfer.IsVersionSmallerOrEqual(3))
        m_AutoConfigureDistance = false;
}

void DistanceJoint2D::Reset()
{
    AnchoredJoint2D::Reset();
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
    if (m_MaxDistanceOnly)
        static_cast<b2RopeJoint*>(m_Joint)->SetMaxLength(m_Distance);
    else
    {
        b2DistanceJoint* joint = static_cast<b2DistanceJoint*>(m_Joint);
        joint->SetLength(m_Distance);
        // Equal limits make the joint rigid at the new length.
        if (m_Distance > joint->GetMaxLength())
        {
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
    if (m_Joint != nullptr)
        RecreateJoint(false);
}

// Spring ------------------------------------------------------------------------------------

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
    if (transfer.IsReading() && transfer.IsVersionSmallerOrEqual(3))
        m_AutoConfigureDistance = false;
}

void SpringJoint2D::Reset()
{
    AnchoredJoint2D::Reset();
    m_AutoConfigureConnectedAnchor = false;
    m_AutoConfigureDistance = true;
    m_Distance = 1.0f;
    m_DampingRatio = 0.0f;
    m_Frequency = 1.0f;
}

void SpringJoint2D::CheckConsistency()
{
    AnchoredJoint2D::CheckConsistency();
    m_Distance = ClampOrKeep(m_Distance, 0.005f, kLimit, 1.0f);
    m_DampingRatio = ClampOrKeep(m_DampingRatio, 0.0f, 1.0f, 0.0f);
    m_Frequency = ClampOrKeep(m_Frequency, 0.0f, kLimit, 1.0f);
}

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

// Fixed ----------------------------------------------------------------------------------------

FixedJoint2D::FixedJoint2D(MemLabelIdentifier label, ObjectCreationMode mode)
    : AnchoredJoint2D(label, mode), m_DampingRatio(0.0f), m_Frequency(0.0f), m_ReferenceAngleCaptured(false),
      m_CapturedReferenceAngle(0.0f)
{
}

template <class TransferFunction> void FixedJoint2D::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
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
    def.referenceAngle = m_ReferenceAngleCaptured
                             ? m_CapturedReferenceAngle
                             : (own != nullptr && other != nullptr ? other->GetAngle() - own->GetAngle() : 0.0f);
    def.frequencyHz = m_Frequency;
    def.dampingRatio = m_DampingRatio;
    CreateJointFromDef(def);
}

void FixedJoint2D::DestroyJoint(bool connectedBodyChanged)
{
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

// Hinge ------------------------------------------------------------------------------------------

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
    m_AngleLimits.m_LowerAngle = ClampOrKeep(m_AngleLimits.m_LowerAngle, -kLimit, kLimit, 0.0f);
    m_AngleLimits.m_UpperAngle = ClampOrKeep(m_AngleLimits.m_UpperAngle, -kLimit, kLimit, 359.0f);
}

void HingeJoint2D::ApplyAnimatedProperties()
{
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
    def.referenceAngle = m_ReferenceAngleCaptured
                             ? m_CapturedReferenceAngle
                             : (own != nullptr && other != nullptr ? other->GetAngle() - own->GetAngle() : 0.0f);
    def.enableLimit = m_UseLimits;
    def.lowerAngle = std::min(m_AngleLimits.m_LowerAngle, m_AngleLimits.m_UpperAngle) * kDegToRad;
    def.upperAngle = std::max(m_AngleLimits.m_LowerAngle, m_AngleLimits.m_UpperAngle) * kDegToRad;
    def.enableMotor = m_UseMotor;
    def.motorSpeed = m_Motor.m_MotorSpeed * kDegToRad;
    def.maxMotorTorque = m_Motor.m_MaximumMotorForce;
    CreateJointFromDef(def);
}

void HingeJoint2D::DestroyJoint(bool connectedBodyChanged)
{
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
        joint->SetLimits(std::min(m_AngleLimits.m_LowerAngle, m_AngleLimits.m_UpperAngle) * kDegToRad,
                         std::max(m_AngleLimits.m_LowerAngle, m_AngleLimits.m_UpperAngle) * kDegToRad);
    }
}

namespace
{
// Box2D 2.4 keeps no limit state: derive it as 2.3 did (0 free, 1 at the
// lower limit, 2 at the upper, 3 both equal), read after the step, when the
// position solver may have left the value within its slop.
int LimitStateWithinSlop(float value, float lower, float upper, float slop)
{
    if (std::fabs(upper - lower) < 2.0f * slop)
        return 3;
    if (value <= lower + slop)
        return 1;
    if (value >= upper - slop)
        return 2;
    return 0;
}
} // namespace

int HingeJoint2D::GetLimitState() const
{
    const b2RevoluteJoint* joint = static_cast<const b2RevoluteJoint*>(m_Joint);
    if (joint == nullptr || !joint->IsLimitEnabled())
        return 0;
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
    if (m_Joint == nullptr || !(timeStep >= 0.0001f))
        return 0.0f;
    return static_cast<b2RevoluteJoint*>(m_Joint)->GetMotorTorque(1.0f / timeStep);
}

// Slider --------------------------------------------------------------------------------------------

SliderJoint2D::SliderJoint2D(MemLabelIdentifier label, ObjectCreationMode mode)
    : AnchoredJoint2D(label, mode), m_AutoConfigureAngle(true), m_Angle(0.0f), m_UseMotor(false), m_UseLimits(false),
      m_ReferenceAngleCaptured(false), m_CapturedReferenceAngle(0.0f)
{
}

template <class TransferFunction> void SliderJoint2D::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    if (transfer.IsRemapPPtrTransfer())
        return;
    transfer.Transfer(m_AutoConfigureAngle, "m_AutoConfigureAngle");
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
        if (transfer.IsVersionSmallerOrEqual(1))
            m_Angle -= 90.0f;
        else if (transfer.IsVersionSmallerOrEqual(3))
        {
            m_AutoConfigureAngle = false;
            m_Motor.m_MotorSpeed *= kDegToRad;
        }
    }
}

void SliderJoint2D::Reset()
{
    AnchoredJoint2D::Reset();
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
    if (m_TranslationLimits.m_UpperTranslation < m_TranslationLimits.m_LowerTranslation)
        m_TranslationLimits.m_UpperTranslation = m_TranslationLimits.m_LowerTranslation;
    m_Angle = ClampOrKeep(m_Angle, -kLimit, kLimit, 0.0f);
    AnchoredJoint2D::CheckConsistency();
}

void SliderJoint2D::ApplyAnimatedProperties()
{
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
    def.localAxisA = b2Vec2(std::cos(theta), std::sin(theta));
    def.referenceAngle = m_ReferenceAngleCaptured ? m_CapturedReferenceAngle : other->GetAngle() - own->GetAngle();
    def.enableLimit = m_UseLimits;
    def.lowerTranslation = std::min(m_TranslationLimits.m_LowerTranslation, m_TranslationLimits.m_UpperTranslation);
    def.upperTranslation = std::max(m_TranslationLimits.m_LowerTranslation, m_TranslationLimits.m_UpperTranslation);
    def.enableMotor = m_UseMotor;
    def.maxMotorForce = m_Motor.m_MaximumMotorForce;
    def.motorSpeed = m_Motor.m_MotorSpeed;
    CreateJointFromDef(def);
}

void SliderJoint2D::DestroyJoint(bool connectedBodyChanged)
{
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
    if (joint == nullptr || !joint->IsLimitEnabled())
        return 0;
    return LimitStateWithinSlop(joint->GetJointTranslation(), joint->GetLowerLimit(), joint->GetUpperLimit(),
                                b2_linearSlop);
}

float SliderJoint2D::GetReferenceAngle() const
{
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
    if (m_Joint == nullptr || !(timeStep >= 0.0001f))
        return 0.0f;
    return static_cast<b2PrismaticJoint*>(m_Joint)->GetMotorForce(1.0f / timeStep);
}

// Wheel ----------------------------------------------------------------------------------------------

WheelJoint2D::WheelJoint2D(MemLabelIdentifier label, ObjectCreationMode mode)
    : AnchoredJoint2D(label, mode), m_UseMotor(false)
{
}

template <class TransferFunction> void WheelJoint2D::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    if (transfer.IsRemapPPtrTransfer())
        return;
    transfer.Transfer(m_Suspension, "m_Suspension");
    transfer.Transfer(m_UseMotor, "m_UseMotor");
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
    const bool useMotor = m_UseMotor;
    SetMotor(m_Motor);
    SetUseMotor(useMotor);
}

void WheelJoint2D::CreateJoint()
{
    if (!PassesCreationGate())
        return;
    Rigidbody2D* other = ResolveConnectedBody();
    if (other == nullptr || other->GetGameObjectPtr() == nullptr || !other->GetGameObject().IsActive())
        return;
    const float alpha = m_Suspension.m_Angle / 360.0f * 2.0f * kPI;
    b2WheelJointDef def;
    def.localAnchorA = Scaled(LossyScaleOf(*this), m_Anchor);
    def.localAnchorB = Scaled(LossyScaleOf(*other), m_ConnectedAnchor);
    def.localAxisA = b2Vec2(std::cos(alpha), std::sin(alpha));
    def.enableMotor = m_UseMotor;
    def.maxMotorTorque = m_Motor.m_MaximumMotorForce;
    def.motorSpeed = m_Motor.m_MotorSpeed * kDegToRad;
    def.frequencyHz = m_Suspension.m_Frequency;
    def.dampingRatio = m_Suspension.m_DampingRatio;
    CreateJointFromDef(def);
}

void WheelJoint2D::SetSuspension(const JointSuspension2D& suspension)
{
    if (!std::isfinite(suspension.m_DampingRatio) || !std::isfinite(suspension.m_Frequency) ||
        !std::isfinite(suspension.m_Angle))
        return;
    m_Suspension = suspension;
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
    return (m_Joint->GetBodyB()->GetAngularVelocity() - m_Joint->GetBodyA()->GetAngularVelocity()) * kRadToDeg;
}

float WheelJoint2D::GetMotorTorque(float timeStep) const
{
    if (m_Joint == nullptr || !(timeStep >= 0.0001f))
        return 0.0f;
    return static_cast<b2WheelJoint*>(m_Joint)->GetMotorTorque(1.0f / timeStep);
}

// Friction ---------------------------------------------------------------------------------------------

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
    m_MaxForce = ClampOrKeep(m_MaxForce, 0.0f, kLimit, 1.0f);
    m_MaxTorque = ClampOrKeep(m_MaxTorque, 0.0f, kLimit, 1.0f);
}

void FrictionJoint2D::ApplyAnimatedProperties()
{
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

// Relative ----------------------------------------------------------------------------------------------

RelativeJoint2D::RelativeJoint2D(MemLabelIdentifier label, ObjectCreationMode mode)
    : Joint2D(label, mode), m_MaxForce(10000.0f), m_MaxTorque(10000.0f), m_CorrectionScale(0.3f),
      m_AutoConfigureOffset(true), m_LinearOffset(0.0f, 0.0f), m_AngularOffset(0.0f)
{
}

template <class TransferFunction> void RelativeJoint2D::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    if (transfer.IsRemapPPtrTransfer())
        return;
    transfer.Transfer(m_MaxForce, "m_MaxForce");
    transfer.Transfer(m_MaxTorque, "m_MaxTorque");
    transfer.Transfer(m_CorrectionScale, "m_CorrectionScale");
    transfer.Transfer(m_AutoConfigureOffset, "m_AutoConfigureOffset");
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
    if (m_AutoConfigureOffset && !m_CreatedSinceActivation)
    {
        const b2Vec2 p = own->GetPosition(), q = other->GetPosition();
        const float tp = own->GetAngle(), tq = other->GetAngle();
        const float dx = q.x - p.x, dy = q.y - p.y;
        m_LinearOffset = Vector2f(std::cos(tp) * dx + std::sin(tp) * dy, std::cos(tp) * dy - std::sin(tp) * dx);
        m_AngularOffset = (tq - tp) * kRadToDeg;
    }
    b2MotorJointDef def;
    def.linearOffset = b2Vec2(m_LinearOffset.x, m_LinearOffset.y);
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
    if (m_Joint == nullptr)
        return m_LinearOffset;
    const b2Vec2 o = static_cast<b2MotorJoint*>(m_Joint)->GetLinearOffset();
    return Vector2f(o.x, o.y);
}

void RelativeJoint2D::SetLinearOffset(const Vector2f& offset)
{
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
    const float a = connected->GetAngle() - joint->GetAngularOffset();
    const b2Vec2 l = joint->GetLinearOffset();
    const b2Vec2 r = b2Mul(b2Rot(a), -l);
    return Vector2f(p.x + r.x, p.y + r.y);
}

// Target -------------------------------------------------------------------------------------------------

TargetJoint2D::TargetJoint2D(MemLabelIdentifier label, ObjectCreationMode mode)
    : Joint2D(label, mode), m_Anchor(0.0f, 0.0f), m_Target(0.0f, 0.0f), m_AutoConfigureTarget(true),
      m_MaxForce(10000.0f), m_DampingRatio(1.0f), m_Frequency(5.0f)
{
}

template <class TransferFunction> void TargetJoint2D::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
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
    if (!IsFiniteVector(m_Target))
        m_Target = Vector2f(0.0f, 0.0f);
    if (!IsFiniteVector(m_Anchor))
        m_Anchor = Vector2f(0.0f, 0.0f);
    m_MaxForce = ClampOrKeep(m_MaxForce, 0.0f, kLimit, 10000.0f);
    m_DampingRatio = ClampOrKeep(m_DampingRatio, 0.0f, 1.0f, 1.0f);
    m_Frequency = ClampOrKeep(m_Frequency, 0.0f, kLimit, 5.0f);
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
    if (GetGameObjectPtr() == nullptr || !GetGameObject().IsActive())
        return;
    if (m_AutoConfigureTarget && !m_CreatedSinceActivation)
        if (const Transform* t = QueryComponent<Transform>())
        {
            const Vector3f p = t->GetPosition();
            m_Target = Vector2f(p.x, p.y);
        }
    b2MouseJointDef def;
    def.target = b2Vec2(m_Target.x, m_Target.y);
    def.useLocalAnchorB = true;
    def.localAnchorB = Scaled(LossyScaleOf(*this), m_Anchor);
    def.maxForce = m_MaxForce;
    def.frequencyHz = m_Frequency;
    def.dampingRatio = m_DampingRatio;
    CreateJointFromDef(def);
}

void TargetJoint2D::SetAnchor(const Vector2f& anchor)
{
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
    m_Target = target;
    if (m_Joint != nullptr)
        static_cast<b2MouseJoint*>(m_Joint)->SetTarget(b2Vec2(target.x, target.y));
}

void TargetJoint2D::SetMaxForce(float force)
{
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
