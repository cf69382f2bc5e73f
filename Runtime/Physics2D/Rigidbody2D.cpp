/*
 * Keeps the settings of a 2D rigid body in its own fields and mirrors them into a Box2D body that
 * exists only between CreateBody and DestroyBody or ForgetBody. Changes of mass, centre or fixed
 * rotation run through ResetBodyMassData2D, which reads the component's overrides and then has the
 * freeze joints rebuilt. MovePosition and MoveRotation borrow the body's velocity and damping
 * until the matching resolve call returns them, so the accessors for those values check the
 * pending flags first. Transform and animator messages feed outside motion into the same body.
 */
#include "Runtime/Physics2D/Rigidbody2D.h"

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/MessageIdentifier.h"
#include "Runtime/Objects/ObjectSerializeImplementation.h"
#include "Runtime/Objects/RootMotionRecord.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Physics2D/AngleUnits2D.h"
#include "Runtime/Physics2D/Collider2D.h"
#include "Runtime/Physics2D/Joints2D.h"
#include "Runtime/Physics2D/Physics2DSettings.h"
#include "Runtime/Physics2D/PhysicsManager2D.h"
#include "Runtime/Player/TimeManager.h"
#include "Runtime/Core/Utilities/TransferMetaFlags.h"

#include <algorithm>
#include <cmath>

QUELT_IMPLEMENT_OBJECT_SERIALIZE(Rigidbody2D)

namespace
{

float Clamp(float v, float lo, float hi)
{
    // The negated test also catches NaN, which fails every comparison: Clamp(NaN, 0.0001, 1000000)
    // gives 0.0001.
    if (!(v >= lo))
        return lo;
    return v > hi ? hi : v;
}

float InverseDeltaTime()
{
    Object* object = GetManagerPtrFromContext(ManagerContext::kTimeManager);
    if (object != nullptr && object->IsDerivedFrom(ClassID(TimeManager)))
        return CalcInvDeltaTime(static_cast<TimeManager*>(object)->GetDeltaTime());
    // With no time manager the rate is 0, so root motion turns into zero velocity.
    return 0.0f;
}

float FixedTimestep()
{
    Object* object = GetManagerPtrFromContext(ManagerContext::kTimeManager);
    if (object != nullptr && object->IsDerivedFrom(ClassID(TimeManager)))
        return static_cast<TimeManager*>(object)->GetFixedDeltaTime();
    // The fallback keeps the divisions in MovePosition and MoveRotation away from zero when there
    // is no time manager.
    return 0.02f;
}

Rigidbody2D* RigidbodyOf(b2Body* body)
{
    // The pointer was stored by CreateBody; a body whose user data is empty gives null, and
    // callers must expect that.
    return body != nullptr ? reinterpret_cast<Rigidbody2D*>(body->GetUserData().pointer) : nullptr;
}
} // namespace

// The engine's mass reset ------------------------------------------------------------

void ResetBodyMassData2D(b2Body* body)
{
    // Static and kinematic bodies have no mass in Box2D, so the component's overrides matter only
    // for dynamic ones.
    if (body->GetType() != b2_dynamicBody)
    {
        body->ResetMassDataDefault();
        return;
    }
    Rigidbody2D* rigidbody = RigidbodyOf(body);
    float mass = 0.0f;
    float inertia = 0.0f;
    b2Vec2 center(0.0f, 0.0f);
    for (b2Fixture* fixture = body->GetFixtureList(); fixture != nullptr; fixture = fixture->GetNext())
    {
        // Sensors and fixtures without density add neither mass nor inertia, nor do they shift the
        // centre.
        if (fixture->GetDensity() == 0.0f || fixture->IsSensor())
            continue;
        b2MassData data;
        fixture->GetShape()->ComputeMass(&data, fixture->GetDensity());
        fixture->SetCachedMassData(data);
        mass += data.mass;
        // Sums centres weighted by mass, to be divided by the total below. Masses 1 at x = 0 and 3
        // at x = 4 sum to 12, and 12 / 4 puts the centre at x = 3.
        center += data.mass * data.center;
        inertia += data.I;
    }
    // A body without any massive fixture gets mass 1, so that forces can still move it.
    if (mass > 0.0f)
        center *= 1.0f / mass;
    else
        mass = 1.0f;
    float bodyMass = mass;
    if (rigidbody != nullptr)
    {
        // Under auto mass the clamped sum is stored in the component first; GetMass then supplies
        // the body's mass in both modes.
        if (rigidbody->GetUseAutoMass())
            rigidbody->SetComputedMass(Clamp(mass, 0.0001f, 1000000.0f));
        bodyMass = rigidbody->GetMass();
    }
    float bodyInertia = 0.0f;
    // Fixed rotation leaves the inertia at 0, even if one was set by hand, and so torques can't
    // turn the body.
    if (!body->IsFixedRotation())
    {
        const bool explicitInertia = rigidbody != nullptr && rigidbody->HasInertia();
        if (inertia > 0.0f)
        {
            // ComputeMass measures inertia about the body's origin. Subtracting mass times squared
            // distance moves it to the centre of mass.
            const float moved = inertia - mass * b2Dot(center, center);
            // Inertia is scaled from the fixtures' mass to the mass in use. Fixtures summing to 2
            // on a body set to 10 give five times the inertia; under auto mass both are GetMass
            // and the factor is 1.
            const float summed = rigidbody != nullptr && rigidbody->GetUseAutoMass() ? rigidbody->GetMass() : mass;
            bodyInertia = explicitInertia ? rigidbody->GetStoredInertia() : moved * bodyMass / summed;
        }
        else
            bodyInertia = explicitInertia ? rigidbody->GetStoredInertia() : 1.0f;
    }
    // A centre set by hand replaces the computed one only now, because the inertia shift above
    // needs the fixtures' own centre.
    if (rigidbody != nullptr && rigidbody->HasCenterOfMass())
        center.Set(rigidbody->GetStoredCenterOfMass().x, rigidbody->GetStoredCenterOfMass().y);
    body->ApplyComputedMassData(bodyMass, bodyInertia, center);
    // Comes last: the freeze joints are anchored at the world centre of mass, which the line above
    // may just have moved.
    if (rigidbody != nullptr)
        rigidbody->RebuildFreezeJoints();
}

// Rigidbody2D ------------------------------------------------------------------------

