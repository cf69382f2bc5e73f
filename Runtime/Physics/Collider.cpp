/*
 * Gives a collider component its shape in the physics kit and keeps that shape in step with the
 * component. FinishCreate attaches the shape either to the actor of the nearest usable Rigidbody
 * or to a static actor made for this collider alone, and Cleanup undoes whichever was done.
 * Everything in between hangs on m_Shape: while it is null the setters have no kit object to
 * update, and a later creation reads the stored fields. Layer, report code and kind bits travel to
 * the collision filter in the shape's filter data. The actor's userData tells the two cases apart,
 * being null for a static actor.
 */
#include "Runtime/Physics/Collider.h"
#include "Runtime/Physics/PhysicsQuery.h"

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Utilities/StringFormat.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/ObjectSerializeImplementation.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Physics/CollisionFiltering.h"
#include "Runtime/Physics/PhysicMaterial.h"
#include "Runtime/Physics/PhysicsManager.h"
#include "Runtime/Physics/PhysicsModule.h"
#include "Runtime/Physics/Rigidbody.h"
#include "Runtime/Physics/Vehicles.h"

#include <algorithm>
#include <limits>
#include <cmath>

QUELT_IMPLEMENT_OBJECT_SERIALIZE(Collider)

namespace
{
const char kCouldNotCreateActor[] =
    "Could not create actor. Maybe you are using too many colliders or rigidbodies in your scene?";
const char kNonFiniteMatrix[] =
    "Infinity or NaN floating point numbers appear when calculating the transform matrix for a Collider. ";

// How far a shape on a body may reach from the body's origin: Bullet drops a
// moving body whose box is wider than about 1e6 from the simulation, and the
// centre of mass and inertia of a far larger or farther shape overflow to
// NaN, which the body's pose takes at its next step.
constexpr float kMaximumBodyShapeReach = 1e5f;

// Gives the largest distance from the geometry's own origin to its surface. A box with half
// extents (3, 4, 0) reaches 5, a capsule with radius 0.5 and half height 1 reaches 1.5. Types
// without a case, such as meshes, give 0, so FinishCreate then judges them by their offset from
// the body alone.
float GeometryReach(const PhysicsKit::Geometry& g)
{
    switch (g.type)
    {
    case PhysicsKit::kGeometrySphere:
        return g.radius;
    case PhysicsKit::kGeometryCapsule:
        return g.radius + g.halfHeight;
    case PhysicsKit::kGeometryBox:
        return std::sqrt(g.halfExtents.x * g.halfExtents.x + g.halfExtents.y * g.halfExtents.y +
                         g.halfExtents.z * g.halfExtents.z);
    default:
        return 0.0f;
    }
}

// Bits of word2 in a shape's simulation filter data, put together in CreateShape. A shape on a
// dynamic actor with mode 2 carries 2 | 4 | 8 = 14, and 30 once contacts are switched off as well.
// Query filter data keeps word2 at 0.
constexpr uint32_t kKindStatic = 1;
constexpr uint32_t kKindDynamic = 2;
constexpr uint32_t kKindContinuous = 4;
constexpr uint32_t kKindContinuousDynamic = 8;
constexpr uint32_t kKindNoContacts = 16;

bool IsFinite(const Quaternionf& q)
{
    return std::isfinite(q.x) && std::isfinite(q.y) && std::isfinite(q.z) && std::isfinite(q.w);
}

// Takes untyped pointers because it is installed as a callback. Both must have started out as
// Collider pointers, since a cast back from void* makes no adjustment for another base or derived
// type.
bool ColliderIgnores(const void* collider1, const void* collider2)
{
    return static_cast<const Collider*>(collider1)->IsIgnoring(*static_cast<const Collider*>(collider2));
}
bool ColliderIsTrigger(const void* collider)
{
    return static_cast<const Collider*>(collider)->GetIsTrigger();
}

// Clamps the point to the box one axis at a time. For a box centred at the origin with extent 1,
// the point (3, 0.5, -2) gives (1, 0.5, -1) and a squared distance of 4 + 0 + 1 = 5. A point
// inside comes back unchanged with distance 0.
Vector3f ClosestPointOfBox(const AABB& box, const Vector3f& point, float& squaredDistance)
{
    Vector3f closest;
    for (int i = 0; i < 3; ++i)
    {
        const float lo = box.GetCenter()[i] - box.GetExtent()[i];
        const float hi = box.GetCenter()[i] + box.GetExtent()[i];
        closest[i] = std::min(hi, std::max(lo, point[i]));
    }
    squaredDistance = SqrMagnitude(closest - point);
    return closest;
}
} // namespace

uint32_t SupportedMessagesOf(const Quelt::GameObject* go)
{
    return go != nullptr ? go->GetSupportedMessages() : 0u;
}

