/*
 * Picks a velocity for an agent by scoring candidates against moving circles, moving thick edges
 * and fixed walls, and keeping the one with the least penalty. Begin stores the agent and empties
 * the lists, the Add calls fill them relative to that agent, and SampleVelocity then prepares the
 * shared terms once and scores a pattern of candidates that shrinks around the best at each level.
 * Items beyond kMaxItems are dropped without notice.
 */
#include "Runtime/Navigation/Crowd/AvoidanceSampler.h"

#include "Runtime/Core/Math/MathConstants.h"
#include "Runtime/Navigation/Crowd/ObstacleGeometry.h"
#include "Runtime/Navigation/NavMeshAllocator.h"
#include "Runtime/Navigation/NavMeshGeometry.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <new>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// All 2D vectors here are (x, z).

static inline float Length2D(float x, float z)
{
    return std::sqrt(x * x + z * z);
}

// The memory comes from NavMeshAlloc, so the object must go back through DestroyAvoidanceSampler,
// which runs the destructor by hand. Returns null when the allocation fails.
AvoidanceSampler* CreateAvoidanceSampler()
{
    void* mem = NavMeshAlloc(sizeof(AvoidanceSampler));
    if (!mem)
        return nullptr;
    AvoidanceSampler* s = new (mem) AvoidanceSampler();
    s->Reset();
    return s;
}

void DestroyAvoidanceSampler(AvoidanceSampler* sampler)
{
    if (!sampler)
        return;
    sampler->~AvoidanceSampler();
    NavMeshFree(sampler);
}

void AvoidanceSampler::Reset()
{
    m_CircleCount = m_WallCount = m_EdgeCount = 0;
}

// Must come before the Add calls, which read the agent's position, radius or height as they run.
void AvoidanceSampler::Begin(const float* pos, float radius, float height)
{
    NavVecCopy(m_AgentPos, pos);
    m_AgentRadius = radius;
    m_AgentHeight = height;
    Reset();
}

// Adds the agent's radius to the circle's, so that the agent can be treated as a point from here
// on.
void AvoidanceSampler::AddCircle(const float* pos, float radius, float weight, const float* vel)
{
    if (m_CircleCount >= kMaxItems)
        return;
    Circle& c = m_Circles[m_CircleCount++];
    c.pos[0] = pos[0];
    c.pos[1] = pos[2];
    c.vel[0] = vel[0];
    c.vel[1] = vel[2];
    c.radius = radius + m_AgentRadius;
    c.weight = weight;
}

// Takes 2D points, unlike AddCircle and AddSegment, and a radius that already includes the
// agent's. The middle, direction and half length stay zero until Prepare fills them in.
void AvoidanceSampler::AddEdge(const float* a, const float* b, const float* vel, float radius, float weight)
{
    if (m_EdgeCount >= kMaxItems)
        return;
    Edge& e = m_Edges[m_EdgeCount++];
    e.start[0] = a[0];
    e.start[1] = a[1];
    e.end[0] = b[0];
    e.end[1] = b[1];
    e.vel[0] = vel[0];
    e.vel[1] = vel[1];
    e.middle[0] = e.middle[1] = e.dir[0] = e.dir[1] = 0.0f;
    e.halfLength = 0.0f;
    e.radius = radius;
    e.weight = weight;
}

void AvoidanceSampler::AddSegment(const float* s, const float* e)
{
    if (m_WallCount >= kMaxItems)
        return;
    const float* p = m_AgentPos;
    float t;
    const float d2 = DistancePointSegmentSqr2D(p, s, e, t);
    // 0.0025 is 0.05 squared. A wall this close is kept whichever side the agent is on.
    const bool touching = d2 < 0.0025f;
    // Skips walls seen from behind. For s (0, 0) and e (1, 0) the cross product is minus the
    // agent's z, so an agent at z 2 gets -2 and skips the wall, while one at z -2 keeps it.
    if (!touching && (p[0] - s[0]) * (e[2] - s[2]) - (e[0] - s[0]) * (p[2] - s[2]) < 0.0f)
        return;
    Wall& w = m_Walls[m_WallCount++];
    w.start[0] = s[0];
    w.start[1] = s[2];
    w.end[0] = e[0];
    w.end[1] = e[2];
    // The hit time is divided by this, so a wall 1 second away counts as 2 seconds away.
    w.timeScale = 0.5f;
    w.touching = touching;
}