Rigidbody2D::Rigidbody2D(MemLabelIdentifier label, ObjectCreationMode mode)
    : Quelt::Component(label, mode), m_UseAutoMass(false), m_Mass(1.0f), m_LinearDrag(0.0f), m_AngularDrag(0.05f),
      m_GravityScale(1.0f), m_IsKinematic(false), m_Interpolate(0), m_SleepingMode(1), m_CollisionDetection(0),
      m_Constraints(0), m_HasCenterOfMass(false), m_HasInertia(false), m_CenterOfMass(0.0f, 0.0f), m_Inertia(1.0f),
      m_Body(nullptr), m_FreezeXJoint(nullptr), m_FreezeYJoint(nullptr), m_DepthNode(this), m_MotionState(this)
{
}

Rigidbody2D::~Rigidbody2D() = default;

// The handlers are static functions that cast the receiver and forward to the member. The last
// argument tells what a message carries: an int of flags, nothing, or a root motion record.
void Rigidbody2D::InitializeClass()
{
    Quelt::GameObject::RegisterMessageHandler(ClassID(Rigidbody2D), kTransformChanged, &OnTransformChangedMessage,
                                              kMessageParameterInt);
    Quelt::GameObject::RegisterMessageHandler(ClassID(Rigidbody2D), kLayerChanged, &OnLayerChangedMessage, 0);
    Quelt::GameObject::RegisterMessageHandler(ClassID(Rigidbody2D), kAnimatorMoveBuiltin, &OnAnimatorMoveMessage,
                                              kMessageParameterBuiltinRootMotion);
}

// Touches only the fields. A live body takes the values over when AwakeFromLoad next pushes them.
void Rigidbody2D::Reset()
{
    Quelt::Component::Reset();
    m_UseAutoMass = false;
    m_Mass = 1.0f;
    m_LinearDrag = 0.0f;
    m_AngularDrag = 0.05f;
    m_GravityScale = 1.0f;
    m_IsKinematic = false;
    m_Interpolate = 0;
    m_SleepingMode = 1;
    m_CollisionDetection = 0;
    m_Constraints = 0;
}

// Brings loaded values into the ranges the rest of the class relies on. Numbers are clamped,
// whereas an unknown mode falls back to its default: sleeping mode 5 becomes 1, not 2.
void Rigidbody2D::CheckConsistency()
{
    Quelt::Component::CheckConsistency();
    m_Mass = Clamp(m_Mass, 0.0001f, 1000000.0f);
    m_LinearDrag = Clamp(m_LinearDrag, 0.0f, 1000000.0f);
    m_AngularDrag = Clamp(m_AngularDrag, 0.0f, 1000000.0f);
    // A gravity scale that is no number would reach every step: 1 instead.
    m_GravityScale = std::isnan(m_GravityScale) ? 1.0f : Clamp(m_GravityScale, -1000000.0f, 1000000.0f);
    if (m_Interpolate > 2)
        m_Interpolate = 0;
    if (m_SleepingMode > 2)
        m_SleepingMode = 1;
    if (m_CollisionDetection > 1)
        m_CollisionDetection = 0;
}

template <class TransferFunction> void Rigidbody2D::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(2);
    // What follows holds no object references, so a remapping pass can stop here.
    if (transfer.IsRemapPPtrTransfer())
        return;
    transfer.Transfer(m_UseAutoMass, "m_UseAutoMass", 1);
    transfer.Align();
    transfer.Transfer(m_Mass, "m_Mass", 1);
    transfer.Transfer(m_LinearDrag, "m_LinearDrag");
    transfer.Transfer(m_AngularDrag, "m_AngularDrag");
    transfer.Transfer(m_GravityScale, "m_GravityScale");
    transfer.Transfer(m_IsKinematic, "m_IsKinematic");
    transfer.Transfer(m_Interpolate, "m_Interpolate");
    transfer.Transfer(m_SleepingMode, "m_SleepingMode");
    transfer.Transfer(m_CollisionDetection, "m_CollisionDetection");
    transfer.Align();
    transfer.Transfer(m_Constraints, "m_Constraints", kBitMaskFlag | kHideInEditorMask);
    // Version 1 data had a separate flag for fixed rotation. It is read after m_Constraints so
    // that it can be folded into that mask, leaving the position bits alone.
    if (transfer.IsVersionSmallerOrEqual(1))
    {
        bool fixedAngle = false;
        transfer.Transfer(fixedAngle, "m_FixedAngle");
        // If the old flag is absent from the data, the constraints stay as read.
        if (transfer.DidReadLastProperty())
            m_Constraints = fixedAngle ? (m_Constraints | kFreezeRotation) : (m_Constraints & ~kFreezeRotation);
    }
}

// Body lifetime ------------------------------------------------------------------------

void Rigidbody2D::CreateBody()
{
    // Repeated calls keep the existing body, so callers needn't check first.
    if (m_Body != nullptr)
        return;
    // Must come before the world pointer is fetched, so that the body goes into the world that is
    // current after this call.
    RenewEmptyWorld2D();
    b2World* world = GetBox2DWorld();
    if (world == nullptr)
        return;
    b2BodyDef def;
    def.type = m_IsKinematic ? b2_kinematicBody : b2_dynamicBody;
    def.linearDamping = m_LinearDrag;
    def.angularDamping = m_AngularDrag;
    // Sleeping mode 0 forbids sleep, 1 starts awake and allows it, 2 starts asleep.
    def.allowSleep = m_SleepingMode != 0;
    def.awake = m_SleepingMode != 2;
    def.fixedRotation = (m_Constraints & kFreezeRotation) != 0;
    def.bullet = m_CollisionDetection == 1;
    def.enabled = true;
    // The way back from Box2D to the component, used by RigidbodyOf during the mass reset.
    def.userData.pointer = reinterpret_cast<uintptr_t>(this);
    def.gravityScale = m_GravityScale;
    const Transform* t = QueryComponent<Transform>();
    // Without an active object the body starts at the origin with angle 0. Box2D gets only x, y
    // and the turn about z; the full pose is kept in the motion state.
    if (t != nullptr && GetGameObjectPtr() != nullptr && GetGameObject().IsActive())
    {
        Vector3f position;
        Quaternionf rotation;
        t->GetPositionAndRotation(position, rotation);
        def.position.Set(position.x, position.y);
        def.angle = ZAngleFromQuaternion(rotation);
        m_MotionState.lastPosition = position;
        m_MotionState.lastRotation = rotation;
    }
    m_Body = world->CreateBody(&def);
    // Has to follow the assignment of m_Body: the mass reset ends in RebuildFreezeJoints, which
    // does nothing while the pointer is null, and position constraints would then have no effect.
    m_Body->ResetMassData();
    // There is no earlier pose yet to interpolate from.
    m_MotionState.interpolationValid = false;
    if (PhysicsManager2D* manager = GetPhysicsManager2D())
        manager->AddBody(*this);
}

