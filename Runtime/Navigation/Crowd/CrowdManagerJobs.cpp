// The crowd update's jobs: what each batch does to its run of agents in the
// phases the manager runs (path validity, neighbours, steering, velocity
// planning, integration and moving along the mesh), the wall cache the
// neighbour phase fills, and the job that plans the front of the move
// requests ahead of the slot. Worker threads; each agent is written by the
// batch that claimed it alone.

#include "Runtime/Navigation/Crowd/CrowdManagerJobs.h"

#include "Runtime/Navigation/Crowd/CrowdGrid.h"
#include "Runtime/Navigation/Crowd/HeightMeshQuery.h"
#include "Runtime/Navigation/Crowd/ObstacleGeometry.h"
#include "Runtime/Navigation/NavMeshGeometry.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <limits>

namespace
{
// Moves v towards target by at most step, landing exactly on it once it is within reach. From (0,
// 0, 0) to (3, 0, 4) with step 1 the distance is 5, s is 0.2 and v becomes (0.6, 0, 0.8).
void ApproachVector(float* v, const float* target, float step)
{
    const float d[3] = {target[0] - v[0], target[1] - v[1], target[2] - v[2]};
    const float len2 = d[0] * d[0] + d[1] * d[1] + d[2] * d[2];
    // Comparing squares avoids the root and also catches v already at target: len2 is then 0, so
    // the division below is not reached with a zero length.
    if (step * step >= len2)
    {
        NavVecCopy(v, target);
        return;
    }
    const float s = step / std::sqrt(len2);
    for (int i = 0; i < 3; ++i)
        v[i] += d[i] * s;
}

float Length3(const float* v)
{
    return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
}
} // namespace

// Tells Steering whether the corners MoveAgents stored can stand in for a new search. The corridor
// version and both mesh counters must equal the values stamped with the corners. The counters
// cover the whole mesh, so a change far from the agent also makes them out of date.
bool AgentCornersAreCurrent(const CrowdAgent& agent, const NavMesh& mesh)
{
    return agent.cornersKnown && agent.cornersCorridorVersion == agent.corridor.GetVersion() &&
           agent.cornersTileCounter == mesh.GetTileChangeCounter() &&
           agent.cornersOffMeshCounter == mesh.GetOffMeshChangeCounter();
}

// ---------------------------------------------------------------------------
// Wall cache.

void LocalWallCache::Reset()
{
    // A centre this far away fails the distance test in FindNeighbours, so the next pass that
    // wants walls refills the cache wherever the agent stands.
    centre[0] = centre[1] = centre[2] = FLT_MAX;
    count = 0;
}

// Keeps the segments sorted by rising distance, at most kMaxSegments of them. Update passes
// squared distances, so the stored distance is squared too. An entry equal to the last goes behind
// it; one equal to an earlier entry goes in front of it.
void LocalWallCache::AddSegment(float d, const float* start, const float* end)
{
    int at;
    if (count == 0)
        at = 0;
    else if (d >= segments[count - 1].distance)
    {
        // A full cache refuses a segment no nearer than its farthest one.
        if (count >= kMaxSegments)
            return;
        at = count;
    }
    else
    {
        at = 0;
        while (at < count && segments[at].distance < d)
            ++at;
        // The entries from at onwards move up one place, and a full cache loses its last. With 8
        // places filled and at 3, min(8, 7) - 3 = 4 entries move from 3..6 to 4..7. With 5 filled
        // and at 2, three move and nothing is lost.
        const int tail = std::min(count, kMaxSegments - 1) - at;
        if (tail > 0)
            std::memmove(&segments[at + 1], &segments[at], sizeof(Segment) * size_t(tail));
    }
    Segment& s = segments[at];
    NavVecCopy(s.start, start);
    NavVecCopy(s.end, end);
    s.distance = d;
    count = std::min(count + 1, kMaxSegments);
}

