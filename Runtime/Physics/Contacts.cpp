/*
 * Buffers what the physics kit reports and later turns it into messages to game objects. The kit's
 * callbacks only append to the lists of one shared receiver; the PhysicsManager dispatch functions
 * swap those lists out and send the messages, so scripts do not run inside a callback. Touching
 * trigger pairs are also remembered in two maps, one walked for stay messages and one for pairs
 * nobody wants them for. The last functions turn a collision record to the view of its current
 * receiver and build the managed object from it.
 */
#include "Runtime/Physics/Contacts.h"
#include "Runtime/Physics/Joint.h"

#include "Runtime/Mono/MonoFunctions.h"
#include "Runtime/Mono/ScriptingObjectWrapper.h"
#include "Runtime/Mono/ScriptingUtility.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Physics/Collider.h"
#include "Runtime/Physics/PhysicsManager.h"
#include "Runtime/Physics/Rigidbody.h"

#include <algorithm>

namespace
{
// The single receiver shared by the callbacks, the dispatch functions and DropReportsOfCollider.
SimulationEventReceiver gReceiver;
// Stays null until SetJointBreakForceFunction is called; a break is then reported with force 0.
JointBreakForceFunction gJointBreakForce = nullptr;

// The masks of 3 cover two flag bits and are tested against zero, so one removed actor or shape
// out of the two is enough to match.
constexpr uint32_t kHeaderRemovedActors = 3;
constexpr uint32_t kPairRemovedShapes = 3;
constexpr uint32_t kPairHasImpulses = 4;
constexpr uint32_t kTriggerRemovedShapes = 3;

// The velocity the actor met the pair with; a non-dynamic actor counts as
// still.
Vector3f ImpactVelocity(const PhysicsKit::Actor* actor, const PhysicsKit::Vec3& velocity)
{
    if (actor == nullptr || actor->getType() != PhysicsKit::kActorDynamic)
        return Vector3f(0, 0, 0);
    return FromKitVec(velocity);
}

Quelt::GameObject* GameObjectOf(Quelt::Component* component)
{
    return component != nullptr ? component->GetGameObjectPtr() : nullptr;
}

// The body's game object, or the collider's when it has no body.
Quelt::GameObject* ReceiverOf(Rigidbody* body, Collider* collider)
{
    // A body wins even if it has no game object: the result is then null and does not fall back to
    // the collider.
    if (body != nullptr)
        return GameObjectOf(body);
    return GameObjectOf(collider);
}

// Accepts a null game object and does nothing, so callers can pass on an optional receiver
// unchecked.
void Send(Quelt::GameObject* go, const MessageIdentifier& message, Object* argument, int type)
{
    if (go == nullptr)
        return;
    MessageData data;
    data.SetData(argument, type);
    go->SendMessageAny(message, data);
}
} // namespace

SimulationEventReceiver& GetContactReceiver()
{
    return gReceiver;
}

PhysicsKit::SimulationEventCallback* GetSimulationEventReceiver()
{
    return &gReceiver;
}

void SetJointBreakForceFunction(JointBreakForceFunction function)
{
    gJointBreakForce = function;
}

