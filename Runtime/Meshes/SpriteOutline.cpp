/*
 * Turns the alpha of a pixel block into short closed polygons. TraceOutlines drives it: a grid of
 * pixel corners is built and copied, contours are pulled off the copy one by one, and the accepted
 * ones are straightened, extruded, bounded, reduced and rounded. Erasing a traced contour also
 * inverts what it encloses, so holes, and islands inside holes, turn up later in the same search,
 * and the untouched first grid tells them apart. Outer contours are stored with positive area and
 * holes with negative, so vertex normals point away from the opaque side; convexity signs, costs
 * and offsets all depend on that orientation.
 */
#include "Runtime/Meshes/SpriteOutline.h"

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cmath>
#include <cstring>
#include <limits>

namespace
{
// Neighbouring entries are 45 degrees apart, so adding 1 modulo 8 to a code turns by one
// neighbour. The tracer's scan and the run test in StraightenContour both rely on this order.
const int kOffsets[8][2] = {{-1, 1}, {-1, 0}, {-1, -1}, {0, -1}, {1, -1}, {1, 0}, {1, 1}, {0, 1}};

int Sign(float v)
{
    return v > 0.0f ? 1 : (v < 0.0f ? -1 : 0);
}

// A point of the corner grid, not a pixel: x runs from 0 to the block's width inclusive.
struct Corner
{
    int x, y;
    bool operator==(const Corner& o) const { return x == o.x && y == o.y; }
};

// Flips the half-open span [from, to) of one row; parts outside the grid are ignored.
void ToggleSpan(OutlineGrid& grid, int row, int from, int to)
{
    if (row < 0 || row >= grid.height)
        return;
    from = std::max(from, 0);
    to = std::min(to, grid.width);
    for (int x = from; x < to; ++x)
        grid.Toggle(x, row);
}

// Inverts the region the contour encloses through its horizontal crossings
// against the first point's column, then clears the contour's own corners.
void EraseContour(OutlineGrid& grid, const std::vector<Corner>& points)
{
    const size_t n = points.size();
    if (n == 0)
        return;
    // Rows are flipped between each crossing and this column, so the spans of a row's two sides
    // combine to the stretch between them. With xRef 1 and a row crossed at 4 and at 1, corners 1
    // to 3 flip: opaque ones clear, and a clear corner of a hole becomes set for a later trace.
    const int xRef = points[0].x;
    int prevY = points[n - 1].y;
    for (size_t i = 0; i < n; ++i)
    {
        Corner c = points[i];
        // A level run counts as one crossing. On a walk that rises on the right and falls on the
        // left, the test moves c to the outer end of the run, so this needs the points in traced
        // order, before any reversal.
        while (i + 1 < n && points[i + 1].y == c.y)
        {
            const int d = GetDirectionCode(float(c.x), float(c.y), float(points[i + 1].x), float(points[i + 1].y));
            if ((d == 1 && prevY < c.y) || (d == 5 && c.y < prevY))
                c = points[i + 1];
            ++i;
        }
        const int from = std::min(c.x, xRef);
        const int to = std::max(c.x, xRef);
        ToggleSpan(grid, c.y, from, to);
        // The contour turns back at this row, entering and leaving on the same side, so the second
        // flip cancels the first.
        if (i + 1 < n && prevY != c.y && points[i + 1].y == prevY)
            ToggleSpan(grid, c.y, from, to);
        prevY = c.y;
    }
    // The half-open spans miss the right-hand corners, and a single-corner contour has an empty
    // span. Without this step such a corner would stay set and the search would find it again.
    for (const Corner& p : points)
        if (grid.Contains(p.x, p.y))
            grid.Clear(p.x, p.y);
}

float Cross(float ux, float uy, float wx, float wy)
{
    return ux * wy - uy * wx;
}

// Sums the unit normals (dy, -dx) of the two edges at the point and normalises the result. An edge
// running right gives (0, -1), the outer side of a contour with positive area. Edges shorter than
// 1e-5 add nothing, and opposite normals cancel to a zero normal, which leaves the point in place
// when it is moved along it.
void ComputeNormal(std::vector<OutlinePoint>& points, size_t i)
{
    const size_t n = points.size();
    const OutlinePoint& prev = points[(i + n - 1) % n];
    const OutlinePoint& next = points[(i + 1) % n];
    OutlinePoint& v = points[i];
    float sx = 0.0f, sy = 0.0f;
    const float d[2][2] = {{v.x - prev.x, v.y - prev.y}, {next.x - v.x, next.y - v.y}};
    for (const auto& e : d)
    {
        const float length = std::sqrt(e[0] * e[0] + e[1] * e[1]);
        if (length > 1e-5f)
        {
            sx += e[1] / length;
            sy += -e[0] / length;
        }
    }
    const float length = std::sqrt(sx * sx + sy * sy);
    if (length > 1e-5f)
    {
        v.normalX = sx / length;
        v.normalY = sy / length;
    }
    else
        v.normalX = v.normalY = 0.0f;
}

// Compares by the count of representable floats between a and b. Negative values map to negative
// integers, so the order runs smoothly through zero and both zeros become 0; 64 bits keep the
// difference from overflowing.
bool WithinUlps(float a, float b, int64_t ulps)
{
    auto ordered = [](float f)
    {
        int32_t i;
        std::memcpy(&i, &f, 4);
        return i < 0 ? -int64_t(i & 0x7FFFFFFF) : int64_t(i);
    };
    const int64_t d = ordered(a) - ordered(b);
    return (d < 0 ? -d : d) <= ulps;
}

size_t Wrap(ptrdiff_t i, size_t n)
{
    // The % operator keeps the sign of its left operand, hence the second step: for i = -2 and n =
    // 5 it gives -2, then 3.
    const ptrdiff_t m = ptrdiff_t(n);
    return size_t(((i % m) + m) % m);
}

// Returns -1 where the vertex sticks out on the normal side of the chord from p to q, and 1 where
// it is dented inwards. For p (0,0), v (4,0), q (4,4) the cross product is -16, so v is convex and
// gets -1.
int ComputeConvexity(const std::vector<OutlinePoint>& points, size_t i)
{
    const size_t n = points.size();
    const OutlinePoint& p = points[Wrap(ptrdiff_t(i) - 1, n)];
    const OutlinePoint& v = points[i];
    const OutlinePoint& q = points[(i + 1) % n];
    const float s = Cross(q.x - p.x, q.y - p.y, v.x - p.x, v.y - p.y);
    if (s > 0.0f)
        return 1;
    // A collinear vertex is decided by the chord's direction: 1 if it goes up in y, or is level
    // and goes towards smaller x, otherwise -1.
    if (s == 0.0f)
        return (p.y - q.y == 0.0f ? q.x - p.x < 0.0f : p.y - q.y < 0.0f) ? 1 : -1;
    return -1;
}

// Dropping a dented vertex joins its neighbours directly and adds the triangle p, v, q to the
// polygon. The cost is twice that area; -1 marks a vertex that may not be removed.
void ComputeConcaveCost(std::vector<OutlinePoint>& points, size_t i)
{
    const size_t n = points.size();
    const OutlinePoint& p = points[Wrap(ptrdiff_t(i) - 1, n)];
    const OutlinePoint& q = points[(i + 1) % n];
    OutlinePoint& v = points[i];
    const float s = Cross(q.x - p.x, q.y - p.y, v.x - p.x, v.y - p.y);
    v.cost = s >= 0.0f ? s : -1.0f;
}

// Cutting a protruding vertex off would lose area, so its neighbours are pushed out along their
// normals by one common distance t until the line between them passes through v. The cost is twice
// the area this adds, the same scale as the concave cost. Both neighbours' normals must be
// current.
void ComputeConvexCost(std::vector<OutlinePoint>& points, size_t i)
{
    const size_t n = points.size();
    OutlinePoint& v = points[i];
    v.cost = -1.0f;
    v.offset = 0.0f;
    // The two points on either side and v itself must be five different points.
    if (n < 5)
        return;
    const OutlinePoint& pp = points[Wrap(ptrdiff_t(i) - 2, n)];
    const OutlinePoint& p = points[Wrap(ptrdiff_t(i) - 1, n)];
    const OutlinePoint& q = points[(i + 1) % n];
    const OutlinePoint& qq = points[(i + 2) % n];
    const float dot = p.normalX * q.normalX + p.normalY * q.normalY;
    // Neighbour normals 90 degrees or more apart, or practically parallel, rule the vertex out;
    // its cost stays -1.
    if (dot < 0.0f || WithinUlps(dot, 0.0f, 10) || WithinUlps(dot, 1.0f, 10))
        return;
    // Coefficients of the condition that p + t * np, v and q + t * nq are collinear, written as a
    // cross product equal to 0 and sorted by powers of t.
    const float a = Cross(q.normalX, q.normalY, p.normalX, p.normalY);
    const float b = Cross(q.x - p.x, q.y - p.y, p.normalX, p.normalY) -
                    Cross(q.normalX - p.normalX, q.normalY - p.normalY, v.x - p.x, v.y - p.y);
    const float c = Cross(v.x - p.x, v.y - p.y, q.x - p.x, q.y - p.y);
    // The preset -1 stands in for a root that is not written. A linear solution 2 gives max(2, -1)
    // = 2, while -3 gives -1 and is rejected below.
    float r1 = -1.0f, r2 = -1.0f;
    if (SolveQuadratic(a, b, c, r1, r2) == 0)
        return;
    // The smaller of two positive roots moves the neighbours least.
    const float t = r1 > 0.0f && r2 > 0.0f ? std::min(r1, r2) : std::max(r1, r2);
    if (t < 0.0f)
        return;
    const float px = p.x + t * p.normalX, py = p.y + t * p.normalY;
    const float qx = q.x + t * q.normalX, qy = q.y + t * q.normalY;
    // Four triangles, each as twice its area: pp, p and moved p; p, moved p and v; v, q and moved
    // q; q, moved q and qq.
    const float t1 = (p.y - pp.y) * (px - pp.x) - (pp.y - py) * (pp.x - p.x);
    const float t2 = (p.y - py) * (v.x - px) - (py - v.y) * (px - p.x);
    const float t3 = (q.y - v.y) * (qx - v.x) - (v.y - qy) * (v.x - q.x);
    const float t4 = (q.y - qy) * (qq.x - qx) - (qy - qq.y) * (qx - q.x);
    v.cost = t1 + t2 + t3 + t4;
    v.offset = t;
}

// Solves for the position along both segments; end points count as hits. Near-parallel segments,
// overlapping ones included, report no intersection, and the negated comparison sends a NaN the
// same way.
bool SegmentsIntersect(float ax, float ay, float bx, float by, float cx, float cy, float dx, float dy)
{
    const float g = (bx - ax) * (dy - cy) - (by - ay) * (dx - cx);
    const float f = (ay - cy) * (dx - cx) - (ax - cx) * (dy - cy);
    const float l = (ay - cy) * (bx - ax) - (ax - cx) * (by - ay);
    if (!(std::fabs(g) >= 1e-5f))
        return false;
    const double r = double(f) / double(g);
    const double s = double(l) / double(g);
    return r >= 0.0 && r <= 1.0 && s >= 0.0 && s <= 1.0;
}

bool Same(const OutlinePoint& p, float x, float y)
{
    return p.x == x && p.y == y;
}

bool CrossesContour(const std::vector<OutlinePoint>& points, float ax, float ay, float bx, float by)
{
    const size_t n = points.size();
    for (size_t k = 0; k < n; ++k)
    {
        const OutlinePoint& c = points[k];
        const OutlinePoint& d = points[(k + 1) % n];
        // Contour edges sharing an end point with the new segment touch it there by construction
        // and would count as hits. The match is on exact coordinates.
        if (Same(c, ax, ay) || Same(d, bx, by) || Same(c, bx, by) || Same(d, ax, ay))
            continue;
        if (SegmentsIntersect(ax, ay, bx, by, c.x, c.y, d.x, d.y))
            return true;
    }
    return false;
}

// Indices above the removed one move down with the points. Removing 0 from six points turns queued
// neighbours 4, 5, 1, 2 into 3, 4, 0, 1, so they must be queued before this call, with the old
// numbering.
void RemovePoint(OutlineContour& contour, size_t i)
{
    contour.points.erase(contour.points.begin() + ptrdiff_t(i));
    for (int32_t& c : contour.candidates)
        if (c > int32_t(i))
            --c;
}

// Removes the vertex with the lowest accumulated error plus cost, provided the new edges cross no
// other part of the contour. A rejected vertex gets cost -1 and the search repeats, so the
// attempts run out once no vertex with a usable cost is left. The neighbours of the removed vertex
// are queued for ReduceContour to refresh.
bool RemoveOneVertex(OutlineContour& contour)
{
    std::vector<OutlinePoint>& points = contour.points;
    const size_t n = points.size();
    if (n < 5)
        return false;
    for (size_t attempt = 0; attempt < n + 1; ++attempt)
    {
        float best = 3.4028235e38f;
        ptrdiff_t chosen = -1;
        for (size_t k = 0; k < n; ++k)
        {
            const OutlinePoint& candidate = points[k];
            // Skips the -1 marks and also a NaN cost.
            if (!(candidate.cost >= 0.0f))
                continue;
            const float total = candidate.error + candidate.cost;
            if (total < best)
            {
                best = total;
                chosen = ptrdiff_t(k);
            }
        }
        if (chosen < 0)
            return false;
        const size_t i = size_t(chosen);
        const size_t ip = Wrap(chosen - 1, n), iq = (i + 1) % n;
        OutlinePoint& v = points[i];
        OutlinePoint& p = points[ip];
        OutlinePoint& q = points[iq];
        // A protruding vertex: the three edges that replace the old four are tested before p and q
        // are actually moved.
        if (v.convexity == -1)
        {
            const OutlinePoint& pp = points[Wrap(chosen - 2, n)];
            const OutlinePoint& qq = points[(i + 2) % n];
            const float px = p.x + v.offset * p.normalX, py = p.y + v.offset * p.normalY;
            const float qx = q.x + v.offset * q.normalX, qy = q.y + v.offset * q.normalY;
            if (CrossesContour(points, pp.x, pp.y, px, py) || CrossesContour(points, px, py, qx, qy) ||
                CrossesContour(points, qx, qy, qq.x, qq.y))
            {
                v.cost = -1.0f;
                continue;
            }
            p.x = px;
            p.y = py;
            q.x = qx;
            q.y = qy;
            // The cost is charged to both neighbours, so further removals in the same place become
            // dearer and the loss spreads round the contour.
            p.error += v.cost;
            q.error += v.cost;
            // Since p and q moved, the points beyond them are queued too.
            for (ptrdiff_t d : {-2, -1, 1, 2})
                contour.candidates.push_back(int32_t(Wrap(chosen + d, n)));
        }
        else
        {
            if (CrossesContour(points, p.x, p.y, q.x, q.y))
            {
                v.cost = -1.0f;
                continue;
            }
            p.error += v.cost;
            q.error += v.cost;
            for (ptrdiff_t d : {-1, 1})
                contour.candidates.push_back(int32_t(Wrap(chosen + d, n)));
        }
        RemovePoint(contour, i);
        return true;
    }
    return false;
}

enum ClipEdge
{
    kClipMinX,
    kClipMaxX,
    kClipMinY,
    kClipMaxY
};

// A point exactly on the bound counts as inside, so it is kept as it is.
bool Inside(const OutlinePoint& p, ClipEdge edge, float bound)
{
    switch (edge)
    {
    case kClipMinX:
        return p.x >= bound;
    case kClipMaxX:
        return p.x <= bound;
    case kClipMinY:
        return p.y >= bound;
    default:
        return p.y <= bound;
    }
}

// Where the line through a and b meets the bound; ClipAgainst passes the inside point as a. For a
// (1,1), b (5,3) and an upper x bound of 3, m is 0.5, u is 0.5 and the result is (3, 2). Normal,
// error and cost of the new point start at zero.
OutlinePoint Intersection(const OutlinePoint& a, const OutlinePoint& b, ClipEdge edge, float bound)
{
    const float m = (b.y - a.y) / (b.x - a.x);
    const double u = double(a.y) - double(a.x) * double(m);
    OutlinePoint r;
    if (edge == kClipMinX || edge == kClipMaxX)
    {
        r.x = bound;
        r.y = float(double(m) * double(bound) + u);
    }
    else
    {
        r.y = bound;
        // A vertical edge has an infinite slope, and its x is simply that of a. The x bounds need
        // no such case, since an edge crossing them has ends with different x.
        r.x = std::isinf(m) || std::isnan(m) ? a.x : float((double(bound) - u) / double(m));
    }
    return r;
}

// Clips the closed polygon against one side: for each edge it emits the crossing, if there is one,
// and then the end point if that is inside. The list therefore starts at the old second point, and
// it may come out empty.
void ClipAgainst(std::vector<OutlinePoint>& points, ClipEdge edge, float bound)
{
    std::vector<OutlinePoint> out;
    out.reserve(points.size() + 4);
    const size_t n = points.size();
    for (size_t k = 0; k < n; ++k)
    {
        const OutlinePoint& cur = points[k];
        const OutlinePoint& next = points[(k + 1) % n];
        if (Inside(next, edge, bound))
        {
            if (!Inside(cur, edge, bound))
                out.push_back(Intersection(next, cur, edge, bound));
            out.push_back(next);
        }
        else if (Inside(cur, edge, bound))
            out.push_back(Intersection(cur, next, edge, bound));
    }
    points.swap(out);
}
} // namespace

