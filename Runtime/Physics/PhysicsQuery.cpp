/*
 * Runs raycasts, shape sweeps and overlap tests on the physics scene and turns the kit's hits into
 * RaycastHit records or Collider pointers. A query builds a PhysicsQueryFilter that judges the
 * candidate shapes, then passes the scene a HitBuffer for a single answer or a collector that
 * converts touches batch by batch. List results are references to members that later queries
 * overwrite, so callers must copy what they keep. PhysicsRaycast offers the ray queries through
 * IRaycast under a lock. Its batch version gathers nearby shapes with one overlap and tests the
 * rays against them directly.
 */
#include "Runtime/Physics/PhysicsQuery.h"

#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Physics/Collider.h"
#include "Runtime/Physics/MeshCollider.h"
#include "Runtime/Physics/PhysicMaterial.h"
#include "Runtime/Physics/PhysicsManager.h"
#include "Runtime/Physics/PhysicsModule.h"
#include "Runtime/Physics/Rigidbody.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <mutex>

using namespace PhysicsKit;

namespace
{
constexpr uint32_t kRayHitFlags = kHitPosition | kHitNormal | kHitDistance | kHitUV;
// Used by SweepAll and SweepNonAlloc; the single sweeps and the body sweeps ask for kRayHitFlags
// alone.
constexpr uint32_t kSweepAllHitFlags = kRayHitFlags | kHitMeshBothSides;
// Face index that ConvertHit stores when the shape hit is not a triangle mesh.
constexpr uint32_t kFaceNone = 0xFFFFFFFFu;

// Rays and body sweeps of infinite length go to the kit as the largest float.
float FiniteDistance(float distance)
{
    // Only positive infinity is replaced; other values pass through. SweepSingle, SweepAll and
    // SweepNonAlloc do not call this and hand their distance on as given.
    return distance == std::numeric_limits<float>::infinity() ? std::numeric_limits<float>::max() : distance;
}

// Sets nothing but the flags. The layer mask does not travel in this data: PhysicsQueryFilter
// holds it and tests it in preFilter.
QueryFilterData Flags(uint32_t flags)
{
    QueryFilterData data;
    data.flags = flags;
    return data;
}

// Converts the type only. The vector is not normalised here, so its length reaches the kit as the
// caller gave it.
Vec3 KitDir(const Vector3f& v)
{
    return ToKitVec(v);
}

Geometry SphereGeometry(float radius)
{
    Geometry g;
    g.type = kGeometrySphere;
    g.radius = radius;
    return g;
}
// Takes half sizes: a box of 2 by 4 by 6 is passed as (1, 2, 3).
Geometry BoxGeometry(const Vector3f& halfExtents)
{
    Geometry g;
    g.type = kGeometryBox;
    g.halfExtents = ToKitVec(halfExtents);
    return g;
}

// Touch hits converted into a list as the kit hands them over.
class HitListCollector : public HitCallback
{
public:
    // The kit is told the buffer holds kTouchBatch entries whatever the vector's size, so the
    // vector must already be that long. The list is cleared here, before any query runs, which is
    // why RaycastAll and SweepAll return an empty list when there is no scene.
    HitListCollector(std::vector<QueryHit>& buffer, std::vector<RaycastHit>& list, bool sweep)
        : HitCallback(buffer.data(), PhysicsQuery::kTouchBatch), m_List(list), m_Sweep(sweep)
    {
        m_List.clear();
    }
    // Appends the batch and returns true to let the query go on, so the list has no upper limit.
    bool processTouches(const QueryHit* hits, uint32_t count) override
    {
        m_List.reserve(m_List.size() + count);
        for (uint32_t i = 0; i < count; ++i)
        {
            RaycastHit hit;
            PhysicsQuery::ConvertHit(hits[i], m_Sweep, hit);
            m_List.push_back(hit);
        }
        return true;
    }
    // Converts the touches still in the buffer when the query ends. The count is then zeroed so
    // that they cannot be converted twice.
    void finalizeQuery() override
    {
        processTouches(touches, nbTouches);
        nbTouches = 0;
    }

private:
    std::vector<RaycastHit>& m_List;
    bool m_Sweep;
};

// Touch hits written into the caller's array until it is full.
class HitArrayCollector : public HitCallback
{
public:
    HitArrayCollector(std::vector<QueryHit>& buffer, RaycastHit* array, int length, bool sweep)
        : HitCallback(buffer.data(), PhysicsQuery::kTouchBatch), m_Array(array), m_Length(length), m_Sweep(sweep)
    {
    }
    // Returns false as soon as the array is full, which tells the kit to stop. With length 3 and
    // batches of 2, the first call writes two hits and returns true; the second writes one and
    // returns false.
    bool processTouches(const QueryHit* hits, uint32_t count) override
    {
        for (uint32_t i = 0; i < count; ++i)
        {
            if (m_Count >= m_Length)
                return false;
            PhysicsQuery::ConvertHit(hits[i], m_Sweep, m_Array[m_Count++]);
        }
        return m_Count < m_Length;
    }
    // The remaining touches go through the same length check, so this cannot write past the array
    // even if it was filled earlier.
    void finalizeQuery() override
    {
        processTouches(touches, nbTouches);
        nbTouches = 0;
    }
    // Number of entries written, read by the caller as the query's result.
    int m_Count = 0;

private:
    RaycastHit* m_Array;
    int m_Length;
    bool m_Sweep;
};

// Relies on each shape's userData holding its Collider pointer. The result is null for a hit
// without a shape or a shape without userData.
Collider* ColliderOf(const QueryHit& hit)
{
    return hit.shape != nullptr ? static_cast<Collider*>(hit.shape->userData) : nullptr;
}

// Collects one entry per touch: duplicates are not removed, and an entry is null where ColliderOf
// finds no collider.
class ColliderListCollector : public HitCallback
{
public:
    ColliderListCollector(std::vector<QueryHit>& buffer, std::vector<Collider*>& list)
        : HitCallback(buffer.data(), PhysicsQuery::kTouchBatch), m_List(list)
    {
        m_List.clear();
    }
    bool processTouches(const QueryHit* hits, uint32_t count) override
    {
        m_List.reserve(m_List.size() + count);
        for (uint32_t i = 0; i < count; ++i)
            m_List.push_back(ColliderOf(hits[i]));
        return true;
    }
    void finalizeQuery() override
    {
        processTouches(touches, nbTouches);
        nbTouches = 0;
    }

private:
    std::vector<Collider*>& m_List;
};

// The array counterpart of ColliderListCollector. A length of 0 is allowed: the first call returns
// false without touching the array, and m_Count stays 0.
class ColliderArrayCollector : public HitCallback
{
public:
    ColliderArrayCollector(std::vector<QueryHit>& buffer, Collider** array, int length)
        : HitCallback(buffer.data(), PhysicsQuery::kTouchBatch), m_Array(array), m_Length(length)
    {
    }
    bool processTouches(const QueryHit* hits, uint32_t count) override
    {
        for (uint32_t i = 0; i < count; ++i)
        {
            if (m_Count >= m_Length)
                return false;
            m_Array[m_Count++] = ColliderOf(hits[i]);
        }
        return m_Count < m_Length;
    }
    void finalizeQuery() override
    {
        processTouches(touches, nbTouches);
        nbTouches = 0;
    }
    int m_Count = 0;

private:
    Collider** m_Array;
    int m_Length;
};

Pose KitPose(const Vector3f& position, const Quaternionf& rotation)
{
    return ToKitPose(position, rotation);
}
} // namespace

