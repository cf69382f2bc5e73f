// String pulling: the portals between the corridor's polygons and the
// straight path the funnel pulls through them.
#include "Runtime/Navigation/NavMeshQueryInternal.h"

#include "Runtime/Navigation/NavMeshGeometry.h"

namespace
{
float TriArea2D(const float* a, const float* b, const float* c)
{
    const float abx = b[0] - a[0], abz = b[2] - a[2];
    const float acx = c[0] - a[0], acz = c[2] - a[2];
    return acx * abz - abx * acz;
}
} // namespace

// Needs a link leading from the first polygon to the second; being neighbours in space is not
// enough. left and right are written only on success.
NavMeshStatus NavMeshQuery::GetPortalPoints(NavMeshPolyRef from, NavMeshPolyRef to, float* left, float* right) const
{
    if (DecodePolyIdType(from) == kPolyTypeOffMeshConnection || DecodePolyIdType(to) == kPolyTypeOffMeshConnection)
    {
        const NavMeshLink* link = m_Mesh->GetFirstLink(from);
        while (link && link->ref != to)
            link = m_Mesh->GetNextLink(link);
        if (!link)
            return kNavMeshFailure;
        const OffMeshConnection* c =
            m_Mesh->GetOffMeshConnection(DecodePolyIdType(from) == kPolyTypeOffMeshConnection ? from : to);
        if (!c)
            return kNavMeshFailure;
        // The low bit of the link's edge picks the end of the connection. Both sides get that one
        // point, so the portal has no width and FindStraightPath has to place a corner on it.
        NavVecCopy(left, c->Snapped(link->edge & 1));
        NavVecCopy(right, c->Snapped(link->edge & 1));
        return kNavMeshSuccess;
    }
    const NavMeshTile* fromTile;
    const NavMeshPoly* fromPoly;
    const NavMeshTile* toTile;
    const NavMeshPoly* toPoly;
    // The target is looked up only to reject a bad reference; the portal itself comes from the
    // source polygon and its link.
    if (NavMeshStatusFailed(m_Mesh->GetTileAndPolyByRef(from, &fromTile, &fromPoly)) ||
        NavMeshStatusFailed(m_Mesh->GetTileAndPolyByRef(to, &toTile, &toPoly)))
        return kNavMeshFailure | kNavMeshInvalidParam;
    const NavMeshLink* link = m_Mesh->GetFirstPolyLink(fromTile, fromPoly);
    while (link && link->ref != to)
        link = m_Mesh->GetNextLink(link);
    if (!link)
        return kNavMeshFailure | kNavMeshInvalidParam;
    PortalPointsOfLink(fromTile, fromPoly, link, left, right);
    return kNavMeshSuccess;
}

namespace
{
// The corner list of string pulling: appends, or updates the last corner
// when the new one is the same point.
struct StraightPathWriter
{
    float* points;
    unsigned char* flags;
    NavMeshPolyRef* refs;
    int count;
    int max;

    // The merge test comes before the capacity test, so a full list can still have the flag and
    // ref of its last corner replaced. A new point that does not fit is dropped without a signal,
    // which is why callers ask Full() afterwards. flags and refs may be null.
    void AppendOrUpdate(const float* pos, unsigned char f, NavMeshPolyRef ref)
    {
        if (count > 0 && NavVecEqual(&points[(count - 1) * 3], pos))
        {
            if (flags)
                flags[count - 1] = f;
            if (refs)
                refs[count - 1] = ref;
            return;
        }
        if (count >= max)
            return;
        NavVecCopy(&points[count * 3], pos);
        if (flags)
            flags[count] = f;
        if (refs)
            refs[count] = ref;
        ++count;
    }
    bool Full() const { return count >= max; }
};
} // namespace

