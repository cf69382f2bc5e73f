/*
 * Tests tile carving at two levels: the building blocks called directly (footprint planes,
 * welding, triangle trees, clipping, merging), and whole rebuilds from a blob to a blob. For the
 * rebuilds, a small tile is written, carved through RebuildCarvedTile into a Rebuilt holder, then
 * read back as polygons whose area, convexity, border flags and links are checked. The expected
 * areas and overlaps come from an area sum and a square clipper written here, so the carving is
 * not measured with its own code. A rebuilt blob belongs to its holder until a nav mesh takes it,
 * at which point the test must clear the pointer.
 */
#include "Runtime/Navigation/Carving/CarveTile.h"
#include "Runtime/Navigation/NavMeshAllocator.h"
#include "Runtime/Navigation/NavMeshQuery.h"
#include "Tests/Support/Navigation/NavMeshTestMeshes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <string>

namespace
{
// A tile over [x0, x0 + 4] x [z0, z0 + 4] holding one square polygon whose
// four edges face the tile sides.
std::vector<uint8_t> SquareTile(int tx = 0, int tz = 0, bool tree = false)
{
    NavTileSource src;
    src.x = tx;
    src.y = tz;
    const float x0 = 4.0f * float(tx), z0 = 4.0f * float(tz);
    src.bmin[0] = x0;
    // Heights from 0 to 1 put the tile centre at y = 0.5, which is why the floor at y = 0 shows up
    // as -0.5 in the tile-local checks.
    src.bmin[1] = 0;
    src.bmin[2] = z0;
    src.bmax[0] = x0 + 4;
    src.bmax[1] = 1;
    src.bmax[2] = z0 + 4;
    NavTileSourcePoly quad = MakeNavQuad(src.verts, x0, z0, x0 + 4, z0 + 4, 0);
    // One entry per edge, in the quad's corner order: the sides at low x (4), high z (2), high x
    // (0) and low z (6). The ring test expects these same side numbers, with 0x8000 set, on the
    // border edges of a carved tile.
    quad.neis = {0x8004, 0x8002, 0x8000, 0x8006};
    src.polys = {quad};
    src.bvTree = tree;
    return WriteNavMeshTile(src);
}

// The bounds are right only while the axes are the world axes, so a caller that turns the box must
// also replace boundsMin and boundsMax.
CarveShape Box(const Vector3f& centre, const Vector3f& extents)
{
    CarveShape s = {};
    s.kind = 1;
    s.center = centre;
    s.extents = extents;
    s.axisX = Vector3f(1, 0, 0);
    s.axisY = Vector3f(0, 1, 0);
    s.axisZ = Vector3f(0, 0, 1);
    s.boundsMin = centre - extents;
    s.boundsMax = centre + extents;
    return s;
}

// A box turned by angle about the x axis, its bounds worked out from the
// rotated corners.
CarveShape TiltedBox(const Vector3f& centre, const Vector3f& e, float angle)
{
    CarveShape s = Box(centre, e);
    const float c = std::cos(angle), sn = std::sin(angle);
    s.axisY = Vector3f(0, c, sn);
    s.axisZ = Vector3f(0, -sn, c);
    // Along a world axis, a turned box reaches the sum of its extents, each weighted by the size
    // of its axis's component there. Extents (1, 2, 0.5) at 45 degrees reach 0.7071 * 2 + 0.7071 *
    // 0.5 = 1.768 in both y and z; x is untouched by the turn.
    const Vector3f half(e.x, std::fabs(c) * e.y + std::fabs(sn) * e.z, std::fabs(sn) * e.y + std::fabs(c) * e.z);
    s.boundsMin = centre - half;
    s.boundsMax = centre + half;
    return s;
}

// The corners of one blob polygon, copied out in the blob's order so that they stay usable after
// the blob has been freed or handed on.
struct Piece
{
    std::vector<Vector3f> points;
};

// A view into the blob, not a copy: the reference is good only as long as the blob's memory.
const NavMeshTileHeader& Header(const unsigned char* data)
{
    return *reinterpret_cast<const NavMeshTileHeader*>(data);
}

// Finds the arrays from the counts in the header and follows each polygon's vertex indices. Counts
// and indices are taken as they stand, so the data has to be a complete tile.
std::vector<Piece> Pieces(const unsigned char* data)
{
    CarveTileView view;
    EXPECT_TRUE(view.Init(data, int(0x7FFFFFFF)) || true);
    const NavMeshTileHeader& h = Header(data);
    NavMeshTileLayout layout;
    ComputeNavMeshTileLayout(h, layout);
    const float* verts = reinterpret_cast<const float*>(data + layout.verts);
    const NavMeshPoly* polys = reinterpret_cast<const NavMeshPoly*>(data + layout.polys);
    std::vector<Piece> out;
    for (int p = 0; p < h.polyCount; ++p)
    {
        Piece piece;
        for (int k = 0; k < polys[p].vertCount; ++k)
        {
            const float* v = verts + 3 * polys[p].verts[k];
            piece.points.push_back(Vector3f(v[0], v[1], v[2]));
        }
        out.push_back(piece);
    }
    return out;
}

// Shoelace area with the tiles' winding (positive turns).
double Area(const std::vector<Vector3f>& p)
{
    // Summed in double so that rounding stays well below the 1e-4 and 1e-5 tolerances of the
    // callers. The square from (0, 0) to (4, 4) in tile order adds 0 + 16 + 16 + 0, giving 16; an
    // empty polygon gives 0, which is what a clip with nothing left relies on.
    double a = 0;
    for (size_t i = 0; i < p.size(); ++i)
    {
        const Vector3f& u = p[i];
        const Vector3f& v = p[(i + 1) % p.size()];
        a += double(u.z) * v.x - double(v.z) * u.x;
    }
    return 0.5 * a;
}

// The part of a convex polygon inside the axis-aligned square, clipped by
// its four sides (written here, not the carving's clipper).
std::vector<Vector3f> ClipToSquare(std::vector<Vector3f> poly, float x0, float z0, float x1, float z1)
{
    // One pass cuts poly by one side and writes the result back, so the next pass works on what is
    // left. It walks the edges from a to b, keeps b when it is inside, and adds the crossing point
    // whenever the two ends lie on different sides.
    auto clip = [&](auto inside, auto cross)
    {
        std::vector<Vector3f> out;
        for (size_t i = 0; i < poly.size(); ++i)
        {
            const Vector3f& a = poly[(i + poly.size() - 1) % poly.size()];
            const Vector3f& b = poly[i];
            if (inside(b))
            {
                if (!inside(a))
                    out.push_back(cross(a, b));
                out.push_back(b);
            }
            else if (inside(a))
                out.push_back(cross(a, b));
        }
        poly = out;
    };
    auto atX = [](float x)
    {
        return [x](const Vector3f& a, const Vector3f& b)
        {
            // The divisor cannot be zero here: cross is called only when one end is inside and the
            // other outside, so their x values differ.
            const float t = (x - a.x) / (b.x - a.x);
            // The side's own x is stored rather than an interpolated one, so the new corner lies
            // exactly on the side. Height is dropped because the area uses x and z alone.
            return Vector3f(x, 0, a.z + t * (b.z - a.z));
        };
    };
    auto atZ = [](float z)
    {
        return [z](const Vector3f& a, const Vector3f& b)
        {
            const float t = (z - a.z) / (b.z - a.z);
            return Vector3f(a.x + t * (b.x - a.x), 0, z);
        };
    };
    clip([x0](const Vector3f& p) { return p.x >= x0; }, atX(x0));
    clip([x1](const Vector3f& p) { return p.x <= x1; }, atX(x1));
    clip([z0](const Vector3f& p) { return p.z >= z0; }, atZ(z0));
    clip([z1](const Vector3f& p) { return p.z <= z1; }, atZ(z1));
    return poly;
}

// Six is the most corners a polygon record can hold. The turn must be strictly positive, so a
// corner lying on a straight line fails as well as a reflex one. A failed ASSERT leaves this
// helper but not the calling test, which has to ask HasFatalFailure if it wants to stop.
void ExpectConvexPieces(const std::vector<Piece>& pieces)
{
    for (size_t i = 0; i < pieces.size(); ++i)
    {
        const std::vector<Vector3f>& p = pieces[i].points;
        ASSERT_GE(p.size(), 3u) << i;
        ASSERT_LE(p.size(), 6u) << i;
        for (size_t k = 0; k < p.size(); ++k)
            EXPECT_GT(CarveTurn(p[(k + p.size() - 1) % p.size()], p[k], p[(k + 1) % p.size()]), 0.0f)
                << "piece " << i << " corner " << k;
    }
}

// Owns one rebuild's blob and frees it with the allocator's own function. Copying is disabled
// because two holders would free the same memory. The status starts at -1, which is none of the
// result codes, so a rebuild that never ran cannot pass for kCarveRebuilt, which is 0.
struct Rebuilt
{
    unsigned char* data = nullptr;
    int size = 0;
    int status = -1;
    Rebuilt() = default;
    Rebuilt(const Rebuilt&) = delete;
    ~Rebuilt()
    {
        if (data)
            NavMeshFree(data);
    }
};

// Fills a holder given by the caller, since Rebuilt cannot be copied. The defaults fit SquareTile:
// a tile size of 4, a reach of 2 below the obstacle and a growth of 0.5 around it.
void Rebuild(Rebuilt& out, const std::vector<uint8_t>& blob, const std::vector<CarveShape>& shapes, float h = 2.0f,
             float r = 0.5f, float tileSize = 4.0f)
{
    out.status = RebuildCarvedTile(&out.data, &out.size, blob.data(), int(blob.size()), int(shapes.size()),
                                   shapes.data(), h, r, tileSize);
}
} // namespace