// Turns the query's trigger argument into a yes or no. The two explicit values decide by
// themselves; any other value falls back to the manager's setting.
bool QueriesHitTriggers(int qti)
{
    if (qti == kQueryTriggerIgnore)
        return false;
    if (qti == kQueryTriggerCollide)
        return true;
    const PhysicsManager* manager = GetPhysicsManagerPtr();
    // Without a manager, triggers count as hit.
    return manager == nullptr || manager->GetQueriesHitTriggers();
}

// The trigger choice is settled once here, so preFilter does not ask the manager again for each
// shape.
PhysicsQueryFilter::PhysicsQueryFilter(QueryHitType type, uint32_t mask, int qti, const Actor* ignored)
    : hitType(type), ignoredActor(ignored), layerMask(mask), hitTriggers(QueriesHitTriggers(qti))
{
}

// Judges a shape before its exact test. A shape must pass all four checks to get the hit type
// chosen at construction: block for the single-answer queries, touch for those that collect
// several hits.
QueryHitType PhysicsQueryFilter::preFilter(const FilterData& data, const Shape* shape, const Actor* actor, uint32_t&)
{
    // Keeps a body sweep from hitting the body that is being moved. The null test matters because
    // ignoredActor is null in the other queries and would otherwise match a null actor.
    if (actor != nullptr && actor == ignoredActor)
        return kQueryHitNone;
    if (shape != nullptr && (shape->getFlags() & kShapeTrigger) != 0 && !hitTriggers)
        return kQueryHitNone;
    // An actor's userData is read as its Rigidbody, so nothing else may be stored there. A body
    // with collision detection off hides all its shapes; actors without userData skip this check.
    if (actor != nullptr && actor->userData != nullptr &&
        !static_cast<const Rigidbody*>(actor->userData)->GetDetectCollisions())
        return kQueryHitNone;
    // The remainder keeps the shift within the 32 bits of the mask. Layer 8, for example, needs
    // bit 0x100 set in layerMask.
    const uint32_t layer = data.word0 % 32;
    if ((layerMask & (1u << layer)) == 0)
        return kQueryHitNone;
    return hitType;
}

// Drops hits at distance zero, that is, shapes the ray or sweep already touches at its start.
// Written as a negated comparison, it drops a NaN distance too. It applies only to queries that
// pass kQueryPostfilter, which SweepAll and SweepNonAlloc leave out.
QueryHitType PhysicsQueryFilter::postFilter(const FilterData&, const QueryHit& hit)
{
    if (!(hit.distance > 0.0f))
        return kQueryHitNone;
    return hitType;
}

PhysicsQuery::PhysicsQuery()
{
    // The touch buffers are handed to the kit whole: sized, not only reserved.
    m_SweepTouches.resize(kTouchBatch);
    m_RaycastTouches.resize(kTouchBatch);
    m_OverlapTouches.resize(kTouchBatch);
    // The result lists are only reserved, because the collectors append to them and their size is
    // the number of results.
    m_Colliders.reserve(kTouchBatch);
    m_Hits.reserve(kTouchBatch);
}