// Picks a single code, so the order of the tests matters: an object that supports both stay and
// enter/exit messages gets the stay code.
uint32_t ReportCodeForMessages(uint32_t supportedMessages)
{
    if ((supportedMessages & kSupportsCollisionStay) != 0)
        return kReportStay;
    if ((supportedMessages & kSupportsCollisionEnterExit) != 0)
        return kReportEnterExit;
    return kReportNothing;
}

Collider::Collider(MemLabelIdentifier label, ObjectCreationMode mode)
    : Quelt::Component(label, mode), m_Shape(nullptr), m_IsTrigger(false), m_Enabled(true), m_ContactOffset(0.0f)
{
    // Without a manager the offset stays 0, which CreateShape replaces with 0.01 when it sets up
    // the shape.
    if (const PhysicsManager* manager = GetPhysicsManagerPtr())
        m_ContactOffset = manager->GetDefaultContactOffset();
}

Collider::~Collider() = default;

// Connects the class to object messages and to the two filter callbacks. The transform handler is
// registered with an int parameter because it reads the change flags through GetInt. CleanupClass
// has to clear the same two callbacks.
void Collider::InitializeClass()
{
    Quelt::GameObject::RegisterMessageHandler(ClassID(Collider), kLayerChanged, &Collider::OnLayerChanged, 0);
    Quelt::GameObject::RegisterMessageHandler(ClassID(Collider), kForceRecreateCollider, &Collider::OnForceRecreate, 0);
    Quelt::GameObject::RegisterMessageHandler(ClassID(Collider), kTransformChanged, &Collider::OnTransformChanged,
                                              kMessageParameterInt);
    SetColliderIgnoresFunction(&ColliderIgnores);
    SetColliderIsTriggerFunction(&ColliderIsTrigger);
}

void Collider::CleanupClass()
{
    SetColliderIgnoresFunction(nullptr);
    SetColliderIsTriggerFunction(nullptr);
}

void Collider::OnLayerChanged(Object* receiver, int, MessageData&)
{
    static_cast<Collider*>(receiver)->SetLayerFilterData();
}

void Collider::OnForceRecreate(Object* receiver, int, MessageData&)
{
    Collider& collider = *static_cast<Collider*>(receiver);
    if (collider.IsActive() && collider.m_Enabled)
        collider.Create(nullptr);
}

void Collider::OnTransformChanged(Object* receiver, int, MessageData& data)
{
    static_cast<Collider*>(receiver)->TransformChanged(data.GetInt());
}

Transform& Collider::GetOwnTransform() const
{
    return *GetGameObject().QueryComponentTransform<Transform>();
}

// Reads the body from the actor that holds the shape, so it tells where the shape is attached now,
// not where the hierarchy says it belongs. FindAttachedRigidbody answers the second question, and
// TransformChanged compares the two.
Rigidbody* Collider::GetRigidbody() const
{
    if (m_Shape == nullptr || m_Shape->getActor() == nullptr)
        return nullptr;
    return static_cast<Rigidbody*>(m_Shape->getActor()->userData);
}

// Looks on the collider's own object first and then up the parents, so the nearest body wins.
// Bodies on inactive objects are passed over, as is ignoredBody, which lets a caller have the
// collider attached as though that body were absent. Null means the collider gets a static actor.
Rigidbody* Collider::FindAttachedRigidbody(const Rigidbody* ignoredBody) const
{
    if (GetGameObjectPtr() == nullptr)
        return nullptr;
    auto usable = [ignoredBody](const Quelt::GameObject& go) -> Rigidbody*
    {
        Rigidbody* body = go.QueryComponentExactType<Rigidbody>();
        return body != nullptr && go.IsActive() && body != ignoredBody ? body : nullptr;
    };
    if (Rigidbody* body = usable(GetGameObject()))
        return body;
    const Transform* transform = GetGameObject().QueryComponentTransform<Transform>();
    for (const Transform* parent = transform != nullptr ? transform->GetParent() : nullptr; parent != nullptr;
         parent = parent->GetParent())
        if (Rigidbody* body = usable(parent->GetGameObject()))
            return body;
    return nullptr;
}

// Unlike CreateIfNeeded, this does not look at m_Shape, so Create is also called for a collider
// that already has a shape.
void Collider::CreateIfActive(const Rigidbody* ignoredBody)
{
    if (IsActive() && m_Enabled)
        Create(ignoredBody);
}

void Collider::CreateIfNeeded()
{
    if (m_Shape == nullptr && IsActive() && m_Enabled)
        Create(nullptr);
}

// Moves an existing shape to whatever body the hierarchy now gives. A collider without a shape is
// left alone, so this cannot bring a disabled or inactive one to life.
void Collider::Recreate()
{
    if (m_Shape == nullptr)
        return;
    Cleanup();
    Create(nullptr);
}

