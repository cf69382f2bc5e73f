/*
 * Keeps the global physics settings, passes them to the kit's scene and moves poses between that
 * scene and the transforms. FixedStep saves the old poses, steps vehicles and scene, writes the
 * results back parents first, then dispatches the contact messages. Between steps InterpolatePoses
 * places the listed bodies from the saved poses and the time since the last step, and
 * ResetInterpolatedPoses puts them back on their physics pose. While poses are written, transform
 * messages and change syncing are off, so that the results are not taken for moves made from
 * outside. Cloth has its own scene, updated by UpdateCloth and then uploaded by FinishClothFrame.
 */
#include "Runtime/Physics/PhysicsManager.h"

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Utilities/StringFormat.h"
#include "Runtime/Meshes/SkinnedMeshRenderer.h"
#include "Runtime/Objects/Component.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Objects/MessageIdentifier.h"
#include "Runtime/Objects/NamedObject.h"
#include "Runtime/Objects/ObjectSerializeImplementation.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Physics/Cloth.h"
#include "Runtime/Physics/CollisionFiltering.h"
#include "Runtime/Physics/PhysicMaterial.h"
#include "Runtime/Physics/PhysicsCollider.h"
#include "Runtime/Physics/PhysicsModule.h"
#include "Runtime/Physics/Vehicles.h"
#include "Runtime/Player/TimeManager.h"

#include <algorithm>
#include <cmath>

QUELT_IMPLEMENT_OBJECT_SERIALIZE(PhysicsManager)