// Fills all fields of the target, so a reused RaycastHit keeps nothing from an earlier query. The
// sweep argument must match the query that made the hit, as it decides how the point and UV are
// set.
void PhysicsQuery::ConvertHit(const QueryHit& from, bool sweep, RaycastHit& to)
{
    to.m_Point = FromKitVec(from.position);
    to.m_Normal = FromKitVec(from.normal);
    to.m_Distance = from.distance;
    to.m_Collider = ColliderOf(from);
    // The kit's face index is the cooked description's triangle, which the
    // cooking keeps in the mesh's own order.
    to.m_FaceID =
        from.shape != nullptr && from.shape->getGeometry().type == kGeometryTriangleMesh ? from.faceIndex : kFaceNone;
    // Sweeps report no UV. A distance of zero or less means the shapes overlapped at the start,
    // and the point is then set to the origin, so callers should check the distance before using
    // it.
    if (sweep)
    {
        to.m_UV = Vector2f(0, 0);
        if (from.distance <= 0.0f)
            to.m_Point = Vector3f(0, 0, 0);
    }
    else
        to.m_UV = Vector2f(from.u, from.v);
}

// Builds a capsule whose end spheres are centred on the two points. The kit's capsule lies along
// its local x axis, so the pose turns x onto the line between them. Points (0, 0, 0) and (0, 2, 0)
// give halfHeight 1, centre (0, 1, 0) and, after normalising (0, 0, 2, 2), a quarter turn about z.
void PhysicsQuery::CapsuleFromPoints(const Vector3f& point1, const Vector3f& point2, float radius, Geometry& geometry,
                                     Pose& pose)
{
    const Vector3f d = point2 - point1;
    const float length = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
    geometry = Geometry();
    geometry.type = kGeometryCapsule;
    geometry.radius = radius;
    geometry.halfHeight = 0.5f * length;
    pose.p = ToKitVec((point1 + point2) * 0.5f);
    // The rotation of (1, 0, 0) onto d: (cross(x, d), |d| + d.x).
    Quat q{0.0f, -d.z, d.y, length + d.x};
    // The formula fades to zero when the line points along negative x, or when both points
    // coincide. A half turn about z is used instead: it maps x to negative x, and for coincident
    // points, with halfHeight 0, the direction does not matter.
    if (q.w < 1e-4f)
        q = Quat{-0.0f, 0.0f, 1.0f, 0.0f};
    const float n = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w);
    if (n > 0.0f)
        q = Quat{q.x / n, q.y / n, q.z / n, q.w / n};
    pose.q = q;
}

// Finds the nearest hit in front of the origin; shapes at distance zero are filtered out. The hit
// argument is written only when the result is true.
bool PhysicsQuery::Raycast(const Ray& ray, float distance, RaycastHit& hit, uint32_t mask, int qti)
{
    Scene* scene = GetPhysicsScene();
    if (scene == nullptr)
        return false;
    PhysicsQueryFilter filter(kQueryHitBlock, mask, qti);
    HitBuffer buffer;
    scene->raycast(ToKitVec(ray.m_Origin), KitDir(ray.m_Direction), FiniteDistance(distance), buffer, kRayHitFlags,
                   Flags(kQueryStatic | kQueryDynamic | kQueryPrefilter | kQueryPostfilter), &filter);
    if (!buffer.hasBlock)
        return false;
    ConvertHit(buffer.block, false, hit);
    return true;
}

// Answers only whether something is hit. kQueryAnyHit lets the kit stop at the first accepted
// shape instead of looking for the nearest, and no hit details are requested.
bool PhysicsQuery::RaycastTest(const Ray& ray, float distance, uint32_t mask, int qti)
{
    Scene* scene = GetPhysicsScene();
    if (scene == nullptr)
        return false;
    PhysicsQueryFilter filter(kQueryHitBlock, mask, qti);
    HitBuffer buffer;
    scene->raycast(ToKitVec(ray.m_Origin), KitDir(ray.m_Direction), FiniteDistance(distance), buffer, 0,
                   Flags(kQueryStatic | kQueryDynamic | kQueryPrefilter | kQueryPostfilter | kQueryAnyHit), &filter);
    return buffer.hasBlock;
}

// Reports shapes as touches, so the ray passes through them and collects them all. Hits stay in
// the order the kit delivers them; nothing here sorts by distance. The returned list is m_Hits,
// which the next RaycastAll, SweepAll or SweepTestAll overwrites.
const std::vector<RaycastHit>& PhysicsQuery::RaycastAll(const Ray& ray, float distance, uint32_t mask, int qti)
{
    HitListCollector collector(m_RaycastTouches, m_Hits, false);
    if (Scene* scene = GetPhysicsScene())
    {
        PhysicsQueryFilter filter(kQueryHitTouch, mask, qti);
        scene->raycast(ToKitVec(ray.m_Origin), KitDir(ray.m_Direction), FiniteDistance(distance), collector,
                       kRayHitFlags, Flags(kQueryStatic | kQueryDynamic | kQueryPrefilter | kQueryPostfilter), &filter);
    }
    return m_Hits;
}

// Returns the number of hits written. If the array is too small it keeps the hits delivered first,
// which need not be the nearest.
int PhysicsQuery::RaycastNonAlloc(const Ray& ray, RaycastHit* hits, int length, float distance, uint32_t mask, int qti)
{
    Scene* scene = GetPhysicsScene();
    if (scene == nullptr || length <= 0 || hits == nullptr)
        return 0;
    HitArrayCollector collector(m_RaycastTouches, hits, length, false);
    PhysicsQueryFilter filter(kQueryHitTouch, mask, qti);
    scene->raycast(ToKitVec(ray.m_Origin), KitDir(ray.m_Direction), FiniteDistance(distance), collector, kRayHitFlags,
                   Flags(kQueryStatic | kQueryDynamic | kQueryPrefilter | kQueryPostfilter), &filter);
    return collector.m_Count;
}

