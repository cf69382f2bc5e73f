// Shared declarations of the kit over Bullet, for its own source files only
// (BulletKit*.cpp, BulletScene.cpp...): the kit's classes, which those
// files implement one concern each.
#pragma once

#include "Compat/PhysicsKit/BulletKitHeightField.h"
#include "Compat/PhysicsKit/PhysicsKit.h"

#include <btBulletDynamicsCommon.h>
#include <sparsehash/dense_hash_map>

#include <algorithm>
#include <atomic>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

namespace PhysicsKit
{
namespace BulletDetail
{

class BScene;
class BActor;
class BShape;
class BPhysics;

inline btVector3 B(const Vec3& v)
{
    return btVector3(v.x, v.y, v.z);
}
inline Vec3 K(const btVector3& v)
{
    return Vec3{float(v.x()), float(v.y()), float(v.z())};
}
inline btTransform B(const Pose& p)
{
    return btTransform(btQuaternion(p.q.x, p.q.y, p.q.z, p.q.w), B(p.p));
}
inline Pose K(const btTransform& t)
{
    const btQuaternion q = t.getRotation();
    Pose p;
    p.q = Quat{float(q.x()), float(q.y()), float(q.z()), float(q.w())};
    p.p = K(t.getOrigin());
    return p;
}

class BMaterial : public Material
{
public:
    void release() override;
    void setStaticFriction(float v) override { staticFriction = v; }
    void setDynamicFriction(float v) override { dynamicFriction = v; }
    void setRestitution(float v) override { restitution = v; }
    void setFrictionCombineMode(CombineMode m) override { frictionCombine = m; }
    void setRestitutionCombineMode(CombineMode m) override { restitutionCombine = m; }
    float getStaticFriction() const override { return staticFriction; }
    float getDynamicFriction() const override { return dynamicFriction; }
    float getRestitution() const override { return restitution; }
    CombineMode getFrictionCombineMode() const override { return frictionCombine; }
    CombineMode getRestitutionCombineMode() const override { return restitutionCombine; }

    class BPhysics* physics = nullptr;
    float staticFriction = 0, dynamicFriction = 0, restitution = 0;
    CombineMode frictionCombine = kCombineAverage, restitutionCombine = kCombineAverage;
};

// Meshes are shared by the shapes that use them: each shape holds a
// reference, and the last release frees the mesh.
template <class Derived, class Interface> class BSharedMesh : public Interface
{
public:
    explicit BSharedMesh(std::vector<Vec3> v) : vertices(std::move(v))
    {
        hasBounds = ComputeVertexBounds(vertices.data(), uint32_t(vertices.size()), lo, hi);
    }
    bool getLocalBounds(Vec3& outLo, Vec3& outHi) const override
    {
        outLo = lo;
        outHi = hi;
        return hasBounds;
    }
    void release() override { Drop(); }
    void Acquire() { ++references; }
    void Drop()
    {
        if (--references == 0)
            delete static_cast<Derived*>(this);
    }
    uint32_t getNbVertices() const override { return uint32_t(vertices.size()); }
    const Vec3* getVertices() const override { return vertices.data(); }

    std::vector<Vec3> vertices;
    int references = 1;
    Vec3 lo, hi;
    bool hasBounds = false;
};

class BTriangleMesh : public BSharedMesh<BTriangleMesh, TriangleMesh>
{
public:
    BTriangleMesh(std::vector<Vec3> v, std::vector<uint16_t> t) : BSharedMesh(std::move(v)), triangles(std::move(t))
    {
        btIndexedMesh part;
        part.m_numTriangles = int(triangles.size() / 3);
        part.m_triangleIndexBase = reinterpret_cast<const unsigned char*>(triangles.data());
        part.m_triangleIndexStride = 6;
        part.m_numVertices = int(vertices.size());
        part.m_vertexBase = reinterpret_cast<const unsigned char*>(vertices.data());
        part.m_vertexStride = 12;
        part.m_vertexType = PHY_FLOAT;
        array.addIndexedMesh(part, PHY_SHORT);
        shape = std::make_unique<btBvhTriangleMeshShape>(&array, true);
    }
    uint32_t getNbTriangles() const override { return uint32_t(triangles.size() / 3); }
    const uint16_t* getTriangles() const override { return triangles.data(); }

