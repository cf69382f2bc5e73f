/*
 * Turns a texture rectangle's alpha, or supplied paths, into outline contours and a triangle mesh,
 * and recovers an outline from an existing mesh. GenerateSpriteOutlineAndMesh gathers the
 * contours, then hands them to TriangulateOutlines, which thins and tessellates them and welds
 * equal corners. Contours are in pixels from the rectangle's corner; mesh positions and traced
 * paths are taken from the pivot. GenerateOutlineFromMeshEdges goes the other way, using EdgeMap
 * to find the edges that belong to a single triangle.
 */
#include "Runtime/Meshes/SpriteMeshGeneration.h"

#include "Runtime/Core/Logging/LogAssert.h"
#include "Compat/Tess2/Tessellator.h"
#include "Runtime/Textures/Texture2D.h"

#include <algorithm>
#include <cmath>

namespace
{
// Projects v onto the segment and clamps to its ends. For a (0, 0), b (10, 0) and v (4, 3), g is
// 40, t is 0.4 and the distance 3. When a equals b, g is 0 and the first branch avoids a division
// by zero.
template <class Point> float DistanceToSegment(const Point& v, const Point& a, const Point& b)
{
    const float abx = b.x - a.x, aby = b.y - a.y;
    const float avx = v.x - a.x, avy = v.y - a.y;
    const float g = avx * abx + avy * aby;
    const float lengthSquared = abx * abx + aby * aby;
    float dx, dy;
    if (g <= 0.0f)
    {
        dx = avx;
        dy = avy;
    }
    else if (g >= lengthSquared)
    {
        dx = v.x - b.x;
        dy = v.y - b.y;
    }
    else
    {
        const float t = g / lengthSquared;
        dx = v.x - (a.x + abx * t);
        dy = v.y - (a.y + aby * t);
    }
    return std::sqrt(dx * dx + dy * dy);
}

// After an erase q stays put, so the next point is tested against the same anchor. The last two
// checks treat the path as closed and test its ends. Duplicates go too, but a spike beyond its
// neighbours stays, and erasing stops at two points.
template <class List> void RemoveCollinear(List& p)
{
    const float kOnSegment = 1e-4f;
    size_t q = 0;
    while (q + 2 < p.size())
    {
        if (DistanceToSegment(p[q + 1], p[q], p[q + 2]) <= kOnSegment)
            p.erase(p.begin() + ptrdiff_t(q + 1));
        else
            ++q;
    }
    if (p.size() > 2 && DistanceToSegment(p[0], p[p.size() - 1], p[1]) <= kOnSegment)
        p.erase(p.begin());
    if (p.size() > 2 && DistanceToSegment(p[p.size() - 1], p[p.size() - 2], p[0]) <= kOnSegment)
        p.erase(p.begin() + ptrdiff_t(p.size() - 1));
}
} // namespace

void RemoveCollinearPoints(std::vector<OutlinePoint>& points)
{
    RemoveCollinear(points);
}

void RemoveCollinearPoints(SpritePath& points)
{
    RemoveCollinear(points);
}

