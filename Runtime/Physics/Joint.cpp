/*
 * Keeps a joint component and its kit joint in agreement. The setters store a value first and pass
 * it on when a kit joint exists, so values set while inactive wait in the fields until
 * FinalizeCreate applies them. FinalizeCreate also makes sure the bodies have actors, puts them in
 * the right slots and has UpdateFrames derive both local frames from the transforms. ReleaseJoint
 * undoes this on deactivation and clean-up and marks the frames for recomputing. A locked set of
 * live joints lets a break report test a user data pointer before it is used.
 */
#include "Runtime/Physics/Joint.h"

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Math/AABB.h"
#include "Runtime/Core/Math/Matrix3x3f.h"
#include "Runtime/Core/Math/Rotations.h"
#include "Runtime/Core/Math/VectorInterpolation.h"
#include "Runtime/Meshes/RendererBounds.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Physics/Collider.h"
#include "Runtime/Physics/Contacts.h"
#include "Runtime/Physics/PhysicsModule.h"
#include "Runtime/Physics/Rigidbody.h"

#include <algorithm>
#include <mutex>
#include <unordered_set>

namespace
{
const char kSelfConnectionMessage[] = "It is illegal for a joint to connect a rigid body to itself.";

// Joints are made on the loading thread too; the break report asks on the
// main thread.
std::mutex gLiveJointsLock;
// Built on first use. The set has no locking of its own, so callers must hold gLiveJointsLock for
// as long as they touch it or an iterator into it.
std::unordered_set<const Joint*>& LiveJoints()
{
    static std::unordered_set<const Joint*> joints;
    return joints;
}

// Installed as the break force callback. It reports the linear force, leaving the torque out even
// if torque broke the joint; an object that is no Joint gives 0.
float BreakForceOf(Object& object)
{
    Vector3f linear, angular;
    if (object.IsDerivedFrom(ClassID(Joint)))
        static_cast<Joint&>(object).GetCurrentForces(linear, angular);
    return Magnitude(linear);
}

// x and y must be unit length and perpendicular; the third column completes a right-handed frame.
// For x = (1, 0, 0) and y = (0, 1, 0) it is (0, 0, 1), the identity rotation. The final division
// takes out rounding. Bad input can still give a quaternion that is no number, which UpdateFrames
// filters with FinitePose.
Quaternionf FrameRotation(const Vector3f& x, const Vector3f& y)
{
    Matrix3x3f m;
    m.SetColumn(0, x);
    m.SetColumn(1, y);
    m.SetColumn(2, Cross(x, y));
    Quaternionf q;
    MatrixToQuaternion(m, q);
    return q / Magnitude(q);
}

bool FinitePose(const PhysicsKit::Pose& p)
{
    return std::isfinite(p.p.x) && std::isfinite(p.p.y) && std::isfinite(p.p.z) && std::isfinite(p.q.x) &&
           std::isfinite(p.q.y) && std::isfinite(p.q.z) && std::isfinite(p.q.w);
}

Vector3f FiniteOr(const Vector3f& v, const Vector3f& fallback)
{
    return IsFinite(v) ? v : fallback;
}
} // namespace

// Infinite limits mean the joint does not break by default. m_NeedsFrameUpdate starts true because
// a kit joint is made with identity frames.
Joint::Joint(MemLabelIdentifier label, ObjectCreationMode mode)
    : Quelt::Component(label, mode), m_Anchor(0, 0, 0), m_Axis(1, 0, 0), m_AutoConfigureConnectedAnchor(true),
      m_ConnectedAnchor(0, 0, 0), m_BreakForce(std::numeric_limits<float>::infinity()),
      m_BreakTorque(std::numeric_limits<float>::infinity()), m_EnableCollision(false), m_EnablePreprocessing(true),
      m_Joint(nullptr), m_NeedsFrameUpdate(true)
{
    std::lock_guard<std::mutex> lock(gLiveJointsLock);
    LiveJoints().insert(this);
}

Joint::~Joint()
{
    // From here on FromKitUserData no longer finds this joint. The kit joint is not released here,
    // so ReleaseJoint must have run before, as MainThreadCleanup does.
    std::lock_guard<std::mutex> lock(gLiveJointsLock);
    LiveJoints().erase(this);
}