// Turns each usable shape pair into one record. The bodies come from the actors and are shared by
// the pairs of the header, while the colliders come from the shapes of each pair.
void SimulationEventReceiver::onContact(const PhysicsKit::ContactPairHeader& header,
                                        const PhysicsKit::ContactPair* pairs, uint32_t count)
{
    // The components are reached through the actors' user data, so a report with a removed actor
    // is dropped whole before that is read.
    if ((header.flags & kHeaderRemovedActors) != 0)
        return;
    PhysicsKit::Actor* actorA = header.actors[0];
    PhysicsKit::Actor* actorB = header.actors[1];
    Rigidbody* bodyA = actorA != nullptr ? static_cast<Rigidbody*>(actorA->userData) : nullptr;
    Rigidbody* bodyB = actorB != nullptr ? static_cast<Rigidbody*>(actorB->userData) : nullptr;
    for (uint32_t i = 0; i < count; ++i)
    {
        const PhysicsKit::ContactPair& pair = pairs[i];
        if ((pair.flags & kPairRemovedShapes) != 0 || pair.shapes[0] == nullptr || pair.shapes[1] == nullptr)
            continue;
        collisions.emplace_back();
        CollisionRecord& record = collisions.back();
        record.events = pair.events;
        record.bodyA = bodyA;
        record.bodyB = bodyB;
        record.colliderA = static_cast<Collider*>(pair.shapes[0]->userData);
        record.colliderB = static_cast<Collider*>(pair.shapes[1]->userData);
        // The cap limits the impulse sum as well as the stored points, because both grow in the
        // loop below.
        const uint32_t points = std::min(pair.pointCount, kMaxContactsPerRecord);
        record.contacts.reserve(points);
        // A pair without point data still leaves a record, with no contacts and no impulse added,
        // so its messages are sent all the same.
        for (uint32_t p = 0; p < points && pair.points != nullptr; ++p)
        {
            const PhysicsKit::ContactPoint& point = pair.points[p];
            ContactRecord contact;
            contact.colliderA = record.colliderA;
            contact.colliderB = record.colliderB;
            contact.point = FromKitVec(point.position);
            contact.normal = FromKitVec(point.normal);
            record.contacts.push_back(contact);
            // Each point's impulse is a length along its normal. Two points of 3 and 5 with the
            // normal (0, 1, 0) add up to (0, 8, 0).
            if ((pair.flags & kPairHasImpulses) != 0)
                record.impulse += contact.normal * point.impulse;
        }
        // The solver has stopped the bodies by now: the header keeps what
        // they hit each other with.
        record.relativeVelocity =
            ImpactVelocity(actorA, header.linearVelocities[0]) - ImpactVelocity(actorB, header.linearVelocities[1]);
    }
}

// Finds the two colliders of each event in one of two ways: from the shapes' user data, or from
// the remembered pairs when a shape has been removed.
void SimulationEventReceiver::onTrigger(PhysicsKit::TriggerPair* pairs, uint32_t count)
{
    PhysicsManager* manager = GetPhysicsManagerPtr();
    for (uint32_t i = 0; i < count; ++i)
    {
        const PhysicsKit::TriggerPair& pair = pairs[i];
        TriggerEventRecord event;
        event.status = pair.status;
        if ((pair.flags & kTriggerRemovedShapes) != 0)
        {
            // With a removed shape the pointers serve only as a key and are not followed. The
            // colliders come from the entry stored when the touch began; if there is none, nobody
            // can be told and the event is dropped.
            if (manager == nullptr ||
                !manager->TakeTriggerPair(PhysicsManager::MakeTriggerPairKey(pair.triggerShape, pair.otherShape),
                                          event.trigger, event.other))
                continue;
        }
        else
        {
            if (pair.triggerShape == nullptr || pair.otherShape == nullptr)
                continue;
            event.trigger = static_cast<Collider*>(pair.triggerShape->userData);
            event.other = static_cast<Collider*>(pair.otherShape->userData);
        }
        if (event.trigger == nullptr || event.other == nullptr)
            continue;
        triggerEvents.push_back(event);
    }
}

void SimulationEventReceiver::onConstraintBreak(PhysicsKit::ConstraintInfo* constraints, uint32_t count)
{
    // The kit joint's user data names its joint component; it is kept by
    // instance ID until the dispatch, which scripts may run into first.
    for (uint32_t i = 0; i < count; ++i)
    {
        const Joint* joint = Joint::FromKitUserData(constraints[i].externalReference);
        const int id = joint != nullptr ? joint->GetInstanceID() : 0;
        // An ID of 0 means no joint was found. The second test keeps only IDs that still lead to
        // an object.
        if (id != 0 && Object::IDToPointer(id) != nullptr)
            brokenJoints.push_back(id);
    }
}

// --- Dispatch ------------------------------------------------------------------

bool PhysicsManager::TakeTriggerPair(const TriggerPairKey& key, Collider*& trigger, Collider*& other)
{
    bool found = false;
    // Both maps are searched to the end because a pair can be in both: the Wake functions copy an
    // entry to the stay map and leave the quiet one in place.
    for (TriggerPairMap* map : {&m_TriggerStayPairs, &m_QuietTriggerPairs})
    {
        auto it = map->find(key);
        if (it == map->end())
            continue;
        trigger = it->second.trigger;
        other = it->second.other;
        map->erase(it);
        found = true;
    }
    return found;
}

