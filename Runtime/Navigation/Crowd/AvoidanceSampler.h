#pragma once
// Chooses one agent's velocity for the frame: filled with moving circles,
// wall segments and obstacle edge capsules, it scores a fixed pattern of
// candidates around the desired velocity on several levels of refinement.
// One thread at a time; fixed arrays, no allocation while sampling.

#include <cstdint>

struct AvoidanceQualityParams
{
    float velocityBias;
    float weightDesiredVelocity;
    float weightCurrentVelocity;
    float weightTimeToImpact;
    uint8_t divisions;
    uint8_t rings;
    uint8_t depth;
};

class AvoidanceSampler
{
public:
    static constexpr int kMaxItems = 104;

    struct Circle
    {
        float pos[2];
        float vel[2];
        float radius;
        float weight;
    };
    struct Wall
    {
        float start[2];
        float end[2];
        float timeScale;
        bool touching;
    };
    struct Edge
    {
        float start[2], end[2], vel[2], middle[2], dir[2];
        float halfLength;
        float radius;
        float weight;
    };

    void Reset();
    void Begin(const float* pos, float radius, float height);
    void AddCircle(const float* pos, float radius, float weight, const float* vel);
    void AddSegment(const float* start, const float* end);
    void AddCapsuleObstacle(const float* obstaclePos, const float* size, const float* axisY, const float* vel);
    void AddBoxObstacle(const float* obstaclePos, const float* halfExtents, const float* axisX, const float* axisY,
                        const float* axisZ, const float* vel);
    void Prepare(const AvoidanceQualityParams& preset, float maxSpeed, float horizon);
    int SampleVelocity(const float* vel, const float* desiredVel, float radius, float height, float maxSpeed,
                       float* newVel, float horizon, const AvoidanceQualityParams& preset);
    float ProcessSample(const float* candidate, const float* pos, const float* vel, const float* desiredVel,
                        float radius);

    int GetCircleCount() const { return m_CircleCount; }
    int GetWallCount() const { return m_WallCount; }
    int GetEdgeCount() const { return m_EdgeCount; }
    const Circle& GetCircle(int i) const { return m_Circles[i]; }
    const Wall& GetWall(int i) const { return m_Walls[i]; }
    const Edge& GetEdge(int i) const { return m_Edges[i]; }

private:
    void AddEdge(const float* a, const float* b, const float* vel, float radius, float weight);
    // Per-obstacle terms that do not depend on the candidate velocity, worked
    // out once per agent instead of once per sample, with the same operations
    // in the same order so that every penalty stays bit-identical.
    void PrepareSampleTerms(const float* pos, const float* vel);
    float ProcessPreparedSample(const float* candidate, const float* desiredVel, const float* vel) const;

    // Per circle, one array a term so that four circles are swept at once:
    // w x obstacle velocity + (1 - w) x own velocity, obstacle centre - agent
    // position, and |offset|^2 - r^2.
    struct CircleTerms
    {
        float mixedX[kMaxItems] = {}, mixedZ[kMaxItems] = {};
        float offsetX[kMaxItems] = {}, offsetZ[kMaxItems] = {};
        float gap[kMaxItems] = {};
    };
    static_assert(kMaxItems % 4 == 0, "circle terms are read four at a time");

    Circle m_Circles[kMaxItems];
    Wall m_Walls[kMaxItems];
    Edge m_Edges[kMaxItems];
    CircleTerms m_CircleTerms;
    float m_EdgeMixedVel[kMaxItems][2];
    float m_SamplePos[2] = {0, 0};
    AvoidanceQualityParams m_Preset{};
    float m_AgentPos[3] = {0, 0, 0};
    float m_AgentRadius = 0.0f;
    float m_AgentHeight = 0.0f;
    float m_Horizon = 0.0f;
    float m_InvHorizon = 0.0f;
    float m_InvMaxSpeed = 0.0f;
    int m_CircleCount = 0;
    int m_WallCount = 0;
    int m_EdgeCount = 0;
};

AvoidanceSampler* CreateAvoidanceSampler();
void DestroyAvoidanceSampler(AvoidanceSampler* sampler);

bool SweepCircleCircle(const float* p, const float* v, const float* c, float r, float& t0, float& t1);
bool SweepCircleRectangle(const float* p, const float* v, const float* m, const float* dir, float a, float b, float& t0,
                          float& t1);
float IntersectRaySegment2D(const float* p, const float* d, const float* s, const float* e);