// Cuts the capsule to the height band the agent fills and turns the slice into one circle, or into
// two circles joined by an edge of the same radius. With weight 1 only the obstacle's own velocity
// counts, so the agent does the whole of the avoiding.
void AvoidanceSampler::AddCapsuleObstacle(const float* obstaclePos, const float* size, const float* axisY,
                                          const float* vel)
{
    ObstaclePoint2D p, q;
    float rho;
    const int cut = SliceCapsule(p, q, rho, obstaclePos, size, axisY, m_AgentPos[1], m_AgentPos[1] + m_AgentHeight);
    if (cut == 0)
        return;
    const float v2[2] = {vel[0], vel[2]};
    const float r = rho + m_AgentRadius;
    auto addCircle2D = [&](const ObstaclePoint2D& c)
    {
        if (m_CircleCount >= kMaxItems)
            return;
        Circle& circle = m_Circles[m_CircleCount++];
        circle.pos[0] = c.x;
        circle.pos[1] = c.z;
        circle.vel[0] = v2[0];
        circle.vel[1] = v2[1];
        circle.radius = r;
        circle.weight = 1.0f;
    };
    addCircle2D(p);
    if (cut == 2)
    {
        addCircle2D(q);
        const float a[2] = {p.x, p.z}, b[2] = {q.x, q.z};
        AddEdge(a, b, v2, r, 1.0f);
    }
}

// Cuts the box to the agent's height band and adds only the marked edges of the slice, with
// circles at their corners. These have the agent's radius alone, as the box's size is already in
// the corner points.
void AvoidanceSampler::AddBoxObstacle(const float* obstaclePos, const float* halfExtents, const float* axisX,
                                      const float* axisY, const float* axisZ, const float* vel)
{
    float corners[24];
    ComputeBoxCorners(corners, obstaclePos, halfExtents, axisX, axisY, axisZ);
    ObstaclePoint2D edges[2 * kMaxBoxSlicePoints], v[kMaxBoxSlicePoints];
    const int n = ExpandedBoxHull(edges, v, corners, m_AgentPos[1], m_AgentPos[1] + m_AgentHeight, m_AgentRadius);
    if (n < 3)
        return;
    const ObstaclePoint2D p = {m_AgentPos[0], m_AgentPos[2]};
    bool marked[kMaxBoxSlicePoints];
    for (int i = 0; i < n; ++i)
    {
        const ObstaclePoint2D& a = v[i];
        const ObstaclePoint2D& b = v[(i + 1) % n];
        // Edge i runs from v[i] to v[i + 1]. It is marked when the cross product puts the agent on
        // its line or on the negative side, or when the agent is within 0.05 of the matching line
        // in edges. Marking needs its own loop, because corner 0 below reads the mark of the last
        // edge.
        marked[i] = (b.z - a.z) * (p.x - a.x) - (p.z - a.z) * (b.x - a.x) <= 0.0f ||
                    SegmentPointDistanceSqr2D(edges[2 * i], edges[2 * i + 1], p) < 0.0025f;
    }
    const float v2[2] = {vel[0], vel[2]};
    for (int i = 0; i < n; ++i)
    {
        const int prev = i == 0 ? n - 1 : i - 1;
        if (marked[prev])
        {
            const float a[2] = {v[prev].x, v[prev].z}, b[2] = {v[i].x, v[i].z};
            AddEdge(a, b, v2, m_AgentRadius, 1.0f);
        }
        if ((marked[prev] || marked[i]) && m_CircleCount < kMaxItems)
        {
            Circle& c = m_Circles[m_CircleCount++];
            c.pos[0] = v[i].x;
            c.pos[1] = v[i].z;
            c.vel[0] = v2[0];
            c.vel[1] = v2[1];
            c.radius = m_AgentRadius;
            c.weight = 1.0f;
        }
    }
}