void Rigidbody2D::DestroyBody(Quelt::DeactivateOperation operation)
{
    if (m_Body == nullptr)
        return;
    dynamic_array<Collider2D*> colliders(kMemTempAlloc);
    // Colliders are gathered up front, since they are found through the body's fixtures and the
    // loop below removes those.
    GetAttachedColliders(colliders);
    const bool stillActive = GetGameObjectPtr() != nullptr && GetGameObject().IsActive();
    for (Collider2D* collider : colliders)
    {
        // Colliders outlive this body. On an object that is still active they are recreated, with
        // this component passed along; otherwise just their fixtures go.
        if (stillActive)
            collider->Recreate(false, this);
        else
            collider->DestroyFixtures(false);
    }
    PhysicsManager2D* manager = GetPhysicsManager2D();
    if (manager != nullptr)
        manager->RemoveRigidbody(this);
    // Goes before DestroyFreezeJoints, because a change of this flag runs the mass reset, and that
    // may create freeze joints anew.
    m_Body->SetFixedRotation((m_Constraints & kFreezeRotation) != 0);
    DestroyFreezeJoints();
    // Box2D would free the components' joints with the body.
    const bool changed = operation != Quelt::kPlainDeactivate;
    for (b2JointEdge* edge = m_Body->GetJointList(); edge != nullptr;)
    {
        b2Joint* joint = edge->joint;
        // Read before the joint is destroyed, as the edge is part of the joint's memory.
        edge = edge->next;
        // The component destroys its own joint and so doesn't keep a dangling pointer. Joints
        // without user data are left for DestroyBody of the world.
        if (Joint2D* component = reinterpret_cast<Joint2D*>(joint->GetUserData().pointer))
            component->DestroyJoint(changed);
    }
    if (b2World* world = GetBox2DWorld())
        world->DestroyBody(m_Body);
    m_Body = nullptr;
    if (manager != nullptr)
        manager->RemoveBody(*this);
}

// Drops the pointers without calling Box2D, which fits the case where the world has already freed
// body and joints. Used on a living body, it would leave that body in the world with no owner.
void Rigidbody2D::ForgetBody()
{
    m_Body = nullptr;
    m_FreezeXJoint = nullptr;
    m_FreezeYJoint = nullptr;
    m_DepthNode.RemoveFromList();
    m_MotionState.interpolationNode.RemoveFromList();
}

void Rigidbody2D::Deactivate(Quelt::DeactivateOperation operation)
{
    // The body goes first, while the component is still attached and active in the base class's
    // terms.
    DestroyBody(operation);
    Quelt::Component::Deactivate(operation);
}

void Rigidbody2D::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Quelt::Component::AwakeFromLoad(mode);
    if (GetGameObjectPtr() != nullptr && GetGameObject().IsActive() && m_Body == nullptr)
        CreateBody();
    const int bits = int(mode);
    // Bits 2 and 4 suppress the push of the fields into the body. Mode 0 pushes and refilters, 4
    // recreates the colliders and refilters, 16 pushes and refilters, and 2 alone does none of
    // these.
    if (m_Body != nullptr && (bits & (2 | 4)) == 0)
    {
        // SetMass refuses with a warning under auto mass, so the reset is called directly. Either
        // way it runs, and on a dynamic body it also brings fixed rotation and freeze joints in
        // line with m_Constraints.
        if (m_UseAutoMass)
            m_Body->ResetMassData();
        else
            SetMass(m_Mass);
        SetDrag(m_LinearDrag);
        SetAngularDrag(m_AngularDrag);
        SetGravityScale(m_GravityScale);
        SetIsKinematic(m_IsKinematic);
        m_MotionState.interpolationValid = false;
        m_Body->SetBullet(m_CollisionDetection == 1);
        SetSleepMode(m_SleepingMode);
    }
    // Follows the push of the settings and precedes the refilter, which works on the fixtures that
    // exist by then.
    if (m_Body != nullptr && (bits & 4) != 0)
        RecreateColliders();
    if (m_Body != nullptr && (bits == 0 || (bits & 4) != 0 || (bits & 16) != 0))
        RefilterAttachedColliders();
}

// Settings ------------------------------------------------------------------------------

void Rigidbody2D::SetUseAutoMass(bool value)
{
    m_UseAutoMass = value;
    if (m_Body != nullptr)
        m_Body->ResetMassData();
}

void Rigidbody2D::SetMass(float mass)
{
    // Under auto mass the next reset would overwrite the value, so it is refused and the field
    // stays unchanged.
    if (m_UseAutoMass)
    {
        WarningStringObject("Mass cannot be set on the rigid-body when it is using auto-mass.", GetInstanceID());
        return;
    }
    m_Mass = Clamp(mass, 0.0001f, 1000000.0f);
    if (m_Body != nullptr)
        m_Body->ResetMassData();
}

float Rigidbody2D::GetInertia() const
{
    if (m_HasInertia)
        return m_Inertia;
    // Box2D reports inertia about the body's origin; this moves it to the centre of mass. Inertia
    // 10, mass 2 and a centre at (2, 0) give 10 - 2 * 4 = 2.
    return m_Body != nullptr
               ? m_Body->GetInertia() - m_Body->GetMass() * b2Dot(m_Body->GetLocalCenter(), m_Body->GetLocalCenter())
               : 0.0f;
}

// Without a body the call is dropped, not remembered. Otherwise the value overrides the fixtures'
// inertia in later mass resets, though a body with fixed rotation still gets 0.
void Rigidbody2D::SetInertia(float inertia)
{
    if (m_Body == nullptr)
        return;
    m_Inertia = Clamp(inertia, 0.0001f, 1000000.0f);
    m_HasInertia = true;
    m_Body->ResetMassData();
}

Vector2f Rigidbody2D::GetCenterOfMass() const
{
    if (m_Body == nullptr)
        return Vector2f(0, 0);
    const b2Vec2 c = m_Body->GetLocalCenter();
    return Vector2f(c.x, c.y);
}

