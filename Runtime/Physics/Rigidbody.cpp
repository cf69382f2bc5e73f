/*
 * Ties a body's stored settings to one PhysicsKit actor: the fields hold what is serialized or
 * asked for, while the actor, once it exists, holds the live state that many getters read. Create
 * builds the actor and swaps it for a new one when the body enters or leaves the scene, carrying
 * mass data and velocities across; ReleaseActor tears it down. AwakeFromLoad sets the order:
 * actor, settings, interpolation, pose from the Transform, then the depth list. Changes of mass,
 * constraints and kinematic state meet in UpdateMassDistribution, which runs ApplyConstraints last
 * because recomputing inertia undoes a freeze. Poses arrive from Transform messages, setters and
 * root motion, and kinematic bodies take them as targets for the next step.
 */
#include "Runtime/Physics/Rigidbody.h"
#include "Runtime/Physics/PhysicsQuery.h"

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/ObjectSerializeImplementation.h"
#include "Runtime/Objects/RootMotionRecord.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Physics/Collider.h"
#include "Runtime/Physics/PhysicsManager.h"
#include "Runtime/Physics/PhysicsModule.h"
#include "Runtime/Physics/Vehicles.h"
#include "Runtime/Physics/WheelCollider.h"
#include "Runtime/Player/TimeManager.h"
#include "Runtime/Core/Utilities/TransferMetaFlags.h"

#include <algorithm>
#include <cmath>
#include <limits>

QUELT_IMPLEMENT_OBJECT_SERIALIZE(Rigidbody)

namespace
{
const char kInertiaMessage[] = "Inertia tensor must be larger then zero in all coordinates.";
const char kRotationMessage[] = "Rotation quaternions must be unit length.";

// The strict comparisons also turn away NaN, but positive infinity passes, which is why
// SetInertiaTensor tests IsFinite as well.
bool TensorUsable(const Vector3f& t)
{
    return t.x > kMinimumInertia && t.y > kMinimumInertia && t.z > kMinimumInertia;
}

// firstBit is the flag of the x axis; y and z must be the next two higher bits. With only firstBit
// << 1 set, (3, 4, 5) becomes (3, 0, 5).
Vector3f WithoutFrozen(Vector3f v, int constraints, int firstBit)
{
    for (int i = 0; i < 3; ++i)
        if ((constraints & (firstBit << i)) != 0)
            v[i] = 0.0f;
    return v;
}

float ClampMass(float mass)
{
    // A NaN mass fails both tests and becomes the smallest mass.
    if (!(mass > kMinimumMass))
        return kMinimumMass;
    // Positive infinity fails this test and ends up as the largest mass.
    return mass < kMaximumMass ? mass : kMaximumMass;
}
} // namespace

// Any value without a case of its own falls back to a plain force.
PhysicsKit::ForceMode ToKitForceMode(int scriptMode)
{
    switch (scriptMode)
    {
    case kScriptImpulse:
        return PhysicsKit::kImpulse;
    case kScriptVelocityChange:
        return PhysicsKit::kVelocityChange;
    case kScriptAcceleration:
        return PhysicsKit::kAcceleration;
    default:
        return PhysicsKit::kForce;
    }
}

// Accepts a length within 0.01 of one, so 1.005 passes while 1.02 logs an error against the given
// instance and returns false. Callers leave the body's rotation as it was on false.
bool CheckUnitRotation(const Quaternionf& q, int instanceID)
{
    const bool finite = std::isfinite(q.x) && std::isfinite(q.y) && std::isfinite(q.z) && std::isfinite(q.w);
    if (finite && std::fabs(Magnitude(q) - 1.0f) < 0.01f)
        return true;
    ErrorStringObject(kRotationMessage, instanceID);
    return false;
}

// No actor is made here; Create does that. The m_Applied values start equal to the requested ones,
// so setting the default collision mode or detection again counts as no change.
Rigidbody::Rigidbody(MemLabelIdentifier label, ObjectCreationMode mode)
    : Quelt::Component(label, mode), m_Actor(nullptr), m_Mass(1.0f), m_Drag(0.0f), m_AngularDrag(0.05f),
      m_InScene(false), m_ImplicitTensor(true), m_ImplicitCenterOfMass(true), m_UseGravity(true), m_IsKinematic(false),
      m_Constraints(0), m_CollisionDetection(0), m_AppliedCollisionDetection(0), m_DetectCollisions(true),
      m_AppliedDetectCollisions(true), m_Interpolate(0), m_BodyFlags(0)
{
}

// The actor is not released here: MainThreadCleanup does that.
Rigidbody::~Rigidbody() = default;

void Rigidbody::InitializeClass()
{
    Quelt::GameObject::RegisterMessageHandler(ClassID(Rigidbody), kTransformChanged, &Rigidbody::OnTransformChanged,
                                              kMessageParameterInt);
    Quelt::GameObject::RegisterMessageHandler(
        ClassID(Rigidbody), kAnimatorMoveBuiltin,
        [](Object* receiver, int, MessageData& data)
        {
            // A message that carries no record is ignored.
            if (RootMotionRecord* record = data.GetObject<RootMotionRecord>())
                static_cast<Rigidbody*>(receiver)->ApplyRootMotion(*record);
        },
        kMessageParameterBuiltinRootMotion);
}

// Moves the body by one frame of animation. A kinematic body takes the new pose directly; a
// dynamic one gets a velocity that covers deltaPosition in the current delta time, so the
// simulation still resolves contacts. A record already marked handled is left alone.
void Rigidbody::ApplyRootMotion(RootMotionRecord& record)
{
    if (m_Actor == nullptr || record.handled)
        return;
    if (m_IsKinematic)
    {
        // SetPosition and SetRotation each set both the kinematic target and the pose, and each
        // keeps the half of the pose it does not own, so the two calls add up to the full move.
        SetPosition(FromKitVec(m_Actor->getGlobalPose().p) + record.deltaPosition);
        SetRotation(record.rotation);
        return;
    }
    // The current step's inverse delta time; the fixed step's default before
    // the global managers are loaded.
    float dt = 0.02f;
    Object* time = GetManagerPtrFromContext(ManagerContext::kTimeManager);
    if (time != nullptr && time->IsDerivedFrom(ClassID(TimeManager)))
        dt = static_cast<TimeManager*>(time)->GetDeltaTime();
    // The weight blends the vertical speed in the body's own space: 0 takes it from the animation,
    // 1 keeps the body's own. With weight 0.25, an animated speed of 2 and a current speed of -4,
    // the result is 0.75 * 2 + 0.25 * -4 = 0.5. The x and z speeds come from the animation alone.
    const float g = record.gravityWeight;
    const Quaternionf q = FromKitQuat(m_Actor->getGlobalPose().q);
    const Quaternionf inverse = Inverse(q);
    const Vector3f l = RotateVectorByQuat(inverse, FromKitVec(m_Actor->getLinearVelocity()));
    Vector3f a = RotateVectorByQuat(inverse, record.deltaPosition * CalcInvDeltaTime(dt));
    a.y = (1 - g) * a.y + g * l.y;
    // Only a body under gravity gets the counter force, and it shrinks to nothing as the weight
    // reaches 1.
    if ((m_Actor->getActorFlags() & PhysicsKit::kActorDisableGravity) == 0)
        if (const PhysicsManager* manager = GetPhysicsManagerPtr())
            AddForce(manager->GetGravity() * -(1 - g), 0);
    Vector3f v = RotateVectorByQuat(q, a);
    // The position constraints name world axes, so they are applied after the velocity has been
    // turned back out of the body's space.
    if (m_Constraints & kFreezePositionX)
        v.x = 0;
    if (m_Constraints & kFreezePositionY)
        v.y = 0;
    if (m_Constraints & kFreezePositionZ)
        v.z = 0;
    m_Actor->setLinearVelocity(ToKitVec(v), true);
    MoveRotation(record.rotation);
}

