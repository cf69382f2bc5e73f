// Cutting the obstacles' regions out of the mesh's polygons: clipping by
// each region's planes, the convex pieces that remain, and merging them back.
#include "Runtime/Navigation/Carving/CarveTileInternal.h"

#include <algorithm>
#include <cmath>

namespace
{
// Cut polygons keep to these bounds; a region that would need more is
// refused rather than overflowing or mixing up its plane tags.
constexpr int kCarveMaxClipVerts = 32;
// A plane's index has to fit the seven low bits of a tag, 0 to 127.
constexpr int kCarveMaxRegionPlanes = 128;
} // namespace

// Keeps the part where normal * p + d <= 0. Returns 1 when every point is beyond the plane and -1
// when nothing needs cutting, both leaving the polygon as it was, and 0 when it was rewritten. A
// tag belongs to the edge that ends at its point: below 0x80 the index of an original edge,
// otherwise 0x80 plus the plane that made the edge, so plane 5 gives 0x85.
int ClipPolygonByPlaneTagged(std::vector<Vector3f>& points, std::vector<uint8_t>& tags, const CarvePlane& plane,
                             int planeIndex, float e)
{
    const size_t n = points.size();
    float d[kCarveMaxClipVerts + 1];
    // Beyond the bounded buffer: treated as reaching nothing (Carve refuses
    // such regions before they get here).
    if (n > size_t(kCarveMaxClipVerts))
        return 1;
    float maxD = -kCarveLargest, minD = kCarveLargest;
    for (size_t i = 0; i < n; ++i)
    {
        float v = CarveDot(plane.normal, points[i]) + plane.d;
        // Points within e count as on the plane, which avoids new vertices a hair away from
        // existing ones. A polygon that only touches the plane is thus cut down to the touching
        // points, perhaps just one.
        if (std::fabs(v) < e)
            v = 0;
        d[i] = v;
        maxD = std::max(maxD, v);
        minD = std::min(minD, v);
    }
    if (maxD < 0)
        return -1;
    if (minD > 0)
        return 1;
    if (n == 1)
        return -1;
    const uint8_t planeTag = uint8_t(0x80 | (planeIndex & 0x7F));
    std::vector<Vector3f> out;
    std::vector<uint8_t> outTags;
    out.reserve(n + 1);
    for (size_t i = 0; i < n; ++i)
    {
        const size_t p = i == 0 ? n - 1 : i - 1;
        const float dp = d[p], dc = d[i];
        if (dp > 0 && dc < 0)
        {
            // Both crossings interpolate from the inner point to the outer one, so the two
            // directions along an edge use the same formula. With dp = 3 and dc = -1 the new point
            // lies 1/4 of the way out.
            out.push_back(points[i] + (points[p] - points[i]) * (-dc / (dp - dc)));
            outTags.push_back(planeTag);
        }
        else if (dp < 0 && dc > 0)
        {
            out.push_back(points[p] + (points[i] - points[p]) * (-dp / (dc - dp)));
            outTags.push_back(tags[i]);
        }
        if (dc <= 0)
        {
            out.push_back(points[i]);
            // Coming from outside onto a point that lies on the plane, the edge into it now runs
            // along the plane, so the original tag no longer fits.
            outTags.push_back(dp > 0 && dc == 0 ? planeTag : tags[i]);
        }
    }
    points.swap(out);
    tags.swap(outTags);
    return 0;
}

bool IsDegenerateTriangle(const Vector3f& a, const Vector3f& b, const Vector3f& c)
{
    const Vector3f u = b - a, v = c - a;
    const Vector3f x(u.y * v.z - u.z * v.y, u.z * v.x - u.x * v.z, u.x * v.y - u.y * v.x);
    // Only an area of exactly zero counts; thin slivers pass as triangles.
    return CarveDot(x, x) == 0.0f;
}