void PhysicsManager::ClearTriggerPairs()
{
    m_TriggerStayPairs.clear();
    m_QuietTriggerPairs.clear();
}

// Tells each side about the other collider. Take a trigger T and a collider C on a child of a
// body's object: T's object receives C and the body's object receives T. C's own object hears of T
// only if C is a trigger too.
void PhysicsManager::SendTriggerMessage(Collider& trigger, Collider& other, const MessageIdentifier& message)
{
    const int type = ClassID(Collider);
    Send(trigger.GetGameObjectPtr(), message, &other, type);
    Rigidbody* otherBody = other.GetRigidbody();
    Send(ReceiverOf(otherBody, &other), message, &trigger, type);
    // Comparing the game objects avoids a second message when the body and the collider sit on the
    // same one.
    if (otherBody != nullptr && otherBody->GetGameObjectPtr() != other.GetGameObjectPtr() && other.GetIsTrigger())
        Send(other.GetGameObjectPtr(), message, &trigger, type);
    Rigidbody* triggerBody = trigger.GetRigidbody();
    // The body above the trigger is told as well, unless it shares the trigger's game object,
    // which the first Send has served.
    if (triggerBody != nullptr && triggerBody->GetGameObjectPtr() != trigger.GetGameObjectPtr())
        Send(triggerBody->GetGameObjectPtr(), message, &other, type);
}

void PhysicsManager::DispatchTriggerEvents()
{
    std::vector<TriggerEventRecord> events;
    // Swapping first means that events reported while handlers run go to the receiver's list and
    // cannot reallocate the one being walked.
    events.swap(gReceiver.triggerEvents);
    for (const TriggerEventRecord& event : events)
    {
        Collider& trigger = *event.trigger;
        Collider& other = *event.other;
        // The pair key is made from the shapes, so a collider that has lost its shape since the
        // report cannot be handled here.
        if (trigger.GetShape() == nullptr || other.GetShape() == nullptr)
            continue;
        const TriggerPairKey key = MakeTriggerPairKey(trigger.GetShape(), other.GetShape());
        if (event.status == PhysicsKit::kPairNotifyTouchFound)
        {
            Rigidbody* otherBody = other.GetRigidbody();
            Rigidbody* triggerBody = trigger.GetRigidbody();
            // Gathers the messages supported by the possible receivers of SendTriggerMessage. If
            // one of them handles stay, the pair goes to the map walked by DispatchTriggerStays;
            // otherwise it waits in the quiet map and costs nothing per step.
            const uint32_t messages = SupportedMessagesOf(trigger.GetGameObjectPtr()) |
                                      SupportedMessagesOf(other.GetGameObjectPtr()) |
                                      SupportedMessagesOf(ReceiverOf(otherBody, &other)) |
                                      SupportedMessagesOf(ReceiverOf(triggerBody, &trigger));
            TriggerPairMap& map = (messages & kSupportsTriggerStay) != 0 ? m_TriggerStayPairs : m_QuietTriggerPairs;
            TriggerPairEntry& entry = map[key];
            // The flag makes the next DispatchTriggerStays skip this pair once, so the enter
            // message is not followed at once by a stay. The entry is filled before the send and
            // not touched after it, because a handler may cause it to be erased.
            entry.justEntered = true;
            entry.trigger = &trigger;
            entry.other = &other;
            SendTriggerMessage(trigger, other, kEnterTrigger);
        }
        else if (event.status == PhysicsKit::kPairNotifyTouchLost)
        {
            // Erased from both maps, since a woken pair is in both, and before the send, so exit
            // handlers already find the pair gone.
            m_TriggerStayPairs.erase(key);
            m_QuietTriggerPairs.erase(key);
            SendTriggerMessage(trigger, other, kExitTrigger);
        }
    }
    // Messages may have buffered nothing new; keep the storage of the last step.
    events.clear();
    // The emptied vector goes back for its capacity, but only if no new events have arrived; those
    // must wait for the next dispatch.
    if (gReceiver.triggerEvents.empty())
        gReceiver.triggerEvents.swap(events);
}

