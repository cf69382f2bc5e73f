// The kit over Bullet (single precision). What Bullet lacks is done here:
// the filter shader decides each broadphase pair (an overlap filter
// callback) and its pair flags pick the reports; found, persists and lost
// come from comparing the contact manifolds step to step; trigger shapes
// collide without response and come as trigger reports; materials combine
// by their modes in the contact-added callback; the step runs as a task of
// the scene's dispatcher, and the report gathering is split over more tasks
// (Debian's Bullet is built without its own threading, so its internal
// loops stay serial).
// Simplifications: an actor is one Bullet object with a compound of its
// shapes (a lone shape at the body's frame collides as itself); the shader sees the first shapes' filter data of the
// two actors; an actor with a trigger shape is a trigger as a whole; reports name the actors' first shapes.
#include "Compat/PhysicsKit/PhysicsKit.h"
#include "Compat/PhysicsKit/BulletKitHeightField.h"

#include <btBulletDynamicsCommon.h>
#include <BulletCollision/NarrowPhaseCollision/btRaycastCallback.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <atomic>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

namespace PhysicsKit
{
namespace
{
// Bullet's own allocations go to the foundation's allocator while one
// exists (Bullet keeps one process-wide hook), to the C heap otherwise. Each
// block remembers where it came from: a kit mesh that an engine object keeps
// past the kit's shut-down is freed by the allocator that made it. So the
// hook, once installed, stays, and a foundation's allocator must outlive
// the kit objects made under it.
std::atomic<AllocatorCallback*> gAllocator{nullptr};
struct alignas(16) BlockHeader
{
    AllocatorCallback* allocator;
};
void* BulletAlloc(size_t size)
{
    AllocatorCallback* allocator = gAllocator.load(std::memory_order_acquire);
    const size_t total = size + sizeof(BlockHeader);
    void* raw = allocator != nullptr ? allocator->allocate(total, "Bullet", __FILE__, __LINE__) : std::malloc(total);
    if (raw == nullptr)
        return nullptr;
    static_cast<BlockHeader*>(raw)->allocator = allocator;
    return static_cast<char*>(raw) + sizeof(BlockHeader);
}
void BulletFree(void* ptr)
{
    if (ptr == nullptr)
        return;
    void* raw = static_cast<char*>(ptr) - sizeof(BlockHeader);
    AllocatorCallback* allocator = static_cast<BlockHeader*>(raw)->allocator;
    if (allocator != nullptr)
        allocator->deallocate(raw);
    else
        std::free(raw);
}
void InstallAllocationHook()
{
    static const bool installed = []
    {
        btAlignedAllocSetCustom(&BulletAlloc, &BulletFree);
        return true;
    }();
    (void)installed;
}

class BScene;
class BActor;
class BShape;

btVector3 B(const Vec3& v)
{
    return btVector3(v.x, v.y, v.z);
}
Vec3 K(const btVector3& v)
{
    return Vec3{float(v.x()), float(v.y()), float(v.z())};
}
btTransform B(const Pose& p)
{
    return btTransform(btQuaternion(p.q.x, p.q.y, p.q.z, p.q.w), B(p.p));
}
Pose K(const btTransform& t)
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
class BTriangleMesh : public TriangleMesh
{
public:
    BTriangleMesh(std::vector<Vec3> v, std::vector<uint16_t> t) : vertices(std::move(v)), triangles(std::move(t))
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
            delete this;
    }
    uint32_t getNbVertices() const override { return uint32_t(vertices.size()); }
    const Vec3* getVertices() const override { return vertices.data(); }
    uint32_t getNbTriangles() const override { return uint32_t(triangles.size() / 3); }
    const uint16_t* getTriangles() const override { return triangles.data(); }

    std::vector<Vec3> vertices;
    std::vector<uint16_t> triangles;
    btTriangleIndexVertexArray array;
    std::unique_ptr<btBvhTriangleMeshShape> shape;
    int references = 1;
    Vec3 lo, hi;
    bool hasBounds = false;
};

class BConvexMesh : public ConvexMesh
{
public:
    explicit BConvexMesh(std::vector<Vec3> v) : vertices(std::move(v))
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
            delete this;
    }
    uint32_t getNbVertices() const override { return uint32_t(vertices.size()); }
    const Vec3* getVertices() const override { return vertices.data(); }

    std::vector<Vec3> vertices;
    int references = 1;
    Vec3 lo, hi;
    bool hasBounds = false;
};

std::unique_ptr<btCollisionShape> MakeShape(const Geometry& g)
{
    switch (g.type)
    {
    case kGeometryBox:
        return std::make_unique<btBoxShape>(B(g.halfExtents));
    case kGeometryCapsule:
        return std::make_unique<btCapsuleShapeX>(g.radius, 2 * g.halfHeight);
    case kGeometryConvexMesh:
        if (const BConvexMesh* mesh = static_cast<const BConvexMesh*>(g.convexMesh))
        {
            auto hull = std::make_unique<btConvexHullShape>(&mesh->vertices[0].x, int(mesh->vertices.size()), 12);
            hull->setLocalScaling(B(g.meshScale));
            return hull;
        }
        break;
    case kGeometryTriangleMesh:
        if (BTriangleMesh* mesh = static_cast<BTriangleMesh*>(g.triangleMesh))
            return std::make_unique<btScaledBvhTriangleMeshShape>(mesh->shape.get(), B(g.meshScale));
        break;
    case kGeometryHeightField:
        if (std::unique_ptr<btCollisionShape> field = MakeBulletHeightFieldShape(g))
            return field;
        break;
    default:
        break;
    }
    return std::make_unique<btSphereShape>(g.radius);
}

// The mesh references a geometry holds.
void AcquireMeshes(const Geometry& g)
{
    if (g.type == kGeometryTriangleMesh && g.triangleMesh)
        static_cast<BTriangleMesh*>(g.triangleMesh)->Acquire();
    if (g.type == kGeometryConvexMesh && g.convexMesh)
        static_cast<BConvexMesh*>(g.convexMesh)->Acquire();
}
void DropMeshes(const Geometry& g)
{
    if (g.type == kGeometryTriangleMesh && g.triangleMesh)
        static_cast<BTriangleMesh*>(g.triangleMesh)->Drop();
    if (g.type == kGeometryConvexMesh && g.convexMesh)
        static_cast<BConvexMesh*>(g.convexMesh)->Drop();
}

class BShape : public Shape
{
public:
    void release() override;
    Actor* getActor() const override;
    const Geometry& getGeometry() const override { return geometry; }
    void setGeometry(const Geometry& g) override;
    void setLocalPose(const Pose& pose) override;
    Pose getLocalPose() const override { return localPose; }
    void setSimulationFilterData(const FilterData& d) override { simulationFilter = d; }
    FilterData getSimulationFilterData() const override { return simulationFilter; }
    void setQueryFilterData(const FilterData& d) override { queryFilter = d; }
    FilterData getQueryFilterData() const override { return queryFilter; }
    void setFlags(uint32_t f) override;
    uint32_t getFlags() const override { return flags; }
    void setMaterials(Material* const* list, uint32_t count) override { materials.assign(list, list + count); }
    uint32_t getMaterials(Material** out, uint32_t capacity) const override
    {
        const uint32_t n = std::min<uint32_t>(capacity, uint32_t(materials.size()));
        std::copy(materials.begin(), materials.begin() + n, out);
        return n;
    }
    void setContactOffset(float offset) override;
    float getContactOffset() const override { return contactOffset; }

    BActor* actor = nullptr;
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
    BActor(ActorType t, const Pose& pose) : type(t)
    {
        compound = std::make_unique<btCompoundShape>();
        if (type == kActorDynamic)
        {
            motion = std::make_unique<btDefaultMotionState>(B(pose));
            btRigidBody::btRigidBodyConstructionInfo info(1, motion.get(), compound.get(), btVector3(1, 1, 1));
            body = std::make_unique<btRigidBody>(info);
            object = body.get();
        }
        else
        {
            staticObject = std::make_unique<btCollisionObject>();
            staticObject->setCollisionShape(compound.get());
            staticObject->setWorldTransform(B(pose));
            object = staticObject.get();
        }
        object->setUserPointer(this);
        object->setCollisionFlags(object->getCollisionFlags() | btCollisionObject::CF_CUSTOM_MATERIAL_CALLBACK);
    }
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
    void addForce(const Vec3& f, ForceMode mode, bool wake) override
    {
        if (!body)
            return;
        const btVector3 v = B(f);
        switch (mode)
        {
        case kForce:
            body->applyCentralForce(v);
            break;
        case kImpulse:
            body->applyCentralImpulse(v);
            break;
        case kVelocityChange:
            body->setLinearVelocity(body->getLinearVelocity() + v);
            break;
        case kAcceleration:
            body->applyCentralForce(v * mass);
            break;
        }
        if (wake)
            body->activate(true);
    }
    void addTorque(const Vec3& t, ForceMode mode, bool wake) override
    {
        if (!body)
            return;
        const btVector3 v = B(t);
        if (mode == kImpulse)
            body->applyTorqueImpulse(v);
        else if (mode == kVelocityChange)
            body->setAngularVelocity(body->getAngularVelocity() + v);
        else
            body->applyTorque(v);
        if (wake)
            body->activate(true);
    }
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
    void setBodyFlags(uint32_t f) override
    {
        bodyFlags = f;
        if (!body)
            return;
        int cf = body->getCollisionFlags() & ~btCollisionObject::CF_KINEMATIC_OBJECT;
        if (f & kBodyKinematic)
            cf |= btCollisionObject::CF_KINEMATIC_OBJECT;
        body->setCollisionFlags(cf);
        if (f & kBodyKinematic)
        {
            body->setMassProps(0, btVector3(0, 0, 0));
            body->setActivationState(DISABLE_DEACTIVATION);
        }
        else
        {
            body->setMassProps(mass, B(inertia));
            body->forceActivationState(ACTIVE_TAG);
        }
        body->updateInertiaTensor();
        // Continuous detection sweeps a sphere inside the body's bounds.
        btVector3 low, high;
        compound->getAabb(btTransform::getIdentity(), low, high);
        const btVector3 size = high - low;
        const float smallest = float(std::max(btScalar(0.01), std::min(size.x(), std::min(size.y(), size.z()))));
        body->setCcdMotionThreshold((f & kBodyCcd) ? 0.5f * smallest : 0.0f);
        body->setCcdSweptSphereRadius((f & kBodyCcd) ? 0.4f * smallest : 0.0f);
    }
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
    void setActorFlags(uint32_t f) override
    {
        actorFlags = f;
        if (!body)
            return;
        if (f & kActorDisableGravity)
        {
            body->setFlags(body->getFlags() | BT_DISABLE_WORLD_GRAVITY);
            body->setGravity(btVector3(0, 0, 0));
        }
        else
        {
            body->setFlags(body->getFlags() & ~BT_DISABLE_WORLD_GRAVITY);
            if (scene)
                body->setGravity(SceneGravity());
        }
    }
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
    void UpdateMass(float m, float density, const Vec3* position, bool includeNonSimulation)
    {
        if (!body)
            return;
        const Pose actorPose = getGlobalPose();
        btScalar volume = 0;
        btVector3 middle(0, 0, 0);
        for (BShape* s : shapes)
        {
            if (!includeNonSimulation && (s->flags & kShapeSimulation) == 0)
                continue;
            btVector3 low, high;
            s->shape->getAabb(B(s->localPose), low, high);
            const btVector3 size = high - low;
            const btScalar v = size.x() * size.y() * size.z();
            volume += v;
            middle += v * (low + high) * 0.5f;
        }
        if (m < 0)
            m = float(density * volume);
        Pose centre;
        if (position != nullptr)
            centre.p = *position;
        else if (volume > 0)
            centre.p = K(middle / volume);
        massPose = B(centre);
        RebuildCompound();
        setGlobalPose(actorPose, false);
        btVector3 i(0, 0, 0);
        if (compound->getNumChildShapes() > 0 && m > 0)
            compound->calculateLocalInertia(m, i);
        mass = m;
        inertia = K(i);
        if (!(bodyFlags & kBodyKinematic))
        {
            body->setMassProps(m, i);
            body->updateInertiaTensor();
        }
    }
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