// Fills P minus K with triangles, where K is P after clipping. Take the square (0,0), (4,0),
// (4,4), (0,4) cut to x <= 2: K's one plane edge runs from (2,0) to (2,4). The first pass joins it
// to (4,0), the first of two equally far corners, and the walk from (2,4) adds the triangle with
// (4,0) and (4,4). It stops there because the next edge of P is still on K's border.
void SubtractConvexPiece(const std::vector<Vector3f>& P, const std::vector<Vector3f>& K,
                         const std::vector<uint8_t>& tags, const std::vector<CarvePlane>& planes, float e,
                         std::vector<std::vector<Vector3f>>& pieces)
{
    pieces.clear();
    const int n = int(P.size()), m = int(K.size());
    if (n < 3 || m < 1)
        return;
    // used[t] marks the edge from P[t-1] to P[t] as needing no triangle, at first because part of
    // it survives in K.
    std::vector<uint8_t> used(size_t(n), 0);
    for (uint8_t t : tags)
        if (t < 0x80 && t < n)
            used[t] = 1;
    auto tri = [&](const Vector3f& a, const Vector3f& b, const Vector3f& c) { pieces.push_back({a, b, c}); };
    // K shrank to one point, so a fan from it over P's edges covers P; edges that run through the
    // point give no triangle.
    if (m == 1)
    {
        for (int k = 0; k < n; ++k)
            if (!IsDegenerateTriangle(K[0], P[size_t(k)], P[size_t((k + 1) % n)]))
                tri(K[0], P[size_t(k)], P[size_t((k + 1) % n)]);
        return;
    }
    // For each K vertex, the P corner chosen for the plane edge ending there (fwd) and for the one
    // starting there (bwd), or -1 when that edge is an original one.
    std::vector<int> fwd(size_t(m), -1), bwd(size_t(m), -1);
    for (int i = 0; i < m; ++i)
    {
        if (tags[size_t(i)] < 0x80)
            continue;
        const int k = tags[size_t(i)] & 0x7F;
        if (k >= int(planes.size()))
            continue;
        int best = -1;
        float bestD = e;
        for (int j = 0; j < n; ++j)
        {
            const float dj = CarveDot(planes[size_t(k)].normal, P[size_t(j)]) + planes[size_t(k)].d;
            // Strictly greater, so the first of equally far corners wins, and corners within e of
            // the plane are never chosen.
            if (dj > bestD)
            {
                bestD = dj;
                best = j;
            }
        }
        if (best >= 0)
        {
            const int prev = i == 0 ? m - 1 : i - 1;
            fwd[size_t(i)] = best;
            bwd[size_t(prev)] = best;
            if (!IsDegenerateTriangle(K[size_t(i)], K[size_t(prev)], P[size_t(best)]))
                tri(K[size_t(i)], K[size_t(prev)], P[size_t(best)]);
        }
    }
    for (int i = 0; i < m; ++i)
    {
        const int f = fwd[size_t(i)], b = bwd[size_t(i)];
        // Fans around K[i] over the edges of P from one chosen corner towards the other. With no
        // second corner the walk ends at an edge already used; the guard bounds it to one round.
        if (f != -1 && f != b)
        {
            int k = f;
            for (int guard = 0; guard < n; ++guard)
            {
                const int k1 = (k + 1) % n;
                if (used[size_t(k1)])
                    break;
                if (IsDegenerateTriangle(K[size_t(i)], P[size_t(k)], P[size_t(k1)]))
                    break;
                tri(K[size_t(i)], P[size_t(k)], P[size_t(k1)]);
                used[size_t(k1)] = 1;
                k = k1;
                if (k1 == b)
                    break;
            }
        }
        // The same walk backwards from the other corner. It takes only edges the forward walk
        // left, as used is shared between them.
        if (b != -1 && b != f)
        {
            int k = b;
            for (int guard = 0; guard < n; ++guard)
            {
                const int k1 = (k + n - 1) % n;
                if (used[size_t(k)])
                    break;
                if (IsDegenerateTriangle(K[size_t(i)], P[size_t(k1)], P[size_t(k)]))
                    break;
                tri(K[size_t(i)], P[size_t(k1)], P[size_t(k)]);
                used[size_t(k)] = 1;
                k = k1;
                if (k1 == f)
                    break;
            }
        }
    }
}

bool IsConvexPolygon2D(const std::vector<Vector3f>& p)
{
    const size_t n = p.size();
    // Nearly straight corners fail as well as hollow ones, and the negated comparison also turns
    // away NaN.
    for (size_t i = 0; i < n; ++i)
        if (!(CarveTurn(p[(i + n - 1) % n], p[i], p[(i + 1) % n]) > 0.01f))
            return false;
    return true;
}

bool TryMergePolygons(const std::vector<Vector3f>& A, const std::vector<Vector3f>& B, std::vector<Vector3f>& merged)
{
    const int a = int(A.size()), b = int(B.size());
    // The shared edge's two points are counted once, so two triangles make 4 corners, while 5 and
    // 4 would make 7, over the limit of 6.
    if (a <= 2 || b <= 2 || a + b - 2 > 6)
        return false;
    auto same = [](const Vector3f& u, const Vector3f& v) { return u.x == v.x && u.y == v.y && u.z == v.z; };
    int ea = -1, eb = -1;
    for (int i = 0; i < a && ea < 0; ++i)
        for (int j = 0; j < b; ++j)
            if (same(B[size_t((j + 1) % b)], A[size_t(i)]) && same(B[size_t(j)], A[size_t((i + 1) % a)]))
            {
                ea = i;
                eb = j;
                break;
            }
    if (ea < 0)
        return false;
    auto at = [](const std::vector<Vector3f>& v, int k) -> const Vector3f&
    {
        const int n = int(v.size());
        // Wraps negative indices too: -1 gives the last point.
        return v[size_t(((k % n) + n) % n)];
    };
    if (CarveTurn(at(A, ea - 1), at(A, ea), at(B, eb + 2)) <= 0)
        return false;
    if (CarveTurn(at(A, ea + 1), at(A, ea + 2), at(B, eb - 1)) <= 0)
        return false;
    merged.clear();
    // A from the shared edge's end round to just before its start, then B likewise, so each shared
    // point enters once. merged is overwritten even when the convexity check then fails; callers
    // may use it only on true.
    for (int k = 1; k < a; ++k)
        merged.push_back(at(A, ea + k));
    for (int k = 1; k < b; ++k)
        merged.push_back(at(B, eb + k));
    return IsConvexPolygon2D(merged);
}