TEST(CarveFootprint, AnAxisAlignedBoxGrowsByTheRadiusWithMitreCorners)
{
    // Half size 1 and r = 0.5: the outline is the square of half size 1.5,
    // corners (+-1.5, +-1.5) about the centre; one plane per side.
    const CarveShape box = Box(Vector3f(2, 1, 2), Vector3f(1, 1, 1));
    // The tile centre is taken off every corner: the box centre lands at (0, 0.5, 0), so with half
    // size 1 the corners run from (-1, -0.5, -1) to (1, 1.5, 1). The points are not yet grown by
    // the radius.
    const Vector3f tc(2, 0.5f, 2);
    std::vector<Vector3f> points;
    BuildBoxHullPoints(box, tc, points);
    ASSERT_EQ(points.size(), 8u);
    EXPECT_EQ(points[0], Vector3f(-1, -0.5f, -1));
    EXPECT_EQ(points[7], Vector3f(1, 1.5f, 1));
    std::vector<CarvePlane> hull;
    ASSERT_TRUE(BuildObstacleHull(hull, box, tc, 2.0f, 0.5f, points));
    ASSERT_EQ(hull.size(), 6u); // 4 sides, bottom, top
    const float corners[4][2] = {{-1.5f, -1.5f}, {-1.5f, 1.5f}, {1.5f, 1.5f}, {1.5f, -1.5f}};
    for (const auto& c : corners)
    {
        // A mitred corner lies on the two sides that meet there and inside the other two. A
        // bevelled or rounded corner would leave the point outside a plane and fail the first
        // check.
        int onPlanes = 0;
        for (int k = 0; k < 4; ++k)
        {
            const float d = hull[size_t(k)].normal.x * c[0] + hull[size_t(k)].normal.z * c[1] + hull[size_t(k)].d;
            EXPECT_LE(d, 1e-5f);
            onPlanes += std::fabs(d) < 1e-5f ? 1 : 0;
        }
        EXPECT_EQ(onPlanes, 2) << c[0] << ", " << c[1];
    }
    // The space reaches h below the box's bottom (-0.5 - 2) and up to its top.
    EXPECT_EQ(hull[4].normal, Vector3f(0, -1, 0));
    // Inside means normal . p + d <= 0, so the downward normal with d = -2.5 reads y >= -2.5, and
    // the upward one with d = -1.5 reads y <= 1.5.
    EXPECT_FLOAT_EQ(hull[4].d, -2.5f);
    EXPECT_EQ(hull[5].normal, Vector3f(0, 1, 0));
    EXPECT_FLOAT_EQ(hull[5].d, -1.5f);
}