// The frame holds position and rotation without scale. Both the pose on a body and the pose of a
// static actor are worked out from it, so a change here reaches both.
ShapeFrame Collider::GetShapeWorldFrame(const Transform& transform) const
{
    ShapeFrame frame;
    transform.GetPositionAndRotation(frame.position, frame.rotation);
    return frame;
}

// Falls back to the default material when the reference is empty, names an object of another
// class, or has no kit material to give.
PhysicsKit::Material* Collider::ChooseKitMaterial() const
{
    // Through the reference: a material asset that is not loaded yet (a
    // scene's collider awakes before anything asks for its material) is read.
    Object* object = PPtrBase::Dereference(m_Material.GetInstanceID());
    if (object != nullptr && object->GetClassID() == ClassID(PhysicMaterial))
        if (PhysicsKit::Material* material = static_cast<PhysicMaterial*>(object)->GetKitMaterial())
            return material;
    return GetDefaultKitMaterial();
}

// Keeps just the visualization bit of the flags passed in and derives the rest from the collider's
// state. It reads the geometry and actor through m_Shape, so the shape must be stored and attached
// before the call, otherwise the test for meshes on moving bodies is skipped.
uint32_t Collider::ComputeShapeFlags(uint32_t flags) const
{
    flags &= PhysicsKit::kShapeVisualization;
    if (m_IsTrigger)
        return flags | PhysicsKit::kShapeSceneQuery | PhysicsKit::kShapeTrigger;
    const PhysicsKit::Actor* actor = m_Shape != nullptr ? m_Shape->getActor() : nullptr;
    const PhysicsKit::GeometryType type =
        m_Shape != nullptr ? m_Shape->getGeometry().type : PhysicsKit::kGeometrySphere;
    // A triangle mesh or height field on a dynamic, non-kinematic body stays visible to queries
    // but takes no part in simulation. The same shape on a kinematic or static actor gets both
    // flags.
    if ((type == PhysicsKit::kGeometryTriangleMesh || type == PhysicsKit::kGeometryHeightField) && actor != nullptr &&
        actor->getType() == PhysicsKit::kActorDynamic && (actor->getBodyFlags() & PhysicsKit::kBodyKinematic) == 0)
        return flags | PhysicsKit::kShapeSceneQuery;
    return flags | PhysicsKit::kShapeSimulation | PhysicsKit::kShapeSceneQuery;
}

// Builds the shape and places it on a body or on a static actor. Each failure returns before
// CreateShape, leaving m_Shape null. An earlier shape has to be gone by now, because CreateShape
// overwrites the pointer without releasing what it held.
void Collider::FinishCreate(const PhysicsKit::Geometry& geometry, const Rigidbody* ignoredBody)
{
    PhysicsKit::Physics* physics = GetPhysicsSDK();
    if (physics == nullptr)
        return;
    if (Rigidbody* body = FindAttachedRigidbody(ignoredBody))
    {
        // The shape needs an actor to attach to, so the body is asked to create one before it is
        // fetched.
        body->Create(true);
        PhysicsKit::Actor* actor = body->GetActor();
        if (actor == nullptr)
        {
            ErrorStringObject(kCouldNotCreateActor, GetInstanceID());
            return;
        }
        const int mode = body->GetCollisionDetectionMode();
        // setBodyFlags is given the whole set, so the current flags are read first and carried
        // over. Modes 1 and 2 turn continuous detection on, the others leave it cleared.
        uint32_t bodyFlags = actor->getBodyFlags() & ~uint32_t(PhysicsKit::kBodyCcd);
        if (mode == 1 || mode == 2)
            bodyFlags |= PhysicsKit::kBodyCcd;
        actor->setBodyFlags(bodyFlags);
        ShapeFrame local;
        const bool posed = CalculateLocalPose(body->GetGameObject().GetComponent<Transform>(), local);
        // Geometry reach plus distance from the body's origin is an upper bound for the farthest
        // point. A box reaching 5 at a distance of 99,996 gives 100,001 and is refused. When no
        // finite pose could be found, the geometry counts alone.
        const float reach = GeometryReach(geometry) + (posed ? Magnitude(local.position) : 0.0f);
        // Written as a negated comparison so that NaN, for which every ordered comparison is
        // false, is refused too.
        if (!(reach <= kMaximumBodyShapeReach))
        {
            ErrorStringObject(Format("%s '%s' reaches %g from its Rigidbody, past the %g a moving body can simulate; "
                                     "the collider makes no shape",
                                     GetClassName(), GetName(), double(reach), double(kMaximumBodyShapeReach))
                                  .c_str(),
                              GetInstanceID());
            return;
        }
        CreateShape(geometry, *actor, mode, !body->GetDetectCollisions());
        // The new shape takes its vehicle's tag at the next step.
        if (body->GetVehicle() != nullptr)
            MarkVehicleDirty(body->GetVehicleIndex());
        // Placed without waking the body, and before the inertia is worked out below, which
        // depends on where the shape sits.
        if (posed)
            SetLocalPose(local, false);
        // Passes the current mass back in, so the mass stays as it is while the inertia follows
        // the new shape. Triggers and other shapes without the simulation flag are left out, as
        // are kinematic bodies and bodies whose tensor is not implicit.
        if (body->GetImplicitTensor() && (m_Shape->getFlags() & PhysicsKit::kShapeSimulation) != 0 &&
            (actor->getBodyFlags() & PhysicsKit::kBodyKinematic) == 0)
            actor->setMassAndUpdateInertia(actor->getMass(), nullptr, false);
        return;
    }
    PhysicsKit::Actor* actor = physics->createRigidStatic(PhysicsKit::Pose());
    if (actor == nullptr)
    {
        ErrorStringObject(kCouldNotCreateActor, GetInstanceID());
        return;
    }
    // A null userData marks the actor as belonging to this collider. GetRigidbody then reports no
    // body, and Cleanup releases the actor together with the shape.
    actor->userData = nullptr;
    CreateShape(geometry, *actor, 0, false);
    // The actor was created at the default pose, so it is moved into place before the scene takes
    // it in.
    UpdateStaticPose();
    if (PhysicsKit::Scene* scene = GetPhysicsScene())
        scene->addActor(*actor);
    SupportedMessagesDidChange(int(SupportedMessagesOf(GetGameObjectPtr())));
}