void Rigidbody2D::SetCenterOfMass(const Vector2f& center)
{
    if (m_Body == nullptr)
        return;
    // The centre is in the body's local space. The flag makes later mass resets prefer it over the
    // centre of the fixtures.
    m_CenterOfMass = center;
    m_HasCenterOfMass = true;
    m_Body->ResetMassData();
}

Vector2f Rigidbody2D::GetWorldCenterOfMass() const
{
    if (m_Body == nullptr)
        return Vector2f(0, 0);
    const b2Vec2 c = m_Body->GetWorldCenter();
    return Vector2f(c.x, c.y);
}

void Rigidbody2D::SetDrag(float drag)
{
    m_LinearDrag = Clamp(drag, 0.0f, 1000000.0f);
    // During a pending MovePosition the body's damping is held at 0. The field keeps the new drag
    // and ResolvePendingMovePosition applies it.
    if (m_Body != nullptr && !m_MotionState.movePositionPending)
        m_Body->SetLinearDamping(m_LinearDrag);
}

void Rigidbody2D::SetAngularDrag(float drag)
{
    m_AngularDrag = Clamp(drag, 0.0f, 1000000.0f);
    // As with linear drag, but tied to a pending MoveRotation.
    if (m_Body != nullptr && !m_MotionState.moveRotationPending)
        m_Body->SetAngularDamping(m_AngularDrag);
}

void Rigidbody2D::SetGravityScale(float scale)
{
    // NaN keeps the present scale, whereas Clamp alone would turn it into the lower bound.
    m_GravityScale = std::isnan(scale) ? m_GravityScale : Clamp(scale, -1000000.0f, 1000000.0f);
    if (m_Body != nullptr && !m_MotionState.movePositionPending)
    {
        m_Body->SetGravityScale(m_GravityScale);
        // A sleeping body would not notice that gravity now acts on it. A scale of 0 needs no
        // waking.
        if (m_GravityScale != 0.0f)
            m_Body->SetAwake(true);
    }
}

void Rigidbody2D::SetIsKinematic(bool kinematic)
{
    m_IsKinematic = kinematic;
    if (m_Body == nullptr)
        return;
    // Box2D runs the mass reset as part of a type change, so mass needs no extra call here.
    m_Body->SetType(kinematic ? b2_kinematicBody : b2_dynamicBody);
    m_Body->SetAwake(true);
    if (!kinematic)
        return;
    if (!m_MotionState.movePositionPending && !m_MotionState.moveRotationPending)
    {
        // A kinematic body isn't slowed by forces and would drift on for good with the velocity it
        // had.
        m_Body->SetLinearVelocity(b2Vec2(0.0f, 0.0f));
        m_Body->SetAngularVelocity(0.0f);
    }
    else
    {
        // The body's velocity now serves the move, so the values to be restored afterwards are
        // cleared instead.
        m_MotionState.savedVelocity = Vector2f(0, 0);
        m_MotionState.savedAngularVelocity = 0.0f;
    }
}

void Rigidbody2D::SetConstraints(int constraints)
{
    if (constraints == m_Constraints)
        return;
    m_Constraints = constraints;
    RebuildFreezeJoints();
}

void Rigidbody2D::SetFreezeRotation(bool freeze)
{
    // Changes the rotation bit alone; frozen axes stay frozen.
    const int value = freeze ? (m_Constraints | kFreezeRotation) : (m_Constraints & ~kFreezeRotation);
    if (value == m_Constraints)
        return;
    m_Constraints = value;
    RebuildFreezeJoints();
}

void Rigidbody2D::SetInterpolation(int mode)
{
    m_Interpolate = uint8_t(mode);
    m_MotionState.interpolationValid = false;
    // A body that starts interpolating joins the interpolated list at the
    // next write-back, not only after some other body changed the lists.
    if (PhysicsManager2D* manager = GetPhysicsManager2D())
        manager->MarkBodyListsDirty();
}

void Rigidbody2D::SetSleepMode(int mode)
{
    m_SleepingMode = uint8_t(mode);
    if (m_Body == nullptr)
        return;
    // A live body only learns whether it may sleep. Starting asleep, as mode 2 asks, is settled in
    // CreateBody.
    m_Body->SetSleepingAllowed(mode != 0);
}

void Rigidbody2D::SetCollisionDetectionMode(int mode)
{
    m_CollisionDetection = uint8_t(mode);
    if (m_Body != nullptr)
        m_Body->SetBullet(mode == 1);
}

void Rigidbody2D::SetSimulated(bool simulated)
{
    // The state lives in the body alone: nothing is stored, and CreateBody starts a new body
    // enabled.
    if (m_Body != nullptr)
        m_Body->SetEnabled(simulated);
}

void Rigidbody2D::SetSleeping(bool sleeping)
{
    if (m_Body != nullptr)
        m_Body->SetAwake(!sleeping);
}

void Rigidbody2D::WakeBody()
{
    if (m_Body != nullptr)
        m_Body->SetAwake(true);
}

// Pose and velocity ------------------------------------------------------------------------

Vector2f Rigidbody2D::GetPosition() const
{
    // The body's pose wins over the Transform, which may lag behind it or show an interpolated
    // pose.
    if (m_Body != nullptr)
        return Vector2f(m_Body->GetPosition().x, m_Body->GetPosition().y);
    const Transform* t = QueryComponent<Transform>();
    const Vector3f p = t != nullptr ? t->GetPosition() : Vector3f(0, 0, 0);
    return Vector2f(p.x, p.y);
}

void Rigidbody2D::SetPosition(const Vector2f& position)
{
    if (m_Body == nullptr)
        return;
    const b2Vec2 p(Clamp(position.x, -1000000.0f, 1000000.0f), Clamp(position.y, -1000000.0f, 1000000.0f));
    m_Body->SetTransform(p, m_Body->GetAngle());
    WakeBody();
    // A teleport ends a pending MovePosition. Otherwise the body would leave the new place with
    // the velocity meant for the old target.
    ResolvePendingMovePosition();
    // Otherwise the next frames would blend from the old place to the new one.
    m_MotionState.interpolationValid = false;
}

float Rigidbody2D::GetRotation() const
{
    if (m_Body != nullptr)
        return m_Body->GetAngle() * kRadToDeg;
    const Transform* t = QueryComponent<Transform>();
    // The angle from the quaternion is in radians, like the body's.
    return t != nullptr ? ZAngleFromQuaternion(t->GetRotation()) * kRadToDeg : 0.0f;
}

