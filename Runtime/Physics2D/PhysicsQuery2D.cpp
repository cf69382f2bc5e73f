/*
 * Answers ray, shape-cast and overlap questions against a Box2D world and turns the fixtures found
 * into hit records or collider lists. The manager methods check their input and build a
 * short-lived query object, which Box2D calls back through ReportFixture; the callbacks share one
 * filter for triggers, layer and depth. Rays record hits inside the callback, while shape casts
 * gather candidates there and work out impact times and contacts afterwards. Lists are sorted
 * before the fixed-capacity variants copy from the front, so truncation drops the later entries. A
 * collider with several fixtures is listed once per query.
 */
#include "Runtime/Physics2D/PhysicsQuery2D.h"

#include "Runtime/Core/Math/Ray.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Physics2D/Collider2D.h"
#include "Runtime/Physics2D/Physics2DSettings.h"
#include "Runtime/Physics2D/PhysicsManager2D.h"
#include "Runtime/Physics2D/Rigidbody2D.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace
{
// Largest finite float. Infinite depth bounds are folded to plus or minus this value, so the
// filter can recognise the unlimited range by plain equality.
constexpr float kMaxFloat = 3.4028235e38f;
// Length used in place of an infinite distance, because start + distance * direction must give a
// finite end point.
constexpr float kInfiniteDistance = 100000.0f;
// Gap up to which two shapes still count as overlapping, so shapes that just touch are found
// despite rounding.
constexpr float kOverlapDistance = 0.000025f;
// Compared with a squared length, so it stands for a ray about 1.19e-7 units long. Anything at or
// below that has no usable direction.
constexpr float kValidRayLengthSquared = 1.4210855e-14f;

// Without a settings object the answer is true, so triggers are included; QueriesStartInColliders
// falls back the same way.
bool QueriesHitTriggers()
{
    const Physics2DSettings* settings = GetPhysics2DSettingsPtr();
    return settings == nullptr || settings->GetQueriesHitTriggers();
}

bool QueriesStartInColliders()
{
    const Physics2DSettings* settings = GetPhysics2DSettingsPtr();
    return settings == nullptr || settings->GetQueriesStartInColliders();
}

bool IsFinite(const b2Vec2& v)
{
    return std::isfinite(v.x) && std::isfinite(v.y);
}

bool Contains(const dynamic_array<Collider2D*>& list, const Collider2D* collider)
{
    return std::find(list.begin(), list.end(), collider) != list.end();
}

// Lowest z first, which decides what the single-result overlaps return, since they take element 0.
// std::sort isn't stable, so colliders at equal depth come in no fixed order.
void SortByDepth(dynamic_array<Collider2D*>& list)
{
    std::sort(list.begin(), list.end(),
              [](const Collider2D* a, const Collider2D* b) { return ColliderDepth2D(a) < ColliderDepth2D(b); });
}

// Hits at the start point have fraction 0 and so move to the front. Equal fractions come in no
// fixed order.
void SortByFraction(dynamic_array<RaycastHit2D>& hits)
{
    std::sort(hits.begin(), hits.end(),
              [](const RaycastHit2D& a, const RaycastHit2D& b) { return a.fraction < b.fraction; });
}

// The distance test of the overlaps and of the shape casts' start test.
bool ShapesOverlap(const b2Shape& a, int childA, const b2Transform& xfA, const b2Shape& b, int childB,
                   const b2Transform& xfB)
{
    b2DistanceInput input;
    input.proxyA.Set(&a, childA);
    input.proxyB.Set(&b, childB);
    input.transformA = xfA;
    input.transformB = xfB;
    // Measures between the rounded surfaces instead of the core shapes: two circles of radius 1
    // and 2 with centres 3.5 apart give 0.5.
    input.useRadii = true;
    b2SimplexCache cache;
    // An empty cache tells b2Distance to start from scratch; the count must be set because the
    // struct doesn't initialise itself.
    cache.count = 0;
    b2DistanceOutput output;
    b2Distance(&output, &cache, &input);
    return output.distance <= kOverlapDistance;
}

// Direction normalised, +infinity replaced (remembered in `infinite`).
void PrepareCast(b2Vec2& direction, float& distance, bool& infinite)
{
    const float length = direction.Length();
    // A zero direction stays zero instead of being divided by its length. The end point then
    // equals the start, and the cast finds only what is at the start.
    if (length > 0.0f)
        direction *= 1.0f / length;
    else
        direction.SetZero();
    infinite = distance == std::numeric_limits<float>::infinity();
    if (infinite)
        distance = kInfiniteDistance;
}

// Copies from the front, so the caller must pass a list that is already ordered. Five hits with a
// capacity of 3 copy the first three and return 3.
int CopyHits(const dynamic_array<RaycastHit2D>& hits, RaycastHit2D* results, int capacity)
{
    if (results == nullptr || capacity <= 0)
        return 0;
    const int count = std::min<int>(capacity, int(hits.size()));
    std::copy(hits.begin(), hits.begin() + count, results);
    return count;
}

// After an infinite cast the fraction is relative to kInfiniteDistance; multiplying turns it into
// world units. A hit 200 units away has fraction 0.002, which becomes 200. The whole list is
// scaled, so it must hold hits of this one cast.
void ScaleInfiniteFractions(dynamic_array<RaycastHit2D>& hits, bool infinite)
{
    if (infinite)
        for (RaycastHit2D& hit : hits)
            hit.fraction *= kInfiniteDistance;
}
} // namespace

