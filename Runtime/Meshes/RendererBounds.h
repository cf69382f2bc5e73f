#pragma once
// The bounds of a game object's own renderer (its first component that is
// a Renderer; children do not count): in the game object's local space or
// in world space. False with a zero box when there is no renderer or its
// bounds have no extent. Main thread.

#include "Runtime/Core/Math/AABB.h"

namespace Quelt
{
class GameObject;
}

bool CalculateLocalAABB(Quelt::GameObject& gameObject, AABB& out);
bool CalculateWorldAABB(Quelt::GameObject& gameObject, AABB& out);
// The world bounds of the game object's own renderer, as scripts see them:
// a zero box, and false, without a renderer or without extent.
bool GetRendererWorldBounds(AABB& out, Quelt::GameObject& gameObject);
AABB CalculateWorldAABB(Quelt::GameObject& gameObject);
