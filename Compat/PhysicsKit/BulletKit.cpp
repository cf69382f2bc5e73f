// The kit over Bullet (single precision): its foundation and allocation
// hook, physics object, materials and cooking. The scene, actors, contacts,
// queries and joints have their own files (BulletKitInternal.h names them).
// An actor is one Bullet object with a compound of its shapes (a lone shape
// at the body's frame collides as itself); the filter, the trigger flag and
// the reports go per pair of shapes.
#include "Compat/PhysicsKit/BulletKitInternal.h"

#include <algorithm>
#include <cstdlib>

namespace PhysicsKit
{
namespace BulletDetail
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
} // namespace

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
        s->setMaterials(list, count);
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
        return CreateJoint(type, static_cast<BActor*>(a0), f0, static_cast<BActor*>(a1), f1);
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
} // namespace BulletDetail
} // namespace PhysicsKit

namespace PhysicsKit
{
Kit& GetBulletKit()
{
    // Before any block of the kit's exists, so that every one has a header.
    BulletDetail::InstallAllocationHook();
    static BulletDetail::BulletKit kit;
    return kit;
}
} // namespace PhysicsKit