// Accepts the bounds in either order: (5, -2) becomes -2 to 5. GetRayIntersectionAll relies on
// this when its ray runs towards lower z.
DepthRange2D::DepthRange2D(float lower, float upper) : minimum(lower), maximum(upper)
{
    if (minimum == -std::numeric_limits<float>::infinity())
        minimum = -kMaxFloat;
    if (maximum == std::numeric_limits<float>::infinity())
        maximum = kMaxFloat;
    // Written as a negation, so a NaN bound also lands here. Swapping doesn't remove the NaN; the
    // filter's range test then fails for it and no collider matches.
    if (!(maximum > minimum))
        std::swap(minimum, maximum);
}

// Depth is the z of the transform. A missing collider, game object or transform counts as depth 0
// instead of raising an error.
float ColliderDepth2D(const Collider2D* collider)
{
    if (collider == nullptr || collider->GetGameObjectPtr() == nullptr)
        return 0.0f;
    const Transform* t = collider->GetGameObject().QueryComponentTransform();
    return t != nullptr ? t->GetPosition().z : 0.0f;
}

// Common gate of the query callbacks: returns the fixture's collider, or null when the fixture is
// to be skipped. The transform is read last, and only if the depth range is limited.
Collider2D* FilterQueryFixture2D(b2Fixture* fixture, uint32_t layerMask, const DepthRange2D& depth)
{
    if (fixture->IsSensor() && !QueriesHitTriggers())
        return nullptr;
    // The fixture's user data holds the collider pointer. It may be null, so it is tested before
    // use.
    Collider2D* collider = reinterpret_cast<Collider2D*>(fixture->GetUserData().pointer);
    if (collider == nullptr || collider->GetGameObjectPtr() == nullptr)
        return nullptr;
    // Layer 8 tests bit 256 of the mask. The & 31 keeps the shift below 32, since a wider shift of
    // a 32-bit value is undefined.
    if ((layerMask & (1u << (collider->GetGameObject().GetLayer() & 31))) == 0)
        return nullptr;
    // The whole range lets every finite depth through without reading it.
    if (depth.minimum == -kMaxFloat && depth.maximum == kMaxFloat)
        return collider;
    const float z = ColliderDepth2D(collider);
    // Both ends are inclusive, and the negated form also rejects a NaN depth.
    if (!(z >= depth.minimum && z <= depth.maximum))
        return nullptr;
    return collider;
}

// Rays ---------------------------------------------------------------------------

float RaycastQuery2D::ReportFixture(b2Fixture* fixture, const b2Vec2& point, const b2Vec2& normal, float fraction)
{
    Collider2D* collider = FilterQueryFixture2D(fixture, m_LayerMask, m_Depth);
    // Box2D reads -1 as "ignore this fixture" and carries on with the ray at its present length.
    if (collider == nullptr)
        return -1.0f;
    const float distance = fraction > 0.0f ? (point - m_Start).Length() : 0.0f;
    // A collider may be reported several times, through several fixtures or chain edges. The
    // nearest report wins. A start hit from Run has fraction 0, so nothing found along the ray can
    // replace it.
    for (RaycastHit2D& hit : m_Hits)
        if (hit.collider == collider)
        {
            if (fraction < hit.fraction)
                hit = RaycastHit2D{Vector2f(point.x, point.y),
                                   Vector2f(point.x, point.y),
                                   Vector2f(normal.x, normal.y),
                                   distance,
                                   fraction,
                                   collider};
            return m_NearestOnly ? fraction : 1.0f;
        }
    m_Hits.push_back(RaycastHit2D{Vector2f(point.x, point.y), Vector2f(point.x, point.y), Vector2f(normal.x, normal.y),
                                  distance, fraction, collider});
    // The return value is the ray's new length. In nearest-only mode the fraction clips it, so
    // Box2D goes on to look for closer fixtures only; 1 leaves it whole. Farther hits recorded
    // earlier stay in the list, so Run must still sort.
    return m_NearestOnly ? fraction : 1.0f;
}

// Tests the start point first, then casts the ray, and orders both sets together. The start test
// is separate because Box2D's ray cast doesn't report a circle or polygon that contains the ray's
// origin. The hits are appended to the caller's list and the return value is its full size, so the
// list should arrive empty.
int RaycastQuery2D::Run(b2World& world, bool alwaysTestStart)
{
    const b2Vec2 ray = m_End - m_Start;
    const bool valid = ray.LengthSquared() > kValidRayLengthSquared;
    if (alwaysTestStart || QueriesStartInColliders())
    {
        dynamic_array<Collider2D*> inside(kMemTempAlloc);
        OverlapPointQuery2D(m_Start, m_LayerMask, m_Depth, inside).Run(world);
        b2Vec2 normal(0.0f, 0.0f);
        // A start hit has no surface to take a normal from, so the reversed ray direction is used:
        // a ray of (3, 4) gives (-0.6, -0.8). A ray too short to have a direction leaves the
        // normal at zero.
        if (valid)
            normal = -(1.0f / ray.Length()) * ray;
        const Vector2f start(m_Start.x, m_Start.y);
        for (Collider2D* collider : inside)
            m_Hits.push_back(RaycastHit2D{start, start, Vector2f(normal.x, normal.y), 0.0f, 0.0f, collider});
    }
    // Box2D asserts on a ray of zero length, so a degenerate ray gets the start test alone.
    if (valid)
        world.RayCast(this, m_Start, m_End);
    SortByFraction(m_Hits);
    return int(m_Hits.size());
}

// Shape casts -----------------------------------------------------------------------