// Refills the cache around p from the polygons near poly. The centre is remembered so that
// FindNeighbours can tell how far the agent has moved since.
void LocalWallCache::Update(NavMeshPolyRef poly, const float* p, float range, NavMeshQuery* query,
                            const QueryFilter& filter)
{
    if (!poly)
    {
        // Without a polygon there is nowhere to search from. Resetting the centre, instead of
        // storing p, makes the next pass try again.
        Reset();
        return;
    }
    NavVecCopy(centre, p);
    count = 0;
    NavMeshPolyRef polys[16];
    int n = 0;
    query->FindLocalNeighbourhood(poly, p, range, filter, polys, nullptr, &n, 16);
    const NavMesh* mesh = query->GetAttachedNavMesh();
    for (int i = 0; i < n; ++i)
    {
        float segs[18 * 6];
        NavMeshPolyRef refs[18];
        int ns = 0;
        query->GetPolyWallSegments(polys[i], filter, segs, refs, &ns, 18);
        for (int k = 0; k < ns; ++k)
        {
            // A segment with a polygon behind it that the filter lets through is an opening, not a
            // wall. If the filter excludes that polygon, the segment counts as a wall for this
            // agent.
            if (refs[k] != 0 && (mesh->GetPolyFlags(refs[k]) & filter.areaMask) != 0)
                continue;
            float t;
            // The distance is squared, hence the comparison with range * range.
            const float d = DistancePointSegmentSqr2D(p, segs + 6 * k, segs + 6 * k + 3, t);
            if (d <= range * range)
                AddSegment(d, segs + 6 * k, segs + 6 * k + 3);
        }
    }
}

// ---------------------------------------------------------------------------
// The phases.

void CrowdManager::Context::CheckPathValidity(Context& ctx, unsigned batch, const Slice& slice)
{
    // Works in two passes: the first mends or drops broken corridors, the second decides which
    // agents need a new path, so it sees the corridors as the first left them. The query is picked
    // by batch because its scratch state must not be shared between threads running at once.
    CrowdManager& c = *ctx.crowd;
    NavMeshQuery* query = c.m_JobQueries[batch];
    for (int k = 0; k < slice.count; ++k)
    {
        const int i = slice.agents[k];
        CrowdAgent& a = c.m_Agents[i];
        // An agent on an off-mesh link is left out here, as in the neighbour, planning and
        // movement work below.
        if (c.m_Links[i].link)
            continue;
        NavMeshPolyRef poly = 0;
        float point[3];
        if (!RepairCorridor(query, c.m_QueryExtents, a, c.m_Filters[i], &poly, point))
        {
            // A failed repair can still have found a polygon to stand on. The corridor then
            // shrinks to that one; otherwise it becomes empty.
            if (poly)
                a.corridor.Reset(poly, point);
            else
                a.corridor.ResetToNone();
            // Raised whatever the agent's update flags are, while the second pass raises it just
            // for agents with kUpdateAutoRepath.
            a.flags |= kAgentNeedsRepath;
            // What was derived from the lost corridor goes with it. The idle state makes Steering
            // skip the corner search and give a zero desired velocity.
            a.walls.Reset();
            a.flags &= uint8_t(~kAgentPathPending);
            a.cornerCount = 0;
            a.neighbourCount = 0;
            a.targetPoly = 0;
            a.state = kAgentIdle;
            a.remainingDistance = -1.0f;
            NavVecSet(a.desiredVelocity, 0, 0, 0);
        }
    }
    for (int k = 0; k < slice.count; ++k)
    {
        const int i = slice.agents[k];
        CrowdAgent& a = c.m_Agents[i];
        if (c.m_Links[i].link || !(a.flags & kAgentHasTarget) || !(a.params.updateFlags & kUpdateAutoRepath))
            continue;
        if (!a.corridor.IsValid())
            a.flags |= kAgentNeedsRepath;
        else if (a.corridor.IsPartial() && a.corridor.IsStale() && a.cornerCount > 0 &&
                 (a.cornerFlags[0] & kStraightPathEnd) &&
                 NavVecDist2DSqr(a.position, a.corners) < a.params.radius * a.params.radius)
            a.flags |= kAgentNeedsRepath;
    }
}

