/*
 * Owns the one Box2D world and moves data between it and the scene. A global record holds the
 * world, its ground body, the contact tracker and filter, and a pointer to the manager; record and
 * manager can be created in either order. Each fixed update runs the effectors, steps the world,
 * writes poses back to the transforms, checks joints for breaking and then sends the contact
 * messages. Between fixed steps the dynamic update only moves transforms of interpolated bodies.
 * While poses are written, transform-change messages are switched off, so the manager's own writes
 * do not come back as changes made by others.
 */
#include "Runtime/Physics2D/PhysicsManager2D.h"

#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Math/Ray.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Objects/MessageIdentifier.h"
#include "Runtime/Objects/Object.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Physics2D/Collider2D.h"
#include "Runtime/Physics2D/Effectors2D.h"
#include "Runtime/Physics2D/Joints2D.h"
#include "Runtime/Physics2D/Physics2DSettings.h"
#include "Runtime/Physics2D/Rigidbody2D.h"
#include "Runtime/Player/PlayerLoopCallbacks.h"
#include "Runtime/Player/TimeManager.h"

#include <cmath>

namespace
{
// The single world record, null outside CreatePhysicsWorld2D and DestroyPhysicsWorld2D. It owns
// the world but not the manager, which DestroyPhysicsManager2D deletes.
PhysicsWorld2D* gWorld2D = nullptr;

// Hook for the player loop. It looks the manager up on each call, so the hook can stay set while
// there is no manager and then does nothing.
void CallFixedUpdate2D()
{
    if (gWorld2D != nullptr && gWorld2D->manager != nullptr)
        gWorld2D->manager->FixedUpdate();
}
void CallDynamicUpdate2D()
{
    if (gWorld2D != nullptr && gWorld2D->manager != nullptr)
        gWorld2D->manager->DynamicUpdate();
}

// Falls back to 0.02 seconds, 50 steps a second, when no time manager is loaded.
float FixedDeltaTime()
{
    Object* object = GetManagerPtrFromContext(ManagerContext::kTimeManager);
    if (object != nullptr && object->IsDerivedFrom(ClassID(TimeManager)))
        return static_cast<TimeManager*>(object)->GetFixedDeltaTime();
    return 0.02f;
}

bool IsFiniteFloat(float v)
{
    return std::isfinite(v);
}
} // namespace

// Angles ---------------------------------------------------------------------

float ZAngleFromQuaternion(const Quaternionf& q)
{
    // A quaternion and its negation are the same rotation. With w made non-negative the result
    // stays within -pi to pi: z and w both at -0.707 give 90 degrees, where the unflipped values
    // would give -270.
    const Quaternionf p = q.w < 0.0f ? -q : q;
    return 2.0f * std::atan2(p.z, p.w);
}

Quaternionf ZRotationOnly(const Quaternionf& q)
{
    const float a = ZAngleFromQuaternion(q);
    return Quaternionf(0.0f, 0.0f, std::sin(a * 0.5f), std::cos(a * 0.5f));
}

// Sets the rotation about Z to the angle, in radians, and keeps whatever tilt about X and Y the
// object has, so a tilted sprite is not flattened by physics.
Quaternionf ReplaceZTwist(const Quaternionf& rotation, float angle)
{
    const Quaternionf rz(0.0f, 0.0f, std::sin(angle * 0.5f), std::cos(angle * 0.5f));
    // A rotation about Z alone (the usual 2D transform) is replaced whole.
    if (rotation.x == 0.0f && rotation.y == 0.0f)
        return rz;
    const Quaternionf q = rotation.w < 0.0f ? -rotation : rotation;
    // This t is already half of the present Z angle, so it goes into the sine and cosine
    // undivided. Multiplying by untwist brings the z component to zero and leaves the tilt alone,
    // and rz then adds the new angle on top.
    const float t = std::atan2(q.z, q.w);
    const Quaternionf untwist(0.0f, 0.0f, -std::sin(t), std::cos(t));
    return rz * untwist * q;
}

