/*
 * Offers the libtess2 calls on top of GLU's polygon tessellator. tessAddContour collects points,
 * and tessTesselate feeds them all to GLU, whose callbacks gather plain triangles as point numbers
 * in the TESStesselator. These triangles are then welded by position, turned counter-clockwise,
 * joined into convex polygons of up to polySize corners and written to the result arrays. The
 * tessGet calls only read those arrays, so they need a tessTesselate before them, and their
 * pointers hold until the next tessTesselate or tessDeleteTess.
 */
#include "Compat/Tess2/Tessellator.h"

#include <GL/glu.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <deque>
#include <unordered_map>
#include <vector>

struct TESStesselator
{
    // Every input point, in order, as doubles for GLU; the contours' ranges.
    std::vector<double> input;
    // First point number and point count of each contour; a point takes two entries of input.
    std::vector<std::pair<size_t, size_t>> contours;

    // During one cut: points GLU made at crossings, and the triangles.
    std::deque<double> combined;
    // Three point numbers per triangle. Numbers below the input's point count mean input points,
    // the ones from there on points in combined.
    std::vector<int> triangles;
    int pending[3] = {0, 0, 0};
    // Corners waiting in pending; back to 0 as soon as a third one completes the triangle.
    int pendingCount = 0;
    bool failed = false;

    // An x, y pair per vertex, while vertexIndices has one entry per vertex: the input point it
    // came from, or TESS_UNDEF for a crossing.
    std::vector<TESSreal> vertices;
    std::vector<TESSindex> vertexIndices;
    // polySize slots per element, filled up with TESS_UNDEF where a polygon has fewer corners.
    std::vector<TESSindex> elements;
    int elementCount = 0;
};

namespace
{
// Combined points are numbered after the input points.
struct CutPoint
{
    double x, y;
};

// GLU hands every vertex's data pointer back; ours carry the point number.
void* PointData(size_t index)
{
    // The pointer is only a number in disguise and must not be dereferenced. Adding 1 keeps point
    // 0 from becoming a null pointer; PointNumber takes it off again.
    return reinterpret_cast<void*>(uintptr_t(index) + 1);
}

int PointNumber(void* data)
{
    return int(reinterpret_cast<uintptr_t>(data) - 1);
}

void GLAPIENTRY OnBegin(GLenum, void* user)
{
    static_cast<TESStesselator*>(user)->pendingCount = 0;
}

// Counting in threes is right only for separate triangles, which the edge-flag callback makes GLU
// deliver. Without it fans and strips would arrive, and their vertices would be grouped wrongly.
void GLAPIENTRY OnVertex(void* data, void* user)
{
    TESStesselator* tess = static_cast<TESStesselator*>(user);
    tess->pending[tess->pendingCount++] = PointNumber(data);
    if (tess->pendingCount == 3)
    {
        tess->triangles.insert(tess->triangles.end(), tess->pending, tess->pending + 3);
        tess->pendingCount = 0;
    }
}

void GLAPIENTRY OnEnd(void*) {}

// With an edge-flag callback GLU cuts into separate triangles only.
void GLAPIENTRY OnEdgeFlag(GLboolean, void*) {}

void GLAPIENTRY OnCombine(GLdouble coords[3], void* [4], GLfloat[4], void** out, void* user)
{
    TESStesselator* tess = static_cast<TESStesselator*>(user);
    // Taken before the point is stored, so it is the new point's own number: with 8 input points
    // the first crossing is 8, the second 9. GLU's neighbours and weights are not needed, since a
    // vertex here is nothing but a position.
    const size_t index = tess->input.size() / 2 + tess->combined.size() / 2;
    tess->combined.push_back(coords[0]);
    tess->combined.push_back(coords[1]);
    *out = PointData(index);
}

void GLAPIENTRY OnError(GLenum, void* user)
{
    // Only noted here, because GLU is still at work; tessTesselate looks at it once the polygon
    // has ended.
    static_cast<TESStesselator*>(user)->failed = true;
}

GLdouble GluWinding(int rule)
{
    switch (rule)
    {
    case TESS_WINDING_ODD:
        return GLU_TESS_WINDING_ODD;
    case TESS_WINDING_NONZERO:
        return GLU_TESS_WINDING_NONZERO;
    case TESS_WINDING_POSITIVE:
        return GLU_TESS_WINDING_POSITIVE;
    case TESS_WINDING_NEGATIVE:
        return GLU_TESS_WINDING_NEGATIVE;
    default:
        return GLU_TESS_WINDING_ABS_GEQ_TWO;
    }
}

// Twice the signed area of the triangle o, a, b: positive when counter-clockwise, 0 when the
// points lie on a line. (0, 0), (1, 0), (0, 1) gives 1.
double Cross(const CutPoint& o, const CutPoint& a, const CutPoint& b)
{
    return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x);
}