// Divides by maxSpeed and horizon, so neither may be zero; SampleVelocity returns earlier when
// either is too small. It must run after the Add calls, since it derives the edge terms from the
// stored end points.
void AvoidanceSampler::Prepare(const AvoidanceQualityParams& preset, float maxSpeed, float horizon)
{
    m_Preset = preset;
    m_InvMaxSpeed = 1.0f / maxSpeed;
    m_Horizon = horizon;
    m_InvHorizon = 1.0f / horizon;
    for (int i = 0; i < m_EdgeCount; ++i)
    {
        Edge& e = m_Edges[i];
        e.middle[0] = (e.start[0] + e.end[0]) * 0.5f;
        e.middle[1] = (e.start[1] + e.end[1]) * 0.5f;
        const float dx = e.end[0] - e.start[0], dz = e.end[1] - e.start[1];
        const float len = std::sqrt(dx * dx + dz * dz);
        if (len < 1e-6f)
        {
            // A zero half length makes SweepCircleRectangle treat the edge as a circle, so the
            // missing direction is not used.
            e.dir[0] = e.dir[1] = 0.0f;
            e.halfLength = 0.0f;
        }
        else
        {
            e.dir[0] = dx / len;
            e.dir[1] = dz / len;
            e.halfLength = len * 0.5f;
        }
    }
}

bool SweepCircleCircle(const float* p, const float* v, const float* c, float r, float& t0, float& t1)
{
    const float a = v[0] * v[0] + v[1] * v[1];
    if (a < 1e-4f)
        return false;
    const float s[2] = {c[0] - p[0], c[1] - p[1]};
    const float b = v[0] * s[0] + v[1] * s[1];
    const float d = b * b - a * (s[0] * s[0] + s[1] * s[1] - r * r);
    if (d < 0.0f)
        return false;
    const float sd = std::sqrt(d);
    t0 = (b - sd) / a;
    t1 = (b + sd) / a;
    return true;
}

bool SweepCircleRectangle(const float* p, const float* v, const float* m, const float* dir, float a, float b, float& t0,
                          float& t1)
{
    if (a < 1e-6f)
        return SweepCircleCircle(p, v, m, b, t0, t1);
    t0 = -FLT_MAX;
    t1 = FLT_MAX;
    bool hit = false;
    const float axes[2][2] = {{dir[0], dir[1]}, {-dir[1], dir[0]}};
    const float half[2] = {a, b};
    for (int k = 0; k < 2; ++k)
    {
        const float* ax = axes[k];
        const float g = ax[0] * v[0] + ax[1] * v[1];
        if (std::fabs(g) > 1e-6f)
        {
            // l is the signed distance from the middle along this axis. With l -5, half 2 and g 1
            // the times are 3 and 7; a negative g swaps their order, hence the min and max.
            const float l = (ax[0] * p[0] + ax[1] * p[1]) - (ax[0] * m[0] + ax[1] * m[1]);
            const float ta = -(l + half[k]) / g, tb = -(l - half[k]) / g;
            t0 = std::max(t0, std::min(ta, tb));
            t1 = std::min(t1, std::max(ta, tb));
            hit = true;
        }
    }
    if (t0 > t1)
        return false;
    return hit;
}

// Gives the time in units of d, so seconds when d is a velocity, and FLT_MAX for a miss. From (0,
// -2) along (0, 1) to the segment from (-1, 0) to (1, 0), den is 2, t is 4 / 2 = 2 and u is 0.5.
float IntersectRaySegment2D(const float* p, const float* d, const float* s, const float* e)
{
    const float ex = e[0] - s[0], ez = e[1] - s[1];
    const float den = d[1] * ex - d[0] * ez;
    if (std::fabs(den) < 1e-6f)
        return FLT_MAX;
    const float px = p[0] - s[0], pz = p[1] - s[1];
    const float t = (px * ez - ex * pz) / den;
    if (t < 0.0f)
        return FLT_MAX;
    const float u = (d[1] * px - d[0] * pz) / den;
    if (u < 0.0f || u > 1.0f)
        return FLT_MAX;
    return t;
}

// Scores a single candidate. Prepare must have run, since the preset, the horizon and the edge
// terms are read from members.
float AvoidanceSampler::ProcessSample(const float* c, const float* pos, const float* v, const float* dv, float)
{
    // c is 2D; pos, v and dv are 3D.
    PrepareSampleTerms(pos, v);
    return ProcessPreparedSample(c, dv, v);
}