int32_t GetDirectionCode(float px, float py, float qx, float qy)
{
    const int sx = Sign(px - qx), sy = Sign(py - qy);
    for (int k = 0; k < 8; ++k)
        if (kOffsets[k][0] == sx && kOffsets[k][1] == sy)
            return k;
    return -1;
}

OutlineGrid BuildOutlineGrid(const ColorRGBA32* pixels, int w, int h, uint8_t alphaThreshold, int dilation)
{
    w = std::max(w, 0);
    h = std::max(h, 0);
    OutlineGrid grid;
    grid.width = w + 1;
    grid.height = h + 1;
    // The bit count is rounded up to whole words, and spare bits stay 0. The tracer scans whole
    // words and would take a stray bit for a corner.
    grid.bits.assign((size_t(grid.width) * size_t(grid.height) + 31) / 32, 0u);
    // An empty block or missing pixels give an all-clear grid, in which the tracer finds nothing.
    if (w == 0 || h == 0 || pixels == nullptr)
        return grid;
    const size_t count = size_t(w) * size_t(h);
    std::vector<uint8_t> mask(count);
    for (size_t i = 0; i < count; ++i)
        mask[i] = pixels[i].a > alphaThreshold ? 1 : 0;
    if (dilation != 0)
    {
        std::vector<uint32_t> distance(count);
        // Larger than the longest city-block distance inside the block, (w - 1) + (h - 1).
        const uint32_t none = uint32_t(w) + uint32_t(h);
        // The first pass carries distances from above and from the left, the second from below and
        // from the right. For one row with mask 0 0 1 0, none is 5: the first pass gives 5 5 0 1,
        // the second 2 1 0 1, and a dilation of 1 yields 0 1 1 1.
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
            {
                const size_t i = size_t(y) * size_t(w) + size_t(x);
                uint32_t d = 0;
                if (!mask[i])
                {
                    d = none;
                    if (y > 0)
                        d = std::min(d, distance[i - size_t(w)] + 1);
                    if (x > 0)
                        d = std::min(d, distance[i - 1] + 1);
                }
                distance[i] = d;
            }
        for (int y = h - 1; y >= 0; --y)
            for (int x = w - 1; x >= 0; --x)
            {
                const size_t i = size_t(y) * size_t(w) + size_t(x);
                uint32_t d = distance[i];
                if (y < h - 1)
                    d = std::min(d, distance[i + size_t(w)] + 1);
                if (x < w - 1)
                    d = std::min(d, distance[i + 1] + 1);
                distance[i] = d;
            }
        for (size_t i = 0; i < count; ++i)
            if (int64_t(distance[i]) <= int64_t(dilation))
                mask[i] = 1;
    }
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            if (mask[size_t(y) * size_t(w) + size_t(x)])
            {
                // An opaque pixel sets its four corners, so contours run along pixel edges: one
                // pixel gives a unit square. A transparent gap loses its rim corners to the opaque
                // neighbours, so an enclosed 4 x 4 gap leaves 3 x 3 clear corners.
                grid.Set(x, y);
                grid.Set(x + 1, y);
                grid.Set(x, y + 1);
                grid.Set(x + 1, y + 1);
            }
    return grid;
}