void Joint::InitializeClass()
{
    SetJointBreakForceFunction(&BreakForceOf);
}

void Joint::CleanupClass()
{
    SetJointBreakForceFunction(nullptr);
}

// Compares the address without following it, so a pointer to a destroyed joint gives null. The
// value must be the Joint pointer that FinalizeCreate stored. The lock ends with the lookup and
// does not keep the joint alive for the caller.
Joint* Joint::FromKitUserData(void* userData)
{
    std::lock_guard<std::mutex> lock(gLiveJointsLock);
    const auto it = LiveJoints().find(static_cast<const Joint*>(userData));
    return it != LiveJoints().end() ? const_cast<Joint*>(*it) : nullptr;
}

bool Joint::IsActiveJoint() const
{
    return GetGameObjectPtr() != nullptr && GetGameObject().IsActive();
}

Rigidbody* Joint::OwnBody() const
{
    return GetGameObjectPtr() != nullptr ? GetGameObject().QueryComponentExactType<Rigidbody>() : nullptr;
}

Rigidbody* Joint::ResolveBody(const PPtr<Rigidbody>& body)
{
    // A reference is not checked for its class when it resolves.
    Object* object = Object::IDToPointer(body.GetInstanceID());
    return object != nullptr && object->IsDerivedFrom(ClassID(Rigidbody)) ? static_cast<Rigidbody*>(object) : nullptr;
}

Rigidbody* Joint::ConnectedBody() const
{
    return ResolveBody(m_ConnectedBody);
}

// Null means the world. FinalizeCreate picks the connected actor by the same conditions; if the
// two differed, the second frame would be written in the wrong space.
Transform* Joint::ConnectedTransform() const
{
    // A connected body whose game object is inactive is not attached (the
    // joint holds to the world), so its frame is the world's too.
    Rigidbody* body = ConnectedBody();
    if (body == nullptr || body->GetGameObjectPtr() == nullptr || !body->GetGameObject().IsActive())
        return nullptr;
    return body->GetGameObject().QueryComponentTransform<Transform>();
}

PhysicsKit::Actor* Joint::OwnActor() const
{
    Rigidbody* body = OwnBody();
    return body != nullptr ? body->GetActor() : nullptr;
}

// Unlike ConnectedTransform, this does not ask whether the game object is active. FinalizeCreate
// clears the slot afterwards if it is not.
PhysicsKit::Actor* Joint::ConnectedActor() const
{
    Rigidbody* body = ConnectedBody();
    return body != nullptr ? body->GetActor() : nullptr;
}

PhysicsKit::KitJoint* Joint::CreateKitJoint(PhysicsKit::JointType type)
{
    PhysicsKit::Physics* physics = GetPhysicsSDK();
    // The component requirement keeps a body beside every joint; data that
    // breaks it gets no kit joint rather than a joint on nothing.
    if (physics == nullptr || OwnBody() == nullptr)
        return nullptr;
    // The own actor goes into slot 0, and either actor may still be null if its body has none yet.
    // FinalizeCreate creates the bodies, corrects the slots and replaces the identity poses.
    return physics->createJoint(type, OwnActor(), PhysicsKit::Pose(), ConnectedActor(), PhysicsKit::Pose());
}

void Joint::WakeBothActors() const
{
    if (m_Joint == nullptr)
        return;
    PhysicsKit::Actor* a0 = nullptr;
    PhysicsKit::Actor* a1 = nullptr;
    // Asks the kit joint for its actors, so the ones it really holds are woken, whatever the
    // component's reference says by now.
    m_Joint->getActors(a0, a1);
    Rigidbody::WakeUpKitActor(a0);
    Rigidbody::WakeUpKitActor(a1);
}