// The world record -------------------------------------------------------------

PhysicsWorld2D* GetPhysicsWorld2D()
{
    return gWorld2D;
}

PhysicsManager2D* GetPhysicsManager2D()
{
    // The record stores the interface pointer, so the cast needs the installed manager to be a
    // PhysicsManager2D, as CreatePhysicsManager2D makes it.
    return gWorld2D != nullptr ? static_cast<PhysicsManager2D*>(gWorld2D->manager) : nullptr;
}

b2World* GetBox2DWorld()
{
    return gWorld2D != nullptr ? gWorld2D->world : nullptr;
}

b2Body* GetGroundBody()
{
    return gWorld2D != nullptr ? gWorld2D->groundBody : nullptr;
}

// The tracker is a member of the record, so this is null only without a record; it is not null
// just because the Box2D world is gone.
ContactTracker2D* GetContactTracker2D()
{
    return gWorld2D != nullptr ? &gWorld2D->tracker : nullptr;
}

namespace
{
// Needs a record without a world. The listener and the filter are members of the record, so they
// outlive each world that points to them, and they are set before any body exists.
void MakeBox2DWorld(const Vector2f& gravity)
{
    gWorld2D->world = new b2World(b2Vec2(gravity.x, gravity.y));
    gWorld2D->world->SetContactListener(&gWorld2D->tracker);
    gWorld2D->world->SetContactFilter(&gWorld2D->filter);
    b2BodyDef def;
    def.type = b2_staticBody;
    def.position.SetZero();
    def.angle = 0.0f;
    def.allowSleep = true;
    def.awake = true;
    def.fixedRotation = false;
    def.bullet = false;
    def.enabled = true;
    def.gravityScale = 1.0f;
    // The ground body carries no Rigidbody2D, which is why walks over the bodies test the user
    // data for null. HoldsNothing counts it as the one body of an empty world.
    gWorld2D->groundBody = gWorld2D->world->CreateBody(&def);
    gWorld2D->used = false;
}

// Nothing in the world but its ground body, bare.
bool HoldsNothing(const PhysicsWorld2D& record)
{
    return record.world->GetBodyCount() == 1 && record.world->GetJointCount() == 0 &&
           record.groundBody->GetFixtureList() == nullptr && record.groundBody->GetJointList() == nullptr;
}
} // namespace

void CreateBox2DWorld(const Vector2f& gravity)
{
    if (gWorld2D == nullptr || gWorld2D->world != nullptr)
        return;
    // These are global variables of Box2D, not parts of a world, so they are set before the first
    // body and stay valid when RenewEmptyWorld2D swaps the world.
    b2_resetMassDataFunction = &ResetBodyMassData2D;
    b2_maxContacts = PhysicsManager2D::kMaxContacts;
    MakeBox2DWorld(gravity);
}

void DestroyBox2DWorld()
{
    if (gWorld2D == nullptr || gWorld2D->world == nullptr)
        return;
    // Components that outlive the world (a shut-down before their game
    // objects go) forget what the world frees with it.
    for (b2Joint* joint = gWorld2D->world->GetJointList(); joint != nullptr; joint = joint->GetNext())
        if (Joint2D* component = reinterpret_cast<Joint2D*>(joint->GetUserData().pointer))
            component->ForgetJoint();
    // The walks follow Box2D's own lists, so the Forget calls may only drop the component's
    // pointers; destroying a joint, fixture or body here would break the list being walked.
    for (b2Body* body = gWorld2D->world->GetBodyList(); body != nullptr; body = body->GetNext())
    {
        for (b2Fixture* fixture = body->GetFixtureList(); fixture != nullptr; fixture = fixture->GetNext())
            if (Collider2D* collider = reinterpret_cast<Collider2D*>(fixture->GetUserData().pointer))
            {
                // The world ends its contacts without telling the effectors.
                if (Object* effector = collider->GetEffector())
                    static_cast<Effector2D*>(effector)->ForgetContacts();
                collider->ForgetFixtures();
            }
        if (Rigidbody2D* rigidbody = reinterpret_cast<Rigidbody2D*>(body->GetUserData().pointer))
            rigidbody->ForgetBody();
    }
    // By now no component found through the user data points into the world, so deleting it leaves
    // no dangling pointers there. The record stays and can take a new world.
    gWorld2D->world->DestroyBody(gWorld2D->groundBody);
    delete gWorld2D->world;
    gWorld2D->world = nullptr;
    gWorld2D->groundBody = nullptr;
}