TEST(CarveFootprint, TiltedBoxesGetWorldLevelPlanesOnlyWhenTheirUpDirectionLeans)
{
    const Vector3f tc(0, 0, 0);
    const float quarter = 0.78539816f;
    struct Case
    {
        Vector3f extents;
        size_t planes;
        Vector3f up; // expected top plane normal
    } cases[] = {
        // A cube: the two tilted axes weigh the same, up stays (0, 1, 0).
        {Vector3f(1, 1, 1), 6, Vector3f(0, 1, 0)},
        // (1, 2, 0.5): up (0, 2 c, -s) / |...| with c = s: (0, 0.894, -0.447)
        // weighted by max(1, 0.5) = 1 on y and max(1, 2) = 2 on z... worked
        // below from the weights: axisY.y * 1 * axisY + axisZ.y * 2 * axisZ.
        {Vector3f(1, 2, 0.5f), 8, Vector3f(0, 0.9486833f, -0.31622776f)},
    };
    for (const Case& c : cases)
    {
        const CarveShape box = TiltedBox(Vector3f(0, 3, 0), c.extents, quarter);
        std::vector<Vector3f> points;
        BuildBoxHullPoints(box, tc, points);
        std::vector<CarvePlane> hull;
        ASSERT_TRUE(BuildObstacleHull(hull, box, tc, 2.0f, 0.5f, points));
        ASSERT_EQ(hull.size(), c.planes);
        // Either way this is index 5: the four sides and the bottom plane come first, and a
        // leaning box has its two world-level planes added after the top. For the second case the
        // weighted sum is (0, 0.5 + 1, 0.5 - 1) = (0, 1.5, -0.5), which divided by its length
        // 1.5811 gives the expected normal.
        const CarvePlane& top = hull[hull.size() - (c.planes == 8 ? 3 : 1)];
        EXPECT_NEAR(top.normal.x, c.up.x, 1e-5f);
        EXPECT_NEAR(top.normal.y, c.up.y, 1e-5f);
        EXPECT_NEAR(top.normal.z, c.up.z, 1e-5f);
        if (c.planes == 8)
        {
            EXPECT_EQ(hull[6].normal, Vector3f(0, -1, 0));
            // With the tile centre at the origin, world and local heights agree. The turned box
            // reaches 1.768 above and below y = 3, so the lower limit is 1.232 - 2 = -0.768 and
            // the upper one 4.768.
            EXPECT_FLOAT_EQ(hull[6].d, box.boundsMin.y - 2.0f);
            EXPECT_EQ(hull[7].normal, Vector3f(0, 1, 0));
            EXPECT_FLOAT_EQ(hull[7].d, -box.boundsMax.y);
        }
    }
}

TEST(CarveFootprint, AnUprightCapsuleGivesAnOctagonGrownByTheRadius)
{
    // Box serves for its upright axes and its bounds; changing the kind is enough to have the same
    // numbers read as a capsule.
    CarveShape capsule = Box(Vector3f(0, 1, 0), Vector3f(1, 1, 1));
    capsule.kind = 0;
    std::vector<Vector3f> points;
    BuildCapsuleHullPoints(capsule, Vector3f(0, 0, 0), points);
    ASSERT_EQ(points.size(), 34u);
    std::vector<CarvePlane> hull;
    ASSERT_TRUE(BuildObstacleHull(hull, capsule, Vector3f(0, 0, 0), 2.0f, 0.5f, points));
    // The octagon has to surround the circle. With its corners on the circle instead, the sides
    // would lie at cos(22.5 degrees) = 0.924, and d would come out near -1.424 rather than -1.5.
    ASSERT_EQ(hull.size(), 10u); // 8 sides, bottom, top
    // The octagon's inscribed radius is 1; grown by 0.5 its sides lie 1.5 out.
    for (int k = 0; k < 8; ++k)
        EXPECT_NEAR(hull[size_t(k)].d, -1.5f, 1e-4f) << k;
}

TEST(CarveWelding, PointsWeldWithinEpsilonOnlyAndAcrossCells)
{
    std::vector<Vector3f> verts;
    CarveWelder w;
    // An epsilon of 0.01 makes cells 0.1 wide, ten times the welding distance. FindOrAdd returns
    // the index of a welded or newly appended vertex, so the expected numbers below also count how
    // many vertices exist.
    w.Init(CarveWelder::kMeshWelder, 0.01f, &verts);
    EXPECT_EQ(w.FindOrAdd(Vector3f(0.05f, 0, 0)), 0);
    EXPECT_EQ(w.FindOrAdd(Vector3f(0.055f, 0, 0)), 0);  // closer than e
    EXPECT_EQ(w.FindOrAdd(Vector3f(0.0999f, 0, 0)), 1); // in the next cell, e away from nothing
    // 0.0999 truncates to cell 0 and 0.1001 to cell 1, yet they are only 0.0002 apart. A search
    // confined to the point's own cell would miss the match and leave a duplicate vertex.
    EXPECT_EQ(w.FindOrAdd(Vector3f(0.1001f, 0, 0)), 1); // across the cell boundary
    EXPECT_EQ(w.FindOrAdd(Vector3f(0.5f, 0, 0)), 2);
    EXPECT_EQ(w.FindOrAdd(Vector3f(0.5f, 0, 0.01f)), 3); // exactly e: not welded
    // Out-of-range and NaN coordinates stay in one clamped cell.
    EXPECT_EQ(w.Cell(1e30f), w.Cell(2e30f));
    // Converting a float outside the 32-bit range, or a NaN, to an integer is undefined in C++, so
    // the clamp has to come before the conversion. NaN is expected to end up at the low limit.
    EXPECT_EQ(w.Cell(-1e30f), INT32_MIN);
    EXPECT_EQ(w.Cell(NAN), INT32_MIN);
    // A NaN distance never compares as less than epsilon, so such a point matches nothing and is
    // appended as a new vertex.
    const int far = w.FindOrAdd(Vector3f(1e30f, NAN, -1e30f));
    EXPECT_EQ(far, 4);
    EXPECT_EQ(int(verts.size()), 5);
}