// Collects up to eight neighbours for each agent, then refreshes its wall cache. Grid ids below
// m_ActiveAgentCount are places in the active list; the rest, less that count, are places in the
// active obstacle list. Steering and PlanVelocity decode the stored ids the same way.
void CrowdManager::Context::FindNeighbours(Context& ctx, unsigned batch, const Slice& slice)
{
    CrowdManager& c = *ctx.crowd;
    NavMeshQuery* query = c.m_JobQueries[batch];
    const float T = c.predictionTime;
    for (int k = 0; k < slice.count; ++k)
    {
        const int i = slice.agents[k];
        CrowdAgent& A = c.m_Agents[i];
        if (c.m_Links[i].link || !(A.params.updateFlags & kUpdateAvoidance))
        {
            A.neighbourCount = 0;
            continue;
        }
        // The farthest the agent can get within the prediction time, plus its radius. With T = 2,
        // a top speed of 2 and radius 0.3 the query box reaches 4.3 to each side.
        const float r = T * A.params.maxSpeed + A.params.radius;
        // The grid knows agents by their place in the active list, so the slice must point into
        // m_ActiveAgents for this subtraction to give the agent's own id.
        const int self = int(&slice.agents[k] - c.m_ActiveAgents);
        uint16_t ids[64];
        const int nids = c.m_Grid ? c.m_Grid->QueryItems(A.position[0] - r, A.position[2] - r, A.position[0] + r,
                                                         A.position[2] + r, ids, 64)
                                  : 0;
        const float dvLen = Length3(A.desiredVelocity);
        const bool heading = dvLen > 0.01f;
        const float hx = heading ? A.desiredVelocity[0] / dvLen : 0.0f;
        const float hz = heading ? A.desiredVelocity[2] / dvLen : 0.0f;
        // The eight nearest in time, ties in grid order: kept sorted as they
        // come, without a sort's buffer.
        CrowdNeighbour kept[8];
        int nkept = 0;
        for (int q = 0; q < nids; ++q)
        {
            const int id = ids[q];
            const float* pos;
            const float* vel;
            float radius, bottom, top;
            if (id < c.m_ActiveAgentCount)
            {
                if (id == self)
                    continue;
                const NearbyAgent& B = c.m_Nearby[id];
                // A larger number is more important: agents ranked below this one are ignored and
                // left to do the avoiding.
                if (B.priority < A.params.priority)
                    continue;
                pos = B.position;
                vel = B.velocity;
                radius = B.radius;
                bottom = B.position[1];
                top = bottom + B.height;
            }
            else
            {
                const CrowdObstacle& O = c.m_Obstacles[c.m_ActiveObstacles[id - c.m_ActiveAgentCount]];
                pos = O.position;
                vel = O.velocity;
                // The half diagonal of the footprint, so the circle encloses the box: extents of 3
                // and 4 give 5.
                radius = std::sqrt(O.extents[0] * O.extents[0] + O.extents[2] * O.extents[2]);
                bottom = O.position[1] - O.extents[1];
                top = O.position[1] + O.extents[1];
            }
            const float dx = pos[0] - A.position[0], dz = pos[2] - A.position[2];
            // Drops what lies wholly behind the direction of travel. With two radii of 0.3,
            // something 1 behind gives -1 < -0.6 and is skipped, while one 0.5 behind is kept.
            if (heading && dx * hx + dz * hz < -(radius + A.params.radius))
                continue;
            // The height ranges must overlap. An agent's range starts at its position, an
            // obstacle's is centred on it.
            if (bottom > A.position[1] + A.params.height || A.position[1] > top)
                continue;
            // The earliest possible contact, as if both headed straight for each other. At a
            // distance of 4, with radii of 0.3 and speeds of 2, it is 3.4 / 4 = 0.85. Overlapping
            // pairs come out negative and so sort to the front.
            const float time =
                (std::sqrt(dx * dx + dz * dz) - radius - A.params.radius) / (Length3(vel) + A.params.maxSpeed);
            if (time > T)
                continue;
            // The strict comparison puts an equal time behind those already kept, which gives the
            // grid order for ties. If at stays 8, the list is full of earlier ones.
            int at = nkept;
            while (at > 0 && time < kept[at - 1].time)
                --at;
            if (at >= 8)
                continue;
            // Makes room at the insertion point. A full list starts at place 7, overwriting the
            // latest neighbour.
            for (int m = std::min(nkept, 7); m > at; --m)
                kept[m] = kept[m - 1];
            kept[at] = {id, time};
            nkept = std::min(nkept + 1, 8);
        }
        A.neighbourCount = nkept;
        std::copy(kept, kept + nkept, A.neighbours);
    }
    for (int k = 0; k < slice.count; ++k)
    {
        const int i = slice.agents[k];
        CrowdAgent& A = c.m_Agents[i];
        if (c.m_Links[i].link || !(A.params.updateFlags & kUpdateAvoidance))
            continue;
        // In a single polygon, or with the end or a link as the next corner, the cache is emptied,
        // so PlanVelocity gets no wall segments. The reset also forces a refill as soon as this no
        // longer holds.
        if (A.corridor.GetFirstPoly() == A.corridor.GetLastPoly() ||
            (A.cornerCount > 0 && (A.cornerFlags[0] & (kStraightPathEnd | kStraightPathOffMeshConnection))))
        {
            A.walls.Reset();
            continue;
        }
        const float range = Length3(A.velocity) * T + A.params.radius;
        // The walls are kept until the agent has moved a quarter of the range from where they were
        // gathered. At speed 2 with T = 2 and radius 0.3, range is 4.3 and the refill comes after
        // 1.075.
        if (NavVecDist2DSqr(A.position, A.walls.centre) < (range / 4) * (range / 4))
            continue;
        A.walls.Update(A.corridor.GetFirstPoly(), A.position, range, query, c.m_Filters[i]);
    }
}

