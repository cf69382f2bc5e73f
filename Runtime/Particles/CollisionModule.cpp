/*
 * Runs one collision step for particles that have already moved by dt. The step first fills one
 * candidate plane per particle, from the gathered planes, fresh casts or the voxel cache. A second
 * pass then works out the contact, reflects the particle and removes those that die. Splitting the
 * passes lets casts go out as one batch and lets removal reorder particles without disturbing the
 * search. Planes must be gathered, and for a local system moved to its space, before the step. The
 * cast window and ray budget live in the system state and carry over between steps.
 */
#include "Runtime/Particles/CollisionModule.h"

#include "Runtime/Core/Math/Quaternionf.h"
#include "Runtime/Objects/IRaycast.h"
#include "Runtime/Objects/ModuleInterfaces.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Particles/EmissionModule.h"
#include "Runtime/Particles/ParticleArrays.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace
{
const float kNoCandidate = 3.4028235e38f;

// A NaN fails the first comparison and comes back as lo, so the result lies within the range even
// then.
float ClampScalar(float v, float lo, float hi)
{
    return v >= lo ? (v <= hi ? v : hi) : lo;
}

void ClampCurveScalar(MinMaxCurve& c, float lo, float hi)
{
    const float v = ClampScalar(c.scalar, lo, hi);
    if (v != c.scalar)
        c.SetScalar(v);
}

} // namespace

// The candidate plane of one particle: points x with Dot(normal, x) + distance = 0, in the space
// the particles are simulated in.
struct CollisionModule::Record
{
    Vector3f normal;
    float distance;
    int32_t flags; // bit 0: exact cast of this step; bits 1..31: collider ID
    int32_t otherID;

    // The records array is allocated uninitialized, so a finder must call this for every particle
    // it covers. emptyFlags also sets bit 0, which survives a later hit and tells
    // ResolveCollisions how strictly to test it.
    void Empty(int32_t emptyFlags)
    {
        normal = Vector3f(0.0f, 0.0f, 0.0f);
        distance = kNoCandidate;
        flags = emptyFlags;
        otherID = -1;
    }
    // Compares with the exact value Empty stored, so distance must not pass through arithmetic
    // before this test.
    bool HasCandidate() const { return distance != kNoCandidate; }
};

// Tells Update whether a finder ran and left something to resolve. When all three stay 0 the
// records may be unwritten and must not be read.
struct CollisionModule::Counters
{
    size_t cast = 0;
    size_t cached = 0;
    size_t planes = 0;
};

CollisionModule::CollisionModule()
    : ParticleModule(false), type(kTypePlanes), collisionMode(kMode3D), minKillSpeed(0.0f), radiusScale(1.0f),
      collidesWith(0xFFFFFFFFu), maxCollisionShapes(256), quality(0), voxelSize(0.5f), collisionMessages(false),
      collidesWithDynamic(true), interiorCollisions(true), generator(0)
{
    // With these values a collision is a pure mirror reflection: no damping, full bounce, no age
    // added.
    m_Dampen.SetScalar(0.0f);
    m_Bounce.SetScalar(1.0f);
    m_EnergyLossOnCollision.SetScalar(0.0f);
}

void CollisionModule::CheckConsistency()
{
    ClampCurveScalar(m_Dampen, 0.0f, 1.0f);
    // A bounce above 1 is allowed and returns the particle with more normal speed than it arrived
    // with.
    ClampCurveScalar(m_Bounce, 0.0f, 2.0f);
    ClampCurveScalar(m_EnergyLossOnCollision, 0.0f, 1.0f);
    radiusScale = ClampScalar(radiusScale, 0.01f, std::numeric_limits<float>::max());
}

void CollisionModule::ResetSeed(const ParticleMainSettings& settings)
{
    // A seed of 0 means automatic; any other value makes the sequence of random draws repeatable.
    generator.SetSeed(settings.randomSeed != 0 ? settings.randomSeed : NextAutomaticRandomSeed());
}

