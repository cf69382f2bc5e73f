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

namespace Quelt
{
class GameObject;
}

class IRaycast
{
public:
    virtual ~IRaycast() {}

    // The game object of the first collider that the ray (direction of
    // length 1) hits within the distance on the layers of the mask, or null;
    // the module answers, main thread.
    virtual Quelt::GameObject* RaycastForGameObject(const Ray& /*ray*/, float /*distance*/, uint32_t /*layerMask*/,
                                                    int /*triggerMode*/)
    {
        return nullptr;
    }

    // Whether the ray (direction of length 1) hits a collider within the
    // distance on the layers of the mask. The module allows one calling
    // thread at a time; callers on jobs cast their rays on the main thread
    // first.
    virtual bool Raycast(const Ray& /*ray*/, float /*distance*/, uint32_t /*layerMask*/, int /*triggerMode*/)
    {
        return false;
    }

    // True at the first box that the segment's box touches (inclusive);
    // false when none does or count is 0.
    static bool IntersectAny(const Ray& ray, float distance, AABB* boxes, size_t count);
    static bool IntersectAny(const BatchedRaycast& ray, AABB* boxes, size_t count);
    // The box of every start and end point; the inverted infinite box when empty.
    static MinMaxAABB ComputeBatchAABB(const dynamic_array<BatchedRaycast>& rays);
};

IRaycast* GetRaycastInterface();
void SetRaycastInterface(IRaycast* instance);
