/*
 * Turns Box2D's contact callbacks into enter, stay and exit messages, with one record per collider
 * pair however many of their fixtures touch. The callbacks only update the records in m_Pairs.
 * DispatchContactMessages later moves each record to its next state, copies what has to be told
 * into m_Queue and sends from there. m_KeysByOwner lists pair keys by collider and by body, so
 * removal needs no full scan; its keys can be stale and are checked against the live record before
 * use. Removal also marks queued copies as dropped.
 */
#include "Runtime/Physics2D/ContactTracker2D.h"
#include "Runtime/Physics2D/Effectors2D.h"

#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/MessageIdentifier.h"
#include "Runtime/Physics2D/Collider2D.h"
#include "Runtime/Physics2D/Physics2DScripting.h"
#include "Runtime/Physics2D/Physics2DSettings.h"
#include "Runtime/Physics2D/PhysicsManager2D.h"
#include "Runtime/Physics2D/Rigidbody2D.h"

#include <algorithm>
#include <functional>

// Orders the pair by instance ID, so both argument orders give one key: IDs 7 and 3 become {3, 7}
// either way. If one side is null, the given order is kept.
ColliderPairKey MakeColliderPairKey(Collider2D* a, Collider2D* b)
{
    if (a != nullptr && b != nullptr && b->GetInstanceID() < a->GetInstanceID())
        return ColliderPairKey{b, a};
    return ColliderPairKey{a, b};
}

uint32_t HashColliderPair(uint32_t a, uint32_t b)
{
    // The mix relies on unsigned wraparound at 32 bits. Swapping a and b changes the result, so
    // callers pass the IDs of an already ordered key.
    uint32_t h = a * 4097u + 0x7ED55D16u;
    h = b ^ (h >> 19) ^ h ^ 0xC761C23Cu;
    h = h * 33u + 0x165667B1u;
    h = (h + 0xD3A2646Cu) ^ (h << 9);
    return h;
}

uint32_t HashColliderPairKey(const ColliderPairKey& key)
{
    // Hashes the instance IDs and not the addresses; a null side counts as 0.
    const uint32_t a = key.first != nullptr ? uint32_t(key.first->GetInstanceID()) : 0u;
    const uint32_t b = key.second != nullptr ? uint32_t(key.second->GetInstanceID()) : 0u;
    return HashColliderPair(a, b);
}

namespace
{
Collider2D* ColliderOf(b2Fixture* fixture)
{
    return reinterpret_cast<Collider2D*>(fixture->GetUserData().pointer);
}

bool IsActiveAndEnabledCollider(Collider2D* collider)
{
    // EndContact asks this of both sides to decide whether an exit message is still due.
    return collider != nullptr && collider->GetGameObjectPtr() != nullptr && collider->GetGameObject().IsActive() &&
           collider->GetEnabled();
}

// The body whose velocity a side moves with: its rigid body's, else the ground.
b2Body* VelocityBody(Rigidbody2D* rigidbody)
{
    if (rigidbody != nullptr && rigidbody->GetBody() != nullptr)
        return rigidbody->GetBody();
    return GetGroundBody();
}

b2Vec2 PointVelocity(b2Body* body, const b2Vec2& p)
{
    if (body == nullptr)
        return b2Vec2(0.0f, 0.0f);
    // Adds the spin's share to the linear velocity, measured from the centre of mass. A body
    // turning at 2 rad/s adds (0, 6) at a point 3 units to the right of its centre.
    return body->GetLinearVelocity() + b2Cross(body->GetAngularVelocity(), p - body->GetWorldCenter());
}
} // namespace

Collision2DView ViewCollision2D(const ContactRecord2D& record)
{
    Collision2DView view = {};
    // Shows the record from one receiver's side. Unswapped, the other party is A and the
    // receiver's own collider is B; swapped, it is the reverse. The record's normal and relative
    // velocity are stated from A to B, so both change sign with the swap.
    const bool swap = record.swap != 0;
    view.rigidbody = swap ? record.rigidbodyB : record.rigidbodyA;
    view.collider = swap ? record.colliderB : record.colliderA;
    view.ownCollider = swap ? record.colliderA : record.colliderB;
    // Keeps the count within the two point slots: -1 gives 0 and 5 gives 2.
    view.pointCount = record.pointCount < 0 ? 0 : (record.pointCount > 2 ? 2 : record.pointCount);
    for (int i = 0; i < view.pointCount; ++i)
        view.points[i] = record.points[i];
    view.normal = swap ? -record.normal : record.normal;
    view.relativeVelocity = swap ? -record.relativeVelocity : record.relativeVelocity;
    view.enabled = record.enabled != 0;
    return view;
}

