#pragma once
// The plain way of moving a crowd, the navigation benchmarks' peer: each
// agent seeks its target in a straight line, is pushed off every neighbour
// within range (a brute-force loop over all pairs) and takes an Euler step.
// No mesh, corridors, grid or sampled avoidance.

#include <cmath>
#include <vector>

struct PlainCrowd
{
    struct Agent
    {
        float p[3], v[3], target[3];
    };

    PlainCrowd(float agentRadius, float agentSpeed) : radius(agentRadius), speed(agentSpeed), range(2.5f * agentRadius)
    {
    }

    void Add(const float* start, const float* target)
    {
        Agent a = {{start[0], start[1], start[2]}, {0, 0, 0}, {target[0], target[1], target[2]}};
        agents.push_back(a);
    }

    void Step(float dt)
    {
        const size_t n = agents.size();
        for (size_t i = 0; i < n; ++i)
        {
            Agent& a = agents[i];
            float dx = a.target[0] - a.p[0], dz = a.target[2] - a.p[2];
            const float len = std::sqrt(dx * dx + dz * dz);
            if (len > 1e-4f)
            {
                dx = dx / len * speed;
                dz = dz / len * speed;
            }
            float sx = 0, sz = 0;
            for (size_t j = 0; j < n; ++j)
            {
                if (j == i)
                    continue;
                const float ox = a.p[0] - agents[j].p[0], oz = a.p[2] - agents[j].p[2];
                const float q = ox * ox + oz * oz;
                if (q < 1e-5f || q > range * range)
                    continue;
                const float d = std::sqrt(q);
                const float w = (1 - (d / range) * (d / range)) / d;
                sx += ox * w;
                sz += oz * w;
            }
            a.v[0] = dx + sx;
            a.v[2] = dz + sz;
        }
        for (Agent& a : agents)
        {
            a.p[0] += a.v[0] * dt;
            a.p[2] += a.v[2] * dt;
        }
    }

    std::vector<Agent> agents;
    float radius, speed, range;
};