bool ShapeCastQuery2D::ReportFixture(b2Fixture* fixture)
{
    // Returning true keeps the box query going. Returning false would end it and lose the
    // remaining fixtures.
    if (FilterQueryFixture2D(fixture, m_LayerMask, m_Depth) == nullptr)
        return true;
    Candidate candidate;
    candidate.fixture = fixture;
    // Child -1 marks a candidate with no impact yet; Run drops those that still carry it after the
    // timing pass.
    candidate.child = -1;
    candidate.t = 1.0f;
    candidate.distance = 0.0f;
    candidate.castTransform.SetIdentity();
    candidate.bodyTransform = fixture->GetBody()->GetTransform();
    m_Candidates.push_back(candidate);
    return true;
}

// Works in three passes: collect fixtures whose boxes meet the swept area, find the earliest
// impact for each, then compute contacts in order of time. m_Hits is cleared here but m_Candidates
// is not, so build a new query object for each cast.
int ShapeCastQuery2D::Run(b2World& world)
{
    m_Hits.clear();
    const b2Shape& shape = GetShape();
    const b2Transform start(m_Start, b2Rot(m_Angle));
    const b2Transform end(m_End, b2Rot(m_Angle));
    // The angle is fixed during the cast, so the union of the start and end boxes covers the whole
    // path. Boxes spanning 0 to 1 and 9 to 10 in x combine to 0 to 10.
    b2AABB box, endBox;
    shape.ComputeAABB(&box, start, 0);
    shape.ComputeAABB(&endBox, end, 0);
    box.Combine(endBox);
    if (!box.IsValid())
        return 0;
    world.QueryAABB(this, box);

    const bool startHits = QueriesStartInColliders();
    // Describes the cast as straight motion without rotation. With a zero local centre, c0 and c
    // are the shape's own origin, so going from (0, 0) to (8, 0) puts it at (2, 0) when t is 0.25.
    b2Sweep sweepA;
    sweepA.localCenter.SetZero();
    sweepA.c0 = m_Start;
    sweepA.c = m_End;
    sweepA.a0 = sweepA.a = m_Angle;
    sweepA.alpha0 = 0.0f;
    b2DistanceProxy proxyA;
    proxyA.Set(&shape, 0);

    // Survivors are moved to the front of the same array. kept never passes the element being
    // read, so no candidate is overwritten before its turn.
    size_t kept = 0;
    for (Candidate& candidate : m_Candidates)
    {
        const b2Body* body = candidate.fixture->GetBody();
        // The target stands still for the whole cast: its start and end states are equal. Box2D
        // sweeps turn about the centre of mass, so the local and world centres must both come from
        // the body.
        b2Sweep sweepB;
        sweepB.localCenter = body->GetLocalCenter();
        sweepB.c0 = sweepB.c = body->GetWorldCenter();
        sweepB.a0 = sweepB.a = body->GetAngle();
        sweepB.alpha0 = 0.0f;
        // Shrinks with each child that is hit, so a later child of a chain replaces the current
        // one only if it is reached no later.
        float tMax = 1.0f;
        const b2Shape* other = candidate.fixture->GetShape();
        for (int i = 0; i < other->GetChildCount(); ++i)
        {
            float t = -1.0f;
            // An overlap at the start is settled as t = 0 without the time-of-impact solver, but
            // only if start hits are wanted.
            if (startHits && ShapesOverlap(shape, 0, start, *other, i, candidate.bodyTransform))
                t = 0.0f;
            else
            {
                b2TOIInput input;
                input.proxyA = proxyA;
                input.proxyB.Set(other, i);
                input.sweepA = sweepA;
                input.sweepB = sweepB;
                input.tMax = tMax;
                b2TOIOutput output;
                b2TimeOfImpact(&output, &input);
                // With start hits off, e_overlapped leaves t at -1 and the child is skipped, so a
                // cast can leave a collider it begins in. Touching counts under either setting.
                // The separated and failed states also leave t negative.
                if (output.state == b2TOIOutput::e_touching || (output.state == b2TOIOutput::e_overlapped && startHits))
                    t = output.t;
            }
            if (t < 0.0f)
                continue;
            // Stores the cast shape's pose at impact, which ComputeHit needs to build the contact.
            // The distance is how far the shape's origin has moved, not the gap between the shapes
            // at the start.
            sweepA.GetTransform(&candidate.castTransform, t);
            candidate.child = i;
            candidate.t = t;
            candidate.distance = (candidate.castTransform.p - m_Start).Length();
            tMax = t;
        }
        if (candidate.child >= 0)
            m_Candidates[kept++] = candidate;
    }
    m_Candidates.resize_uninitialized(kept);
    // Must come before the contact pass: that pass keeps the first hit of each collider, which is
    // the earliest only if the candidates are in order of time.
    std::sort(m_Candidates.begin(), m_Candidates.end(),
              [](const Candidate& a, const Candidate& b) { return a.t < b.t; });

    for (const Candidate& candidate : m_Candidates)
    {
        Collider2D* collider = reinterpret_cast<Collider2D*>(candidate.fixture->GetUserData().pointer);
        // Looks at stored hits and not at earlier candidates. If the contact of a collider's first
        // fixture fails, its next fixture still gets a chance.
        bool listed = false;
        for (const RaycastHit2D& hit : m_Hits)
            listed = listed || hit.collider == collider;
        if (listed)
            continue;
        RaycastHit2D hit;
        if (ComputeHit(candidate, hit))
            m_Hits.push_back(hit);
    }
    return int(m_Hits.size());
}