    void RebuildCompound()
    {
        while (compound->getNumChildShapes() > 0)
            compound->removeChildShapeByIndex(compound->getNumChildShapes() - 1);
        bool trigger = false;
        const btTransform toBody = massPose.inverse();
        for (BShape* s : shapes)
        {
            compound->addChildShape(toBody * B(s->localPose), s->shape.get());
            trigger = trigger || (s->flags & kShapeTrigger) != 0;
        }
        int cf = object->getCollisionFlags() & ~btCollisionObject::CF_NO_CONTACT_RESPONSE;
        if (trigger)
            cf |= btCollisionObject::CF_NO_CONTACT_RESPONSE;
        object->setCollisionFlags(cf);
        compound->recalculateLocalAabb();
        // A lone shape at the body's frame collides as itself: a compound
        // of one child costs a compound algorithm and its child tree per pair.
        btCollisionShape* collides = compound.get();
        if (shapes.size() == 1)
        {
            const btTransform& child = compound->getChildTransform(0);
            if (child.getOrigin() == btVector3(0, 0, 0) && child.getBasis() == btMatrix3x3::getIdentity())
                collides = shapes[0]->shape.get();
        }
        if (object->getCollisionShape() != collides)
            SetCollisionShape(collides);
        MarkBoundsStale();
    }
    // The pairs' algorithms were made for the old shape: they go with it.
    void SetCollisionShape(btCollisionShape* collides);
    // The query tree learns the new bounds at the next query.
    void MarkBoundsStale();
    void DropQueryLeaf(BShape& shape);
    bool IsTrigger() const { return (object->getCollisionFlags() & btCollisionObject::CF_NO_CONTACT_RESPONSE) != 0; }
    uint32_t Attributes() const
    {
        uint32_t a = type == kActorDynamic ? kAttributeRigidDynamic : kAttributeRigidStatic;
        if (bodyFlags & kBodyKinematic)
            a |= kAttributeKinematic;
        if (IsTrigger())
            a |= kAttributeTrigger;
        return a;
    }
    FilterData FirstFilter() const { return shapes.empty() ? FilterData() : shapes[0]->simulationFilter; }

    ActorType type;
    BScene* scene = nullptr;
    // The order of addition to the scene: queries report in this order.
    uint64_t sequence = 0;
    // Queued for the query tree's refresh, at this place of the queue.
    bool boundsStale = false;
    size_t staleIndex = 0;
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

void BShape::release()
{
    if (actor)
        actor->detachShape(*this);
    shape.reset();
    DropMeshes(geometry);
    delete this;
}
Actor* BShape::getActor() const
{
    return actor;
}
void BShape::setGeometry(const Geometry& g)
{
    AcquireMeshes(g);
    std::unique_ptr<btCollisionShape> made = MakeShape(g);
    shape.swap(made);
    const Geometry old = geometry;
    geometry = g;
    shape->setUserPointer(this);
    // The old shape lives until the actor has let go of it: a new shape at
    // its address would keep the pairs' algorithms made for the old one.
    if (actor)
        actor->RebuildCompound();
    made.reset();
    DropMeshes(old);
}
void BShape::setLocalPose(const Pose& pose)
{
    localPose = pose;
    if (actor)
        actor->RebuildCompound();
}
void BShape::setFlags(uint32_t f)
{
    flags = f;
    if (actor)
        actor->RebuildCompound();
}

typedef std::pair<const BActor*, const BActor*> ActorPair;

struct ActorPairHash
{
    size_t operator()(const ActorPair& p) const
    {
        const size_t a = reinterpret_cast<uintptr_t>(p.first), b = reinterpret_cast<uintptr_t>(p.second);
        return a * 0x9E3779B97F4A7C15ull ^ (b + 0x7F4A7C15ull + (a << 6) + (a >> 2));
    }
};

struct PairState
{
    uint32_t pairFlags = 0;
    bool trigger = false;
};

// Combines two material values by the higher of the two modes.
float Combine(float a, float b, CombineMode ma, CombineMode mb)
{
    switch (std::max(ma, mb))
    {
    case kCombineMin:
        return std::min(a, b);
    case kCombineMultiply:
        return a * b;
    case kCombineMax:
        return std::max(a, b);
    default:
        return 0.5f * (a + b);
    }
}

const BMaterial* MaterialOf(const btCollisionObjectWrapper* w, int index)
{
    const BActor* actor = static_cast<const BActor*>(w->getCollisionObject()->getUserPointer());
    if (actor == nullptr || actor->shapes.empty())
        return nullptr;
    const BShape* shape = actor->shapes[size_t(index) < actor->shapes.size() ? size_t(index) : 0];
    return shape->materials.empty() ? nullptr : static_cast<const BMaterial*>(shape->materials[0]);
}

// The bounce threshold of the scene that steps on this thread.
thread_local float gBounceThreshold = 0;

btVector3 VelocityAt(const btCollisionObject* object, const btVector3& point)
{
    const btRigidBody* body = btRigidBody::upcast(object);
    return body ? body->getVelocityInLocalPoint(point - body->getCenterOfMassPosition()) : btVector3(0, 0, 0);
}

bool ContactAdded(btManifoldPoint& cp, const btCollisionObjectWrapper* w0, int, int index0,
                  const btCollisionObjectWrapper* w1, int, int index1)
{
    const BMaterial* m0 = MaterialOf(w0, index0);
    const BMaterial* m1 = MaterialOf(w1, index1);
    if (m0 == nullptr || m1 == nullptr)
        return true;
    cp.m_combinedFriction = Combine(m0->dynamicFriction, m1->dynamicFriction, m0->frictionCombine, m1->frictionCombine);
    cp.m_combinedRestitution =
        Combine(m0->restitution, m1->restitution, m0->restitutionCombine, m1->restitutionCombine);
    const btVector3 relative = VelocityAt(w0->getCollisionObject(), cp.getPositionWorldOnA()) -
                               VelocityAt(w1->getCollisionObject(), cp.getPositionWorldOnB());
    if (std::fabs(float(relative.dot(cp.m_normalWorldOnB))) < gBounceThreshold)
        cp.m_combinedRestitution = 0;
    return true;
}

// Runs a body over [0, count) in chunks on the dispatcher's tasks and on
// the calling thread, which claims chunks too and so never waits on a
// task that has not started.
template <class Body> void ParallelFor(CpuDispatcher* dispatcher, int count, int chunk, const Body& body)
{
    struct Shared
    {
        std::atomic<int> next{0};
        std::atomic<int> finished{0};
        std::atomic<int> references{1};
        int count = 0, chunk = 1, chunks = 0;
        const Body* body = nullptr;
        void Work()
        {
            for (;;)
            {
                const int c = next.fetch_add(1, std::memory_order_relaxed);
                if (c >= chunks)
                    return;
                const int begin = c * chunk;
                (*body)(begin, std::min(count, begin + chunk));
                finished.fetch_add(1, std::memory_order_release);
            }
        }
        void Drop()
        {
            if (references.fetch_sub(1, std::memory_order_acq_rel) == 1)
                delete this;
        }
    };
    struct Helper : Task
    {
        Shared* shared = nullptr;
        void run() override { shared->Work(); }
        const char* getName() const override { return "Report Gathering"; }
        void release() override
        {
            shared->Drop();
            delete this;
        }
    };
    Shared* shared = new Shared();
    shared->count = count;
    shared->chunk = std::max(1, chunk);
    shared->chunks = (count + shared->chunk - 1) / shared->chunk;
    shared->body = &body;
    const int helpers = dispatcher ? std::min<int>(int(dispatcher->getWorkerCount()), shared->chunks - 1) : 0;
    for (int i = 0; i < helpers; ++i)
    {
        Helper* helper = new Helper();
        helper->shared = shared;
        shared->references.fetch_add(1, std::memory_order_relaxed);
        dispatcher->submitTask(*helper);
    }
    shared->Work();
    while (shared->finished.load(std::memory_order_acquire) < shared->chunks)
    {
    }
    // A helper that starts late finds no chunk and never touches the body.
    shared->body = nullptr;
    shared->Drop();
}

struct GatheredPair
{
    const BActor* actors[2];
    bool touching;
    std::vector<ContactPoint> points;
};

// Joints (below) follow their actors and scenes.
class BJoint;
void ForgetActorInJoints(BActor* actor);
void DropJointsOfActor(BActor* actor);
void DropJointsOfScene(BScene* scene);
void SyncJoints(BScene& scene);
void CollectBrokenJoints(BScene& scene, std::vector<ConstraintInfo>& broken);

class BScene : public Scene, public btOverlapFilterCallback
{
public:
    explicit BScene(const SceneDesc& d) : desc(d)
    {
        dispatcher = std::make_unique<btCollisionDispatcher>(&configuration);
        world = std::make_unique<btDiscreteDynamicsWorld>(dispatcher.get(), &broadphase, &solver, &configuration);
        world->setGravity(B(d.gravity));
        world->getPairCache()->setOverlapFilterCallback(this);
        world->setInternalTickCallback(&BeforeSolving, this, true);
    }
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
    ~BScene() override
    {
        DropJointsOfScene(this);
        for (BActor* a : actors)
            RemoveObject(*a);
    }
    void release() override { delete this; }

    bool needBroadphaseCollision(btBroadphaseProxy* p0, btBroadphaseProxy* p1) const override
    {
        const btCollisionObject* o0 = static_cast<btCollisionObject*>(p0->m_clientObject);
        const btCollisionObject* o1 = static_cast<btCollisionObject*>(p1->m_clientObject);
        const BActor* a0 = static_cast<const BActor*>(o0->getUserPointer());
        const BActor* a1 = static_cast<const BActor*>(o1->getUserPointer());
        // An actor without shapes never touches anything: no pair state.
        if (a0 == nullptr || a1 == nullptr || a0->shapes.empty() || a1->shapes.empty())
            return false;
        if (a0->type == kActorStatic && a1->type == kActorStatic)
            return false;
        uint32_t flags = 0;
        if (desc.filterShader != nullptr && (desc.filterShader(a0->Attributes(), a0->FirstFilter(), a1->Attributes(),
                                                               a1->FirstFilter(), flags, nullptr, 0) &
                                             (kFilterSuppress | kFilterKill)) != 0)
            return false;
        const auto [entry, added] = pairStates.try_emplace(Key(a0, a1));
        if (added)
        {
            partners[a0].push_back(a1);
            partners[a1].push_back(a0);
        }
        PairState& state = entry->second;
        state.pairFlags = desc.filterShader ? flags : (kPairSolveContact | kPairDetectDiscreteContact);
        state.trigger = a0->IsTrigger() || a1->IsTrigger();
        return true;
    }

    static ActorPair Key(const BActor* a, const BActor* b) { return a < b ? ActorPair(a, b) : ActorPair(b, a); }