void Rigidbody::OnTransformChanged(Object* receiver, int, MessageData& data)
{
    static_cast<Rigidbody*>(receiver)->TransformChanged(data.GetInt());
}

// The names and their order are the stored format. The implicit flags for tensor and centre of
// mass, and m_DetectCollisions, are not part of it, so they do not survive a save.
template <class TransferFunction> void Rigidbody::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(2);
    transfer.Transfer(m_Mass, "m_Mass", kSettingFieldFlag);
    transfer.Transfer(m_Drag, "m_Drag", kSettingFieldFlag);
    transfer.Transfer(m_AngularDrag, "m_AngularDrag", kSettingFieldFlag);
    transfer.Transfer(m_UseGravity, "m_UseGravity", kSettingFieldFlag);
    transfer.Transfer(m_IsKinematic, "m_IsKinematic");
    transfer.Transfer(m_Interpolate, "m_Interpolate");
    transfer.Align();
    if (transfer.IsOldVersion(1))
    {
        // Version 1 data held a single flag for all rotation axes. It is widened into the
        // constraint bits here, and such data leaves the position axes free.
        bool freezeRotation = false;
        transfer.Transfer(freezeRotation, "m_FreezeRotation");
        m_Constraints = freezeRotation ? int(kFreezeRotation) : 0;
    }
    else
        transfer.Transfer(m_Constraints, "m_Constraints", kBitMaskFlag | kHideInEditorMask);
    transfer.Transfer(m_CollisionDetection, "m_CollisionDetection");
}

// Dereferences without a test, so the body must sit on a game object that has a Transform. Paths
// that can run without one check GetGameObjectPtr first.
Transform& Rigidbody::GetOwnTransform() const
{
    return *GetGameObject().QueryComponentTransform<Transform>();
}

void Rigidbody::CheckConsistency()
{
    Super::CheckConsistency();
    SanitizeStoredValues();
}

// Brings loaded values into a range the kit can take. Bad drag falls back to 0 and bad angular
// drag to 0.05, the same defaults as in the constructor. Create calls it too, for bodies that
// never went through CheckConsistency.
void Rigidbody::SanitizeStoredValues()
{
    m_Mass = ClampMass(m_Mass);
    // Damping that is no number, or negative, would reach the simulation.
    if (!std::isfinite(m_Drag) || m_Drag < 0.0f)
        m_Drag = 0.0f;
    if (!std::isfinite(m_AngularDrag) || m_AngularDrag < 0.0f)
        m_AngularDrag = 0.05f;
}

// Fills the vector with a snapshot of the actor's shapes. Callers rely on the copy: they clean up
// or recreate colliders while looping, which changes the actor's own shape list.
void Rigidbody::GatherShapes(std::vector<PhysicsKit::Shape*>& shapes) const
{
    shapes.clear();
    if (m_Actor == nullptr)
        return;
    shapes.resize(m_Actor->getNbShapes());
    // The second resize trims the vector to the number of shapes really written, so no null
    // entries are left at the end.
    shapes.resize(m_Actor->getShapes(shapes.data(), uint32_t(shapes.size()), 0));
}

// Accepts null. The wake call is made just for a dynamic actor that is in a scene and not
// kinematic; others are skipped silently, so callers need not check the state first.
void Rigidbody::WakeUpKitActor(PhysicsKit::Actor* actor)
{
    if (actor != nullptr && actor->getType() == PhysicsKit::kActorDynamic && actor->getScene() != nullptr &&
        (actor->getBodyFlags() & PhysicsKit::kBodyKinematic) == 0)
        actor->wakeUp();
}

void Rigidbody::WakeUp()
{
    WakeUpKitActor(m_Actor);
}

// Makes sure an actor exists and that its place in or out of the scene matches active. A change of
// that state does not move the old actor: a new one is built, the old one's live state is copied
// and the old one released. Returns without change if the SDK is absent or the kit gives no actor,
// so m_Actor can still be null afterwards.
void Rigidbody::Create(bool active)
{
    if (m_Actor != nullptr && active == m_InScene)
        return;
    PhysicsKit::Physics* physics = GetPhysicsSDK();
    if (physics == nullptr)
        return;
    const PhysicsManager* manager = GetPhysicsManagerPtr();
    const int iterations = manager != nullptr ? manager->GetSolverIterationCount() : 6;
    const float sleepThreshold = manager != nullptr ? manager->GetSleepThreshold() : 0.005f;
    PhysicsKit::Actor* actor = physics->createRigidDynamic(PhysicsKit::Pose());
    if (actor == nullptr)
        return;
    actor->setSolverIterationCounts(uint32_t(iterations), 1);
    actor->setSleepThreshold(sleepThreshold);
    // The way back from a kit actor to this component.
    actor->userData = this;

    if (PhysicsKit::Actor* old = m_Actor)
    {
        // Everything worth keeping is read now, because ReleaseActor frees the old actor. These
        // values exist on the actor alone: a centre, tensor or sleep threshold set by script has
        // no field of its own.
        const PhysicsKit::Pose massPose = old->getCMassLocalPose();
        const Vector3f tensor = FromKitVec(old->getMassSpaceInertiaTensor());
        const Vector3f velocity = FromKitVec(old->getLinearVelocity());
        const Vector3f angular = FromKitVec(old->getAngularVelocity());
        uint32_t positionIterations = 0, velocityIterations = 0;
        old->getSolverIterationCounts(positionIterations, velocityIterations);
        const float threshold = old->getSleepThreshold();
        ReleaseActor(true);
        // Must come after ReleaseActor, which reads the old m_InScene to decide whether the actor
        // has to be taken out of its scene.
        m_InScene = active;
        m_Actor = actor;
        // An implicit tensor is not copied, since UpdateMassDistribution derives it again from the
        // shapes. An explicit one is restored together with the rotation of its axes.
        if (!m_ImplicitTensor)
        {
            PhysicsKit::Pose pose = actor->getCMassLocalPose();
            pose.q = massPose.q;
            actor->setCMassLocalPose(pose);
            if (TensorUsable(tensor))
                actor->setMassSpaceInertiaTensor(ToKitVec(tensor));
            else
                ErrorStringObject(kInertiaMessage, GetInstanceID());
        }
        if (!m_ImplicitCenterOfMass)
        {
            PhysicsKit::Pose pose = actor->getCMassLocalPose();
            pose.p = massPose.p;
            actor->setCMassLocalPose(pose);
            // Runs after the centre is in place, because it reads the explicit centre back from
            // the actor and passes it to the kit.
            UpdateMassDistribution();
        }
        // Velocities survive the swap, so a body that is deactivated and activated again goes on
        // moving. Axes frozen in the meantime are cleared.
        actor->setLinearVelocity(ToKitVec(WithoutFrozen(velocity, m_Constraints, kFreezePositionX)), true);
        actor->setAngularVelocity(ToKitVec(WithoutFrozen(angular, m_Constraints, kFreezeRotationX)), true);
        actor->setSolverIterationCounts(positionIterations, 1);
        actor->setSleepThreshold(threshold);
        PushSettings();
    }
    else
    {
        // With no earlier actor there is no live state to carry, so the stored fields are the
        // whole source. The unit tensor is a starting value until a mass update finds shapes.
        m_InScene = active;
        m_Actor = actor;
        // A body awakened without its consistency check still gives the kit
        // numbers only.
        SanitizeStoredValues();
        actor->setMassSpaceInertiaTensor(PhysicsKit::Vec3{1, 1, 1});
        actor->setMass(m_Mass);
        actor->setLinearDamping(m_Drag);
        actor->setAngularDamping(m_AngularDrag);
        actor->setActorFlags(m_UseGravity ? 0u : uint32_t(PhysicsKit::kActorDisableGravity));
        actor->setBodyFlags(m_IsKinematic ? uint32_t(PhysicsKit::kBodyKinematic) : 0u);
    }
    // The actor joins the scene once it is fully set up. The message mask is then pushed again, so
    // that shapes attached to this actor carry the right report code.
    if (active)
    {
        if (PhysicsKit::Scene* scene = GetPhysicsScene())
            scene->addActor(*actor);
        if (GetGameObjectPtr() != nullptr)
            SupportedMessagesDidChange(int(GetGameObject().GetSupportedMessages()));
    }
    // Has to follow the assignment of m_InScene, which decides whether the body may hold an
    // interpolation record.
    UpdateInterpolation();
}