// Works out what does not depend on the candidate, so that SampleVelocity does it once for the
// whole search. It must run again when the position, v or the obstacles change.
void AvoidanceSampler::PrepareSampleTerms(const float* pos, const float* v)
{
    m_SamplePos[0] = pos[0];
    m_SamplePos[1] = pos[2];
    for (int i = 0; i < m_CircleCount; ++i)
    {
        const Circle& cir = m_Circles[i];
        CircleTerms& terms = m_CircleTerms;
        const float w = cir.weight;
        // Candidates are later measured against this mix. With w 0.5, an obstacle at -1 and the
        // agent at 1 give 0, so a candidate of 1 closes at 1 and not at 2, and the agent takes
        // half of the avoiding.
        terms.mixedX[i] = w * cir.vel[0] + (1 - w) * v[0];
        terms.mixedZ[i] = w * cir.vel[1] + (1 - w) * v[2];
        terms.offsetX[i] = cir.pos[0] - m_SamplePos[0];
        terms.offsetZ[i] = cir.pos[1] - m_SamplePos[1];
        terms.gap[i] =
            terms.offsetX[i] * terms.offsetX[i] + terms.offsetZ[i] * terms.offsetZ[i] - cir.radius * cir.radius;
    }
    for (int i = 0; i < m_EdgeCount; ++i)
    {
        const Edge& e = m_Edges[i];
        const float w = e.weight;
        m_EdgeMixedVel[i][0] = w * e.vel[0] + (1 - w) * v[0];
        m_EdgeMixedVel[i][1] = w * e.vel[1] + (1 - w) * v[2];
    }
}