namespace
{
// These defaults serve the constructor and Reset; Transfer also falls back on those for gravity
// and bounce when a loaded value is not finite.
const Vector3f kDefaultGravity(0.0f, -9.81f, 0.0f);
constexpr float kDefaultBounceThreshold = 2.0f;
constexpr int kDefaultSolverIterations = 6;
const char kContactOffsetMessage[] = "The default contact offset must be greater than zero";
const char kDepthMessage[] = "Too deep hierarchy to perform rigidbody ordering. Nested rigidbodies might look strange";

PhysicsKit::Vec3 ToKit(const Vector3f& v)
{
    return PhysicsKit::Vec3{v.x, v.y, v.z};
}
Vector3f FromKit(const PhysicsKit::Vec3& v)
{
    return Vector3f(v.x, v.y, v.z);
}
Quaternionf FromKit(const PhysicsKit::Quat& q)
{
    return Quaternionf(q.x, q.y, q.z, q.w);
}

bool IsFiniteVector(const Vector3f& v)
{
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

// Null before the global managers are loaded (tests, tools).
const TimeManager* LoadedTimeManager()
{
    Object* object = GetManagerPtrFromContext(ManagerContext::kTimeManager);
    return object != nullptr && object->IsDerivedFrom(ClassID(TimeManager)) ? static_cast<TimeManager*>(object)
                                                                            : nullptr;
}

// Keeps the count in 1 to 100: 0 and -3 give 1, 250 gives 100.
int ClampSolverIterations(int value)
{
    return value <= 0 ? 1 : (value > 100 ? 100 : value);
}
} // namespace

// The class must match exactly, so the result is null for an empty slot and also for an object of
// a derived class.
PhysicsManager* GetPhysicsManagerPtr()
{
    Object* object = GetManagerPtrFromContext(ManagerContext::kPhysicsManager);
    return object != nullptr && object->GetClassID() == ClassID(PhysicsManager) ? static_cast<PhysicsManager*>(object)
                                                                                : nullptr;
}

// Needs a manager in the context slot, as the pointer is dereferenced unchecked. Code that may run
// without one uses GetPhysicsManagerPtr.
PhysicsManager& GetPhysicsManager()
{
    return *GetPhysicsManagerPtr();
}

PhysicsManager::PhysicsManager(MemLabelIdentifier label, ObjectCreationMode mode)
    : GlobalGameManager(label, mode), m_Gravity(kDefaultGravity), m_BounceThreshold(kDefaultBounceThreshold),
      m_SleepThreshold(0.005f), m_DefaultContactOffset(0.01f), m_SolverIterationCount(kDefaultSolverIterations),
      m_QueriesHitTriggers(true), m_EnableAdaptiveForce(false), m_ResolvedDefaultMaterial(nullptr),
      m_SyncTransformChanges(true), m_RigidbodyClassPresent(false), m_ColliderClassIDs(kMemPhysics), m_PhysicsTime(0.0)
{
    // All bits set means that each layer collides with each other layer and with itself.
    std::fill(m_LayerCollisionMatrix, m_LayerCollisionMatrix + kLayerCount, 0xFFFFFFFFu);
    // A manager made before the kit runs has no collider class list and m_RigidbodyClassPresent
    // stays false until InstallKitState is called.
    if (IsPhysicsKitRunning())
        InstallKitState();
}

PhysicsManager::~PhysicsManager() = default;

void PhysicsManager::InstallKitState()
{
    ResolveDefaultMaterial();
    if (PhysicsKit::Scene* scene = GetPhysicsScene())
    {
        // The callback is cleared first, so the receiver is installed anew even when the scene
        // already had it.
        scene->setSimulationEventCallback(nullptr);
        scene->setSimulationEventCallback(GetSimulationEventReceiver());
    }
    // Emptied first so that a second call does not list the classes twice.
    // SetTransformMessagesEnabled walks this list, so a collider class registered later is missed
    // until the next call.
    m_ColliderClassIDs.clear();
    if (Object::ClassIDToRTTI(ClassID(Collider)) != nullptr)
    {
        dynamic_array<ClassIDType> derived(kMemTempAlloc);
        Object::FindAllDerivedClasses(ClassID(Collider), derived, true);
        for (ClassIDType id : derived)
            m_ColliderClassIDs.push_back(int(id));
    }
    m_RigidbodyClassPresent = Object::ClassIDToRTTI(ClassID(Rigidbody)) != nullptr;
}

// The lists refer to bodies, colliders and meshes that the manager does not own, so they are
// emptied before the base class cleans up.
void PhysicsManager::MainThreadCleanup()
{
    ClearTriggerPairs();
    m_InterpolatedBodies.clear();
    for (auto& list : m_BodiesByDepth)
        list.clear();
    m_DeferredMeshMessages.clear();
    // The callback is taken off only while it is still this module's receiver; one set by other
    // code stays.
    if (PhysicsKit::Scene* scene = GetPhysicsScene())
        if (scene->getSimulationEventCallback() == GetSimulationEventReceiver())
            scene->setSimulationEventCallback(nullptr);
    GlobalGameManager::MainThreadCleanup();
}

// Without a running kit only the base part is reset. Sleep threshold, contact offset, the query
// and adaptive force flags and the default material keep their values in either case.
void PhysicsManager::Reset()
{
    GlobalGameManager::Reset();
    if (!IsPhysicsKitRunning())
        return;
    m_Gravity = kDefaultGravity;
    m_BounceThreshold = kDefaultBounceThreshold;
    m_SolverIterationCount = kDefaultSolverIterations;
    // The matrix always has its 32 entries: they keep their values.
    ClearTriggerPairs();
}

// The data goes through a temporary array, so a list of the wrong length cannot overrun or half
// fill the fixed 32 rows. A writing pass ends right after the transfer, and so does a safe read
// that did not find the field, which leaves the matrix as it was.
template <class TransferFunction> void PhysicsManager::TransferMatrix(TransferFunction& transfer)
{
    dynamic_array<uint32_t> matrix(kMemTempAlloc);
    if (!transfer.IsReading())
        matrix.assign(m_LayerCollisionMatrix, m_LayerCollisionMatrix + kLayerCount);
    transfer.Transfer(matrix, "m_LayerCollisionMatrix", 1);
    if (!transfer.IsReading() || (transfer.IsReadingBackwardsCompatible() && !transfer.DidReadLastProperty()))
        return;
    // A list of 31 entries, for example, is dropped whole rather than padded. The filter inputs
    // count as changed on this path too, since the rows are overwritten.
    if (matrix.size() != size_t(kLayerCount))
    {
        ErrorString(
            Format("The layer collision matrix has %d entries instead of 32; every layer collides", int(matrix.size()))
                .c_str());
        std::fill(m_LayerCollisionMatrix, m_LayerCollisionMatrix + kLayerCount, 0xFFFFFFFFu);
        FilterInputsChanged();
        return;
    }
    std::copy(matrix.begin(), matrix.end(), m_LayerCollisionMatrix);
    FilterInputsChanged();
}

// Most numbers are read into locals that start with the current values, so nothing unchecked
// reaches the members and a field absent from the data changes nothing. The same code writes, in
// which case the locals simply carry the members out.
template <class TransferFunction> void PhysicsManager::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(2);
    // Remapping references has only the default material to visit.
    if (transfer.IsRemapPPtrTransfer())
    {
        transfer.Transfer(m_DefaultMaterial, "m_DefaultMaterial", 2048);
        return;
    }
    Vector3f gravity = m_Gravity;
    transfer.Transfer(gravity, "m_Gravity", 2048);
    transfer.Transfer(m_DefaultMaterial, "m_DefaultMaterial", 2048);
    float bounce = m_BounceThreshold;
    transfer.Transfer(bounce, "m_BounceThreshold", 2048);
    float sleep = m_SleepThreshold;
    transfer.Transfer(sleep, "m_SleepThreshold");
    const bool sleepRead = transfer.DidReadLastProperty();
    float offset = m_DefaultContactOffset;
    transfer.Transfer(offset, "m_DefaultContactOffset");
    const bool offsetRead = transfer.DidReadLastProperty();
    int iterations = m_SolverIterationCount;
    transfer.Transfer(iterations, "m_SolverIterationCount");
    const bool iterationsRead = transfer.DidReadLastProperty();
    // Data of version 1 holds this flag under another name; both names fill the same member.
    if (transfer.IsOldVersion(1))
        transfer.Transfer(m_QueriesHitTriggers, "m_RaycastsHitTriggers");
    else
        transfer.Transfer(m_QueriesHitTriggers, "m_QueriesHitTriggers");
    transfer.Transfer(m_EnableAdaptiveForce, "m_EnableAdaptiveForce");
    transfer.Align();
    TransferMatrix(transfer);