ContactTracker2D::ContactTracker2D() : m_Queue(kMemDynamicArray) {}

ContactTracker2D::~ContactTracker2D() = default;

void ContactTracker2D::BeginContact(b2Contact* contact)
{
    // Runs before the collider test, so effectors also hear of contacts that get no record here.
    Effector2D::ContactBegin(contact);
    b2Fixture* fixtureA = contact->GetFixtureA();
    b2Fixture* fixtureB = contact->GetFixtureB();
    Collider2D* a = ColliderOf(fixtureA);
    Collider2D* b = ColliderOf(fixtureB);
    if (a == nullptr || b == nullptr)
        return;
    bool inserted = false;
    ContactRecord2D& record = m_Pairs.FindOrInsert(MakeColliderPairKey(a, b), &inserted).value;
    // Another fixture contact of a pair that already touches only raises the count. With two
    // contacts, the first EndContact leaves 1 and the pair goes on; the second ends it.
    if (!inserted && (record.state == kContactEntered || record.state == kContactStaying))
    {
        record.enabled = contact->IsEnabled() ? 1 : 0;
        ++record.contactCount;
        return;
    }
    const bool wasRebuilt = !inserted && record.state == kContactRebuilt;
    // Saved because the reset below wipes it, and a rebuilt pair needs it back.
    const uint8_t reported = record.reported;
    record = ContactRecord2D();
    // The bodies are looked up again for each new touch, so a reused record can name other bodies
    // than before.
    record.rigidbodyA = a->GetAttachedRigidbody(false);
    record.rigidbodyB = b->GetAttachedRigidbody(false);
    record.colliderA = a;
    record.colliderB = b;
    record.contactCount = 1;
    record.enabled = contact->IsEnabled() ? 1 : 0;
    record.isTrigger = (fixtureA->IsSensor() || fixtureB->IsSensor()) ? 1 : 0;
    // A rebuilt pair carries on as staying, so scripts see neither an exit nor a second enter for
    // it.
    if (wasRebuilt)
    {
        record.state = kContactStaying;
        record.reported = reported;
    }
    else
    {
        record.state = kContactEntered;
        record.reported = 0;
    }
    // Runs for reused records as well, so a key can be listed twice; AddOwnerKey weeds out the
    // duplicates later.
    IndexRecord(record, MakeColliderPairKey(a, b));
}

bool ContactTracker2D::RecordNames(const ContactRecord2D& record, const void* owner)
{
    return record.colliderA == owner || record.colliderB == owner || record.rigidbodyA == owner ||
           record.rigidbodyB == owner;
}

void ContactTracker2D::IndexRecord(const ContactRecord2D& record, const ColliderPairKey& key)
{
    // The hash is taken now, while both colliders exist. Later lookups pass it on and need not
    // read instance IDs through pointers that may be stale by then.
    const OwnerKey listed{key, HashColliderPairKey(key)};
    AddOwnerKey(record.colliderA, listed);
    if (record.colliderB != record.colliderA)
        AddOwnerKey(record.colliderB, listed);
    if (record.rigidbodyA != nullptr)
        AddOwnerKey(record.rigidbodyA, listed);
    // A body that stands on both sides is listed once.
    if (record.rigidbodyB != nullptr && record.rigidbodyB != record.rigidbodyA)
        AddOwnerKey(record.rigidbodyB, listed);
}

ContactRecord2D* ContactTracker2D::FindListed(const OwnerKey& key)
{
    // A null result means that the pair's record was erased after the key was listed, since
    // erasing a record leaves the index as it is.
    auto* entry = m_Pairs.FindByHash(key.key, key.hash);
    return entry != nullptr ? &entry->value : nullptr;
}

void ContactTracker2D::AddOwnerKey(const void* owner, const OwnerKey& key)
{
    OwnerKeys& list = m_KeysByOwner[owner];
    list.keys.push_back(key);
    // Stale and double keys are left in place until the list reaches its threshold, so most
    // additions are a plain append.
    if (list.keys.size() < list.compactAt)
        return;
    // Keep one entry per live record that still names the owner.
    const auto less = [](const OwnerKey& x, const OwnerKey& y)
    {
        // std::less orders pointers to unrelated objects, which the plain operator does not
        // promise.
        std::less<const Collider2D*> before;
        return x.key.first != y.key.first ? before(x.key.first, y.key.first) : before(x.key.second, y.key.second);
    };
    // std::unique only drops equal neighbours, so the sort has to come first.
    std::sort(list.keys.begin(), list.keys.end(), less);
    list.keys.erase(std::unique(list.keys.begin(), list.keys.end()), list.keys.end());
    size_t kept = 0;
    for (const OwnerKey& k : list.keys)
    {
        const ContactRecord2D* record = FindListed(k);
        // Survivors are written over the front of the same list; kept never gets ahead of the key
        // being read.
        if (record != nullptr && RecordNames(*record, owner))
            list.keys[kept++] = k;
    }
    list.keys.resize(kept);
    // The next clean-up waits for twice the survivors but at least 8 keys: 3 left gives 8, 10 left
    // gives 20. This spreads the cost of sorting over many additions.
    list.compactAt = std::max<size_t>(8, kept * 2);
}