    std::vector<uint16_t> triangles;
    btTriangleIndexVertexArray array;
    std::unique_ptr<btBvhTriangleMeshShape> shape;
};

class BConvexMesh : public BSharedMesh<BConvexMesh, ConvexMesh>
{
public:
    explicit BConvexMesh(std::vector<Vec3> v) : BSharedMesh(std::move(v)) {}
};

std::unique_ptr<btCollisionShape> MakeShape(const Geometry& g);
// The mesh references a geometry holds.
void AcquireMeshes(const Geometry& g);
void DropMeshes(const Geometry& g);

class BShape : public Shape
{
public:
    void release() override;
    Actor* getActor() const override;
    const Geometry& getGeometry() const override { return geometry; }
    void setGeometry(const Geometry& g) override;
    void setLocalPose(const Pose& pose) override;
    Pose getLocalPose() const override { return localPose; }
    void setSimulationFilterData(const FilterData& d) override;
    FilterData getSimulationFilterData() const override { return simulationFilter; }
    void setQueryFilterData(const FilterData& d) override { queryFilter = d; }
    FilterData getQueryFilterData() const override { return queryFilter; }
    void setFlags(uint32_t f) override;
    uint32_t getFlags() const override { return flags; }
    void setMaterials(Material* const* list, uint32_t count) override
    {
        materials.assign(list, list + count);
        firstMaterial = count > 0 ? static_cast<const BMaterial*>(list[0]) : nullptr;
    }
    uint32_t getMaterials(Material** out, uint32_t capacity) const override
    {
        const uint32_t n = std::min<uint32_t>(capacity, uint32_t(materials.size()));
        std::copy(materials.begin(), materials.begin() + n, out);
        return n;
    }
    void setContactOffset(float offset) override;
    float getContactOffset() const override { return contactOffset; }