// The contact between the candidate's child shape (first) and the cast
// shape at the moment of impact: its first point and its normal, turned to
// point from the hit collider towards the caster.
bool ShapeCastQuery2D::ComputeHit(const Candidate& candidate, RaycastHit2D& hit) const
{
    const b2Shape& cast = GetShape();
    const b2Shape* other = candidate.fixture->GetShape();
    const b2Transform& xfA = candidate.bodyTransform;
    const b2Transform& xfB = candidate.castTransform;
    // Box2D has no contact function for a whole chain, so the child that was hit is copied out as
    // an edge. The edge is declared out here because shapeA may point to it until the end of the
    // method.
    b2EdgeShape edge;
    const b2Shape* shapeA = other;
    if (other->GetType() == b2Shape::e_chain)
    {
        static_cast<const b2ChainShape*>(other)->GetChildEdge(&edge, candidate.child);
        shapeA = &edge;
    }
    b2Manifold manifold;
    manifold.pointCount = 0;
    bool flipped = false;
    // A cast shape that isn't a circle is treated as a b2PolygonShape in the branches below. A new
    // kind of cast shape would need branches of its own.
    const bool castIsCircle = cast.GetType() == b2Shape::e_circle;
    switch (shapeA->GetType())
    {
    case b2Shape::e_circle:
        if (castIsCircle)
            b2CollideCircles(&manifold, static_cast<const b2CircleShape*>(shapeA), xfA,
                             static_cast<const b2CircleShape*>(&cast), xfB);
        else
        {
            // b2CollidePolygonAndCircle takes the polygon first, so a box cast against a circle
            // has to swap the roles. flipped records this for the transforms, radii and normal
            // below.
            b2CollidePolygonAndCircle(&manifold, static_cast<const b2PolygonShape*>(&cast), xfB,
                                      static_cast<const b2CircleShape*>(shapeA), xfA);
            flipped = true;
        }
        break;
    case b2Shape::e_polygon:
        if (castIsCircle)
            b2CollidePolygonAndCircle(&manifold, static_cast<const b2PolygonShape*>(shapeA), xfA,
                                      static_cast<const b2CircleShape*>(&cast), xfB);
        else
            b2CollidePolygons(&manifold, static_cast<const b2PolygonShape*>(shapeA), xfA,
                              static_cast<const b2PolygonShape*>(&cast), xfB);
        break;
    case b2Shape::e_edge:
        if (castIsCircle)
            b2CollideEdgeAndCircle(&manifold, static_cast<const b2EdgeShape*>(shapeA), xfA,
                                   static_cast<const b2CircleShape*>(&cast), xfB);
        else
            b2CollideEdgeAndPolygon(&manifold, static_cast<const b2EdgeShape*>(shapeA), xfA,
                                    static_cast<const b2PolygonShape*>(&cast), xfB);
        break;
    default:
        return false;
    }
    // Without a contact point there is neither a point nor a normal to report, so the candidate
    // yields no hit.
    if (manifold.pointCount < 1)
        return false;
    b2WorldManifold world;
    // Transforms and radii must go in the same order as in the collide call, because the manifold
    // stores its points in the local space of those two shapes.
    if (flipped)
        world.Initialize(&manifold, xfB, cast.m_radius, xfA, shapeA->m_radius);
    else
        world.Initialize(&manifold, xfA, shapeA->m_radius, xfB, cast.m_radius);
    // Box2D's normal runs from the first shape to the second. When a box moving right meets a
    // circle, the flipped manifold gives (1, 0), and the negation makes it (-1, 0), back towards
    // the box.
    const b2Vec2 normal = flipped ? -world.normal : world.normal;
    // The origin of the cast shape at impact, as opposed to the point where the surfaces meet.
    hit.centroid = Vector2f(xfB.p.x, xfB.p.y);
    hit.point = Vector2f(world.points[0].x, world.points[0].y);
    hit.normal = Vector2f(normal.x, normal.y);
    hit.distance = candidate.distance;
    hit.fraction = candidate.t;
    hit.collider = reinterpret_cast<Collider2D*>(candidate.fixture->GetUserData().pointer);
    return true;
}

CircleCastQuery2D::CircleCastQuery2D(float radius, uint32_t layerMask, const DepthRange2D& depth, const b2Vec2& start,
                                     const b2Vec2& end, dynamic_array<RaycastHit2D>& hits)
    : ShapeCastQuery2D(layerMask, depth, start, end, 0.0f, hits)
{
    // The shape is centred on its own origin because the sweep supplies the world position; a
    // centre set here would be added on top. The angle passed to the base is 0, since turning a
    // circle changes nothing.
    m_Shape.m_p.SetZero();
    m_Shape.m_radius = radius;
}

BoxCastQuery2D::BoxCastQuery2D(const b2Vec2& size, float angle, uint32_t layerMask, const DepthRange2D& depth,
                               const b2Vec2& start, const b2Vec2& end, dynamic_array<RaycastHit2D>& hits)
    : ShapeCastQuery2D(layerMask, depth, start, end, angle, hits)
{
    // SetAsBox takes half extents, so a size of (4, 2) is passed as 2 and 1.
    m_Shape.SetAsBox(size.x * 0.5f, size.y * 0.5f);
    m_Shape.m_radius = b2_polygonRadius;
}

// Overlaps ------------------------------------------------------------------------------

bool OverlapPointQuery2D::ReportFixture(b2Fixture* fixture)
{
    // Skipping colliders already listed keeps the result free of duplicates and saves the exact
    // test for their other fixtures.
    Collider2D* collider = FilterQueryFixture2D(fixture, m_LayerMask, m_Depth);
    if (collider == nullptr || Contains(m_Out, collider))
        return true;
    // The box query compares bounding boxes only, so the point may still lie outside the shape
    // itself.
    if (fixture->TestPoint(m_Point))
        m_Out.push_back(collider);
    return true;
}