    if (!transfer.IsReading())
        return;
    // Numbers that are no numbers would reach every body: the defaults stay.
    if (IsFiniteVector(gravity))
        m_Gravity = gravity;
    else
    {
        ErrorString("The gravity must be a finite vector; the default gravity is used");
        m_Gravity = kDefaultGravity;
    }
    // Gravity and bounce are stored without their setters, so the scene does not have them yet;
    // AwakeFromLoad hands both over.
    if (std::isfinite(bounce))
        m_BounceThreshold = bounce;
    else
    {
        ErrorString("The bounce threshold must be a finite number; the default is used");
        m_BounceThreshold = kDefaultBounceThreshold;
    }
    // A safe reader applies a value only when the field was there; a
    // streamed reader always has it.
    const bool streamed = !transfer.IsReadingBackwardsCompatible();
    // The three setters below do nothing without a kit, so values loaded before it runs are not
    // kept. Going through them also gives loaded data the same checks as script values: an
    // iteration count of 0 becomes 1, and an offset of 0 is refused.
    if (IsPhysicsKitRunning())
    {
        if (streamed || sleepRead)
            SetSleepThreshold(sleep);
        if (streamed || offsetRead)
            SetDefaultContactOffset(offset);
        if (streamed || iterationsRead)
            SetSolverIterationCount(iterations);
    }
}

// Pushes the stored settings into whatever scene is current. RebuildSceneIfEmpty relies on this to
// set up the new scene.
void PhysicsManager::AwakeFromLoad(AwakeFromLoadMode mode)
{
    GlobalGameManager::AwakeFromLoad(mode);
    if (PhysicsKit::Scene* scene = GetPhysicsScene())
    {
        scene->setGravity(ToKit(m_Gravity));
        scene->setBounceThresholdVelocity(m_BounceThreshold);
        ResolveDefaultMaterial();
    }
}

// Looks the reference up again on each call, and anything that is not exactly a PhysicMaterial
// counts as no material.
void PhysicsManager::ResolveDefaultMaterial()
{
    Object* object = PPtrBase::Dereference(m_DefaultMaterial.GetInstanceID());
    m_ResolvedDefaultMaterial = object != nullptr && object->GetClassID() == ClassID(PhysicMaterial)
                                    ? static_cast<PhysicMaterial*>(object)
                                    : nullptr;
    if (m_ResolvedDefaultMaterial != nullptr)
    {
        m_ResolvedDefaultMaterial->ApplyToDefaultKitMaterial();
        return;
    }
    // The kit's default material is shared and may still hold the values of an earlier asset, so
    // all three are written back.
    if (PhysicsKit::Material* material = GetDefaultKitMaterial())
    {
        material->setDynamicFriction(0.6f);
        material->setStaticFriction(0.6f);
        material->setRestitution(0.0f);
    }
}