// Creates the shape, stores it and fills in its filter data. The order counts: m_Shape is set and
// the shape attached before ComputeShapeFlags, which looks at both, and the final flags are
// applied once the filter data is in place.
void Collider::CreateShape(const PhysicsKit::Geometry& geometry, PhysicsKit::Actor& actor, int mode, bool noContacts)
{
    PhysicsKit::Material* material = ChooseKitMaterial();
    PhysicsKit::Shape* shape = GetPhysicsSDK()->createShape(
        geometry, &material, material != nullptr ? 1 : 0,
        PhysicsKit::kShapeSimulation | PhysicsKit::kShapeSceneQuery | PhysicsKit::kShapeVisualization);
    m_Shape = shape;
    shape->userData = this;
    actor.attachShape(*shape);
    const uint32_t flags = ComputeShapeFlags(shape->getFlags());

    // On a body, messages supported by the body's object count as well as those of the collider's
    // own object, so a handler on either one is enough to ask for reports.
    uint32_t messages = SupportedMessagesOf(GetGameObjectPtr());
    if (const Rigidbody* body = static_cast<const Rigidbody*>(actor.userData))
        messages |= SupportedMessagesOf(body->GetGameObjectPtr());
    const uint32_t layer = GetGameObjectPtr() != nullptr ? (GetGameObject().GetLayer() & 0xFF) : 0u;
    PhysicsKit::FilterData simulation;
    // The low 8 bits hold the layer and the report code starts at bit 8. Layer 9 with a report
    // code of 2 would give 0x209. SetLayerFilterData and SupportedMessagesDidChange each replace
    // one of the two parts and rely on this split.
    simulation.word0 = layer | (ReportCodeForMessages(messages) << 8);
    simulation = FilterDataWithCollider(simulation, this);
    simulation.word2 = (mode == 1   ? kKindContinuous
                        : mode == 2 ? kKindContinuous | kKindContinuousDynamic
                                    : 0u) |
                       (actor.getType() == PhysicsKit::kActorDynamic ? kKindDynamic : kKindStatic) |
                       (noContacts ? kKindNoContacts : 0u);
    shape->setSimulationFilterData(simulation);
    PhysicsKit::FilterData query = simulation;
    query.word2 = 0;
    shape->setQueryFilterData(query);
    shape->setFlags(flags);
    shape->setContactOffset(m_ContactOffset > 0.0f ? m_ContactOffset : 0.01f);
    SetNoContacts(noContacts);
}

// Expresses the collider's world frame relative to the body. With the body at (10, 0, 0) turned
// 180 degrees about y and the collider at (10, 0, 5), the difference (0, 0, 5) turns into a local
// position of (0, 0, -5). Distances stay in world units, as no scale is divided out. On a
// non-finite result it logs an error, returns false and leaves local untouched.
bool Collider::CalculateLocalPose(const Transform& bodyTransform, ShapeFrame& local) const
{
    Vector3f bodyPosition;
    Quaternionf bodyRotation;
    bodyTransform.GetPositionAndRotation(bodyPosition, bodyRotation);
    const ShapeFrame world = GetShapeWorldFrame(GetOwnTransform());
    // The conjugate equals the inverse just for a unit quaternion, so the body's rotation has to
    // be normalized.
    const Quaternionf inverse = Conjugate(bodyRotation);
    ShapeFrame result;
    result.position = RotateVectorByQuat(inverse, world.position - bodyPosition);
    result.rotation = inverse * world.rotation;
    if (!IsFinite(result.position) || !IsFinite(result.rotation))
    {
        const QueltStr text = QueltStr(kNonFiniteMatrix) + Quelt::GetHierarchyPathMessage(this);
        ErrorStringObject(text.c_str(), GetInstanceID());
        return false;
    }
    local = result;
    return true;
}