void CreatePhysicsWorld2D()
{
    if (gWorld2D != nullptr)
        return;
    gWorld2D = QUELT_NEW(PhysicsWorld2D, kMemPhysics)();
    // Null when the manager is made later; CreatePhysicsManager2D then fills it in.
    gWorld2D->manager = GetIPhysics2D();
    // Starts with the default gravity. The loaded settings write their own through AwakeFromLoad.
    CreateBox2DWorld(Vector2f(0.0f, -9.81f));
    gPlayerLoopCallbacks.Physics2DFixedUpdate = &CallFixedUpdate2D;
    gPlayerLoopCallbacks.Physics2DUpdate = &CallDynamicUpdate2D;
}

void DestroyPhysicsWorld2D()
{
    if (gWorld2D == nullptr)
        return;
    // The hooks never outlive the record.
    if (gPlayerLoopCallbacks.Physics2DFixedUpdate == &CallFixedUpdate2D)
        gPlayerLoopCallbacks.Physics2DFixedUpdate = nullptr;
    // A hook is cleared only while it still holds this module's function, so one set by other code
    // is left in place.
    if (gPlayerLoopCallbacks.Physics2DUpdate == &CallDynamicUpdate2D)
        gPlayerLoopCallbacks.Physics2DUpdate = nullptr;
    DestroyBox2DWorld();
    // Only the pointer is dropped, since the record does not own the manager.
    gWorld2D->manager = nullptr;
    QUELT_DELETE(gWorld2D, kMemPhysics);
    gWorld2D = nullptr;
}

// Runs after scene objects are unloaded, as a callback that Physics2DSettings registers. A world
// that still holds anything, for instance the body of an object that survived the unload, is kept.
// The new world takes its gravity from the settings, or the default without them.
void RecreateEmptyWorld2D()
{
    if (gWorld2D == nullptr || gWorld2D->world == nullptr)
        return;
    if (!HoldsNothing(*gWorld2D))
        return;
    DestroyBox2DWorld();
    const Physics2DSettings* settings = GetPhysics2DSettingsPtr();
    CreateBox2DWorld(settings != nullptr ? settings->GetGravity() : Vector2f(0.0f, -9.81f));
}

void RenewEmptyWorld2D()
{
    if (gWorld2D == nullptr || gWorld2D->world == nullptr || gWorld2D->world->IsLocked())
        return;
    // Box2D hands out freed bodies, fixtures, contacts and tree nodes in the
    // order they were destroyed: a scene built from them is scattered across
    // the memory and steps some 15% slower than in a fresh world.
    b2World* world = gWorld2D->world;
    // The used flag is cleared for each new world and set at the end of every call, so the first
    // call after a world is made only marks it. A later call that finds the world empty again
    // replaces it.
    if (gWorld2D->used && HoldsNothing(*gWorld2D))
    {
        // Only the world goes: Box2D's hooks stay as they were set.
        std::unique_lock<std::mutex> lock;
        if (PhysicsManager2D* manager = GetPhysicsManager2D())
            lock = std::unique_lock<std::mutex>(manager->m_QueryMutex);
        // Taken from the old world before it is deleted, so the new one keeps the gravity in force
        // without asking the settings. FixedUpdate holds the same mutex while it steps.
        const b2Vec2 gravity = world->GetGravity();
        world->DestroyBody(gWorld2D->groundBody);
        delete world;
        MakeBox2DWorld(Vector2f(gravity.x, gravity.y));
    }
    gWorld2D->used = true;
}