void Rigidbody2D::SetRotation(float degrees)
{
    if (m_Body == nullptr)
        return;
    m_Body->SetTransform(m_Body->GetPosition(), Clamp(degrees, -1000000.0f, 1000000.0f) * kDegToRad);
    WakeBody();
    ResolvePendingMoveRotation();
    m_MotionState.interpolationValid = false;
}

Vector2f Rigidbody2D::GetVelocity() const
{
    if (m_Body == nullptr)
        return Vector2f(0, 0);
    // During a move the body's velocity is an artefact of reaching the target, so callers see the
    // one that will be restored.
    if (m_MotionState.movePositionPending)
        return m_MotionState.savedVelocity;
    return Vector2f(m_Body->GetLinearVelocity().x, m_Body->GetLinearVelocity().y);
}

void Rigidbody2D::SetVelocity(const Vector2f& velocity)
{
    if (m_Body == nullptr)
        return;
    // What is no number never reaches the body.
    if (!std::isfinite(velocity.x) || !std::isfinite(velocity.y))
        return;
    // The new velocity waits until the move is resolved; written to the body now, it would spoil
    // the move.
    if (m_MotionState.movePositionPending)
    {
        m_MotionState.savedVelocity = velocity;
        return;
    }
    if (m_Body->GetType() == b2_staticBody)
        return;
    // Only a velocity that moves something wakes the body; setting zero lets a sleeper sleep.
    if (velocity.x != 0.0f || velocity.y != 0.0f)
        WakeBody();
    m_Body->SetLinearVelocity(b2Vec2(velocity.x, velocity.y));
}

float Rigidbody2D::GetAngularVelocity() const
{
    if (m_Body == nullptr)
        return 0.0f;
    return (m_MotionState.moveRotationPending ? m_MotionState.savedAngularVelocity : m_Body->GetAngularVelocity()) *
           kRadToDeg;
}

void Rigidbody2D::SetAngularVelocity(float degreesPerSecond)
{
    if (m_Body == nullptr || !std::isfinite(degreesPerSecond))
        return;
    // From here on in radians per second, also in the saved value, which GetAngularVelocity
    // converts back.
    const float w = degreesPerSecond * kDegToRad;
    if (m_MotionState.moveRotationPending)
    {
        m_MotionState.savedAngularVelocity = w;
        return;
    }
    if (m_Body->GetType() == b2_staticBody || m_Body->IsFixedRotation())
        return;
    if (w != 0.0f)
        WakeBody();
    m_Body->SetAngularVelocity(w);
}

// Doesn't teleport: it gives the body the velocity that covers the distance in one fixed step, so
// contacts on the way still count.
void Rigidbody2D::MovePosition(const Vector2f& target)
{
    if (m_Body == nullptr || !std::isfinite(target.x) || !std::isfinite(target.y))
        return;
    // Saved only by the first call. A second one before the move is resolved would otherwise save
    // the first move's velocity as the original.
    if (!m_MotionState.movePositionPending)
        m_MotionState.savedVelocity = Vector2f(m_Body->GetLinearVelocity().x, m_Body->GetLinearVelocity().y);
    const float dt = FixedTimestep();
    // From x = 1 to 1.5 with a step of 0.02 this gives 25 units per second.
    const b2Vec2 v((target.x - m_Body->GetPosition().x) / dt, (target.y - m_Body->GetPosition().y) / dt);
    if (m_Body->GetType() != b2_staticBody)
    {
        if (v.x != 0.0f || v.y != 0.0f)
            WakeBody();
        m_Body->SetLinearVelocity(v);
    }
    // Damping would eat part of the velocity within the step and leave the body short of its
    // target.
    m_Body->SetLinearDamping(0.0f);
    m_MotionState.movePositionPending = true;
}

void Rigidbody2D::MoveRotation(float degrees)
{
    if (m_Body == nullptr || !std::isfinite(degrees))
        return;
    float a = degrees * kDegToRad - m_Body->GetAngle();
    // Brings the difference into the half turn either way, so the body takes the short way round.
    // From 10 to 350 degrees the raw 340 becomes -20, at 0.02 a step -1000 degrees per second.
    a = std::atan2(std::sin(a), std::cos(a));
    const float w = a / FixedTimestep();
    if (!m_MotionState.moveRotationPending)
        m_MotionState.savedAngularVelocity = m_Body->GetAngularVelocity();
    // A body that can't turn still gets the pending flag below, and the resolve call makes the
    // same test.
    if (m_Body->GetType() != b2_staticBody && !m_Body->IsFixedRotation())
    {
        if (w != 0.0f)
            WakeBody();
        m_Body->SetAngularVelocity(w);
    }
    m_Body->SetAngularDamping(0.0f);
    m_MotionState.moveRotationPending = true;
}

// Gives back what MovePosition borrowed. The velocity is the saved one, while damping comes from
// the field, so a SetDrag made during the move counts.
void Rigidbody2D::ResolvePendingMovePosition()
{
    if (!m_MotionState.movePositionPending || m_Body == nullptr)
        return;
    m_MotionState.movePositionPending = false;
    if (m_Body->GetType() != b2_staticBody)
    {
        const Vector2f v = m_MotionState.savedVelocity;
        if (v.x != 0.0f || v.y != 0.0f)
            WakeBody();
        m_Body->SetLinearVelocity(b2Vec2(v.x, v.y));
    }
    m_Body->SetLinearDamping(m_LinearDrag);
    // A gravity scale set while the move was pending reaches the body now.
    m_Body->SetGravityScale(m_GravityScale);
}

// The counterpart for MoveRotation. The two flags are independent, so a turn can end while a move
// goes on.
void Rigidbody2D::ResolvePendingMoveRotation()
{
    if (!m_MotionState.moveRotationPending || m_Body == nullptr)
        return;
    m_MotionState.moveRotationPending = false;
    if (m_Body->GetType() != b2_staticBody && !m_Body->IsFixedRotation())
    {
        if (m_MotionState.savedAngularVelocity != 0.0f)
            WakeBody();
        m_Body->SetAngularVelocity(m_MotionState.savedAngularVelocity);
    }
    m_Body->SetAngularDamping(m_AngularDrag);
}

