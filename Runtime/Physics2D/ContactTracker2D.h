#pragma once
// ContactTracker2D: the world's contact listener. Folds Box2D's fixture
// contacts into one record per collider pair, keeps each pair's state across
// steps, captures contact geometry in pre-solve, and after the step queues
// and sends the six 2D collision and trigger messages. Owned by the world
// record; Box2D calls it inside the step, the manager calls the dispatch
// after it. Main thread only.

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Math/Vector2f.h"
#include "Runtime/Physics2D/ColliderPairTable.h"

#include <box2d/box2d.h>

#include <unordered_map>
#include <vector>

class Collider2D;
class Rigidbody2D;
typedef struct _MonoObject MonoObject;

// The states of a pair record.
enum ContactState2D
{
    kContactDropped = 0,
    kContactEntered = 1,
    kContactExiting = 2,
    kContactEnteredAndExited = 3,
    kContactStaying = 4,
    kContactRebuilt = 5,
};

struct ContactRecord2D
{
    Rigidbody2D* rigidbodyA = nullptr;
    Rigidbody2D* rigidbodyB = nullptr;
    Collider2D* colliderA = nullptr;
    Collider2D* colliderB = nullptr;
    int32_t pointCount = 0;
    int32_t contactCount = 0;
    Vector2f normal = Vector2f(0, 0);
    Vector2f points[2] = {Vector2f(0, 0), Vector2f(0, 0)};
    float separations[2] = {0, 0};
    Vector2f relativeVelocity = Vector2f(0, 0);
    int32_t state = kContactDropped;
    uint8_t swap = 0;
    uint8_t isTrigger = 0;
    uint8_t reported = 0;
    uint8_t enabled = 0;
};

// What a receiver of a collision message sees of a record: the other side.
struct Collision2DView
{
    Rigidbody2D* rigidbody;
    Collider2D* collider;
    Collider2D* ownCollider;
    int pointCount;
    Vector2f points[2];
    Vector2f normal;
    Vector2f relativeVelocity;
    bool enabled;
};
Collision2DView ViewCollision2D(const ContactRecord2D& record);

class ContactTracker2D : public b2ContactListener
{
public:
    ContactTracker2D();
    ~ContactTracker2D() override;

    void BeginContact(b2Contact* contact) override;
    void EndContact(b2Contact* contact) override;
    void PreSolve(b2Contact* contact, const b2Manifold* oldManifold) override;

    // After each world step: queues and sends the messages.
    void DispatchContactMessages();

    bool IsTouching(Collider2D* a, Collider2D* b);
    bool IsTouchingLayers(Collider2D* collider, uint32_t layerMask);
    void MarkColliderContacts(Collider2D* collider, int state);
    void RemoveCollider(Collider2D* collider);
    void RemoveRigidbody(Rigidbody2D* rigidbody);

    // The managed Collision2D of a record for its current receiver.
    MonoObject* ConvertCollision2D(const ContactRecord2D& record);

    ColliderPairTable<ContactRecord2D>& GetPairs() { return m_Pairs; }
    ContactRecord2D* FindRecord(Collider2D* a, Collider2D* b) { return m_Pairs.FindValue(MakeColliderPairKey(a, b)); }

private:
    void Send(size_t queued);
    // The keys of the records made for a collider or body, for the calls
    // that act on one of them. A key stays listed after its record goes (and
    // may be listed twice): users look the record up and check it still
    // names the owner. Each key keeps the hash taken while its colliders
    // lived, since a listed key may name a collider destroyed since. A list
    // is compacted when it has doubled.
    struct OwnerKey
    {
        ColliderPairKey key;
        uint32_t hash;
        bool operator==(const OwnerKey& o) const { return key == o.key; }
    };
    struct OwnerKeys
    {
        std::vector<OwnerKey> keys;
        size_t compactAt = 8;
    };
    void IndexRecord(const ContactRecord2D& record, const ColliderPairKey& key);
    void AddOwnerKey(const void* owner, const OwnerKey& key);
    std::vector<OwnerKey> TakeOwnerKeys(const void* owner);
    ContactRecord2D* FindListed(const OwnerKey& key);
    static bool RecordNames(const ContactRecord2D& record, const void* owner);

    ColliderPairTable<ContactRecord2D> m_Pairs;
    dynamic_array<ContactRecord2D> m_Queue;
    std::unordered_map<const void*, OwnerKeys> m_KeysByOwner;
};