// Writes the stored fields to the actor. The kinematic switch goes first, since
// UpdateMassDistribution takes a different path for kinematic bodies and SetMass runs it whenever
// the tensor is implicit.
void Rigidbody::PushSettings()
{
    ApplyKinematicSwitch(m_IsKinematic, false);
    SetMass(m_Mass);
    if (m_Actor == nullptr)
        return;
    m_Actor->setLinearDamping(m_Drag);
    m_Actor->setAngularDamping(m_AngularDrag);
    if (m_UseGravity)
        WakeUp();
    const uint32_t flags = m_Actor->getActorFlags() & ~uint32_t(PhysicsKit::kActorDisableGravity);
    m_Actor->setActorFlags(m_UseGravity ? flags : flags | PhysicsKit::kActorDisableGravity);
    const int mode = m_CollisionDetection;
    // SetCollisionDetectionMode returns early when the applied mode equals the new one. Setting it
    // to -1 first makes the two differ, so the colliders are recreated with this mode even if it
    // has not changed.
    m_AppliedCollisionDetection = -1;
    SetCollisionDetectionMode(mode);
    const bool detect = m_DetectCollisions;
    // The same trick for a bool: the opposite value guarantees a difference.
    m_AppliedDetectCollisions = !detect;
    SetDetectCollisions(detect);
}

// Frees the actor after detaching what hangs on it: wheels, then shape colliders, then the scene,
// then the actor itself. With reattach, the same colliders are asked to create themselves again
// for this body. The interpolation record goes too, so whoever makes a new actor must call
// UpdateInterpolation, as Create does.
void Rigidbody::ReleaseActor(bool reattach)
{
    std::vector<Collider*> colliders;
    if (m_Actor != nullptr)
    {
        // Wheels have no shapes: the vehicle's slots name them.
        std::vector<WheelCollider*> wheels;
        // All wheels are collected before the first Cleanup, so the slots are not read while
        // wheels are being detached from the vehicle.
        if (m_Vehicle != nullptr)
            for (uint32_t i = 0; i < m_Vehicle->getNbWheels(); ++i)
                if (WheelCollider* wheel = static_cast<WheelCollider*>(m_Vehicle->getUserData(i)))
                    wheels.push_back(wheel);
        for (WheelCollider* wheel : wheels)
            wheel->Cleanup();
        // Without reattach the list is still filled with shape colliders below, but nothing reads
        // it.
        if (reattach)
            colliders.insert(colliders.end(), wheels.begin(), wheels.end());
        std::vector<PhysicsKit::Shape*> shapes;
        GatherShapes(shapes);
        for (PhysicsKit::Shape* shape : shapes)
            if (Collider* collider = static_cast<Collider*>(shape->userData))
            {
                colliders.push_back(collider);
                collider->Cleanup();
            }
        if (m_InScene && m_Actor->getScene() != nullptr)
            m_Actor->getScene()->removeActor(*m_Actor);
        m_Actor->release();
        m_Actor = nullptr;
        if (reattach)
            for (Collider* collider : colliders)
                collider->CreateIfActive(this);
        if (PhysicsManager* manager = GetPhysicsManagerPtr())
            manager->RemoveInterpolatedBody(*this);
        // With no actor left nothing is waiting to be applied, so requested and applied values are
        // made equal again.
        m_AppliedCollisionDetection = m_CollisionDetection;
        m_AppliedDetectCollisions = m_DetectCollisions;
    }
    // Runs even when there was no actor, so a body without one is not left in a depth list.
    GetDepthEntry().RemoveFromList();
}

// Final teardown: the colliders are not attached again. m_InScene is cleared after ReleaseActor,
// which still needs it to remove the actor from the scene.
void Rigidbody::MainThreadCleanup()
{
    ReleaseActor(false);
    m_InScene = false;
    Super::MainThreadCleanup();
}

// Uses the actor's mass rather than m_Mass, because SetDensity changes the former alone.
void Rigidbody::UpdateVehicleMass()
{
    if (m_Vehicle != nullptr && m_Actor != nullptr)
        UpdateVehicleSprungMasses(*this, *m_Vehicle, m_Actor->getMass());
}

// Drops the references without releasing the vehicle; -1 stands for no index. Clearing the query
// results keeps hits of the old wheels from being read later.
void Rigidbody::ForgetVehicle()
{
    m_Vehicle = nullptr;
    m_VehicleIndex = -1;
    m_WheelQueryResults.clear();
}

// Recomputes centre of mass and inertia from m_Mass and the attached shapes, keeping the parts
// that were set explicitly. Call it after any change to the mass, the constraints, the implicit
// flags or the kinematic state; the flags and fields must already hold their new values.
void Rigidbody::UpdateMassDistribution()
{
    if (m_Actor == nullptr)
        return;
    // Every way out leaves the wheels' sprung masses matching the new mass.
    struct VehicleMassUpdate
    {
        Rigidbody* body;
        ~VehicleMassUpdate() { body->UpdateVehicleMass(); }
    } vehicleMassUpdate{this};
    // A kinematic body gets just its mass. Its inertia and constraints are left as they are until
    // ApplyKinematicSwitch calls back here on the return to dynamic.
    if (m_IsKinematic)
    {
        m_Actor->setMass(m_Mass);
        return;
    }
    std::vector<PhysicsKit::Shape*> shapes;
    GatherShapes(shapes);
    // Triggers do not count as solid, so a body with nothing but triggers is treated like one
    // without shapes.
    const bool hasSolid =
        std::any_of(shapes.begin(), shapes.end(),
                    [](const PhysicsKit::Shape* s) { return (s->getFlags() & PhysicsKit::kShapeTrigger) == 0; });
    if (hasSolid)
    {
        // Saved first because the next call overwrites both. A null centre lets the kit work one
        // out from the shapes; otherwise the current explicit centre is handed back in.
        const PhysicsKit::Pose massPose = m_Actor->getCMassLocalPose();
        const PhysicsKit::Vec3 tensor = m_Actor->getMassSpaceInertiaTensor();
        m_Actor->setMassAndUpdateInertia(m_Mass, m_ImplicitCenterOfMass ? nullptr : &massPose.p, false);
        // Puts the explicit tensor back along with its rotation. The two belong together: the
        // tensor's components are measured along the axes given by that rotation.
        if (!m_ImplicitTensor)
        {
            PhysicsKit::Pose pose = m_Actor->getCMassLocalPose();
            pose.q = massPose.q;
            m_Actor->setCMassLocalPose(pose);
            m_Actor->setMassSpaceInertiaTensor(tensor);
        }
        // Must stay last: the recomputation gives frozen axes their inertia back, and
        // ApplyConstraints sets it to zero again. An unfrozen axis regains its inertia by the same
        // route, simply by not being zeroed.
        if (m_Constraints != 0)
            ApplyConstraints();
        return;
    }
    // There is no solid volume to derive inertia from, so the centre goes to the actor's origin
    // and the tensor to one on each axis.
    m_Actor->setMass(m_Mass);
    PhysicsKit::Pose pose = m_Actor->getCMassLocalPose();
    pose.p = PhysicsKit::Vec3{0, 0, 0};
    m_Actor->setCMassLocalPose(pose);
    m_Actor->setMassSpaceInertiaTensor(PhysicsKit::Vec3{1, 1, 1});
    if (m_Constraints != 0)
        ApplyConstraints();
}