// Makes the manager once; a second call changes nothing. If the world record came first, it is
// given the manager here.
void CreatePhysicsManager2D()
{
    if (GetIPhysics2D() != nullptr)
        return;
    PhysicsManager2D* manager = QUELT_NEW(PhysicsManager2D, kMemPhysics2D)();
    SetIPhysics2D(manager);
    if (gWorld2D != nullptr && gWorld2D->manager == nullptr)
        gWorld2D->manager = manager;
}

void DestroyPhysicsManager2D()
{
    IPhysics2D* physics = GetIPhysics2D();
    if (physics == nullptr)
        return;
    // The record and the global interface both drop the pointer before the manager is deleted, so
    // the loop hooks find null from then on.
    if (gWorld2D != nullptr && gWorld2D->manager == physics)
        gWorld2D->manager = nullptr;
    SetIPhysics2D(nullptr);
    QUELT_DELETE(physics, kMemPhysics2D);
}

// The manager --------------------------------------------------------------------

const char PhysicsManager2D::kContactBudgetMessage[] =
    "Physics2D: the world holds its most contacts (100000); pairs of overlapping colliders past them are not "
    "added until contacts end.";

PhysicsManager2D::PhysicsManager2D()
    : m_ColliderClassIDs(kMemPhysics), m_TransformChangesEnabled(true), m_BodyListsDirty(true)
{
    // Collects the classes derived from Collider2D, because message handlers are switched per
    // class. If Collider2D is not registered the list stays empty and SetColliderTransformMessages
    // does nothing.
    if (Object::ClassIDToRTTI(ClassID(Collider2D)) != nullptr)
    {
        dynamic_array<ClassIDType> derived(kMemTempAlloc);
        Object::FindAllDerivedClasses(ClassID(Collider2D), derived, true);
        for (ClassIDType id : derived)
            m_ColliderClassIDs.push_back(id);
    }
}

PhysicsManager2D::~PhysicsManager2D()
{
    // The list nodes live inside the components, so clearing a list unlinks them and deletes no
    // component.
    m_BreakableJoints.clear();
    m_Effectors.clear();
    m_InterpolatedBodies.clear();
    for (auto& list : m_BodiesByDepth)
        list.clear();
}

// Files the body by the depth of its transform, so that WriteBackPoses can go from parents to
// children. Depths past the last list share it, and a body without a transform goes to depth 0.
void PhysicsManager2D::AddBody(Rigidbody2D& body)
{
    int depth = 0;
    if (const Transform* transform = body.QueryComponent<Transform>())
        depth = GetTransformDepth(*transform);
    if (depth > kDepthListCount - 1)
        depth = kDepthListCount - 1;
    m_BodiesByDepth[depth].push_back(body.GetDepthNode());
    // Makes the next fixed update rebuild the list of interpolated bodies, which a new body joins
    // only there.
    m_BodyListsDirty = true;
}

void PhysicsManager2D::AddBreakableJoint(Joint2D& joint)
{
    // A joint already in the list is left where it is, so adding it twice does no harm.
    if (!joint.GetBreakNode().IsInList())
        m_BreakableJoints.push_back(joint.GetBreakNode());
}

void PhysicsManager2D::RemoveBreakableJoint(Joint2D& joint)
{
    joint.GetBreakNode().RemoveFromList();
}

void PhysicsManager2D::AddEffector(ListNode<Effector2D>& node)
{
    // Unlinking first means that adding an effector again moves it to the end and never lists it
    // twice.
    node.RemoveFromList();
    m_Effectors.push_back(node);
}