// The common path of the single-hit casts. The post filter is on, so a shape already overlapped at
// the start is passed over and the nearest one beyond it is found. The hit argument is untouched
// when the result is false.
bool PhysicsQuery::SweepSingle(const Geometry& geometry, const Pose& pose, const Vector3f& dir, float distance,
                               RaycastHit& hit, uint32_t mask, int qti)
{
    Scene* scene = GetPhysicsScene();
    if (scene == nullptr)
        return false;
    PhysicsQueryFilter filter(kQueryHitBlock, mask, qti);
    HitBuffer buffer;
    scene->sweep(geometry, pose, KitDir(dir), distance, buffer, kRayHitFlags,
                 Flags(kQueryStatic | kQueryDynamic | kQueryPrefilter | kQueryPostfilter), &filter, 0.0f);
    if (!buffer.hasBlock)
        return false;
    ConvertHit(buffer.block, true, hit);
    return true;
}

// The common path of the casts that return a list. Unlike SweepSingle it runs without the post
// filter, so shapes overlapped at the start are reported too, with distance zero or less and the
// point at the origin.
const std::vector<RaycastHit>& PhysicsQuery::SweepAll(const Geometry& geometry, const Pose& pose, const Vector3f& dir,
                                                      float distance, uint32_t mask, int qti)
{
    HitListCollector collector(m_SweepTouches, m_Hits, true);
    if (Scene* scene = GetPhysicsScene())
    {
        PhysicsQueryFilter filter(kQueryHitTouch, mask, qti);
        scene->sweep(geometry, pose, KitDir(dir), distance, collector, kSweepAllHitFlags,
                     Flags(kQueryStatic | kQueryDynamic | kQueryPrefilter), &filter, 0.0f);
    }
    return m_Hits;
}

// Same filtering and flags as SweepAll, but writes to the caller's array and stops when it is
// full.
int PhysicsQuery::SweepNonAlloc(const Geometry& geometry, const Pose& pose, const Vector3f& dir, float distance,
                                RaycastHit* hits, int length, uint32_t mask, int qti)
{
    Scene* scene = GetPhysicsScene();
    if (scene == nullptr || length <= 0 || hits == nullptr)
        return 0;
    HitArrayCollector collector(m_SweepTouches, hits, length, true);
    PhysicsQueryFilter filter(kQueryHitTouch, mask, qti);
    scene->sweep(geometry, pose, KitDir(dir), distance, collector, kSweepAllHitFlags,
                 Flags(kQueryStatic | kQueryDynamic | kQueryPrefilter), &filter, 0.0f);
    return collector.m_Count;
}

bool PhysicsQuery::CapsuleCast(const Vector3f& point1, const Vector3f& point2, float radius, const Vector3f& dir,
                               float distance, RaycastHit& hit, uint32_t mask, int qti)
{
    Geometry geometry;
    Pose pose;
    CapsuleFromPoints(point1, point2, radius, geometry, pose);
    return SweepSingle(geometry, pose, dir, distance, hit, mask, qti);
}

const std::vector<RaycastHit>& PhysicsQuery::CapsuleCastAll(const Vector3f& point1, const Vector3f& point2,
                                                            float radius, const Vector3f& dir, float distance,
                                                            uint32_t mask, int qti)
{
    Geometry geometry;
    Pose pose;
    CapsuleFromPoints(point1, point2, radius, geometry, pose);
    return SweepAll(geometry, pose, dir, distance, mask, qti);
}

int PhysicsQuery::CapsuleCastNonAlloc(const Vector3f& point1, const Vector3f& point2, float radius, const Vector3f& dir,
                                      RaycastHit* hits, int length, float distance, uint32_t mask, int qti)
{
    Geometry geometry;
    Pose pose;
    CapsuleFromPoints(point1, point2, radius, geometry, pose);
    return SweepNonAlloc(geometry, pose, dir, distance, hits, length, mask, qti);
}

bool PhysicsQuery::BoxCast(const Vector3f& center, const Vector3f& halfExtents, const Vector3f& dir,
                           const Quaternionf& orientation, float distance, RaycastHit& hit, uint32_t mask, int qti)
{
    return SweepSingle(BoxGeometry(halfExtents), KitPose(center, orientation), dir, distance, hit, mask, qti);
}

const std::vector<RaycastHit>& PhysicsQuery::BoxCastAll(const Vector3f& center, const Vector3f& halfExtents,
                                                        const Vector3f& dir, const Quaternionf& orientation,
                                                        float distance, uint32_t mask, int qti)
{
    return SweepAll(BoxGeometry(halfExtents), KitPose(center, orientation), dir, distance, mask, qti);
}

int PhysicsQuery::BoxCastNonAlloc(const Vector3f& center, const Vector3f& halfExtents, const Vector3f& dir,
                                  RaycastHit* hits, int length, const Quaternionf& orientation, float distance,
                                  uint32_t mask, int qti)
{
    return SweepNonAlloc(BoxGeometry(halfExtents), KitPose(center, orientation), dir, distance, hits, length, mask,
                         qti);
}

// The common path of the Check functions. Any accepted shape settles the answer, and the post
// filter is not requested because it judges hits by distance, which an overlap does not use.
bool PhysicsQuery::CheckGeometry(const Geometry& geometry, const Pose& pose, uint32_t mask, int qti)
{
    Scene* scene = GetPhysicsScene();
    if (scene == nullptr)
        return false;
    PhysicsQueryFilter filter(kQueryHitBlock, mask, qti);
    HitBuffer buffer;
    scene->overlap(geometry, pose, buffer,
                   Flags(kQueryStatic | kQueryDynamic | kQueryPrefilter | kQueryAnyHit | kQueryNoBlock), &filter);
    return buffer.hasBlock;
}