bool TraceNextContour(OutlineSet& set, std::vector<OutlinePoint>& points, int32_t& kind, float& area)
{
    OutlineGrid& grid = set.workingGrid;
    std::vector<Corner> corners;
    for (;;)
    {
        points.clear();
        size_t word = 0;
        while (word < grid.bits.size() && grid.bits[word] == 0)
            ++word;
        if (word == grid.bits.size())
            return false;
        // The lowest set bit is the leftmost set corner of the lowest occupied row. With a grid
        // width of 5, bit 12 is corner (2, 2).
        const uint32_t index = uint32_t(word * 32 + size_t(std::countr_zero(grid.bits[word])));
        const Corner s{int(index % uint32_t(grid.width)), int(index / uint32_t(grid.width))};
        // A corner that was clear in the reference grid can be set here only because an enclosing
        // contour inverted it, so it belongs to a hole.
        kind = set.referenceGrid.Contains(s.x, s.y) && set.referenceGrid.Get(s.x, s.y) ? kOutlineOuter : kOutlineHole;

        corners.clear();
        // The corner to the left of s is clear or outside the grid, so the walk can start as if it
        // came from there.
        Corner prev{s.x - 1, s.y};
        Corner cur = s;
        float sum = 0.0f;
        for (;;)
        {
            corners.push_back(cur);
            const int k = GetDirectionCode(float(prev.x), float(prev.y), float(cur.x), float(cur.y));
            bool found = false;
            Corner next{};
            // The scan turns from the corner just left and takes the first set one, which keeps
            // the walk on the rim. Step 8 is the previous corner itself, so a one-corner-wide spur
            // is walked back; only an isolated corner finds nothing.
            for (int step = 1; step <= 8; ++step)
            {
                const int* o = kOffsets[(k + step) % 8];
                const Corner c{cur.x + o[0], cur.y + o[1]};
                if (grid.Contains(c.x, c.y) && grid.Get(c.x, c.y))
                {
                    next = c;
                    found = true;
                    break;
                }
            }
            if (!found)
                break;
            // Shoelace sum: the signed area, positive when the walk is counter-clockwise with y
            // upwards.
            sum += (float(next.y) * float(cur.x) - float(next.x) * float(cur.y)) * 0.5f;
            prev = cur;
            cur = next;
            if (cur == s)
                break;
        }
        EraseContour(grid, corners);
        // The contour is already erased, so skipping it still makes progress. A lone pixel has
        // area 1 and is dropped; a 2 x 2 block has exactly 4 and stays.
        if (std::fabs(sum) < 4.0f)
            continue;
        // Fixes the orientation that ComputeNormal and the convexity test expect: positive area
        // for outer contours, negative for holes.
        if ((kind == kOutlineOuter && sum < 0.0f) || (kind == kOutlineHole && sum > 0.0f))
            std::reverse(corners.begin(), corners.end());
        points.resize(corners.size());
        for (size_t i = 0; i < corners.size(); ++i)
        {
            points[i] = OutlinePoint();
            points[i].x = float(corners[i].x);
            points[i].y = float(corners[i].y);
        }
        area = std::fabs(sum);
        return true;
    }
}