void CollisionModule::GatherPlanes(ParticleSystemState& state) const
{
    // Cleared before the type test, so planes of an earlier step do not linger after a switch to
    // world collisions.
    state.collisionPlanes.clear();
    if (type != kTypePlanes)
        return;
    for (const PPtr<Transform>& ref : planes)
    {
        Transform* t = ref;
        if (t == nullptr)
            continue;
        // The plane faces along the transform's rotated y axis. An unrotated transform at height 3
        // gives normal (0, 1, 0) and distance -3.
        const Vector3f n = RotateVectorByQuat(t->GetRotation(), Vector3f(0.0f, 1.0f, 0.0f));
        const float d = -Dot(n, t->GetPosition());
        const float l = Magnitude(n);
        // Written as a negated test so that a NaN length is skipped along with a zero one.
        if (!(l > 0.0f))
            continue;
        state.collisionPlanes.push_back(ParticleCollisionPlane{n / l, d / l});
    }
}

void CollisionModule::TransformPlanesToLocal(const ParticleMainSettings& settings, ParticleSystemState& state)
{
    if (!settings.moveWithTransform)
        return;
    for (ParticleCollisionPlane& p : state.collisionPlanes)
    {
        const Vector3f n = state.worldToLocal.MultiplyVector3(p.normal);
        // A point on the plane is carried over and the distance rebuilt from it, since a distance
        // alone does not transform. For a system scaled by 2, the world plane y = 1 gives the
        // point y = 0.5 and normal length 0.5; dividing by that length yields distance -0.5.
        const Vector3f x = state.worldToLocal.MultiplyPoint3(p.normal * -p.distance);
        const float d = -Dot(n, x);
        const float l = Magnitude(n);
        if (l > 0.0f)
            p = ParticleCollisionPlane{n / l, d / l};
    }
}

void CollisionModule::Update(const ParticleMainSettings& settings, ParticleSystemState& state,
                             ParticleArrays& particles, size_t first, float dt)
{
    const size_t count = particles.array_size();
    if (first >= count)
        return;
    particles.SetUsesCollisionEvents(collisionMessages);
    const uint64_t B = state.raycastBudget;
    const uint64_t W = state.castWindowStart;
    // The cast window starts where the last one ended, or again at first once that lies past the
    // last particle.
    const size_t S = W < count ? std::max<size_t>(first, size_t(W)) : first;

    dynamic_array<Record> records(kMemTempJobAlloc);
    records.resize_uninitialized(count);
    Counters counters;
    if (type == kTypePlanes)
        FindPlaneCollisions(state, particles, first, records.data(), counters);
    else if (type == kTypeWorld && ((collisionMode == kMode3D && GetRaycastInterface() != nullptr) ||
                                    (collisionMode == kMode2D && GetIPhysics2D() != nullptr)))
        FindWorldCollisions(settings, state, particles, first, S, B, dt, records.data(), counters);
    // With 8 particles and a budget of 3, windows start at 0, 3 and 6; the stored 9 then sends the
    // next one back to first.
    state.castWindowStart = uint64_t(S) + B;
    // High quality ignores the budget when casting, so the casts can exceed it; the remainder
    // stops at 0 instead of wrapping.
    state.raycastBudget = B > counters.cast ? B - counters.cast : 0;
    if (counters.cast != 0 || counters.cached != 0 || counters.planes != 0)
    {
        ResolveCollisions(settings, state, particles, first, dt, records.data());
        if (particles.GetUsesCollisionEvents())
            particles.collisionEvents.SortEvents();
    }
}

void CollisionModule::FindPlaneCollisions(const ParticleSystemState& state, const ParticleArrays& particles,
                                          size_t first, Record* records, Counters& counters) const
{
    const size_t count = particles.array_size();
    for (size_t i = first; i < count; ++i)
    {
        Record& r = records[i];
        r.Empty(0);
        const float radius = particles.size[i] * 0.5f * radiusScale;
        // The first plane touched wins, not the deepest, so the order of the planes matters. The
        // signed distance has no lower bound: a particle any depth behind a plane is a candidate
        // too.
        for (const ParticleCollisionPlane& p : state.collisionPlanes)
            if (Dot(p.normal, particles.position[i]) + p.distance <= radius)
            {
                r.normal = p.normal;
                r.distance = p.distance;
                r.flags = 0;
                r.otherID = 0;
                ++counters.planes;
                break;
            }
    }
}