void Rigidbody2D::AddForce(const Vector2f& force, int mode)
{
    if (m_Body == nullptr || m_Body->GetType() != b2_dynamicBody || !std::isfinite(force.x) || !std::isfinite(force.y))
        return;
    WakeBody();
    // Mode 0 is a force that acts over the step; any other value is an impulse that changes
    // velocity at once. An impulse of 10 on mass 2 adds 5 units per second.
    if (mode == 0)
        m_Body->ApplyForceToCenter(b2Vec2(force.x, force.y), true);
    else
        m_Body->ApplyLinearImpulse(b2Vec2(force.x, force.y), m_Body->GetWorldCenter(), true);
}

void Rigidbody2D::AddRelativeForce(const Vector2f& force, int mode)
{
    if (m_Body == nullptr)
        return;
    // Only the rotation is applied, since a force has no position. On a body turned 90 degrees,
    // (1, 0) becomes (0, 1). AddForce does the remaining checks.
    const b2Vec2 world = b2Mul(m_Body->GetTransform().q, b2Vec2(force.x, force.y));
    AddForce(Vector2f(world.x, world.y), mode);
}

// Applied off the centre of mass, the push also turns the body. The position is in world space.
void Rigidbody2D::AddForceAtPosition(const Vector2f& force, const Vector2f& position, int mode)
{
    if (m_Body == nullptr || m_Body->GetType() != b2_dynamicBody || !std::isfinite(force.x) ||
        !std::isfinite(force.y) || !std::isfinite(position.x) || !std::isfinite(position.y))
        return;
    WakeBody();
    if (mode == 0)
        m_Body->ApplyForce(b2Vec2(force.x, force.y), b2Vec2(position.x, position.y), true);
    else
        m_Body->ApplyLinearImpulse(b2Vec2(force.x, force.y), b2Vec2(position.x, position.y), true);
}

// Goes from world to local space; GetRelativePoint goes the other way. For an unturned body at (2,
// 0), world (3, 1) is local (1, 1).
Vector2f Rigidbody2D::GetPoint(const Vector2f& worldPoint) const
{
    if (m_Body == nullptr)
        return Vector2f(0, 0);
    const b2Vec2 p = m_Body->GetLocalPoint(b2Vec2(worldPoint.x, worldPoint.y));
    return Vector2f(p.x, p.y);
}

Vector2f Rigidbody2D::GetRelativePoint(const Vector2f& localPoint) const
{
    if (m_Body == nullptr)
        return Vector2f(0, 0);
    const b2Vec2 p = m_Body->GetWorldPoint(b2Vec2(localPoint.x, localPoint.y));
    return Vector2f(p.x, p.y);
}

// Vectors are turned but not shifted, so the body's position plays no part, unlike in GetPoint.
Vector2f Rigidbody2D::GetVector(const Vector2f& worldVector) const
{
    if (m_Body == nullptr)
        return Vector2f(0, 0);
    const b2Vec2 v = m_Body->GetLocalVector(b2Vec2(worldVector.x, worldVector.y));
    return Vector2f(v.x, v.y);
}

Vector2f Rigidbody2D::GetRelativeVector(const Vector2f& localVector) const
{
    if (m_Body == nullptr)
        return Vector2f(0, 0);
    const b2Vec2 v = m_Body->GetWorldVector(b2Vec2(localVector.x, localVector.y));
    return Vector2f(v.x, v.y);
}

// Adds the share that comes from the body's spin about its centre of mass. During a pending move
// this uses the body's actual velocity, not the saved one that GetVelocity reports.
Vector2f Rigidbody2D::GetPointVelocity(const Vector2f& worldPoint) const
{
    if (m_Body == nullptr)
        return Vector2f(0, 0);
    const b2Vec2 v = m_Body->GetLinearVelocityFromWorldPoint(b2Vec2(worldPoint.x, worldPoint.y));
    return Vector2f(v.x, v.y);
}

Vector2f Rigidbody2D::GetRelativePointVelocity(const Vector2f& localPoint) const
{
    if (m_Body == nullptr)
        return Vector2f(0, 0);
    const b2Vec2 v = m_Body->GetLinearVelocityFromLocalPoint(b2Vec2(localPoint.x, localPoint.y));
    return Vector2f(v.x, v.y);
}

void Rigidbody2D::AddTorque(float torque, int mode)
{
    if (m_Body == nullptr || m_Body->GetType() != b2_dynamicBody || !std::isfinite(torque))
        return;
    WakeBody();
    // The same choice as in AddForce: 0 acts over the step, anything else at once.
    if (mode == 0)
        m_Body->ApplyTorque(torque, true);
    else
        m_Body->ApplyAngularImpulse(torque, true);
}

// Colliders and contacts --------------------------------------------------------------------

int Rigidbody2D::GetAttachedColliders(dynamic_array<Collider2D*>& colliders) const
{
    if (m_Body == nullptr)
        return 0;
    dynamic_array<Collider2D*> found(kMemTempAlloc);
    for (b2Fixture* fixture = m_Body->GetFixtureList(); fixture != nullptr; fixture = fixture->GetNext())
        if (Collider2D* collider = reinterpret_cast<Collider2D*>(fixture->GetUserData().pointer))
            found.push_back(collider);
    // A collider with several fixtures turns up once for each of them. Sorting brings equal
    // pointers together for std::unique: B, A, B becomes A, B and the count is 2.
    std::sort(found.begin(), found.end());
    Collider2D** last = std::unique(found.begin(), found.end());
    const int count = int(last - found.begin());
    for (Collider2D** it = found.begin(); it != last; ++it)
        colliders.push_back(*it);
    return count;
}

bool Rigidbody2D::IsTouching(Collider2D* collider)
{
    if (collider == nullptr)
        return false;
    dynamic_array<Collider2D*> colliders(kMemTempAlloc);
    GetAttachedColliders(colliders);
    // A collider attached to this very body is not compared with itself, but its contacts with the
    // body's other colliders do count.
    for (Collider2D* own : colliders)
        if (own != collider && own->IsTouching(collider))
            return true;
    return false;
}

bool Rigidbody2D::IsTouchingLayers(uint32_t layerMask)
{
    dynamic_array<Collider2D*> colliders(kMemTempAlloc);
    GetAttachedColliders(colliders);
    for (Collider2D* own : colliders)
        if (own->IsTouchingLayers(layerMask))
            return true;
    return false;
}