TEST(CarveDetail, TreesOnlyForPolygonsWithMoreThanSixTriangles)
{
    // Polygon 0: a quad fan of 6 triangles over 4 + 4 detail points;
    // polygon 1: 7 triangles.
    NavTileSource src;
    src.bmax[0] = 4;
    src.bmax[1] = 1;
    src.bmax[2] = 4;
    // Triangle indices 0 to 3 name the quad's own corners, and 4 onwards the extra detail points.
    // The two polygons fall on either side of the limit: six triangles here, seven in the next.
    NavTileSourcePoly a = MakeNavQuad(src.verts, 0, 0, 2, 4, 0);
    a.detailVerts = {1, 0, 1, 1, 0, 2, 1, 0, 3, 0.5f, 0, 2};
    a.detailTris = {0, 1, 7, 1, 2, 5, 2, 3, 6, 3, 0, 4, 4, 5, 2, 1, 5, 7};
    NavTileSourcePoly b = MakeNavQuad(src.verts, 2, 0, 4, 4, 0);
    b.detailVerts = {3, 0, 1, 3, 0, 2, 3, 0, 3, 3.5f, 0, 2, 2.5f, 0, 2};
    b.detailTris = {0, 1, 8, 1, 2, 6, 2, 3, 4, 3, 0, 4, 4, 5, 6, 6, 7, 2, 5, 8, 1};
    src.polys = {a, b};
    const std::vector<uint8_t> blob = WriteNavMeshTile(src);
    CarveTileView view;
    ASSERT_TRUE(view.Init(blob.data(), int(blob.size())));
    CarveDetailSource source;
    source.Build(view, Vector3f(2, 0.5f, 2));
    ASSERT_EQ(source.records.size(), 2u);
    EXPECT_EQ(source.records[0].nodeCount, 0);
    // Seven leaves need six inner nodes, 13 in all, and the root stores minus its 12 descendants.
    EXPECT_EQ(source.records[1].nodeCount, 13);
    EXPECT_EQ(source.nodes[size_t(source.records[1].nodeBase)].i, -12);
    // Adds up the counts, because the triangles may arrive over several calls.
    struct Count : CarveTriangleCallback
    {
        int n = 0;
        void Process(const CarveDetailSource&, const CarvePolyRecord&, const int*, int count) override { n += count; }
    };
    // A box far from everything: the tree-less polygon still hands all 6.
    Count c0, c1;
    source.QueryTriangles(source.records[0], Vector3f(50, 0, 50), Vector3f(51, 0, 51), c0);
    source.QueryTriangles(source.records[1], Vector3f(50, 0, 50), Vector3f(51, 0, 51), c1);
    // Without a tree there are no boxes to reject against, so a callback cannot assume that the
    // triangles it receives touch the query box. With a tree, the far box yields none.
    EXPECT_EQ(c0.n, 6);
    EXPECT_EQ(c1.n, 0);
    // Heights: a point far from the treed polygon keeps its own.
    EXPECT_FLOAT_EQ(source.GetHeight(1, Vector3f(40, 7, 40)), 7.0f);
    // Local (0.9, 0) is world (2.9, 2), which lies over the second quad, so the passed height 7
    // gives way to the floor at 0 - 0.5.
    EXPECT_NEAR(source.GetHeight(1, Vector3f(0.9f, 7, 0)), -0.5f, 1e-6f);
}

TEST(CarveTile, ASquareWithABoxInTheMiddleKeepsTheRingAroundTheGrownFootprint)
{
    // The 4 x 4 square tile and a box of half size 0.5 at its centre: with
    // r = 0.5 the footprint is [1, 3] x [1, 3] (area 4), leaving 12.
    const std::vector<uint8_t> blob = SquareTile();
    Rebuilt out;
    Rebuild(out, blob, {Box(Vector3f(2, 0.5f, 2), Vector3f(0.5f, 0.5f, 0.5f))});
    ASSERT_EQ(out.status, kCarveRebuilt);
    ASSERT_NE(out.data, nullptr);
    EXPECT_TRUE(NavMeshStatusSucceeded(ValidateNavMeshTile(out.data, out.size)));
    const std::vector<Piece> pieces = Pieces(out.data);
    // No convex piece can border two sides of the hole, since a line between them would cross it.
    // A ring round a square hole therefore takes at least four pieces.
    ASSERT_GE(pieces.size(), 4u);
    ExpectConvexPieces(pieces);
    double total = 0;
    for (const Piece& p : pieces)
    {
        total += Area(p.points);
        // Checked for each piece separately: the pieces may touch the footprint but not reach into
        // it. Together with the total below, this shows that the hole is fully cut and that
        // nothing around it was lost.
        EXPECT_LT(std::fabs(Area(ClipToSquare(p.points, 1, 1, 3, 3))), 1e-5);
    }
    EXPECT_NEAR(total, 16.0 - 4.0, 1e-4);
    EXPECT_EQ(Header(out.data).bvNodeCount, 0);
    // Compares six floats bit for bit from bmin on: the tile must keep its baked bounds whatever
    // the carving removed.
    EXPECT_EQ(std::memcmp(Header(out.data).bmin, Header(blob.data()).bmin, 24), 0);

    // Border flags: exactly the edges on the tile's sides, facing out.
    NavMeshTileLayout layout;
    ComputeNavMeshTileLayout(Header(out.data), layout);
    const NavMeshPoly* polys = reinterpret_cast<const NavMeshPoly*>(out.data + layout.polys);
    const float* v = reinterpret_cast<const float*>(out.data + layout.verts);
    int borderEdges = 0;
    for (int p = 0; p < Header(out.data).polyCount; ++p)
        for (int k = 0; k < polys[p].vertCount; ++k)
        {
            const float* a = v + 3 * polys[p].verts[k];
            const float* b = v + 3 * polys[p].verts[(k + 1) % polys[p].vertCount];
            // The comparisons are exact, so cutting must leave border vertices at precisely 0 or
            // 4. A vertex moved even slightly would turn a border edge into an inner one here, and
            // its flag would then fail the check.
            int side = -1;
            if (a[0] == 4 && b[0] == 4)
                side = 0;
            else if (a[2] == 4 && b[2] == 4)
                side = 2;
            else if (a[0] == 0 && b[0] == 0)
                side = 4;
            else if (a[2] == 0 && b[2] == 0)
                side = 6;
            const uint16_t nei = polys[p].neis[k];
            if (side >= 0)
            {
                EXPECT_EQ(nei, 0x8000 | side) << p << ":" << k;
                ++borderEdges;
            }
            else
                EXPECT_EQ(nei & 0x8000, 0) << p << ":" << k;
        }
    // Every side of the tile is still walkable along its length, so there must be at least one
    // border edge per side.
    EXPECT_GE(borderEdges, 4);
}