// Expects counter-clockwise order and tests the turn at each corner, wrapping round the end.
// Corners on a straight line pass, so a merge may leave a vertex in the middle of a side.
bool IsConvex(const std::vector<int>& polygon, const std::vector<CutPoint>& points)
{
    const size_t n = polygon.size();
    for (size_t i = 0; i < n; ++i)
        if (Cross(points[size_t(polygon[i])], points[size_t(polygon[(i + 1) % n])],
                  points[size_t(polygon[(i + 2) % n])]) < 0.0)
            return false;
    return true;
}

// The direction counts: (1, 2) and (2, 1) give different keys. The cast through uint32_t keeps a
// sign from spreading into the upper half.
uint64_t EdgeKey(int a, int b)
{
    return (uint64_t(uint32_t(a)) << 32) | uint32_t(b);
}

// Joins neighbouring counter-clockwise polygons across a shared edge while
// the union stays convex and within polySize vertices.
void MergeConvex(std::vector<std::vector<int>>& polygons, const std::vector<CutPoint>& points, int polySize)
{
    // Which polygon runs along each directed edge. Since all are counter-clockwise, the neighbour
    // across u to v is the one that owns v to u.
    std::unordered_map<uint64_t, size_t> owner;
    for (size_t p = 0; p < polygons.size(); ++p)
        for (size_t i = 0; i < polygons[p].size(); ++i)
            owner[EdgeKey(polygons[p][i], polygons[p][(i + 1) % polygons[p].size()])] = p;
    // Absorbed polygons are only marked, as erasing them would shift the indices stored in owner.
    std::vector<bool> alive(polygons.size(), true);
    bool merged = true;
    // A merge can make another one possible for a polygon already passed, so passes repeat until
    // one changes nothing. Each merge uses up a polygon, so this ends.
    while (merged)
    {
        merged = false;
        for (size_t p = 0; p < polygons.size(); ++p)
        {
            if (!alive[p])
                continue;
            for (size_t i = 0; i < polygons[p].size(); ++i)
            {
                std::vector<int>& a = polygons[p];
                const int u = a[i], v = a[(i + 1) % a.size()];
                auto found = owner.find(EdgeKey(v, u));
                if (found == owner.end() || found->second == p || !alive[found->second])
                    continue;
                const size_t q = found->second;
                const std::vector<int>& b = polygons[q];
                // The two shared corners count once in the union: two triangles make 3 + 3 - 2 = 4
                // corners.
                if (int(a.size() + b.size()) - 2 > polySize)
                    continue;
                // a's run from v round to u, then b's run from u round to v
                // without its ends.
                const size_t j = size_t(std::find(b.begin(), b.end(), u) - b.begin());
                // Example: a = {0, 1, 2} and b = {0, 2, 3} meet at a's edge 2 to 0. The run of a
                // starts after that edge's first corner and gives 0, 1, 2; b contributes what
                // follows 2 and precedes 0, that is 3, and the union is {0, 1, 2, 3}.
                std::vector<int> joined;
                for (size_t k = 0; k < a.size(); ++k)
                    joined.push_back(a[(i + 1 + k) % a.size()]);
                for (size_t k = 0; k + 2 < b.size(); ++k)
                    joined.push_back(b[(j + 1 + k) % b.size()]);
                if (!IsConvex(joined, points))
                    continue;
                // The old edges have to go while a still has its old corners; otherwise the shared
                // edge, now inside the union, would remain in owner.
                for (size_t k = 0; k < a.size(); ++k)
                    owner.erase(EdgeKey(a[k], a[(k + 1) % a.size()]));
                for (size_t k = 0; k < b.size(); ++k)
                    owner.erase(EdgeKey(b[k], b[(k + 1) % b.size()]));
                alive[q] = false;
                a = joined;
                for (size_t k = 0; k < a.size(); ++k)
                    owner[EdgeKey(a[k], a[(k + 1) % a.size()])] = p;
                merged = true;
                // The loop's increment wraps this to 0, so the grown polygon is scanned again from
                // its first edge.
                i = size_t(-1);
            }
        }
    }
    std::vector<std::vector<int>> kept;
    for (size_t p = 0; p < polygons.size(); ++p)
        if (alive[p])
            kept.push_back(std::move(polygons[p]));
    polygons.swap(kept);
}
} // namespace