// An unchanged vector returns early, which also avoids waking every body when a script sets the
// same gravity each frame.
void PhysicsManager::SetGravity(const Vector3f& gravity)
{
    if (gravity.x == m_Gravity.x && gravity.y == m_Gravity.y && gravity.z == m_Gravity.z)
        return;
    m_Gravity = gravity;
    if (PhysicsKit::Scene* scene = GetPhysicsScene())
        scene->setGravity(ToKit(gravity));
    // A sleeping body is not simulated and would hang where it is under the new gravity, so the
    // dynamic ones are woken.
    for (auto& list : m_BodiesByDepth)
        for (PhysicsBodyDepthEntry& entry : list)
            if (PhysicsKit::Actor* actor = entry.GetData()->GetKitActor())
                if (actor->getType() == PhysicsKit::kActorDynamic)
                    actor->wakeUp();
    if (PhysicsKit::Scene* cloth = GetClothSceneIfExists())
        cloth->setGravity(ToKit(gravity));
}

void PhysicsManager::SetBounceThreshold(float value)
{
    if (!IsPhysicsKitRunning() || value == m_BounceThreshold)
        return;
    m_BounceThreshold = value;
    if (PhysicsKit::Scene* scene = GetPhysicsScene())
        scene->setBounceThresholdVelocity(value);
}

void PhysicsManager::SetSleepThreshold(float value)
{
    if (!IsPhysicsKitRunning())
        return;
    m_SleepThreshold = value;
}

// A refused value leaves the previous offset in place.
void PhysicsManager::SetDefaultContactOffset(float value)
{
    if (!IsPhysicsKitRunning())
        return;
    // Not a number is refused as well: it is not greater than zero.
    if (!(value > 0.0f) || !std::isfinite(value))
    {
        ErrorString(kContactOffsetMessage);
        return;
    }
    m_DefaultContactOffset = value;
}

void PhysicsManager::SetSolverIterationCount(int value)
{
    if (!IsPhysicsKitRunning())
        return;
    m_SolverIterationCount = ClampSolverIterations(value);
}

// Each pair is stored twice, in the row of either layer, so both orders of the arguments must give
// the same answer. For layers 3 and 8, ignoring clears bit 8 of row 3 and bit 3 of row 8.
void PhysicsManager::IgnoreLayerCollision(int layer1, int layer2, bool ignore)
{
    if (layer1 < 0 || layer1 > 31 || layer2 < 0 || layer2 > 31)
    {
        ErrorString(Format("layer numbers must be between 0 and %d", 31).c_str());
        return;
    }
    const bool collides = ((m_LayerCollisionMatrix[layer1] >> layer2) & 1u) != 0;
    // The two flags are opposites, so being equal means a change is due: colliding (true) and to
    // be ignored (true). Colliding with ignore false is already the wanted state and returns
    // before the costly walk over the actors.
    if (collides != ignore)
        return;
    if (ignore)
    {
        m_LayerCollisionMatrix[layer1] &= ~(1u << layer2);
        m_LayerCollisionMatrix[layer2] &= ~(1u << layer1);
    }
    else
    {
        m_LayerCollisionMatrix[layer1] |= 1u << layer2;
        m_LayerCollisionMatrix[layer2] |= 1u << layer1;
    }
    // The new matrix affects pairs found from now on; pairs the scene already tracks need the
    // refiltering below.
    FilterInputsChanged();

    PhysicsKit::Scene* scene = GetPhysicsScene();
    if (scene == nullptr)
        return;
    const uint32_t types = PhysicsKit::kListStatic | PhysicsKit::kListDynamic;
    dynamic_array<PhysicsKit::Actor*> actors(kMemTempAlloc);
    actors.resize_uninitialized(scene->getNbActors(types));
    // Sized by the count first, then cut to the number actually written, so no uninitialised
    // pointer is visited. The shapes are fetched in the same way.
    actors.resize_uninitialized(scene->getActors(types, actors.data(), uint32_t(actors.size()), 0));
    dynamic_array<PhysicsKit::Shape*> shapes(kMemTempAlloc);
    for (PhysicsKit::Actor* actor : actors)
    {
        if (actor->getType() != PhysicsKit::kActorDynamic)
            continue;
        shapes.resize_uninitialized(actor->getNbShapes());
        shapes.resize_uninitialized(actor->getShapes(shapes.data(), uint32_t(shapes.size()), 0));
        for (PhysicsKit::Shape* shape : shapes)
        {
            // The low byte of word0 carries the shape's layer, so this depends on the filter data
            // being packed that way.
            const uint32_t layer = shape->getSimulationFilterData().word0 & 0xFF;
            if (layer == uint32_t(layer1) || layer == uint32_t(layer2))
            {
                // Refiltering covers the whole actor, so one shape on either layer is enough and
                // the others need no look.
                scene->resetFiltering(*actor);
                break;
            }
        }
    }
}

