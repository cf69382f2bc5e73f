/*
 * Finds the game object's renderer and reports its box, either moved into the object's local space
 * or taken in world space. Both ways clear the result first and accept only a box with extent.
 */
#include "Runtime/Meshes/RendererBounds.h"

#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Rendering/Renderer.h"

namespace
{
const AABB kZeroBox(Vector3f::zero, Vector3f::zero);

bool HasExtent(const AABB& box)
{
    // One nonzero axis is enough, so a flat box such as (1, 0, 1) still counts.
    return box.GetExtent().x != 0.0f || box.GetExtent().y != 0.0f || box.GetExtent().z != 0.0f;
}
} // namespace

bool CalculateLocalAABB(Quelt::GameObject& gameObject, AABB& out)
{
    out = kZeroBox;
    Renderer* renderer = gameObject.QueryComponent<Renderer>();
    if (renderer == nullptr)
        return false;
    const AABB local = renderer->GetLocalAABB();
    if (!HasExtent(local))
        return false;
    Transform* transform = gameObject.QueryComponent<Transform>();
    Matrix4x4f toObject = renderer->GetWorldMatrix();
    // The renderer's matrix applies first, then world to local; without a Transform the box stays
    // in world space.
    if (transform != nullptr)
        MultiplyMatrices4x4(transform->GetWorldToLocalMatrix(), renderer->GetWorldMatrix(), toObject);
    TransformAABB(local, toObject, out);
    return true;
}

bool CalculateWorldAABB(Quelt::GameObject& gameObject, AABB& out)
{
    return GetRendererWorldBounds(out, gameObject);
}

bool GetRendererWorldBounds(AABB& out, Quelt::GameObject& gameObject)
{
    out = kZeroBox;
    Renderer* renderer = gameObject.QueryComponent<Renderer>();
    if (renderer == nullptr)
        return false;
    const AABB world = renderer->GetWorldAABBUpdated();
    if (!HasExtent(world))
        return false;
    out = world;
    return true;
}

AABB CalculateWorldAABB(Quelt::GameObject& gameObject)
{
    // The result flag can be dropped because a failed call leaves the zero box.
    AABB box;
    CalculateWorldAABB(gameObject, box);
    return box;
}
