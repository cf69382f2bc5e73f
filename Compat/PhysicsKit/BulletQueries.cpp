// Scene queries of the kit over Bullet: rays, sweeps and overlaps.
#include "Compat/PhysicsKit/BulletKitInternal.h"

#include <BulletCollision/NarrowPhaseCollision/btRaycastCallback.h>

#include <algorithm>
#include <cmath>

namespace PhysicsKit
{
namespace BulletDetail
{
// Scene queries: the query tree offers the shapes whose bounds the query
// meets, and each is tested on its own with Bullet's single-object ray,
// convex-cast and contact-pair tests.
btTransform ShapeWorldTransform(const BActor& actor, const BShape& shape)
{
    // Reads right to left: localPose places the shape in the actor's frame, the inverse of
    // massPose carries it from there into the frame Bullet moves, and the object's transform takes
    // it to the world. Dropping the inverse would shift each shape of an actor whose massPose is
    // not the identity.
    return actor.object->getWorldTransform() * actor.massPose.inverse() * B(shape.localPose);
}

// Leaves are a little larger than the shapes: the tests that follow are
// exact, and a margin keeps rounding from losing a touching shape.
constexpr float kLeafPadding = 0.01f;

// Brings the tree in line with the actors before a walk. It rewrites leaves and the stale list, so
// the caller must hold queryMutex, as both gather methods do.
void BScene::RefreshQueryTree()
{
    // One flag stands for all moved bodies, so the cost of marking them is paid at the next query
    // and not at each move. The marking has to come before the walk over staleActors below.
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
        // The flag is reset as the list is consumed, and the list is emptied after the loop, so
        // the two agree again when the refresh ends.
        actor->boundsStale = false;
        // Counts skipped shapes too. The sum only sets how many incremental passes run at the end,
        // so an overcount costs a little time and changes no result.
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
                // The leaf stores the bare BShape pointer that LeafCollector casts back, so a leaf
                // must not outlive its shape.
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

// An upper bound on how far a query from this point can travel and still meet a leaf: the distance
// to the centre of the root box plus half its diagonal. With a centre 20 away, half extents (3, 4,
// 0) and no padding it gives 20 + 5 + 1 = 26. The root is read unchecked, so the tree must not be
// empty.
float BScene::ReachOfTree(const btVector3& from, float padding) const
{
    const btDbvtVolume& all = queryTree.m_root->volume;
    return float((from - all.Center()).length() + all.Extents().length()) + padding + 1.0f;
}

struct LeafCollector : btDbvt::ICollide
{
    // Borrowed, not owned; it must be set before the collector is passed to a tree walk.
    std::vector<BShape*>* out = nullptr;
    void Process(const btDbvtNode* leaf) override { out->push_back(static_cast<BShape*>(leaf->data)); }
};

// Fills out with shapes whose padded bounds the ray meets. The lock covers only the refresh, walk
// and sort; it is released on return, so exact tests and filters run without it and a filter can
// start another query without blocking on this non-recursive mutex.
void BScene::GatherAlongRay(const btVector3& from, const btVector3& dir, float distance, std::vector<BShape*>& out)
{
    out.clear();
    std::lock_guard<std::mutex> lock(queryMutex);
    RefreshQueryTree();
    if (queryTree.m_root == nullptr)
        return;
    const float length = std::min(distance, ReachOfTree(from, 0));
    // Written as a negated comparison so that a NaN distance, which std::min hands through as its
    // first argument, is refused along with negative ones.
    if (!(length >= 0))
        return;
    const btVector3 to = from + dir * length;
    btVector3 inverse;
    // A zero component gets a huge finite inverse in place of a division by zero, since infinity
    // times a zero offset would put NaN into the box tests.
    for (int i = 0; i < 3; ++i)
        inverse[i] = dir[i] == btScalar(0) ? btScalar(BT_LARGE_FLOAT) : btScalar(1) / dir[i];
    // Each sign tells the walk which of a box's two planes on that axis the ray reaches first.
    unsigned int signs[3] = {inverse[0] < 0, inverse[1] < 0, inverse[2] < 0};
    LeafCollector collector;
    collector.out = &out;
    const btVector3 zero(0, 0, 0);
    // The inverse comes from the unit direction, so the walk's limit is a distance (length) and
    // not a fraction. The two zero vectors mean the ray has no thickness. rayStack is scratch
    // memory shared by queries and is guarded by queryMutex.
    queryTree.rayTestInternal(queryTree.m_root, from, to, inverse, signs, length, zero, zero, rayStack, collector);
    SortCandidates(out);
}

// Without dir this gathers what meets the box where it stands, and distance is ignored. With dir
// it gathers what meets one box around the start and end positions; on a diagonal path that box is
// larger than the swept volume, so callers still have to test each shape.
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
        // Measured from the centre of the box, with its full diagonal as padding, so the clamped
        // travel still carries the whole box past the far side of the tree.
        const float reach = ReachOfTree((lo + hi) * 0.5f, float((hi - lo).length()));
        const float length = std::min(distance, reach);
        if (!(length >= 0))
            return;
        const btVector3 travel = *dir * length;
        // Growing by minimum and maximum handles either sign of travel. A box from (0,0,0) to
        // (1,1,1) moved by (5,0,0) becomes (0,0,0) to (6,1,1); moved by (-5,0,0) it becomes
        // (-5,0,0) to (1,1,1).
        boxLo.setMin(lo + travel);
        boxHi.setMax(hi + travel);
    }
    LeafCollector collector;
    collector.out = &out;
    queryTree.collideTVNoStackAlloc(queryTree.m_root, btDbvtVolume::FromMM(boxLo, boxHi), boxStack, collector);
    SortCandidates(out);
}

// Orders shapes by their actor's sequence, then by their place in the actor's list. The order of a
// tree walk changes with rebuilds and rotations, and RunQuery depends on candidate order for ties,
// for any-hit queries and for the order of filter calls. The caller must hold queryMutex, because
// sortKeys is shared, and each shape must have an actor.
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
    // Only the key is compared, so pointer values, which vary from run to run, never influence the
    // order.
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
    // Swapping leaves spare empty, which is why a nested query on the same thread gets its own
    // storage. The list taken may still hold an earlier query's pointers; the gather methods clear
    // it first.
    CandidateList() { shapes.swap(spare); }
    ~CandidateList()
    {
        // The larger buffer is kept. If an outer list has room for 100 and a nested one left 20 in
        // spare, the 100 goes back and the 20 is freed.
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
    // The same bound as ReachOfTree, for a single shape. A 2 x 2 x 2 box whose centre is 10 away
    // gives about 10 + 1.73 + 1 = 12.73, so a ray of length 1000000 is tested over 12.73 and its
    // hit fraction keeps its precision.
    const btVector3 centre = (lo + hi) * 0.5f;
    return float((from - centre).length() + (hi - lo).length() * 0.5f) + padding + 1.0f;
}

// A query shape with a small margin, so that thin boxes keep their size.
std::unique_ptr<btConvexShape> MakeQueryShape(const Geometry& g, float inflation)
{
    // Stays null for types not handled below and for a convex mesh geometry without a mesh; sweep
    // and overlap take null as no hit.
    std::unique_ptr<btConvexShape> shape;
    switch (g.type)
    {
    case kGeometryBox:
        shape = std::make_unique<btBoxShape>(
            btVector3(g.halfExtents.x + inflation, g.halfExtents.y + inflation, g.halfExtents.z + inflation));
        shape->setMargin(0.001f);
        break;
    case kGeometryCapsule:
        // Bullet takes the full distance between the centres of the end spheres, so a halfHeight
        // of 0.5 is passed as 1. The X variant matches the capsule code below, which also runs
        // along x.
        shape = std::make_unique<btCapsuleShapeX>(g.radius + inflation, 2 * g.halfHeight);
        break;
    case kGeometrySphere:
        shape = std::make_unique<btSphereShape>(g.radius + inflation);
        break;
    case kGeometryConvexMesh:
        if (const BConvexMesh* mesh = static_cast<const BConvexMesh*>(g.convexMesh))
        {
            // The stride of 12 bytes requires vertices to be three tightly packed floats. The
            // first vertex is read directly, so the mesh must not be empty.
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
    // Temporary objects that are never added to the world; they only carry a shape and a transform
    // into the pair test.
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
            // Contact points can also be reported for shapes that are close but apart. Only a zero
            // or negative distance counts, so shapes that just touch do overlap.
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
    // The last index used is face * 3 + 2, so testing that one covers all three. On failure u and
    // v keep their values.
    if (mesh == nullptr || face < 0 || size_t(face) * 3 + 2 >= mesh->triangles.size())
        return;
    const btVector3 scale = B(geometry.meshScale);
    btVector3 t[3];
    for (int i = 0; i < 3; ++i)
        t[i] = world * (B(mesh->vertices[mesh->triangles[size_t(face) * 3 + i]]) * scale);
    // Solves p = u * e1 + v * e2, so u weighs the second vertex, v the third and 1 - u - v the
    // first. For (0,0,0), (2,0,0), (0,2,0) and the point (1,0.5,0): d11 = d22 = 4, d12 = 0, p1 =
    // 2, p2 = 1, the denominator is 16, and u = 8/16 = 0.5, v = 4/16 = 0.25.
    const btVector3 e1 = t[1] - t[0], e2 = t[2] - t[0], p = point - t[0];
    const btScalar d11 = e1.dot(e1), d12 = e1.dot(e2), d22 = e2.dot(e2), p1 = p.dot(e1), p2 = p.dot(e2);
    const btScalar denominator = d11 * d22 - d12 * d12;
    // A triangle without area gives zero here, and the negated form also catches NaN; either way
    // there is no division.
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
        // Clamping x gives the nearest point on the capsule's axis. With halfHeight 1 and radius
        // 0.5, the point (1.3, 0.3, 0) is measured from (1, 0, 0): 0.09 + 0.09 = 0.18 is at most
        // 0.25, so it is inside.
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
    // The direction is only rotated, not translated. A rotation keeps its unit length, so t found
    // in the shape's space is also the distance in the world.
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
        // The box is the overlap of three slabs: enter is the latest entry and leave the earliest
        // exit, and the ray misses once enter passes leave. With half extents of 1, o = (-3, 0.5,
        // 0) and d = (1, 0, 0), x gives 2 and 4, y and z are parallel and within, so the hit is at
        // 2 with normal (-1, 0, 0).
        btScalar enter = 0, leave = length;
        int axis = -1;
        for (int i = 0; i < 3; ++i)
        {
            // A ray parallel to a slab never crosses its planes, so it is either within the slab
            // all along or misses the box; this also avoids dividing by zero.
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
        // No plane was entered after the start, so there is no face to take a normal from.
        // RayAgainst has already answered starts inside the box.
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
        // The quantity a is the squared part of the direction across the axis. A ray along the
        // axis cannot meet the side and would divide by zero.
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
        // The flat ends of the cylinder need no test of their own, as each lies inside its end
        // sphere. The best distance so far is the limit for the next test, and a tie keeps the
        // earlier surface.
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
    // The normals above are not of unit length. One too short to normalise is replaced by the
    // reversed ray direction.
    hit.normal = K(normal.fuzzyZero() ? -dir : (world.getBasis() * normal).normalized());
    return true;
}

// One ray against one shape at its world transform. A ray that starts
// inside a sphere, box or capsule hits it at distance 0.
bool RayAgainst(const btVector3& from, const btVector3& dir, float distance, btCollisionShape& shape,
                const Geometry& geometry, const btTransform& world, uint32_t flags, QueryHit& hit)
{
    // From here on length, not distance, is the scale: hit fractions refer to the clamped segment.
    const float length = std::min(distance, ReachPast(shape, world, from, 0));
    // A ray of zero length hits nothing, even from inside a shape, because this comes before the
    // inside test.
    if (!(length > 0))
        return false;
    if (InsidePrimitive(geometry, world, from))
    {
        hit.distance = 0;
        hit.position = K(from);
        hit.normal = K(-dir);
        return true;
    }
    // Final for these three types: a miss here is not tried again with Bullet.
    if (geometry.type == kGeometrySphere || geometry.type == kGeometryBox || geometry.type == kGeometryCapsule)
        return RayAgainstPrimitive(geometry, world, from, dir, length, hit);
    const btVector3 to = from + dir * length;
    // Shapes whose bounds the segment misses are not tested further.
    btVector3 lo, hi;
    shape.getAabb(world, lo, hi);
    // On input this is the largest fraction of the segment at which the box may be entered; 1
    // allows all of it.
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
            // The base callback keeps no triangle index, so it is noted here. Shapes that report
            // no parts pass a null info and give -1.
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
    // For a height field a miss by Bullet is not yet the answer; RaycastHeightFieldFarEdges then
    // decides and fills the hit itself.
    if (!result.hasHit())
        return geometry.type == kGeometryHeightField &&
               RaycastHeightFieldFarEdges(K(from), K(dir), geometry, K(world), length, hit);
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

// The loop shared by rays, sweeps and overlaps. The test fills the hit and says whether the shape
// was met; this method sorts hits into one block and a buffer of touches. Cheap checks and
// preFilter come before the test, so a shape they refuse never reaches it.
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
        // Every actor type other than static is selected by the dynamic flag.
        const uint32_t kind = actor->type == kActorStatic ? kQueryStatic : kQueryDynamic;
        if ((filterData.flags & kind) == 0)
            continue;
        {
            if ((shape->flags & kShapeSceneQuery) == 0 || !shape->shape)
                continue;
            QueryHitType type = kQueryHitBlock;
            // A fresh copy for each shape, so a change made by preFilter ends with that shape.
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
            // This runs after the test so that the filter sees the finished hit; its answer
            // replaces the one from preFilter.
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
                // The strict comparison keeps the earlier candidate on equal distances, which the
                // sorted order makes repeatable.
                if (!hits.hasBlock || hit.distance < hits.block.distance)
                {
                    hits.block = hit;
                    hits.hasBlock = true;
                }
                if (filterData.flags & kQueryAnyHit)
                    return true;
                continue;
            }
            // Remembered apart from nbTouches, which returns to zero whenever a full buffer is
            // handed over.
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
    // Touches are trimmed only now, since any later candidate could have brought a nearer block.
    // With the block at 5, touches at 3, 7 and 5 become 3 and 5. Packing in place works because
    // kept never passes i.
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
    // The direction must have unit length: the exact tests return t as a distance and the sphere
    // solution leaves out the squared length of the direction.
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
    // RunQuery would normally reset the callback, so this early return has to clear any old result
    // itself.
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
                // The diagonal of the cast shape is added because the reach is measured from its
                // origin, while its far parts can trail behind.
                const btVector3 travel = dir * std::min(distance, ReachPast(*shape.shape, world, start.getOrigin(),
                                                                            float((castHi - castLo).length())));
                btVector3 sweptLo = castLo, sweptHi = castHi;
                sweptLo.setMin(castLo + travel);
                sweptHi.setMax(castHi + travel);
                shape.shape->getAabb(world, shapeLo, shapeHi);
                if (!TestAabbAgainstAabb2(sweptLo, sweptHi, shapeLo, shapeHi))
                    return false;
            }
            // Shapes that already overlap at the start are settled here, so the cast below only
            // has to deal with separate ones. As this precedes the length check, a sweep of zero
            // distance still reports them. The member needs this-> because the local transform has
            // the same name.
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
            // Both ends share one rotation, so the cast moves without turning.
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
            // Sweeps report the face alone; the barycentric coordinates are filled only for rays.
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
                        // The leaves are padded by kLeafPadding, so a candidate can be near
                        // without its real bounds meeting the query; this drops such shapes before
                        // the costlier pair test.
                        if (!TestAabbAgainstAabb2(queryLo, queryHi, lo, hi))
                            return false;
                        // Only the yes or no matters here: the hit keeps the actor and shape set
                        // by RunQuery, and no distance, position or normal is computed.
                        return ShapesOverlap(*world, *query, where, shape, shapeWorld);
                    });
}
} // namespace BulletDetail
} // namespace PhysicsKit
