#include "Runtime/Navigation/Crowd/AvoidanceSampler.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <memory>
#include <random>

namespace AvoidanceSamplerTests
{
struct SamplerDeleter
{
    void operator()(AvoidanceSampler* s) const { DestroyAvoidanceSampler(s); }
};
typedef std::unique_ptr<AvoidanceSampler, SamplerDeleter> SamplerPtr;

// The presets the navigation manager stores for qualities 1 to 4.
AvoidanceQualityParams Preset(int quality)
{
    const uint8_t table[5][3] = {{7, 3, 3}, {5, 2, 1}, {5, 2, 2}, {7, 2, 3}, {7, 3, 3}};
    return {0.7f, 0.2f, 0.1f, 2.0f, table[quality][0], table[quality][1], table[quality][2]};
}

const float kOrigin[3] = {0, 0, 0};
const float kStill[3] = {0, 0, 0};

TEST(AvoidanceSampler, CandidateCountsOfThePresets)
{
    SamplerPtr sampler(CreateAvoidanceSampler());
    const int expected[5] = {0, 11, 22, 45, 66};
    for (int quality = 1; quality <= 4; ++quality)
    {
        sampler->Begin(kOrigin, 0.5f, 2.0f);
        const float far[3] = {50, 0, 50};
        sampler->AddCircle(far, 0.5f, 1.0f, kStill);
        // A slow desired velocity keeps every candidate inside the speed limit.
        const float dv[3] = {0.1f, 0, 0};
        float nv[3];
        EXPECT_EQ(expected[quality], sampler->SampleVelocity(kStill, dv, 0.5f, 2.0f, 1.0f, nv, 2.0f, Preset(quality)))
            << quality;
    }
}

TEST(AvoidanceSampler, PassThroughAndZeroCases)
{
    SamplerPtr sampler(CreateAvoidanceSampler());
    const float dv[3] = {1, 0, 2};
    float nv[3] = {9, 9, 9};
    sampler->Begin(kOrigin, 0.5f, 2.0f);
    EXPECT_EQ(0, sampler->SampleVelocity(kStill, dv, 0.5f, 2, 3, nv, 2, Preset(4))); // empty: passes dv
    EXPECT_EQ(1.0f, nv[0]);
    EXPECT_EQ(2.0f, nv[2]);
    const float other[3] = {5, 0, 0};
    sampler->AddCircle(other, 0.5f, 1.0f, kStill);
    EXPECT_EQ(0, sampler->SampleVelocity(kStill, dv, 0.5f, 2, 3, nv, 0.0f, Preset(4))); // no horizon
    EXPECT_EQ(1.0f, nv[0]);
    EXPECT_EQ(0, sampler->SampleVelocity(kStill, dv, 0.5f, 2, 0.0f, nv, 2, Preset(4))); // speed 0
    EXPECT_EQ(0.0f, nv[0]);
    EXPECT_EQ(0.0f, nv[2]);
    // Depth 0: velocityBias of dv plus 0.04 of its perpendicular (dv.z, -dv.x).
    AvoidanceQualityParams flat = Preset(4);
    flat.depth = 0;
    EXPECT_EQ(0, sampler->SampleVelocity(kStill, dv, 0.5f, 2, 3, nv, 2, flat));
    EXPECT_FLOAT_EQ(0.7f * 1 + 0.04f * 2, nv[0]);
    EXPECT_FLOAT_EQ(0.7f * 2 - 0.04f * 1, nv[2]);
}

TEST(AvoidanceSampler, PenaltiesOfOverlapsAndTouchingWalls)
{
    SamplerPtr sampler(CreateAvoidanceSampler());
    const float dv[3] = {1, 0, 0};
    // Agent radius 0.5, a still circle of radius 0.5 at 0.5: already overlapping.
    sampler->Begin(kOrigin, 0.5f, 2.0f);
    const float near[3] = {0.5f, 0, 0};
    sampler->AddCircle(near, 0.5f, 1.0f, kStill);
    sampler->Prepare(Preset(4), 1.0f, 2.0f);
    // Sweep of (1, 0) from 0 against radius 1 at 0.5: t0 -0.5, t1 1.5; time -2 t0 / t1.
    const float c[2] = {1, 0};
    const float t = 2.0f * 0.5f / 1.5f;
    const float expected = 0.1f * 1.0f + 2.0f / (0.1f + t / 2.0f);
    EXPECT_NEAR(expected, sampler->ProcessSample(c, kOrigin, kStill, dv, 0.5f), 1e-5f);

    // A wall touching the agent, the candidate pointing into it.
    sampler->Begin(kOrigin, 0.5f, 2.0f);
    const float s[3] = {-1, 0, 0.01f}, e[3] = {1, 0, 0.01f};
    sampler->AddSegment(s, e);
    ASSERT_EQ(1, sampler->GetWallCount());
    EXPECT_TRUE(sampler->GetWall(0).touching);
    sampler->Prepare(Preset(4), 1.0f, 2.0f);
    const float into[2] = {0, 1}, away[2] = {0, -1};
    const float dvInto[3] = {0, 0, 1}, dvAway[3] = {0, 0, -1};
    EXPECT_NEAR(0.1f + 2.0f / 0.1f, sampler->ProcessSample(into, kOrigin, kStill, dvInto, 0.5f), 1e-4f);
    EXPECT_NEAR(0.1f + 2.0f / (0.1f + 1.0f), sampler->ProcessSample(away, kOrigin, kStill, dvAway, 0.5f), 1e-5f);
}

TEST(AvoidanceSampler, WallsBehindTheAgentAreIgnored)
{
    SamplerPtr sampler(CreateAvoidanceSampler());
    sampler->Begin(kOrigin, 0.5f, 2.0f);
    const float a[3] = {-1, 0, 1}, b[3] = {1, 0, 1};
    sampler->AddSegment(b, a); // agent on its back side
    sampler->AddSegment(a, b); // agent in front
    ASSERT_EQ(1, sampler->GetWallCount());
    EXPECT_EQ(-1.0f, sampler->GetWall(0).start[0]);
}

TEST(AvoidanceSampler, ObstaclesAddTheirSliceAsCirclesAndEdges)
{
    SamplerPtr sampler(CreateAvoidanceSampler());
    const float up[3] = {0, 1, 0}, x[3] = {1, 0, 0}, z[3] = {0, 0, 1};
    // An upright capsule cut through its middle: a segment of length 0, so
    // two discs and an edge; still sampled.
    sampler->Begin(kOrigin, 0.5f, 2.0f);
    const float capsule[3] = {3, 1, 0}, capSize[3] = {0.5f, 1, 0.5f};
    sampler->AddCapsuleObstacle(capsule, capSize, up, kStill);
    EXPECT_EQ(2, sampler->GetCircleCount());
    EXPECT_EQ(1, sampler->GetEdgeCount());
    EXPECT_FLOAT_EQ(1.0f, sampler->GetCircle(0).radius);
    const float dv[3] = {1, 0, 0};
    float nv[3];
    EXPECT_GT(sampler->SampleVelocity(kStill, dv, 0.5f, 2, 1, nv, 2, Preset(4)), 0);
    // A lying capsule: two discs and the edge between them.
    sampler->Begin(kOrigin, 0.5f, 2.0f);
    const float lying[3] = {0, 1, 3}, lyingSize[3] = {0.5f, 2, 0.5f};
    sampler->AddCapsuleObstacle(lying, lyingSize, x, kStill);
    EXPECT_EQ(2, sampler->GetCircleCount());
    EXPECT_EQ(1, sampler->GetEdgeCount());
    // A box ahead on +x shows its one facing side: an edge and its two corners.
    sampler->Begin(kOrigin, 0.5f, 2.0f);
    // (Its vertical edges cross the agent's head height 2; a box from 0 to 2
    // exactly would give no crossing at all.)
    const float box[3] = {3, 1.5f, 0}, half[3] = {1, 1, 1};
    sampler->AddBoxObstacle(box, half, x, up, z, kStill);
    EXPECT_EQ(1, sampler->GetEdgeCount());
    EXPECT_EQ(2, sampler->GetCircleCount());
    EXPECT_FLOAT_EQ(2.0f, sampler->GetEdge(0).start[0]);
    EXPECT_FLOAT_EQ(2.0f, sampler->GetEdge(0).end[0]);
    // Standing inside the box's slice: nothing faces the agent.
    const float inside[3] = {3, 0, 0};
    sampler->Begin(inside, 0.3f, 2.0f);
    sampler->AddBoxObstacle(box, half, x, up, z, kStill);
    EXPECT_EQ(0, sampler->GetEdgeCount());
    EXPECT_EQ(0, sampler->GetCircleCount());
}

TEST(AvoidanceSampler, AHeadOnEncounterTurnsAside)
{
    SamplerPtr sampler(CreateAvoidanceSampler());
    sampler->Begin(kOrigin, 0.5f, 2.0f);
    const float other[3] = {3, 0, 0}, otherVel[3] = {-1, 0, 0};
    sampler->AddCircle(other, 0.5f, 1.0f, otherVel);
    const float dv[3] = {1, 0, 0};
    float nv[3];
    sampler->SampleVelocity(dv, dv, 0.5f, 2, 1, nv, 2, Preset(4));
    // The straight candidate hits within 1 s; the choice must clear the circle
    // of radius 1 around the other for the horizon, or at least veer off.
    EXPECT_GT(std::fabs(nv[2]), 0.1f);
    float t0, t1;
    const float p[2] = {0, 0}, c[2] = {3, 0};
    const float rel[2] = {nv[0] + 1, nv[2]};
    const bool hit = SweepCircleCircle(p, rel, c, 1.0f, t0, t1);
    EXPECT_TRUE(!hit || t0 > 1.0f);
}

// The penalty worked out sample by sample from the stored obstacles, the
// obstacle terms recomputed for every candidate: the sampler hoists those
// terms out of its candidate loop and must give the very same floats, or
// agents would take other paths.
float DirectPenalty(const AvoidanceSampler& s, const AvoidanceQualityParams& preset, float vmax, float horizon,
                    const float* c, const float* pos, const float* v, const float* dv, float& impactTime)
{
    const float p[2] = {pos[0], pos[2]};
    float tmin = horizon;
    for (int i = 0; i < s.GetCircleCount(); ++i)
    {
        const AvoidanceSampler::Circle& cir = s.GetCircle(i);
        const float w = cir.weight;
        const float rel[2] = {c[0] - (w * cir.vel[0] + (1 - w) * v[0]), c[1] - (w * cir.vel[1] + (1 - w) * v[2])};
        float t0, t1;
        if (!SweepCircleCircle(p, rel, cir.pos, cir.radius, t0, t1))
            continue;
        const float t = (t0 < 0.0f && t1 > 0.0f) ? -2.0f * t0 / t1 : t0;
        if (t >= 0.0f && t < tmin)
            tmin = t;
    }
    for (int i = 0; i < s.GetEdgeCount(); ++i)
    {
        const AvoidanceSampler::Edge& e = s.GetEdge(i);
        const float w = e.weight;
        const float rel[2] = {c[0] - (w * e.vel[0] + (1 - w) * v[0]), c[1] - (w * e.vel[1] + (1 - w) * v[2])};
        float t0, t1;
        if (!SweepCircleRectangle(p, rel, e.middle, e.dir, e.halfLength, e.radius, t0, t1))
            continue;
        float t = (t0 < 0.0f && t1 > 0.0f) ? -2.0f * t0 / t1 : t0;
        const float h[2] = {p[0] + t * rel[0], p[1] + t * rel[1]};
        const float ex = e.end[0] - e.start[0], ez = e.end[1] - e.start[1];
        const float len2 = ex * ex + ez * ez;
        float along = 0.0f;
        if (len2 > 0.0f)
            along = std::clamp(((h[0] - e.start[0]) * ex + (h[1] - e.start[1]) * ez) / len2, 0.0f, 1.0f);
        const float k = 1.0f - 2.0f * along;
        t = t * (0.5f + 0.5f * k * k);
        if (t >= 0.0f && t < tmin)
            tmin = t;
    }
    for (int i = 0; i < s.GetWallCount(); ++i)
    {
        const AvoidanceSampler::Wall& wall = s.GetWall(i);
        if (wall.touching)
        {
            if ((wall.end[1] - wall.start[1]) * c[0] - (wall.end[0] - wall.start[0]) * c[1] > 0.0f)
                continue;
            tmin = 0.0f;
            break;
        }
        const float t = IntersectRaySegment2D(p, c, wall.start, wall.end) / wall.timeScale;
        if (t <= tmin)
            tmin = t;
    }
    impactTime = tmin;
    const float invMax = 1.0f / vmax;
    const float desired = preset.weightDesiredVelocity *
                          std::sqrt((c[0] - dv[0]) * (c[0] - dv[0]) + (c[1] - dv[2]) * (c[1] - dv[2])) * invMax;
    const float current = preset.weightCurrentVelocity *
                          std::sqrt((c[0] - v[0]) * (c[0] - v[0]) + (c[1] - v[2]) * (c[1] - v[2])) * invMax;
    return desired + current + preset.weightTimeToImpact / (0.1f + tmin * (1.0f / horizon));
}

TEST(AvoidanceSampler, PenaltiesEqualTheDirectSweepBitForBit)
{
    SamplerPtr sampler(CreateAvoidanceSampler());
    std::mt19937 random(141);
    std::uniform_real_distribution<float> coord(-4.0f, 4.0f), speed(-2.0f, 2.0f), size(0.1f, 1.0f), unit(0.0f, 1.0f);
    const float up[3] = {0, 1, 0}, right[3] = {1, 0, 0}, forward[3] = {0, 0, 1};
    int hits = 0;
    for (int scene = 0; scene < 40; ++scene)
    {
        const float pos[3] = {coord(random), 0, coord(random)};
        sampler->Begin(pos, 0.3f, 2.0f);
        // Crowded scenes as well as empty ones, with moving and still neighbours.
        for (int i = 0, n = scene % 9; i < n; ++i)
        {
            const float c[3] = {pos[0] + coord(random), 0, pos[2] + coord(random)};
            const float vel[3] = {speed(random), 0, speed(random)};
            sampler->AddCircle(c, 0.3f + size(random), unit(random), (i & 1) ? vel : kStill);
        }
        if (scene % 3 == 0)
        {
            const float centre[3] = {pos[0] + coord(random), 0, pos[2] + coord(random)};
            const float extents[3] = {size(random), 1.0f, size(random)};
            const float vel[3] = {speed(random), 0, speed(random)};
            sampler->AddBoxObstacle(centre, extents, right, up, forward, vel);
        }
        if (scene % 4 == 1)
        {
            const float a[3] = {pos[0] + coord(random), 0, pos[2] + coord(random)};
            const float b[3] = {pos[0] + coord(random), 0, pos[2] + coord(random)};
            sampler->AddSegment(a, b);
        }
        const AvoidanceQualityParams preset = Preset(1 + scene % 4);
        const float vmax = 1.0f + unit(random), horizon = 1.0f + 2.0f * unit(random);
        sampler->Prepare(preset, vmax, horizon);
        // Each candidate against another own velocity, so that terms kept
        // from the previous call would show.
        for (int j = 0; j < 30; ++j)
        {
            const float v[3] = {speed(random), 0, speed(random)}, dv[3] = {speed(random), 0, speed(random)};
            const float c[2] = {speed(random), speed(random)};
            float impactTime = 0.0f;
            const float expected = DirectPenalty(*sampler, preset, vmax, horizon, c, pos, v, dv, impactTime);
            const float penalty = sampler->ProcessSample(c, pos, v, dv, 0.3f);
            EXPECT_EQ(expected, penalty) << "scene " << scene << " candidate " << j;
            hits += impactTime < horizon ? 1 : 0;
        }
    }
    EXPECT_GT(hits, 100); // enough candidates meet an obstacle within the horizon
}

TEST(AvoidanceSampler, SweepsAndRays)
{
    const float p[2] = {0, 0};
    const float v[2] = {1, 0}, m[2] = {5, 0}, dir[2] = {1, 0};
    float t0, t1;
    ASSERT_TRUE(SweepCircleRectangle(p, v, m, dir, 1.0f, 0.5f, t0, t1));
    EXPECT_FLOAT_EQ(4.0f, t0);
    EXPECT_FLOAT_EQ(6.0f, t1);
    // Moving exactly along the direction leaves the side slab unconstrained,
    // so even a point beside the rectangle reads as a hit of the other slab.
    const float beside[2] = {0, 2};
    EXPECT_TRUE(SweepCircleRectangle(beside, v, m, dir, 1.0f, 0.5f, t0, t1));
    EXPECT_FLOAT_EQ(4.0f, t0);
    const float slow[2] = {0.001f, 0};
    EXPECT_FALSE(SweepCircleCircle(p, slow, m, 1.0f, t0, t1));
    const float s[2] = {2, -1}, e[2] = {2, 1};
    EXPECT_FLOAT_EQ(2.0f, IntersectRaySegment2D(p, v, s, e));
    const float back[2] = {-1, 0};
    EXPECT_EQ(FLT_MAX, IntersectRaySegment2D(p, back, s, e));
}
} // namespace AvoidanceSamplerTests