// High quality casts each particle's own step. The cached qualities cast only the window [S, S +
// B), and the remaining particles ask the cache.
void CollisionModule::FindWorldCollisions(const ParticleMainSettings& settings, const ParticleSystemState& state,
                                          const ParticleArrays& particles, size_t first, size_t S, uint64_t B, float dt,
                                          Record* records, Counters& counters)
{
    const size_t count = particles.array_size();
    const bool cached = quality >= kQualityMedium;
    const size_t begin = cached ? S : first;
    const size_t end = cached ? size_t(std::min<uint64_t>(uint64_t(S) + B, count)) : count;
    const bool local = settings.moveWithTransform;
    const float castLength = std::max(voxelSize, 4.0f * voxelSize);
    // Bit 0 set marks the hit as exact for this step. It is clear for cached qualities, whose rays
    // reach past the step, so their hits must still prove a crossing.
    const int32_t emptyFlags = cached ? int32_t(~1u) : -1;

    dynamic_array<BatchedRaycast> rays(kMemTempJobAlloc);
    rays.reserve(end > begin ? end - begin : 0);
    for (size_t i = begin; i < end; ++i)
    {
        const Vector3f v = particles.velocity[i] + particles.animatedVelocity[i];
        Vector3f F = particles.position[i] - v * dt;
        Vector3f T = particles.position[i];
        if (cached)
        {
            const Vector3f delta = T - F;
            const float l = Magnitude(delta);
            const Vector3f dir = l > 0.0f ? delta / l : Vector3f(0.0f, 0.0f, 0.0f);
            // The ray is stretched to four voxels, 2 units for a voxel size of 0.5, to find planes
            // ahead of the particle. A particle at rest has no direction and gets a ray of zero
            // length.
            T = F + dir * castLength;
        }
        records[i].Empty(emptyFlags);
        // Casts run in world space, while the particles of a local system are stored in its own
        // space.
        if (local)
        {
            F = state.localToWorld.MultiplyPoint3(F);
            T = state.localToWorld.MultiplyPoint3(T);
        }
        const uint32_t q = uint32_t(i - begin);
        rays.push_back(BatchedRaycast{q, F, T, q});
    }
    counters.cast = rays.size();

    dynamic_array<CollisionSegmentHit> hits(kMemTempJobAlloc);
    hits.resize_uninitialized(rays.size());
    size_t hitCount = 0;
    if (!rays.empty())
    {
        if (collisionMode == kMode3D)
        {
            dynamic_array<BatchedRaycastHit> hits3D(kMemTempJobAlloc);
            hits3D.resize_uninitialized(rays.size());
            BatchedRaycastHit* out = hits3D.data();
            hitCount = std::min(GetRaycastInterface()->RaycastBatch(rays, out, collidesWith.m_Bits, collidesWithDynamic,
                                                                    maxCollisionShapes, 0, interiorCollisions),
                                rays.size());
            for (size_t h = 0; h < hitCount; ++h)
                hits[h] = CollisionSegmentHit{hits3D[h].rayIndex, hits3D[h].point, hits3D[h].normal,
                                              hits3D[h].colliderInstanceID, hits3D[h].bodyInstanceID};
        }
        else
        {
            dynamic_array<BatchedRaycast2D> segments(kMemTempJobAlloc);
            segments.reserve(rays.size());
            // Only the 2D casts carry the particle's radius; the 3D rays are plain segments.
            for (size_t q = 0; q < rays.size(); ++q)
                segments.push_back(BatchedRaycast2D{uint32_t(q), rays[q].start, rays[q].end,
                                                    particles.size[begin + q] * 0.5f * radiusScale});
            const int n = GetIPhysics2D()->RaycastBatch(segments.data(), int(segments.size()), hits.data(),
                                                        collidesWith.m_Bits, maxCollisionShapes);
            // Clamped at both ends, so a negative count reads as no hits and a large one stays
            // inside the buffer.
            hitCount = size_t(std::clamp<int>(n, 0, int(rays.size())));
        }
    }
    for (size_t h = 0; h < hitCount; ++h)
    {
        const CollisionSegmentHit& hit = hits[h];
        if (hit.index >= rays.size())
            continue;
        Vector3f point = hit.point, normal = hit.normal;
        if (local)
        {
            point = state.worldToLocal.MultiplyPoint3(point);
            normal = state.worldToLocal.MultiplyVector3(normal);
        }
        // Ray indices count from the window start, so begin maps them back to particles. Particles
        // without a hit keep their empty record.
        Record& r = records[begin + hit.index];
        r.normal = normal;
        r.distance = -Dot(point, normal);
        // The ID moves up one bit and the exact bit stays: collider 42 becomes 85 for an exact hit
        // and 84 for a cached quality. Shifting right by 1 later restores it.
        r.flags = int32_t(uint32_t(hit.colliderInstanceID) << 1) | (r.flags & 1);
        r.otherID = hit.rigidbodyOrColliderInstanceID;
        if (cached)
        {
            const BatchedRaycast& ray = rays[hit.index];
            CollisionPlaneCachePlane plane;
            plane.normal = r.normal;
            plane.distance = r.distance;
            cache.Store(ray.start, ray.end - ray.start, plane, uint32_t(hit.colliderInstanceID),
                        uint32_t(hit.rigidbodyOrColliderInstanceID), voxelSize);
        }
    }
    if (cached)
    {
        // Runs after the window's planes are stored, so the other particles can already use them
        // in this step. The two ranges are the particles before and after the window; together
        // with it they fill every record from first on.
        LookupCachedCollisions(settings, state, particles, first, std::min(begin, count), dt, records, counters);
        LookupCachedCollisions(settings, state, particles, std::max(end, first), count, dt, records, counters);
    }
}

