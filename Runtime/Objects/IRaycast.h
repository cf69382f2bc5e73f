#pragma once
// The 3D physics module's raycast interface, with the box tests that the core
// answers itself. Published like the other module interfaces (set at module
// setup, reset at clean-up); the box tests are pure and thread-safe.

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Math/AABB.h"
#include "Runtime/Core/Math/Ray.h"
#include "Runtime/Core/Math/Vector2f.h"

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
class Collider;

// One hit of a 3D query. The layout is the managed RaycastHit's, byte for
// byte: the bindings write these records into managed arrays.
struct RaycastHit
{
    Vector3f m_Point;
    Vector3f m_Normal;
    // The source mesh's triangle, 0xFFFFFFFF for other shapes.
    uint32_t m_FaceID;
    float m_Distance;
    // Barycentric on the triangle; (0, 0) for sweeps.
    Vector2f m_UV;
    // The native collider here; the bindings store the managed one.
    Collider* m_Collider;
};
static_assert(sizeof(void*) != 8 || sizeof(RaycastHit) == 48, "RaycastHit is the managed record's layout");

// One result of a batched raycast.
struct BatchedRaycastHit
{
    // The segment's position in the batch (not its userData).
    uint32_t rayIndex;
    Vector3f point;
    Vector3f normal;
    int32_t colliderInstanceID;
    // The collider's body, or the collider itself without one.
    int32_t bodyInstanceID;
};
static_assert(sizeof(BatchedRaycastHit) == 36, "a batched hit is 36 bytes");

class IRaycast
{
public:
    virtual ~IRaycast() {}

    // The first four slots keep the order that callers in other modules use.
    // The closest hit of each segment against the shapes (at most
    // maxCollisionShapes of them) around the whole batch; hits has room for
    // one record a segment. Segments starting inside a shape pass through it
    // unless interiorCollisions; triggers are never hit. The hits written.
    virtual size_t RaycastBatch(const dynamic_array<BatchedRaycast>& /*rays*/, BatchedRaycastHit*& /*hits*/,
                                uint32_t /*layerMask*/, bool /*collidesWithDynamic*/, int /*maxCollisionShapes*/,
                                int /*triggerMode*/, bool /*interiorCollisions*/)
    {
        return 0;
    }
    // The closest hit of the ray (direction of length 1) within the distance;
    // false leaves the record as it was.
    virtual bool Raycast(const Ray& /*ray*/, float /*distance*/, uint32_t /*layerMask*/, int /*triggerMode*/,
                         RaycastHit& /*hit*/)
    {
        return false;
    }
    // Every hit appended, records with native colliders; the count added.
    virtual size_t RaycastAll(const Ray& /*ray*/, float /*distance*/, uint32_t /*layerMask*/, int /*triggerMode*/,
                              dynamic_array<RaycastHit>& /*hits*/)
    {
        return 0;
    }
    // The hit collider's body's game object, else the collider's; null
    // when the record has no collider.
    virtual Quelt::GameObject* GetHitGameObject(const RaycastHit& /*hit*/) { return nullptr; }

    // Shortcuts of the engine's own callers, after the shared slots.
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