void Rigidbody2D::RefilterAttachedColliders()
{
    dynamic_array<Collider2D*> colliders(kMemTempAlloc);
    GetAttachedColliders(colliders);
    // Colliders that are disabled, used by an effector or without shapes are passed over.
    for (Collider2D* collider : colliders)
        if (collider->GetEnabled() && !collider->GetUsedByEffector() && collider->GetShapeCount() > 0)
            collider->RefilterFixtures();
    // Contacts of a sleeping body would not be looked at again, so a changed filter would show no
    // effect.
    WakeBody();
}

void Rigidbody2D::RecreateColliders()
{
    if (GetGameObjectPtr() == nullptr)
        return;
    dynamic_array<Quelt::Component*> colliders(kMemTempAlloc);
    // Searches the object tree instead of the fixture list, and so also reaches colliders that
    // have no fixture on this body yet.
    Quelt::CollectComponentsInChildren(GetGameObject(), false, ClassID(Collider2D), colliders);
    for (Quelt::Component* component : colliders)
    {
        Collider2D* collider = static_cast<Collider2D*>(component);
        if (collider->GetEnabled())
            collider->Recreate(false, nullptr);
    }
}

// Puts the body back to a known state: origin, angle 0, at rest. The joints are recreated last, so
// that they start from this pose.
void Rigidbody2D::ResetInvalidPose()
{
    if (m_Body == nullptr)
        return;
    m_Body->SetTransform(b2Vec2(0.0f, 0.0f), 0.0f);
    if (m_Body->GetType() != b2_staticBody)
        m_Body->SetLinearVelocity(b2Vec2(0.0f, 0.0f));
    if (!m_Body->IsFixedRotation())
        m_Body->SetAngularVelocity(0.0f);
    RecreateAttachedJoints();
}

void Rigidbody2D::RecreateAttachedJoints()
{
    if (m_Body == nullptr)
        return;
    // Recreating a joint changes the list being walked, so it is collected first. Ids are kept
    // instead of pointers, because a component that is gone by its turn then simply looks up as
    // null.
    dynamic_array<int> joints(kMemTempAlloc);
    for (b2JointEdge* edge = m_Body->GetJointList(); edge != nullptr; edge = edge->next)
        if (Joint2D* component = reinterpret_cast<Joint2D*>(edge->joint->GetUserData().pointer))
            joints.push_back(component->GetInstanceID());
    for (int id : joints)
        if (Joint2D* component = static_cast<Joint2D*>(Object::IDToPointer(id)))
            component->RecreateJoint(!Quelt::GameObject::IsWorldPlaying());
}

// Walks from the object itself towards the root and returns the nearest rigid body. Inactive
// objects are passed over without ending the walk, and skip leaves out one body, such as one about
// to lose its Box2D body.
Rigidbody2D* Rigidbody2D::FindAttachedRigidbody(Quelt::GameObject* gameObject, Rigidbody2D* skip)
{
    if (gameObject == nullptr)
        return nullptr;
    for (const Transform* t = gameObject->QueryComponent<Transform>(); t != nullptr; t = t->GetParent())
    {
        Quelt::GameObject* go = t->GetGameObjectPtr();
        if (go == nullptr || !go->IsActive())
            continue;
        Rigidbody2D* body = static_cast<Rigidbody2D*>(go->QueryComponentImplementation(ClassID(Rigidbody2D)));
        if (body != nullptr && body != skip)
            return body;
    }
    return nullptr;
}

// Freeze joints ---------------------------------------------------------------------------------

b2Joint* Rigidbody2D::CreateFreezeJoint(const b2Vec2& axis)
{
    b2World* world = GetBox2DWorld();
    b2Body* ground = GetGroundBody();
    if (world == nullptr || ground == nullptr || m_Body == nullptr)
        return nullptr;
    // A wheel joint holds the anchor on a line along the axis and leaves rotation free. That locks
    // movement across the axis, with the motor off.
    b2WheelJointDef def;
    def.collideConnected = true;
    def.enableMotor = false;
    def.maxMotorTorque = 0.0f;
    def.motorSpeed = 0.0f;
    def.stiffness = 0.0f;
    def.damping = 0.0f;
    // No spring: free along the axis.
    def.frequencyHz = 0.0f;
    def.dampingRatio = 0.7f;
    // Anchored at the centre of mass as it is now. Whenever that point is moved by hand or by a
    // mass change, the joint has to be rebuilt or it would pull the body back.
    def.Initialize(ground, m_Body, m_Body->GetWorldCenter(), axis);
    return world->CreateJoint(&def);
}

void Rigidbody2D::DestroyFreezeJoints()
{
    b2World* world = GetBox2DWorld();
    // Without a world there is nothing left to destroy in, so the pointers are just cleared.
    if (world != nullptr)
    {
        if (m_FreezeXJoint != nullptr)
            world->DestroyJoint(m_FreezeXJoint);
        if (m_FreezeYJoint != nullptr)
            world->DestroyJoint(m_FreezeYJoint);
    }
    m_FreezeXJoint = nullptr;
    m_FreezeYJoint = nullptr;
}

void Rigidbody2D::RebuildFreezeJoints()
{
    if (m_Body == nullptr)
        return;
    const bool fixed = (m_Constraints & kFreezeRotation) != 0;
    if (m_Body->IsFixedRotation() != fixed)
    {
        // Box2D's SetFixedRotation runs the mass reset, which comes back here.
        m_Body->SetFixedRotation(fixed);
        return;
    }
    // Old joints go first, so a bit that was cleared leaves none behind and a bit that stays gets
    // a fresh anchor.
    DestroyFreezeJoints();
    // The axis names the free direction, not the frozen one: freezing x leaves the body a line
    // along y. With both bits set, the two joints together pin the centre.
    if ((m_Constraints & kFreezePositionX) != 0)
        m_FreezeXJoint = CreateFreezeJoint(b2Vec2(0.0f, 1.0f));
    if ((m_Constraints & kFreezePositionY) != 0)
        m_FreezeYJoint = CreateFreezeJoint(b2Vec2(1.0f, 0.0f));
}

// Messages -------------------------------------------------------------------------------------------

void Rigidbody2D::OnTransformChangedMessage(Object* receiver, int, MessageData& data)
{
    static_cast<Rigidbody2D*>(receiver)->OnTransformChanged(data.GetInt());
}

void Rigidbody2D::OnLayerChangedMessage(Object* receiver, int, MessageData&)
{
    // Only wakes the body, so that its contacts are looked at again.
    static_cast<Rigidbody2D*>(receiver)->WakeBody();
}