// Settles the corners and corridor first, then turns the way to the first corner into a desired
// velocity with braking and separation. Positions and velocities of other agents come from the
// snapshot, since this phase may move an agent onto its target while other batches are running.
void CrowdManager::Context::Steering(Context& ctx, unsigned batch, const Slice& slice)
{
    CrowdManager& c = *ctx.crowd;
    NavMeshQuery* query = c.m_JobQueries[batch];
    const float dt = ctx.dt;
    // UpdateCorners.
    for (int k = 0; k < slice.count; ++k)
    {
        const int i = slice.agents[k];
        CrowdAgent& a = c.m_Agents[i];
        if (a.state != kAgentWalking)
            continue;
        const NavMeshStatus status =
            AgentCornersAreCurrent(a, *c.m_Mesh)
                ? a.cornersStatus
                : a.corridor.FindCorners(a.corners, a.cornerFlags, a.cornerPolys, &a.cornerCount, 4, query);
        // The stored corners are used up here: the shortcuts below can change the corridor, so
        // they count as unknown until MoveAgents finds new ones.
        a.cornersKnown = 0;
        a.remainingDistance = PathLengthThroughCorners(a.position, a.cornerCount, a.cornerFlags, a.corners, a.corridor);
        const QueryFilter& filter = c.m_Filters[i];
        if (a.cornerCount == 0)
            continue;
        if (a.cornerCount == 1)
        {
            // A lone corner from a partial search does not show the way on. The corridor is marked
            // invalid, which CheckPathValidity turns into a new path request for agents that
            // repath automatically.
            if (NavMeshStatusDetail(status, kNavMeshPartialResult))
                a.corridor.SetValid(false);
            else if (NavVecDist2DSqr(a.corners, a.corridor.GetPosition()) >= 1e-4f)
                a.corridor.OptimizePathVisibility(a.corners, query, filter);
            continue;
        }
        // A second corner within 0.01 of the corridor position leaves nothing to shorten; the
        // limit is squared.
        if (NavVecDist2DSqr(a.corners + 3, a.corridor.GetPosition()) < 1e-4f)
            continue;
        // The ray to the second corner is the one the shortcut would cast:
        // its polygons are kept for it.
        NavMeshRaycastResult toSecond;
        NavMeshPolyRef rayPolys[32];
        int rayCount = 0;
        const NavMeshStatus rayStatus = query->Raycast(a.corridor.GetFirstPoly(), a.corridor.GetPosition(),
                                                       a.corners + 3, filter, &toSecond, rayPolys, &rayCount, 32);
        const float c1 = toSecond.cost;
        if (c1 < 1.0f)
            continue;
        NavMeshRaycastResult hit;
        int n = 0;
        // The two legs are cast for their cost alone, so they ask for no polygons. The shortcut is
        // taken if going straight to the second corner costs less than going by the first, say 5
        // against 3 + 4. Comparing costs, not lengths, keeps the path from cutting through an
        // expensive area.
        query->Raycast(a.corridor.GetFirstPoly(), a.corridor.GetPosition(), a.corners, filter, &hit, nullptr, &n, 0);
        const float c0 = hit.cost;
        query->Raycast(a.cornerPolys[0], a.corners, a.corners + 3, filter, &hit, nullptr, &n, 0);
        const float c01 = hit.cost;
        if (c1 < c0 + c01 && !NavMeshStatusFailed(rayStatus))
            a.corridor.ApplyVisibilityShortcut(toSecond, rayPolys, rayCount);
    }
    // CalculateSteering: other agents are read from the phase-start snapshot.
    const float* snap = c.m_Snapshot;
    for (int k = 0; k < slice.count; ++k)
    {
        const int i = slice.agents[k];
        CrowdAgent& a = c.m_Agents[i];
        // Braking is decided afresh in each update, and Integrate reads the flag later.
        a.flags &= uint8_t(~kAgentBraking);
        if (a.state != kAgentWalking)
        {
            a.desiredSpeed = 0.0f;
            NavVecSet(a.desiredVelocity, 0, 0, 0);
            continue;
        }
        float d[3] = {0, 0, 0};
        if (a.cornerCount > 0)
            crowd::HorizontalDirection(d, a.position, a.corners);
        else if (a.corridor.GetPathCount() > 0)
            crowd::HorizontalDirection(d, a.position, a.corridor.GetTarget());
        a.desiredSpeed = (a.flags & kAgentStopped) ? 0.0f : a.params.maxSpeed;
        if (a.params.stoppingDistance > a.remainingDistance && (a.cornerCount > 0 || a.corridor.GetPathCount() > 1))
            a.desiredSpeed = 0.0f;
        if (a.params.updateFlags & kUpdateAutoBraking)
        {
            const float r2 = 2.0f * a.params.radius;
            const float e = DistanceToPathEnd(a, r2);
            const float s = Length3(a.velocity);
            const float step = s * dt;
            bool brake = false;
            // Snaps when this update's step would reach the end, either from within a diameter or
            // in a step longer than a diameter. At speed 2 and dt 0.05 the step is 0.1, so an
            // agent of radius 0.3 with 0.08 left lands on the target now and does not overshoot.
            if ((step + 0.0001f > e && r2 > e) || (step > r2 && step > DistanceToPathEnd(a, step)))
            {
                a.desiredSpeed = 0.0f;
                a.corridor.SnapToTarget();
                NavVecCopy(a.position, a.corridor.GetPosition());
                NavVecSet(a.velocity, 0, 0, 0);
                brake = true;
            }
            else if (r2 > e && s * r2 > e * a.params.maxSpeed)
            {
                // Braking at s * s / (2 * e) brings speed s to rest over distance e. With s = 1, e
                // = 0.75 and dt = 0.05 the speed drops by 0.0333 to 0.9667. The condition waits
                // until s exceeds maxSpeed scaled by e / r2.
                a.desiredSpeed = s - s * s * dt / (2.0f * e);
                brake = true;
            }
            if (brake)
            {
                // PlanVelocity gets no walls while the agent brakes, and the cache refills
                // afterwards.
                a.walls.Reset();
                a.flags |= kAgentBraking;
            }
        }
        const float range = 2.5f * a.params.radius;
        float disp[3] = {0, 0, 0};
        float n = 0.0f;
        const float* own = snap + 6 * i;
        for (int q = 0; q < a.neighbourCount; ++q)
        {
            const int id = a.neighbours[q].index;
            // Obstacles exert no separation push; PlanVelocity handles them.
            if (id >= c.m_ActiveAgentCount)
                continue;
            const int j = c.m_ActiveAgents[id];
            const CrowdAgent& B = c.m_Agents[j];
            const float* bp = snap + 6 * j;
            const float vx = own[0] - bp[0], vz = own[2] - bp[2];
            const float q2 = vx * vx + vz * vz;
            // Nearly coincident agents give no direction to push in, and those beyond the range do
            // not count.
            if (q2 < 0.00001f || q2 > range * range)
                continue;
            const float dist = std::sqrt(q2);
            const float ratio = dist / range;
            // The push fades to zero at the edge of the range, and dividing by dist makes the
            // offset a unit vector. With range 0.75, distance 0.375 and equal priorities it is
            // 0.75 * 0.7 * 1 = 0.525 long. It doubles against a more important agent and vanishes
            // against a less important one.
            const float weight = (1.0f - ratio * ratio) * 0.7f * (2.0f * crowd::PriorityFactor(a, B)) / dist;
            disp[0] += vx * weight;
            disp[2] += vz * weight;
            n += 1.0f;
        }
        float dv[3] = {d[0] * a.desiredSpeed, d[1] * a.desiredSpeed, d[2] * a.desiredSpeed};
        if (n > 0.0001f)
        {
            for (int m = 0; m < 3; ++m)
                dv[m] += disp[m] / n;
            // A velocity of length 2 at a desiredSpeed of 1 is scaled by 1/4 to length 0.5. At a
            // desiredSpeed of 0 the factor is 0, so separation does not move a stopped agent.
            const float len2 = dv[0] * dv[0] + dv[1] * dv[1] + dv[2] * dv[2];
            const float s2 = a.desiredSpeed * a.desiredSpeed;
            // Scaled by the squared ratio, not its square root: an over-long
            // velocity ends up shorter than desiredSpeed, as the crowd's
            // steering has always behaved.
            if (len2 > s2)
                for (int m = 0; m < 3; ++m)
                    dv[m] *= s2 / len2;
        }
        NavVecCopy(a.desiredVelocity, dv);
    }
}