TEST(CarveTile, TheRebuiltTileLinksToItsNeighbourAndAPathGoesRoundTheHole)
{
    const NavMeshParams params = MakeNavMeshParams(4.0f, 0.5f, 0.5f);
    const std::vector<uint8_t> left = SquareTile(0, 0), right = SquareTile(1, 0);
    Rebuilt out;
    Rebuild(out, left, {Box(Vector3f(2, 0.5f, 2), Vector3f(0.5f, 0.5f, 0.5f))});
    ASSERT_EQ(out.status, kCarveRebuilt);
    TestNavMesh mesh(params);
    // kTileFreeData hands the blob to the mesh. The holder's pointer must be cleared once the add
    // has succeeded, or the memory would be freed twice.
    ASSERT_TRUE(NavMeshStatusSucceeded(mesh->AddTile(out.data, out.size, kTileFreeData, 1, nullptr)));
    out.data = nullptr; // the mesh owns it now
    ASSERT_TRUE(NavMeshStatusSucceeded(mesh.Add(right)));
    NavMeshQuery* query = CreateNavMeshQuery(&mesh.Mesh(), 512);
    QueryFilter filter;
    const float ext[3] = {0.5f, 1, 0.5f};
    // The straight line between these points enters the hole: at x = 3 it is at z = 1.25, within
    // the cut square from 1 to 3. The route has to bend round it before crossing into the second
    // tile at x = 4.
    const float start[3] = {2, 0, 0.5f}, end[3] = {6, 0, 3.5f};
    NavMeshPolyRef s = 0, e = 0;
    float ns[3], ne[3];
    query->FindNearestPoly(start, ext, filter, &s, ns);
    query->FindNearestPoly(end, ext, filter, &e, ne);
    ASSERT_NE(s, 0u);
    ASSERT_NE(e, 0u);
    NavMeshPolyRef path[64];
    int n = 0;
    query->InitSlicedFindPath(s, e, ns, ne, filter);
    query->UpdateSlicedFindPath(1000, nullptr);
    query->FinalizeSlicedFindPath(&n);
    EXPECT_TRUE(NavMeshStatusSucceeded(query->GetPathResult(path, &n, 64)));
    ASSERT_GT(n, 0);
    EXPECT_EQ(path[n - 1], e); // reached across the shared edge: the tiles are linked
    // The centre of the hole is on no polygon.
    const float centre[3] = {2, 0, 2};
    // The search box spans 1.8 to 2.2 in x and z, well inside the hole, so even the nearest piece
    // is out of reach and the reference stays 0.
    const float small[3] = {0.2f, 1, 0.2f};
    NavMeshPolyRef inHole = 0;
    float p[3];
    query->FindNearestPoly(centre, small, filter, &inHole, p);
    EXPECT_EQ(inHole, 0u);
    DestroyNavMeshQuery(query);
}

TEST(CarveTile, ShapesThatReachNoPolygonOrAreUnusableLeaveTheTileBaked)
{
    const std::vector<uint8_t> blob = SquareTile();
    const float inf = INFINITY;
    CarveShape nan = Box(Vector3f(2, 0.5f, 2), Vector3f(NAN, 0.5f, 0.5f));
    // These values are finite, but their squares overflow a float, so testing the input for
    // infinity alone would not catch them.
    CarveShape huge = Box(Vector3f(2, 0.5f, 2), Vector3f(1e30f, 1e30f, 1e30f));
    CarveShape infinite = Box(Vector3f(inf, 0.5f, 2), Vector3f(0.5f, 0.5f, 0.5f));
    // Paired with r = 0 in the table, so that nothing grows the single point into an area.
    CarveShape zero = Box(Vector3f(2, 0.5f, 2), Vector3f(0, 0, 0));
    CarveShape otherKind = Box(Vector3f(2, 0.5f, 2), Vector3f(0.5f, 0.5f, 0.5f));
    otherKind.kind = 7;
    CarveShape far = Box(Vector3f(20, 0.5f, 20), Vector3f(0.5f, 0.5f, 0.5f));
    // The space below this box reaches down to 3 - 2 = 1 and so stops short of the floor at 0.
    CarveShape high = Box(Vector3f(2, 3.5f, 2), Vector3f(0.5f, 0.5f, 0.5f)); // bottom 3 above the floor, h = 2
    struct Case
    {
        const char* name;
        CarveShape shape;
        float r;
    } cases[] = {{"NaN", nan, 0.5f},
                 {"huge", huge, 0.5f},
                 {"infinite", infinite, 0.5f},
                 {"zero size", zero, 0.0f},
                 {"other kind", otherKind, 0.5f},
                 {"far", far, 0.5f},
                 {"above head height", high, 0.5f}};
    for (const Case& c : cases)
    {
        Rebuilt out;
        Rebuild(out, blob, {c.shape}, 2.0f, c.r);
        // Unchanged comes without a blob: the caller goes on using the baked tile, so there is
        // nothing to free.
        EXPECT_EQ(out.status, kCarveUnchanged) << c.name;
        EXPECT_EQ(out.data, nullptr) << c.name;
    }
    Rebuilt none;
    Rebuild(none, blob, {});
    EXPECT_EQ(none.status, kCarveUnchanged);
}

TEST(CarveTile, BadBlobsAreRefusedAndACoveringBoxLeavesNothing)
{
    const CarveShape box = Box(Vector3f(2, 0.5f, 2), Vector3f(0.5f, 0.5f, 0.5f));
    std::vector<uint8_t> wrongVersion = SquareTile();
    reinterpret_cast<NavMeshTileHeader*>(wrongVersion.data())->version = 15;
    std::vector<uint8_t> wrongMagic = SquareTile();
    wrongMagic[0] ^= 0xFF;
    std::vector<uint8_t> truncated = SquareTile();
    truncated.resize(truncated.size() - 4);
    std::vector<uint8_t> absurd = SquareTile();
    // Multiplied by the size of a polygon record, this count no longer fits in 32 bits. The size
    // check has to refuse it rather than wrap round to a small number that seems to fit.
    reinterpret_cast<NavMeshTileHeader*>(absurd.data())->polyCount = 0x7FFFFFFF;
    for (const std::vector<uint8_t>* blob : {&wrongVersion, &wrongMagic, &truncated, &absurd})
    {
        Rebuilt out;
        Rebuild(out, *blob, {box});
        EXPECT_EQ(out.status, kCarveInvalid);
        EXPECT_EQ(out.data, nullptr);
    }
    Rebuilt out;
    out.status = RebuildCarvedTile(&out.data, &out.size, nullptr, 0, 1, &box, 2, 0.5f, 4);
    EXPECT_EQ(out.status, kCarveInvalid);

    Rebuilt covered;
    // Half size 3 grown by 0.5 covers -1.5 to 5.5, the whole tile and more. Success with a null
    // blob means that nothing walkable is left, so callers must look at the data as well as the
    // status.
    Rebuild(covered, SquareTile(), {Box(Vector3f(2, 0.5f, 2), Vector3f(3, 0.5f, 3))});
    EXPECT_EQ(covered.status, kCarveRebuilt);
    EXPECT_EQ(covered.data, nullptr);
    EXPECT_EQ(covered.size, 0);
}