    void addActor(Actor& a) override
    {
        BActor& actor = static_cast<BActor&>(a);
        actor.scene = this;
        actor.sequence = ++lastSequence;
        actors.push_back(&actor);
        actor.MarkBoundsStale();
        if (actor.body)
        {
            world->addRigidBody(actor.body.get());
            actor.body->setGravity((actor.actorFlags & kActorDisableGravity) ? btVector3(0, 0, 0) : B(desc.gravity));
        }
        else
            world->addCollisionObject(actor.object);
    }
    void removeActor(Actor& a) override
    {
        BActor& actor = static_cast<BActor&>(a);
        DropJointsOfActor(&actor);
        RemoveObject(actor);
        actors.erase(std::remove(actors.begin(), actors.end(), &actor), actors.end());
        actor.scene = nullptr;
    }
    void RemoveObject(BActor& actor)
    {
        ForgetPairsOf(&actor, true);
        for (BShape* shape : actor.shapes)
            actor.DropQueryLeaf(*shape);
        if (actor.boundsStale)
        {
            // The last queued actor takes its place: a scene's teardown
            // removes every actor.
            BActor* last = staleActors.back();
            staleActors[actor.staleIndex] = last;
            last->staleIndex = actor.staleIndex;
            staleActors.pop_back();
            actor.boundsStale = false;
        }
        if (actor.body)
            world->removeRigidBody(actor.body.get());
        else
            world->removeCollisionObject(actor.object);
    }
    // Pairs of a removed actor are reported lost with the removed flag at
    // the next fetch, from what is known now: the actor goes away before.
    // Every pair that touches was let through the filter, so the actor's
    // partners name all its pairs: a scene's teardown removes every actor,
    // and a walk over all pairs for each would be quadratic.
    void ForgetPairsOf(const BActor* actor, bool removed)
    {
        const auto found = partners.find(actor);
        if (found == partners.end())
            return;
        const std::vector<const BActor*> others = std::move(found->second);
        partners.erase(found);
        std::vector<size_t> untouched;
        for (const BActor* other : others)
        {
            const ActorPair key = Key(actor, other);
            const auto state = pairStates.find(key);
            const auto touched = std::lower_bound(touching.begin(), touching.end(), key);
            if (touched != touching.end() && *touched == key)
            {
                if (removed)
                {
                    RemovedPair r;
                    r.actors[0] = const_cast<BActor*>(key.first);
                    r.actors[1] = const_cast<BActor*>(key.second);
                    r.trigger = state != pairStates.end() ? state->second.trigger
                                                          : (key.first->IsTrigger() || key.second->IsTrigger());
                    r.pairFlags = state != pairStates.end() ? state->second.pairFlags : 0;
                    r.firstIsTrigger = key.first->IsTrigger();
                    r.removedMask = (key.first == actor ? 1u : 0u) | (key.second == actor ? 2u : 0u);
                    for (int i = 0; i < 2; ++i)
                        r.shapes[i] = r.actors[i]->shapes.empty() ? nullptr : r.actors[i]->shapes[0];
                    removedPairs.push_back(r);
                }
                // Dropped below in one pass: the list stays sorted for the searches.
                untouched.push_back(size_t(touched - touching.begin()));
            }
            if (state != pairStates.end())
                pairStates.erase(state);
            const auto theirs = partners.find(other);
            if (theirs == partners.end())
                continue;
            std::vector<const BActor*>& list = theirs->second;
            list.erase(std::remove(list.begin(), list.end(), actor), list.end());
            if (list.empty())
                partners.erase(theirs);
        }
        for (const size_t i : untouched)
            touching[i].first = nullptr;
        if (!untouched.empty())
            touching.erase(
                std::remove_if(touching.begin(), touching.end(), [](const ActorPair& p) { return p.first == nullptr; }),
                touching.end());
    }
    // A removed actor's pair whose report is still owed.
    struct RemovedPair
    {
        BActor* actors[2];
        Shape* shapes[2];
        bool trigger, firstIsTrigger;
        uint32_t pairFlags, removedMask;
    };
    void ReportRemoved(const RemovedPair& r, std::vector<TriggerPair>& triggers)
    {
        SimulationEventCallback* callback = desc.simulationEventCallback;
        if (callback == nullptr || (r.pairFlags & kPairNotifyTouchLost) == 0)
            return;
        if (r.trigger)
        {
            TriggerPair t;
            const int trigger = r.firstIsTrigger ? 0 : 1;
            t.triggerActor = r.actors[trigger];
            t.otherActor = r.actors[1 - trigger];
            t.triggerShape = r.shapes[trigger];
            t.otherShape = r.shapes[1 - trigger];
            t.status = kPairNotifyTouchLost;
            const uint32_t triggerBit = trigger == 0 ? 1u : 2u;
            t.flags = ((r.removedMask & triggerBit) ? 1u : 0u) | ((r.removedMask & ~triggerBit) ? 2u : 0u);
            triggers.push_back(t);
            return;
        }
        ContactPairHeader header;
        header.actors[0] = r.actors[0];
        header.actors[1] = r.actors[1];
        header.flags = r.removedMask;
        ContactPair pair;
        pair.shapes[0] = r.shapes[0];
        pair.shapes[1] = r.shapes[1];
        pair.events = kPairNotifyTouchLost;
        pair.flags = r.removedMask;
        callback->onContact(header, &pair, 1);
    }
    uint32_t getNbActors(uint32_t types) const override
    {
        uint32_t n = 0;
        for (BActor* a : actors)
            n += (types & (a->type == kActorStatic ? kListStatic : kListDynamic)) != 0;
        return n;
    }
    uint32_t getActors(uint32_t types, Actor** out, uint32_t capacity, uint32_t start) const override
    {
        uint32_t seen = 0, n = 0;
        for (BActor* a : actors)
        {
            if ((types & (a->type == kActorStatic ? kListStatic : kListDynamic)) == 0)
                continue;
            if (seen++ >= start && n < capacity)
                out[n++] = a;
        }
        return n;
    }
    void setGravity(const Vec3& g) override
    {
        desc.gravity = g;
        world->setGravity(B(g));
        // Sleeping bodies keep their own gravity in Bullet: give it to all.
        for (BActor* a : actors)
            if (a->body && (a->actorFlags & kActorDisableGravity) == 0)
                a->body->setGravity(B(g));
    }
    Vec3 getGravity() const override { return desc.gravity; }
    void setBounceThresholdVelocity(float v) override { desc.bounceThresholdVelocity = v; }
    float getBounceThresholdVelocity() const override { return desc.bounceThresholdVelocity; }
    void setSimulationEventCallback(SimulationEventCallback* c) override { desc.simulationEventCallback = c; }
    SimulationEventCallback* getSimulationEventCallback() const override { return desc.simulationEventCallback; }
    uint32_t getFlags() const override { return desc.flags; }
    void resetFiltering(Actor& a) override
    {
        BActor& actor = static_cast<BActor&>(a);
        if (btBroadphaseProxy* proxy = actor.object->getBroadphaseHandle())
            world->getPairCache()->removeOverlappingPairsContainingProxy(proxy, dispatcher.get());
        ForgetPairsOf(&actor, false);
    }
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

    struct StepTask : Task
    {
        BScene* scene = nullptr;
        void run() override { scene->RunStep(); }
        const char* getName() const override { return "Simulate"; }
        // The step is finished only here: the dispatcher touches the task
        // after run(), and a finished step lets its scene be released.
        void release() override { scene->FinishStep(); }
    };

    void simulate(float elapsed, CountedTask* completion) override
    {
        dynamicsMoved = true;
        m_Elapsed = elapsed;
        m_Completion = completion;
        SyncJoints(*this);
        if (completion != nullptr)
            completion->addReference();
        m_StepTask.scene = this;
        if (desc.cpuDispatcher != nullptr)
        {
            desc.cpuDispatcher->submitTask(m_StepTask);
            return;
        }
        RunStep();
        FinishStep();
    }

    void RunStep()
    {
        gContactAddedCallback = &ContactAdded;
        gBounceThreshold = desc.bounceThresholdVelocity;
        if (m_Elapsed > 0)
        {
            world->stepSimulation(m_Elapsed, 0, m_Elapsed);
            for (BActor* a : actors)
                a->ClampAngularVelocity();
        }
        else
            KeepStepStartVelocities();
        // Reads of the manifolds, in parallel; each slot is its own.
        const int count = dispatcher->getNumManifolds();
        m_Gathered.assign(size_t(count), GatheredPair());
        btPersistentManifold** manifolds = dispatcher->getInternalManifoldPointer();
        ParallelFor(desc.cpuDispatcher, count, 16,
                    [&](int begin, int end)
                    {
                        for (int i = begin; i < end; ++i)
                        {
                            const btPersistentManifold* m = manifolds[i];
                            GatheredPair& g = m_Gathered[size_t(i)];
                            g.actors[0] = static_cast<const BActor*>(m->getBody0()->getUserPointer());
                            g.actors[1] = static_cast<const BActor*>(m->getBody1()->getUserPointer());
                            g.touching = false;
                            // Bullet's normal points from body 1 to body 0; reports name
                            // the pair's actors in key order, the normal from the first
                            // towards the second.
                            const bool manifoldInKeyOrder = Key(g.actors[0], g.actors[1]).first == g.actors[0];
                            const btScalar towardsSecond = manifoldInKeyOrder ? -1 : 1;
                            for (int p = 0; p < m->getNumContacts(); ++p)
                            {
                                const btManifoldPoint& point = m->getContactPoint(p);
                                if (point.getDistance() > 0)
                                    continue;
                                g.touching = true;
                                ContactPoint c;
                                c.position = K(point.getPositionWorldOnB());
                                c.normal = K(point.m_normalWorldOnB * towardsSecond);
                                c.separation = float(point.getDistance());
                                c.impulse = float(point.getAppliedImpulse());
                                g.points.push_back(c);
                            }
                        }
                    });
    }

    void FinishStep()
    {
        // Nothing of the scene may be touched once the reference is gone.
        CountedTask* completion = m_Completion;
        if (completion != nullptr)
            completion->removeReference();
    }