void PhysicsManager2D::RemoveBody(Rigidbody2D& body)
{
    body.GetDepthNode().RemoveFromList();
    // The body must leave the interpolation list as well, or InterpolatePoses would reach its
    // state after it is gone.
    body.GetMotionState().interpolationNode.RemoveFromList();
    m_BodyListsDirty = true;
}

// Switches the transform-changed message for whole collider classes, not for single objects, so
// each call that turns it off must be paired with one that turns it on. Nothing happens before the
// message has an ID.
void PhysicsManager2D::SetColliderTransformMessages(bool enabled)
{
    if (!Quelt::HasMessageHandlerTable() || kTransformChanged.messageID < 0)
        return;
    MessageHandler& handler = Quelt::GetMessageHandler();
    for (ClassIDType id : m_ColliderClassIDs)
        if (int(id) >= 0 && int(id) < handler.GetClassCount())
            handler.SetMessageHandlerEnabled(int(id), kTransformChanged.messageID, enabled);
}

void PhysicsManager2D::FixedUpdate()
{
    b2World* world = GetBox2DWorld();
    if (world == nullptr)
        return;
    const float dt = FixedDeltaTime();

    for (auto it = m_Effectors.begin(); it != m_Effectors.end();)
    {
        Effector2D& effector = *it->GetData();
        // The iterator moves on before the effector runs, so the loop still holds if the effector
        // leaves the list.
        ++it;
        if (effector.GetContactCount() > 0)
            effector.UpdateEffector(dt);
    }
    for (auto& node : m_InterpolatedBodies)
    {
        RigidbodyMotionState2D& state = *node.GetData();
        b2Body* body = state.body->GetBody();
        if (body == nullptr || !body->IsEnabled())
            continue;
        if (state.body->GetInterpolation() != 0)
        {
            // Has to happen before the step: the pose written back after the last step becomes the
            // start of the interpolation, and WriteBackPoses then stores the new end. A body that
            // just joined the list becomes valid only here, one fixed update later.
            state.previousPosition = state.currentPosition;
            state.previousRotation = state.currentRotation;
            state.interpolationValid = true;
        }
        else
            state.interpolationValid = false;
    }

    const Physics2DSettings* settings = GetPhysics2DSettingsPtr();
    {
        std::lock_guard<std::mutex> lock(m_QueryMutex);
        // Without settings the counts are 8 and 3, the same as the settings' defaults. The mutex
        // covers just the step, so the messages sent further down run without it.
        world->Step(dt, settings != nullptr ? settings->GetVelocityIterations() : 8,
                    settings != nullptr ? settings->GetPositionIterations() : 3);
    }
    if (world->GetContactManager().m_pairsLeftOut && !m_ContactBudgetLogged)
    {
        // Keeps the warning from being repeated at every fixed step while the world is full.
        m_ContactBudgetLogged = true;
        WarningString(kContactBudgetMessage);
    }

    SetColliderTransformMessages(false);
    m_TransformChangesEnabled = false;
    // When bodies were added or removed the list is emptied here, and WriteBackPoses fills it
    // again while the flag is still set. The flag must therefore be cleared after that call and
    // not before.
    if (m_BodyListsDirty)
        m_InterpolatedBodies.clear();
    WriteBackPoses();
    m_BodyListsDirty = false;
    SetColliderTransformMessages(true);
    m_TransformChangesEnabled = true;

    // Breaks and contact messages come last, so their receivers see transforms that already match
    // the step.
    CheckJointBreaks2D(m_BreakableJoints, dt);
    const bool disabled = GetDisableImmediateDestruction();
    // Message receivers may ask for objects to be destroyed at once; that is held off while the
    // tracker is still going through its contacts. The earlier setting is restored afterwards, not
    // simply switched back on.
    SetDisableImmediateDestruction(true);
    if (ContactTracker2D* tracker = GetContactTracker2D())
        tracker->DispatchContactMessages();
    SetDisableImmediateDestruction(disabled);
}