    BActor* actor = nullptr;
    // The first of materials, which every contact point of the shape reads:
    // beside the object's start, one memory read fewer than the list.
    const BMaterial* firstMaterial = nullptr;
    Geometry geometry;
    Pose localPose;
    FilterData simulationFilter, queryFilter;
    uint32_t flags = 0;
    std::vector<Material*> materials;
    float contactOffset = 0.02f;
    std::unique_ptr<btCollisionShape> shape;
    // The shape's leaf in its scene's query tree, while it has one.
    btDbvtNode* queryLeaf = nullptr;
};

class BActor : public Actor
{
public:
    BActor(ActorType t, const Pose& pose);
    void release() override;
    ActorType getType() const override { return type; }
    Scene* getScene() const override;
    // Bullet's body frame is the centre-of-mass frame: the actor's pose is
    // the body's times the inverse of the mass pose.
    Pose getGlobalPose() const override { return K(object->getWorldTransform() * massPose.inverse()); }
    void setGlobalPose(const Pose& p, bool wake) override
    {
        const btTransform bodyPose = B(p) * massPose;
        object->setWorldTransform(bodyPose);
        if (motion)
            motion->setWorldTransform(bodyPose);
        if (body)
            body->setInterpolationWorldTransform(bodyPose);
        if (wake && body)
            body->activate(true);
        MarkBoundsStale();
    }
    void attachShape(Shape& s) override
    {
        BShape& shape = static_cast<BShape&>(s);
        shape.actor = this;
        shapes.push_back(&shape);
        RebuildCompound();
    }
    void detachShape(Shape& s) override
    {
        BShape& shape = static_cast<BShape&>(s);
        ForgetPairsOfShape(shape);
        shapes.erase(std::remove(shapes.begin(), shapes.end(), &shape), shapes.end());
        DropQueryLeaf(shape);
        shape.actor = nullptr;
        RebuildCompound();
    }
    uint32_t getNbShapes() const override { return uint32_t(shapes.size()); }
    uint32_t getShapes(Shape** out, uint32_t capacity, uint32_t start) const override
    {
        uint32_t n = 0;
        for (size_t i = start; i < shapes.size() && n < capacity; ++i)
            out[n++] = shapes[i];
        return n;
    }
    bool isSleeping() const override { return body && body->getActivationState() == ISLAND_SLEEPING; }
    void wakeUp() override
    {
        if (body)
            body->activate(true);
    }
    void putToSleep() override
    {
        if (body)
            body->setActivationState(ISLAND_SLEEPING);
    }
    Vec3 getLinearVelocity() const override { return body ? K(body->getLinearVelocity()) : Vec3(); }
    void setLinearVelocity(const Vec3& v, bool wake) override
    {
        if (!body)
            return;
        body->setLinearVelocity(B(v));
        if (wake)
            body->activate(true);
    }
    Vec3 getAngularVelocity() const override { return body ? K(body->getAngularVelocity()) : Vec3(); }
    void setAngularVelocity(const Vec3& v, bool wake) override
    {
        if (!body)
            return;
        body->setAngularVelocity(B(v));
        if (wake)
            body->activate(true);
    }
    void addForce(const Vec3& f, ForceMode mode, bool wake) override;
    void addTorque(const Vec3& t, ForceMode mode, bool wake) override;
    void setKinematicTarget(const Pose& p) override
    {
        kinematicTarget = p;
        hasKinematicTarget = true;
        if (motion)
            motion->setWorldTransform(B(p) * massPose);
    }
    void setMass(float m) override
    {
        mass = m;
        if (body)
            body->setMassProps(m, B(inertia));
    }
    float getMass() const override { return mass; }
    void setMassSpaceInertiaTensor(const Vec3& i) override
    {
        inertia = i;
        if (body)
        {
            body->setMassProps(mass, B(i));
            body->updateInertiaTensor();
        }
    }
    Vec3 getMassSpaceInertiaTensor() const override { return inertia; }
    void setCMassLocalPose(const Pose& p) override
    {
        if (!body)
            return;
        const Pose actorPose = getGlobalPose();
        massPose = B(p);
        RebuildCompound();
        setGlobalPose(actorPose, false);
    }
    void setLinearDamping(float d) override
    {
        if (body)
            body->setDamping(d, body->getAngularDamping());
    }
    void setAngularDamping(float d) override
    {
        if (body)
            body->setDamping(body->getLinearDamping(), d);
    }
    void setSleepThreshold(float t) override
    {
        sleepThreshold = t;
        if (body)
            // The threshold is a kinetic energy per unit of mass: v = sqrt(2e).
            body->setSleepingThresholds(std::sqrt(2 * std::max(0.0f, t)), body->getAngularSleepingThreshold());
    }
    // Bullet's iterations are the world's: the counts are kept for readers.
    void setSolverIterationCounts(uint32_t position, uint32_t velocity) override
    {
        positionIterations = position;
        velocityIterations = velocity;
    }
    void setBodyFlags(uint32_t f) override;
    uint32_t getBodyFlags() const override { return bodyFlags; }
    float getLinearDamping() const override { return body ? float(body->getLinearDamping()) : 0.0f; }
    float getAngularDamping() const override { return body ? float(body->getAngularDamping()) : 0.0f; }
    float getSleepThreshold() const override { return sleepThreshold; }
    void getSolverIterationCounts(uint32_t& position, uint32_t& velocity) const override
    {
        position = positionIterations;
        velocity = velocityIterations;
    }
    Pose getCMassLocalPose() const override { return K(massPose); }
    bool getKinematicTarget(Pose& target) const override
    {
        target = kinematicTarget;
        return hasKinematicTarget && (bodyFlags & kBodyKinematic) != 0;
    }
    void setActorFlags(uint32_t f) override;
    uint32_t getActorFlags() const override { return actorFlags; }
    void setMaxAngularVelocity(float v) override { maxAngularVelocity = v; }
    float getMaxAngularVelocity() const override { return maxAngularVelocity; }
    // Bullet pushes bodies apart by its own rule: the value is kept.
    void setMaxDepenetrationVelocity(float v) override { maxDepenetrationVelocity = v; }
    float getMaxDepenetrationVelocity() const override { return maxDepenetrationVelocity; }
    void setMassAndUpdateInertia(float m, const Vec3* position, bool includeNonSimulation) override
    {
        UpdateMass(m, 0, position, includeNonSimulation);
    }
    void updateMassAndInertia(float density, const Vec3* position, bool includeNonSimulation) override
    {
        UpdateMass(-1, density, position, includeNonSimulation);
    }
    // Mass and inertia from the shapes' bounding boxes (Bullet's measure of a
    // compound): the centre of mass at the boxes' volume-weighted middle.
    void UpdateMass(float m, float density, const Vec3* position, bool includeNonSimulation);
    btVector3 SceneGravity() const;
    void ClampAngularVelocity()
    {
        if (!body || maxAngularVelocity <= 0)
            return;
        const btVector3 w = body->getAngularVelocity();
        const btScalar length = w.length();
        if (length > maxAngularVelocity)
            body->setAngularVelocity(w * (maxAngularVelocity / length));
    }