void Collider::SetLocalPose(const ShapeFrame& local, bool wake)
{
    if (m_Shape == nullptr)
        return;
    // A product of quaternions drifts from unit length through rounding, so the rotation is
    // normalized before it goes to the kit.
    m_Shape->setLocalPose(ToKitPose(local.position, Normalize(local.rotation)));
    if (!wake)
        return;
    PhysicsKit::Actor* actor = m_Shape->getActor();
    // Waking applies to a dynamic, non-kinematic actor that is already in a scene; for others the
    // new pose is set and nothing more.
    if (actor != nullptr && actor->getType() == PhysicsKit::kActorDynamic && actor->getScene() != nullptr &&
        (actor->getBodyFlags() & PhysicsKit::kBodyKinematic) == 0)
        actor->wakeUp();
}

void Collider::UpdateBodyMass()
{
    if (Rigidbody* body = GetRigidbody())
        body->UpdateMassDistribution();
}

// Moves the collider's own static actor, while the shape keeps its local pose within it. A
// non-finite transform is reported and the actor stays where it was.
void Collider::UpdateStaticPose()
{
    if (m_Shape == nullptr || m_Shape->getActor() == nullptr)
        return;
    const ShapeFrame frame = GetShapeWorldFrame(GetOwnTransform());
    if (!IsFinite(frame.position) || !IsFinite(frame.rotation))
    {
        const QueltStr text = QueltStr(kNonFiniteMatrix) + Quelt::GetHierarchyPathMessage(this);
        ErrorStringObject(text.c_str(), GetInstanceID());
        return;
    }
    m_Shape->getActor()->setGlobalPose(ToKitPose(frame.position, Normalize(frame.rotation)), true);
}

// Handles a new parent first, since that may change which actor holds the shape, then scale, then
// pose. A collider on a body has its local pose recalculated, and one without a body moves its
// static actor.
void Collider::TransformChanged(int flags)
{
    if (m_Shape != nullptr && (flags & kParentChanged) != 0 && GetRigidbody() != FindAttachedRigidbody(nullptr))
        Recreate();
    // Tested again because Recreate can end without a shape, for instance when the collider
    // reaches too far from its new body.
    if (m_Shape == nullptr)
        return;
    if ((flags & kScaleChanged) != 0)
        ScaleChanged();
    if (Rigidbody* body = GetRigidbody())
    {
        ShapeFrame local;
        if (CalculateLocalPose(body->GetGameObject().GetComponent<Transform>(), local))
            SetLocalPose(local, true);
        // A collider on the body's own object moves along with it, so a plain move leaves the mass
        // distribution as it was. One on a child object shifts relative to the body, and a change
        // of scale or geometry alters the distribution in either case.
        if (body->GetGameObjectPtr() != GetGameObjectPtr() || (flags & kScaleChanged) != 0 ||
            (flags & kColliderGeometryChanged) != 0)
            UpdateBodyMass();
        return;
    }
    UpdateStaticPose();
}

// Swaps the layer bits and keeps the report code above them, so 0x209 moved to layer 5 becomes
// 0x205. Both filter sets receive the word0 built from the simulation data, while each keeps its
// own word2, which holds the kind bits on the simulation side alone.
void Collider::SetLayerFilterData()
{
    if (m_Shape == nullptr)
        return;
    PhysicsKit::FilterData simulation = m_Shape->getSimulationFilterData();
    PhysicsKit::FilterData query = m_Shape->getQueryFilterData();
    const uint32_t layer = GetGameObject().GetLayer() & 0xFF;
    const uint32_t word0 = (simulation.word0 & ~0xFFu) | layer;
    simulation.word0 = query.word0 = word0;
    simulation = FilterDataWithCollider(simulation, this);
    query = FilterDataWithCollider(query, this);
    m_Shape->setSimulationFilterData(simulation);
    m_Shape->setQueryFilterData(query);
}

void Collider::SetNoContacts(bool value)
{
    if (m_Shape == nullptr)
        return;
    PhysicsKit::FilterData data = m_Shape->getSimulationFilterData();
    data.word2 = value ? (data.word2 | kKindNoContacts) : (data.word2 & ~kKindNoContacts);
    m_Shape->setSimulationFilterData(data);
}