// Sends the stay message for remembered pairs whose colliders still have the shapes they were
// stored under.
void PhysicsManager::DispatchTriggerStays()
{
    // Handlers may change the map: walk a copy of the keys, looking each up.
    std::vector<TriggerPairKey> keys;
    keys.reserve(m_TriggerStayPairs.size());
    for (const auto& item : m_TriggerStayPairs)
        keys.push_back(item.first);
    for (const TriggerPairKey& key : keys)
    {
        // A handler of an earlier pair may have erased this one, so a missing key is normal.
        auto it = m_TriggerStayPairs.find(key);
        if (it == m_TriggerStayPairs.end())
            continue;
        TriggerPairEntry& entry = it->second;
        // The first walk after an enter or a wake only clears the flag; stay messages begin with
        // the following one.
        if (entry.justEntered)
        {
            entry.justEntered = false;
            continue;
        }
        const PhysicsKit::Shape* triggerShape = entry.trigger != nullptr ? entry.trigger->GetShape() : nullptr;
        const PhysicsKit::Shape* otherShape = entry.other != nullptr ? entry.other->GetShape() : nullptr;
        // The key was made from the shapes at the time of the touch. If a collider has since
        // received another shape, the key no longer matches and the entry is dropped without an
        // exit message.
        if (triggerShape == nullptr || otherShape == nullptr || MakeTriggerPairKey(triggerShape, otherShape) != key)
        {
            m_TriggerStayPairs.erase(it);
            continue;
        }
        Collider& trigger = *entry.trigger;
        Collider& other = *entry.other;
        // Neither the iterator nor the entry is used after this call, as a handler may erase the
        // pair.
        SendTriggerMessage(trigger, other, kStayTrigger);
    }
}

void PhysicsManager::DispatchCollisions()
{
    std::vector<CollisionRecord> records;
    // Taken out before any handler runs, so new reports cannot move the records that the messages
    // point to.
    records.swap(gReceiver.collisions);
    for (CollisionRecord& record : records)
    {
        Quelt::GameObject* sideA = ReceiverOf(record.bodyA, record.colliderA);
        Quelt::GameObject* sideB = ReceiverOf(record.bodyB, record.colliderB);
        // The events are bits, so one record can send several messages. A touch both found and
        // lost in one report sends enter before exit.
        const struct
        {
            uint32_t event;
            const MessageIdentifier* message;
        } order[] = {{PhysicsKit::kPairNotifyTouchFound, &kEnterContact},
                     {PhysicsKit::kPairNotifyTouchLost, &kExitContact},
                     {PhysicsKit::kPairNotifyTouchPersists, &kStayContact}};
        for (const auto& step : order)
        {
            if ((record.events & step.event) == 0)
                continue;
            MessageData data;
            // The message carries a pointer to the record, not a view for one side. That is why
            // receiverSide is set just before each send: GetScriptCollisionValues reads it to
            // decide which side is the other one.
            data.SetData(&record, kMessageParameterCollision);
            record.receiverSide = 0;
            if (sideA != nullptr)
                sideA->SendMessageAny(*step.message, data);
            record.receiverSide = 1;
            if (sideB != nullptr)
                sideB->SendMessageAny(*step.message, data);
        }
    }
    records.clear();
    if (gReceiver.collisions.empty())
        gReceiver.collisions.swap(records);
}

// Reports each broken joint to its game object and then destroys the joint component.
void PhysicsManager::DispatchJointBreaks()
{
    std::vector<int> joints;
    joints.swap(gReceiver.brokenJoints);
    for (int id : joints)
    {
        // Looked up by ID because a handler for an earlier joint may have destroyed this one.
        Object* object = Object::IDToPointer(id);
        Quelt::Component* joint = object != nullptr && object->IsDerivedFrom(ClassID(Component))
                                      ? static_cast<Quelt::Component*>(object)
                                      : nullptr;
        // Only an active game object gets the message; the destruction below does not depend on
        // that.
        if (joint != nullptr && joint->GetGameObjectPtr() != nullptr && joint->GetGameObject().IsActive())
        {
            MessageData data;
            data.SetFloat(gJointBreakForce != nullptr ? gJointBreakForce(*joint) : 0.0f);
            joint->GetGameObject().SendMessageAny(kJointBreak, data);
        }
        // The handler just called may have destroyed the joint itself, so the pointer from before
        // the message must not be reused.
        object = Object::IDToPointer(id);
        joint = object != nullptr && object->IsDerivedFrom(ClassID(Component)) ? static_cast<Quelt::Component*>(object)
                                                                               : nullptr;
        if (joint != nullptr && joint->GetGameObjectPtr() != nullptr)
        {
            // Immediate destruction is allowed for this one call and disabled again right after
            // it.
            SetDisableImmediateDestruction(false);
            DestroyObjectHighLevel(joint);
            SetDisableImmediateDestruction(true);
        }
    }
}