    void RebuildCompound();
    // The pairs' algorithms were made for the old shape: they go with it.
    void SetCollisionShape(btCollisionShape* collides);
    // The query tree learns the new bounds at the next query.
    void MarkBoundsStale();
    void DropQueryLeaf(BShape& shape);
    // A touching shape going away is reported lost at the next fetch.
    void ForgetPairsOfShape(const BShape& shape);
    // The filter's object attributes of one of the actor's shapes.
    uint32_t Attributes(const BShape& shape) const
    {
        uint32_t a = type == kActorDynamic ? kAttributeRigidDynamic : kAttributeRigidStatic;
        if (bodyFlags & kBodyKinematic)
            a |= kAttributeKinematic;
        if (shape.flags & kShapeTrigger)
            a |= kAttributeTrigger;
        return a;
    }
    // The place in shapes of the shape a contact point names (the index
    // that the contact-added hook wrote; others name the first shape).
    size_t Slot(int index) const { return index >= 0 && size_t(index) < shapes.size() ? size_t(index) : 0; }

    ActorType type;
    BScene* scene = nullptr;
    // Counts changes of the shapes, their flags and filter data: pair
    // states made before are made again.
    uint32_t shapesVersion = 0;
    // Counts changes of what else the filter is given of the actor (the
    // kinematic attribute).
    uint32_t attributesVersion = 0;
    // The order of addition to the scene: queries report in this order.
    uint64_t sequence = 0;
    // Queued for the query tree's refresh, at this place of the queue.
    bool boundsStale = false;
    size_t staleIndex = 0;
    // In its scene but not yet in Bullet's world, at this place of the
    // scene's queue of actors waiting to enter it.
    bool waitingForWorld = false;
    size_t waitingIndex = 0;
    std::vector<BShape*> shapes;
    std::unique_ptr<btCompoundShape> compound;
    std::unique_ptr<btDefaultMotionState> motion;
    std::unique_ptr<btRigidBody> body;
    std::unique_ptr<btCollisionObject> staticObject;
    btCollisionObject* object = nullptr;
    float mass = 1;
    Vec3 inertia{1, 1, 1};
    uint32_t bodyFlags = 0;
    btTransform massPose = btTransform::getIdentity();
    Pose kinematicTarget;
    bool hasKinematicTarget = false;
    float sleepThreshold = 0.005f;
    uint32_t positionIterations = 4, velocityIterations = 1, actorFlags = 0;
    // The kit's usual limits: Bullet itself has neither.
    float maxAngularVelocity = 7, maxDepenetrationVelocity = 1e32f;
    // The body's linear velocity before the last step's solver ran (after
    // Bullet's kinematic update, before gravity and forces): contact reports
    // give it as the velocity the pair met with.
    btVector3 stepStartVelocity{0, 0, 0};
};

typedef std::pair<const BActor*, const BActor*> ActorPair;

// The table's size is a power of two: the products' well-mixed high bits are
// folded into the low ones that pick the bucket (pointers' own low bits are
// always zero).
struct ActorPairHash
{
    size_t operator()(const ActorPair& p) const
    {
        const uint64_t a = reinterpret_cast<uintptr_t>(p.first), b = reinterpret_cast<uintptr_t>(p.second);
        const uint64_t h = a * 0x9E3779B97F4A7C15ull ^ b * 0xC2B2AE3D27D4EB4Full;
        return size_t(h ^ (h >> 32));
    }
};

// What the filter decided for one pair of shapes.
struct ShapePairState
{
    uint32_t pairFlags = 0;
    bool suppressed = true;
    bool trigger = false;
    // The pair's first shape is the trigger.
    bool triggerFirst = false;
};

// A pair of actors, with a state per pair of their shapes (row: the first
// actor's shape, column: the second's).
struct PairState
{
    uint32_t versions[2] = {~0u, ~0u};
    // What else the decision was made from: each actor's attributes and the
    // filter's outside inputs, as their counters stood.
    uint32_t attributeVersions[2] = {~0u, ~0u};
    uint64_t inputsVersion = ~0ull;
    size_t counts[2] = {0, 0};
    std::vector<ShapePairState> shapes;
    bool anyAllowed = false, anyTrigger = false;
    // One solid pair of shapes: nothing to sort out per contact point.
    bool plain = false;
    // Listed in the scene's trigger pairs.
    bool listed = false;
    // Which of the scene's decisions made this state: a manifold read under
    // one decision reads the same under it while its points stay.
    uint64_t decision = 0;
    const ShapePairState& At(size_t i0, size_t i1) const
    {
        static const ShapePairState none;
        return i0 < counts[0] && i1 < counts[1] ? shapes[i0 * counts[1] + i1] : none;
    }
};

// The pair states by their pair of actors. Looked up for every broad-phase
// overlap and every manifold of every step: open addressing, each state in
// its bucket, one cache miss a look-up where chained buckets take three. A
// state's address changes when another is added: nothing keeps one across
// an addition.
class PairStateMap : public google::dense_hash_map<ActorPair, PairState, ActorPairHash>
{
public:
    PairStateMap()
    {
        // No pair names a null actor.
        set_empty_key(ActorPair(nullptr, nullptr));
        set_deleted_key(ActorPair(nullptr, reinterpret_cast<const BActor*>(alignof(BActor))));
    }
};

// A pair of shapes of a pair of actors, the actors in key order.
struct ShapePairKey
{
    const BActor* actors[2] = {nullptr, nullptr};
    const BShape* shapes[2] = {nullptr, nullptr};
    bool operator<(const ShapePairKey& o) const
    {
        if (actors[0] != o.actors[0])
            return actors[0] < o.actors[0];
        if (actors[1] != o.actors[1])
            return actors[1] < o.actors[1];
        if (shapes[0] != o.shapes[0])
            return shapes[0] < o.shapes[0];
        return shapes[1] < o.shapes[1];
    }
    bool operator==(const ShapePairKey& o) const
    {
        return actors[0] == o.actors[0] && actors[1] == o.actors[1] && shapes[0] == o.shapes[0] &&
               shapes[1] == o.shapes[1];
    }
};
// Orders by the actors alone: the range of one pair of actors.
struct ByActors
{
    bool operator()(const ShapePairKey& a, const ShapePairKey& b) const
    {
        return a.actors[0] != b.actors[0] ? a.actors[0] < b.actors[0] : a.actors[1] < b.actors[1];
    }
};

// A touching pair of shapes and what its filter asked for.
struct Touch
{
    ShapePairKey key;
    uint32_t pairFlags = 0;
    bool triggerFirst = false;
    // The place of the manifold it was read from in its step's list (none
    // for triggers).
    uint32_t slot = ~0u;
    bool operator<(const Touch& o) const { return key < o.key; }
};

// Combines two material values by the higher of the two modes.
float Combine(float a, float b, CombineMode ma, CombineMode mb);
// Bullet's contact-added hook: materials by their combine modes.
bool ContactAdded(btManifoldPoint& cp, const btCollisionObjectWrapper* w0, int, int index0,
                  const btCollisionObjectWrapper* w1, int, int index1);
// The bounce threshold of the scene that steps on this thread.
extern thread_local float gBounceThreshold;

// The touching points of one pair of shapes, from one manifold: a run of
// the points of the contact buffer that gathered it.
struct GatheredPair
{
    Touch touch;
    uint32_t firstPoint = 0, pointCount = 0;
};

// What one gathering thread found in a step. Kept, with its capacity, from
// step to step: the threads grow no memory once the scene has settled. A
// cache line each, so that the threads' writes do not meet.
struct alignas(64) ContactBuffer
{
    std::vector<GatheredPair> pairs;
    std::vector<ContactPoint> points;
};

// Where one chunk of manifolds put its pairs: a run of one buffer's pairs.
struct GatheredChunk
{
    uint32_t buffer = 0, firstPair = 0, endPair = 0;
};

// A touching pair of shapes of the step, with its points.
struct TouchingNow
{
    ShapePairKey key;
    const Touch* touch = nullptr;
    const ContactPoint* points = nullptr;
    uint32_t pointCount = 0;
};

// Checks whether two shapes at their world poses overlap.
bool ShapesOverlap(btCollisionWorld& world, const btCollisionShape& query, const btTransform& pose, const BShape& shape,
                   const btTransform& shapeWorld);

// Joints (BulletJoints.cpp) follow their actors and scenes.
KitJoint* CreateJoint(JointType type, BActor* a0, const Pose& f0, BActor* a1, const Pose& f1);
void ForgetActorInJoints(BActor* actor);
void DropJointsOfActor(BActor* actor);
void DropJointsOfScene(BScene* scene);
void SyncJoints(BScene& scene);
void CollectBrokenJoints(BScene& scene, std::vector<ConstraintInfo>& broken);

class BScene : public Scene, public btOverlapFilterCallback
{
public:
    explicit BScene(const SceneDesc& d);
    // Bullet's pre-tick: the velocities the step starts from, which its
    // solver is about to change.
    static void BeforeSolving(btDynamicsWorld* world, btScalar)
    {
        static_cast<BScene*>(world->getWorldUserInfo())->KeepStepStartVelocities();
    }
    void KeepStepStartVelocities()
    {
        for (BActor* a : actors)
            if (a->body)
                a->stepStartVelocity = a->body->getLinearVelocity();
    }
    ~BScene() override;
    void release() override { delete this; }