std::vector<ContactTracker2D::OwnerKey> ContactTracker2D::TakeOwnerKeys(const void* owner)
{
    std::vector<OwnerKey> keys;
    auto it = m_KeysByOwner.find(owner);
    if (it != m_KeysByOwner.end())
    {
        // Moves the list out before its index entry is erased, so the caller loops over keys it
        // owns. An unknown owner gives an empty list.
        keys.swap(it->second.keys);
        m_KeysByOwner.erase(it);
    }
    return keys;
}

void ContactTracker2D::EndContact(b2Contact* contact)
{
    Effector2D::ContactEnd(contact);
    // The contact's flags are restored ahead of the early returns, so this happens for each
    // contact that ends, recorded or not.
    contact->SetDisabledForLifetime(false);
    contact->SetEnabled(true);
    Collider2D* a = ColliderOf(contact->GetFixtureA());
    Collider2D* b = ColliderOf(contact->GetFixtureB());
    if (a == nullptr || b == nullptr)
        return;
    ContactRecord2D* record = m_Pairs.FindValue(MakeColliderPairKey(a, b));
    if (record == nullptr)
        return;
    // The pair still touches as long as other fixture contacts remain.
    if (--record->contactCount > 0)
        return;
    // An exit is owed only while both sides are active and enabled; otherwise the record is
    // dropped without a message.
    if (IsActiveAndEnabledCollider(a) && IsActiveAndEnabledCollider(b))
    {
        // A rebuilt record must outlive the end of its old contact, or BeginContact could not
        // resume it. For the others, reported decides: a pair that began and ended before any
        // dispatch still owes both enter and exit.
        if (record->state != kContactDropped && record->state != kContactRebuilt)
            record->state = record->reported ? kContactExiting : kContactEnteredAndExited;
    }
    else
        record->state = kContactDropped;
}

void ContactTracker2D::PreSolve(b2Contact* contact, const b2Manifold*)
{
    // Box2D enables a contact again on each update, so a lasting disable has to be repeated before
    // each solve.
    if (contact->IsDisabledForLifetime())
        contact->SetEnabled(false);
    else
        Effector2D::ContactPreSolve(contact);
    b2Fixture* fixtureA = contact->GetFixtureA();
    b2Fixture* fixtureB = contact->GetFixtureB();
    Collider2D* a = ColliderOf(fixtureA);
    Collider2D* b = ColliderOf(fixtureB);
    if (a == nullptr || b == nullptr)
        return;
    ContactRecord2D* record = m_Pairs.FindValue(MakeColliderPairKey(a, b));
    if (record == nullptr)
        return;
    // Read after the effector has run, so the record holds its decision for this step.
    record->enabled = contact->IsEnabled() ? 1 : 0;
    // A pair that is already ending keeps its last points and normal, which its exit message will
    // carry.
    if (record->state != kContactEntered && record->state != kContactStaying && record->state != kContactRebuilt)
        return;
    const b2Manifold* manifold = contact->GetManifold();
    b2WorldManifold world;
    // The manifold is in local coordinates; the two body transforms and shape radii turn it into
    // world points, a normal and separations.
    world.Initialize(manifold, fixtureA->GetBody()->GetTransform(), fixtureA->GetShape()->m_radius,
                     fixtureB->GetBody()->GetTransform(), fixtureB->GetShape()->m_radius);
    record->pointCount = manifold->pointCount;
    record->normal = Vector2f(world.normal.x, world.normal.y);
    for (int i = 0; i < 2; ++i)
    {
        record->points[i] = Vector2f(world.points[i].x, world.points[i].y);
        record->separations[i] = world.separations[i];
    }
    // The record's colliders may be stored swapped against the fixtures.
    Rigidbody2D* bodyOfA = record->colliderA == a ? record->rigidbodyA : record->rigidbodyB;
    Rigidbody2D* bodyOfB = record->colliderA == a ? record->rigidbodyB : record->rigidbodyA;
    const b2Vec2 p = world.points[0];
    // Velocity of fixture B's side minus that of A's, at the first contact point: B moving at 1
    // and A at 3 along x gives -2.
    const b2Vec2 relative = PointVelocity(VelocityBody(bodyOfB), p) - PointVelocity(VelocityBody(bodyOfA), p);
    if (record->colliderA == a)
        record->relativeVelocity = Vector2f(relative.x, relative.y);
    else
    {
        // Both vectors are turned to run from the record's A to its B, the direction
        // ViewCollision2D counts on.
        record->relativeVelocity = Vector2f(-relative.x, -relative.y);
        record->normal = -record->normal;
    }
}