// An empty set leaves both outputs untouched; otherwise they are cleared first, so a failure shows
// as empty arrays. Points are thinned in a copy, which keeps the contours as they were.
void TriangulateOutlines(const OutlineSet& set, dynamic_array<Vector2f>& vertices, dynamic_array<uint16_t>& indices,
                         bool snap)
{
    if (set.contours.empty())
        return;
    vertices.clear();
    indices.clear();
    TESStesselator* tess = tessNewTess(nullptr);
    if (tess == nullptr)
        return;
    std::vector<OutlinePoint> points;
    for (const OutlineContour& contour : set.contours)
    {
        points = contour.points;
        RemoveCollinearPoints(points);
        if (!points.empty())
            tessAddContour(tess, 2, &points[0].x, int(sizeof(OutlinePoint)), int(points.size()));
    }
    // Under the nonzero rule a hole stays open only if it winds against its outer contour, so that
    // the windings cancel to 0.
    tessTesselate(tess, TESS_WINDING_NONZERO, TESS_POLYGONS, 3, 2, nullptr);
    const TESSreal* cut = tessGetVertices(tess);
    const int cutCount = tessGetVertexCount(tess);
    const TESSindex* elements = tessGetElements(tess);
    const int triangles = tessGetElementCount(tess);
    for (int t = 0; t < triangles; ++t)
        for (int k = 0; k < 3; ++k)
        {
            const TESSindex e = elements[t * 3 + k];
            if (e < 0 || e >= cutCount)
                continue;
            const float x = cut[e * 2], y = cut[e * 2 + 1];
            size_t found = 0;
            // Corners within 1e-5 on both axes share one index. GenerateOutlineFromMeshEdges
            // compares edges by index, so unwelded neighbours would both show their common edge as
            // boundary. The search is linear, so cost grows with the square of the vertex count.
            while (found < vertices.size() &&
                   !(std::fabs(x - vertices[found].x) <= 1e-5f && std::fabs(y - vertices[found].y) <= 1e-5f))
                ++found;
            if (found == vertices.size())
            {
                // 16-bit indices address no more.
                if (vertices.size() > 0xFFFF)
                {
                    ErrorString("Sprite outline needs more vertices than a sprite mesh can index; no mesh is made");
                    vertices.clear();
                    indices.clear();
                    tessDeleteTess(tess);
                    return;
                }
                vertices.push_back(Vector2f(x, y));
            }
            indices.push_back(uint16_t(found));
        }
    // Rounds to whole pixels, halves upward: 2.5 becomes 3 and -0.5 becomes 0. It follows the
    // welding, so the indices keep their meaning.
    if (snap)
        for (Vector2f& v : vertices)
            v = Vector2f(std::floor(v.x + 0.5f), std::floor(v.y + 0.5f));
    tessDeleteTess(tess);
}