// A layer out of range logs an error and reads as not ignored.
bool PhysicsManager::GetIgnoreLayerCollision(int layer1, int layer2) const
{
    if (layer1 < 0 || layer1 > 31 || layer2 < 0 || layer2 > 31)
    {
        ErrorString(Format("layer numbers must be between 0 and %d", 31).c_str());
        return false;
    }
    return ((m_LayerCollisionMatrix[layer1] >> layer2) & 1u) == 0;
}

// The ignore is recorded on both colliders, which is why asking only the first one is enough to
// detect that nothing changes.
void PhysicsManager::IgnoreCollision(PhysicsCollider& collider1, PhysicsCollider& collider2, bool ignore)
{
    if (collider1.IgnoresCollider(collider2) == ignore)
        return;
    if (PhysicsKit::Scene* scene = GetPhysicsScene())
        for (PhysicsCollider* collider : {&collider1, &collider2})
            if (PhysicsKit::Shape* shape = collider->GetKitShape())
                if (PhysicsKit::Actor* actor = shape->getActor())
                    if (actor->getScene() == scene)
                        scene->resetFiltering(*actor);
    collider1.SetIgnoresCollider(collider2, ignore);
    collider2.SetIgnoresCollider(collider1, ignore);
}

// The entry keeps bare pointers until the next report. A collider that goes away earlier must be
// dropped with DropDeferredMeshMessage, or the report would read a dead object.
void PhysicsManager::QueueDeferredMeshMessage(const QueltStr& message, Quelt::Component* collider,
                                              const NamedObject* mesh)
{
    m_DeferredMeshMessages.push_back(DeferredMeshMessage{message, collider, mesh});
}

// Compares addresses only and removes every entry of that collider, so it does nothing when none
// is queued.
void PhysicsManager::DropDeferredMeshMessage(const Quelt::Component* collider)
{
    m_DeferredMeshMessages.erase(std::remove_if(m_DeferredMeshMessages.begin(), m_DeferredMeshMessages.end(),
                                                [&](const DeferredMeshMessage& m) { return m.collider == collider; }),
                                 m_DeferredMeshMessages.end());
}

namespace
{
// Joins two parts with the separator only when both have text.
QueltStr Join(const QueltStr& a, const char* separator, const QueltStr& b)
{
    if (a.empty())
        return b;
    if (b.empty())
        return a;
    return a + separator + b;
}
} // namespace

// Hierarchy path and mesh name are looked up here, not when the message was queued, so the text
// shows the state at the time of the report. Clearing the list at the end makes each message
// appear once.
void PhysicsManager::ReportDeferredMeshMessages()
{
    for (const DeferredMeshMessage& entry : m_DeferredMeshMessages)
    {
        QueltStr context;
        if (entry.collider != nullptr && entry.collider->GetGameObjectPtr() != nullptr)
            context = Quelt::GetHierarchyPathMessage(entry.collider);
        if (entry.mesh != nullptr)
        {
            context = Join(context, ", ", "Mesh asset path \"\"");
            context = Join(context, " ", Format("Mesh name \"%s\"", entry.mesh->GetName()));
        }
        const QueltStr text = Join(entry.message, " ", context);
        ErrorStringObject(text.c_str(), entry.collider != nullptr ? entry.collider->GetInstanceID() : 0);
    }
    m_DeferredMeshMessages.clear();
}

// The switch is per class in the handler table, so it affects all objects of those classes at
// once. Each call with false must be paired with one with true and the same includeRigidbody, or
// these classes stop hearing about transform changes.
void PhysicsManager::SetTransformMessagesEnabled(bool enabled, bool includeRigidbody)
{
    // Without a table, or before the message has its number, there is nothing to switch.
    if (!Quelt::HasMessageHandlerTable() || kTransformChanged.messageID < 0)
        return;
    MessageHandler& handler = Quelt::GetMessageHandler();
    auto apply = [&](int classID)
    {
        if (classID >= 0 && classID < handler.GetClassCount())
            handler.SetMessageHandlerEnabled(classID, kTransformChanged.messageID, enabled);
    };
    for (int id : m_ColliderClassIDs)
        apply(id);
    if (includeRigidbody)
        apply(ClassID(Rigidbody));
}

