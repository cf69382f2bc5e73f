#include "Runtime/Navigation/Crowd/AvoidanceSampler.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <memory>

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