// Works in two passes: the first settles the records and queues copies, the second sends them. No
// callback runs during the walk over m_Pairs, so scripts may remove colliders or bodies while
// messages go out.
void ContactTracker2D::DispatchContactMessages()
{
    m_Queue.clear();
    m_Pairs.ForEach(
        [&](ColliderPairTable<ContactRecord2D>::Entry& entry)
        {
            ContactRecord2D& record = entry.value;
            // No new contact took the rebuilt pair up before this dispatch, so the touch is over.
            if (record.state == kContactRebuilt)
                record.state = kContactExiting;
            switch (record.state)
            {
            case kContactDropped:
                m_Pairs.Erase(entry);
                break;
            case kContactEnteredAndExited:
            {
                // One copy serves for both messages, enter first, because the record itself is
                // erased here.
                ContactRecord2D copy = record;
                copy.state = kContactEntered;
                m_Queue.push_back(copy);
                copy.state = kContactExiting;
                m_Queue.push_back(copy);
                m_Pairs.Erase(entry);
                break;
            }
            case kContactExiting:
                m_Queue.push_back(record);
                m_Pairs.Erase(entry);
                break;
            case kContactEntered:
            case kContactStaying:
            {
                // EndContact reads this later to tell a pair whose enter was queued from one that
                // came and went between dispatches.
                record.reported = 1;
                if (record.state == kContactEntered)
                    m_Queue.push_back(record);
                else
                {
                    // A stay is queued only if a rigid body on either side is awake. One without a
                    // Box2D body counts as awake, a missing one does not. A sleeping pair stays on
                    // record and falls silent.
                    auto awake = [](Rigidbody2D* body)
                    { return body != nullptr && (body->GetBody() == nullptr || body->GetBody()->IsAwake()); };
                    if (awake(record.rigidbodyA) || awake(record.rigidbodyB))
                        m_Queue.push_back(record);
                }
                // Set after the copy was queued, so the message still says entered while the
                // record moves on.
                record.state = kContactStaying;
                break;
            }
            default:
                break;
            }
        });
    for (size_t i = 0; i < m_Queue.size(); ++i)
        Send(i);
    m_Queue.clear();
    m_Queue.shrink_to_fit();
}

void ContactTracker2D::Send(size_t index)
{
    const Physics2DSettings* settings = GetPhysics2DSettingsPtr();
    const bool changeStops = settings != nullptr && settings->GetChangeStopsCallbacks();
    struct Receiver
    {
        Quelt::Component* component;
        bool sideA;
    };
    Receiver receivers[4];
    {
        const ContactRecord2D& r = m_Queue[index];
        Quelt::GameObject* goA = r.colliderA != nullptr ? r.colliderA->GetGameObjectPtr() : nullptr;
        Quelt::GameObject* goB = r.colliderB != nullptr ? r.colliderB->GetGameObjectPtr() : nullptr;
        // If a collider shares its game object with its rigid body, only the body is used as
        // receiver; otherwise that object would be sent the message twice.
        const bool skipColliderA = r.rigidbodyA != nullptr && r.rigidbodyA->GetGameObjectPtr() == goA;
        const bool skipColliderB = r.rigidbodyB != nullptr && r.rigidbodyB->GetGameObjectPtr() == goB;
        receivers[0] = {r.rigidbodyA, true};
        receivers[1] = {skipColliderA ? nullptr : r.colliderA, true};
        receivers[2] = {r.rigidbodyB, false};
        receivers[3] = {skipColliderB ? nullptr : r.colliderB, false};
    }
    for (const Receiver& receiver : receivers)
    {
        ContactRecord2D& record = m_Queue[index];
        if (receiver.component == nullptr)
            continue;
        const int state = record.state;
        MessageData data;
        if (record.isTrigger)
        {
            const MessageIdentifier& message = state == kContactEntered
                                                   ? kTriggerEnter2D
                                                   : (state == kContactExiting ? kTriggerExit2D : kTriggerStay2D);
            // A trigger receiver is told only the other side's collider, with no points or normal.
            data.SetData(receiver.sideA ? record.colliderB : record.colliderA, ClassID(Collider2D));
            receiver.component->SendMessageAny(message, data);
        }
        else
        {
            const MessageIdentifier& message = state == kContactEntered
                                                   ? kCollisionEnter2D
                                                   : (state == kContactExiting ? kCollisionExit2D : kCollisionStay2D);
            // One queued record serves both sides, so swap is set anew before each send: a
            // receiver on side A must see B as the other party.
            record.swap = receiver.sideA ? 1 : 0;
            data.SetData(&record, kMessageParameterCollision2D);
            receiver.component->SendMessageAny(message, data);
        }
        // With the setting on, a callback that removes or re-marks one of the pair ends this
        // record's round, and the receivers left over get no message.
        if (changeStops && (m_Queue[index].state == kContactDropped || m_Queue[index].state == kContactRebuilt))
            return;
    }
}