// Memory comes from the ordinary C++ heap, so a caller bringing its own allocator gets null
// instead of having it ignored.
TESStesselator* tessNewTess(TESSalloc* alloc)
{
    if (alloc != nullptr)
        return nullptr;
    return new TESStesselator();
}

void tessDeleteTess(TESStesselator* tess)
{
    delete tess;
}

// The stride is in bytes. A third coordinate is allowed but not read, and a contour with unusable
// arguments is dropped without notice, as there is no return value.
void tessAddContour(TESStesselator* tess, int size, const void* pointer, int stride, int count)
{
    if (tess == nullptr || pointer == nullptr || count <= 0 || (size != 2 && size != 3) ||
        stride < int(sizeof(TESSreal)) * size)
        return;
    const size_t first = tess->input.size() / 2;
    const uint8_t* at = static_cast<const uint8_t*>(pointer);
    for (int i = 0; i < count; ++i, at += stride)
    {
        TESSreal xy[2];
        // Copied bytewise, so the caller's points need no particular alignment.
        std::memcpy(xy, at, sizeof(xy));
        tess->input.push_back(xy[0]);
        tess->input.push_back(xy[1]);
    }
    tess->contours.emplace_back(first, size_t(count));
}

int tessTesselate(TESStesselator* tess, int windingRule, int elementType, int polySize, int vertexSize, const TESSreal*)
{
    if (tess == nullptr)
        return 0;
    // Old results go before the arguments are checked, so a refused or failed call leaves no
    // elements behind.
    tess->vertices.clear();
    tess->vertexIndices.clear();
    tess->elements.clear();
    tess->elementCount = 0;
    if (elementType != TESS_POLYGONS || vertexSize != 2 || polySize < 3 || windingRule < TESS_WINDING_ODD ||
        windingRule > TESS_WINDING_ABS_GEQ_TWO)
        return 0;
    // Nothing to cut is a success with no vertices and no elements.
    if (tess->contours.empty())
        return 1;

    GLUtesselator* glu = gluNewTess();
    if (glu == nullptr)
        return 0;
    tess->combined.clear();
    tess->triangles.clear();
    tess->failed = false;
    gluTessCallback(glu, GLU_TESS_BEGIN_DATA, reinterpret_cast<_GLUfuncptr>(&OnBegin));
    gluTessCallback(glu, GLU_TESS_VERTEX_DATA, reinterpret_cast<_GLUfuncptr>(&OnVertex));
    gluTessCallback(glu, GLU_TESS_END_DATA, reinterpret_cast<_GLUfuncptr>(&OnEnd));
    gluTessCallback(glu, GLU_TESS_EDGE_FLAG_DATA, reinterpret_cast<_GLUfuncptr>(&OnEdgeFlag));
    gluTessCallback(glu, GLU_TESS_COMBINE_DATA, reinterpret_cast<_GLUfuncptr>(&OnCombine));
    gluTessCallback(glu, GLU_TESS_ERROR_DATA, reinterpret_cast<_GLUfuncptr>(&OnError));
    gluTessProperty(glu, GLU_TESS_WINDING_RULE, GluWinding(windingRule));
    // Counter-clockwise seen from +z, so that positive winding is
    // counter-clockwise as in the contours.
    gluTessNormal(glu, 0.0, 0.0, 1.0);
    // GLU reads the coordinates when the polygon ends: they stay in one
    // array of x, y, z triples.
    std::vector<GLdouble> coords(tess->input.size() / 2 * 3);
    for (size_t i = 0; i < tess->input.size() / 2; ++i)
    {
        coords[i * 3] = tess->input[i * 2];
        coords[i * 3 + 1] = tess->input[i * 2 + 1];
        coords[i * 3 + 2] = 0.0;
    }
    gluTessBeginPolygon(glu, tess);
    for (const auto& [first, count] : tess->contours)
    {
        gluTessBeginContour(glu);
        for (size_t i = first; i < first + count; ++i)
            gluTessVertex(glu, &coords[i * 3], PointData(i));
        gluTessEndContour(glu);
    }
    gluTessEndPolygon(glu);
    // Deleted before the error check, so that both ways out release it.
    gluDeleteTess(glu);
    if (tess->failed)
    {
        tess->triangles.clear();
        return 0;
    }

    const size_t inputCount = tess->input.size() / 2;
    std::vector<CutPoint> points(inputCount + tess->combined.size() / 2);
    for (size_t i = 0; i < inputCount; ++i)
        points[i] = CutPoint{tess->input[i * 2], tess->input[i * 2 + 1]};
    for (size_t i = 0; i < tess->combined.size() / 2; ++i)
        points[inputCount + i] = CutPoint{tess->combined[i * 2], tess->combined[i * 2 + 1]};

    // Points at one position are one vertex, so that neighbouring triangles
    // share their edges.
    std::unordered_map<uint64_t, int> byPosition;
    std::vector<int> canonical(points.size());
    for (size_t i = 0; i < points.size(); ++i)
    {
        const float xy[2] = {float(points[i].x), float(points[i].y)};
        uint64_t key;
        std::memcpy(&key, xy, 8);
        // emplace keeps the first number seen at a position. Input points come first, so a
        // crossing that falls on an input point takes that point's number and is reported with its
        // index. Positions are compared as floats, which joins doubles that round to the same
        // pair.
        canonical[i] = byPosition.emplace(key, int(i)).first->second;
    }

    std::vector<std::vector<int>> polygons;
    for (size_t t = 0; t + 2 < tess->triangles.size(); t += 3)
    {
        std::vector<int> tri = {canonical[size_t(tess->triangles[t])], canonical[size_t(tess->triangles[t + 1])],
                                canonical[size_t(tess->triangles[t + 2])]};
        // Welding can make two corners of a triangle the same; it then covers nothing and would
        // confuse the edge lookup.
        if (tri[0] == tri[1] || tri[1] == tri[2] || tri[0] == tri[2])
            continue;
        const double area = Cross(points[size_t(tri[0])], points[size_t(tri[1])], points[size_t(tri[2])]);
        if (area == 0.0)
            continue;
        // MergeConvex finds neighbours by opposite edge directions and tests for left turns, so
        // every triangle must be counter-clockwise.
        if (area < 0.0)
            std::swap(tri[1], tri[2]);
        polygons.push_back(std::move(tri));
    }
    // Even two triangles make four corners, so with polySize 3 there is nothing to join.
    if (polySize > 3)
        MergeConvex(polygons, points, polySize);

    // Output vertices in the order the elements first use them.
    std::vector<int> outputIndex(points.size(), -1);
    tess->elementCount = int(polygons.size());
    // Prefilled so that short polygons end in TESS_UNDEF: with polySize 6 a quad takes four slots
    // and leaves two of them.
    tess->elements.assign(polygons.size() * size_t(polySize), TESS_UNDEF);
    for (size_t p = 0; p < polygons.size(); ++p)
        for (size_t k = 0; k < polygons[p].size(); ++k)
        {
            const int point = polygons[p][k];
            if (outputIndex[size_t(point)] < 0)
            {
                // Read before the push, so it is the index the new vertex is about to get; later
                // uses of the point find it and add no second vertex.
                outputIndex[size_t(point)] = int(tess->vertexIndices.size());
                tess->vertexIndices.push_back(size_t(point) < inputCount ? TESSindex(point) : TESS_UNDEF);
                tess->vertices.push_back(TESSreal(points[size_t(point)].x));
                tess->vertices.push_back(TESSreal(points[size_t(point)].y));
            }
            tess->elements[p * size_t(polySize) + k] = outputIndex[size_t(point)];
        }
    tess->triangles.clear();
    tess->combined.clear();
    return 1;
}

int tessGetVertexCount(TESStesselator* tess)
{
    // Counted from vertexIndices, because vertices holds two numbers per vertex.
    return tess != nullptr ? int(tess->vertexIndices.size()) : 0;
}

const TESSreal* tessGetVertices(TESStesselator* tess)
{
    return tess != nullptr ? tess->vertices.data() : nullptr;
}

const TESSindex* tessGetVertexIndices(TESStesselator* tess)
{
    return tess != nullptr ? tess->vertexIndices.data() : nullptr;
}

int tessGetElementCount(TESStesselator* tess)
{
    return tess != nullptr ? tess->elementCount : 0;
}

const TESSindex* tessGetElements(TESStesselator* tess)
{
    return tess != nullptr ? tess->elements.data() : nullptr;
}
