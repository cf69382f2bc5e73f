#pragma once
// PhysicsManager2D: the 2D physics module's IPhysics2D. It runs the fixed
// step (world step, pose write-back by hierarchy depth, contact messages),
// keeps the lists the step walks and the ignored collider pairs, and fronts
// the contact queries. PhysicsWorld2D: the one world record, owning the
// Box2D world, its static ground body, the contact tracker and the filter;
// it lives from the settings' class set-up to their clean-up. Main thread.

#include "Runtime/Core/Containers/LinkedList.h"
#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Math/Quaternionf.h"
#include "Runtime/Objects/ClassIDType.h"
#include "Runtime/Objects/ModuleInterfaces.h"
#include "Runtime/Physics2D/ColliderPairTable.h"
#include "Runtime/Physics2D/ContactFilter2D.h"
#include "Runtime/Physics2D/ContactTracker2D.h"

#include <box2d/box2d.h>

#include <mutex>

class Rigidbody2D;
class Joint2D;
class Effector2D;
struct RigidbodyMotionState2D;

typedef ListNode<Rigidbody2D> Rigidbody2DDepthNode;

class PhysicsManager2D : public IPhysics2D
{
public:
    static constexpr int kDepthListCount = 64;
    // The most contacts the world holds (Box2D's b2_maxContacts): colliders
    // piled on one another would otherwise ask one step for every pair, and
    // as many contacts. Past it a step adds no new pairs until contacts end;
    // the first such step logs kContactBudgetMessage.
    static constexpr int kMaxContacts = 100000;
    static const char kContactBudgetMessage[];

    PhysicsManager2D();
    ~PhysicsManager2D() override;

    void FixedUpdate() override;
    void DynamicUpdate() override;
    // DynamicUpdate's work: seconds since the last fixed step and the step.
    void InterpolatePoses(float sinceFixedStep, float fixedStep);
    MonoObject* ConvertCollision2D(void* collision) override;
    // The camera's ray: GetRayIntersection with room for one hit.
    bool IntersectRay(const Ray& ray, float distance, uint32_t layerMask, RaycastHit2D& hit) override;
    Quelt::GameObject* GetHitGameObject(const RaycastHit2D& hit) override;
    int RaycastBatch(const BatchedRaycast2D* segments, int count, CollisionSegmentHit* hits, uint32_t layerMask,
                     int limit) override;

    // Scene queries (PhysicsQuery2D.cpp). The fixed-array forms write at
    // most capacity hits (none for capacity 0 or below) and answer the count
    // written; the All forms fill the list and answer its length.
    int Linecast(const Vector2f& start, const Vector2f& end, uint32_t layerMask, float minDepth, float maxDepth,
                 bool alwaysTestStart, RaycastHit2D* results, int capacity);
    int LinecastAll(const Vector2f& start, const Vector2f& end, uint32_t layerMask, float minDepth, float maxDepth,
                    bool alwaysTestStart, dynamic_array<RaycastHit2D>& hits);
    int Raycast(const Vector2f& origin, const Vector2f& direction, float distance, uint32_t layerMask, float minDepth,
                float maxDepth, bool alwaysTestStart, RaycastHit2D* results, int capacity);
    int RaycastAll(const Vector2f& origin, const Vector2f& direction, float distance, uint32_t layerMask,
                   float minDepth, float maxDepth, bool alwaysTestStart, dynamic_array<RaycastHit2D>& hits);
    int CircleCast(const Vector2f& origin, float radius, const Vector2f& direction, float distance, uint32_t layerMask,
                   float minDepth, float maxDepth, RaycastHit2D* results, int capacity);
    int CircleCastAll(const Vector2f& origin, float radius, const Vector2f& direction, float distance,
                      uint32_t layerMask, float minDepth, float maxDepth, dynamic_array<RaycastHit2D>& hits);
    int BoxCast(const Vector2f& origin, const Vector2f& size, float angle, const Vector2f& direction, float distance,
                uint32_t layerMask, float minDepth, float maxDepth, RaycastHit2D* results, int capacity);
    int BoxCastAll(const Vector2f& origin, const Vector2f& size, float angle, const Vector2f& direction, float distance,
                   uint32_t layerMask, float minDepth, float maxDepth, dynamic_array<RaycastHit2D>& hits);
    Collider2D* OverlapPoint(const Vector2f& point, uint32_t layerMask, float minDepth, float maxDepth);
    int OverlapPointAll(const Vector2f& point, uint32_t layerMask, float minDepth, float maxDepth,
                        dynamic_array<Collider2D*>& colliders);
    Collider2D* OverlapCircle(const Vector2f& centre, float radius, uint32_t layerMask, float minDepth, float maxDepth);
    int OverlapCircleAll(const Vector2f& centre, float radius, uint32_t layerMask, float minDepth, float maxDepth,
                         dynamic_array<Collider2D*>& colliders);
    Collider2D* OverlapArea(const Vector2f& a, const Vector2f& b, uint32_t layerMask, float minDepth, float maxDepth);
    int OverlapAreaAll(const Vector2f& a, const Vector2f& b, uint32_t layerMask, float minDepth, float maxDepth,
                       dynamic_array<Collider2D*>& colliders);
    int GetRayIntersection(const Vector3f& origin, const Vector3f& direction, float distance, uint32_t layerMask,
                           RaycastHit2D* results, int capacity);
    int GetRayIntersectionAll(const Vector3f& origin, const Vector3f& direction, float distance, uint32_t layerMask,
                              dynamic_array<RaycastHit2D>& hits);