void Rigidbody2D::OnTransformChanged(int flags)
{
    if (m_Body == nullptr)
        return;
    PhysicsManager2D* manager = GetPhysicsManager2D();
    // With no manager, changes count as enabled.
    const bool enabled = manager == nullptr || manager->GetTransformChangesEnabled();
    if (!enabled)
    {
        // The Transform is being written from the body itself; taking that back in would be a
        // loop.
        if (m_MotionState.syncing)
            return;
        // While changes are disabled, an awake dynamic body is the one that decides the pose, so
        // the Transform is not followed.
        if (m_Body->GetType() == b2_dynamicBody && m_Body->IsAwake())
            return;
    }
    if ((flags & 0x20) != 0 && manager != nullptr)
        manager->AddBody(*this);
    const Transform* t = QueryComponent<Transform>();
    if (t == nullptr)
        return;
    Vector3f position;
    Quaternionf rotation;
    t->GetPositionAndRotation(position, rotation);
    const bool positionBit = (flags & 1) != 0;
    const bool rotationBit = (flags & 2) != 0;
    bool isMove = positionBit;
    // With interpolation mode 1, a position within 0.0001 of the last one seen is taken as no
    // move. A difference of 0.00005 then keeps the interpolation going, 0.01 counts as placing the
    // object.
    if (positionBit && m_MotionState.interpolationValid && m_Interpolate == 1 &&
        std::fabs(position.x - m_MotionState.lastPosition.x) <= 0.0001f &&
        std::fabs(position.y - m_MotionState.lastPosition.y) <= 0.0001f)
        isMove = false;
    if (positionBit || rotationBit)
    {
        m_MotionState.lastPosition = position;
        m_MotionState.lastRotation = rotation;
        // A part that did not change is taken from the body, whose pose may differ from the
        // Transform's. Flags 2 alone turn the body where it stands.
        const b2Vec2 p = positionBit ? b2Vec2(position.x, position.y) : m_Body->GetPosition();
        const float angle = rotationBit ? ZAngleFromQuaternion(rotation) : m_Body->GetAngle();
        if (isMove || rotationBit)
        {
            // The pose goes first: freeze joints take their anchor from the new centre, and
            // attached joints are recreated against the new pose.
            m_Body->SetTransform(p, angle);
            RefilterAttachedColliders();
            RebuildFreezeJoints();
            RecreateAttachedJoints();
        }
        if (enabled)
        {
            if (isMove)
            {
                m_MotionState.interpolationValid = false;
                // Both ends of the interpolation collapse onto the new pose, so the object doesn't
                // slide there from the old one.
                m_MotionState.previousPosition = m_MotionState.currentPosition = m_MotionState.lastPosition;
                m_MotionState.previousRotation = m_MotionState.currentRotation = m_MotionState.lastRotation;
            }
            // Placing the object ends a pending move, just as SetPosition does; a turn ends a
            // pending MoveRotation.
            if (positionBit)
                ResolvePendingMovePosition();
            if (rotationBit)
                ResolvePendingMoveRotation();
        }
    }
    // Attached joints are rebuilt here once joints exist.
}

void Rigidbody2D::OnAnimatorMoveMessage(Object* receiver, int, MessageData& data)
{
    if (RootMotionRecord* record = data.GetObject<RootMotionRecord>())
        static_cast<Rigidbody2D*>(receiver)->OnAnimatorMove(*record);
}

void Rigidbody2D::OnAnimatorMove(RootMotionRecord& record)
{
    // The record is shared between receivers, and the first to apply it sets handled, so the
    // motion isn't applied twice.
    if (m_Body == nullptr || record.handled)
        return;
    if (m_Body->GetType() == b2_kinematicBody)
    {
        const b2Vec2 p = m_Body->GetPosition();
        // The position is a step added to the present one, but the rotation is absolute.
        m_Body->SetTransform(b2Vec2(p.x + record.deltaPosition.x, p.y + record.deltaPosition.y),
                             ZAngleFromQuaternion(record.rotation));
    }
    else
    {
        const Transform* t = QueryComponent<Transform>();
        const Quaternionf r = t != nullptr ? t->GetRotation() : Quaternionf::identity();
        const Quaternionf inverse = Conjugate(r);
        // During a pending move the body's velocity is not its own, so the saved one stands for
        // it.
        const Vector2f current = m_MotionState.movePositionPending
                                     ? m_MotionState.savedVelocity
                                     : Vector2f(m_Body->GetLinearVelocity().x, m_Body->GetLinearVelocity().y);
        const Vector3f localCurrent = RotateVectorByQuat(inverse, Vector3f(current.x, current.y, 0.0f));
        // Distance per frame becomes velocity, in the object's local frame, because the blend
        // below concerns only its local y.
        Vector3f local = RotateVectorByQuat(inverse, record.deltaPosition * InverseDeltaTime());
        const float g = record.gravityWeight;
        // A weight of 0 takes y from the animation, 1 keeps the body's own fall. With 0.25,
        // animated 2 and current -4 the result is 0.75 * 2 - 0.25 * 4 = 0.5.
        local.y = (1.0f - g) * local.y + g * localCurrent.y;
        if (m_GravityScale > 0.0f && m_Body->GetType() == b2_dynamicBody)
        {
            const Physics2DSettings* settings = GetPhysics2DSettingsPtr();
            const Vector2f gravity = settings != nullptr ? settings->GetGravity() : Vector2f(0.0f, -9.81f);
            // The minus sign makes a force against gravity, for the share that the animation has
            // taken over. Weight 0, mass 2, scale 1 and gravity -9.81 give +19.62, which cancels
            // it; weight 1 gives none.
            const float k = m_GravityScale * m_Mass * -(1.0f - g);
            WakeBody();
            m_Body->ApplyForceToCenter(b2Vec2(gravity.x * k, gravity.y * k), true);
        }
        const Vector3f world = RotateVectorByQuat(r, local);
        if (m_Body->GetType() != b2_staticBody && std::isfinite(world.x) && std::isfinite(world.y))
        {
            if (world.x != 0.0f || world.y != 0.0f)
                WakeBody();
            m_Body->SetLinearVelocity(b2Vec2(world.x, world.y));
        }
        // The turn is spread over the next step as angular velocity. MoveRotation takes degrees,
        // hence the conversion.
        MoveRotation(ZAngleFromQuaternion(record.rotation) * kRadToDeg);
    }
    WakeBody();
    record.handled = true;
}