// Updates the report code of a collider without a body. For a collider on a body it does nothing,
// as the mask describes one object while the code there was merged from two in CreateShape.
void Collider::SupportedMessagesDidChange(int mask)
{
    if (m_Shape == nullptr || GetRigidbody() != nullptr)
        return;
    if ((uint32_t(mask) & kSupportsTriggerStay) != 0)
        if (PhysicsManager* manager = GetPhysicsManagerPtr())
            manager->WakeTriggerPairsOfCollider(*this);
    PhysicsKit::FilterData data = m_Shape->getSimulationFilterData();
    data.word0 = (data.word0 & 0xFF) | (ReportCodeForMessages(uint32_t(mask)) << 8);
    m_Shape->setSimulationFilterData(data);
}

void Collider::SetEnabled(bool value)
{
    if (value == m_Enabled)
        return;
    // Stored before CreateIfNeeded runs, because that call reads it: when disabling, it is what
    // stops the shape from being made again. The list of ignored colliders is kept, unlike in
    // Deactivate.
    m_Enabled = value;
    if (!value)
        if (PhysicsManager* manager = GetPhysicsManagerPtr())
            manager->ForgetTriggerPairsOfCollider(*this);
    Cleanup();
    CreateIfNeeded();
}

// Does not return early for an unchanged value, since AwakeFromLoad passes the loaded field back
// in to push it onto an existing shape. The body's mass is updated because a trigger shape does
// not simulate.
void Collider::SetIsTrigger(bool value)
{
    m_IsTrigger = value;
    if (m_Shape == nullptr)
        return;
    m_Shape->setFlags(ComputeShapeFlags(m_Shape->getFlags()));
    UpdateBodyMass();
}

void Collider::SetMaterial(const PPtr<PhysicMaterial>& material)
{
    // An unsupported material is reported but still stored and applied. AwakeFromLoad tests
    // SupportsMaterial first to avoid the message.
    if (!SupportsMaterial())
        ErrorStringObject(
            Format("Setting the Material property is not supported for Colliders of type %s.", GetClassName()).c_str(),
            GetInstanceID());
    m_Material = material;
    if (m_Shape == nullptr)
        return;
    PhysicsKit::Material* kit = ChooseKitMaterial();
    if (kit != nullptr)
        m_Shape->setMaterials(&kit, 1);
}

void Collider::SetContactOffset(float value)
{
    if (m_Shape == nullptr)
        return;
    // The negated comparison turns away NaN along with zero and negative values; infinity needs
    // the second test.
    if (!(value > 0.0f) || !std::isfinite(value))
    {
        ErrorStringObject("Contact offset must be greater than zero", GetInstanceID());
        return;
    }
    m_ContactOffset = value;
    m_Shape->setContactOffset(value);
}

// Takes the shape away and may be called when there is none. The wheel results and pending reports
// are dealt with while m_Shape is still set. After that the pointer is cleared first, so the
// collider already counts as shapeless during the kit calls.
void Collider::Cleanup()
{
    if (m_Shape == nullptr)
        return;
    ForgetShapeInWheelResults(*this);
    if (PhysicsManager* manager = GetPhysicsManagerPtr())
        manager->DropReportsOfCollider(*this);
    PhysicsKit::Shape* shape = m_Shape;
    m_Shape = nullptr;
    PhysicsKit::Actor* actor = shape->getActor();
    // An actor with userData belongs to a Rigidbody and may hold other shapes, so it loses this
    // shape and lives on. The static actor below was made for this shape and goes with it.
    if (actor != nullptr && actor->userData != nullptr)
    {
        actor->detachShape(*shape);
        shape->release();
        return;
    }
    if (actor != nullptr)
    {
        if (actor->getScene() != nullptr)
            actor->getScene()->removeActor(*actor);
        actor->detachShape(*shape);
        actor->release();
    }
    shape->release();
}

void Collider::MainThreadCleanup()
{
    // A collider destroyed without being deactivated first takes its shape
    // along, so that no kit shape names a freed collider.
    Cleanup();
    // Each call edits the other collider's list, not the one being walked, so the iteration stays
    // valid. It also removes the pointers to this collider before it is gone.
    for (Collider* other : m_IgnoredColliders)
        other->IgnoreCollision(*this, false);
    if (!m_IgnoredColliders.empty())
        FilterInputsChanged();
    m_IgnoredColliders.clear();
    Super::MainThreadCleanup();
}