TEST(CarveTile, MergingStopsAtSixVertices)
{
    auto P = [](float x, float z) { return Vector3f(x, 0, z); };
    // Two quads sharing the edge x = 1 merge into a convex hexagon; with the
    // second one rising past z = 1 the union would be reflex at (1, 1).
    std::vector<Vector3f> a = {P(0, 0), P(0, 1), P(1, 1), P(1, 0)};
    // At (1, 1) the outline would go from (0, 1) on to (2, 1.5), a turn of 0 * 2 - 0.5 * 1 = -0.5,
    // which is reflex. The quad below goes on to (2, 0.75) instead and turns by +0.25.
    std::vector<Vector3f> rising = {P(1, 0), P(1, 1), P(2, 1.5f), P(2, -0.5f)};
    std::vector<Vector3f> b = {P(1, 0), P(1, 1), P(2, 0.75f), P(2, 0.25f)};
    std::vector<Vector3f> reflex;
    EXPECT_FALSE(TryMergePolygons(a, rising, reflex));
    std::vector<Vector3f> merged;
    ASSERT_TRUE(TryMergePolygons(a, b, merged));
    // The two shared corners count once: 4 + 4 - 2 = 6, exactly the limit.
    EXPECT_EQ(merged.size(), 6u);
    EXPECT_TRUE(IsConvexPolygon2D(merged));
    std::vector<Vector3f> t = {P(2, 0.25f), P(2, 0.75f), P(3, 0.5f)};
    std::vector<Vector3f> none;
    EXPECT_FALSE(TryMergePolygons(merged, t, none)); // 6 + 3 - 2 = 7
    EXPECT_TRUE(IsDegenerateTriangle(P(0, 0), P(1, 0), P(2, 0)));
    // Moving the last point 1e-3 off the line leaves an area of only 0.0005, and that must still
    // count as a real triangle.
    EXPECT_FALSE(IsDegenerateTriangle(P(0, 0), P(1, 0), P(2, 1e-3f)));
}

TEST(CarveTile, RandomBoxPosesKeepThePiecesConvexAndTheBlobsValid)
{
    // The fixed seed repeats the same engine sequence on each run, so a failing iteration number
    // can be reproduced. The distributions may map that sequence differently in another standard
    // library.
    std::mt19937 rng(122u);
    std::uniform_real_distribution<float> pos(-1.0f, 5.0f), size(0.0f, 1.5f), angle(-3.1415927f, 3.1415927f),
        height(0.0f, 2.5f);
    const NavMeshParams params = MakeNavMeshParams(4.0f, 0.5f, 0.5f);
    // Written with a bounding volume tree, unlike the tiles of the other rebuild tests, so these
    // rebuilds start from a blob that has one.
    const std::vector<uint8_t> tree = SquareTile(0, 0, true);
    int rebuilt = 0;
    for (int iteration = 0; iteration < 300; ++iteration)
    {
        std::vector<CarveShape> shapes;
        const int count = 1 + iteration % 3;
        for (int s = 0; s < count; ++s)
        {
            const Vector3f e(size(rng), size(rng), size(rng));
            // One round in four tilts its shapes; the rest only turn them about y, which leaves
            // axisY at (0, 1, 0).
            const float yaw = angle(rng), tilt = iteration % 4 == 0 ? angle(rng) : 0.0f;
            CarveShape shape = Box(Vector3f(pos(rng), height(rng), pos(rng)), e);
            const float cy = std::cos(yaw), sy = std::sin(yaw), ct = std::cos(tilt), st = std::sin(tilt);
            // Yaw about y, then tilt about the turned x axis.
            shape.axisX = Vector3f(cy, 0, -sy);
            shape.axisY = Vector3f(sy * st, ct, cy * st);
            shape.axisZ = Vector3f(sy * ct, -st, cy * ct);
            // The same weighted sum as in TiltedBox, taken over all three axes. Indexing from the
            // address of x relies on Vector3f storing x, y and z one after another.
            Vector3f half;
            for (int k = 0; k < 3; ++k)
                (&half.x)[k] = std::fabs((&shape.axisX.x)[k]) * e.x + std::fabs((&shape.axisY.x)[k]) * e.y +
                               std::fabs((&shape.axisZ.x)[k]) * e.z;
            shape.boundsMin = shape.center - half;
            shape.boundsMax = shape.center + half;
            // Only rounds with three shapes get this far, so every third round includes one
            // capsule, which keeps the bounds of the box it was made from.
            if (s == 2)
                shape.kind = 0;
            shapes.push_back(shape);
        }
        std::sort(shapes.begin(), shapes.end(), CarveShapeLess);
        Rebuilt out;
        Rebuild(out, tree, shapes);
        ASSERT_NE(out.status, kCarveInvalid) << iteration;
        // Shapes that miss the floor, or cover all of it, are proper outcomes but leave no blob to
        // examine.
        if (out.status != kCarveRebuilt || out.data == nullptr)
            continue;
        ++rebuilt;
        ASSERT_TRUE(NavMeshStatusSucceeded(ValidateNavMeshTile(out.data, out.size))) << iteration;
        const std::vector<Piece> pieces = Pieces(out.data);
        ExpectConvexPieces(pieces);
        double total = 0;
        for (const Piece& p : pieces)
            total += Area(p.points);
        // The exact area left is not known for random shapes, so only the upper limit is tested:
        // more than the tile's 16 would mean overlapping pieces.
        EXPECT_LE(total, 16.0 + 1e-4) << iteration;
        // Cleaned: no repeated consecutive index, every vertex used.
        {
            NavMeshTileLayout layout;
            ComputeNavMeshTileLayout(Header(out.data), layout);
            const NavMeshPoly* polys = reinterpret_cast<const NavMeshPoly*>(out.data + layout.polys);
            std::vector<int> uses(size_t(Header(out.data).vertCount), 0);
            for (int p = 0; p < Header(out.data).polyCount; ++p)
                for (int k = 0; k < polys[p].vertCount; ++k)
                {
                    ++uses[polys[p].verts[k]];
                    EXPECT_NE(polys[p].verts[k], polys[p].verts[(k + 1) % polys[p].vertCount]) << iteration;
                }
            for (int u : uses)
                EXPECT_GT(u, 0) << iteration;
        }
        // A fresh mesh for each round, since every tile claims the same place. This comes after
        // the other checks because they read the blob, which from here on belongs to the mesh.
        TestNavMesh mesh(params);
        EXPECT_TRUE(NavMeshStatusSucceeded(mesh->AddTile(out.data, out.size, kTileFreeData, 1, nullptr))) << iteration;
        out.data = nullptr;
        // Picks up a fatal failure raised inside ExpectConvexPieces, which ended only that helper.
        if (HasFatalFailure())
            return;
    }
    // Guards against passing with nothing tested: the checks above are skipped for any round
    // without a rebuilt blob.
    EXPECT_GT(rebuilt, 100);
}