// Enforces the frozen axes on the actor's present state. Frozen position axes pull the centre of
// mass back to where the Transform puts it; frozen rotation axes lose their inertia and spin. The
// actor's rotation itself is not changed.
void Rigidbody::ApplyConstraints()
{
    if (m_Actor == nullptr || GetGameObjectPtr() == nullptr)
        return;
    const PhysicsKit::Pose massPose = m_Actor->getCMassLocalPose();
    const PhysicsKit::Pose actorPose = m_Actor->getGlobalPose();
    const Quaternionf qc = FromKitQuat(massPose.q), qa = FromKitQuat(actorPose.q);
    const Vector3f pc = FromKitVec(massPose.p), pa = FromKitVec(actorPose.p);
    Vector3f pt;
    Quaternionf qt;
    GetOwnTransform().GetPositionAndRotation(pt, qt);
    // World positions of the centre of mass, ct by the Transform and ca by the actor. For a local
    // centre of (1, 0, 0), no rotation, the Transform at x = 2 and the actor at x = 2.5, they are
    // 3 and 3.5. With x frozen ca.x becomes 3, and taking the local centre off again puts the
    // actor at x = 2.
    const Vector3f ct = RotateVectorByQuat(qt, pc) + pt;
    Vector3f ca = RotateVectorByQuat(qa, pc) + pa;

    Vector3f v = FromKitVec(m_Actor->getLinearVelocity());
    for (int i = 0; i < 3; ++i)
        if ((m_Constraints & (kFreezePositionX << i)) != 0)
        {
            v[i] = 0.0f;
            ca[i] = ct[i];
        }
    if (!m_IsKinematic)
        m_Actor->setLinearVelocity(ToKitVec(v), false);

    if ((m_Constraints & kFreezeRotation) != 0)
    {
        // Turns mass space into world space. The inertia tensor is diagonal in mass space, so the
        // angular velocity is brought there before single axes can be cleared, and turned back
        // afterwards.
        const Quaternionf r = qa * qc;
        Vector3f w = RotateVectorByQuat(Conjugate(r), FromKitVec(m_Actor->getAngularVelocity()));
        Vector3f inertia = FromKitVec(m_Actor->getMassSpaceInertiaTensor());
        bool changed = false;
        // An axis whose inertia is already zero does not count as a change, so repeated calls
        // write nothing. Freezing y turns an inertia of (2, 3, 4) into (2, 0, 4).
        for (int i = 0; i < 3; ++i)
            if ((m_Constraints & (kFreezeRotationX << i)) != 0 && inertia[i] > 0.0f)
            {
                inertia[i] = 0.0f;
                w[i] = 0.0f;
                changed = true;
            }
        if (changed)
        {
            m_Actor->setMassSpaceInertiaTensor(ToKitVec(inertia));
            if (!m_IsKinematic)
                m_Actor->setAngularVelocity(ToKitVec(RotateVectorByQuat(r, w)), true);
        }
    }
    // Subtracting the rotated local centre converts the corrected centre of mass back to the
    // actor's origin.
    m_Actor->setGlobalPose(ToKitPose(ca - RotateVectorByQuat(qa, pc), qa), false);
}

// Puts the actor where the Transform is. A kinematic body in the scene also gets the pose as its
// target, so an older target cannot pull it away in the next step.
void Rigidbody::SyncPoseFromTransform()
{
    if (m_Actor == nullptr)
        return;
    Vector3f p;
    Quaternionf q;
    GetOwnTransform().GetPositionAndRotation(p, q);
    const PhysicsKit::Pose pose = ToKitPose(p, q);
    if (m_IsKinematic)
    {
        if (m_InScene)
            m_Actor->setKinematicTarget(pose);
        m_BodyFlags |= kPoseFromTransform;
    }
    m_Actor->setGlobalPose(pose, true);
}

// Carries a Transform change over to the actor. The flags tell which half of the pose changed, and
// just that half is taken over.
void Rigidbody::TransformChanged(int flags)
{
    if (m_Actor == nullptr)
        return;
    const PhysicsManager* manager = GetPhysicsManagerPtr();
    // With transform syncing off, an awake dynamic body ignores the change and the simulation
    // keeps authority. Kinematic and sleeping bodies still follow their Transform.
    if (manager != nullptr && !manager->GetSyncTransformChanges() && !m_IsKinematic && !m_Actor->isSleeping())
        return;
    Vector3f p;
    Quaternionf q;
    GetOwnTransform().GetPositionAndRotation(p, q);
    PhysicsKit::Pose pose = m_Actor->getGlobalPose();
    enum
    {
        kBoth,
        kRotationOnly,
        kPositionOnly
    } which;
    // A change of scale takes the full pose, even if neither the position nor the rotation flag is
    // set.
    if (((flags & kPositionChanged) && (flags & kRotationChanged)) || (flags & kScaleChanged))
    {
        pose = ToKitPose(p, q);
        which = kBoth;
    }
    else if (flags & kRotationChanged)
    {
        // The position stays the actor's own. The Transform may differ from it, and copying both
        // halves would move the simulated body on a mere rotation.
        pose.q = ToKitQuat(q);
        which = kRotationOnly;
    }
    else if (flags & kPositionChanged)
    {
        pose.p = ToKitVec(p);
        which = kPositionOnly;
    }
    else
        return;
    if (m_IsKinematic)
    {
        // An animated change does not teleport a kinematic body. It sets the target alone, so the
        // body travels there during the step; other changes set both pose and target.
        if ((flags & kAnimatedChange) == 0)
            m_Actor->setGlobalPose(pose, true);
        if (which == kBoth)
        {
            if (m_InScene)
                m_Actor->setKinematicTarget(pose);
        }
        else if (which == kRotationOnly)
            SetKinematicTargetRotation(q);
        else
            SetKinematicTargetPosition(p);
        m_BodyFlags |= kPoseFromTransform;
        return;
    }
    m_Actor->setGlobalPose(pose, true);
    // The body has jumped, so interpolating between the old and new pose would show it sliding
    // across the gap.
    SetInterpolationSkip();
}

// Changes the position of the pending target and keeps its rotation. Starting from the pending
// target rather than the current pose lets a position and a rotation set before the same step both
// take effect. Does nothing outside the scene.
void Rigidbody::SetKinematicTargetPosition(const Vector3f& p)
{
    if (!m_InScene || m_Actor == nullptr)
        return;
    PhysicsKit::Pose target;
    if (!m_Actor->getKinematicTarget(target))
        target = m_Actor->getGlobalPose();
    target.p = ToKitVec(p);
    m_Actor->setKinematicTarget(target);
}

// Counterpart of SetKinematicTargetPosition: the position of a pending target is kept.
void Rigidbody::SetKinematicTargetRotation(const Quaternionf& q)
{
    if (!m_InScene || m_Actor == nullptr)
        return;
    PhysicsKit::Pose target;
    if (!m_Actor->getKinematicTarget(target))
        target = m_Actor->getGlobalPose();
    target.q = ToKitQuat(q);
    m_Actor->setKinematicTarget(target);
}