// Keeps a funnel made of an apex and a left and right side, and narrows it portal by portal. When
// one side would cross the other, the crossed side becomes a corner and the new apex, and the walk
// resumes just behind the portal that corner came from. straightPathFlags and straightPathRefs are
// optional, while straightPath and straightPathCount are written without a null check.
NavMeshStatus NavMeshQuery::FindStraightPath(const float* startPos, const float* endPos, const NavMeshPolyRef* path,
                                             int pathSize, float* straightPath, unsigned char* straightPathFlags,
                                             NavMeshPolyRef* straightPathRefs, int* straightPathCount,
                                             int maxStraightPath) const
{
    *straightPathCount = 0;
    if (!path || pathSize <= 0 || !path[0] || maxStraightPath <= 0)
        return kNavMeshFailure | kNavMeshInvalidParam;
    StraightPathWriter out{straightPath, straightPathFlags, straightPathRefs, 0, maxStraightPath};
    out.AppendOrUpdate(startPos, kStraightPathStart, path[0]);

    if (pathSize > 1)
    {
        // All three points start equal, a collapsed funnel that accepts whatever portal comes
        // first. For each side, the index remembers which portal set it, and the ref and type
        // describe the polygon entered through that portal.
        float apex[3], left[3], right[3];
        NavVecCopy(apex, startPos);
        NavVecCopy(left, startPos);
        NavVecCopy(right, startPos);
        int apexIndex = 0, leftIndex = 0, rightIndex = 0;
        uint32_t leftType = kPolyTypeGround, rightType = kPolyTypeGround;
        NavMeshPolyRef leftRef = path[0], rightRef = path[0];

        // Each corner stores a point or merges with the last one; the walk
        // back to the apex is bounded so that merged corners cannot repeat.
        const int64_t stepBudget = int64_t(pathSize) * (maxStraightPath + 4);
        // For example, 10 polygons and room for 16 points allow 10 * 20 = 200 iterations.
        int64_t steps = 0;
        // The funnel walks back to its apex after each corner: the portals it
        // has passed are kept, for the first ones of the path.
        constexpr int kKeptPortals = 32;
        // The left point is in the first three floats and the right point in the last three.
        // Entries below keptCount are filled without gaps, so an index below it is a hit; later
        // portals are computed again on each walk back.
        float kept[kKeptPortals][6];
        int keptCount = 0;
        // Each step's portal as GetPortalPoints finds it; a step's end
        // polygon, looked up for it, is the next step's start.
        NavMeshPolyRef knownRef = 0;
        const NavMeshTile* knownTile = nullptr;
        const NavMeshPoly* knownPoly = nullptr;
        auto PortalOfStep = [&](NavMeshPolyRef from, NavMeshPolyRef to, float* l, float* r)
        {
            if (DecodePolyIdType(from) == kPolyTypeOffMeshConnection ||
                DecodePolyIdType(to) == kPolyTypeOffMeshConnection)
                return !NavMeshStatusFailed(GetPortalPoints(from, to, l, r));
            const NavMeshTile* fromTile;
            const NavMeshPoly* fromPoly;
            // knownRef starts at 0 with null pointers, so a zero reference must go through the
            // real lookup. Steps over off-mesh connections leave the remembered polygon alone; the
            // comparison by ref then simply misses.
            if (from != 0 && from == knownRef)
            {
                fromTile = knownTile;
                fromPoly = knownPoly;
            }
            else if (NavMeshStatusFailed(m_Mesh->GetTileAndPolyByRef(from, &fromTile, &fromPoly)))
                return false;
            const NavMeshTile* toTile;
            const NavMeshPoly* toPoly;
            if (NavMeshStatusFailed(m_Mesh->GetTileAndPolyByRef(to, &toTile, &toPoly)))
                return false;
            knownRef = to;
            knownTile = toTile;
            knownPoly = toPoly;
            const NavMeshLink* link = m_Mesh->GetFirstPolyLink(fromTile, fromPoly);
            while (link && link->ref != to)
                link = m_Mesh->GetNextLink(link);
            if (!link)
                return false;
            PortalPointsOfLink(fromTile, fromPoly, link, l, r);
            return true;
        };
        for (int i = 0; i < pathSize && ++steps <= stepBudget; ++i)
        {
            float l[3], r[3];
            uint32_t toType;
            if (i + 1 < pathSize)
            {
                bool found = true;
                if (i < keptCount)
                {
                    NavVecCopy(l, kept[i]);
                    NavVecCopy(r, kept[i] + 3);
                }
                else if (!PortalOfStep(path[i], path[i + 1], l, r))
                    found = false;
                else if (i == keptCount && i < kKeptPortals)
                {
                    NavVecCopy(kept[i], l);
                    NavVecCopy(kept[i] + 3, r);
                    ++keptCount;
                }
                if (!found)
                {
                    // The corridor is broken here, so the path stops at the point of the last
                    // reachable polygon's boundary nearest to the end. That point carries no end
                    // flag, and the result is marked partial. If even this fails, the caller sees
                    // a count of 0 although the start was already stored.
                    float closest[3];
                    if (NavMeshStatusFailed(ClosestPointOnPolyBoundary(path[i], endPos, closest)))
                        return kNavMeshFailure | kNavMeshInvalidParam;
                    out.AppendOrUpdate(closest, 0, path[i]);
                    *straightPathCount = out.count;
                    return kNavMeshSuccess | kNavMeshPartialResult |
                           (out.Full() ? NavMeshStatus(kNavMeshBufferTooSmall) : 0u);
                }
                toType = DecodePolyIdType(path[i + 1]);
                if (i == 0)
                {
                    float t;
                    // The start lies on the first portal, within about 0.001 units. Such a portal
                    // would open the funnel to a flat angle with no usable area, so it is skipped
                    // and the funnel stays collapsed for the next one. This runs only once, since
                    // a walk back resumes at index 1 or later.
                    if (DistancePointSegmentSqr2D(apex, l, r, t) < 1.0000001e-6f)
                    {
                        if (toType == kPolyTypeOffMeshConnection)
                            out.AppendOrUpdate(l, kStraightPathOffMeshConnection, path[1]);
                        continue;
                    }
                }
            }
            else
            {
                // The last step treats the end point as a portal of zero width. Its ref is stored
                // as 0 below, and that is how a corner is later recognised as the end.
                NavVecCopy(l, endPos);
                NavVecCopy(r, endPos);
                toType = kPolyTypeGround;
            }

            // Right side of the funnel.
            if (TriArea2D(apex, right, r) <= 0.0f)
            {
                // A collapsed side takes any point. Otherwise r must still lie on its own side of
                // the left edge: with left at (-1, 1), r = (0.5, 1) gives 1.5 and narrows the
                // funnel, while (-2, 1) gives -1 and makes left a corner.
                if (NavVecEqual(apex, right) || TriArea2D(apex, left, r) > 0.0f)
                {
                    NavVecCopy(right, r);
                    rightRef = i + 1 < pathSize ? path[i + 1] : 0;
                    rightType = toType;
                    rightIndex = i;
                }
                else
                {
                    NavVecCopy(apex, left);
                    apexIndex = leftIndex;
                    const unsigned char f = leftRef == 0                             ? kStraightPathEnd
                                            : leftType == kPolyTypeOffMeshConnection ? kStraightPathOffMeshConnection
                                                                                     : 0;
                    out.AppendOrUpdate(apex, f, leftRef);
                    if (f == kStraightPathEnd || out.Full())
                    {
                        *straightPathCount = out.count;
                        return kNavMeshSuccess | (out.Full() ? NavMeshStatus(kNavMeshBufferTooSmall) : 0u);
                    }
                    // Collapsing both sides makes the next portal replace them together with their
                    // refs and types, so the old values are not used again.
                    NavVecCopy(left, apex);
                    NavVecCopy(right, apex);
                    leftIndex = rightIndex = apexIndex;
                    // The loop increment then moves on to the portal after the corner's. A corner
                    // set by portal 2 but found at step 7 resumes at portal 3.
                    i = apexIndex;
                    continue;
                }
            }

            // Left side of the funnel.
            if (TriArea2D(apex, left, l) >= 0.0f)
            {
                // The right side may have moved in this same step. For a portal of zero width
                // inside an open funnel, right then equals l, the area is 0 and the else branch
                // emits that point. This is how off-mesh ends become corners, and how the end
                // point usually finishes the path with ref 0.
                if (NavVecEqual(apex, left) || TriArea2D(apex, right, l) < 0.0f)
                {
                    NavVecCopy(left, l);
                    leftRef = i + 1 < pathSize ? path[i + 1] : 0;
                    leftType = toType;
                    leftIndex = i;
                }
                else
                {
                    NavVecCopy(apex, right);
                    apexIndex = rightIndex;
                    const unsigned char f = rightRef == 0                             ? kStraightPathEnd
                                            : rightType == kPolyTypeOffMeshConnection ? kStraightPathOffMeshConnection
                                                                                      : 0;
                    out.AppendOrUpdate(apex, f, rightRef);
                    if (f == kStraightPathEnd || out.Full())
                    {
                        *straightPathCount = out.count;
                        return kNavMeshSuccess | (out.Full() ? NavMeshStatus(kNavMeshBufferTooSmall) : 0u);
                    }
                    NavVecCopy(left, apex);
                    NavVecCopy(right, apex);
                    leftIndex = rightIndex = apexIndex;
                    i = apexIndex;
                    continue;
                }
            }
        }
    }

    // A last point equal to the end is taken back and written again, so that it carries the end
    // flag and ref 0. If start and end coincide, the result is a single point flagged as the end.
    if (out.count > 0 && NavVecEqual(&straightPath[(out.count - 1) * 3], endPos))
        --out.count;
    if (!out.Full())
    {
        NavVecCopy(&straightPath[out.count * 3], endPos);
        if (straightPathFlags)
            straightPathFlags[out.count] = kStraightPathEnd;
        if (straightPathRefs)
            straightPathRefs[out.count] = 0;
        ++out.count;
    }
    *straightPathCount = out.count;
    // The flag reports a filled buffer, so it is also set when the end point took exactly the last
    // slot.
    return kNavMeshSuccess | (out.Full() ? NavMeshStatus(kNavMeshBufferTooSmall) : 0u);
}