void PhysicsManager::FixedStep()
{
    // Done before the scene check, so queued messages come out even when there is no scene.
    ReportDeferredMeshMessages();
    PhysicsKit::Scene* scene = GetPhysicsScene();
    if (scene == nullptr)
        return;
    // The pose has to be saved before the scene steps, since afterwards the actor only knows the
    // new one. Clearing skip lets a body added since the last step take part in interpolation.
    // Extrapolating bodies work from the current pose and velocity, so they save nothing.
    for (InterpolationRecord& record : m_InterpolatedBodies)
    {
        record.skip = 0;
        if (record.body->GetInterpolationMode() == kInterpolate)
            if (PhysicsKit::Actor* actor = record.body->GetKitActor())
            {
                const PhysicsKit::Pose pose = actor->getGlobalPose();
                record.previousPosition = FromKit(pose.p);
                record.previousRotation = FromKit(pose.q);
            }
    }
    const TimeManager* time = LoadedTimeManager();
    // Without a time manager the step is 0.02 s, or 50 steps a second.
    const float step = time != nullptr ? time->GetFixedDeltaTime() : 0.02f;
    StepVehicles(step);
    StepKitSceneWithJobHelp(*scene, step, GetMainCompletionTask());
    m_PhysicsTime += double(step);

    // The poses written below come from the kit itself. With the colliders' handlers on, each
    // write would come back to them as a transform change.
    SetTransformMessagesEnabled(false, false);
    m_SyncTransformChanges = false;
    // Shallow lists come first, so a parent is placed before its children. The other way round, a
    // child written at x = 5 would be carried to 6 when its parent then moved by 1.
    for (auto& list : m_BodiesByDepth)
        for (PhysicsBodyDepthEntry& entry : list)
        {
            PhysicsBody& body = *entry.GetData();
            PhysicsKit::Actor* actor = body.GetKitActor();
            if (actor == nullptr || actor->isSleeping())
                continue;
            // Constraints are applied before the pose is read, so the transform receives the
            // constrained result.
            if (body.GetConstraints() != 0)
                body.ApplyConstraints();
            // For these bodies the transform is the source of the pose: it is not overwritten, and
            // no velocity change is sent.
            if (body.GetPoseFromTransform())
                continue;
            const PhysicsKit::Pose pose = actor->getGlobalPose();
            body.SetTransformPose(FromKit(pose.p), Normalize(FromKit(pose.q)), true);
            body.SendVelocityChange(FromKit(actor->getLinearVelocity()));
        }
    // Back on before any message goes out, so that a handler which moves an object has its change
    // noticed.
    SetTransformMessagesEnabled(true, false);
    m_SyncTransformChanges = true;

    // Handlers may ask to destroy the very objects being dispatched; immediate destruction is held
    // off until the last list has been walked.
    SetDisableImmediateDestruction(true);
    DispatchTriggerEvents();
    DispatchTriggerStays();
    DispatchCollisions();
    DispatchJointBreaks();
    SetDisableImmediateDestruction(false);
}

// Takes back the poses that InterpolatePoses showed, so the transforms agree with the actors
// again. It passes false for notify, unlike the other pose writes.
void PhysicsManager::ResetInterpolatedPoses()
{
    for (InterpolationRecord& record : m_InterpolatedBodies)
    {
        PhysicsKit::Actor* actor = record.body->GetKitActor();
        if (actor == nullptr || actor->isSleeping())
            continue;
        const PhysicsKit::Pose pose = actor->getGlobalPose();
        record.body->SetTransformPose(FromKit(pose.p), FromKit(pose.q), false);
    }
}