// Works in three stages: split the contour into runs that could be one straight line, simplify
// each run to within half a pixel, then move the remaining points outwards.
bool StraightenContour(std::vector<OutlinePoint>& points, float extrusion)
{
    const size_t n = points.size();
    if (n < 3)
        return false;
    std::vector<size_t> corners{0};
    bool seen[8] = {};
    int d = -1;
    for (size_t i = 0; i < n; ++i)
    {
        const int c = GetDirectionCode(points[i], points[(i + 1) % n]);
        if (c == -1)
            continue;
        seen[c] = true;
        const int seenCount = int(std::count(std::begin(seen), std::end(seen), true));
        if (d == -1)
            d = c;
        else if ((c == d || c == (d + 7) % 8 || c == (d + 1) % 8) && seenCount < 3)
        {
        }
        else
        {
            std::fill(std::begin(seen), std::end(seen), false);
            corners.push_back(i);
            d = -1;
        }
    }

    std::vector<size_t> keep;
    std::vector<std::pair<size_t, size_t>> pending;
    for (size_t c = 0; c < corners.size(); ++c)
    {
        pending.clear();
        // The last run wraps round to the first corner. Each piece stores its end point only, as
        // its start is the end of the piece before; that way no corner is stored twice.
        pending.emplace_back(corners[c], corners[(c + 1) % corners.size()]);
        while (!pending.empty())
        {
            const auto [a, b] = pending.back();
            pending.pop_back();
            if (b == a || b == (a + 1) % n)
            {
                keep.push_back(b);
                continue;
            }
            const OutlinePoint& pa = points[a];
            const OutlinePoint& pb = points[b];
            const float A = pa.y - pb.y;
            const float B = pb.x - pa.x;
            const float K = -A * pa.x - B * pa.y;
            float largest = -1.0f;
            size_t e = a;
            for (size_t k = a;; k = (k + 1) % n)
            {
                const float value = std::fabs(A * points[k].x + B * points[k].y + K);
                if (value > largest)
                {
                    largest = value;
                    e = k;
                }
                if (k == b)
                    break;
            }
            // Dividing by the larger coefficient measures the deviation along one axis, at most
            // half a pixel. From (0,0) to (4,1), A is -1 and B is 4; point (2,1) gives 2, equal to
            // the limit 0.5 * 4, so the line stands. Otherwise the run is split at the farthest
            // point.
            if (largest <= 0.5f * std::max(std::fabs(A), std::fabs(B)) || e == a || e == b)
            {
                keep.push_back(b);
                continue;
            }
            // (a, e) first, then (e, b).
            pending.emplace_back(e, b);
            pending.emplace_back(a, e);
        }
    }
    std::vector<OutlinePoint> kept;
    kept.reserve(keep.size());
    for (size_t k : keep)
        kept.push_back(points[k]);
    points.swap(kept);
    if (points.size() >= 3)
    {
        // All normals are computed before any point moves, since each is read from its neighbours'
        // positions.
        for (size_t i = 0; i < points.size(); ++i)
            ComputeNormal(points, i);
        for (OutlinePoint& p : points)
        {
            // The normal has unit length, so a right-angled corner extruded by 1 moves about 0.707
            // in x and in y.
            p.x += extrusion * p.normalX;
            p.y += extrusion * p.normalY;
        }
    }
    return true;
}