// Feeds the sampler an agent's neighbours and walls and takes the velocity it picks, then
// integrates the same slice. Neighbour lists of other agents can be read here because neither step
// writes them.
void CrowdManager::Context::PlanVelocity(Context& ctx, unsigned batch, const Slice& slice)
{
    CrowdManager& c = *ctx.crowd;
    AvoidanceSampler& sampler = *c.m_Samplers[batch];
    for (int k = 0; k < slice.count; ++k)
    {
        const int i = slice.agents[k];
        CrowdAgent& A = c.m_Agents[i];
        if (c.m_Links[i].link)
            continue;
        if (!(A.params.updateFlags & kUpdateAvoidance))
        {
            NavVecCopy(A.plannedVelocity, A.desiredVelocity);
            continue;
        }
        sampler.Begin(A.position, A.params.radius, A.params.height);
        // This agent's place in the active list, the form in which other agents' neighbour lists
        // name it.
        const int myIndex = slice.agents == nullptr ? -1 : int(&slice.agents[k] - c.m_ActiveAgents);
        for (int q = 0; q < A.neighbourCount; ++q)
        {
            const int id = A.neighbours[q].index;
            if (id < c.m_ActiveAgentCount)
            {
                const int j = c.m_ActiveAgents[id];
                const CrowdAgent& B = c.m_Agents[j];
                // The share of the avoiding this agent does: half between equals. If B does not
                // have A among its neighbours, B will not give way, so A takes the whole of it.
                float w = crowd::PriorityFactor(A, B);
                bool seesA = false;
                for (int m = 0; m < B.neighbourCount; ++m)
                    if (B.neighbours[m].index == myIndex)
                        seesA = true;
                if (!seesA)
                    w = 1.0f;
                // Other agents as the phase began: integration below moves
                // agents of this batch while other batches still plan.
                const float* b = c.m_Snapshot + 6 * j;
                sampler.AddCircle(b, B.params.radius, w, b + 3);
            }
            else
            {
                const CrowdObstacle& O = c.m_Obstacles[c.m_ActiveObstacles[id - c.m_ActiveAgentCount]];
                if (O.shape == kObstacleCapsule)
                    sampler.AddCapsuleObstacle(O.position, O.size, O.axisY, O.velocity);
                else if (O.shape == kObstacleBox)
                    sampler.AddBoxObstacle(O.position, O.size, O.axisX, O.axisY, O.axisZ, O.velocity);
            }
        }
        for (int s = 0; s < A.walls.count; ++s)
            sampler.AddSegment(A.walls.segments[s].start, A.walls.segments[s].end);
        // Clamped to the last preset, since the value comes from the agent's parameters and is
        // used as an index.
        const int quality = std::min<int>(A.params.avoidanceQuality, 4);
        sampler.SampleVelocity(A.velocity, A.desiredVelocity, A.params.radius, A.params.height, A.desiredSpeed,
                               A.plannedVelocity, c.predictionTime, c.m_Presets[quality]);
    }
    Integrate(ctx, batch, slice);
}