void CollisionModule::LookupCachedCollisions(const ParticleMainSettings& settings, const ParticleSystemState& state,
                                             const ParticleArrays& particles, size_t begin, size_t end, float dt,
                                             Record* records, Counters& counters) const
{
    for (size_t i = begin; i < end; ++i)
    {
        Record& r = records[i];
        r.Empty(int32_t(~1u));
        // Counts misses as well, since any lookup means the records are written and may be
        // resolved.
        ++counters.cached;
        const Vector3f v = particles.velocity[i] + particles.animatedVelocity[i];
        Vector3f F = particles.position[i] - v * dt;
        Vector3f T = particles.position[i];
        // The lookup key must be in world space, like the segments passed to Store.
        if (settings.moveWithTransform)
        {
            F = state.localToWorld.MultiplyPoint3(F);
            T = state.localToWorld.MultiplyPoint3(T);
        }
        CollisionPlaneCachePlane plane;
        uint32_t collider = 0, other = 0;
        if (cache.Find(F, T - F, plane, collider, other, voxelSize))
        {
            r.normal = plane.normal;
            r.distance = plane.distance;
            r.flags = int32_t(collider << 1);
            r.otherID = int32_t(other);
        }
    }
}

void CollisionModule::ResolveCollisions(const ParticleMainSettings& settings, ParticleSystemState& state,
                                        ParticleArrays& particles, size_t first, float dt, Record* records)
{
    size_t n = particles.array_size();
    const float minKill2 = minKillSpeed * minKillSpeed;
    for (size_t i = first; i < n;)
    {
        const Record r = records[i];
        if (!r.HasCandidate())
        {
            ++i;
            continue;
        }
        const Vector3f v = particles.velocity[i] + particles.animatedVelocity[i];
        const Vector3f disp = v * dt;
        const Vector3f prev = particles.position[i] - disp;
        bool collides = false;
        Vector3f contact;
        if (type == kTypePlanes)
        {
            const float radius = particles.size[i] * 0.5f * radiusScale;
            const float dist = Dot(particles.position[i], r.normal) + r.distance;
            const float vn = Dot(v, r.normal);
            if (dist <= radius && vn != 0.0f)
            {
                collides = true;
                // Moves along the velocity to where the centre is one radius from the plane. With
                // dist 0.2, radius 0.5 and vn -2 the factor is -0.15, a step back in time. A
                // particle moving parallel to the plane has no such point and is left alone.
                contact = particles.position[i] + v * (-(dist - radius) / vn);
            }
        }
        else
        {
            const bool exact = (r.flags & 1) != 0;
            const float e = Dot(disp, r.normal);
            // Without the exact bit the particle must move against the normal and cross the plane
            // within this step.
            if (exact || e < 0.0f)
            {
                // The fraction of the step at the crossing: from height 0.3 with a normal
                // displacement of -0.4, t is 0.75.
                float t = -(Dot(prev, r.normal) + r.distance) / e;
                if (exact || (t >= 0.0f && t <= 1.0f))
                {
                    // An exact hit of a segment running along its plane
                    // has no crossing: the particle's own position.
                    if (!std::isfinite(t))
                        t = 1.0f;
                    collides = true;
                    // The small lift along the normal puts the contact just on the free side of
                    // the plane.
                    contact = prev + disp * t + r.normal * 0.00001f;
                }
            }
        }
        if (collides)
        {
            RespondToCollision(settings, state, particles, i, contact, r.normal, v, r.flags >> 1, r.otherID);
            const Vector3f after = particles.velocity[i] + particles.animatedVelocity[i];
            // Only particles that collided are tested. The speed comparison is strict, so a
            // minKillSpeed of 0 kills none by speed.
            if (particles.agePercent[i] > 100.0f || SqrMagnitude(after) < minKill2)
            {
                // The last record is copied down to match the last particle taking slot i. The
                // loop then continues without advancing, so the particle moved there is resolved
                // as well; this relies on KillParticle lowering n.
                records[i] = records[n - 1];
                KillParticle(settings, state, particles, i, n);
                continue;
            }
        }
        ++i;
    }
    particles.Resize(n);
}