// Extent of the points, limited to the pixel block; ReduceContour clips outer contours to it. In a
// block 64 wide, extruded points at -0.7 and 64.7 give 0 and 64. No points give all zeros.
void ComputeContourBounds(OutlineContour& contour)
{
    if (contour.points.empty())
    {
        contour.minX = contour.minY = contour.maxX = contour.maxY = 0.0f;
        return;
    }
    float minX = contour.points[0].x, maxX = minX, minY = contour.points[0].y, maxY = minY;
    for (const OutlinePoint& p : contour.points)
    {
        minX = std::min(minX, p.x);
        maxX = std::max(maxX, p.x);
        minY = std::min(minY, p.y);
        maxY = std::max(maxY, p.y);
    }
    const float w = float(contour.width), h = float(contour.height);
    auto clamp = [](float v, float limit) { return v < 0.0f ? 0.0f : (v > limit ? limit : v); };
    contour.minX = clamp(minX, w);
    contour.maxX = clamp(maxX, w);
    contour.minY = clamp(minY, h);
    contour.maxY = clamp(maxY, h);
}

float ComputeAutomaticReduction(const OutlineSet& set, float totalArea)
{
    float s = 0.0f;
    // An outer contour counts the triangles a simple polygon of its points has, n - 2; a hole
    // counts a flat 2. The signed cast keeps a count below 2 from wrapping.
    for (const OutlineContour& contour : set.contours)
        s += contour.kind == kOutlineHole ? 2.0f : float(int64_t(contour.points.size()) - 2);
    const float k = 1000.0f / 2457600.0f;
    // The more area per counted triangle, the less is removed: area 10000 with s = 40 gives about
    // 0.9. With no contours this is 0 / 0, and the negated test below turns the NaN into 0.
    const float r = 1.0f - k * totalArea / s;
    if (!(r >= 0.0f))
        return 0.0f;
    return r > 1.0f ? 1.0f : r;
}