bool Rigidbody::HasInterpolationRecord() const
{
    const PhysicsManager* manager = GetPhysicsManagerPtr();
    return manager != nullptr && manager->FindInterpolatedBody(*this) != nullptr;
}

void Rigidbody::SetInterpolationSkip()
{
    if (PhysicsManager* manager = GetPhysicsManagerPtr())
        if (InterpolationRecord* record = manager->FindInterpolatedBody(*this))
            record->skip = 1;
}

// Keeps one rule: the manager holds a record for this body exactly when interpolation is on and
// the body is in the scene. Looking before adding makes repeated calls harmless, so it can be
// called after any change to either condition.
void Rigidbody::UpdateInterpolation()
{
    PhysicsManager* manager = GetPhysicsManagerPtr();
    if (manager == nullptr)
        return;
    if (m_Interpolate == 0 || !m_InScene)
        manager->RemoveInterpolatedBody(*this);
    else if (manager->FindInterpolatedBody(*this) == nullptr)
        manager->AddInterpolatedBody(*this);
}

// Files the body by the number of Transforms above its own: 0 for a root, 2 for a grandchild. The
// entry is taken out first, so a body that is out of the scene ends up in no list.
void Rigidbody::RefileDepth()
{
    GetDepthEntry().RemoveFromList();
    if (!m_InScene || GetGameObjectPtr() == nullptr)
        return;
    PhysicsManager* manager = GetPhysicsManagerPtr();
    if (manager == nullptr)
        return;
    int depth = 0;
    for (const Transform* t = GetOwnTransform().GetParent(); t != nullptr; t = t->GetParent())
        ++depth;
    manager->SetBodyDepth(GetDepthEntry(), depth);
}

void Rigidbody::AwakeFromLoad(AwakeFromLoadMode mode)
{
    // The order below matters. Create comes first because the later steps need the actor and
    // m_InScene; the pose is synced after the settings because the kinematic state decides whether
    // a target is set as well.
    Super::AwakeFromLoad(mode);
    const bool active = GetGameObjectPtr() != nullptr && GetGameObject().IsActive();
    Create(active);
    if ((int(mode) & 1) == 0)
        PushSettings();
    UpdateInterpolation();
    if (active)
        SyncPoseFromTransform();
    // The flag has a meaning for kinematic bodies alone, so a dynamic one must not keep it from an
    // earlier state.
    if (!m_IsKinematic)
        m_BodyFlags &= ~uint32_t(kPoseFromTransform);
    if ((int(mode) & kAwakeActivated) != 0)
        BroadcastRecreateColliders();
    RefileDepth();
}

// Starts at the body's own Transform, so colliders further down the hierarchy are reached as well.
void Rigidbody::BroadcastRecreateColliders()
{
    if (GetGameObjectPtr() == nullptr)
        return;
    MessageData data;
    GetOwnTransform().BroadcastMessageAny(kForceRecreateCollider, data);
}

void Rigidbody::Reset()
{
    Super::Reset();
    m_Mass = 1.0f;
    // Without an actor the fields are all there is, and requested and applied values are set
    // together so that they agree.
    if (m_Actor == nullptr)
    {
        m_AngularDrag = 0.05f;
        m_UseGravity = true;
        m_IsKinematic = false;
        m_Drag = 0.0f;
        m_Constraints = 0;
        m_CollisionDetection = m_AppliedCollisionDetection = 0;
        m_Interpolate = 0;
        m_DetectCollisions = m_AppliedDetectCollisions = true;
        return;
    }
    // An explicit tensor is kept and just the mass changes. Otherwise the inertia is derived again
    // for the new mass.
    if (m_ImplicitTensor)
        UpdateMassDistribution();
    else
        m_Actor->setMass(1.0f);
    m_AngularDrag = 0.05f;
    m_Actor->setAngularDamping(0.05f);
    m_Drag = 0.0f;
    m_Actor->setLinearDamping(0.0f);
    // The mass update has to see the constraints already at 0, or it would freeze the axes again.
    if (m_Constraints != 0)
    {
        WakeUp();
        m_Constraints = 0;
        UpdateMassDistribution();
    }
    // Asks the kit rather than the field, so the costly switch with its collider rebuild runs just
    // when the actor really is kinematic.
    const bool wasKinematic = (m_Actor->getBodyFlags() & PhysicsKit::kBodyKinematic) != 0;
    m_IsKinematic = false;
    if (wasKinematic)
        ApplyKinematicSwitch(false, true);
    WakeUp();
    m_Actor->setActorFlags(m_Actor->getActorFlags() & ~uint32_t(PhysicsKit::kActorDisableGravity));
    m_UseGravity = true;
    SetCollisionDetectionMode(0);
    m_Interpolate = 0;
}

// On plain deactivation the actor is replaced by one outside the scene, which keeps velocities and
// mass data for the next activation. When the object is being destroyed that work is skipped, and
// MainThreadCleanup releases the actor.
void Rigidbody::Deactivate(Quelt::DeactivateOperation operation)
{
    if (PhysicsManager* manager = GetPhysicsManagerPtr())
        manager->ForgetTriggerPairsOfBody(*this);
    if (operation != Quelt::kDeactivateToDestroy)
        Create(false);
    GetDepthEntry().RemoveFromList();
    Super::Deactivate(operation);
}

// Stores in each shape which contact reports the object's messages call for. It must run again
// whenever the mask changes or new shapes are attached.
void Rigidbody::SupportedMessagesDidChange(int mask)
{
    if (m_Actor == nullptr)
        return;
    const uint32_t code = ReportCodeForMessages(uint32_t(mask));
    if ((uint32_t(mask) & kSupportsTriggerStay) != 0)
        if (PhysicsManager* manager = GetPhysicsManagerPtr())
            manager->WakeTriggerPairsOfBody(*this);
    PhysicsKit::Shape* shapes[8];
    const uint32_t count = m_Actor->getNbShapes();
    // Shapes are read in blocks of eight through a fixed array, without heap memory. Ten shapes
    // take two rounds, of eight and of two.
    for (uint32_t start = 0; start < count; start += 8)
    {
        const uint32_t got = m_Actor->getShapes(shapes, 8, start);
        for (uint32_t i = 0; i < got; ++i)
        {
            PhysicsKit::FilterData data = shapes[i]->getSimulationFilterData();
            // The low byte of word0 is kept and the code replaces the bits above it: a word0 of
            // 0x1205 with code 3 becomes 0x0305.
            data.word0 = (data.word0 & 0xFF) | (code << 8);
            shapes[i]->setSimulationFilterData(data);
        }
    }
}

// --- Settings ------------------------------------------------------------------

void Rigidbody::ApplyKinematicSwitch(bool value, bool force)
{
    // The field is set before anything else, so colliders rebuilt during the switch already see
    // the new value. Without an actor, storing it is all that happens; Create applies it later.
    m_IsKinematic = value;
    if (m_Actor == nullptr)
        return;
    const bool kitKinematic = (m_Actor->getBodyFlags() & PhysicsKit::kBodyKinematic) != 0;
    if (!force && kitKinematic == value)
        return;
    // The rebuild is placed on the kinematic side of the switch in both directions: before the
    // flag is cleared here, and after it is set further down. Colliders are thus recreated while
    // the kit's actor is kinematic.
    if (!value && m_InScene)
        BroadcastRecreateColliders();
    const uint32_t flags = m_Actor->getBodyFlags() & ~uint32_t(PhysicsKit::kBodyKinematic);
    m_Actor->setBodyFlags(value ? flags | PhysicsKit::kBodyKinematic : flags);
    if (value && m_InScene)
        BroadcastRecreateColliders();
    UpdateInterpolation();
    // Needed because a kinematic body skips the inertia computation; on becoming dynamic it must
    // get proper inertia and constraints.
    UpdateMassDistribution();
    m_BodyFlags &= ~uint32_t(kPoseFromTransform);
    // Read back from the actor, so the field matches what the kit really took on.
    m_IsKinematic = (m_Actor->getBodyFlags() & PhysicsKit::kBodyKinematic) != 0;
    if (!m_IsKinematic)
        WakeUp();
}