// paths is input when useGivenPaths is set and the list is not empty; otherwise it receives the
// traced outlines. Each output pointer may be null, but indices are filled only along with
// vertices. An early return leaves the mesh arrays as they were.
void GenerateSpriteOutlineAndMesh(PPtr<Texture2D> texturePtr, float pixelsPerUnit, const Rectf& rect,
                                  const Vector2f& pivotOffset, float detail, uint8_t alphaThreshold, bool keepHoles,
                                  uint32_t extrude, bool useGivenPaths, SpritePaths* paths,
                                  dynamic_array<SpriteVertex>* vertices, dynamic_array<uint16_t>* indices,
                                  Rectf* outlineRect, Vector4f* uvTransform)
{
    Texture2D* texture = texturePtr;
    if (texture == nullptr)
        return;
    const int texW = texture->GetDataWidth(), texH = texture->GetDataHeight();
    const double fx0 = std::floor(double(rect.x)), fy0 = std::floor(double(rect.y));
    const double fx1 = std::ceil(double(rect.x) + double(rect.width)),
                 fy1 = std::ceil(double(rect.y) + double(rect.height));
    // A rectangle outside the texture (or not a number) is refused before
    // any conversion to integers.
    if (!(fx0 >= 0.0) || !(fy0 >= 0.0) || !(fx1 <= double(texW) + 1.0) || !(fy1 <= double(texH) + 1.0))
        return;
    const int x0 = int(fx0), y0 = int(fy0);
    // The check above allows one pixel of overshoot from rounding up, which is cut here: x 0.5
    // with width 64 in a texture 64 wide ends at 65, then 64.
    const int x1 = std::min(int(fx1), texW), y1 = std::min(int(fy1), texH);
    const int w = std::max(x1 - x0, 0), h = std::max(y1 - y0, 0);

    // G and H are the pivot in pixels within the block. For rect.x 10, w 20 and offset -10, G is 0
    // and the transform's offset 10, matching the quad.
    const float G = float(w) * 0.5f + pivotOffset.x - (rect.x - float(x0));
    const float H = float(h) * 0.5f + pivotOffset.y - (rect.y - float(y0));
    if (uvTransform != nullptr)
        *uvTransform = Vector4f(pixelsPerUnit, G + rect.x, pixelsPerUnit, H + rect.y);

    OutlineSet set;
    if (useGivenPaths && paths != nullptr && !paths->empty())
    {
        for (const SpritePath& path : *paths)
        {
            OutlineContour contour;
            contour.width = w;
            contour.height = h;
            for (const Vector2f& p : path)
            {
                OutlinePoint point;
                point.x = p.x - rect.x;
                point.y = p.y - rect.y;
                contour.points.push_back(point);
            }
            // The outlineRect merge below reads these bounds.
            ComputeContourBounds(contour);
            set.contours.push_back(std::move(contour));
        }
    }
    else
    {
        dynamic_array<ColorRGBA32> texels(kMemTempAlloc);
        texels.resize_uninitialized(size_t(std::max(texW, 0)) * size_t(std::max(texH, 0)));
        if (texels.empty() || !texture->GetPixels32(0, texels.data(), int(texels.size())))
        {
            ErrorString("Sprite outline generation failed - could not read texture pixel data. Did you forget to "
                        "make the texture readable?");
            return;
        }
        dynamic_array<ColorRGBA32> block(kMemTempAlloc);
        block.resize_uninitialized(size_t(w) * size_t(h));
        // Copies the rectangle row by row: with x0 10, y0 4 and texW 64, row 0 starts at texel
        // 266. The full readback can then be freed before tracing.
        for (int r = 0; r < h; ++r)
            std::copy_n(texels.data() + size_t(y0 + r) * size_t(texW) + size_t(x0), size_t(w),
                        block.data() + size_t(r) * size_t(w));
        texels.clear_dealloc();
        // Detail 0.25 gives 0.75 and anything from 1 up gives 0; a negative value passes through
        // unchanged.
        const float reduction = detail >= 0.0f ? 1.0f - std::min(detail, 1.0f) : detail;
        const int dilation = extrude == 0 ? 1 : int(std::min<uint32_t>(extrude, 32));
        TraceOutlines(set, block.data(), w, h, reduction, alphaThreshold, keepHoles, dilation, 1.0f);
        if (paths != nullptr)
        {
            paths->resize(set.contours.size());
            for (size_t j = 0; j < set.contours.size(); ++j)
            {
                std::vector<OutlinePoint> points = set.contours[j].points;
                RemoveCollinearPoints(points);
                SpritePath path(kMemDynamicArray);
                path.reserve(points.size());
                // Still in pixels; GeneratePhysicsOutline does the scaling to units.
                for (const OutlinePoint& p : points)
                    path.push_back(Vector2f(p.x - G, p.y - H));
                (*paths)[j] = std::move(path);
            }
        }
    }

    if (vertices != nullptr)
    {
        dynamic_array<Vector2f> positions(kMemTempAlloc);
        dynamic_array<uint16_t> triangles(kMemTempAlloc);
        TriangulateOutlines(set, positions, triangles, !useGivenPaths);
        // With no triangles the caller's previous mesh stays in place.
        if (!triangles.empty())
        {
            vertices->clear();
            if (indices != nullptr)
            {
                indices->clear();
                indices->reserve(triangles.size());
                // Reading backwards flips each triangle's winding: (0, 1, 2) becomes (2, 1, 0).
                for (size_t i = triangles.size(); i-- > 0;)
                    indices->push_back(triangles[i]);
            }
            vertices->reserve(positions.size());
            for (const Vector2f& p : positions)
            {
                SpriteVertex v;
                v.position = Vector3f((p.x - G) / pixelsPerUnit, (p.y - H) / pixelsPerUnit, 0.0f);
                v.uv[0] = v.uv[1] = 0.0f;
                vertices->push_back(v);
            }
        }
    }

    if (outlineRect != nullptr)
    {
        if (set.contours.empty())
            *outlineRect = Rectf(0.0f, 0.0f, float(w), float(h));
        else
        {
            float minX = set.contours[0].minX, minY = set.contours[0].minY;
            float maxX = set.contours[0].maxX, maxY = set.contours[0].maxY;
            for (const OutlineContour& c : set.contours)
            {
                minX = std::min(minX, c.minX);
                minY = std::min(minY, c.minY);
                maxX = std::max(maxX, c.maxX);
                maxY = std::max(maxY, c.maxY);
            }
            *outlineRect = Rectf(minX, minY, maxX - minX, maxY - minY);
        }
    }
}