float AvoidanceSampler::ProcessPreparedSample(const float* c, const float* dv, const float* v) const
{
    const float* p = m_SamplePos;
    const float desiredPenalty = m_Preset.weightDesiredVelocity * Length2D(c[0] - dv[0], c[1] - dv[2]) * m_InvMaxSpeed;
    const float currentPenalty = m_Preset.weightCurrentVelocity * Length2D(c[0] - v[0], c[1] - v[2]) * m_InvMaxSpeed;
    // Starting at the horizon makes later hits count like no hit at all.
    float tmin = m_Horizon;
    const CircleTerms& terms = m_CircleTerms;
#if defined(__SSE2__)
    {
        // SweepCircleCircle on four circles at once: the same operations as
        // the loop below, lane by lane, so every time is the same to the bit;
        // the earliest time ahead is the least, whatever the order.
        const __m128 cx = _mm_set1_ps(c[0]), cz = _mm_set1_ps(c[1]);
        const __m128 zero = _mm_setzero_ps(), minA = _mm_set1_ps(1e-4f), minus2 = _mm_set1_ps(-2.0f);
        const __m128 none = _mm_set1_ps(FLT_MAX), lanes = _mm_set_ps(3.0f, 2.0f, 1.0f, 0.0f);
        __m128 earliest = none;
        // Loads run in fours even when fewer circles are left, so the tables need room up to the
        // next multiple of four. The lanes mask drops the surplus: with 6 circles the second group
        // keeps lanes 0 and 1.
        for (int i = 0; i < m_CircleCount; i += 4)
        {
            const __m128 relX = _mm_sub_ps(cx, _mm_loadu_ps(&terms.mixedX[i]));
            const __m128 relZ = _mm_sub_ps(cz, _mm_loadu_ps(&terms.mixedZ[i]));
            const __m128 a = _mm_add_ps(_mm_mul_ps(relX, relX), _mm_mul_ps(relZ, relZ));
            const __m128 b = _mm_add_ps(_mm_mul_ps(relX, _mm_loadu_ps(&terms.offsetX[i])),
                                        _mm_mul_ps(relZ, _mm_loadu_ps(&terms.offsetZ[i])));
            const __m128 d = _mm_sub_ps(_mm_mul_ps(b, b), _mm_mul_ps(a, _mm_loadu_ps(&terms.gap[i])));
            const __m128 sd = _mm_sqrt_ps(d);
            const __m128 t0 = _mm_div_ps(_mm_sub_ps(b, sd), a), t1 = _mm_div_ps(_mm_add_ps(b, sd), a);
            // A span around zero means the agent is already inside the circle. The time is then
            // replaced by -2 t0 / t1, which is small soon after entering and large near the exit:
            // -1 and 3 give 0.67, -3 and 1 give 6. Candidates that lead out quickly thus cost
            // less.
            const __m128 straddles = _mm_and_ps(_mm_cmplt_ps(t0, zero), _mm_cmpgt_ps(t1, zero));
            const __m128 t =
                _mm_or_ps(_mm_and_ps(straddles, _mm_div_ps(_mm_mul_ps(minus2, t0), t1)), _mm_andnot_ps(straddles, t0));
            // Lanes with a tiny a or a negative d may hold infinities or NaN from the root and
            // division above, so they are masked out only here.
            __m128 keep = _mm_and_ps(_mm_cmpnlt_ps(a, minA), _mm_cmpnlt_ps(d, zero));
            keep = _mm_and_ps(keep, _mm_cmpge_ps(t, zero));
            keep = _mm_and_ps(keep, _mm_cmplt_ps(lanes, _mm_set1_ps(float(m_CircleCount - i))));
            earliest = _mm_min_ps(earliest, _mm_or_ps(_mm_and_ps(keep, t), _mm_andnot_ps(keep, none)));
        }
        // Swapping neighbours and then halves brings the least of the four lanes into lane 0.
        earliest = _mm_min_ps(earliest, _mm_shuffle_ps(earliest, earliest, _MM_SHUFFLE(2, 3, 0, 1)));
        earliest = _mm_min_ps(earliest, _mm_shuffle_ps(earliest, earliest, _MM_SHUFFLE(1, 0, 3, 2)));
        const float t = _mm_cvtss_f32(earliest);
        if (t < tmin)
            tmin = t;
    }
#else
    for (int i = 0; i < m_CircleCount; ++i)
    {
        // SweepCircleCircle with the candidate-free terms taken from the table.
        const float rel[2] = {c[0] - terms.mixedX[i], c[1] - terms.mixedZ[i]};
        const float a = rel[0] * rel[0] + rel[1] * rel[1];
        if (a < 1e-4f)
            continue;
        const float b = rel[0] * terms.offsetX[i] + rel[1] * terms.offsetZ[i];
        const float d = b * b - a * terms.gap[i];
        if (d < 0.0f)
            continue;
        const float sd = std::sqrt(d);
        const float t0 = (b - sd) / a, t1 = (b + sd) / a;
        const float t = (t0 < 0.0f && t1 > 0.0f) ? -2.0f * t0 / t1 : t0;
        if (t >= 0.0f && t < tmin)
            tmin = t;
    }
#endif
    for (int i = 0; i < m_EdgeCount; ++i)
    {
        const Edge& e = m_Edges[i];
        const float rel[2] = {c[0] - m_EdgeMixedVel[i][0], c[1] - m_EdgeMixedVel[i][1]};
        float t0, t1;
        if (!SweepCircleRectangle(p, rel, e.middle, e.dir, e.halfLength, e.radius, t0, t1))
            continue;
        float t = (t0 < 0.0f && t1 > 0.0f) ? -2.0f * t0 / t1 : t0;
        const float h[2] = {p[0] + t * rel[0], p[1] + t * rel[1]};
        const float ex = e.end[0] - e.start[0], ez = e.end[1] - e.start[1];
        const float len2 = ex * ex + ez * ez;
        float s = 0.0f;
        if (len2 > 0.0f)
            s = std::clamp(((h[0] - e.start[0]) * ex + (h[1] - e.start[1]) * ez) / len2, 0.0f, 1.0f);
        // A hit at the middle of the edge (s 0.5) halves the time, while one at either end leaves
        // it, so candidates towards an end score better.
        const float k = 1.0f - 2.0f * s;
        t = t * (0.5f + 0.5f * k * k);
        if (t >= 0.0f && t < tmin)
            tmin = t;
    }
    for (int i = 0; i < m_WallCount; ++i)
    {
        const Wall& wall = m_Walls[i];
        if (wall.touching)
        {
            // Candidates leading away from a touched wall ignore it. The others, standing still
            // included, get time 0.
            if ((wall.end[1] - wall.start[1]) * c[0] - (wall.end[0] - wall.start[0]) * c[1] > 0.0f)
                continue;
            tmin = 0.0f;
            break;
        }
        const float t = IntersectRaySegment2D(p, c, wall.start, wall.end) / wall.timeScale;
        if (t <= tmin)
            tmin = t;
    }
    // The 0.1 keeps the division finite: time 0 costs 10 times the weight, a free run to the
    // horizon about 0.91 of it.
    return desiredPenalty + currentPenalty + m_Preset.weightTimeToImpact / (0.1f + tmin * m_InvHorizon);
}