// A sphere looks the same from all sides, so the identity rotation will do.
bool PhysicsQuery::CheckSphere(const Vector3f& center, float radius, uint32_t mask, int qti)
{
    return CheckGeometry(SphereGeometry(radius), KitPose(center, Quaternionf::identity()), mask, qti);
}

bool PhysicsQuery::CheckCapsule(const Vector3f& point1, const Vector3f& point2, float radius, uint32_t mask, int qti)
{
    Geometry geometry;
    Pose pose;
    CapsuleFromPoints(point1, point2, radius, geometry, pose);
    return CheckGeometry(geometry, pose, mask, qti);
}

bool PhysicsQuery::CheckBox(const Vector3f& center, const Vector3f& halfExtents, const Quaternionf& orientation,
                            uint32_t mask, int qti)
{
    return CheckGeometry(BoxGeometry(halfExtents), KitPose(center, orientation), mask, qti);
}

// The collector empties m_Colliders before the scene is looked up, so without a scene the list
// comes back empty and not with old results. The next list overlap overwrites it.
const std::vector<Collider*>& PhysicsQuery::OverlapList(const Geometry& geometry, const Pose& pose, uint32_t mask,
                                                        int qti)
{
    ColliderListCollector collector(m_OverlapTouches, m_Colliders);
    if (Scene* scene = GetPhysicsScene())
    {
        PhysicsQueryFilter filter(kQueryHitTouch, mask, qti);
        scene->overlap(geometry, pose, collector, Flags(kQueryStatic | kQueryDynamic | kQueryPrefilter), &filter);
    }
    return m_Colliders;
}

// Returns the number of colliders written; slots past that number keep their old contents.
int PhysicsQuery::OverlapNonAlloc(const Geometry& geometry, const Pose& pose, Collider** results, int length,
                                  uint32_t mask, int qti)
{
    Scene* scene = GetPhysicsScene();
    if (scene == nullptr || results == nullptr || length < 0)
        return 0;
    ColliderArrayCollector collector(m_OverlapTouches, results, length);
    PhysicsQueryFilter filter(kQueryHitTouch, mask, qti);
    scene->overlap(geometry, pose, collector, Flags(kQueryStatic | kQueryDynamic | kQueryPrefilter), &filter);
    return collector.m_Count;
}

const std::vector<Collider*>& PhysicsQuery::OverlapSphere(const Vector3f& center, float radius, uint32_t mask, int qti)
{
    return OverlapList(SphereGeometry(radius), KitPose(center, Quaternionf::identity()), mask, qti);
}

int PhysicsQuery::OverlapSphereNonAlloc(const Vector3f& center, float radius, Collider** results, int length,
                                        uint32_t mask, int qti)
{
    return OverlapNonAlloc(SphereGeometry(radius), KitPose(center, Quaternionf::identity()), results, length, mask,
                           qti);
}

const std::vector<Collider*>& PhysicsQuery::OverlapBox(const Vector3f& center, const Vector3f& halfExtents,
                                                       const Quaternionf& orientation, uint32_t mask, int qti)
{
    return OverlapList(BoxGeometry(halfExtents), KitPose(center, orientation), mask, qti);
}

int PhysicsQuery::OverlapBoxNonAlloc(const Vector3f& center, const Vector3f& halfExtents,
                                     const Quaternionf& orientation, Collider** results, int length, uint32_t mask,
                                     int qti)
{
    return OverlapNonAlloc(BoxGeometry(halfExtents), KitPose(center, orientation), results, length, mask, qti);
}

namespace
{
// The world pose of a shape: its actor's pose times its local pose.
Pose ShapeWorldPose(const Actor& actor, const Shape& shape)
{
    const Pose a = actor.getGlobalPose();
    const Pose l = shape.getLocalPose();
    // The local offset is turned by the actor's rotation before the actor's position is added. An
    // actor at (10, 0, 0) with a half turn about y puts a shape at local (1, 2, 0) at (9, 2, 0).
    const Quaternionf qa = FromKitQuat(a.q);
    const Vector3f p = FromKitVec(a.p) + RotateVectorByQuat(qa, FromKitVec(l.p));
    return ToKitPose(p, qa * FromKitQuat(l.q));
}
} // namespace

// Moves a whole body by sweeping its shapes one after another and keeping the nearest hit. The
// body is passed to the filter as ignored, since its own shapes would otherwise block it. A body
// without shapes gives false.
bool PhysicsQuery::SweepTest(Actor* body, const Vector3f& dir, float distance, RaycastHit& hit, uint32_t mask, int qti)
{
    Scene* scene = GetPhysicsScene();
    if (body == nullptr || scene == nullptr)
        return false;
    distance = FiniteDistance(distance);
    PhysicsQueryFilter filter(kQueryHitBlock, mask, qti, body);
    const uint32_t count = body->getNbShapes();
    std::vector<Shape*> shapes(count);
    body->getShapes(shapes.data(), count, 0);
    bool found = false;
    QueryHit best;
    for (Shape* shape : shapes)
    {
        HitBuffer buffer;
        scene->sweep(shape->getGeometry(), ShapeWorldPose(*body, *shape), KitDir(dir), distance, buffer, kRayHitFlags,
                     Flags(kQueryStatic | kQueryDynamic | kQueryPrefilter | kQueryPostfilter), &filter, 0.0f);
        // The strict comparison keeps the earlier shape on a tie: distances 3, 1.5 and 1.5 leave
        // the second shape's hit.
        if (buffer.hasBlock && (!found || buffer.block.distance < best.distance))
        {
            best = buffer.block;
            found = true;
        }
    }
    if (found)
        ConvertHit(best, true, hit);
    return found;
}

