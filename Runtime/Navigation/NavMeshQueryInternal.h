#pragma once
// What the path search and the funnel share: where a link crosses into its
// neighbour.
#include "Runtime/Navigation/NavMeshQuery.h"

#include "Runtime/Navigation/NavMeshGeometry.h"

// The portal of one of a ground polygon's links: the link's edge, cut to the
// link's range where it crosses a tile border on part of the edge.
inline void PortalPointsOfLink(const NavMeshTile* fromTile, const NavMeshPoly* fromPoly, const NavMeshLink* link,
                               float* left, float* right)
{
    const int v0 = fromPoly->verts[link->edge];
    const int v1 = fromPoly->verts[(link->edge + 1) % fromPoly->vertCount];
    const float* a = &fromTile->verts[v0 * 3];
    const float* b = &fromTile->verts[v1 * 3];
    if (link->side != kNavMeshNullLinkSide && (link->bmin != 0 || link->bmax != 255))
    {
        const float s = float(link->bmin) / 255.0f;
        const float t = float(link->bmax) / 255.0f;
        NavVecLerp(left, a, b, s > 0.0f ? s : 0.0f);
        NavVecLerp(right, a, b, t < 1.0f ? t : 1.0f);
    }
    else
    {
        NavVecCopy(left, a);
        NavVecCopy(right, b);
    }
}