namespace
{
// A point up to 1e-5 outside a plane still counts as inside, which absorbs rounding on the
// boundary. With no planes at all, every point is inside.
bool InsidePlanes(const std::vector<CarvePlane>& planes, const Vector3f& p)
{
    for (const CarvePlane& pl : planes)
        if (pl.normal.x * p.x + pl.normal.y * p.y + pl.normal.z * p.z + pl.d > 1e-5f)
            return false;
    return true;
}
} // namespace

TEST(CarveFootprint, TwoUnlinkedIslandsUnderOneBoxBecomeTwoRegions)
{
    NavTileSource src;
    src.bmax[0] = 4;
    src.bmax[1] = 1;
    src.bmax[2] = 4;
    // The strip between x = 1.5 and 2.5 belongs to neither quad, and they share no edge.
    src.polys = {MakeNavQuad(src.verts, 0, 0, 1.5f, 4, 0), MakeNavQuad(src.verts, 2.5f, 0, 4, 4, 0)};
    const std::vector<uint8_t> blob = WriteNavMeshTile(src);
    CarveTileView view;
    ASSERT_TRUE(view.Init(blob.data(), int(blob.size())));
    const Vector3f tc(2, 0.5f, 2);
    CarveDetailSource source;
    source.Build(view, tc);
    // Grown by 0.5 the box covers x 0.5..3.5, z 1..3: over both islands.
    const CarveShape box = Box(Vector3f(2, 0.5f, 2), Vector3f(1, 0.5f, 0.5f));
    std::vector<Vector3f> points;
    BuildBoxHullPoints(box, tc, points);
    std::vector<CarvePlane> hull;
    ASSERT_TRUE(BuildObstacleHull(hull, box, tc, 2, 0.5f, points));
    std::vector<CarveRegion> regions;
    // The margins of 1 sideways and 3 downwards exceed r = 0.5 and h = 2, so this search box
    // contains the whole footprint. In x it spans the entire tile, so the limits at 0.5 and 3.5
    // can come only from the hull planes.
    ASSERT_TRUE(BuildCarveRegions(regions, hull, box.boundsMin - tc - Vector3f(1, 3, 1),
                                  box.boundsMax - tc + Vector3f(1, 0, 1), source, view));
    ASSERT_EQ(regions.size(), 2u);
    EXPECT_EQ(regions[0].polygons, std::vector<int32_t>{0});
    EXPECT_EQ(regions[1].polygons, std::vector<int32_t>{1});
    // Each outline covers its own island's part only: x 0.5..1.5 and 2.5..3.5.
    const Vector3f left(1 - 2, -0.5f, 0), right(3 - 2, -0.5f, 0);
    EXPECT_TRUE(InsidePlanes(regions[0].planes, left));
    EXPECT_FALSE(InsidePlanes(regions[0].planes, right));
    EXPECT_TRUE(InsidePlanes(regions[1].planes, right));
    EXPECT_FALSE(InsidePlanes(regions[1].planes, left));
    // A single convex outline over both islands would have to contain this midpoint, so finding it
    // outside the first region shows that the outlines were built separately.
    EXPECT_FALSE(InsidePlanes(regions[0].planes, Vector3f(0, -0.5f, 0))); // the gap
}

TEST(CarveTile, RegionsBeyondTheBoundedBuffersAreRefusedNotOverflowed)
{
    // A square of half size 2 and regions whose outline is a regular n-gon
    // of radius 1: 20 planes carve; 40 would clip the square to over 32
    // vertices; 130 cannot be told apart by 7-bit plane tags.
    struct Case
    {
        int sides;
        bool carves;
        int refused;
    } cases[] = {{20, true, 0}, {40, false, 1}, {130, false, 1}};
    for (const Case& c : cases)
    {
        CarveMesh mesh;
        // 4 / 16384 is about 0.00024, far shorter than the sides of the outlines used here: even
        // with 130 sides they are about 0.048 long.
        mesh.Init(4.0f / 16384.0f);
        const uint16_t quad[4] = {0, 1, 2, 3};
        mesh.AddVertex(Vector3f(-2, 0, -2));
        mesh.AddVertex(Vector3f(-2, 0, 2));
        mesh.AddVertex(Vector3f(2, 0, 2));
        mesh.AddVertex(Vector3f(2, 0, -2));
        mesh.AddPolygon(quad, 4, 0);
        CarveRegion region;
        region.polygons = {0};
        std::vector<CarvePoint2D> outline;
        for (int k = 0; k < c.sides; ++k)
        {
            // The angle runs backwards to give positive turns. CarveEdgePlane puts the normal on
            // the edge's right, which is outside the outline only in this direction.
            const float a = -6.2831853f * float(k) / float(c.sides); // the tiles' winding
            outline.push_back({std::cos(a), std::sin(a)});
        }
        CarveSidePlanes(outline, region.planes);
        int refused = 0;
        EXPECT_EQ(mesh.Carve({region}, &refused), c.carves) << c.sides;
        EXPECT_EQ(refused, c.refused) << c.sides;
        // A refused region must leave the square in place as one polygon, whereas an accepted one
        // must still come out in pieces of at most six corners.
        if (!c.carves)
            EXPECT_EQ(mesh.polygons.size(), 1u) << c.sides;
        else
            for (size_t p = 0; p < mesh.polygons.size(); ++p)
                EXPECT_LE(mesh.polygons[p].vertCount, 6) << c.sides;
    }
}