// Drops the pairs in which either collider belongs to the body. No exit message is sent.
void PhysicsManager::ForgetTriggerPairsOfBody(const Rigidbody& body)
{
    for (TriggerPairMap* map : {&m_TriggerStayPairs, &m_QuietTriggerPairs})
        for (auto it = map->begin(); it != map->end();)
        {
            const TriggerPairEntry& e = it->second;
            const bool involved = (e.trigger != nullptr && e.trigger->GetRigidbody() == &body) ||
                                  (e.other != nullptr && e.other->GetRigidbody() == &body);
            // Erasing invalidates the current iterator, so the loop goes on from the one erase
            // returns and steps forward only when the entry is kept.
            it = involved ? map->erase(it) : std::next(it);
        }
}

// Compares addresses only and does not look into the colliders, unlike the version for a body. It
// sends no exit message either.
void PhysicsManager::ForgetTriggerPairsOfCollider(const Collider& collider)
{
    for (TriggerPairMap* map : {&m_TriggerStayPairs, &m_QuietTriggerPairs})
        for (auto it = map->begin(); it != map->end();)
        {
            const TriggerPairEntry& e = it->second;
            it = (e.trigger == &collider || e.other == &collider) ? map->erase(it) : std::next(it);
        }
}

// Starts stay messages for quiet pairs of this collider, for use when its receivers may have begun
// to handle them. The quiet entry remains, so code that ends a pair has to clear both maps.
void PhysicsManager::WakeTriggerPairsOfCollider(const Collider& collider)
{
    for (const auto& [key, entry] : m_QuietTriggerPairs)
        if (entry.trigger == &collider || entry.other == &collider)
        {
            TriggerPairEntry copy = entry;
            // Treated as newly entered, so the next walk only clears the flag. Only the stay map
            // is written, which keeps the loop over the quiet map valid.
            copy.justEntered = true;
            m_TriggerStayPairs[key] = copy;
        }
}

// The same for pairs in which either collider belongs to the body; GetRigidbody is called on both,
// hence the null checks first.
void PhysicsManager::WakeTriggerPairsOfBody(const Rigidbody& body)
{
    for (const auto& [key, entry] : m_QuietTriggerPairs)
        if (entry.trigger != nullptr && entry.other != nullptr &&
            (entry.trigger->GetRigidbody() == &body || entry.other->GetRigidbody() == &body))
        {
            TriggerPairEntry copy = entry;
            copy.justEntered = true;
            m_TriggerStayPairs[key] = copy;
        }
}

// Removes reports not yet dispatched that hold a raw pointer to this collider. Lists already
// swapped out by a running dispatch are not reached.
void PhysicsManager::DropReportsOfCollider(const Collider& collider)
{
    std::vector<CollisionRecord>& records = gReceiver.collisions;
    records.erase(std::remove_if(records.begin(), records.end(),
                                 [&collider](const CollisionRecord& r)
                                 { return r.colliderA == &collider || r.colliderB == &collider; }),
                  records.end());
    std::vector<TriggerEventRecord>& events = gReceiver.triggerEvents;
    events.erase(std::remove_if(events.begin(), events.end(),
                                [&collider](const TriggerEventRecord& e)
                                { return e.trigger == &collider || e.other == &collider; }),
                 events.end());
}

// --- The managed collision ---------------------------------------------------------