// Brings the kit side in line with the loaded fields. An existing shape gets its material and
// trigger state applied again, a missing one is created, and a collider that is inactive, disabled
// or without an object loses its shape.
void Collider::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    if (GetGameObjectPtr() != nullptr && IsActive() && m_Enabled)
    {
        if (m_Shape != nullptr)
        {
            if (SupportsMaterial())
                SetMaterial(m_Material);
            SetIsTrigger(m_IsTrigger);
        }
        CreateIfNeeded();
        UpdateBodyMass();
        return;
    }
    Cleanup();
}

// Ignored pairs end here on both sides, so a collider that is activated again starts with an empty
// list and the pairs have to be set anew.
void Collider::Deactivate(Quelt::DeactivateOperation operation)
{
    if (PhysicsManager* manager = GetPhysicsManagerPtr())
        manager->ForgetTriggerPairsOfCollider(*this);
    Cleanup();
    for (Collider* other : m_IgnoredColliders)
        other->IgnoreCollision(*this, false);
    if (!m_IgnoredColliders.empty())
        FilterInputsChanged();
    m_IgnoredColliders.clear();
    Super::Deactivate(operation);
}

// Changes this collider's list and not the other's, so the caller has to set both sides. Teardown
// depends on that, because it finds the colliders that name this one through its own list.
// Repeating a setting has no effect and does not signal a filter change.
void Collider::IgnoreCollision(Collider& other, bool ignore)
{
    if (&other == this)
        return;
    // The list is kept sorted by address. The position found serves as the presence test, the
    // insertion point and the element to erase, and IsIgnoring relies on the order for its binary
    // search.
    auto it = std::lower_bound(m_IgnoredColliders.begin(), m_IgnoredColliders.end(), &other);
    const bool present = it != m_IgnoredColliders.end() && *it == &other;
    if (ignore == present)
        return;
    if (ignore)
        m_IgnoredColliders.insert(it, &other);
    else
        m_IgnoredColliders.erase(it);
    FilterInputsChanged();
}

bool Collider::IsIgnoring(const Collider& other) const
{
    return std::binary_search(m_IgnoredColliders.begin(), m_IgnoredColliders.end(), const_cast<Collider*>(&other));
}

bool Collider::IgnoresCollider(const PhysicsCollider& other) const
{
    return IsIgnoring(static_cast<const Collider&>(other));
}

void Collider::SetIgnoresCollider(PhysicsCollider& other, bool ignore)
{
    IgnoreCollision(static_cast<Collider&>(other), ignore);
}

// Computes the world box from the kit's own poses, so it shows where the shape is in the physics
// scene. Each type yields half extents and, where the geometry is not centred on its origin, an
// offset; both are then turned into world space. A mesh without known bounds or a missing height
// field yields a box of zero size at the shape's origin.
AABB Collider::GetShapeWorldBounds(const PhysicsKit::Shape& shape)
{
    const PhysicsKit::Actor* actor = shape.getActor();
    const PhysicsKit::Pose actorPose = actor != nullptr ? actor->getGlobalPose() : PhysicsKit::Pose();
    const PhysicsKit::Pose local = shape.getLocalPose();
    const Quaternionf qa = FromKitQuat(actorPose.q);
    const Quaternionf q = qa * FromKitQuat(local.q);
    const Vector3f p = FromKitVec(actorPose.p) + RotateVectorByQuat(qa, FromKitVec(local.p));
    const PhysicsKit::Geometry& g = shape.getGeometry();
    Vector3f half(0, 0, 0);
    // Meshes: the box around their scaled vertices, off the shape's origin.
    Vector3f offset(0, 0, 0);
    switch (g.type)
    {
    case PhysicsKit::kGeometryBox:
        half = FromKitVec(g.halfExtents);
        break;
    case PhysicsKit::kGeometryCapsule:
        // The capsule's axis runs along local x, so half height 1 and radius 0.5 give (1.5, 0.5,
        // 0.5).
        half = Vector3f(g.halfHeight + g.radius, g.radius, g.radius);
        break;
    case PhysicsKit::kGeometryTriangleMesh:
    case PhysicsKit::kGeometryConvexMesh:
    {
        PhysicsKit::Vec3 lo, hi;
        const bool known = g.type == PhysicsKit::kGeometryTriangleMesh
                               ? g.triangleMesh != nullptr && g.triangleMesh->getLocalBounds(lo, hi)
                               : g.convexMesh != nullptr && g.convexMesh->getLocalBounds(lo, hi);
        if (!known)
            break;
        const Vector3f scale = FromKitVec(g.meshScale);
        const Vector3f a = Scale(FromKitVec(lo), scale), b = Scale(FromKitVec(hi), scale);
        offset = (a + b) * 0.5f;
        // A negative scale swaps the corners, hence the absolute values. On one axis, bounds -1 to
        // 3 with scale -2 become 2 and -6, which gives an offset of -2 and a half extent of 4.
        half = Vector3f(std::fabs(b.x - a.x), std::fabs(b.y - a.y), std::fabs(b.z - a.z)) * 0.5f;
        break;
    }
    case PhysicsKit::kGeometryHeightField:
    {
        if (g.heightField == nullptr)
            break;
        // Rows along x, columns along z; every height the 16-bit samples
        // can hold (a conservative box without scanning the samples), with
        // the thickness below.
        const float width = float(std::max(g.heightField->getNbRows(), 1u) - 1) * std::fabs(g.rowScale);
        const float depth = float(std::max(g.heightField->getNbColumns(), 1u) - 1) * std::fabs(g.columnScale);
        const float thickness = g.heightField->getThickness();
        const float hs = std::fabs(g.heightScale);
        const float top = 32767.0f * hs + std::max(0.0f, thickness);
        const float bottom = -32768.0f * hs + std::min(0.0f, thickness);
        offset = Vector3f(width * 0.5f, (top + bottom) * 0.5f, depth * 0.5f);
        half = Vector3f(width * 0.5f, (top - bottom) * 0.5f, depth * 0.5f);
        break;
    }
    default:
        half = Vector3f(g.radius, g.radius, g.radius);
        break;
    }
    // The box of the rotated local box: the absolute rotation matrix applied
    // to the half extents.
    Vector3f extent;
    const Vector3f axes[3] = {RotateVectorByQuat(q, Vector3f(1, 0, 0)), RotateVectorByQuat(q, Vector3f(0, 1, 0)),
                              RotateVectorByQuat(q, Vector3f(0, 0, 1))};
    // A box with half extents (2, 1, 1) turned 45 degrees about z grows to about 2.12 along x and
    // y and stays 1 along z.
    for (int i = 0; i < 3; ++i)
        extent[i] = std::fabs(axes[0][i]) * half.x + std::fabs(axes[1][i]) * half.y + std::fabs(axes[2][i]) * half.z;
    return AABB(p + RotateVectorByQuat(q, offset), extent);
}