// Moves each agent by the velocity it had, then sets the velocity for the next update. An agent
// starting from rest therefore does not move in its first update; with an acceleration of 8 and dt
// 0.05 it ends it with a speed of at most 0.4.
void CrowdManager::Context::Integrate(Context& ctx, unsigned, const Slice& slice)
{
    CrowdManager& c = *ctx.crowd;
    const float dt = ctx.dt;
    for (int k = 0; k < slice.count; ++k)
    {
        const int i = slice.agents[k];
        CrowdAgent& a = c.m_Agents[i];
        // Holds the position before the move at this point, not a velocity. It is stored ahead of
        // the link test so that agents on a link have it too.
        NavVecCopy(a.measuredVelocity, a.position);
        if (c.m_Links[i].link)
            continue;
        for (int m = 0; m < 3; ++m)
            a.position[m] += a.velocity[m] * dt;
        if (!(a.flags & kAgentBraking))
            ApproachVector(a.velocity, a.plannedVelocity, a.params.maxAcceleration * dt);
        else
        {
            // Speeding up still obeys the acceleration limit, and the result is copied back so
            // that the three velocities agree. Slowing down takes the desired velocity at once,
            // because Steering has already worked out the deceleration.
            const float dv2 = NavVecDistSqr(a.desiredVelocity, (const float[3]){0, 0, 0});
            const float v2 = NavVecDistSqr(a.velocity, (const float[3]){0, 0, 0});
            if (dv2 > v2)
            {
                ApproachVector(a.velocity, a.desiredVelocity, a.params.maxAcceleration * dt);
                NavVecCopy(a.desiredVelocity, a.velocity);
                NavVecCopy(a.plannedVelocity, a.velocity);
            }
            else
            {
                NavVecCopy(a.velocity, a.desiredVelocity);
                NavVecCopy(a.plannedVelocity, a.desiredVelocity);
            }
        }
    }
}