void Rigidbody::SetIsKinematic(bool value)
{
    ApplyKinematicSwitch(value, false);
}

// Can differ from m_Mass after SetDensity, which changes the actor alone.
float Rigidbody::GetMass() const
{
    return m_Actor != nullptr ? m_Actor->getMass() : m_Mass;
}

void Rigidbody::SetMass(float mass)
{
    m_Mass = ClampMass(mass);
    if (m_Actor == nullptr)
        return;
    // An implicit tensor is recomputed, so inertia follows the mass, and the vehicle is updated on
    // that path too. An explicit tensor stays, which leaves the vehicle to be told here.
    if (m_ImplicitTensor)
        UpdateMassDistribution();
    else
    {
        m_Actor->setMass(m_Mass);
        UpdateVehicleMass();
    }
}

// The kit derives the mass from density and shapes. m_Mass is not touched, so the next
// UpdateMassDistribution returns to the stored mass.
void Rigidbody::SetDensity(float density)
{
    if (m_Actor != nullptr && std::isfinite(density))
    {
        m_Actor->updateMassAndInertia(density, nullptr, false);
        UpdateVehicleMass();
    }
}

float Rigidbody::GetDrag() const
{
    return m_Actor != nullptr ? m_Actor->getLinearDamping() : m_Drag;
}

void Rigidbody::SetDrag(float drag)
{
    m_Drag = drag;
    if (m_Actor != nullptr)
        m_Actor->setLinearDamping(drag);
}

float Rigidbody::GetAngularDrag() const
{
    return m_Actor != nullptr ? m_Actor->getAngularDamping() : m_AngularDrag;
}

void Rigidbody::SetAngularDrag(float drag)
{
    m_AngularDrag = drag;
    if (m_Actor != nullptr)
        m_Actor->setAngularDamping(drag);
}

bool Rigidbody::GetUseGravity() const
{
    return m_Actor != nullptr ? (m_Actor->getActorFlags() & PhysicsKit::kActorDisableGravity) == 0 : m_UseGravity;
}

void Rigidbody::SetUseGravity(bool value)
{
    if (m_Actor != nullptr)
    {
        // A sleeping body would otherwise stay hanging where it is after gravity is turned on.
        if (value)
            WakeUp();
        const uint32_t flags = m_Actor->getActorFlags() & ~uint32_t(PhysicsKit::kActorDisableGravity);
        m_Actor->setActorFlags(value ? flags : flags | PhysicsKit::kActorDisableGravity);
    }
    m_UseGravity = value;
}

// Position bits are kept in both directions.
void Rigidbody::SetFreezeRotation(bool value)
{
    SetConstraints(value ? (m_Constraints | kFreezeRotation) : (m_Constraints & ~int(kFreezeRotation)));
}

void Rigidbody::SetConstraints(int value)
{
    if (value == m_Constraints)
        return;
    // Wakes the body just when a bit is removed, since it may now have to move: going from bits
    // 0110 to 0100 wakes it, going from 0100 to 0110 does not.
    if ((m_Constraints & ~value) != 0)
        WakeUp();
    m_Constraints = value;
    UpdateMassDistribution();
}

// Compares with the applied mode, not the requested one; PushSettings depends on this to force a
// reapply. Attached colliders are recreated so that they pick up the new mode.
void Rigidbody::SetCollisionDetectionMode(int mode)
{
    if (mode == m_AppliedCollisionDetection)
        return;
    m_CollisionDetection = m_AppliedCollisionDetection = mode;
    if (m_Actor == nullptr)
        return;
    std::vector<PhysicsKit::Shape*> shapes;
    GatherShapes(shapes);
    for (PhysicsKit::Shape* shape : shapes)
        if (Collider* collider = static_cast<Collider*>(shape->userData))
            collider->Recreate();
}

void Rigidbody::SetDetectCollisions(bool value)
{
    if (value == m_AppliedDetectCollisions)
        return;
    m_DetectCollisions = m_AppliedDetectCollisions = value;
    if (m_Actor == nullptr)
        return;
    std::vector<PhysicsKit::Shape*> shapes;
    GatherShapes(shapes);
    for (PhysicsKit::Shape* shape : shapes)
        if (Collider* collider = static_cast<Collider*>(shape->userData))
            collider->Recreate();
}

Vector3f Rigidbody::GetCenterOfMass() const
{
    return m_Actor != nullptr ? FromKitVec(m_Actor->getCMassLocalPose().p) : Vector3f(0, 0, 0);
}

// The centre lives on the actor alone, so the call has no effect without one. It is written first
// and marked explicit next, because UpdateMassDistribution reads it from the actor and would
// replace it if it still counted as implicit.
void Rigidbody::SetCenterOfMass(const Vector3f& center)
{
    if (m_Actor == nullptr || !IsFinite(center))
        return;
    PhysicsKit::Pose pose = m_Actor->getCMassLocalPose();
    pose.p = ToKitVec(center);
    m_Actor->setCMassLocalPose(pose);
    m_ImplicitCenterOfMass = false;
    UpdateMassDistribution();
}

Vector3f Rigidbody::GetWorldCenterOfMass() const
{
    if (m_Actor == nullptr)
        return Vector3f(0, 0, 0);
    const PhysicsKit::Pose pose = m_Actor->getGlobalPose();
    return FromKitVec(pose.p) + RotateVectorByQuat(FromKitQuat(pose.q), GetCenterOfMass());
}

Vector3f Rigidbody::GetInertiaTensor() const
{
    return m_Actor != nullptr ? FromKitVec(m_Actor->getMassSpaceInertiaTensor()) : Vector3f(1, 1, 1);
}

// Makes the tensor explicit, so later mass changes keep it until ResetInertiaTensor.
void Rigidbody::SetInertiaTensor(const Vector3f& tensor)
{
    m_ImplicitTensor = false;
    if (m_Actor == nullptr)
        return;
    if (TensorUsable(tensor) && IsFinite(tensor))
        m_Actor->setMassSpaceInertiaTensor(ToKitVec(tensor));
    else
        ErrorStringObject(kInertiaMessage, GetInstanceID());
}

Quaternionf Rigidbody::GetInertiaTensorRotation() const
{
    return m_Actor != nullptr ? FromKitQuat(m_Actor->getCMassLocalPose().q) : Quaternionf::identity();
}

// Sets the directions of the axes along which the tensor is measured. It shares the explicit flag
// with the tensor itself.
void Rigidbody::SetInertiaTensorRotation(const Quaternionf& q)
{
    m_ImplicitTensor = false;
    if (m_Actor == nullptr || !CheckUnitRotation(q, GetInstanceID()))
        return;
    PhysicsKit::Pose pose = m_Actor->getCMassLocalPose();
    pose.q = ToKitQuat(q);
    m_Actor->setCMassLocalPose(pose);
}

void Rigidbody::ResetCenterOfMass()
{
    m_ImplicitCenterOfMass = true;
    UpdateMassDistribution();
}

void Rigidbody::ResetInertiaTensor()
{
    m_ImplicitTensor = true;
    UpdateMassDistribution();
}