void InterpolationFactors(double currentTime, double lastFixedTime, float fixedDelta, float& t, float& f)
{
    // Subtracted in double, then narrowed, rather than narrowing both times
    // first: after 3 hours (1e4 s) floats of the two times are 1 ms apart at
    // best, so t and f would move in twentieths of a 0.02 s step and
    // interpolated bodies judder; the doubles' difference is small and exact.
    t = float(currentTime - lastFixedTime);
    // With the last step at 10.0 s, the time at 10.005 s and steps of 0.02 s, t is 0.005 and f is
    // 0.25. A step length of zero gives f = 1, the current pose, instead of a division by zero.
    // Only f is clamped; t may exceed a step.
    f = fixedDelta > 0.0f ? t / fixedDelta : 1.0f;
    f = std::min(1.0f, std::max(0.0f, f));
}

bool InterpolateBodyPose(int mode, float f, float t, const Vector3f& previousPosition,
                         const Quaternionf& previousRotation, const Vector3f& currentPosition,
                         const Quaternionf& currentRotation, const Vector3f& linearVelocity,
                         const Vector3f& angularVelocity, Vector3f& position, Quaternionf& rotation)
{
    if (mode == kInterpolate)
    {
        // Blends from the pose before the last step to the one after it: from x = 1 to x = 3 with
        // f = 0.25 gives 1.5. What is shown therefore trails the simulation by up to one step.
        position = Vector3f(f * currentPosition.x + (1.0f - f) * previousPosition.x,
                            f * currentPosition.y + (1.0f - f) * previousPosition.y,
                            f * currentPosition.z + (1.0f - f) * previousPosition.z);
        rotation = Normalize(Slerp(previousRotation, currentRotation, f));
        return true;
    }
    if (mode == kExtrapolate)
    {
        // Runs ahead of the last step instead: at 2 units per second and t = 0.01, the body is
        // shown 0.02 units further on.
        position = Vector3f(currentPosition.x + t * linearVelocity.x, currentPosition.y + t * linearVelocity.y,
                            currentPosition.z + t * linearVelocity.z);
        const float length = std::sqrt(angularVelocity.x * angularVelocity.x + angularVelocity.y * angularVelocity.y +
                                       angularVelocity.z * angularVelocity.z);
        Quaternionf spin = Quaternionf::identity();
        // A body that hardly turns keeps the identity spin, which avoids dividing by a length near
        // zero.
        if (length > 0.00001f)
        {
            // A quaternion holds half the angle, and dividing by the length turns the velocity
            // into a unit axis. For (0, 2, 0) and t = 0.01, half is 0.01 and the y part is
            // sin(0.01), about 0.01.
            const float half = length * t * 0.5f;
            const float s = std::sin(half) / length;
            spin = Normalize(
                Quaternionf(angularVelocity.x * s, angularVelocity.y * s, angularVelocity.z * s, std::cos(half)));
        }
        // The spin stands on the left, so it turns the body about world axes, those of the angular
        // velocity.
        rotation = Normalize(spin * currentRotation);
        return true;
    }
    // Other modes leave position and rotation unwritten, so the caller must not use them after
    // false.
    return false;
}

void PhysicsManager::InterpolatePoses()
{
    const TimeManager* time = LoadedTimeManager();
    if (!m_RigidbodyClassPresent || time == nullptr)
        return;
    SetTransformMessagesEnabled(false, true);
    m_SyncTransformChanges = false;
    float t = 0.0f, f = 0.0f;
    InterpolationFactors(time->GetCurTime(), time->GetFixedTime(), time->GetFixedDeltaTime(), t, f);
    for (InterpolationRecord& record : m_InterpolatedBodies)
    {
        PhysicsKit::Actor* actor = record.body->GetKitActor();
        // A record with skip still set has the origin as its previous pose, and blending from
        // there would make the body streak across the scene. Sleeping bodies keep the transform
        // they have.
        if (record.skip != 0 || actor == nullptr || actor->isSleeping())
            continue;
        const PhysicsKit::Pose pose = actor->getGlobalPose();
        Vector3f position;
        Quaternionf rotation;
        if (InterpolateBodyPose(record.body->GetInterpolationMode(), f, t, record.previousPosition,
                                record.previousRotation, FromKit(pose.p), FromKit(pose.q),
                                FromKit(actor->getLinearVelocity()), FromKit(actor->getAngularVelocity()), position,
                                rotation))
            record.body->SetTransformPose(position, rotation, true);
    }
    SetTransformMessagesEnabled(true, true);
    m_SyncTransformChanges = true;
}