void PhysicsManager2D::WriteBackPoses()
{
    // Goes from depth 0 downwards: moving a parent's transform carries its children along, so a
    // child's own pose has to be written after its parent's.
    for (auto& list : m_BodiesByDepth)
    {
        for (auto it = list.begin(); it != list.end();)
        {
            Rigidbody2D& rigidbody = *it->GetData();
            ++it;
            b2Body* body = rigidbody.GetBody();
            if (body == nullptr || !body->IsEnabled())
                continue;
            // Pending moves are settled before the sleep test, so a sleeping body does not skip
            // them.
            rigidbody.ResolvePendingMovePosition();
            rigidbody.ResolvePendingMoveRotation();
            RigidbodyMotionState2D& state = rigidbody.GetMotionState();
            if (m_BodyListsDirty && rigidbody.GetInterpolation() != 0)
                m_InterpolatedBodies.push_back(state.interpolationNode);
            // A sleeping body has not moved, so its transform is left alone.
            if (!body->IsAwake())
                continue;
            b2Vec2 p = body->GetPosition();
            float angle = body->GetAngle();
            if (!IsFiniteFloat(p.x) || !IsFiniteFloat(p.y) || !IsFiniteFloat(angle))
            {
                rigidbody.ResetInvalidPose();
                // Read again, because the values taken before the reset are the ones that were not
                // finite.
                p = body->GetPosition();
                angle = body->GetAngle();
            }
            Transform* transform =
                rigidbody.GetGameObjectPtr() != nullptr ? rigidbody.GetGameObject().QueryComponentTransform() : nullptr;
            if (transform == nullptr)
                continue;
            Vector3f position;
            Quaternionf rotation;
            transform->GetPositionAndRotation(position, rotation);
            // Box2D knows only x, y and one angle. The depth in z and any tilt about X and Y stay
            // as the transform has them.
            position.x = p.x;
            position.y = p.y;
            rotation = ReplaceZTwist(rotation, angle);
            // Raised only around this write, so the state tells a pose set by the manager from one
            // set by other code.
            state.syncing = true;
            transform->SetPositionAndRotationSafe(position, rotation);
            state.lastPosition = position;
            state.lastRotation = rotation;
            // The end pose for InterpolatePoses; the next fixed update moves it to the previous
            // pose.
            state.currentPosition = position;
            state.currentRotation = rotation;
            state.syncing = false;
        }
    }
}

void PhysicsManager2D::DynamicUpdate()
{
    Object* object = GetManagerPtrFromContext(ManagerContext::kTimeManager);
    if (object == nullptr || !object->IsDerivedFrom(ClassID(TimeManager)))
        return;
    // With the current time at 1.03 and the fixed time at 1.02, 0.01 seconds have passed since the
    // step, which is half of a 0.02 step.
    const TimeManager& time = *static_cast<TimeManager*>(object);
    // Both times in single precision, as the poses are.
    InterpolatePoses(float(time.GetCurTime()) - float(time.GetFixedTime()), time.GetFixedDeltaTime());
}

// Covers the body class in addition to the colliders, because here the bodies' transforms take
// poses that Box2D does not have.
void PhysicsManager2D::SetBodyTransformMessages(bool enabled)
{
    SetColliderTransformMessages(enabled);
    if (!Quelt::HasMessageHandlerTable() || kTransformChanged.messageID < 0)
        return;
    MessageHandler& handler = Quelt::GetMessageHandler();
    if (int(ClassID(Rigidbody2D)) < handler.GetClassCount())
        handler.SetMessageHandlerEnabled(int(ClassID(Rigidbody2D)), kTransformChanged.messageID, enabled);
}