void ReduceContour(OutlineContour& contour, float reduction)
{
    // Starting from the reference points lets the contour be reduced again with another amount.
    contour.points = contour.referencePoints;
    const size_t n = contour.points.size();
    if (!(reduction >= 0.0f))
        reduction = 0.0f;
    if (reduction > 1.0f)
        reduction = 1.0f;
    if (n >= 5)
    {
        // 40 points with reduction 0.75 give a target of 10; 12 points would give 3 and are raised
        // to 5.
        const int target = std::max(int((1.0f - reduction) * float(n)), 5);
        // The first round evaluates all points, later rounds just the neighbours queued by the
        // last removal.
        contour.candidates.resize(n);
        for (size_t i = 0; i < n; ++i)
            contour.candidates[i] = int32_t(i);
        for (;;)
        {
            std::vector<OutlinePoint>& points = contour.points;
            const size_t m = points.size();
            if (m >= 3)
            {
                // Normals and convexity are finished for all candidates before any cost, because
                // the convex cost reads the normals of both neighbours.
                for (int32_t c : contour.candidates)
                    if (size_t(c) < m)
                    {
                        ComputeNormal(points, size_t(c));
                        points[size_t(c)].convexity = ComputeConvexity(points, size_t(c));
                    }
                for (int32_t c : contour.candidates)
                    if (size_t(c) < m)
                    {
                        if (points[size_t(c)].convexity == -1)
                            ComputeConvexCost(points, size_t(c));
                        else
                            ComputeConcaveCost(points, size_t(c));
                    }
            }
            contour.candidates.clear();
            const bool removed = RemoveOneVertex(contour);
            if (!removed || !(int64_t(m) > int64_t(target)))
                break;
        }
        contour.candidates.clear();
    }
    // Pushing vertices out can carry an outer contour past its bounds, so it is cut back one side
    // at a time. Holes are left as reduced.
    if (contour.kind == kOutlineOuter && !contour.points.empty())
    {
        ClipAgainst(contour.points, kClipMinX, contour.minX);
        ClipAgainst(contour.points, kClipMaxX, contour.maxX);
        ClipAgainst(contour.points, kClipMinY, contour.minY);
        ClipAgainst(contour.points, kClipMaxY, contour.maxY);
    }
}

