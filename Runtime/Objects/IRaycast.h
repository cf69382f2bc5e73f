#pragma once
// The 3D physics module's raycast interface, with the box tests that the core
// answers itself. Published like the other module interfaces (set at module
// setup, reset at clean-up); the box tests are pure and thread-safe.

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Math/AABB.h"
#include "Runtime/Core/Math/Ray.h"

#include <cstddef>
#include <cstdint>

struct BatchedRaycast
{
    uint32_t userData;
    Vector3f start;
    Vector3f end;
    uint32_t index;
};

class IRaycast
{
public:
    virtual ~IRaycast() {}

    // True at the first box that the segment's box touches (inclusive);
    // false when none does or count is 0.
    static bool IntersectAny(const Ray& ray, float distance, AABB* boxes, size_t count);
    static bool IntersectAny(const BatchedRaycast& ray, AABB* boxes, size_t count);
    // The box of every start and end point; the inverted infinite box when empty.
    static MinMaxAABB ComputeBatchAABB(const dynamic_array<BatchedRaycast>& rays);
};

IRaycast* GetRaycastInterface();
void SetRaycastInterface(IRaycast* instance);