ScriptCollisionValues GetScriptCollisionValues(const CollisionRecord& record)
{
    ScriptCollisionValues values;
    values.impulse = record.impulse;
    // Side 1 means that B receives the message, so the other body and collider are A's; side 0 is
    // the reverse.
    const bool sideB = record.receiverSide == 1;
    values.rigidbody = sideB ? record.bodyA : record.bodyB;
    values.collider = sideB ? record.colliderA : record.colliderB;
    // The record stores A's velocity minus B's. With A at (2, 0, 0) and B still, B is given (2, 0,
    // 0) and A is given (-2, 0, 0): the other's velocity as seen by the receiver. The impulse is
    // not turned round.
    values.relativeVelocity = sideB ? record.relativeVelocity : -record.relativeVelocity;
    for (const ContactRecord& c : record.contacts)
    {
        ScriptCollisionValues::Contact contact;
        contact.point = c.point;
        // Normals are kept as stored for side B and reversed for side A, in step with the
        // velocity.
        contact.normal = sideB ? c.normal : -c.normal;
        const Collider* self = sideB ? c.colliderB : c.colliderA;
        const Collider* other = sideB ? c.colliderA : c.colliderB;
        // An ID of 0 stands for a missing collider.
        contact.thisColliderID = self != nullptr ? self->GetInstanceID() : 0;
        contact.otherColliderID = other != nullptr ? other->GetInstanceID() : 0;
        values.contacts.push_back(contact);
    }
    return values;
}

// Builds the managed Collision for the side in receiverSide. Classes and fields are looked up
// before anything is created, so a missing one gives null and not a half-filled object.
MonoObject* CreateScriptCollision(const CollisionRecord& record)
{
    ScriptingClassPtr collisionClass = Scripting::FindClassOptional("QueltEngine.dll", "QueltEngine", "Collision");
    ScriptingClassPtr contactClass = Scripting::FindClassOptional("QueltEngine.dll", "QueltEngine", "ContactPoint");
    if (collisionClass == nullptr || contactClass == nullptr)
        return nullptr;
    MonoClassField* fields[5] = {Scripting::FindFieldByName(collisionClass, "m_Impulse"),
                                 Scripting::FindFieldByName(collisionClass, "m_RelativeVelocity"),
                                 Scripting::FindFieldByName(collisionClass, "m_Rigidbody"),
                                 Scripting::FindFieldByName(collisionClass, "m_Collider"),
                                 Scripting::FindFieldByName(collisionClass, "m_Contacts")};
    for (MonoClassField* field : fields)
        if (field == nullptr)
            return nullptr;
    const ScriptCollisionValues values = GetScriptCollisionValues(record);
    MonoObject* collision = Scripting::NewManagedObject(collisionClass);
    if (collision == nullptr)
        return nullptr;
    // Mono takes the address of the data for a value-type field, hence these local copies. For the
    // reference fields further down it takes the object pointer itself, and null is a valid value.
    Vector3f impulse = values.impulse, velocity = values.relativeVelocity;
    gMono.mono_field_set_value(collision, fields[0], &impulse);
    gMono.mono_field_set_value(collision, fields[1], &velocity);
    MonoObject* body = values.rigidbody != nullptr ? Scripting::ScriptingWrapperFor(values.rigidbody) : nullptr;
    MonoObject* collider = values.collider != nullptr ? Scripting::ScriptingWrapperFor(values.collider) : nullptr;
    gMono.mono_field_set_value(collision, fields[2], body);
    gMono.mono_field_set_value(collision, fields[3], collider);
    // ContactPoint: point, normal, this collider's ID, the other's ID.
    struct ManagedContact
    {
        Vector3f point, normal;
        int32_t thisCollider, otherCollider;
    };
    // Elements are written as raw memory, so the layout has to agree with the managed struct: two
    // vectors of 12 bytes and two IDs of 4 make 32.
    static_assert(sizeof(ManagedContact) == 32, "four fields, no padding");
    ScriptingArrayPtr contacts =
        Scripting::NewManagedArray(contactClass, int(sizeof(ManagedContact)), values.contacts.size());
    for (size_t i = 0; i < values.contacts.size(); ++i)
    {
        const ScriptCollisionValues::Contact& c = values.contacts[i];
        ManagedContact m{c.point, c.normal, c.thisColliderID, c.otherColliderID};
        *static_cast<ManagedContact*>(Scripting::GetArrayElementPtr(contacts, i, sizeof(ManagedContact))) = m;
    }
    gMono.mono_field_set_value(collision, fields[4], contacts);
    return collision;
}