int OverlapPointQuery2D::Run(b2World& world)
{
    // A NaN or infinite point never reaches Box2D; the list is returned as it came.
    if (!IsFinite(m_Point))
        return int(m_Out.size());
    b2AABB box;
    box.lowerBound = box.upperBound = m_Point;
    world.QueryAABB(this, box);
    SortByDepth(m_Out);
    return int(m_Out.size());
}

bool OverlapShapeQuery2D::ReportFixture(b2Fixture* fixture)
{
    Collider2D* collider = FilterQueryFixture2D(fixture, m_LayerMask, m_Depth);
    if (collider == nullptr || Contains(m_Out, collider))
        return true;
    const b2Shape* other = fixture->GetShape();
    // The query shape already has its vertices or centre in world coordinates, so it needs no
    // transform. The fixture's shape is local to its body and does.
    b2Transform identity;
    identity.SetIdentity();
    // One overlapping child is enough, and leaving the loop keeps a chain from adding its collider
    // twice.
    for (int i = 0; i < other->GetChildCount(); ++i)
        if (ShapesOverlap(*m_Shape, 0, identity, *other, i, fixture->GetBody()->GetTransform()))
        {
            m_Out.push_back(collider);
            break;
        }
    return true;
}

int OverlapShapeQuery2D::Run(b2World& world, const b2Shape& shape)
{
    // Only the address is kept, for ReportFixture to use, so the shape must outlive the box query.
    // The circle and area queries each have a shape member of the same name, distinct from this
    // pointer.
    m_Shape = &shape;
    b2Transform identity;
    identity.SetIdentity();
    b2AABB box;
    shape.ComputeAABB(&box, identity, 0);
    if (box.IsValid())
        world.QueryAABB(this, box);
    SortByDepth(m_Out);
    return int(m_Out.size());
}

OverlapCircleQuery2D::OverlapCircleQuery2D(const b2Vec2& centre, float radius, uint32_t layerMask,
                                           const DepthRange2D& depth, dynamic_array<Collider2D*>& out)
    : OverlapShapeQuery2D(layerMask, depth, out)
{
    m_Shape.m_p = centre;
    m_Shape.m_radius = radius;
}

// The corners may be any two opposite ones: b2Min and b2Max work per component, so (3, 1) and (0,
// 5) give a minimum of (0, 1) and a maximum of (3, 5).
OverlapAreaQuery2D::OverlapAreaQuery2D(const b2Vec2& a, const b2Vec2& b, uint32_t layerMask, const DepthRange2D& depth,
                                       dynamic_array<Collider2D*>& out)
    : OverlapShapeQuery2D(layerMask, depth, out), m_Min(b2Min(a, b)), m_Max(b2Max(a, b))
{
    // Set by hand: Box2D's hull would replace a flat area by a unit box.
    m_Shape.m_count = 4;
    // The vertices run counter-clockwise from the lower left, as Box2D expects, and normal i
    // belongs to the edge from vertex i to the next. Normal 0 is therefore that of the bottom
    // edge, pointing down.
    m_Shape.m_vertices[0].Set(m_Min.x, m_Min.y);
    m_Shape.m_vertices[1].Set(m_Max.x, m_Min.y);
    m_Shape.m_vertices[2].Set(m_Max.x, m_Max.y);
    m_Shape.m_vertices[3].Set(m_Min.x, m_Max.y);
    m_Shape.m_normals[0].Set(0.0f, -1.0f);
    m_Shape.m_normals[1].Set(1.0f, 0.0f);
    m_Shape.m_normals[2].Set(0.0f, 1.0f);
    m_Shape.m_normals[3].Set(-1.0f, 0.0f);
    m_Shape.m_centroid = 0.5f * (m_Min + m_Max);
    m_Shape.m_radius = b2_polygonRadius;
}

int OverlapAreaQuery2D::Run(b2World& world)
{
    b2AABB box;
    box.lowerBound = m_Min;
    box.upperBound = m_Max;
    // Stops NaN and infinite corners. A flat or single-point area passes, because equal bounds are
    // valid.
    if (!box.IsValid())
        return 0;
    return OverlapShapeQuery2D::Run(world, m_Shape);
}

// The manager's queries -----------------------------------------------------------------

int PhysicsManager2D::LinecastAll(const Vector2f& start, const Vector2f& end, uint32_t layerMask, float minDepth,
                                  float maxDepth, bool alwaysTestStart, dynamic_array<RaycastHit2D>& hits)
{
    b2World* world = GetBox2DWorld();
    const b2Vec2 a(start.x, start.y), b(end.x, end.y);
    // These early returns and the query itself leave earlier contents of hits in place; this
    // method doesn't clear the list.
    if (world == nullptr || !IsFinite(a) || !IsFinite(b))
        return 0;
    return RaycastQuery2D(layerMask, DepthRange2D(minDepth, maxDepth), a, b, hits).Run(*world, alwaysTestStart);
}

int PhysicsManager2D::Linecast(const Vector2f& start, const Vector2f& end, uint32_t layerMask, float minDepth,
                               float maxDepth, bool alwaysTestStart, RaycastHit2D* results, int capacity)
{
    if (capacity <= 0 || results == nullptr)
        return 0;
    dynamic_array<RaycastHit2D> hits(kMemTempAlloc);
    b2World* world = GetBox2DWorld();
    const b2Vec2 a(start.x, start.y), b(end.x, end.y);
    if (world == nullptr || !IsFinite(a) || !IsFinite(b))
        return 0;
    RaycastQuery2D query(layerMask, DepthRange2D(minDepth, maxDepth), a, b, hits);
    // With room for one result, farther hits are of no use, so the ray may be clipped at each hit
    // to save work.
    query.SetNearestOnly(capacity == 1);
    query.Run(*world, alwaysTestStart);
    return CopyHits(hits, results, capacity);
}