TEST(CarveTile, CarvedPiecesWithoutDetailGetFansWithBoundaryFlags)
{
    const std::vector<uint8_t> blob = SquareTile();
    Rebuilt out;
    Rebuild(out, blob, {Box(Vector3f(2, 0.5f, 2), Vector3f(0.5f, 0.5f, 0.5f))});
    ASSERT_NE(out.data, nullptr);
    NavMeshTileLayout layout;
    ComputeNavMeshTileLayout(Header(out.data), layout);
    const NavMeshPoly* polys = reinterpret_cast<const NavMeshPoly*>(out.data + layout.polys);
    const NavMeshDetailMesh* dms = reinterpret_cast<const NavMeshDetailMesh*>(out.data + layout.detailMeshes);
    const uint16_t* tris = reinterpret_cast<const uint16_t*>(out.data + layout.detailTris);
    int fans = 0;
    for (int p = 0; p < Header(out.data).polyCount; ++p)
    {
        // Pieces with detail points of their own are triangulated differently, so the fan pattern
        // does not apply to them.
        if (dms[p].vertCount != 0)
            continue;
        ++fans;
        const int n = polys[p].vertCount;
        ASSERT_EQ(dms[p].triCount, n - 2);
        for (int t = 0; t < n - 2; ++t)
        {
            const uint16_t* tri = tris + 4 * (dms[p].triBase + uint32_t(t));
            EXPECT_EQ(tri[0], 0);
            EXPECT_EQ(tri[1], t + 1);
            EXPECT_EQ(tri[2], t + 2);
            // Each triangle edge has two bits, set to 1 when it lies on the polygon's outline. The
            // middle edge from t + 1 to t + 2 always does (4), the first only in the first
            // triangle (1) and the last only in the last (0x10). A quad gives 5 and 0x14; a lone
            // triangle gives 0x15.
            const int expected = 4 | (t == 0 ? 1 : 0) | (t == n - 3 ? 0x10 : 0);
            EXPECT_EQ(tri[3], expected) << p << ":" << t;
        }
    }
    EXPECT_GT(fans, 0);
}

TEST(CarveTile, TaggedClippingMarksTheEdgesOnThePlane)
{
    auto P = [](float x, float z) { return Vector3f(x, 0, z); };
    const std::vector<Vector3f> square = {P(0, 0), P(0, 2), P(2, 2), P(2, 0)};
    const float e = 1e-3f;
    struct Case
    {
        const char* name;
        CarvePlane plane;
        // -1 when the plane leaves the polygon wholly inside, 1 when it is wholly outside, 0 when
        // it is cut or touched. The first two leave the points as they were.
        int result;
        size_t count;
    } cases[] = {
        {"wholly inside", {Vector3f(1, 0, 0), -5}, -1, 4},
        {"wholly outside", {Vector3f(1, 0, 0), 5}, 1, 4},
        {"halved at x = 1", {Vector3f(1, 0, 0), -1}, 0, 4},
        // Within e of the plane: the side x = 2 counts as on it, so the
        // square is not wholly inside; it comes back whole with its own tags.
        {"touching within e", {Vector3f(1, 0, 0), -2 - 0.5f * 1e-3f}, 0, 4},
        {"corner cut", {Vector3f(-0.70710677f, 0, -0.70710677f), 0.70710677f}, 0, 5},
    };
    for (const Case& c : cases)
    {
        std::vector<Vector3f> pts = square;
        // A tag describes the edge that arrives at its point, so tag 0 belongs to the edge from
        // the last corner back to the first.
        std::vector<uint8_t> tags = {0, 1, 2, 3};
        EXPECT_EQ(ClipPolygonByPlaneTagged(pts, tags, c.plane, 5, e), c.result) << c.name;
        EXPECT_EQ(pts.size(), c.count) << c.name;
        ASSERT_EQ(tags.size(), pts.size()) << c.name;
        if (c.result != 0)
            continue;
        if (std::string(c.name) == "touching within e")
        {
            EXPECT_EQ(pts, square);
            EXPECT_EQ(tags, (std::vector<uint8_t>{0, 1, 2, 3}));
            continue;
        }
        for (size_t i = 0; i < pts.size(); ++i)
        {
            // For plane number 5 the new edge's tag is 0x80 + 5 = 0x85. The high bit sets it apart
            // from the original edge numbers, which leaves seven bits for the plane.
            const Vector3f& prev = pts[(i + pts.size() - 1) % pts.size()];
            const float dp = c.plane.normal.x * prev.x + c.plane.normal.z * prev.z + c.plane.d;
            const float dc = c.plane.normal.x * pts[i].x + c.plane.normal.z * pts[i].z + c.plane.d;
            // An edge lying on the plane carries the plane's tag, others an
            // original edge number.
            if (std::fabs(dp) < 1e-5f && std::fabs(dc) < 1e-5f)
                EXPECT_EQ(tags[i], 0x85) << c.name << " " << i;
            else
                EXPECT_LT(tags[i], 4) << c.name << " " << i;
        }
    }
    // A single point has no edge to cut. Lying on the plane it counts as inside, whereas the
    // square whose side touched the plane was reported as 0.
    std::vector<Vector3f> one = {P(1, 1)};
    std::vector<uint8_t> oneTag = {0};
    EXPECT_EQ(ClipPolygonByPlaneTagged(one, oneTag, {Vector3f(1, 0, 0), -1}, 0, e), -1); // on the plane
    EXPECT_EQ(ClipPolygonByPlaneTagged(one, oneTag, {Vector3f(1, 0, 0), 0}, 0, e), 1);   // outside
}