    bool fetchResults(bool) override
    {
        dynamicsMoved = true;
        std::vector<ConstraintInfo> broken;
        CollectBrokenJoints(*this, broken);
        if (!broken.empty() && desc.simulationEventCallback != nullptr)
            desc.simulationEventCallback->onConstraintBreak(broken.data(), uint32_t(broken.size()));
        // The touching pairs in key order, each with its last manifold.
        std::vector<std::pair<ActorPair, const GatheredPair*>>& gathered = m_TouchingNow;
        gathered.clear();
        for (const GatheredPair& g : m_Gathered)
            if (g.touching && g.actors[0] && g.actors[1])
                gathered.emplace_back(Key(g.actors[0], g.actors[1]), &g);
        std::stable_sort(gathered.begin(), gathered.end(),
                         [](const auto& a, const auto& b) { return a.first < b.first; });
        std::vector<ActorPair> now;
        now.reserve(gathered.size());
        size_t kept = 0;
        for (size_t i = 0; i < gathered.size(); ++i)
        {
            if (i + 1 < gathered.size() && gathered[i + 1].first == gathered[i].first)
                continue;
            gathered[kept++] = gathered[i];
            now.push_back(gathered[i].first);
        }
        gathered.resize(kept);
        SimulationEventCallback* callback = desc.simulationEventCallback;
        std::vector<TriggerPair> triggers;
        auto report = [&](const ActorPair& key, uint32_t event, const GatheredPair* g)
        {
            auto state = pairStates.find(key);
            const bool trigger =
                state != pairStates.end() ? state->second.trigger : (key.first->IsTrigger() || key.second->IsTrigger());
            const uint32_t flags =
                state != pairStates.end() ? state->second.pairFlags : kPairNotifyTouchFound | kPairNotifyTouchLost;
            if ((flags & event) == 0 || callback == nullptr)
                return;
            BActor* a0 = const_cast<BActor*>(key.first);
            BActor* a1 = const_cast<BActor*>(key.second);
            if (a0->shapes.empty() || a1->shapes.empty())
                return;
            if (trigger)
            {
                if (event == kPairNotifyTouchPersists)
                    return;
                TriggerPair t;
                const bool firstIsTrigger = a0->IsTrigger();
                t.triggerActor = firstIsTrigger ? a0 : a1;
                t.otherActor = firstIsTrigger ? a1 : a0;
                t.triggerShape =
                    t.triggerActor->getNbShapes() ? static_cast<BActor*>(t.triggerActor)->shapes[0] : nullptr;
                t.otherShape = t.otherActor->getNbShapes() ? static_cast<BActor*>(t.otherActor)->shapes[0] : nullptr;
                t.status = event;
                triggers.push_back(t);
                return;
            }
            ContactPairHeader header;
            header.actors[0] = a0;
            header.actors[1] = a1;
            header.linearVelocities[0] = K(a0->stepStartVelocity);
            header.linearVelocities[1] = K(a1->stepStartVelocity);
            ContactPair pair;
            pair.shapes[0] = a0->shapes[0];
            pair.shapes[1] = a1->shapes[0];
            pair.events = event;
            pair.flags = 4;
            if (g != nullptr && (flags & kPairNotifyContactPoints) != 0)
            {
                pair.points = g->points.data();
                pair.pointCount = uint32_t(g->points.size());
            }
            callback->onContact(header, &pair, 1);
        };
        for (const RemovedPair& r : removedPairs)
            ReportRemoved(r, triggers);
        removedPairs.clear();
        // Both lists are sorted: one merge walk finds found, persists and lost.
        size_t before = 0;
        for (const auto& [key, g] : gathered)
        {
            while (before < touching.size() && touching[before] < key)
                ++before;
            const bool persists = before < touching.size() && touching[before] == key;
            report(key, persists ? kPairNotifyTouchPersists : kPairNotifyTouchFound, g);
        }
        for (const ActorPair& key : touching)
            if (!std::binary_search(now.begin(), now.end(), key))
                report(key, kPairNotifyTouchLost, nullptr);
        touching = std::move(now);
        if (callback != nullptr && !triggers.empty())
            callback->onTrigger(triggers.data(), uint32_t(triggers.size()));
        m_Gathered.clear();
        return true;
    }

    SceneDesc desc;
    btDefaultCollisionConfiguration configuration;
    std::unique_ptr<btCollisionDispatcher> dispatcher;
    btDbvtBroadphase broadphase;
    btSequentialImpulseConstraintSolver solver;
    std::unique_ptr<btDiscreteDynamicsWorld> world;
    std::vector<BActor*> actors;
    // Written by the filter during the step, read after it.
    // Looked up for every broad-phase overlap of every step: hashed.
    mutable std::unordered_map<ActorPair, PairState, ActorPairHash> pairStates;
    // Each actor's other halves of its pair states.
    mutable std::unordered_map<const BActor*, std::vector<const BActor*>> partners;
    // Sorted.
    std::vector<ActorPair> touching;
    std::vector<std::pair<ActorPair, const GatheredPair*>> m_TouchingNow;
    std::vector<RemovedPair> removedPairs;
    std::vector<GatheredPair> m_Gathered;
    float m_Elapsed = 0;
    CountedTask* m_Completion = nullptr;
    StepTask m_StepTask;