const std::vector<RaycastHit>& PhysicsQuery::SweepTestAll(Actor* body, const Vector3f& dir, float distance,
                                                          uint32_t mask, int qti)
{
    // Cleared before the early return, so a null body or missing scene gives an empty list.
    m_Hits.clear();
    Scene* scene = GetPhysicsScene();
    if (body == nullptr || scene == nullptr)
        return m_Hits;
    distance = FiniteDistance(distance);
    PhysicsQueryFilter filter(kQueryHitTouch, mask, qti, body);
    const uint32_t count = body->getNbShapes();
    std::vector<Shape*> shapes(count);
    body->getShapes(shapes.data(), count, 0);
    // One fill of the touch buffer: hits past 128 are dropped.
    class FillOnce : public HitCallback
    {
    public:
        using HitCallback::HitCallback;
        // Called when the part of the buffer given to this sweep is full. The hits already lie in
        // m_SweepTouches, so nothing is copied; returning false stops the sweep.
        bool processTouches(const QueryHit*, uint32_t count) override
        {
            filled = count;
            full = true;
            return false;
        }
        void finalizeQuery() override { filled = nbTouches; }
        uint32_t filled = 0;
        bool full = false;
    };
    uint32_t filled = 0;
    for (Shape* shape : shapes)
    {
        if (filled >= kTouchBatch)
            break;
        // Each shape gets the unused tail of the shared buffer, so its hits follow those of the
        // shapes before. After 100 hits from the first shape, the second starts at index 100 with
        // 28 slots left.
        FillOnce buffer(m_SweepTouches.data() + filled, kTouchBatch - filled);
        scene->sweep(shape->getGeometry(), ShapeWorldPose(*body, *shape), KitDir(dir), distance, buffer, kRayHitFlags,
                     Flags(kQueryStatic | kQueryDynamic | kQueryPrefilter | kQueryPostfilter), &filter, 0.0f);
        filled += buffer.filled;
    }
    // Conversion waits until all sweeps are done, when the first filled entries hold the hits of
    // all shapes in shape order, not sorted by distance.
    m_Hits.resize(filled);
    for (uint32_t i = 0; i < filled; ++i)
        ConvertHit(m_SweepTouches[i], true, m_Hits[i]);
    return m_Hits;
}

// Made on first use and not deleted, so the reference holds until the process ends. Callers share
// its buffers and result lists.
PhysicsQuery& GetPhysicsQuery()
{
    static PhysicsQuery* query = new PhysicsQuery();
    return *query;
}

namespace
{
// Supplies the inverse terrain size. While it is null, terrain colliders get the texture
// coordinate (0, 0).
TerrainColliderInverseSizeFunction gTerrainInverseSize = nullptr;
}

void SetTerrainColliderInverseSizeFunction(TerrainColliderInverseSizeFunction function)
{
    gTerrainInverseSize = function;
}

// Works out the texture coordinate of a hit from its collider. Terrains use the hit point, mesh
// colliders blend the corners of the triangle hit, and other colliders, like any failed lookup,
// give (0, 0).
Vector2f CalculateRaycastTexCoord(const Collider* collider, const Vector2f& uv, const Vector3f& point,
                                  uint32_t faceIndex, int textureCoordSet)
{
    if (collider == nullptr)
        return Vector2f(0, 0);
    if (collider->IsDerivedFrom(ClassID(TerrainCollider)))
    {
        Vector3f inverse;
        if (gTerrainInverseSize == nullptr || !gTerrainInverseSize(*collider, inverse) ||
            collider->GetGameObjectPtr() == nullptr)
            return Vector2f(0, 0);
        const Transform* transform = collider->GetGameObject().QueryComponentTransform();
        const Vector3f p = transform != nullptr ? transform->GetPosition() : Vector3f(0, 0, 0);
        // Uses the offset from the terrain's position and ignores its rotation. With the terrain
        // at x = 100, a point at x = 150 and an inverse size of 1/200, the result is 0.25.
        return Vector2f((point.x - p.x) * inverse.x, (point.z - p.z) * inverse.z);
    }
    if (!collider->IsDerivedFrom(ClassID(MeshCollider)))
        return Vector2f(0, 0);
    const Mesh* mesh = static_cast<const MeshCollider*>(collider)->GetSharedMesh();
    uint32_t t[3];
    if (mesh == nullptr || !mesh->ExtractTriangle(faceIndex, t))
        return Vector2f(0, 0);
    int channel = kShaderChannelTexCoord0;
    // Set 1 falls back to the first set when the mesh has no second one; any other number also
    // means the first set.
    if (textureCoordSet == 1 && mesh->HasChannel(kShaderChannelTexCoord1))
        channel = kShaderChannelTexCoord1;
    if (!mesh->HasChannel(channel))
        return Vector2f(0, 0);
    const ChannelInfo& info = mesh->GetVertexData().GetChannel(channel);
    // The data is read below as two floats per vertex, so any other format or a narrower channel
    // has to be refused here.
    if (info.format != kChannelFormatFloat || info.dimension < 2)
        return Vector2f(0, 0);
    Vector2f result(0, 0);
    // Weights of the three corners, which add up to 1. A uv of (0.25, 0.5) gives 0.25, 0.25 and
    // 0.5; with corner coordinates (0, 0), (1, 0) and (0, 1) the result is (0.25, 0.5).
    const float weights[3] = {1.0f - uv.x - uv.y, uv.x, uv.y};
    for (int i = 0; i < 3; ++i)
    {
        const float* c = reinterpret_cast<const float*>(mesh->GetChannelPointer(channel, t[i]));
        if (c == nullptr)
            return Vector2f(0, 0);
        result.x += weights[i] * c[0];
        result.y += weights[i] * c[1];
    }
    return result;
}