    bool needBroadphaseCollision(btBroadphaseProxy* p0, btBroadphaseProxy* p1) const override;

    static ActorPair Key(const BActor* a, const BActor* b) { return a < b ? ActorPair(a, b) : ActorPair(b, a); }

    void addActor(Actor& a) override;
    void removeActor(Actor& a) override;
    // Actors enter Bullet's world at the next step, posed and shaped: a
    // scene's load adds its bodies before it sets their poses and shapes,
    // and each one entering the broad phase where it first stood (all at
    // the origin) would meet every other there.
    void EnterWaitingActors();
    void EnterWorld(BActor& actor);
    // Bullet lists the bodies it moves as they enter its world, leaving
    // out the static ones (a kinematic body has no mass, and so counts as
    // static): a body that changes between the two enters again.
    void EnterWorldAgain(BActor& actor);
    void RemoveObject(BActor& actor);
    // Pairs of a removed actor are reported lost with the removed flag at
    // the next fetch, from what is known now: the actor goes away before.
    // Every pair that touches was let through the filter, so the actor's
    // partners name all its pairs: a scene's teardown removes every actor,
    // and a walk over all pairs for each would be quadratic.
    void ForgetPairsOf(const BActor* actor, bool removed);
    void ForgetPairsOfShape(const BActor* actor, const BShape* shape);
    // A removed actor's or shape's pair whose report is still owed.
    struct RemovedPair
    {
        BActor* actors[2];
        Shape* shapes[2];
        bool trigger, firstIsTrigger;
        // Actors removed, shapes removed (bit 0: the first, bit 1: the second).
        uint32_t pairFlags, removedMask, shapeMask;
    };
    // Takes the touches of one pair of actors (and, when given, of one of
    // their shapes) out of a list, each owed as removed when asked.
    void TakeTouches(std::vector<Touch>& list, const ActorPair& key, const BShape* shape, bool trigger,
                     uint32_t removedMask, bool owed);
    // The filter's decision for every pair of shapes of two actors.
    void DecidePairs(const ActorPair& key, PairState& state) const;
    // The state of a pair of actors, made again when their shapes changed.
    PairState& FreshState(const ActorPair& key, PairState& state) const;
    // Whether a decision made now would be the state's: nothing it was made
    // from changed since.
    bool DecisionStands(const ActorPair& key, const PairState& state) const;
    // Inside the step, between the narrow phase and the solver: contact
    // points of filtered-out and trigger pairs of shapes go, and trigger
    // pairs are tested where the shapes stand.
    void SortOutContacts();
    // Whether the manifold at this place is the one read there last step,
    // untouched since: both its objects slept through the narrow phase and
    // the solver (Bullet neither refreshed nor solved it) and its pair's
    // decision stands. Its touches are then last step's.
    bool ManifoldUnchanged(int index, const btPersistentManifold& manifold) const;
    // After the reading: what each manifold's place holds for the next step.
    void KeepManifoldRecords(int count, const std::vector<TouchingNow>& gathered);
    void ReportRemoved(const RemovedPair& r, std::vector<TriggerPair>& triggers);
    uint32_t getNbActors(uint32_t types) const override
    {
        uint32_t n = 0;
        for (BActor* a : actors)
            n += (types & (a->type == kActorStatic ? kListStatic : kListDynamic)) != 0;
        return n;
    }
    uint32_t getActors(uint32_t types, Actor** out, uint32_t capacity, uint32_t start) const override;
    void setGravity(const Vec3& g) override;
    Vec3 getGravity() const override { return desc.gravity; }
    void setBounceThresholdVelocity(float v) override { desc.bounceThresholdVelocity = v; }
    float getBounceThresholdVelocity() const override { return desc.bounceThresholdVelocity; }
    void setSimulationEventCallback(SimulationEventCallback* c) override { desc.simulationEventCallback = c; }
    SimulationEventCallback* getSimulationEventCallback() const override { return desc.simulationEventCallback; }
    uint32_t getFlags() const override { return desc.flags; }
    void resetFiltering(Actor& a) override;
    CpuDispatcher* getCpuDispatcher() const override { return desc.cpuDispatcher; }
    bool raycast(const Vec3& origin, const Vec3& unitDir, float distance, HitCallback& hits, uint32_t hitFlags,
                 const QueryFilterData& filterData, QueryFilterCallback* filter) override;
    bool sweep(const Geometry& geometry, const Pose& pose, const Vec3& unitDir, float distance, HitCallback& hits,
               uint32_t hitFlags, const QueryFilterData& filterData, QueryFilterCallback* filter,
               float inflation) override;
    bool overlap(const Geometry& geometry, const Pose& pose, HitCallback& hits, const QueryFilterData& filterData,
                 QueryFilterCallback* filter) override;
    // Offers every query shape to the filter and test, gathering the hits
    // into the callback by their kind.
    template <class Test>
    bool RunQuery(const std::vector<BShape*>& candidates, HitCallback& hits, uint32_t hitFlags,
                  const QueryFilterData& filterData, QueryFilterCallback* filter, const Test& test);