void MergeConvexPieces(std::vector<std::vector<Vector3f>>& pieces)
{
    std::vector<Vector3f> merged;
    for (size_t i = 0; i < pieces.size(); ++i)
    {
        std::vector<Vector3f> cur = pieces[i];
        // Counting down lets a merged piece be erased without shifting those still to be tried. A
        // piece refused once is not tried again after cur has grown.
        for (size_t j = pieces.size() - 1; j > i; --j)
        {
            if (TryMergePolygons(cur, pieces[j], merged))
            {
                cur = merged;
                pieces.erase(pieces.begin() + std::ptrdiff_t(j));
            }
        }
        pieces[i] = cur;
    }
}

// Applies the regions one after another, so a later region also cuts the pieces left by earlier
// ones, which keep their source polygon's number. For each region all cuts are worked out first
// and the mesh is changed afterwards; a refusal therefore leaves that region without any effect.
// refused may be null and is added to, not reset.
bool CarveMesh::Carve(const std::vector<CarveRegion>& regions, int* refused)
{
    bool changed = false;
    std::vector<Vector3f> points, clipped;
    std::vector<uint8_t> tags;
    struct Replacement
    {
        int polygon;
        std::vector<std::vector<Vector3f>> pieces;
    };
    std::vector<Replacement> replacements;
    std::vector<std::vector<Vector3f>> pieces;
    for (const CarveRegion& region : regions)
    {
        if (region.polygons.empty() || region.planes.empty())
            continue;
        if (region.planes.size() > size_t(kCarveMaxRegionPlanes))
        {
            if (refused)
                ++*refused;
            continue;
        }
        const int startCount = int(polygons.size());
        replacements.clear();
        bool overflow = false;
        for (int j = 0; j < startCount && !overflow; ++j)
        {
            if (std::find(region.polygons.begin(), region.polygons.end(), sources[size_t(j)]) == region.polygons.end())
                continue;
            GetPolygonPoints(j, clipped);
            tags.resize(clipped.size());
            for (size_t k = 0; k < tags.size(); ++k)
                tags[k] = uint8_t(k);
            bool outside = false;
            for (size_t k = 0; k < region.planes.size(); ++k)
            {
                // One vertex more per plane at most: refuse before the buffer
                // would overflow.
                if (clipped.size() >= size_t(kCarveMaxClipVerts))
                {
                    overflow = true;
                    break;
                }
                const int res = ClipPolygonByPlaneTagged(clipped, tags, region.planes[k], int(k), epsilon);
                // Beyond a single plane means outside the whole region, so the polygon stays as it
                // is.
                if (res == 1)
                {
                    outside = true;
                    break;
                }
            }
            if (overflow || outside)
                continue;
            pieces.clear();
            if (!clipped.empty())
            {
                GetPolygonPoints(j, points);
                SubtractConvexPiece(points, clipped, tags, region.planes, epsilon, pieces);
                MergeConvexPieces(pieces);
            }
            // Stored even without pieces: a polygon wholly inside the region is removed and
            // nothing takes its place.
            replacements.push_back({j, pieces});
        }
        if (overflow)
        {
            if (refused)
                ++*refused;
            continue;
        }
        int removed = 0;
        for (Replacement& rep : replacements)
        {
            const int j = rep.polygon;
            // Read before the slot is overwritten below, as the new pieces inherit it.
            const int source = sources[size_t(j)];
            // Replaced slots are filled from the front and the front is erased in one go. With 2
            // and 5 replaced, polygon 0 moves to slot 2 and 1 to slot 5, then the first two go.
            // This relies on replacements being in ascending order, and it changes the order of
            // the polygons.
            if (j != removed)
            {
                polygons[size_t(j)] = polygons[size_t(removed)];
                sources[size_t(j)] = sources[size_t(removed)];
            }
            ++removed;
            for (const std::vector<Vector3f>& piece : rep.pieces)
            {
                if (piece.size() < 3 || piece.size() > 6)
                    continue;
                CarveMeshPoly p = {};
                for (size_t k = 0; k < piece.size(); ++k)
                    p.verts[k] = uint16_t(FindOrAddVertex(piece[k]));
                p.vertCount = uint8_t(piece.size());
                p.carved = 1;
                polygons.push_back(p);
                sources.push_back(source);
            }
            changed = true;
        }
        polygons.erase(polygons.begin(), polygons.begin() + removed);
        // sources runs parallel to polygons and must lose the same entries.
        sources.erase(sources.begin(), sources.begin() + removed);
    }
    return changed;
}