int PhysicsManager2D::RaycastAll(const Vector2f& origin, const Vector2f& direction, float distance, uint32_t layerMask,
                                 float minDepth, float maxDepth, bool alwaysTestStart,
                                 dynamic_array<RaycastHit2D>& hits)
{
    return CastRay(origin, direction, distance, layerMask, minDepth, maxDepth, alwaysTestStart, false, hits);
}

// Shared body of Raycast and RaycastAll: turns origin, direction and distance into a segment. Like
// LinecastAll it appends to hits, and it returns the size of the whole list.
int PhysicsManager2D::CastRay(const Vector2f& origin, const Vector2f& direction, float distance, uint32_t layerMask,
                              float minDepth, float maxDepth, bool alwaysTestStart, bool nearestOnly,
                              dynamic_array<RaycastHit2D>& hits)
{
    b2World* world = GetBox2DWorld();
    const b2Vec2 start(origin.x, origin.y);
    b2Vec2 d(direction.x, direction.y);
    // Only NaN is refused for the distance, since infinity is a legal request that PrepareCast
    // handles.
    if (world == nullptr || !IsFinite(start) || !IsFinite(d) || std::isnan(distance))
        return 0;
    bool infinite = false;
    PrepareCast(d, distance, infinite);
    b2Vec2 end = start + distance * d;
    // Catches huge finite distances too: 1e30 is finite, but its square overflows in Length().
    // Such a ray is cut to kInfiniteDistance in the same direction.
    if (!std::isfinite((end - start).Length()))
        end = start + kInfiniteDistance * d;
    RaycastQuery2D query(layerMask, DepthRange2D(minDepth, maxDepth), start, end, hits);
    query.SetNearestOnly(nearestOnly);
    query.Run(*world, alwaysTestStart);
    ScaleInfiniteFractions(hits, infinite);
    return int(hits.size());
}

int PhysicsManager2D::Raycast(const Vector2f& origin, const Vector2f& direction, float distance, uint32_t layerMask,
                              float minDepth, float maxDepth, bool alwaysTestStart, RaycastHit2D* results, int capacity)
{
    if (capacity <= 0 || results == nullptr)
        return 0;
    dynamic_array<RaycastHit2D> hits(kMemTempAlloc);
    CastRay(origin, direction, distance, layerMask, minDepth, maxDepth, alwaysTestStart, capacity == 1, hits);
    return CopyHits(hits, results, capacity);
}

int PhysicsManager2D::CircleCastAll(const Vector2f& origin, float radius, const Vector2f& direction, float distance,
                                    uint32_t layerMask, float minDepth, float maxDepth,
                                    dynamic_array<RaycastHit2D>& hits)
{
    // Cleared before the checks, so refused input gives an empty list and not the hits of an
    // earlier call.
    hits.clear();
    b2World* world = GetBox2DWorld();
    const b2Vec2 start(origin.x, origin.y);
    b2Vec2 d(direction.x, direction.y);
    // The negated comparison turns away a NaN radius along with tiny, zero and negative ones. A
    // zero direction is accepted and tests the start position alone.
    if (world == nullptr || !(radius > 0.0001f) || !std::isfinite(radius) || !IsFinite(start) || !IsFinite(d) ||
        std::isnan(distance))
        return 0;
    bool infinite = false;
    PrepareCast(d, distance, infinite);
    const b2Vec2 end = start + distance * d;
    // Unlike a ray, a shape cast whose end point overflows isn't shortened; it reports nothing.
    if (!IsFinite(end))
        return 0;
    CircleCastQuery2D(radius, layerMask, DepthRange2D(minDepth, maxDepth), start, end, hits).Run(*world);
    ScaleInfiniteFractions(hits, infinite);
    return int(hits.size());
}

int PhysicsManager2D::CircleCast(const Vector2f& origin, float radius, const Vector2f& direction, float distance,
                                 uint32_t layerMask, float minDepth, float maxDepth, RaycastHit2D* results,
                                 int capacity)
{
    if (capacity <= 0 || results == nullptr)
        return 0;
    dynamic_array<RaycastHit2D> hits(kMemTempAlloc);
    CircleCastAll(origin, radius, direction, distance, layerMask, minDepth, maxDepth, hits);
    return CopyHits(hits, results, capacity);
}

int PhysicsManager2D::BoxCastAll(const Vector2f& origin, const Vector2f& size, float angle, const Vector2f& direction,
                                 float distance, uint32_t layerMask, float minDepth, float maxDepth,
                                 dynamic_array<RaycastHit2D>& hits)
{
    hits.clear();
    b2World* world = GetBox2DWorld();
    const b2Vec2 start(origin.x, origin.y);
    b2Vec2 d(direction.x, direction.y);
    // Both sides must exceed the limit, and the negated tests also refuse NaN. The angle needs its
    // own check because it ends up in the shape's rotation.
    if (world == nullptr || !(size.x > 0.0001f) || !(size.y > 0.0001f) || !std::isfinite(size.x) ||
        !std::isfinite(size.y) || !std::isfinite(angle) || !IsFinite(start) || !IsFinite(d) || std::isnan(distance))
        return 0;
    bool infinite = false;
    PrepareCast(d, distance, infinite);
    const b2Vec2 end = start + distance * d;
    if (!IsFinite(end))
        return 0;
    // Scripts give the angle in degrees and Box2D wants radians: 90 becomes about 1.5708.
    BoxCastQuery2D(b2Vec2(size.x, size.y), angle * 0.017453292f, layerMask, DepthRange2D(minDepth, maxDepth), start,
                   end, hits)
        .Run(*world);
    ScaleInfiniteFractions(hits, infinite);
    return int(hits.size());
}