namespace
{
// Gathers the shapes that the filter accepts (up to a count) and reports
// none of them to the kit.
class ShapeCollectingFilter : public PhysicsQueryFilter
{
public:
    ShapeCollectingFilter(uint32_t mask, int qti, size_t capacity)
        : PhysicsQueryFilter(kQueryHitTouch, mask, qti), m_Capacity(capacity)
    {
    }
    // Works by side effect: shapes go into the two lists, and the answer is none for each, so the
    // kit records no hit and carries on. Height fields are not counted against the capacity here;
    // MergeHeightFields applies the limit.
    QueryHitType preFilter(const FilterData& data, const Shape* shape, const Actor* actor, uint32_t& flags) override
    {
        // Height fields (terrains) skip the layer, trigger and body tests.
        if (shape->getGeometry().type == PhysicsKit::kGeometryHeightField)
            heightFields.push_back(shape);
        else if (shapes.size() < m_Capacity &&
                 PhysicsQueryFilter::preFilter(data, shape, actor, flags) != kQueryHitNone)
            shapes.push_back(shape);
        return kQueryHitNone;
    }
    // The fixed list with the height fields written from the end backwards,
    // over fixed entries when full: terrains are kept in preference.
    void MergeHeightFields()
    {
        // With capacity 4, shapes A, B, C and height fields H1, H2, the count is 4 and the result
        // A, B, H2, H1. The resize adds no more entries than there are height fields, so the loop
        // overwrites each null it adds.
        const size_t count = std::min(shapes.size() + heightFields.size(), m_Capacity);
        shapes.resize(count);
        for (size_t i = 0; i < heightFields.size() && i < count; ++i)
            shapes[count - 1 - i] = heightFields[i];
    }
    std::vector<const Shape*> shapes;
    std::vector<const Shape*> heightFields;

private:
    size_t m_Capacity;
};

// Two boxes are apart if a gap shows on at least one axis. Exact contact counts as touching:
// centres 3 apart with extents 1 and 2 still pass.
bool BoxesTouch(const AABB& a, const AABB& b)
{
    for (int i = 0; i < 3; ++i)
        if (std::fabs(a.GetCenter()[i] - b.GetCenter()[i]) > a.GetExtent()[i] + b.GetExtent()[i])
            return false;
    return true;
}

// Tests many rays against one shared set of shapes instead of querying the scene for each. It
// writes at most one hit per ray, so the array needs room for as many hits as there are rays. Rays
// without a hit leave no entry, and rayIndex links a hit to its ray.
size_t BatchRaycast(const dynamic_array<BatchedRaycast>& rays, BatchedRaycastHit*& hits, uint32_t layerMask,
                    bool collidesWithDynamic, int maxCollisionShapes, int qti, bool interiorCollisions)
{
    Scene* scene = GetPhysicsScene();
    if (maxCollisionShapes <= 0 || scene == nullptr || rays.empty() || hits == nullptr)
        return 0;
    MinMaxAABB batch = IRaycast::ComputeBatchAABB(rays);
    // A small margin that gives thickness to boxes which would be flat, such as those of rays
    // along an axis.
    const Vector3f pad(1e-5f, 1e-5f, 1e-5f);
    const Vector3f lo = batch.m_Min - pad, hi = batch.m_Max + pad;
    ShapeCollectingFilter collector(layerMask, qti, size_t(maxCollisionShapes));
    // Stays empty, because the filter answers none for each shape; the result of the overlap is in
    // the collector.
    HitBuffer nothing;
    scene->overlap(BoxGeometry((hi - lo) * 0.5f), KitPose((lo + hi) * 0.5f, Quaternionf::identity()), nothing,
                   Flags(kQueryStatic | kQueryPrefilter | (collidesWithDynamic ? kQueryDynamic : 0u)), &collector);
    // Must come before the shapes are read, as height fields are not in that list until now.
    collector.MergeHeightFields();
    const size_t count = collector.shapes.size();
    if (count == 0)
        return 0;
    // Bounds and poses are worked out once per shape and reused for all rays, at the same index as
    // the shape.
    std::vector<AABB> boxes(count);
    std::vector<Pose> poses(count);
    for (size_t i = 0; i < count; ++i)
    {
        const AABB bounds = Collider::GetShapeWorldBounds(*collector.shapes[i]);
        boxes[i] = AABB(bounds.GetCenter(), bounds.GetExtent() + pad);
        const Actor* actor = collector.shapes[i]->getActor();
        poses[i] =
            actor != nullptr ? ShapeWorldPose(*actor, *collector.shapes[i]) : collector.shapes[i]->getLocalPose();
    }
    // The test below is strictly greater, so 0 drops hits at distance zero, where the ray starts
    // inside a shape, and -1 lets them through.
    const float minimum = interiorCollisions ? -1.0f : 0.0f;
    const uint32_t flags = kHitPosition | kHitNormal | kHitDistance;
    size_t written = 0;
    for (size_t j = 0; j < rays.size(); ++j)
    {
        const BatchedRaycast& ray = rays[j];
        if (!IRaycast::IntersectAny(ray, boxes.data(), count))
            continue;
        const Vector3f delta = ray.end - ray.start;
        const float length = Magnitude(delta);
        // Skips rays too short to give a direction, before the division below. The negated form
        // also catches a NaN length.
        if (!(length > 1e-6f))
            continue;
        const Vector3f dir = delta / length;
        const Vector3f half = dir * (length * 0.5f);
        // Box around the ray, used to skip shapes cheaply. A ray from (0, 0, 0) to (4, 0, -2) has
        // its centre at (2, 0, -1) and extent (2, 0, 1) plus the margin; the absolute values keep
        // the extent from going negative.
        const AABB segment(ray.start + half, Vector3f(std::fabs(half.x), std::fabs(half.y), std::fabs(half.z)) + pad);
        float best = std::numeric_limits<float>::infinity();
        QueryHit bestHit;
        const Collider* bestCollider = nullptr;
        for (size_t i = 0; i < count; ++i)
        {
            if (!BoxesTouch(segment, boxes[i]))
                continue;
            const Shape& shape = *collector.shapes[i];
            const Collider* collider = static_cast<const Collider*>(shape.userData);
            // Triggers are skipped here whatever qti says. Height fields need this check most,
            // since they went round the filter's own trigger test.
            if (collider == nullptr || (collider->SupportsIsTrigger() && collider->GetIsTrigger()))
                continue;
            QueryHit hit;
            if (!PhysicsKit::GetPhysicsKit().raycastGeometry(ToKitVec(ray.start), ToKitVec(dir), shape.getGeometry(),
                                                             poses[i], length, flags, hit) ||
                !(hit.distance > minimum))
                continue;
            // Squared distances order hits the same way as real ones and save the square root.
            // Since best starts at infinity, the first finite hit is taken.
            const float squared = SqrMagnitude(FromKitVec(hit.position) - ray.start);
            if (squared < best)
            {
                best = squared;
                bestHit = hit;
                bestCollider = collider;
            }
        }
        if (bestCollider == nullptr)
            continue;
        BatchedRaycastHit& out = hits[written++];
        out.rayIndex = uint32_t(j);
        out.point = FromKitVec(bestHit.position);
        out.normal = FromKitVec(bestHit.normal);
        out.colliderInstanceID = bestCollider->GetInstanceID();
        const Rigidbody* body = bestCollider->GetRigidbody();
        // A collider without a body puts its own ID here, so the field is filled for each hit.
        out.bodyInstanceID = body != nullptr ? body->GetInstanceID() : bestCollider->GetInstanceID();
    }
    return written;
}

// The module's raycast interface. Callers on other threads are serialised
// by one lock: the queries share their scratch lists.
class PhysicsRaycast : public IRaycast
{
public:
    // Takes no lock itself: the Raycast it calls does, and std::mutex cannot be locked twice by
    // one thread.
    Quelt::GameObject* RaycastForGameObject(const Ray& ray, float distance, uint32_t layerMask,
                                            int triggerMode) override
    {
        RaycastHit hit = {};
        if (!Raycast(ray, distance, layerMask, triggerMode, hit))
            return nullptr;
        return GetHitGameObject(hit);
    }
    bool Raycast(const Ray& ray, float distance, uint32_t layerMask, int triggerMode) override
    {
        std::lock_guard<std::mutex> lock(m_Lock);
        return GetPhysicsQuery().RaycastTest(ray, distance, layerMask, triggerMode);
    }
    bool Raycast(const Ray& ray, float distance, uint32_t layerMask, int triggerMode, RaycastHit& hit) override
    {
        std::lock_guard<std::mutex> lock(m_Lock);
        return GetPhysicsQuery().Raycast(ray, distance, hit, layerMask, triggerMode);
    }
    size_t RaycastAll(const Ray& ray, float distance, uint32_t layerMask, int triggerMode,
                      dynamic_array<RaycastHit>& hits) override
    {
        // Held until the copy below is done, because the returned list belongs to the shared query
        // object and another thread's call would overwrite it.
        std::lock_guard<std::mutex> lock(m_Lock);
        const std::vector<RaycastHit>& all = GetPhysicsQuery().RaycastAll(ray, distance, layerMask, triggerMode);
        for (const RaycastHit& hit : all)
            hits.push_back(hit);
        // The hits are appended to what the array already holds, so this is the number added and
        // not the array's size.
        return all.size();
    }
    size_t RaycastBatch(const dynamic_array<BatchedRaycast>& rays, BatchedRaycastHit*& hits, uint32_t layerMask,
                        bool collidesWithDynamic, int maxCollisionShapes, int triggerMode,
                        bool interiorCollisions) override
    {
        std::lock_guard<std::mutex> lock(m_Lock);
        return BatchRaycast(rays, hits, layerMask, collidesWithDynamic, maxCollisionShapes, triggerMode,
                            interiorCollisions);
    }
    // Prefers the object that carries the rigidbody, so a hit on a collider attached to a body
    // reports the body's object and not the collider's. The result is null when the hit has no
    // collider.
    Quelt::GameObject* GetHitGameObject(const RaycastHit& hit) override
    {
        if (hit.m_Collider == nullptr)
            return nullptr;
        if (Rigidbody* body = hit.m_Collider->GetRigidbody())
            return body->GetGameObjectPtr();
        return hit.m_Collider->GetGameObjectPtr();
    }

private:
    std::mutex m_Lock;
};
} // namespace

// Each call makes a new object with its own mutex, and the caller owns it.
IRaycast* CreatePhysicsRaycast()
{
    return new PhysicsRaycast();
}