// Appends to the contours the set already holds; the automatic reduction, the reduction pass and
// the rounding then run over all of them.
void TraceOutlines(OutlineSet& set, const ColorRGBA32* pixels, int w, int h, float reduction, uint8_t alphaThreshold,
                   bool keepHoles, int dilation, float extrusion)
{
    set.referenceGrid = BuildOutlineGrid(pixels, w, h, alphaThreshold, dilation);
    set.workingGrid = set.referenceGrid;
    float total = 0.0f;
    std::vector<OutlinePoint> points;
    int32_t kind = 0;
    float area = 0.0f;
    while (TraceNextContour(set, points, kind, area))
    {
        // Must see the caller's reduction, before the automatic value replaces a negative one. In
        // automatic mode a hole has to cover a quarter of the block, 1024 of 64 x 64. A skipped
        // hole is not subtracted from the total, but its islands are still traced.
        if (kind == kOutlineHole && (!keepHoles || (area < 0.25f * float(w) * float(h) && reduction < 0.0f)))
            continue;
        total += kind == kOutlineOuter ? area : -area;
        OutlineContour contour;
        contour.width = w;
        contour.height = h;
        contour.kind = kind;
        contour.area = area;
        contour.points = points;
        StraightenContour(contour.points, extrusion);
        ComputeContourBounds(contour);
        // Taken after straightening and extrusion, because ReduceContour overwrites the points
        // with this copy.
        contour.referencePoints = contour.points;
        set.contours.push_back(std::move(contour));
    }
    if (reduction < 0.0f)
        reduction = ComputeAutomaticReduction(set, total);
    for (OutlineContour& contour : set.contours)
        ReduceContour(contour, reduction);
    for (OutlineContour& contour : set.contours)
        for (OutlinePoint& p : contour.points)
        {
            // Rounds to whole pixels with halves going up: 2.5 becomes 3 and -2.5 becomes -2.
            // Neighbours that land on the same pixel both stay in the list.
            p.x = std::floor(p.x + 0.5f);
            p.y = std::floor(p.y + 0.5f);
        }
}

// Writes just the roots it reports, so a caller must preset the others. A near-zero a is solved as
// a line, with root1 alone. For 1, -3, 2 the roots are 2 and 1; with a negative a, root1 is the
// smaller one.
int SolveQuadratic(float a, float b, float c, float& root1, float& root2)
{
    if (std::fabs(a) < 1e-5f)
    {
        if (std::fabs(b) > 1e-5f)
        {
            root1 = -c / b;
            return 1;
        }
        return 0;
    }
    const float d = b * b - 4.0f * a * c;
    if (d < 0.0f)
        return 0;
    const float sq = std::sqrt(d);
    root1 = (sq - b) * (0.5f / a);
    root2 = (-sq - b) * (0.5f / a);
    return 2;
}