int PhysicsManager2D::BoxCast(const Vector2f& origin, const Vector2f& size, float angle, const Vector2f& direction,
                              float distance, uint32_t layerMask, float minDepth, float maxDepth, RaycastHit2D* results,
                              int capacity)
{
    if (capacity <= 0 || results == nullptr)
        return 0;
    dynamic_array<RaycastHit2D> hits(kMemTempAlloc);
    BoxCastAll(origin, size, angle, direction, distance, layerMask, minDepth, maxDepth, hits);
    return CopyHits(hits, results, capacity);
}

int PhysicsManager2D::OverlapPointAll(const Vector2f& point, uint32_t layerMask, float minDepth, float maxDepth,
                                      dynamic_array<Collider2D*>& colliders)
{
    colliders.clear();
    b2World* world = GetBox2DWorld();
    if (world == nullptr)
        return 0;
    return OverlapPointQuery2D(b2Vec2(point.x, point.y), layerMask, DepthRange2D(minDepth, maxDepth), colliders)
        .Run(*world);
}

// Of several colliders at the point, returns the one with the lowest z, or null if there are none.
Collider2D* PhysicsManager2D::OverlapPoint(const Vector2f& point, uint32_t layerMask, float minDepth, float maxDepth)
{
    dynamic_array<Collider2D*> colliders(kMemTempAlloc);
    return OverlapPointAll(point, layerMask, minDepth, maxDepth, colliders) > 0 ? colliders[0] : nullptr;
}

int PhysicsManager2D::OverlapCircleAll(const Vector2f& centre, float radius, uint32_t layerMask, float minDepth,
                                       float maxDepth, dynamic_array<Collider2D*>& colliders)
{
    colliders.clear();
    b2World* world = GetBox2DWorld();
    if (world == nullptr || !std::isfinite(radius) || !IsFinite(b2Vec2(centre.x, centre.y)))
        return 0;
    // A tiny, zero or negative radius is treated as a point, so Box2D gets no circle with a
    // negative radius.
    if (radius < 0.00001f)
        return OverlapPointAll(centre, layerMask, minDepth, maxDepth, colliders);
    return OverlapCircleQuery2D(b2Vec2(centre.x, centre.y), radius, layerMask, DepthRange2D(minDepth, maxDepth),
                                colliders)
        .Run(*world);
}

Collider2D* PhysicsManager2D::OverlapCircle(const Vector2f& centre, float radius, uint32_t layerMask, float minDepth,
                                            float maxDepth)
{
    dynamic_array<Collider2D*> colliders(kMemTempAlloc);
    return OverlapCircleAll(centre, radius, layerMask, minDepth, maxDepth, colliders) > 0 ? colliders[0] : nullptr;
}

int PhysicsManager2D::OverlapAreaAll(const Vector2f& a, const Vector2f& b, uint32_t layerMask, float minDepth,
                                     float maxDepth, dynamic_array<Collider2D*>& colliders)
{
    colliders.clear();
    b2World* world = GetBox2DWorld();
    // The corners aren't checked here, because OverlapAreaQuery2D::Run refuses invalid ones.
    if (world == nullptr)
        return 0;
    return OverlapAreaQuery2D(b2Vec2(a.x, a.y), b2Vec2(b.x, b.y), layerMask, DepthRange2D(minDepth, maxDepth),
                              colliders)
        .Run(*world);
}

Collider2D* PhysicsManager2D::OverlapArea(const Vector2f& a, const Vector2f& b, uint32_t layerMask, float minDepth,
                                          float maxDepth)
{
    dynamic_array<Collider2D*> colliders(kMemTempAlloc);
    return OverlapAreaAll(a, b, layerMask, minDepth, maxDepth, colliders) > 0 ? colliders[0] : nullptr;
}