void Joint::Reset()
{
    Super::Reset();
    AABB bounds;
    // Puts the anchor at the top of the object's local bounds: a centre at y = 0.5 with an extent
    // of 0.5 gives (0, 1, 0). Without bounds it is the origin.
    if (GetGameObjectPtr() != nullptr && CalculateLocalAABB(GetGameObject(), bounds))
        m_Anchor = Vector3f(0, bounds.GetCenter().y + bounds.GetExtent().y, 0);
    else
        m_Anchor = Vector3f(0, 0, 0);
    m_ConnectedAnchor = Vector3f(0, 0, 0);
    m_AutoConfigureConnectedAnchor = true;
    m_Axis = Vector3f(1, 0, 0);
}

void Joint::CheckConsistency()
{
    Super::CheckConsistency();
    // A stored connection to the own body, or to an object that is no body.
    Rigidbody* connected = ConnectedBody();
    // An ID that resolves to no object at all is kept, since the body may not be there yet.
    if ((connected != nullptr && connected == OwnBody()) ||
        (connected == nullptr && Object::IDToPointer(m_ConnectedBody.GetInstanceID()) != nullptr))
        m_ConnectedBody = PPtr<Rigidbody>();
    // Stored frames that are no numbers would reach the kit's frames.
    m_Anchor = FiniteOr(m_Anchor, Vector3f(0, 0, 0));
    m_ConnectedAnchor = FiniteOr(m_ConnectedAnchor, Vector3f(0, 0, 0));
    m_Axis = FiniteOr(m_Axis, Vector3f(1, 0, 0));
}

void Joint::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    // This can run again while a kit joint exists, so Create must cope with one already made.
    if (IsActiveJoint())
        Create();
    else
        ReleaseJoint();
}

void Joint::Deactivate(Quelt::DeactivateOperation operation)
{
    // Comes before the base class because ReleaseJoint still looks up the own body through the
    // game object.
    ReleaseJoint();
    Super::Deactivate(operation);
}

void Joint::MainThreadCleanup()
{
    ReleaseJoint();
    Super::MainThreadCleanup();
}

void Joint::ReleaseJoint()
{
    if (m_Joint == nullptr)
        return;
    m_Joint->release();
    m_Joint = nullptr;
    // The next kit joint starts with identity frames, so they must be computed even if its actors
    // turn out the same.
    m_NeedsFrameUpdate = true;
    // A sleeping body would otherwise stay where the joint held it, for instance hanging in the
    // air.
    if (Rigidbody* connected = ConnectedBody())
        connected->WakeUp();
    if (Rigidbody* own = OwnBody())
        own->WakeUp();
}

void Joint::SetConnectedBody(PPtr<Rigidbody> body)
{
    if (body.GetInstanceID() != m_ConnectedBody.GetInstanceID())
    {
        // An own body is refused with an error and the old connection stays. An ID that does not
        // resolve yet is accepted.
        Rigidbody* resolved = ResolveBody(body);
        if (resolved != nullptr && resolved == OwnBody())
            ErrorString(kSelfConnectionMessage);
        else
            m_ConnectedBody = body;
    }
    // Runs for an unchanged or refused body too, so the kit joint is brought up to date in each
    // case.
    if (IsActiveJoint())
        Create();
}

void Joint::SetAxis(const Vector3f& axis)
{
    m_Axis = axis;
    FramesChanged(kFrameAxes);
}

void Joint::SetAnchor(const Vector3f& anchor)
{
    m_Anchor = anchor;
    FramesChanged(kFrameAnchors);
}

void Joint::SetConnectedAnchor(const Vector3f& anchor)
{
    // With automatic configuration on and a live kit joint, UpdateFrames overwrites this value at
    // once.
    m_ConnectedAnchor = anchor;
    FramesChanged(kFrameAnchors);
}

void Joint::SetAutoConfigureConnectedAnchor(bool value)
{
    // Switching on recomputes the connected anchor; switching off keeps the last computed value as
    // the starting point.
    m_AutoConfigureConnectedAnchor = value;
    FramesChanged(kFrameAxes | kFrameAnchors);
}

void Joint::SetEnableCollision(bool value)
{
    m_EnableCollision = value;
    if (m_Joint != nullptr)
        m_Joint->setConstraintFlag(PhysicsKit::kConstraintCollisionEnabled, value);
}