namespace
{
// first and second keep the direction in which the edge was first met, which the chaining of
// boundary edges needs.
struct EdgeSlot
{
    int32_t a = -1, b = -1; // the unordered key, smaller first; (-1, -1) empty
    uint16_t first = 0, second = 0;
    uint32_t count = 0;
};

// An open-addressed hash table from edges to use counts. Its size is a power of two, as the masks
// require, and at most half the slots are filled, so a probe for a missing key meets an empty
// slot.
class EdgeMap
{
public:
    EdgeMap() : m_Slots(32) {}

    void Count(uint16_t i, uint16_t j)
    {
        const int32_t a = std::min(i, j), b = std::max(i, j);
        if (EdgeSlot* found = Find(a, b))
        {
            ++found->count;
            return;
        }
        // 32 slots take 16 edges; the 17th doubles the table first.
        if (m_Entries + 1 > m_Slots.size() / 2)
            Grow();
        EdgeSlot slot;
        slot.a = a;
        slot.b = b;
        slot.first = i;
        slot.second = j;
        slot.count = 1;
        Insert(slot);
        ++m_Entries;
    }
    const std::vector<EdgeSlot>& Slots() const { return m_Slots; }

private:
    static uint32_t Hash(int32_t a, int32_t b) { return (uint32_t(a) << 16) | uint32_t(b); }

    EdgeSlot* Find(int32_t a, int32_t b)
    {
        const size_t mask = m_Slots.size() - 1;
        size_t at = Hash(a, b) & mask;
        for (size_t k = 1; k <= m_Slots.size(); ++k)
        {
            EdgeSlot& s = m_Slots[at];
            if (s.a == -1 && s.b == -1)
                return nullptr;
            if (s.a == a && s.b == b)
                return &s;
            // The step grows by one each time, so from slot 7 the probe visits 8, 10 and 13. With
            // a power-of-two size this reaches every slot.
            at = (at + k) & mask;
        }
        return nullptr;
    }
    // Requires a key not yet present and a free slot, or the loop would not end.
    void Insert(const EdgeSlot& slot)
    {
        const size_t mask = m_Slots.size() - 1;
        size_t at = Hash(slot.a, slot.b) & mask;
        for (size_t k = 1; m_Slots[at].a != -1 || m_Slots[at].b != -1; ++k)
            at = (at + k) & mask;
        m_Slots[at] = slot;
    }
    void Grow()
    {
        // Slot positions depend on the table size, so every entry is inserted afresh.
        std::vector<EdgeSlot> old(m_Slots.size() * 2);
        old.swap(m_Slots);
        for (const EdgeSlot& s : old)
            if (s.a != -1 || s.b != -1)
                Insert(s);
    }

    std::vector<EdgeSlot> m_Slots;
    size_t m_Entries = 0;
};
} // namespace

// An edge counted once lies on the boundary. For the quad 0,1,2,2,1,3 the edge 1-2 counts twice
// and drops out, leaving 0-1, 2-0, 1-3 and 3-2, which are chained into the path 0, 1, 3, 2.
void GenerateOutlineFromMeshEdges(const dynamic_array<uint16_t>& indices, const dynamic_array<SpriteVertex>& vertices,
                                  SpritePath& path)
{
    EdgeMap map;
    for (size_t t = 0; t + 2 < indices.size(); t += 3)
    {
        map.Count(indices[t], indices[t + 1]);
        map.Count(indices[t + 1], indices[t + 2]);
        map.Count(indices[t + 2], indices[t]);
    }
    std::vector<EdgeSlot> boundary;
    for (const EdgeSlot& s : map.Slots())
        if ((s.a != -1 || s.b != -1) && s.count == 1)
            boundary.push_back(s);
    // Moves the edge that starts where the previous one ended into place j, which relies on
    // triangles winding the same way. If none does, the edge already there stays and the path
    // simply goes on from it.
    for (size_t j = 1; j < boundary.size(); ++j)
        for (size_t k = j; k < boundary.size(); ++k)
            if (boundary[k].first == boundary[j - 1].second)
            {
                std::swap(boundary[j], boundary[k]);
                break;
            }
    path.clear();
    // Each edge adds only its first vertex, since its second is the start of the next.
    for (const EdgeSlot& e : boundary)
    {
        // Indices past the vertices (a damaged mesh) give no point.
        if (e.first < vertices.size())
            path.push_back(Vector2f(vertices[e.first].position.x, vertices[e.first].position.y));
    }
}