// Treats each collider as a flat figure lying at its own z. The ray is first flattened onto the XY
// plane to find candidates; the true crossing with each collider's plane is then computed and
// tested.
int PhysicsManager2D::GetRayIntersectionAll(const Vector3f& origin, const Vector3f& direction, float distance,
                                            uint32_t layerMask, dynamic_array<RaycastHit2D>& hits)
{
    hits.clear();
    b2World* world = GetBox2DWorld();
    if (world == nullptr || !std::isfinite(origin.x) || !std::isfinite(origin.y) || !std::isfinite(origin.z) ||
        std::isnan(distance))
        return 0;
    Vector3f d = direction;
    const float length = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
    if (!std::isfinite(length))
        return 0;
    d = length > 0.0f ? Vector3f(d.x / length, d.y / length, d.z / length) : Vector3f(0.0f, 0.0f, 0.0f);
    // Turns the ray parameter into a fraction: with a distance of 20, a crossing at t = 5 gives
    // 0.25. For an infinite distance it stays 1. A distance of 0 makes no use of it, because the
    // depth check below returns first.
    float scale = 1.0f;
    if (distance == std::numeric_limits<float>::infinity())
        distance = kInfiniteDistance;
    else
        scale = 1.0f / distance;
    const float endZ = origin.z + d.z * distance;
    // A ray that keeps its depth crosses no collider plane. The negated test also catches a NaN
    // end depth.
    if (!(std::fabs(origin.z - endZ) > 0.000001f))
        return 0;
    dynamic_array<RaycastHit2D> flat(kMemTempAlloc);
    const b2Vec2 start(origin.x, origin.y);
    const b2Vec2 end(origin.x + d.x * distance, origin.y + d.y * distance);
    if (!IsFinite(end))
        return 0;
    // The start test is forced on because a ray along z flattens to a single point, and then only
    // that test can find anything. The depth range leaves out colliders beyond either end of the
    // ray.
    RaycastQuery2D(layerMask, DepthRange2D(origin.z, endZ), start, end, flat).Run(*world, true);
    const bool ascending = endZ > origin.z;
    // Replaces the order along the flat ray with the order in which the 3D ray meets the planes:
    // rising z if it climbs, falling z otherwise.
    std::sort(flat.begin(), flat.end(),
              [ascending](const RaycastHit2D& a, const RaycastHit2D& b)
              {
                  const float za = ColliderDepth2D(a.collider), zb = ColliderDepth2D(b.collider);
                  return ascending ? za < zb : za > zb;
              });
    for (RaycastHit2D hit : flat)
    {
        // A long ray can pass the depth check with a tiny slope: 1e-8 over 100000 units still
        // moves 0.001. This check keeps such a slope out of the division.
        if (!(std::fabs(d.z) > 0.000001f))
            continue;
        // From z = -10 with d.z = 1, a collider at z = 0 gives t = 10. A plane at or behind the
        // origin gives t of 0 or less and is skipped.
        const float t = (ColliderDepth2D(hit.collider) - origin.z) / d.z;
        if (!(t > 0.0f))
            continue;
        const Vector2f point(origin.x + d.x * t, origin.y + d.y * t);
        // The flat ray may cross the collider elsewhere, so the actual crossing point has to be
        // tested against it.
        if (!hit.collider->OverlapPoint(point))
            continue;
        hit.point = point;
        hit.distance = hit.fraction = t * scale;
        hits.push_back(hit);
    }
    return int(hits.size());
}

int PhysicsManager2D::GetRayIntersection(const Vector3f& origin, const Vector3f& direction, float distance,
                                         uint32_t layerMask, RaycastHit2D* results, int capacity)
{
    if (capacity <= 0 || results == nullptr)
        return 0;
    dynamic_array<RaycastHit2D> hits(kMemTempAlloc);
    GetRayIntersectionAll(origin, direction, distance, layerMask, hits);
    return CopyHits(hits, results, capacity);
}

// hit is written only when the result is true; otherwise it keeps the caller's value.
bool PhysicsManager2D::IntersectRay(const Ray& ray, float distance, uint32_t layerMask, RaycastHit2D& hit)
{
    return GetRayIntersection(ray.m_Origin, ray.m_Direction, distance, layerMask, &hit, 1) == 1;
}

// Prefers the game object of the attached body, so a hit on one of several colliders of a body
// leads to the object that carries the body.
Quelt::GameObject* PhysicsManager2D::GetHitGameObject(const RaycastHit2D& hit)
{
    if (hit.collider == nullptr)
        return nullptr;
    Rigidbody2D* body = hit.collider->GetAttachedRigidbody(false);
    return body != nullptr ? body->GetGameObjectPtr() : hit.collider->GetGameObjectPtr();
}

int PhysicsManager2D::RaycastBatch(const BatchedRaycast2D* segments, int count, CollisionSegmentHit* hits,
                                   uint32_t layerMask, int limit)
{
    // At most limit hits (not limit + 1), none for a limit of 0 or below.
    if (segments == nullptr || hits == nullptr || count <= 0 || limit <= 0)
        return 0;
    // Held for the whole batch. std::mutex can't be locked twice by one thread, so nothing called
    // from the loop may take it again.
    std::lock_guard<std::mutex> lock(m_QueryMutex);
    const float inf = std::numeric_limits<float>::infinity();
    int written = 0;
    // Segments without a hit write nothing, so the output has no gaps and can be shorter than the
    // input. The copied index tells which segment a hit belongs to.
    for (int i = 0; i < count && written < limit; ++i)
    {
        const BatchedRaycast2D& segment = segments[i];
        const Vector2f direction(segment.end.x - segment.start.x, segment.end.y - segment.start.y);
        const float distance = std::sqrt(direction.x * direction.x + direction.y * direction.y);
        RaycastHit2D hit;
        // The capacity of 1 gives the first impact along the segment. A zero-length segment tests
        // its start only, and a radius that CircleCastAll refuses counts as no hit.
        if (CircleCast(Vector2f(segment.start.x, segment.start.y), segment.radius, direction, distance, layerMask, -inf,
                       inf, &hit, 1) != 1)
            continue;
        const float r = b2_polygonRadius;
        CollisionSegmentHit& out = hits[written++];
        out.index = segment.index;
        // Gives the circle's centre at impact, moved b2_polygonRadius along the normal away from
        // the surface, and not the contact point. The cast is flat, so z comes from the segment's
        // end.
        out.point = Vector3f(hit.centroid.x + r * hit.normal.x, hit.centroid.y + r * hit.normal.y, segment.end.z);
        out.normal = Vector3f(hit.normal.x, hit.normal.y, 0.0f);
        out.colliderInstanceID = hit.collider->GetInstanceID();
        Rigidbody2D* body = hit.collider->GetAttachedRigidbody(false);
        // A collider without a body reports its own ID in both fields.
        out.rigidbodyOrColliderInstanceID = body != nullptr ? body->GetInstanceID() : out.colliderInstanceID;
    }
    return written;
}
