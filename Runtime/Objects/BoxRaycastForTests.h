/*
 * Answers raycasts by testing the ray against a list of boxes, filtered by layer, and records
 * under a lock how often and from which threads it was called. Tests add boxes first, let the code
 * under test cast rays, and then read the counters.
 */
#pragma once
// Tests: a raycast interface that answers from boxes, standing in for the
// physics module, and counts the threads that call it (the real module
// takes one at a time). Install it with SetRaycastInterface for a scope.

#include "Runtime/Core/Math/AABB.h"
#include "Runtime/Objects/IRaycast.h"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

class BoxRaycastForTests : public IRaycast
{
public:
    struct Box
    {
        AABB bounds;
        int layer;
    };

    // The layer is used as a shift count, so it has to be 0 to 31.
    void AddBox(const AABB& bounds, int layer = 0) { m_Boxes.push_back(Box{bounds, layer}); }

    bool Raycast(const Ray& ray, float distance, uint32_t layerMask, int) override
    {
        {
            std::lock_guard<std::mutex> lock(m_Lock);
            m_Threads.insert(std::this_thread::get_id());
            ++m_Calls;
        }
        // The boxes are read outside the lock, so they have to be added before rays are cast from
        // other threads.
        for (const Box& box : m_Boxes)
            if ((layerMask & (1u << box.layer)) != 0 && Hits(ray, distance, box.bounds))
                return true;
        return false;
    }

    size_t CallingThreadCount() const
    {
        std::lock_guard<std::mutex> lock(m_Lock);
        return m_Threads.size();
    }
    int CallCount() const
    {
        std::lock_guard<std::mutex> lock(m_Lock);
        return m_Calls;
    }

private:
    // The slab test over [0, distance].
    static bool Hits(const Ray& ray, float distance, const AABB& box)
    {
        // Distances are multiples of the direction vector, so they are lengths only when it has
        // length 1.
        float t0 = 0.0f, t1 = distance;
        const Vector3f lo = box.GetMin(), hi = box.GetMax();
        const float origin[3] = {ray.m_Origin.x, ray.m_Origin.y, ray.m_Origin.z};
        const float direction[3] = {ray.m_Direction.x, ray.m_Direction.y, ray.m_Direction.z};
        const float mins[3] = {lo.x, lo.y, lo.z}, maxs[3] = {hi.x, hi.y, hi.z};
        for (int axis = 0; axis < 3; ++axis)
        {
            // The ray runs parallel to these two faces, and dividing by a value near zero would be
            // useless: it hits only if it starts between them.
            if (std::fabs(direction[axis]) < 1e-12f)
            {
                if (origin[axis] < mins[axis] || origin[axis] > maxs[axis])
                    return false;
                continue;
            }
            float a = (mins[axis] - origin[axis]) / direction[axis];
            float b = (maxs[axis] - origin[axis]) / direction[axis];
            // A negative direction meets the upper face first.
            if (a > b)
                std::swap(a, b);
            t0 = std::max(t0, a);
            t1 = std::min(t1, b);
            // The spans no longer overlap. From x = 0 along +x, a box from 2 to 3 with distance 1
            // gives t0 = 2 and t1 = 1: a miss.
            if (t0 > t1)
                return false;
        }
        return true;
    }

    std::vector<Box> m_Boxes;
    mutable std::mutex m_Lock;
    std::set<std::thread::id> m_Threads;
    int m_Calls = 0;
};