void PhysicsManager2D::InterpolatePoses(float sinceFixedStep, float fixedStep)
{
    // Without interpolated bodies the message handlers are not touched at all.
    if (m_InterpolatedBodies.empty())
        return;
    SetBodyTransformMessages(false);
    m_TransformChangesEnabled = false;
    const float h = sinceFixedStep;
    for (auto& node : m_InterpolatedBodies)
    {
        RigidbodyMotionState2D& state = *node.GetData();
        Rigidbody2D& body = *state.body;
        const int mode = body.GetInterpolation();
        if (!body.IsSimulated() || !state.interpolationValid || mode == 0 || body.IsSleeping())
            continue;
        Transform* transform =
            body.GetGameObjectPtr() != nullptr ? body.GetGameObject().QueryComponentTransform() : nullptr;
        if (transform == nullptr)
            continue;
        Vector3f position;
        Quaternionf rotation;
        if (mode == 1)
        {
            // Mode 1 blends the last two step poses. With 0.005 seconds passed of a 0.02 step, t
            // is 0.25, and a body that went from x = 1 to x = 2 is shown at 1.25. A fixed step of
            // zero shows the newest pose, and a NaN ends at 0.
            float t = fixedStep > 0.0f ? h / fixedStep : 1.0f;
            t = !(t > 0.0f) ? 0.0f : (t > 1.0f ? 1.0f : t);
            position = state.currentPosition * t + state.previousPosition * (1.0f - t);
            rotation = Slerp(state.previousRotation, state.currentRotation, t);
        }
        else if (mode == 2)
        {
            // Mode 2 runs ahead of the last step by its velocity: at x = 2 with a speed of 4 and
            // 0.005 seconds passed, the body is shown at 2.02. Nothing here accounts for gravity
            // or contacts.
            const Vector2f v = body.GetVelocity();
            position = state.currentPosition + Vector3f(v.x * h, v.y * h, 0.0f);
            const float w = body.GetAngularVelocity();
            rotation = state.currentRotation;
            if (std::fabs(w) > 1e-6f)
            {
                // The angular velocity is in degrees per second, and a quaternion needs half the
                // angle in radians: 90 over 0.01 seconds is 0.9 degrees, so half is about 0.00785.
                const float half = w * h * 0.017453292f * 0.5f;
                rotation = Quaternionf(0.0f, 0.0f, std::sin(half), std::cos(half)) * state.currentRotation;
            }
        }
        else
            continue;
        // Physics does not move z, so a change made by other code since the step is kept.
        position.z = transform->GetPosition().z;
        state.syncing = true;
        transform->SetPositionAndRotationSafe(position, rotation);
        // Only the last written pose is updated. The current pose stays that of the step, so the
        // next frame starts from it again and errors do not add up.
        state.lastPosition = position;
        state.lastRotation = rotation;
        state.syncing = false;
    }
    SetBodyTransformMessages(true);
    m_TransformChangesEnabled = true;
}

// The pointer must be to a ContactRecord2D; the cast cannot check it.
MonoObject* PhysicsManager2D::ConvertCollision2D(void* collision)
{
    ContactTracker2D* tracker = GetContactTracker2D();
    if (tracker == nullptr || collision == nullptr)
        return nullptr;
    return tracker->ConvertCollision2D(*static_cast<ContactRecord2D*>(collision));
}

// Contacts --------------------------------------------------------------------------

bool PhysicsManager2D::IsTouching(Collider2D* a, Collider2D* b)
{
    ContactTracker2D* tracker = GetContactTracker2D();
    // A collider never counts as touching itself, and without a world record nothing touches.
    if (a == nullptr || b == nullptr || a == b || tracker == nullptr)
        return false;
    return tracker->IsTouching(a, b);
}

bool PhysicsManager2D::IsTouchingLayers(Collider2D* collider, uint32_t layerMask)
{
    ContactTracker2D* tracker = GetContactTracker2D();
    if (collider == nullptr || tracker == nullptr)
        return false;
    return tracker->IsTouchingLayers(collider, layerMask);
}