    // The query tree holds one leaf per shape with the shape's world bounds.
    // Changed actors are queued and the moving ones renewed after a step;
    // both are brought up to date by the next query, so static shapes cost
    // nothing until they change. The simulation's own broad phase is left
    // alone: moving its proxies between steps would make pairs (and call
    // the filter) outside the step.
    void RefreshQueryTree();
    // The shapes whose leaves the segment or the box touches, in the order
    // of the scene's actors and of their shapes.
    void GatherAlongRay(const btVector3& from, const btVector3& dir, float distance, std::vector<BShape*>& out);
    // With a direction: the box swept along it, as far as any leaf lies.
    void GatherInBox(const btVector3& lo, const btVector3& hi, std::vector<BShape*>& out,
                     const btVector3* dir = nullptr, float distance = 0);
    void SortCandidates(std::vector<BShape*>& shapes);
    // How far a query from this point must reach to pass every leaf.
    float ReachOfTree(const btVector3& from, float padding) const;

    void simulate(float elapsed, CountedTask* completion) override;

    void RunStep();

    void FinishStep();

    bool fetchResults(bool) override;

    SceneDesc desc;
    btDefaultCollisionConfiguration configuration;
    std::unique_ptr<btCollisionDispatcher> dispatcher;
    btDbvtBroadphase broadphase;
    btSequentialImpulseConstraintSolver solver;
    std::unique_ptr<btDiscreteDynamicsWorld> world;
    std::vector<BActor*> actors;
    // Written by the filter during the step, read after it.
    mutable PairStateMap pairStates;
    // Each actor's other halves of its pair states.
    mutable std::unordered_map<const BActor*, std::vector<const BActor*>> partners;
    // The pairs of actors that have a pair of shapes with a trigger.
    mutable std::vector<ActorPair> triggerPairs;
    // Sorted: the touching solid and trigger pairs of shapes.
    std::vector<Touch> touching, triggerTouching;
    // The trigger pairs that overlap in the step being made.
    std::vector<Touch> m_TriggersNow;
    std::vector<TouchingNow> m_TouchingNow;
    std::vector<Touch> m_TouchesNow;
    std::vector<Touch> m_LostTouches;
    // Places of manifolds whose touches another manifold's replaced.
    std::vector<uint32_t> m_ReplacedSlots;
    std::vector<RemovedPair> removedPairs;
    // One per gathering thread of the step (the stepping thread's first),
    // and the chunks of manifolds in order: reports keep the manifolds'
    // order whichever thread read them.
    std::vector<ContactBuffer> m_ContactBuffers;
    std::vector<GatheredChunk> m_GatheredChunks;
    // Reads one manifold's touching pairs of shapes into a buffer, with
    // their points where the pair's reports ask for them.
    void GatherManifold(int index, const btPersistentManifold& manifold, ContactBuffer& buffer) const;
    // The state of the pair of actors of the manifold at this index.
    const PairState* StateOfManifold(int index, const ActorPair& key) const;
    // Each manifold's pair state (null: none), as the step's sorting-out
    // found and refreshed it: the reading after the solver takes them from
    // here instead of looking each one up again. Known only for a step that
    // ran its narrow phase and added no state after it (no manifold is made
    // in between).
    std::vector<const PairState*> m_ManifoldStates;
    mutable bool m_ManifoldStatesKnown = false;
    // The decisions made so far: each pair state's stamp.
    mutable uint64_t m_Decisions = 0;
    // Counts the states added and removed: a state's address holds while
    // it stays the same.
    mutable uint64_t m_PairStatesChanged = 0;
    // The state each manifold's place found in the last sorting-out, good
    // while no state came or went since and the place holds the same pair
    // of actors: a settled scene's manifolds stay where they are.
    struct StateHint
    {
        ActorPair key;
        PairState* state;
    };
    std::vector<StateHint> m_StateHints;
    uint64_t m_StateHintsVersion = ~0ull;
    // Per manifold of the step: neither object active at the narrow phase
    // (noted by the sorting-out), and unchanged since the last step (its
    // touches carried over, not read).
    std::vector<uint8_t> m_RestingManifolds;
    std::vector<uint8_t> m_UnchangedManifolds;
    // What the last step read at each manifold's place: the manifold, the
    // decision it was read under, and whether its touches may be carried
    // over (none was replaced by another manifold's, none reports its
    // points every step).
    struct ManifoldRecord
    {
        const btPersistentManifold* manifold = nullptr;
        uint64_t decision = 0;
        bool carriable = false;
    };
    std::vector<ManifoldRecord> m_ManifoldRecords;
    // A step's manifolds were read since the last fetch.
    bool m_ManifoldsRead = false;
    float m_Elapsed = 0;
    CountedTask* m_Completion = nullptr;

    btDbvt queryTree;
    std::vector<BActor*> staleActors;
    std::vector<BActor*> waitingActors;
    bool dynamicsMoved = false;
    uint64_t lastSequence = 0;
    // Queries may come from other threads than the main one (batches of
    // rays): the refresh and the walk of the tree take turns.
    std::mutex queryMutex;
    btAlignedObjectArray<const btDbvtNode*> rayStack;
    btAlignedObjectArray<const btDbvtNode*> boxStack;
    std::vector<std::pair<std::pair<uint64_t, size_t>, BShape*>> sortKeys;
};

btTransform ShapeWorldTransform(const BActor& actor, const BShape& shape);
// One ray against one shape at its world transform.
bool RayAgainst(const btVector3& from, const btVector3& dir, float distance, btCollisionShape& shape,
                const Geometry& geometry, const btTransform& world, uint32_t flags, QueryHit& hit);
} // namespace BulletDetail
} // namespace PhysicsKit