bool ContactTracker2D::IsTouching(Collider2D* a, Collider2D* b)
{
    const ContactRecord2D* record = m_Pairs.FindValue(MakeColliderPairKey(a, b));
    // A pair that has ended, or whose contact is disabled, does not count as touching, even while
    // its record still waits for the next dispatch.
    return record != nullptr && record->enabled &&
           (record->state == kContactEntered || record->state == kContactStaying);
}

bool ContactTracker2D::IsTouchingLayers(Collider2D* collider, uint32_t layerMask)
{
    bool touching = false;
    m_Pairs.ForEach(
        [&](ColliderPairTable<ContactRecord2D>::Entry& entry)
        {
            const ContactRecord2D& record = entry.value;
            // The walk cannot be broken off from inside the callback, so after a hit the remaining
            // entries return at once.
            if (touching || !record.enabled || (record.state != kContactEntered && record.state != kContactStaying))
                return;
            Collider2D* other = entry.key.first == collider
                                    ? entry.key.second
                                    : (entry.key.second == collider ? entry.key.first : nullptr);
            // One shared bit is enough: a mask of 6 matches an object whose layer mask is 4.
            if (other != nullptr && other->GetGameObjectPtr() != nullptr &&
                (layerMask & other->GetGameObject().GetLayerMask()) != 0)
                touching = true;
        });
    return touching;
}

void ContactTracker2D::MarkColliderContacts(Collider2D* collider, int state)
{
    auto it = m_KeysByOwner.find(collider);
    if (it != m_KeysByOwner.end())
        for (const OwnerKey& key : it->second.keys)
        {
            // The list stays in the index, unlike in RemoveCollider, because the records live on
            // in their new state. A dropped record is never revived here.
            ContactRecord2D* record = FindListed(key);
            if (record != nullptr && record->state != kContactDropped &&
                (key.key.first == collider || key.key.second == collider))
                record->state = state;
        }
    // Queued copies become dropped whatever state was asked for; Send looks for this after each
    // callback.
    for (ContactRecord2D& record : m_Queue)
        if (record.colliderA == collider || record.colliderB == collider)
            record.state = kContactDropped;
}

void ContactTracker2D::RemoveCollider(Collider2D* collider)
{
    // The records hold raw pointers, so they are erased at once and no exit is queued. The other
    // owners' lists keep the key until they are next compacted or taken.
    for (const OwnerKey& key : TakeOwnerKeys(collider))
        if (key.key.first == collider || key.key.second == collider)
            if (auto* entry = m_Pairs.FindByHash(key.key, key.hash))
                m_Pairs.Erase(*entry);
    for (ContactRecord2D& record : m_Queue)
        if (record.colliderA == collider || record.colliderB == collider)
            record.state = kContactDropped;
}

void ContactTracker2D::RemoveRigidbody(Rigidbody2D* rigidbody)
{
    for (const OwnerKey& key : TakeOwnerKeys(rigidbody))
    {
        auto* entry = m_Pairs.FindByHash(key.key, key.hash);
        // The record may have been refilled with other bodies since its key was listed, so it is
        // erased only if it still names this one.
        if (entry != nullptr && (entry->value.rigidbodyA == rigidbody || entry->value.rigidbodyB == rigidbody))
            m_Pairs.Erase(*entry);
    }
    for (ContactRecord2D& record : m_Queue)
        if (record.rigidbodyA == rigidbody || record.rigidbodyB == rigidbody)
            record.state = kContactDropped;
}

MonoObject* ContactTracker2D::ConvertCollision2D(const ContactRecord2D& record)
{
    // Builds the view at conversion time, so it follows the swap flag that Send set for the
    // current receiver.
    return NewManagedCollision2D(ViewCollision2D(record));
}