void CollisionModule::RespondToCollision(const ParticleMainSettings& settings, ParticleSystemState& state,
                                         ParticleArrays& particles, size_t i, const Vector3f& c, const Vector3f& n,
                                         const Vector3f& v, int colliderID, int otherID)
{
    // Each collision takes three draws, in the order bounce, loss, dampen. Changing the order or
    // skipping a draw changes the outcome for a given seed.
    const float b = m_Bounce.Evaluate(0.0f, generator.GetFloat());
    const float l = m_EnergyLossOnCollision.Evaluate(0.0f, generator.GetFloat());
    const float m = m_Dampen.Evaluate(0.0f, generator.GetFloat());
    const Vector3f p = particles.position[i] - c;
    const Vector3f p1 = (p - n * (2.0f * Dot(n, p))) * (1.0f - m);
    particles.position[i] = c + p1 - n * (Dot(n, p1) * (1.0f - b));
    // Mirrors the velocity, damps all of it, then scales only the normal part by the bounce. With
    // normal (0, 1, 0), dampen 0.5 and bounce 0.5, (1, -1, 0) becomes (1, 1, 0), then (0.5, 0.5,
    // 0), then (0.5, 0.25, 0). The offset from the contact is treated the same way above.
    const Vector3f v1 = (v - n * (2.0f * Dot(n, v))) * (1.0f - m);
    const Vector3f v2 = v1 - n * (Dot(n, v1) * (1.0f - b));
    // v included the animated velocity, so it is taken out again; the sum of both is then the
    // reflected velocity.
    particles.velocity[i] = v2 - particles.animatedVelocity[i];
    // Emits after the bounce but before the energy loss, so the particle has its new position and
    // velocity and its old age.
    if (!state.collisionSubEmitters.empty())
        EmitFromEventSubEmitters(settings, state, particles, i, kParticleSubEmitterCollision,
                                 state.collisionSubEmitters);
    particles.agePercent[i] += l * 100.0f;
    // Plane records carry collider 0 and therefore add no event.
    if (particles.GetUsesCollisionEvents() && colliderID != 0)
    {
        // The event holds v, the velocity before the bounce, and is converted to world space for a
        // local system.
        ParticleCollisionEvent e{c, n, v, colliderID, otherID};
        if (settings.moveWithTransform)
        {
            e.intersection = state.localToWorld.MultiplyPoint3(c);
            e.normal = state.localToWorld.MultiplyVector3(n);
            e.velocity = state.localToWorld.MultiplyVector3(v);
        }
        particles.collisionEvents.AddEvent(e);
    }
}