// Without a shape the result is a box of zero size at the transform's position, and
// ClosestPointOnBounds treats that position as the closest point in the same way.
AABB Collider::GetBounds() const
{
    if (m_Shape != nullptr)
        return GetShapeWorldBounds(*m_Shape);
    return AABB(GetOwnTransform().GetPosition(), Vector3f(0, 0, 0));
}

Vector3f Collider::ClosestPointOnBounds(const Vector3f& point, float& squaredDistance) const
{
    if (m_Shape != nullptr)
        return ClosestPointOfBox(GetShapeWorldBounds(*m_Shape), point, squaredDistance);
    const Vector3f position = GetOwnTransform().GetPosition();
    squaredDistance = SqrMagnitude(position - point);
    return position;
}

// Casts against this shape's geometry directly and not through the scene, so layers and other
// colliders in the way play no part. Returns false without a shape and leaves hit unwritten on a
// miss.
bool Collider::Raycast(const Ray& ray, float maxDistance, RaycastHit& hit) const
{
    if (m_Shape == nullptr)
        return false;
    // An unlimited ray is given the largest finite length, so no infinity enters the kit's
    // arithmetic.
    if (maxDistance == std::numeric_limits<float>::infinity())
        maxDistance = std::numeric_limits<float>::max();
    const PhysicsKit::Actor* actor = m_Shape->getActor();
    const PhysicsKit::Pose actorPose = actor != nullptr ? actor->getGlobalPose() : PhysicsKit::Pose();
    const PhysicsKit::Pose local = m_Shape->getLocalPose();
    const Quaternionf qa = FromKitQuat(actorPose.q);
    const PhysicsKit::Pose pose =
        ToKitPose(FromKitVec(actorPose.p) + RotateVectorByQuat(qa, FromKitVec(local.p)), qa * FromKitQuat(local.q));
    PhysicsKit::QueryHit kitHit;
    kitHit.distance = std::numeric_limits<float>::max();
    // Shape and actor are filled in here because the geometry cast is handed neither, and
    // ConvertHit receives them as part of the hit.
    kitHit.shape = m_Shape;
    kitHit.actor = const_cast<PhysicsKit::Actor*>(actor);
    const uint32_t flags =
        PhysicsKit::kHitPosition | PhysicsKit::kHitNormal | PhysicsKit::kHitDistance | PhysicsKit::kHitUV;
    // A hit at distance 0, where the ray starts on or in the shape, counts as a miss, and so does
    // a NaN distance.
    if (!PhysicsKit::GetPhysicsKit().raycastGeometry(ToKitVec(ray.m_Origin), ToKitVec(ray.m_Direction),
                                                     m_Shape->getGeometry(), pose, maxDistance, flags, kitHit) ||
        !(kitHit.distance > 0.0f))
        return false;
    PhysicsQuery::ConvertHit(kitHit, false, hit);
    return true;
}