// Brings the integrated positions back onto the mesh through the corridor and finds the corners
// the next Steering can start from.
void CrowdManager::Context::MoveAgents(Context& ctx, unsigned batch, const Slice& slice)
{
    CrowdManager& c = *ctx.crowd;
    NavMeshQuery* query = c.m_JobQueries[batch];
    for (int k = 0; k < slice.count; ++k)
    {
        const int i = slice.agents[k];
        CrowdAgent& a = c.m_Agents[i];
        // Cleared before the link test, so an agent on a link does not keep corners marked as
        // known.
        a.cornersKnown = 0;
        if (c.m_Links[i].link)
        {
            a.remainingDistance = crowd::kInfinity;
            continue;
        }
        a.corridor.MovePosition(a.position, query, c.m_Filters[i]);
        NavVecCopy(a.position, a.corridor.GetPosition());
        // An idle agent needs no path, so its corridor is cut to the polygon it stands on. This
        // comes before the corner search and the version stamp, which must describe the final
        // corridor.
        if (a.state == kAgentIdle)
            a.corridor.Reset(a.corridor.GetFirstPoly(), a.corridor.GetPosition());
        a.cornersStatus = a.corridor.FindCorners(a.corners, a.cornerFlags, a.cornerPolys, &a.cornerCount, 4, query);
        a.cornersKnown = 1;
        a.cornersCorridorVersion = a.corridor.GetVersion();
        a.cornersTileCounter = c.m_Mesh->GetTileChangeCounter();
        a.cornersOffMeshCounter = c.m_Mesh->GetOffMeshChangeCounter();
        a.remainingDistance = PathLengthThroughCorners(a.position, a.cornerCount, a.cornerFlags, a.corners, a.corridor);
        // Done last, so the height adjusts the agent's position while the corridor and the
        // remaining distance keep the one on the navigation mesh.
        if (ctx.heightQuery && ctx.heightQuery->HasHeightData())
            ctx.heightQuery->GetHeight(a.position);
    }
}