    btDbvt queryTree;
    std::vector<BActor*> staleActors;
    bool dynamicsMoved = false;
    uint64_t lastSequence = 0;
    // Queries may come from other threads than the main one (batches of
    // rays): the refresh and the walk of the tree take turns.
    std::mutex queryMutex;
    btAlignedObjectArray<const btDbvtNode*> rayStack;
    btAlignedObjectArray<const btDbvtNode*> boxStack;
    std::vector<std::pair<std::pair<uint64_t, size_t>, BShape*>> sortKeys;
};

void BActor::SetCollisionShape(btCollisionShape* collides)
{
    btBroadphaseProxy* proxy = object->getBroadphaseHandle();
    if (scene != nullptr && proxy != nullptr)
        scene->world->getPairCache()->cleanProxyFromPairs(proxy, scene->dispatcher.get());
    object->setCollisionShape(collides);
}

void BActor::MarkBoundsStale()
{
    if (scene == nullptr || boundsStale)
        return;
    boundsStale = true;
    staleIndex = scene->staleActors.size();
    scene->staleActors.push_back(this);
}

void BActor::DropQueryLeaf(BShape& shape)
{
    if (shape.queryLeaf == nullptr)
        return;
    if (scene != nullptr)
        scene->queryTree.remove(shape.queryLeaf);
    shape.queryLeaf = nullptr;
}

void BShape::setContactOffset(float offset)
{
    contactOffset = offset;
    if (shape)
        shape->setMargin(offset);
    if (actor)
        actor->MarkBoundsStale();
}

// Scene queries: the query tree offers the shapes whose bounds the query
// meets, and each is tested on its own with Bullet's single-object ray,
// convex-cast and contact-pair tests.
btTransform ShapeWorldTransform(const BActor& actor, const BShape& shape)
{
    return actor.object->getWorldTransform() * actor.massPose.inverse() * B(shape.localPose);
}

// Leaves are a little larger than the shapes: the tests that follow are
// exact, and a margin keeps rounding from losing a touching shape.
constexpr float kLeafPadding = 0.01f;

void BScene::RefreshQueryTree()
{
    if (dynamicsMoved)
    {
        dynamicsMoved = false;
        for (BActor* actor : actors)
            if (actor->body)
                actor->MarkBoundsStale();
    }
    int changed = 0, inserted = 0;
    for (BActor* actor : staleActors)
    {
        actor->boundsStale = false;
        changed += int(actor->shapes.size());
        for (BShape* shape : actor->shapes)
        {
            if (!shape->shape)
                continue;
            btVector3 lo, hi;
            shape->shape->getAabb(ShapeWorldTransform(*actor, *shape), lo, hi);
            // A shape placed at no number (or infinitely far) is found by
            // nothing; in the tree it would hide its neighbours too.
            bool finite = true;
            for (int i = 0; i < 3; ++i)
                finite = finite && std::isfinite(float(lo[i])) && std::isfinite(float(hi[i]));
            if (!finite)
            {
                actor->DropQueryLeaf(*shape);
                continue;
            }
            const btVector3 pad(kLeafPadding, kLeafPadding, kLeafPadding);
            btDbvtVolume volume = btDbvtVolume::FromMM(lo - pad, hi + pad);
            if (shape->queryLeaf != nullptr)
                queryTree.update(shape->queryLeaf, volume);
            else
            {
                shape->queryLeaf = queryTree.insert(volume, shape);
                ++inserted;
            }
        }
    }
    staleActors.clear();
    // Leaves inserted one by one leave the tree unbalanced: after many new
    // ones it is rebuilt from the top; otherwise a pass of rotations per
    // changed leaf keeps the walks short (moved leaves stay near their place).
    if (inserted * 4 > queryTree.m_leaves)
        queryTree.optimizeTopDown();
    else if (changed > 0)
        queryTree.optimizeIncremental(changed);
}

float BScene::ReachOfTree(const btVector3& from, float padding) const
{
    const btDbvtVolume& all = queryTree.m_root->volume;
    return float((from - all.Center()).length() + all.Extents().length()) + padding + 1.0f;
}

struct LeafCollector : btDbvt::ICollide
{
    std::vector<BShape*>* out = nullptr;
    void Process(const btDbvtNode* leaf) override { out->push_back(static_cast<BShape*>(leaf->data)); }
};

void BScene::GatherAlongRay(const btVector3& from, const btVector3& dir, float distance, std::vector<BShape*>& out)
{
    out.clear();
    std::lock_guard<std::mutex> lock(queryMutex);
    RefreshQueryTree();
    if (queryTree.m_root == nullptr)
        return;
    const float length = std::min(distance, ReachOfTree(from, 0));
    if (!(length >= 0))
        return;
    const btVector3 to = from + dir * length;
    btVector3 inverse;
    for (int i = 0; i < 3; ++i)
        inverse[i] = dir[i] == btScalar(0) ? btScalar(BT_LARGE_FLOAT) : btScalar(1) / dir[i];
    unsigned int signs[3] = {inverse[0] < 0, inverse[1] < 0, inverse[2] < 0};
    LeafCollector collector;
    collector.out = &out;
    const btVector3 zero(0, 0, 0);
    queryTree.rayTestInternal(queryTree.m_root, from, to, inverse, signs, length, zero, zero, rayStack, collector);
    SortCandidates(out);
}

void BScene::GatherInBox(const btVector3& lo, const btVector3& hi, std::vector<BShape*>& out, const btVector3* dir,
                         float distance)
{
    out.clear();
    std::lock_guard<std::mutex> lock(queryMutex);
    RefreshQueryTree();
    if (queryTree.m_root == nullptr)
        return;
    btVector3 boxLo = lo, boxHi = hi;
    if (dir != nullptr)
    {
        const float reach = ReachOfTree((lo + hi) * 0.5f, float((hi - lo).length()));
        const float length = std::min(distance, reach);
        if (!(length >= 0))
            return;
        const btVector3 travel = *dir * length;
        boxLo.setMin(lo + travel);
        boxHi.setMax(hi + travel);
    }
    LeafCollector collector;
    collector.out = &out;
    queryTree.collideTVNoStackAlloc(queryTree.m_root, btDbvtVolume::FromMM(boxLo, boxHi), boxStack, collector);
    SortCandidates(out);
}

void BScene::SortCandidates(std::vector<BShape*>& shapes)
{
    if (shapes.size() < 2)
        return;
    auto& keys = sortKeys;
    keys.clear();
    for (BShape* shape : shapes)
    {
        const std::vector<BShape*>& own = shape->actor->shapes;
        keys.push_back(
            {{shape->actor->sequence, size_t(std::find(own.begin(), own.end(), shape) - own.begin())}, shape});
    }
    std::sort(keys.begin(), keys.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    for (size_t i = 0; i < keys.size(); ++i)
        shapes[i] = keys[i].second;
}

// Each thread keeps one candidate list; a query started from inside a
// filter of another takes a fresh one.
struct CandidateList
{
    static thread_local std::vector<BShape*> spare;
    std::vector<BShape*> shapes;
    CandidateList() { shapes.swap(spare); }
    ~CandidateList()
    {
        if (shapes.capacity() > spare.capacity())
            shapes.swap(spare);
    }
};
thread_local std::vector<BShape*> CandidateList::spare;

// Rays and sweeps of huge lengths lose all precision in Bullet's tests:
// each test stops just past the shape's bounds.
float ReachPast(const btCollisionShape& shape, const btTransform& world, const btVector3& from, float padding)
{
    btVector3 lo, hi;
    shape.getAabb(world, lo, hi);
    const btVector3 centre = (lo + hi) * 0.5f;
    return float((from - centre).length() + (hi - lo).length() * 0.5f) + padding + 1.0f;
}

// A query shape with a small margin, so that thin boxes keep their size.
std::unique_ptr<btConvexShape> MakeQueryShape(const Geometry& g, float inflation)
{
    std::unique_ptr<btConvexShape> shape;
    switch (g.type)
    {
    case kGeometryBox:
        shape = std::make_unique<btBoxShape>(
            btVector3(g.halfExtents.x + inflation, g.halfExtents.y + inflation, g.halfExtents.z + inflation));
        shape->setMargin(0.001f);
        break;
    case kGeometryCapsule:
        shape = std::make_unique<btCapsuleShapeX>(g.radius + inflation, 2 * g.halfHeight);
        break;
    case kGeometrySphere:
        shape = std::make_unique<btSphereShape>(g.radius + inflation);
        break;
    case kGeometryConvexMesh:
        if (const BConvexMesh* mesh = static_cast<const BConvexMesh*>(g.convexMesh))
        {
            auto hull = std::make_unique<btConvexHullShape>(&mesh->vertices[0].x, int(mesh->vertices.size()), 12);
            hull->setLocalScaling(B(g.meshScale));
            shape = std::move(hull);
        }
        break;
    default:
        break;
    }
    return shape;
}

bool ShapesOverlap(btCollisionWorld& world, const btCollisionShape& query, const btTransform& pose, const BShape& shape,
                   const btTransform& shapeWorld)
{
    btCollisionObject a, b;
    a.setCollisionShape(const_cast<btCollisionShape*>(&query));
    a.setWorldTransform(pose);
    b.setCollisionShape(shape.shape.get());
    b.setWorldTransform(shapeWorld);
    struct Result : btCollisionWorld::ContactResultCallback
    {
        bool touching = false;
        btScalar addSingleResult(btManifoldPoint& point, const btCollisionObjectWrapper*, int, int,
                                 const btCollisionObjectWrapper*, int, int) override
        {
            if (point.getDistance() <= 0)
                touching = true;
            return 0;
        }
    } result;
    world.contactPairTest(&a, &b, result);
    return result.touching;
}

// The barycentric coordinate of point on triangle face of a mesh shape.
void TriangleBarycentric(const Geometry& geometry, const btTransform& world, int face, const btVector3& point,
                         QueryHit& hit)
{
    const BTriangleMesh* mesh = static_cast<const BTriangleMesh*>(geometry.triangleMesh);
    if (mesh == nullptr || face < 0 || size_t(face) * 3 + 2 >= mesh->triangles.size())
        return;
    const btVector3 scale = B(geometry.meshScale);
    btVector3 t[3];
    for (int i = 0; i < 3; ++i)
        t[i] = world * (B(mesh->vertices[mesh->triangles[size_t(face) * 3 + i]]) * scale);
    const btVector3 e1 = t[1] - t[0], e2 = t[2] - t[0], p = point - t[0];
    const btScalar d11 = e1.dot(e1), d12 = e1.dot(e2), d22 = e2.dot(e2), p1 = p.dot(e1), p2 = p.dot(e2);
    const btScalar denominator = d11 * d22 - d12 * d12;
    if (!(std::fabs(denominator) > 0))
        return;
    hit.u = float((d22 * p1 - d12 * p2) / denominator);
    hit.v = float((d11 * p2 - d12 * p1) / denominator);
}

// Whether a point lies inside a sphere, box or capsule (other shapes: no).
bool InsidePrimitive(const Geometry& geometry, const btTransform& world, const btVector3& point)
{
    const btVector3 local = world.inverse() * point;
    switch (geometry.type)
    {
    case kGeometrySphere:
        return local.length2() <= btScalar(geometry.radius) * geometry.radius;
    case kGeometryBox:
        return std::fabs(local.x()) <= geometry.halfExtents.x && std::fabs(local.y()) <= geometry.halfExtents.y &&
               std::fabs(local.z()) <= geometry.halfExtents.z;
    case kGeometryCapsule:
    {
        const btScalar x = std::max(-btScalar(geometry.halfHeight), std::min(btScalar(geometry.halfHeight), local.x()));
        return (local - btVector3(x, 0, 0)).length2() <= btScalar(geometry.radius) * geometry.radius;
    }
    default:
        return false;
    }
}

// The first t in [0, length] at which o + t d (d of unit length) enters the
// sphere of that radius about c, from outside it; false when it does not.
bool RayEntersSphere(const btVector3& o, const btVector3& d, const btVector3& c, btScalar radius, btScalar length,
                     btScalar& t)
{
    const btVector3 m = o - c;
    const btScalar b = m.dot(d);
    const btScalar disc = b * b - (m.length2() - radius * radius);
    if (disc < 0)
        return false;
    t = std::max(btScalar(0), -b - std::sqrt(disc));
    return t <= length;
}

// Rays from outside a sphere, box or capsule, solved exactly in the shape's
// own space: Bullet's convex cast is iterative, misses short segments that
// cross a face and leaves points and normals off by its tolerance.
bool RayAgainstPrimitive(const Geometry& geometry, const btTransform& world, const btVector3& from,
                         const btVector3& dir, btScalar length, QueryHit& hit)
{
    const btVector3 o = world.invXform(from);
    const btVector3 d = world.getBasis().transpose() * dir;
    btScalar t = 0;
    btVector3 normal(0, 0, 0);
    switch (geometry.type)
    {
    case kGeometrySphere:
        if (!RayEntersSphere(o, d, btVector3(0, 0, 0), geometry.radius, length, t))
            return false;
        normal = o + d * t;
        break;
    case kGeometryBox:
    {
        const btVector3 half(geometry.halfExtents.x, geometry.halfExtents.y, geometry.halfExtents.z);
        btScalar enter = 0, leave = length;
        int axis = -1;
        for (int i = 0; i < 3; ++i)
        {
            if (std::fabs(d[i]) < btScalar(1e-12))
            {
                if (std::fabs(o[i]) > half[i])
                    return false;
                continue;
            }
            btScalar t0 = (-half[i] - o[i]) / d[i], t1 = (half[i] - o[i]) / d[i];
            if (t0 > t1)
                std::swap(t0, t1);
            if (t0 > enter)
            {
                enter = t0;
                axis = i;
            }
            leave = std::min(leave, t1);
            if (enter > leave)
                return false;
        }
        if (axis < 0)
            return false;
        t = enter;
        normal[axis] = d[axis] > 0 ? -1 : 1;
        break;
    }
    case kGeometryCapsule:
    {
        const btScalar h = geometry.halfHeight, r = geometry.radius;
        bool found = false;
        btScalar best = length;
        // The side: the cylinder about x between the two end spheres.
        const btScalar a = d.y() * d.y() + d.z() * d.z();
        if (a > btScalar(1e-12))
        {
            const btScalar b = o.y() * d.y() + o.z() * d.z();
            const btScalar disc = b * b - a * (o.y() * o.y() + o.z() * o.z() - r * r);
            if (disc >= 0)
            {
                const btScalar side = std::max(btScalar(0), (-b - std::sqrt(disc)) / a);
                const btScalar x = o.x() + d.x() * side;
                if (side <= best && std::fabs(x) <= h)
                {
                    best = side;
                    found = true;
                    normal = btVector3(0, o.y() + d.y() * side, o.z() + d.z() * side);
                }
            }
        }
        for (const btScalar end : {-h, h})
        {
            btScalar cap = 0;
            if (RayEntersSphere(o, d, btVector3(end, 0, 0), r, best, cap) && (!found || cap < best))
            {
                best = cap;
                found = true;
                normal = o + d * cap - btVector3(end, 0, 0);
            }
        }
        if (!found)
            return false;
        t = best;
        break;
    }
    default:
        return false;
    }
    hit.distance = float(t);
    hit.position = K(from + dir * t);
    hit.normal = K(normal.fuzzyZero() ? -dir : (world.getBasis() * normal).normalized());
    return true;
}

// One ray against one shape at its world transform. A ray that starts
// inside a sphere, box or capsule hits it at distance 0.
bool RayAgainst(const btVector3& from, const btVector3& dir, float distance, btCollisionShape& shape,
                const Geometry& geometry, const btTransform& world, uint32_t flags, QueryHit& hit)
{
    const float length = std::min(distance, ReachPast(shape, world, from, 0));
    if (!(length > 0))
        return false;
    if (InsidePrimitive(geometry, world, from))
    {
        hit.distance = 0;
        hit.position = K(from);
        hit.normal = K(-dir);
        return true;
    }
    if (geometry.type == kGeometrySphere || geometry.type == kGeometryBox || geometry.type == kGeometryCapsule)
        return RayAgainstPrimitive(geometry, world, from, dir, length, hit);
    const btVector3 to = from + dir * length;
    // Shapes whose bounds the segment misses are not tested further.
    btVector3 lo, hi;
    shape.getAabb(world, lo, hi);
    btScalar enter = 1;
    btVector3 normal;
    if (!btRayAabb(from, to, lo, hi, enter, normal) && !TestPointAgainstAabb2(lo, hi, from))
        return false;
    struct Result : btCollisionWorld::ClosestRayResultCallback
    {
        using ClosestRayResultCallback::ClosestRayResultCallback;
        int triangle = -1;
        btScalar addSingleResult(btCollisionWorld::LocalRayResult& r, bool normalInWorld) override
        {
            triangle = r.m_localShapeInfo ? r.m_localShapeInfo->m_triangleIndex : -1;
            return ClosestRayResultCallback::addSingleResult(r, normalInWorld);
        }
    } result(from, to);
    // Bullet's ray walk over a height field winds its cells downwards.
    if ((flags & kHitMeshBothSides) == 0 && geometry.type != kGeometryHeightField)
        result.m_flags |= btTriangleRaycastCallback::kF_FilterBackfaces;
    btCollisionObject object;
    object.setCollisionShape(&shape);
    object.setWorldTransform(world);
    btCollisionWorld::rayTestSingle(btTransform(btQuaternion::getIdentity(), from),
                                    btTransform(btQuaternion::getIdentity(), to), &object, &shape, world, result);
    if (!result.hasHit())
        return false;
    hit.distance = float(result.m_closestHitFraction) * length;
    hit.position = K(result.m_hitPointWorld);
    hit.normal = K(result.m_hitNormalWorld.fuzzyZero() ? -dir : result.m_hitNormalWorld.normalized());
    if (geometry.type == kGeometryTriangleMesh && result.triangle >= 0)
    {
        hit.faceIndex = uint32_t(result.triangle);
        TriangleBarycentric(geometry, world, result.triangle, result.m_hitPointWorld, hit);
    }
    return true;
}

template <class Test>
bool BScene::RunQuery(const std::vector<BShape*>& candidates, HitCallback& hits, uint32_t hitFlags,
                      const QueryFilterData& filterData, QueryFilterCallback* filter, const Test& test)
{
    hits.hasBlock = false;
    hits.nbTouches = 0;
    bool touched = false;
    for (BShape* shape : candidates)
    {
        BActor* actor = shape->actor;
        if (actor == nullptr)
            continue;
        const uint32_t kind = actor->type == kActorStatic ? kQueryStatic : kQueryDynamic;
        if ((filterData.flags & kind) == 0)
            continue;
        {
            if ((shape->flags & kShapeSceneQuery) == 0 || !shape->shape)
                continue;
            QueryHitType type = kQueryHitBlock;
            uint32_t flags = hitFlags;
            if ((filterData.flags & kQueryPrefilter) && filter)
                type = filter->preFilter(shape->queryFilter, shape, actor, flags);
            if (type == kQueryHitNone)
                continue;
            QueryHit hit;
            hit.actor = actor;
            hit.shape = shape;
            if (!test(*actor, *shape, flags, hit))
                continue;
            if ((filterData.flags & kQueryPostfilter) && filter)
                type = filter->postFilter(shape->queryFilter, hit);
            if (type == kQueryHitNone)
                continue;
            if (filterData.flags & kQueryNoBlock)
                type = kQueryHitTouch;
            // Without a touch buffer a touch is reported as the block.
            if (type == kQueryHitTouch && hits.maxTouches == 0)
                type = kQueryHitBlock;
            if (type == kQueryHitBlock)
            {
                if (!hits.hasBlock || hit.distance < hits.block.distance)
                {
                    hits.block = hit;
                    hits.hasBlock = true;
                }
                if (filterData.flags & kQueryAnyHit)
                    return true;
                continue;
            }
            touched = true;
            hits.touches[hits.nbTouches++] = hit;
            if (hits.nbTouches == hits.maxTouches)
            {
                const bool more = hits.processTouches(hits.touches, hits.nbTouches);
                hits.nbTouches = 0;
                if (!more)
                    return true;
            }
        }
    }
    if (hits.hasBlock)
    {
        uint32_t kept = 0;
        for (uint32_t i = 0; i < hits.nbTouches; ++i)
            if (!(hits.touches[i].distance > hits.block.distance))
                hits.touches[kept++] = hits.touches[i];
        hits.nbTouches = kept;
    }
    hits.finalizeQuery();
    return hits.hasBlock || touched;
}

bool BScene::raycast(const Vec3& origin, const Vec3& unitDir, float distance, HitCallback& hits, uint32_t hitFlags,
                     const QueryFilterData& filterData, QueryFilterCallback* filter)
{
    const btVector3 from = B(origin), dir = B(unitDir);
    CandidateList candidates;
    GatherAlongRay(from, dir, distance, candidates.shapes);
    return RunQuery(candidates.shapes, hits, hitFlags, filterData, filter,
                    [&](BActor& actor, BShape& shape, uint32_t flags, QueryHit& hit)
                    {
                        return RayAgainst(from, dir, distance, *shape.shape, shape.geometry,
                                          ShapeWorldTransform(actor, shape), flags, hit);
                    });
}

bool BScene::sweep(const Geometry& geometry, const Pose& pose, const Vec3& unitDir, float distance, HitCallback& hits,
                   uint32_t hitFlags, const QueryFilterData& filterData, QueryFilterCallback* filter, float inflation)
{
    const std::unique_ptr<btConvexShape> cast = MakeQueryShape(geometry, inflation);
    if (!cast)
    {
        hits.hasBlock = false;
        hits.nbTouches = 0;
        return false;
    }
    const btTransform start = B(pose);
    const btVector3 dir = B(unitDir);
    CandidateList candidates;
    {
        btVector3 castLo, castHi;
        cast->getAabb(start, castLo, castHi);
        GatherInBox(castLo, castHi, candidates.shapes, &dir, distance);
    }
    return RunQuery(
        candidates.shapes, hits, hitFlags, filterData, filter,
        [&](BActor& actor, BShape& shape, uint32_t, QueryHit& hit)
        {
            const btTransform world = ShapeWorldTransform(actor, shape);
            // The box the sweep passes through must meet the shape's bounds.
            {
                btVector3 castLo, castHi, shapeLo, shapeHi;
                cast->getAabb(start, castLo, castHi);
                const btVector3 travel = dir * std::min(distance, ReachPast(*shape.shape, world, start.getOrigin(),
                                                                            float((castHi - castLo).length())));
                btVector3 sweptLo = castLo, sweptHi = castHi;
                sweptLo.setMin(castLo + travel);
                sweptHi.setMax(castHi + travel);
                shape.shape->getAabb(world, shapeLo, shapeHi);
                if (!TestAabbAgainstAabb2(sweptLo, sweptHi, shapeLo, shapeHi))
                    return false;
            }
            if (ShapesOverlap(*this->world, *cast, start, shape, world))
            {
                hit.distance = 0;
                hit.position = K(start.getOrigin());
                hit.normal = K(-dir);
                return true;
            }
            btVector3 lo, hi;
            cast->getAabb(start, lo, hi);
            const float length =
                std::min(distance, ReachPast(*shape.shape, world, start.getOrigin(), float((hi - lo).length())));
            if (!(length > 0))
                return false;
            const btTransform end(start.getBasis(), start.getOrigin() + dir * length);
            struct Result : btCollisionWorld::ClosestConvexResultCallback
            {
                using ClosestConvexResultCallback::ClosestConvexResultCallback;
                int triangle = -1;
                btScalar addSingleResult(btCollisionWorld::LocalConvexResult& r, bool normalInWorld) override
                {
                    triangle = r.m_localShapeInfo ? r.m_localShapeInfo->m_triangleIndex : -1;
                    return ClosestConvexResultCallback::addSingleResult(r, normalInWorld);
                }
            } result(start.getOrigin(), end.getOrigin());
            btCollisionObject object;
            object.setCollisionShape(shape.shape.get());
            object.setWorldTransform(world);
            btCollisionWorld::objectQuerySingle(cast.get(), start, end, &object, shape.shape.get(), world, result, 0);
            if (!result.hasHit())
                return false;
            hit.distance = float(result.m_closestHitFraction) * length;
            hit.position = K(result.m_hitPointWorld);
            hit.normal = K(result.m_hitNormalWorld.fuzzyZero() ? -dir : result.m_hitNormalWorld.normalized());
            if (shape.geometry.type == kGeometryTriangleMesh && result.triangle >= 0)
                hit.faceIndex = uint32_t(result.triangle);
            return true;
        });
}

bool BScene::overlap(const Geometry& geometry, const Pose& pose, HitCallback& hits, const QueryFilterData& filterData,
                     QueryFilterCallback* filter)
{
    const std::unique_ptr<btConvexShape> query = MakeQueryShape(geometry, 0);
    if (!query)
    {
        hits.hasBlock = false;
        hits.nbTouches = 0;
        return false;
    }
    const btTransform where = B(pose);
    btVector3 queryLo, queryHi;
    query->getAabb(where, queryLo, queryHi);
    CandidateList candidates;
    GatherInBox(queryLo, queryHi, candidates.shapes);
    return RunQuery(candidates.shapes, hits, 0, filterData, filter,
                    [&](BActor& actor, BShape& shape, uint32_t, QueryHit&)
                    {
                        const btTransform shapeWorld = ShapeWorldTransform(actor, shape);
                        btVector3 lo, hi;
                        shape.shape->getAabb(shapeWorld, lo, hi);
                        if (!TestAabbAgainstAabb2(queryLo, queryHi, lo, hi))
                            return false;
                        return ShapesOverlap(*world, *query, where, shape, shapeWorld);
                    });
}

btVector3 BActor::SceneGravity() const
{
    return scene ? B(scene->desc.gravity) : btVector3(0, 0, 0);
}

void BActor::release()
{
    ForgetActorInJoints(this);
    if (scene)
        scene->removeActor(*this);
    for (BShape* s : shapes)
        s->actor = nullptr;
    delete this;
}
Scene* BActor::getScene() const
{
    return scene;
}

// --- Joints --------------------------------------------------------------------
// Every joint is one Bullet constraint, rebuilt from the joint's values
// before a step whenever they changed: fixed, revolute and D6 joints over
// btGeneric6DofSpring2Constraint (each axis locked, limited or free; the
// cone a limit on each swing axis; drives as its springs and motors), the
// distance joint over a one-row constraint of our own (hard limits) or
// forces (the spring outside the distance band). The constraint acts while
// its dynamic actors are in the same scene. Breaking compares the solver's
// feedback, turned into a force and a torque about the joint point, with the
// break values after each step; the report comes with the step's fetch.
// Simplifications: a D6 linear limit is a box of the limit's size on the
// limited axes, the swing cone a limit on each swing axis; limit springs,
// contact distances and bounce thresholds, projection, the response
// threshold, free spin and the distance tolerance are kept but not
// simulated; a velocity drive is a motor whose force is the damping times
// the target speed, within the force limit.

// The distance between two anchors kept at most max and at least min.
class DistanceConstraint : public btTypedConstraint
{
public:
    DistanceConstraint(btRigidBody& a, btRigidBody& b, const btVector3& anchorA, const btVector3& anchorB)
        : btTypedConstraint(POINT2POINT_CONSTRAINT_TYPE, a, b), m_AnchorA(anchorA), m_AnchorB(anchorB)
    {
    }
    void getInfo1(btConstraintInfo1* info) override
    {
        Measure();
        info->m_numConstraintRows = m_Row != 0 ? 1 : 0;
        info->nub = m_Row != 0 ? 5 : 6;
    }
    void getInfo2(btConstraintInfo2* info) override
    {
        if (m_Row == 0)
            return;
        const btVector3& n = m_Normal;
        const btVector3 ra = m_rbA.getCenterOfMassTransform().getBasis() * m_AnchorA;
        const btVector3 rb = m_rbB.getCenterOfMassTransform().getBasis() * m_AnchorB;
        const btVector3 a1 = ra.cross(-n), a2 = rb.cross(n);
        for (int i = 0; i < 3; ++i)
        {
            info->m_J1linearAxis[i] = -n[i];
            info->m_J1angularAxis[i] = a1[i];
            info->m_J2linearAxis[i] = n[i];
            info->m_J2angularAxis[i] = a2[i];
        }
        const btScalar target = m_Row > 0 ? maxDistance : minDistance;
        info->m_constraintError[0] = info->fps * info->erp * (target - m_Distance);
        info->m_lowerLimit[0] = m_Row > 0 ? -SIMD_INFINITY : 0;
        info->m_upperLimit[0] = m_Row > 0 ? 0 : SIMD_INFINITY;
    }
    void setParam(int, btScalar, int) override {}
    btScalar getParam(int, int) const override { return 0; }

    float minDistance = 0, maxDistance = 0;
    bool useMin = false, useMax = true;

private:
    void Measure()
    {
        const btVector3 pa = m_rbA.getCenterOfMassTransform() * m_AnchorA;
        const btVector3 pb = m_rbB.getCenterOfMassTransform() * m_AnchorB;
        const btVector3 d = pb - pa;
        m_Distance = d.length();
        m_Normal = m_Distance > SIMD_EPSILON ? d / m_Distance : btVector3(0, 1, 0);
        m_Row = 0;
        if (useMax && m_Distance > maxDistance)
            m_Row = 1;
        else if (useMin && m_Distance < minDistance)
            m_Row = -1;
    }
    btVector3 m_AnchorA, m_AnchorB;
    btVector3 m_Normal{0, 1, 0};
    btScalar m_Distance = 0;
    int m_Row = 0;
};

class BJoint;
std::vector<BJoint*> gJoints;

class BJoint : public KitJoint
{
public:
    BJoint(JointType t, BActor* a0, const Pose& f0, BActor* a1, const Pose& f1) : type(t)
    {
        actors[0] = a0;
        actors[1] = a1;
        poses[0] = f0;
        poses[1] = f1;
        gJoints.push_back(this);
    }
    ~BJoint() override
    {
        Drop();
        gJoints.erase(std::remove(gJoints.begin(), gJoints.end(), this), gJoints.end());
    }
    void release() override { delete this; }
    JointType getConcreteType() const override { return type; }
    void setActors(Actor* a0, Actor* a1) override
    {
        actors[0] = static_cast<BActor*>(a0);
        actors[1] = static_cast<BActor*>(a1);
        orphaned = false;
        Changed();
    }
    void getActors(Actor*& a0, Actor*& a1) const override
    {
        a0 = actors[0];
        a1 = actors[1];
    }
    void setLocalPose(JointActorIndex actor, const Pose& pose) override
    {
        poses[actor == kJointActor1 ? 1 : 0] = pose;
        Changed();
    }
    Pose getLocalPose(JointActorIndex actor) const override { return poses[actor == kJointActor1 ? 1 : 0]; }
    void setBreakForce(float force, float torque) override
    {
        breakForce = force;
        breakTorque = torque;
        if (constraint)
            constraint->setJointFeedback(Breakable() ? &feedback : nullptr);
    }
    // The solver's feedback costs a little per step: only joints that can
    // break ask for it.
    bool Breakable() const { return breakForce < kLargestFloat || breakTorque < kLargestFloat; }
    void getBreakForce(float& force, float& torque) const override
    {
        force = breakForce;
        torque = breakTorque;
    }
    void setConstraintFlag(ConstraintFlag flag, bool value) override
    {
        const uint32_t old = flags;
        flags = value ? flags | flag : flags & ~uint32_t(flag);
        if ((old ^ flags) & kConstraintCollisionEnabled)
            Changed();
    }
    uint32_t getConstraintFlags() const override { return flags; }
    void setMinResponseThreshold(float t) override { minResponse = t; }
    float getMinResponseThreshold() const override { return minResponse; }
    void getForce(Vec3& l, Vec3& a) const override
    {
        l = lastForce;
        a = lastTorque;
    }
    void setLimit(const JointAngularLimitPair& l) override
    {
        limit = l;
        Changed();
    }
    JointAngularLimitPair getLimit() const override { return limit; }
    void setDriveVelocity(float v) override
    {
        driveVelocity = v;
        Changed();
    }
    float getDriveVelocity() const override { return driveVelocity; }
    void setDriveForceLimit(float l) override
    {
        driveForceLimit = l;
        Changed();
    }
    float getDriveForceLimit() const override { return driveForceLimit; }
    void setRevoluteJointFlag(RevoluteJointFlag flag, bool value) override
    {
        revoluteFlags = value ? revoluteFlags | flag : revoluteFlags & ~uint32_t(flag);
        Changed();
    }
    uint32_t getRevoluteJointFlags() const override { return revoluteFlags; }
    void setStiffness(float v) override
    {
        stiffness = v;
        Changed();
    }
    float getStiffness() const override { return stiffness; }
    void setDamping(float v) override { damping = v; }
    float getDamping() const override { return damping; }
    void setTolerance(float v) override { tolerance = v; }
    float getTolerance() const override { return tolerance; }
    void setMinDistance(float v) override
    {
        minDistance = v;
        Changed();
    }
    float getMinDistance() const override { return minDistance; }
    void setMaxDistance(float v) override
    {
        maxDistance = v;
        Changed();
    }
    float getMaxDistance() const override { return maxDistance; }
    void setDistanceJointFlags(uint32_t f) override
    {
        distanceFlags = f;
        Changed();
    }
    uint32_t getDistanceJointFlags() const override { return distanceFlags; }
    void setMotion(D6Axis axis, D6Motion motion) override
    {
        motions[axis] = motion;
        Changed();
    }
    D6Motion getMotion(D6Axis axis) const override { return motions[axis]; }
    void setLinearLimit(const JointLinearLimit& l) override
    {
        linearLimit = l;
        Changed();
    }
    JointLinearLimit getLinearLimit() const override { return linearLimit; }
    void setTwistLimit(const JointAngularLimitPair& l) override
    {
        twistLimit = l;
        Changed();
    }
    JointAngularLimitPair getTwistLimit() const override { return twistLimit; }
    void setSwingLimit(const JointLimitCone& l) override
    {
        swingLimit = l;
        Changed();
    }
    JointLimitCone getSwingLimit() const override { return swingLimit; }
    void setDrive(D6Drive drive, const D6JointDrive& value) override
    {
        drives[drive] = value;
        Changed();
    }
    D6JointDrive getDrive(D6Drive drive) const override { return drives[drive]; }
    void setDrivePosition(const Pose& pose) override
    {
        drivePosition = pose;
        Changed();
    }
    Pose getDrivePosition() const override { return drivePosition; }
    void setDriveVelocity(const Vec3& l, const Vec3& a) override
    {
        driveLinear = l;
        driveAngular = a;
        Changed();
    }
    void getDriveVelocity(Vec3& l, Vec3& a) const override
    {
        l = driveLinear;
        a = driveAngular;
    }
    void setProjectionLinearTolerance(float) override {}
    void setProjectionAngularTolerance(float) override {}

    // The scene the constraint belongs in: that of its dynamic actors, when
    // they share one.
    BScene* WantedScene() const
    {
        BScene* scene = nullptr;
        bool dynamic = false;
        for (BActor* a : actors)
        {
            if (a == nullptr || !a->body)
                continue;
            if (a->scene == nullptr || (scene != nullptr && scene != a->scene))
                return nullptr;
            scene = a->scene;
            dynamic = true;
        }
        return dynamic && !orphaned && (flags & kConstraintBroken) == 0 ? scene : nullptr;
    }
    void Changed() { dirty = true; }
    // Out of its world, and rebuilt before the next step.
    void Drop();
    void Sync(BScene& scene);
    // After a step: the force and torque on actor 0; a break beyond the
    // break values.
    bool MeasureAndBreak();
    // The spring of a distance joint, as forces before the step.
    void ApplySpring();

    JointType type;
    BActor* actors[2] = {nullptr, nullptr};
    Pose poses[2];
    float breakForce = kLargestFloat, breakTorque = kLargestFloat;
    uint32_t flags = 0;
    float minResponse = 0;
    Vec3 lastForce, lastTorque;
    JointAngularLimitPair limit;
    float driveVelocity = 0, driveForceLimit = kLargestFloat;
    uint32_t revoluteFlags = 0;
    float stiffness = 0, damping = 0, tolerance = 0.025f, minDistance = 0, maxDistance = 0;
    uint32_t distanceFlags = kDistanceMaxEnabled;
    D6Motion motions[6] = {kD6Locked, kD6Locked, kD6Locked, kD6Locked, kD6Locked, kD6Locked};
    JointLinearLimit linearLimit;
    JointAngularLimitPair twistLimit;
    JointLimitCone swingLimit;
    D6JointDrive drives[6];
    Pose drivePosition;
    Vec3 driveLinear, driveAngular;

    bool dirty = true;
    // An actor it named was released.
    bool orphaned = false;
    BScene* inScene = nullptr;
    // Declared before the constraint, which refers to it.
    std::unique_ptr<btRigidBody> fixedBody;
    std::unique_ptr<btTypedConstraint> constraint;
    btJointFeedback feedback;
    btVector3 springForce{0, 0, 0};
};

void ForgetActorInJoints(BActor* actor)
{
    // Its frame was in the released actor's space: the joint rests until it
    // is given actors again rather than hold to a wrong point of the world.
    for (BJoint* j : gJoints)
        for (BActor*& a : j->actors)
            if (a == actor)
            {
                j->Drop();
                a = nullptr;
                j->orphaned = true;
            }
}
void DropJointsOfActor(BActor* actor)
{
    for (BJoint* j : gJoints)
        if (j->actors[0] == actor || j->actors[1] == actor)
            j->Drop();
}
void DropJointsOfScene(BScene* scene)
{
    // Scenes go before the foundation, whose allocator made the fixed bodies.
    for (BJoint* j : gJoints)
        if (j->inScene == scene)
        {
            j->Drop();
            j->fixedBody.reset();
        }
}

void BJoint::Drop()
{
    if (constraint && inScene != nullptr)
        inScene->world->removeConstraint(constraint.get());
    constraint.reset();
    inScene = nullptr;
    dirty = true;
}

// A side of a constraint: the actor's body with the frame in its body
// (centre-of-mass) frame, or the joint's fixed body with the frame in world
// space. (Bullet's shared fixed body would keep allocations of the
// foundation's allocator past its release.)
btRigidBody& Side(BJoint& joint, BActor* actor, const Pose& frame, btTransform& out)
{
    if (actor != nullptr && actor->body)
    {
        out = actor->massPose.inverse() * B(frame);
        return *actor->body;
    }
    out = actor != nullptr ? actor->object->getWorldTransform() * B(frame) : B(frame);
    if (!joint.fixedBody)
    {
        joint.fixedBody = std::make_unique<btRigidBody>(0, nullptr, nullptr);
        joint.fixedBody->setMassProps(0, btVector3(0, 0, 0));
    }
    return *joint.fixedBody;
}

// Bullet's Y rotation of its XYZ order must stay inside a right angle.
constexpr btScalar kMaxSwingY = btScalar(1.5707964 * 0.999);

void BJoint::Sync(BScene& scene)
{
    BScene* wanted = WantedScene();
    if (wanted != &scene)
    {
        if (inScene == &scene)
            Drop();
        return;
    }
    if (!dirty && constraint)
        return;
    Drop();
    btTransform fa, fb;
    btRigidBody& a = Side(*this, actors[0], poses[0], fa);
    btRigidBody& b = Side(*this, actors[1], poses[1], fb);
    if (type == kJointDistance)
    {
        auto d = std::make_unique<DistanceConstraint>(a, b, fa.getOrigin(), fb.getOrigin());
        const bool spring = (distanceFlags & kDistanceSpringEnabled) != 0 && stiffness > 0;
        d->useMax = !spring && (distanceFlags & kDistanceMaxEnabled) != 0;
        d->useMin = !spring && (distanceFlags & kDistanceMinEnabled) != 0;
        d->minDistance = minDistance;
        d->maxDistance = maxDistance;
        constraint = std::move(d);
    }
    else
    {
        auto g = std::make_unique<btGeneric6DofSpring2Constraint>(a, b, fa, fb, RO_XYZ);
        D6Motion motion[6] = {kD6Locked, kD6Locked, kD6Locked, kD6Locked, kD6Locked, kD6Locked};
        btScalar lower[6] = {0, 0, 0, 0, 0, 0}, upper[6] = {0, 0, 0, 0, 0, 0};
        if (type == kJointRevolute)
        {
            // Bullet measures its angles the other way round (actor 0
            // against actor 1): its limits are the kit's negated.
            motion[3] = (revoluteFlags & kRevoluteLimitEnabled) ? kD6Limited : kD6Free;
            lower[3] = -limit.upper;
            upper[3] = -limit.lower;
        }
        else if (type == kJointD6)
        {
            for (int i = 0; i < 6; ++i)
                motion[i] = motions[i];
            for (int i = 0; i < 3; ++i)
            {
                lower[i] = -linearLimit.value;
                upper[i] = linearLimit.value;
            }
            lower[3] = -twistLimit.upper;
            upper[3] = -twistLimit.lower;
            upper[4] = std::min(btScalar(swingLimit.yAngle), kMaxSwingY);
            lower[4] = -upper[4];
            upper[5] = swingLimit.zAngle;
            lower[5] = -upper[5];
        }
        btVector3 lin[2], ang[2];
        for (int i = 0; i < 6; ++i)
        {
            btScalar lo = 0, hi = 0;
            if (motion[i] == kD6Limited)
                lo = lower[i], hi = upper[i];
            else if (motion[i] == kD6Free)
                lo = 1, hi = -1;
            if (i == 4 && motion[i] == kD6Free)
                lo = -kMaxSwingY, hi = kMaxSwingY;
            (i < 3 ? lin : ang)[0][i % 3] = lo;
            (i < 3 ? lin : ang)[1][i % 3] = hi;
        }
        g->setLinearLowerLimit(lin[0]);
        g->setLinearUpperLimit(lin[1]);
        g->setAngularLowerLimit(ang[0]);
        g->setAngularUpperLimit(ang[1]);
        if (type == kJointRevolute)
        {
            g->setBounce(3, limit.restitution);
            if (revoluteFlags & kRevoluteDriveEnabled)
            {
                g->enableMotor(3, true);
                g->setTargetVelocity(3, -driveVelocity);
                g->setMaxMotorForce(3, driveForceLimit);
            }
        }
        else if (type == kJointD6)
        {
            g->setBounce(3, twistLimit.restitution);
            g->setBounce(4, swingLimit.restitution);
            g->setBounce(5, swingLimit.restitution);
            const btQuaternion q(drivePosition.q.x, drivePosition.q.y, drivePosition.q.z, drivePosition.q.w);
            const btScalar target[6] = {drivePosition.p.x,
                                        drivePosition.p.y,
                                        drivePosition.p.z,
                                        -2 * std::atan2(q.x(), q.w()),
                                        -2 * std::atan2(q.y(), q.w()),
                                        -2 * std::atan2(q.z(), q.w())};
            const btScalar velocity[6] = {driveLinear.x,  driveLinear.y,  driveLinear.z,
                                          driveAngular.x, driveAngular.y, driveAngular.z};
            for (int i = 0; i < 6; ++i)
            {
                const bool slerp = drives[kD6DriveSlerp].stiffness > 0 || drives[kD6DriveSlerp].damping > 0;
                const D6JointDrive& d = i < 3    ? drives[i]
                                        : slerp  ? drives[kD6DriveSlerp]
                                        : i == 3 ? drives[kD6DriveTwist]
                                                 : drives[kD6DriveSwing];
                if (d.stiffness > 0 || d.damping > 0)
                {
                    g->enableSpring(i, true);
                    g->setStiffness(i, d.stiffness);
                    g->setDamping(i, d.damping);
                    g->setEquilibriumPoint(i, target[i]);
                }
                if (velocity[i] != 0 && d.damping > 0)
                {
                    g->enableMotor(i, true);
                    g->setTargetVelocity(i, i < 3 ? velocity[i] : -velocity[i]);
                    g->setMaxMotorForce(i, std::min(d.forceLimit, d.damping * std::fabs(velocity[i])));
                }
            }
        }
        constraint = std::move(g);
    }
    feedback = btJointFeedback();
    constraint->setJointFeedback(Breakable() ? &feedback : nullptr);
    scene.world->addConstraint(constraint.get(), (flags & kConstraintCollisionEnabled) == 0);
    inScene = &scene;
    dirty = false;
}

void BJoint::ApplySpring()
{
    springForce = btVector3(0, 0, 0);
    if (type != kJointDistance || (distanceFlags & kDistanceSpringEnabled) == 0 || !(stiffness > 0) || !constraint)
        return;
    btTransform fa, fb;
    btRigidBody& a = Side(*this, actors[0], poses[0], fa);
    btRigidBody& b = Side(*this, actors[1], poses[1], fb);
    const btVector3 pa = a.getCenterOfMassTransform() * fa.getOrigin();
    const btVector3 pb = b.getCenterOfMassTransform() * fb.getOrigin();
    const btVector3 d = pb - pa;
    const btScalar length = d.length();
    btScalar stretch = 0;
    if ((distanceFlags & kDistanceMaxEnabled) && length > maxDistance)
        stretch = length - maxDistance;
    else if ((distanceFlags & kDistanceMinEnabled) && length < minDistance)
        stretch = length - minDistance;
    if (stretch == 0 || length <= SIMD_EPSILON)
        return;
    const btVector3 n = d / length;
    const btVector3 ra = pa - a.getCenterOfMassPosition(), rb = pb - b.getCenterOfMassPosition();
    const btScalar speed = n.dot(b.getVelocityInLocalPoint(rb) - a.getVelocityInLocalPoint(ra));
    // Pulls actor 0 towards actor 1 when stretched.
    springForce = n * (stiffness * stretch + damping * speed);
    a.applyForce(springForce, ra);
    b.applyForce(-springForce, rb);
    a.activate();
    b.activate();
}

bool BJoint::MeasureAndBreak()
{
    if (!constraint || inScene == nullptr || !Breakable())
        return false;
    btTransform fa, fb;
    btRigidBody& a = Side(*this, actors[0], poses[0], fa);
    btRigidBody& b = Side(*this, actors[1], poses[1], fb);
    btVector3 force, torque;
    if (actors[0] != nullptr && actors[0]->body)
    {
        const btVector3 point = a.getCenterOfMassTransform() * fa.getOrigin();
        force = feedback.m_appliedForceBodyA + springForce;
        torque = feedback.m_appliedTorqueBodyA - (point - a.getCenterOfMassPosition()).cross(force);
    }
    else
    {
        const btVector3 point = b.getCenterOfMassTransform() * fb.getOrigin();
        const btVector3 onB = feedback.m_appliedForceBodyB - springForce;
        force = -onB;
        torque = -(feedback.m_appliedTorqueBodyB - (point - b.getCenterOfMassPosition()).cross(onB));
    }
    lastForce = K(force);
    lastTorque = K(torque);
    feedback = btJointFeedback();
    if (force.length() > breakForce || torque.length() > breakTorque)
    {
        flags |= kConstraintBroken;
        Drop();
        return true;
    }
    return false;
}

void SyncJoints(BScene& scene)
{
    for (BJoint* j : gJoints)
    {
        j->Sync(scene);
        if (j->inScene == &scene)
            j->ApplySpring();
    }
}

void CollectBrokenJoints(BScene& scene, std::vector<ConstraintInfo>& broken)
{
    for (BJoint* j : gJoints)
        if (j->inScene == &scene && j->MeasureAndBreak())
        {
            ConstraintInfo info;
            info.constraint = static_cast<KitJoint*>(j);
            info.externalReference = j->userData;
            broken.push_back(info);
        }
}

class BCooking : public Cooking
{
public:
    explicit BCooking(const CookingParams& p) : params(p) {}
    void release() override { delete this; }
    const CookingParams& getParams() const override { return params; }
    void setParams(const CookingParams& p) override { params = p; }
    bool cookTriangleMesh(const TriangleMeshDesc& desc, OutputStream& stream) override
    {
        return WriteCookedTriangleMesh(desc, stream);
    }
    bool cookConvexMesh(const ConvexMeshDesc& desc, OutputStream& stream) override
    {
        const std::vector<Vec3> hull =
            ComputeConvexHull(desc.points, desc.pointCount, std::min(desc.vertexLimit, kMaxConvexVertices));
        return WriteCookedConvexMesh(hull.data(), uint32_t(hull.size()), stream);
    }
    CookingParams params;
};

class BPhysics : public Physics
{
public:
    explicit BPhysics(const ToleranceScale& s) : scale(s) {}
    ~BPhysics() override
    {
        for (BMaterial* m : materials)
            delete m;
    }
    void release() override { delete this; }
    const ToleranceScale& getToleranceScale() const override { return scale; }
    Material* createMaterial(float sf, float df, float r) override
    {
        if (materials.size() >= kMaxMaterials)
            return nullptr;
        BMaterial* m = new BMaterial();
        m->physics = this;
        m->staticFriction = sf;
        m->dynamicFriction = df;
        m->restitution = r;
        materials.push_back(m);
        return m;
    }
    uint32_t getNbMaterials() const override { return uint32_t(materials.size()); }
    uint32_t getMaterials(Material** out, uint32_t capacity, uint32_t start) const override
    {
        uint32_t n = 0;
        for (size_t i = start; i < materials.size() && n < capacity; ++i)
            out[n++] = materials[i];
        return n;
    }
    Actor* createRigidStatic(const Pose& pose) override { return new BActor(kActorStatic, pose); }
    Actor* createRigidDynamic(const Pose& pose) override { return new BActor(kActorDynamic, pose); }
    Shape* createShape(const Geometry& g, Material* const* list, uint32_t count, uint32_t flags) override
    {
        BShape* s = new BShape();
        s->geometry = g;
        AcquireMeshes(g);
        s->shape = MakeShape(g);
        s->shape->setUserPointer(s);
        s->materials.assign(list, list + count);
        s->flags = flags;
        return s;
    }
    Scene* createScene(const SceneDesc& d) override { return new BScene(d); }
    HeightField* createHeightField(const HeightFieldDesc& desc) override { return CreateBulletHeightField(desc); }
    TriangleMesh* createTriangleMesh(InputStream& stream) override
    {
        std::vector<Vec3> vertices;
        std::vector<uint16_t> triangles;
        if (!ReadCookedMesh(stream, false, vertices, triangles))
            return nullptr;
        return new BTriangleMesh(std::move(vertices), std::move(triangles));
    }
    ConvexMesh* createConvexMesh(InputStream& stream) override
    {
        std::vector<Vec3> vertices;
        std::vector<uint16_t> none;
        if (!ReadCookedMesh(stream, true, vertices, none))
            return nullptr;
        return new BConvexMesh(std::move(vertices));
    }
    KitJoint* createJoint(JointType type, Actor* a0, const Pose& f0, Actor* a1, const Pose& f1) override
    {
        return new BJoint(type, static_cast<BActor*>(a0), f0, static_cast<BActor*>(a1), f1);
    }

    ToleranceScale scale;
    std::vector<BMaterial*> materials;
};

void BMaterial::release()
{
    auto& list = physics->materials;
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
    delete this;
}

class BFoundation : public Foundation
{
public:
    explicit BFoundation(AllocatorCallback& allocator)
    {
        InstallAllocationHook();
        gAllocator.store(&allocator, std::memory_order_release);
    }
    void release() override
    {
        gAllocator.store(nullptr, std::memory_order_release);
        delete this;
    }
    void setErrorLevel(uint32_t mask) override { level = mask; }
    uint32_t getErrorLevel() const override { return level; }
    uint32_t level = 0xFFFFFFFF;
};

uint32_t DefaultFilter(uint32_t, FilterData, uint32_t, FilterData, uint32_t& pairFlags, const void*, uint32_t)
{
    pairFlags = kPairSolveContact | kPairDetectDiscreteContact;
    return kFilterDefault;
}

class BulletKit : public Kit
{
public:
    Foundation* createFoundation(uint32_t version, AllocatorCallback& allocator, ErrorCallback&) override
    {
        // One foundation at a time, as Bullet's allocation hook is one.
        if (version != kVersion || gAllocator.load() != nullptr)
            return nullptr;
        return new BFoundation(allocator);
    }
    Physics* createPhysics(uint32_t version, Foundation&, const ToleranceScale& scale) override
    {
        return version == kVersion ? new BPhysics(scale) : nullptr;
    }
    bool initExtensions(Physics&) override { return true; }
    void closeExtensions() override {}
    Cooking* createCooking(uint32_t version, Foundation&, const CookingParams& params) override
    {
        return version == kVersion ? new BCooking(params) : nullptr;
    }
    bool initVehicleSDK(Physics&) override { return true; }
    void closeVehicleSDK() override {}
    bool raycastGeometry(const Vec3& origin, const Vec3& unitDir, const Geometry& geometry, const Pose& pose,
                         float distance, uint32_t hitFlags, QueryHit& hit) override
    {
        const std::unique_ptr<btCollisionShape> shape = MakeShape(geometry);
        return RayAgainst(B(origin), B(unitDir), distance, *shape, geometry, B(pose), hitFlags, hit);
    }
    FilterShader getDefaultFilterShader() override { return &DefaultFilter; }
};
} // namespace

Kit& GetBulletKit()
{
    // Before any block of the kit's exists, so that every one has a header.
    InstallAllocationHook();
    static BulletKit kit;
    return kit;
}
} // namespace PhysicsKit