// The previous pose is only a placeholder, so skip stays 1 until FixedStep has saved a real one.
// Nothing checks for a body already listed; the caller adds it once.
void PhysicsManager::AddInterpolatedBody(PhysicsBody& body)
{
    InterpolationRecord record;
    record.previousPosition = Vector3f(0, 0, 0);
    record.previousRotation = Quaternionf::identity();
    record.skip = 1;
    record.body = &body;
    m_InterpolatedBodies.insert(m_InterpolatedBodies.begin(), record);
}

void PhysicsManager::RemoveInterpolatedBody(PhysicsBody& body)
{
    m_InterpolatedBodies.erase(std::remove_if(m_InterpolatedBodies.begin(), m_InterpolatedBodies.end(),
                                              [&body](const InterpolationRecord& r) { return r.body == &body; }),
                               m_InterpolatedBodies.end());
}

// The pointer refers into the list, so it must not be kept across adding or removing a body.
InterpolationRecord* PhysicsManager::FindInterpolatedBody(const PhysicsBody& body)
{
    for (InterpolationRecord& record : m_InterpolatedBodies)
        if (record.body == &body)
            return &record;
    return nullptr;
}

const InterpolationRecord* PhysicsManager::FindInterpolatedBody(const PhysicsBody& body) const
{
    return const_cast<PhysicsManager*>(this)->FindInterpolatedBody(body);
}

// A depth that reaches the last list is reported and shares that list with all deeper ones, where
// parents are no longer certain to come before children. A negative depth counts as 0.
void PhysicsManager::SetBodyDepth(PhysicsBodyDepthEntry& entry, int depth)
{
    int index = depth;
    if (depth >= kDepthListCount - 1)
    {
        ErrorString(kDepthMessage);
        index = kDepthListCount - 1;
    }
    if (index < 0)
        index = 0;
    // An entry links into one list at a time, so it leaves its old one before it joins the new
    // one.
    entry.RemoveFromList();
    m_BodiesByDepth[index].push_back(entry);
}

void PhysicsManager::UpdateCloth()
{
    // Only this frame's renderers are uploaded after it.
    m_ClothSkinningList.clear();
    PhysicsKit::Scene* cloth = GetClothSceneIfExists();
    if (cloth == nullptr)
        return;
    // Renderers feeding cloth hand their skinned vertices to it.
    SkinnedMeshRenderer::UpdateAllSkinnedMeshes(0, &m_ClothSkinningList);
    // Checked after the skinning update; an empty cloth scene is given up instead of being stepped
    // every frame.
    if (GetClothSceneActors().empty() && cloth->getNbActors(PhysicsKit::kListStatic | PhysicsKit::kListDynamic) == 0)
    {
        ForgetClothScene(true);
        return;
    }
    const TimeManager* time = LoadedTimeManager();
    // Cloth advances by frame time, not by the fixed step, and stands still while the world is not
    // playing. The cloth actors below are still stepped then, with dt = 0.
    const float dt = time != nullptr && Quelt::GameObject::IsWorldPlaying() ? time->GetDeltaTime() : 0.0f;
    if (dt > 0.0f)
        StepKitSceneWithJobHelp(*cloth, dt, GetClothCompletionTask());
    else
        cloth->fetchResults(true);
    StepClothSceneActors(dt);
}

void PhysicsManager::FinishClothFrame()
{
    // The read-back wrote the simulated vertices into the renderers' CPU
    // copies (the cloth skinning waited for its jobs): they go to the device
    // now, or the renderers would draw their unsimulated pose.
    SkinnedMeshRenderer::UploadCloths(m_ClothSkinningList);
    // Uploaded once, then emptied with its memory released, so a second call before the next
    // UpdateCloth has nothing to upload.
    m_ClothSkinningList.clear_dealloc();
}

// The trigger pairs are dropped even when actors remain and the scene is kept. Results are fetched
// before the count, so no step is pending when the scene is replaced.
void PhysicsManager::RebuildSceneIfEmpty()
{
    PhysicsKit::Scene* scene = GetPhysicsScene();
    if (scene == nullptr)
        return;
    ClearTriggerPairs();
    scene->fetchResults(true);
    if (scene->getNbActors(PhysicsKit::kListStatic | PhysicsKit::kListDynamic) != 0)
        return;
    RebuildPhysicsSceneWithMaterials(m_EnableAdaptiveForce);
    // The new scene knows none of the stored settings until this hands it gravity, bounce
    // threshold and default material.
    AwakeFromLoad(kAwakeDefault);
}