// Runs whole searches for its share of the planned requests and stores the results for the slot to
// take. Agents are just read; each batch writes its own plans, queue and polygon list.
void CrowdManager::Context::PlanPathsJob(void* data, unsigned batch)
{
    const Plan& ctx = *static_cast<const Plan*>(data);
    CrowdManager& c = *ctx.crowd;
    const int n = int(c.m_Planned.size());
    // Neighbouring batches share their bounds, so nothing is missed or done twice: 10 plans in 4
    // batches split at 0, 2, 5, 7 and 10. The product is taken in 64 bits so that it cannot
    // overflow an int.
    const int begin = int(int64_t(n) * batch / ctx.batches), end = int(int64_t(n) * (batch + 1) / ctx.batches);
    const NavMeshQuery* query = c.m_JobQueries[batch];
    PathRequestQueue& queue = *c.m_PlanQueues[batch];
    std::vector<NavMeshPolyRef>& polys = c.m_PlannedPolys[batch];
    polys.clear();
    for (int k = begin; k < end; ++k)
    {
        PlannedPath& plan = c.m_Planned[size_t(k)];
        const CrowdAgent& a = c.m_Agents[plan.agent];
        const QueryFilter& filter = c.m_Filters[plan.agent];
        plan.endRef = 0;
        query->FindNearestPoly(a.requestedTarget, c.m_QueryExtents, filter, &plan.endRef, plan.endPoint);
        plan.startRef = a.corridor.GetFirstPoly();
        NavVecCopy(plan.startPos, a.corridor.GetPosition());
        // With status 0 and no polygons the plan holds no result, which is how the early exits
        // below leave it.
        plan.status = 0;
        plan.iterations = 0;
        plan.batch = int(batch);
        // An offset, not a pointer, because later resizes can move the list's storage.
        plan.offset = int(polys.size());
        plan.count = 0;
        if (!plan.endRef || !plan.startRef)
            continue;
        const uint32_t handle = queue.Request(plan.startRef, plan.endRef, plan.startPos, plan.endPoint, filter);
        if (!handle)
            continue;
        // With no limit the search runs through in one call. The iterations it took are kept so
        // that the cost can be weighed against the slot's budget.
        queue.Update(std::numeric_limits<int>::max(), &plan.iterations);
        const NavMeshStatus status = queue.GetRequestStatus(handle);
        if (NavMeshStatusSucceeded(status))
        {
            plan.count = queue.GetPathSize(handle);
            polys.resize(size_t(plan.offset + plan.count));
            int got = 0;
            float endPos[3];
            uint32_t counter = 0;
            queue.GetPathResult(handle, polys.data() + plan.offset, &got, endPos, &counter, plan.count);
        }
        // Empties the queue for the next request. The status and path have been copied out by now.
        queue.Cancel();
        // A path cut to the slot's buffer depends on that buffer: the slot
        // searches such a request again.
        if (!NavMeshStatusDetail(status, kNavMeshBufferTooSmall))
            plan.status = status;
    }
}