int AvoidanceSampler::SampleVelocity(const float* v, const float* dv, float, float, float vmax, float* nv,
                                     float horizon, const AvoidanceQualityParams& preset)
{
    // With nothing to avoid, dv is taken as it is and no candidate is counted. Edges need no test
    // of their own when they come from the capsule and box calls, which store circles with them.
    if (horizon < 1e-5f || (m_CircleCount == 0 && m_WallCount == 0))
    {
        NavVecCopy(nv, dv);
        return 0;
    }
    NavVecSet(nv, 0.0f, 0.0f, 0.0f);
    if (vmax < 1e-5f)
        return 0;
    Prepare(preset, vmax, horizon);
    const int divisions = std::clamp(int(preset.divisions), 1, 7);
    const int rings = std::clamp(int(preset.rings), 1, 3);
    const float da = kTwoPI / float(divisions);
    const float a0 = std::atan2(dv[2], dv[0]);
    // Room for the centre and 3 rings of 7 points; the clamps above keep np within these 22.
    float pattern[2 * (1 + 3 * 7)];
    int np = 0;
    pattern[np * 2] = 0.0f;
    pattern[np * 2 + 1] = 0.0f;
    ++np;
    for (int k = 0; k < rings; ++k)
    {
        // Rings run from the outside in: 3 rings have radii 1, 2/3 and 1/3. Odd rings are turned
        // by half a step, so their points fall between those of the next ring.
        const float r = float(rings - k) / float(rings);
        const float start = a0 + ((k & 1) ? da * 0.5f : 0.0f);
        for (int j = 0; j < divisions; ++j)
        {
            const float angle = start + float(j) * da;
            pattern[np * 2] = r * std::cos(angle);
            pattern[np * 2 + 1] = r * std::sin(angle);
            ++np;
        }
    }
    // A higher bias moves the centre towards dv and shrinks the pattern. With bias 0.4 and vmax 5
    // the radius is 3, and a dv of length 5 puts the centre near 2, so the outer ring reaches
    // about vmax.
    float cr = (1.0f - preset.velocityBias) * vmax;
    // The 0.04 terms shift the centre slightly to one side of dv, so the pattern does not lie
    // evenly to its left and right. dv (1, 0) with bias 0.4 gives (0.4, -0.04).
    float res[2] = {preset.velocityBias * dv[0] + 0.04f * dv[2], preset.velocityBias * dv[2] - 0.04f * dv[0]};
    const float limit = (vmax + 0.001f) * (vmax + 0.001f);
    PrepareSampleTerms(m_AgentPos, v);
    int count = 0;
    for (int level = 0; level < int(preset.depth); ++level)
    {
        float best = FLT_MAX;
        float bestVel[2] = {0.0f, 0.0f};
        for (int j = 0; j < np; ++j)
        {
            float cand[2];
            // At the first level dv itself takes the place of the centre, without the speed test.
            if (level == 0 && j == 0)
            {
                cand[0] = dv[0];
                cand[1] = dv[2];
            }
            else
            {
                cand[0] = res[0] + cr * pattern[j * 2];
                cand[1] = res[1] + cr * pattern[j * 2 + 1];
                if (cand[0] * cand[0] + cand[1] * cand[1] > limit)
                    continue;
            }
            const float penalty = ProcessPreparedSample(cand, dv, v);
            ++count;
            if (penalty < best)
            {
                best = penalty;
                bestVel[0] = cand[0];
                bestVel[1] = cand[1];
            }
        }
        // The next level searches around this winner with half the radius. The winner is then the
        // centre of the pattern and is scored again, because best starts afresh at each level.
        res[0] = bestVel[0];
        res[1] = bestVel[1];
        cr *= 0.5f;
    }
    NavVecSet(nv, res[0], 0.0f, res[1]);
    return count;
}