void Rigidbody::SetInterpolation(int mode)
{
    m_Interpolate = uint8_t(mode);
    UpdateInterpolation();
}

bool Rigidbody::IsSleeping() const
{
    return m_Actor != nullptr && m_Actor->isSleeping();
}

void Rigidbody::Sleep()
{
    if (m_Actor != nullptr)
        m_Actor->putToSleep();
}

float Rigidbody::GetMaxDepenetrationVelocity() const
{
    return m_Actor != nullptr ? m_Actor->getMaxDepenetrationVelocity() : 0.0f;
}

void Rigidbody::SetMaxDepenetrationVelocity(float value)
{
    if (m_Actor != nullptr)
        m_Actor->setMaxDepenetrationVelocity(value);
}

int Rigidbody::GetSolverIterationCount() const
{
    uint32_t position = 0, velocity = 0;
    if (m_Actor != nullptr)
        m_Actor->getSolverIterationCounts(position, velocity);
    return int(position);
}

// Values outside the range are clamped: 0 becomes 1 and 300 becomes 255. Velocity iterations stay
// at 1.
void Rigidbody::SetSolverIterationCount(int value)
{
    // The kit takes 1 to 255 iterations.
    if (m_Actor != nullptr)
        m_Actor->setSolverIterationCounts(uint32_t(value < 1 ? 1 : value > 255 ? 255 : value), 1);
}

float Rigidbody::GetSleepThreshold() const
{
    return m_Actor != nullptr ? m_Actor->getSleepThreshold() : 0.0f;
}

void Rigidbody::SetSleepThreshold(float value)
{
    if (m_Actor != nullptr)
        m_Actor->setSleepThreshold(value);
}

float Rigidbody::GetMaxAngularVelocity() const
{
    return m_Actor != nullptr ? m_Actor->getMaxAngularVelocity() : 0.0f;
}

void Rigidbody::SetMaxAngularVelocity(float value)
{
    if (m_Actor != nullptr)
        m_Actor->setMaxAngularVelocity(value);
}

void Rigidbody::SetTransformPose(const Vector3f& position, const Quaternionf& rotation, bool notify)
{
    Transform& transform = GetOwnTransform();
    if (notify)
        transform.SetPositionAndRotation(position, rotation);
    else
        transform.SetPositionAndRotationWithoutNotification(position, rotation);
}

// Nothing is sent unless the object's message mask has the tested bit. The message carries the
// address of a local copy, so a receiver must not keep the pointer after the call.
void Rigidbody::SendVelocityChange(const Vector3f& velocity)
{
    if (GetGameObjectPtr() == nullptr || (GetGameObject().GetSupportedMessages() & 32) == 0)
        return;
    Vector3f value = velocity;
    MessageData data;
    data.SetData(&value, kMessageParameterVelocityChange);
    GetGameObject().SendMessageAny(kDidVelocityChange, data);
}

// --- Forces and motion ----------------------------------------------------------

Vector3f Rigidbody::GetVelocity() const
{
    return m_Actor != nullptr ? FromKitVec(m_Actor->getLinearVelocity()) : Vector3f(0, 0, 0);
}

// Non-finite input is ignored, and frozen world axes are set to zero before the value reaches the
// actor.
void Rigidbody::SetVelocity(const Vector3f& v)
{
    if (m_Actor != nullptr && IsFinite(v))
        m_Actor->setLinearVelocity(ToKitVec(WithoutFrozen(v, m_Constraints, kFreezePositionX)), true);
}

Vector3f Rigidbody::GetAngularVelocity() const
{
    return m_Actor != nullptr ? FromKitVec(m_Actor->getAngularVelocity()) : Vector3f(0, 0, 0);
}

void Rigidbody::SetAngularVelocity(const Vector3f& v)
{
    if (m_Actor != nullptr && IsFinite(v))
        m_Actor->setAngularVelocity(ToKitVec(WithoutFrozen(v, m_Constraints, kFreezeRotationX)), true);
}

Vector3f Rigidbody::GetPosition() const
{
    return m_Actor != nullptr ? FromKitVec(m_Actor->getGlobalPose().p) : Vector3f(0, 0, 0);
}

Quaternionf Rigidbody::GetRotation() const
{
    return m_Actor != nullptr ? FromKitQuat(m_Actor->getGlobalPose().q) : Quaternionf::identity();
}

// Teleports, unlike MovePosition: the pose changes at once and a dynamic body skips interpolation.
// A kinematic body also gets the target, so that the next step does not drag it back to an older
// one. Clearing the flag records that the pose no longer comes from the Transform.
void Rigidbody::SetPosition(const Vector3f& p)
{
    if (m_Actor == nullptr || !IsFinite(p))
        return;
    PhysicsKit::Pose pose = m_Actor->getGlobalPose();
    pose.p = ToKitVec(p);
    if (m_IsKinematic)
    {
        SetKinematicTargetPosition(p);
        m_BodyFlags &= ~uint32_t(kPoseFromTransform);
    }
    else
        SetInterpolationSkip();
    m_Actor->setGlobalPose(pose, true);
}

// As SetPosition, for the rotation; a quaternion that is not of unit length is reported and
// changes nothing.
void Rigidbody::SetRotation(const Quaternionf& q)
{
    if (m_Actor == nullptr || !CheckUnitRotation(q, GetInstanceID()))
        return;
    PhysicsKit::Pose pose = m_Actor->getGlobalPose();
    pose.q = ToKitQuat(q);
    if (m_IsKinematic)
    {
        SetKinematicTargetRotation(q);
        m_BodyFlags &= ~uint32_t(kPoseFromTransform);
    }
    else
        SetInterpolationSkip();
    m_Actor->setGlobalPose(pose, true);
}

// A kinematic body gets a target alone and travels there in the next step. A dynamic body changes
// its pose at once, but keeps interpolating, which is the difference from SetPosition.
void Rigidbody::MovePosition(const Vector3f& p)
{
    if (m_Actor == nullptr || !IsFinite(p))
        return;
    if (m_IsKinematic)
    {
        SetKinematicTargetPosition(p);
        m_BodyFlags &= ~uint32_t(kPoseFromTransform);
        return;
    }
    PhysicsKit::Pose pose = m_Actor->getGlobalPose();
    pose.p = ToKitVec(p);
    m_Actor->setGlobalPose(pose, true);
}

void Rigidbody::MoveRotation(const Quaternionf& q)
{
    if (m_Actor == nullptr || !CheckUnitRotation(q, GetInstanceID()))
        return;
    if (m_IsKinematic)
    {
        SetKinematicTargetRotation(q);
        m_BodyFlags &= ~uint32_t(kPoseFromTransform);
        return;
    }
    PhysicsKit::Pose pose = m_Actor->getGlobalPose();
    pose.q = ToKitQuat(q);
    m_Actor->setGlobalPose(pose, true);
}

// Common gate of the force and torque methods. True guarantees a non-null actor in the scene, so
// callers may dereference m_Actor right after it.
bool Rigidbody::ForceAllowed(const Vector3f& v) const
{
    if (!m_InScene || m_Actor == nullptr)
        return false;
    if (v.x == 0.0f && v.y == 0.0f && v.z == 0.0f)
        return false;
    // A vector that is no number would poison the body's whole state.
    if (!IsFinite(v))
        return false;
    return (m_Actor->getBodyFlags() & PhysicsKit::kBodyKinematic) == 0;
}

void Rigidbody::ConvertForce(Vector3f&, int mode, PhysicsKit::ForceMode& kitMode) const
{
    // Acceleration and velocity change go to the kit's own mass-free modes:
    // multiplying by m_Mass would use a stale mass after SetDensity.
    kitMode = ToKitForceMode(mode);
}