void PhysicsManager2D::MarkColliderContacts(Collider2D* collider, int state)
{
    if (ContactTracker2D* tracker = GetContactTracker2D())
        tracker->MarkColliderContacts(collider, state);
}

void PhysicsManager2D::RemoveCollider(Collider2D* collider)
{
    if (ContactTracker2D* tracker = GetContactTracker2D())
        tracker->RemoveCollider(collider);
}

void PhysicsManager2D::RemoveRigidbody(Rigidbody2D* body)
{
    if (ContactTracker2D* tracker = GetContactTracker2D())
        tracker->RemoveRigidbody(body);
}

// Filtering -----------------------------------------------------------------------------

void PhysicsManager2D::IgnoreCollision(Collider2D* a, Collider2D* b, bool ignore)
{
    if (a == nullptr || b == nullptr || a == b)
        return;
    const ColliderPairKey key = MakeColliderPairKey(a, b);
    // Being in the table is what marks a pair as ignored; the stored value is not looked at by
    // GetIgnoreCollision. Lifting an ignore that was never set changes nothing, so it returns
    // before the refiltering.
    if (ignore)
        m_IgnoredPairs.FindOrInsert(key).value = 1;
    else if (!m_IgnoredPairs.Erase(key))
        return;
    // Box2D keeps its filter decision for contacts that already exist, so both colliders must be
    // filtered again for the change to reach pairs that overlap now.
    a->RefilterFixtures();
    b->RefilterFixtures();
}

bool PhysicsManager2D::GetIgnoreCollision(Collider2D* a, Collider2D* b)
{
    if (a == nullptr || b == nullptr || a == b)
        return false;
    return m_IgnoredPairs.Find(MakeColliderPairKey(a, b)) != nullptr;
}

void PhysicsManager2D::RemoveFromIgnoredPairs(Collider2D* collider)
{
    // The table is keyed by collider pointers, so a collider must be taken out before it is freed;
    // otherwise a new one at the same address would inherit its ignored pairs.
    m_IgnoredPairs.ForEach(
        [&](ColliderPairTable<uint32_t>::Entry& e)
        {
            if (e.key.first == collider || e.key.second == collider)
                m_IgnoredPairs.Erase(e);
        });
}

void PhysicsManager2D::IgnoreLayerCollision(int layer1, int layer2, bool ignore)
{
    Physics2DSettings* settings = GetPhysics2DSettingsPtr();
    if (settings == nullptr)
        return;
    // The settings log layers out of range and refuse them; the same test is repeated below so
    // that no fixture is refiltered for a refused call.
    settings->IgnoreLayerCollision(layer1, layer2, ignore);
    if (layer1 < 0 || layer1 > 31 || layer2 < 0 || layer2 > 31)
        return;
    b2World* world = GetBox2DWorld();
    if (world == nullptr)
        return;
    // Every fixture on either layer is filtered again: colliders of child
    // objects and static colliders included, each by its own game object.
    for (b2Body* body = world->GetBodyList(); body != nullptr; body = body->GetNext())
        for (b2Fixture* fixture = body->GetFixtureList(); fixture != nullptr; fixture = fixture->GetNext())
        {
            Collider2D* collider = reinterpret_cast<Collider2D*>(fixture->GetUserData().pointer);
            if (collider == nullptr || collider->GetGameObjectPtr() == nullptr)
                continue;
            const int layer = int(collider->GetGameObject().GetLayer());
            if (layer == layer1 || layer == layer2)
                fixture->Refilter();
        }
}

bool PhysicsManager2D::GetIgnoreLayerCollision(int layer1, int layer2) const
{
    const Physics2DSettings* settings = GetPhysics2DSettingsPtr();
    // Without settings no pair of layers counts as ignored.
    return settings != nullptr && settings->GetIgnoreLayerCollision(layer1, layer2);
}