void Joint::FramesChanged(int flags)
{
    // Without a kit joint nothing is lost: m_NeedsFrameUpdate is then set and FinalizeCreate reads
    // the stored fields.
    if (IsActiveJoint() && m_Joint != nullptr)
        UpdateFrames(flags);
}

void Joint::SetBreakForce(float force)
{
    m_BreakForce = force;
    // The kit takes both limits in one call, so the unchanged torque has to go along.
    if (m_Joint != nullptr)
        m_Joint->setBreakForce(KitBreakValue(m_BreakForce), KitBreakValue(m_BreakTorque));
}

void Joint::SetBreakTorque(float torque)
{
    m_BreakTorque = torque;
    if (m_Joint != nullptr)
        m_Joint->setBreakForce(KitBreakValue(m_BreakForce), KitBreakValue(m_BreakTorque));
}

void Joint::SetEnablePreprocessing(bool enable)
{
    m_EnablePreprocessing = enable;
    if (m_Joint == nullptr)
        return;
    // The kit's flag is the opposite of the setting, and the response threshold changes together
    // with it.
    m_Joint->setConstraintFlag(PhysicsKit::kConstraintDisablePreprocessing, !enable);
    m_Joint->setMinResponseThreshold(enable ? 0.0f : 1e-8f);
}

void Joint::GetCurrentForces(Vector3f& linear, Vector3f& angular) const
{
    linear = angular = Vector3f(0, 0, 0);
    if (m_Joint == nullptr)
        return;
    PhysicsKit::Vec3 l, a;
    m_Joint->getForce(l, a);
    linear = FromKitVec(l);
    angular = FromKitVec(a);
}

// Applies all stored settings to a new or kept kit joint. With swapBodies the own body takes slot
// 1 and the connected one slot 0. The first call for a kit joint returns true; a repeat with the
// same actors returns false.
bool Joint::FinalizeCreate(bool swapBodies)
{
    if (m_Joint == nullptr)
        return false;
    m_Joint->setBreakForce(KitBreakValue(m_BreakForce), KitBreakValue(m_BreakTorque));
    m_Joint->userData = this;
    SetEnablePreprocessing(m_EnablePreprocessing);
    m_Joint->setConstraintFlag(PhysicsKit::kConstraintCollisionEnabled, m_EnableCollision);
    m_Joint->setConstraintFlag(PhysicsKit::kConstraintVisualization, false);
    Rigidbody* own = OwnBody();
    if (own != nullptr)
    {
        // The actor has to exist before GetActor is read, and its pose has to match the transform
        // from which the frames are computed.
        own->Create(true);
        own->SyncPoseFromTransform();
    }
    PhysicsKit::Actor* pair[2] = {nullptr, nullptr};
    m_Joint->getActors(pair[0], pair[1]);
    const int ownSlot = swapBodies ? 1 : 0;
    const int otherSlot = 1 - ownSlot;
    bool changed = false;
    PhysicsKit::Actor* ownActor = own != nullptr ? own->GetActor() : nullptr;
    if (pair[ownSlot] != ownActor)
    {
        pair[ownSlot] = ownActor;
        changed = true;
    }
    Rigidbody* connected = ConnectedBody();
    if (connected != nullptr && connected->GetGameObjectPtr() != nullptr && connected->GetGameObject().IsActive())
    {
        connected->Create(true);
        connected->SyncPoseFromTransform();
        if (pair[otherSlot] != connected->GetActor())
        {
            pair[otherSlot] = connected->GetActor();
            changed = true;
        }
    }
    else if (pair[otherSlot] != nullptr)
    {
        pair[otherSlot] = nullptr;
        changed = true;
    }
    if (changed)
    {
        // Actors first, then frames, because the local poses are relative to the actors in the
        // slots.
        m_Joint->setActors(pair[0], pair[1]);
        UpdateFrames(kFrameAxes | kFrameAnchors);
    }
    const bool computed = changed || m_NeedsFrameUpdate;
    if (m_NeedsFrameUpdate)
    {
        // Changed actors have already had their frames computed above.
        if (!changed)
            UpdateFrames(kFrameAxes | kFrameAnchors);
        m_NeedsFrameUpdate = false;
    }
    return computed;
}