void Rigidbody::AddForce(const Vector3f& force, int mode)
{
    if (!ForceAllowed(force))
        return;
    Vector3f f = force;
    PhysicsKit::ForceMode kitMode;
    ConvertForce(f, mode, kitMode);
    m_Actor->addForce(ToKitVec(f), kitMode, true);
}

void Rigidbody::AddForceAtPosition(const Vector3f& force, const Vector3f& position, int mode)
{
    // ForceAllowed sees just the force, so the position needs its own test.
    if (!ForceAllowed(force) || !IsFinite(position))
        return;
    Vector3f f = force;
    PhysicsKit::ForceMode kitMode;
    ConvertForce(f, mode, kitMode);
    // The kit's force at a point: the force at the centre of mass and the
    // torque of its lever arm, in the same mode.
    const Vector3f arm = position - GetWorldCenterOfMass();
    m_Actor->addForce(ToKitVec(f), kitMode, true);
    // An arm of (1, 0, 0) with a force of (0, 10, 0) gives a torque of (0, 0, 10). A force whose
    // line runs through the centre of mass gives none, and the second call is skipped.
    const Vector3f torque = Cross(arm, f);
    if (torque.x != 0.0f || torque.y != 0.0f || torque.z != 0.0f)
        m_Actor->addTorque(ToKitVec(torque), kitMode, true);
}

void Rigidbody::AddRelativeForce(const Vector3f& force, int mode)
{
    if (!ForceAllowed(force))
        return;
    // Turns the force from the body's space into world space, which addForce is given throughout.
    Vector3f f = RotateVectorByQuat(FromKitQuat(m_Actor->getGlobalPose().q), force);
    PhysicsKit::ForceMode kitMode;
    ConvertForce(f, mode, kitMode);
    m_Actor->addForce(ToKitVec(f), kitMode, true);
}

void Rigidbody::AddTorque(const Vector3f& torque, int mode)
{
    if (!ForceAllowed(torque))
        return;
    m_Actor->addTorque(ToKitVec(torque), ToKitForceMode(mode), true);
}

void Rigidbody::AddRelativeTorque(const Vector3f& torque, int mode)
{
    // Tested here as well as in AddTorque, because the next line already uses the actor.
    if (!ForceAllowed(torque))
        return;
    AddTorque(RotateVectorByQuat(FromKitQuat(m_Actor->getGlobalPose().q), torque), mode);
}

// Works on the world boxes of the shapes, triggers included, not on their exact surfaces. Without
// shapes the centre of mass stands in for the body. A point inside a box is its own closest point,
// at distance 0.
Vector3f Rigidbody::ClosestPointOnBounds(const Vector3f& point, float& squaredDistance) const
{
    std::vector<PhysicsKit::Shape*> shapes;
    GatherShapes(shapes);
    if (shapes.empty())
    {
        const Vector3f center = GetWorldCenterOfMass();
        squaredDistance = SqrMagnitude(center - point);
        return center;
    }
    squaredDistance = std::numeric_limits<float>::infinity();
    Vector3f best = point;
    for (PhysicsKit::Shape* shape : shapes)
    {
        const AABB box = Collider::GetShapeWorldBounds(*shape);
        Vector3f closest;
        // Clamps each axis to the box. For a box centred at 0 with extent 1, the point (3, 0.5, 0)
        // gives (1, 0.5, 0) and a squared distance of 4.
        for (int i = 0; i < 3; ++i)
            closest[i] = std::min(box.GetCenter()[i] + box.GetExtent()[i],
                                  std::max(box.GetCenter()[i] - box.GetExtent()[i], point[i]));
        const float d = SqrMagnitude(closest - point);
        if (d < squaredDistance)
        {
            squaredDistance = d;
            best = closest;
        }
    }
    return best;
}

void Rigidbody::AddExplosionForce(float force, const Vector3f& position, float radius, float upwardsModifier, int mode)
{
    if (!m_InScene || m_Actor == nullptr)
        return;
    // The push comes from a point lowered by upwardsModifier, which lifts the body; the falloff
    // below still uses the real position.
    const Vector3f e = position - Vector3f(0, upwardsModifier, 0);
    float d = 0.0f;
    Vector3f c = ClosestPointOnBounds(position, d);
    // Finds the contact point again for the lowered origin. Its distance is dropped on purpose, so
    // that the modifier does not change the strength.
    if (upwardsModifier != 0.0f)
    {
        float unused = 0.0f;
        c = ClosestPointOnBounds(e, unused);
    }
    float f = 1.0f;
    // Falls off linearly: with radius 10 and distance 4 the factor is 0.6, so a force of 100
    // arrives as 60. At or beyond the radius it is 0 and AddForceAtPosition rejects the force. A
    // radius close to zero means no falloff at all.
    if (radius > 1e-5f)
        f = 1.0f - std::min(1.0f, std::max(0.0f, std::sqrt(d) / radius));
    Vector3f u = c - e;
    const float length = Magnitude(u);
    if (length > 1e-5f)
        u = u / length;
    else
    {
        // The origin lies within the bounds, so the contact point gives no direction. The centre
        // of mass is tried instead, and straight up if that coincides too; the negated test also
        // catches NaN.
        u = GetWorldCenterOfMass() - e;
        if (!(Magnitude(u) > 1e-5f))
            u = Vector3f(0, 1, 0);
    }
    AddForceAtPosition(u * (force * f), c, mode);
}

Vector3f Rigidbody::GetPointVelocity(const Vector3f& worldPoint) const
{
    if (m_Actor == nullptr)
        return Vector3f(0, 0, 0);
    const Vector3f v = FromKitVec(m_Actor->getLinearVelocity());
    const Vector3f w = FromKitVec(m_Actor->getAngularVelocity());
    // Linear velocity plus the turning part about the centre of mass: a spin of (0, 0, 2) at an
    // offset of (3, 0, 0) adds (0, 6, 0).
    return v + Cross(w, worldPoint - GetWorldCenterOfMass());
}

Vector3f Rigidbody::GetRelativePointVelocity(const Vector3f& relativePoint) const
{
    if (m_Actor == nullptr)
        return Vector3f(0, 0, 0);
    // The offset is in the body's space: it turns with the body.
    const PhysicsKit::Pose pose = m_Actor->getGlobalPose();
    return GetPointVelocity(FromKitVec(pose.p) + RotateVectorByQuat(FromKitQuat(pose.q), relativePoint));
}

// Layers are bit positions from 0 to 31. A layer outside that range cannot index the matrix and
// gets a fixed mask with all bits set but bit 2. Without a manager no layer is filtered out.
uint32_t Rigidbody::QueryLayerMask() const
{
    const int layer = GetGameObjectPtr() != nullptr ? GetGameObject().GetLayer() : 0;
    const PhysicsManager* manager = GetPhysicsManagerPtr();
    if (layer < 0 || layer > 31)
        return uint32_t(-5);
    return manager != nullptr ? manager->GetLayerCollisionMatrix()[layer] : ~0u;
}

bool Rigidbody::SweepTest(const Vector3f& direction, float distance, int qti, RaycastHit& hit) const
{
    return GetPhysicsQuery().SweepTest(m_Actor, direction, distance, hit, QueryLayerMask(), qti);
}

// The hits are passed on by reference from the query object; the body keeps no copy.
const std::vector<RaycastHit>& Rigidbody::SweepTestAll(const Vector3f& direction, float distance, int qti) const
{
    return GetPhysicsQuery().SweepTestAll(m_Actor, direction, distance, QueryLayerMask(), qti);
}