    // List membership.
    void AddBody(Rigidbody2D& body);
    void RemoveBody(Rigidbody2D& body);
    // Joints with a finite break force or torque.
    void AddBreakableJoint(Joint2D& joint);
    void RemoveBreakableJoint(Joint2D& joint);
    List<ListNode<Joint2D>>& GetBreakableJoints() { return m_BreakableJoints; }
    // Effectors stepped before each world step, in the order added.
    void AddEffector(ListNode<Effector2D>& node);
    List<ListNode<Effector2D>>& GetEffectors() { return m_Effectors; }

    // Contacts, forwarded to the tracker.
    bool IsTouching(Collider2D* a, Collider2D* b);
    bool IsTouchingLayers(Collider2D* collider, uint32_t layerMask);
    void MarkColliderContacts(Collider2D* collider, int state);
    void RemoveCollider(Collider2D* collider);
    void RemoveRigidbody(Rigidbody2D* body);

    // Filtering.
    void IgnoreCollision(Collider2D* a, Collider2D* b, bool ignore);
    bool GetIgnoreCollision(Collider2D* a, Collider2D* b);
    bool IsPairIgnored(Collider2D* a, Collider2D* b) { return m_IgnoredPairs.Find(MakeColliderPairKey(a, b)); }
    void RemoveFromIgnoredPairs(Collider2D* collider);
    void IgnoreLayerCollision(int layer1, int layer2, bool ignore);
    bool GetIgnoreLayerCollision(int layer1, int layer2) const;

    bool GetTransformChangesEnabled() const { return m_TransformChangesEnabled; }
    bool GetBodyListsDirty() const { return m_BodyListsDirty; }
    void MarkBodyListsDirty() { m_BodyListsDirty = true; }
    List<Rigidbody2DDepthNode>& GetBodiesAtDepth(int depth) { return m_BodiesByDepth[depth]; }
    List<ListNode<RigidbodyMotionState2D>>& GetInterpolatedBodies() { return m_InterpolatedBodies; }
    const dynamic_array<ClassIDType>& GetColliderClassIDs() const { return m_ColliderClassIDs; }

private:
    void SetColliderTransformMessages(bool enabled);
    int CastRay(const Vector2f& origin, const Vector2f& direction, float distance, uint32_t layerMask, float minDepth,
                float maxDepth, bool alwaysTestStart, bool nearestOnly, dynamic_array<RaycastHit2D>& hits);
    // The colliders' and Rigidbody2D's transform messages.
    void SetBodyTransformMessages(bool enabled);
    void WriteBackPoses();

    // Held by the world step, the particle jobs' batched casts and the
    // replacement of an emptied world.
    std::mutex m_QueryMutex;
    friend void RenewEmptyWorld2D();
    ColliderPairTable<uint32_t> m_IgnoredPairs;
    List<Rigidbody2DDepthNode> m_BodiesByDepth[kDepthListCount];
    List<ListNode<RigidbodyMotionState2D>> m_InterpolatedBodies;
    List<ListNode<Joint2D>> m_BreakableJoints;
    List<ListNode<Effector2D>> m_Effectors;
    dynamic_array<ClassIDType> m_ColliderClassIDs;
    bool m_TransformChangesEnabled;
    bool m_BodyListsDirty;
    bool m_ContactBudgetLogged = false;
};

struct PhysicsWorld2D
{
    IPhysics2D* manager = nullptr;
    b2World* world = nullptr;
    b2Body* groundBody = nullptr;
    // Whether the world has taken anything beside its ground body.
    bool used = false;
    ContactTracker2D tracker;
    ContactFilter2D filter;
};

// Module set-up and clean-up: the manager behind IPhysics2D.
void CreatePhysicsManager2D();
void DestroyPhysicsManager2D();

// The world record (the settings' class callbacks).
void CreatePhysicsWorld2D();
void DestroyPhysicsWorld2D();
void CreateBox2DWorld(const Vector2f& gravity);
void DestroyBox2DWorld();
// After all scenes were unloaded: a world with nothing in it is replaced.
void RecreateEmptyWorld2D();
// Before a body or collider goes into the world: one that has held things
// and stands empty again is replaced first, so that a new scene is not built
// from the free lists the old one's destruction left behind.
void RenewEmptyWorld2D();

// Null without a record or manager.
PhysicsWorld2D* GetPhysicsWorld2D();
PhysicsManager2D* GetPhysicsManager2D();
b2World* GetBox2DWorld();
b2Body* GetGroundBody();
ContactTracker2D* GetContactTracker2D();

// The engine's mass reset of a Box2D body (installed in Box2D with the
// world): mass from the rigid body's rules, then its freeze joints.
void ResetBodyMassData2D(b2Body* body);

// Angles about Z from quaternions.
float ZAngleFromQuaternion(const Quaternionf& q);
Quaternionf ZRotationOnly(const Quaternionf& q);
// The write-back's rotation: the Z twist of q replaced by the angle.
Quaternionf ReplaceZTwist(const Quaternionf& q, float angle);