void Joint::CalculateGlobalFrame(Vector3f& anchor, Vector3f& axis, Vector3f& normal) const
{
    const Transform& transform = *GetGameObject().QueryComponentTransform<Transform>();
    Vector3f a = m_Axis;
    // An axis shorter than about 0.003 has no usable direction, so the x axis replaces it. The
    // stored m_Axis is left alone.
    if (SqrMagnitude(a) < 1e-5f)
        a = Vector3f(1, 0, 0);
    anchor = transform.TransformPoint(m_Anchor);
    // The normal is square to axis and anchor: axis (2, 0, 0) and anchor (0, 1, 0) give (0, 0, 2),
    // then (0, 0, 1) once normalized. An anchor at zero or along the axis gives a zero vector, and
    // OrthoNormalize has to find a perpendicular.
    Vector3f n = Cross(a, m_Anchor);
    OrthoNormalize(a, n);
    axis = transform.TransformDirection(a);
    normal = transform.TransformDirection(n);
}

void Joint::UpdateFrames(int flags)
{
    if (m_Joint == nullptr || GetGameObjectPtr() == nullptr)
        return;
    // Checked again here because the setters store whatever they are given.
    m_Anchor = FiniteOr(m_Anchor, Vector3f(0, 0, 0));
    m_ConnectedAnchor = FiniteOr(m_ConnectedAnchor, Vector3f(0, 0, 0));
    m_Axis = FiniteOr(m_Axis, Vector3f(1, 0, 0));
    const Transform& own = *GetGameObject().QueryComponentTransform<Transform>();
    const Transform* connected = ConnectedTransform();
    Vector3f a, x, y;
    CalculateGlobalFrame(a, x, y);
    // Takes the own anchor's present world position into the connected body's space, so both
    // anchors coincide now. With that body unrotated and unscaled at (5, 0, 0), a world anchor of
    // (6, 0, 0) becomes (1, 0, 0).
    if (m_AutoConfigureConnectedAnchor)
    {
        const Vector3f p = own.TransformPoint(m_Anchor);
        m_ConnectedAnchor = connected != nullptr ? connected->InverseTransformPoint(p) : p;
    }
    // Without a connected transform the stored anchor is itself a world position.
    const Vector3f b = connected != nullptr ? connected->TransformPoint(m_ConnectedAnchor) : m_ConnectedAnchor;

    // Starts from the kit's present pose so that the part whose flag is not set keeps its value.
    PhysicsKit::Pose pose0 = m_Joint->getLocalPose(PhysicsKit::kJointActor0);
    if (flags & kFrameAnchors)
        pose0.p = ToKitVec(own.InverseTransformDirection(a - own.GetPosition()));
    if (flags & kFrameAxes)
        pose0.q = ToKitQuat(FrameRotation(own.InverseTransformDirection(x), own.InverseTransformDirection(y)));
    // A frame that is no number (a degenerate transform) keeps the kit's.
    if (FinitePose(pose0))
        m_Joint->setLocalPose(PhysicsKit::kJointActor0, pose0);

    PhysicsKit::Pose pose1 = m_Joint->getLocalPose(PhysicsKit::kJointActor1);
    if (connected != nullptr)
    {
        // Kit poses carry no scale, so the world offset is only turned into the body's space, not
        // scaled back. Both frames use the same world x and y, so they line up at this moment.
        if (flags & kFrameAnchors)
            pose1.p = ToKitVec(connected->InverseTransformDirection(b - connected->GetPosition()));
        if (flags & kFrameAxes)
            pose1.q = ToKitQuat(
                FrameRotation(connected->InverseTransformDirection(x), connected->InverseTransformDirection(y)));
    }
    else
    {
        if (flags & kFrameAnchors)
            pose1.p = ToKitVec(b);
        if (flags & kFrameAxes)
            pose1.q = ToKitQuat(FrameRotation(x, y));
    }
    // Checked apart from the first pose, so one bad transform does not hold back the other side's
    // frame.
    if (FinitePose(pose1))
        m_Joint->setLocalPose(PhysicsKit::kJointActor1, pose1);
}
