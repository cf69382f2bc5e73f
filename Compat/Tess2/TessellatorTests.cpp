// The tessellator judged by what it covers, never by the order of its
// triangles: the area of the pieces against the area the winding rule fills,
// each piece convex and within its vertex budget.
#include "Compat/Tess2/Tessellator.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
// One closed loop of points stored as flat coordinates. The last point joins back to the first
// without being repeated.
typedef std::vector<float> Contour; // x, y, x, y, ...

// Both orders start at the corner (x0, y0). The clockwise one walks the other three corners
// backwards, so it covers the same area but winds by -1 instead of +1.
Contour Square(float x0, float y0, float size, bool clockwise)
{
    Contour c = {x0, y0, x0 + size, y0, x0 + size, y0 + size, x0, y0 + size};
    if (clockwise)
        c = {x0, y0, x0, y0 + size, x0 + size, y0 + size, x0 + size, y0};
    return c;
}

// Points run counter-clockwise from (radius, 0). Angles are worked out in double and narrowed to
// float only when stored.
Contour RegularPolygon(int sides, float radius)
{
    Contour c;
    for (int i = 0; i < sides; ++i)
    {
        const double a = 2.0 * M_PI * i / sides;
        c.push_back(float(radius * std::cos(a)));
        c.push_back(float(radius * std::sin(a)));
    }
    return c;
}

// What Cut measured over the pieces. The flags start true and are only ever cleared, so a run that
// gives no pieces leaves them true. Read them together with pieces or area.
struct Result
{
    int ok = 0;
    double area = 0.0;
    int pieces = 0;
    int largest = 0;
    bool convex = true;
    bool counterClockwise = true;
    bool indicesInRange = true;
};

// Runs one tessellation and measures its output without assuming any order of pieces. All
// measurements are copied into the result before the tessellator is deleted, so no output pointer
// outlives it.
Result Cut(const std::vector<Contour>& contours, int rule, int polySize)
{
    TESStesselator* tess = tessNewTess(nullptr);
    for (const Contour& c : contours)
        tessAddContour(tess, 2, c.data(), sizeof(float) * 2, int(c.size() / 2));
    Result r;
    r.ok = tessTesselate(tess, rule, TESS_POLYGONS, polySize, 2, nullptr);
    const float* v = tessGetVertices(tess);
    const int vertexCount = tessGetVertexCount(tess);
    const TESSindex* e = tessGetElements(tess);
    r.pieces = tessGetElementCount(tess);
    for (int p = 0; p < r.pieces; ++p)
    {
        std::vector<int> poly;
        // A full piece has no TESS_UNDEF after it, so the polySize bound is needed to stay out of
        // the next element. With polySize 8, a five-cornered piece fills slots 0 to 4 and
        // TESS_UNDEF in slot 5 ends the loop.
        for (int k = 0; k < polySize && e[p * polySize + k] != TESS_UNDEF; ++k)
        {
            if (e[p * polySize + k] < 0 || e[p * polySize + k] >= vertexCount)
                r.indicesInRange = false;
            poly.push_back(e[p * polySize + k]);
        }
        // Stops before a bad index is used to read the vertices below. The totals are then
        // partial, and indicesInRange tells the caller so.
        if (!r.indicesInRange)
            break;
        r.largest = std::max(r.largest, int(poly.size()));
        double a = 0.0;
        for (size_t k = 0; k < poly.size(); ++k)
        {
            const float* p0 = v + 2 * poly[k];
            const float* p1 = v + 2 * poly[(k + 1) % poly.size()];
            const float* p2 = v + 2 * poly[(k + 2) % poly.size()];
            // Shoelace sum: over the whole loop it gives twice the signed area, positive for
            // counter-clockwise. A counter-clockwise unit square sums to 2, halved where it is
            // added to r.area.
            a += double(p0[0]) * p1[1] - double(p1[0]) * p0[1];
            // Cross product of the edges into and out of p1, positive for a left turn. The modulo
            // wraps the indices so that the corners next to the closing edge are tested too.
            const double turn =
                (double(p1[0]) - p0[0]) * (double(p2[1]) - p1[1]) - (double(p1[1]) - p0[1]) * (double(p2[0]) - p1[0]);
            // Collinear corners give a turn of zero and must pass. The small margin also lets
            // rounding noise through.
            if (turn < -1e-9)
                r.convex = false;
        }
        // A piece of zero area fails here as well, so slivers squeezed flat are caught along with
        // clockwise pieces.
        if (a <= 0.0)
            r.counterClockwise = false;
        // Areas are added with their sign. A gap lowers the total and an overlap raises it, so
        // comparing with the expected area tests both.
        r.area += a * 0.5;
    }
    tessDeleteTess(tess);
    return r;
}
} // namespace

TEST(Tessellator, PiecesCoverWhatTheWindingRuleFills)
{
    struct Case
    {
        const char* name;
        std::vector<Contour> contours;
        int rule;
        // Worked out by hand from the winding numbers. A same-way hole has winding 2, which
        // nonzero fills (100) and odd leaves out (100 - 16 = 84). The overlapping squares under
        // odd lose their shared 2 by 2 corner twice: 16 + 16 - 2 * 4 = 24.
        double area;
    };
    const std::vector<Case> cases = {
        {"square", {Square(0, 0, 10, false)}, TESS_WINDING_NONZERO, 100},
        {"clockwise square", {Square(0, 0, 10, true)}, TESS_WINDING_NONZERO, 100},
        {"square with a reversed hole, nonzero",
         {Square(0, 0, 10, false), Square(2, 2, 4, true)},
         TESS_WINDING_NONZERO,
         84},
        {"square with a same-way hole, odd", {Square(0, 0, 10, false), Square(2, 2, 4, false)}, TESS_WINDING_ODD, 84},
        {"square over a same-way square, nonzero fills both",
         {Square(0, 0, 10, false), Square(2, 2, 4, false)},
         TESS_WINDING_NONZERO,
         100},
        {"nested: island in a hole in a square, alternating, nonzero",
         {Square(0, 0, 10, false), Square(1, 1, 8, true), Square(3, 3, 2, false)},
         TESS_WINDING_NONZERO,
         100 - 64 + 4},
        {"nested, all one way, odd",
         {Square(0, 0, 10, false), Square(1, 1, 8, false), Square(3, 3, 2, false)},
         TESS_WINDING_ODD,
         100 - 64 + 4},
        {"two separate squares", {Square(0, 0, 2, false), Square(5, 5, 3, false)}, TESS_WINDING_NONZERO, 13},
        {"collinear runs along every side",
         {{0, 0, 1, 0, 2, 0, 3, 0, 4, 0, 4, 1, 4, 2, 4, 3, 3, 3, 2, 3, 1, 3, 0, 3, 0, 2, 0, 1}},
         TESS_WINDING_NONZERO,
         12},
        {"self-crossing bow tie, odd", {{0, 0, 2, 2, 2, 0, 0, 2}}, TESS_WINDING_ODD, 2},
        {"overlapping squares, odd", {Square(0, 0, 4, false), Square(2, 2, 4, false)}, TESS_WINDING_ODD, 24},
    };
    for (const Case& c : cases)
    {
        // Budget 3 allows triangles only and 8 leaves room for joined pieces. The covered area
        // must be the same for both.
        for (int polySize : {3, 8})
        {
            SCOPED_TRACE(testing::Message() << c.name << ", pieces of " << polySize);
            const Result r = Cut(c.contours, c.rule, polySize);
            EXPECT_EQ(r.ok, 1);
            EXPECT_TRUE(r.indicesInRange);
            EXPECT_NEAR(r.area, c.area, 1e-5 * c.area);
            EXPECT_TRUE(r.convex);
            EXPECT_TRUE(r.counterClockwise);
            EXPECT_LE(r.largest, polySize);
        }
    }
}

TEST(Tessellator, ConvexPiecesJoinTrianglesUpToTheirBudget)
{
    const Contour twelve = RegularPolygon(12, 5.0f);
    // Area of a regular polygon, n / 2 * r * r * sin(2 * pi / n), here 6 * 25 * 0.5 = 75.
    const double area = 0.5 * 12 * 25 * std::sin(2 * M_PI / 12);
    const Result triangles = Cut({twelve}, TESS_WINDING_NONZERO, 3);
    // A simple polygon of n corners with no added points cuts into n - 2 triangles: 12 - 2 = 10.
    EXPECT_EQ(triangles.pieces, 10);
    const Result pieces = Cut({twelve}, TESS_WINDING_NONZERO, 8);
    // Twelve corners cannot fit in one piece of eight, so two is the least possible.
    EXPECT_GE(pieces.pieces, 2);
    EXPECT_LT(pieces.pieces, 10);
    EXPECT_EQ(pieces.largest, 8);
    EXPECT_TRUE(pieces.convex);
    EXPECT_NEAR(pieces.area, area, 1e-5 * area);
    const Result octagon = Cut({RegularPolygon(8, 3.0f)}, TESS_WINDING_NONZERO, 8);
    // Eight corners fill the budget exactly, which checks that the limit is inclusive.
    EXPECT_EQ(octagon.pieces, 1);
    // An L is not convex: never one piece.
    const Result ell = Cut({{0, 0, 4, 0, 4, 1, 1, 1, 1, 4, 0, 4}}, TESS_WINDING_NONZERO, 8);
    EXPECT_GE(ell.pieces, 2);
    EXPECT_TRUE(ell.convex);
    // The foot of the L is 4 by 1 and the upright above it 1 by 3, so 4 + 3 = 7.
    EXPECT_NEAR(ell.area, 7.0, 1e-5 * 7);
}

TEST(Tessellator, SharedPositionsAreOneVertexAndMapBackToTheirInput)
{
    TESStesselator* tess = tessNewTess(nullptr);
    const Contour square = Square(0, 0, 1, false);
    tessAddContour(tess, 2, square.data(), 8, 4);
    ASSERT_EQ(tessTesselate(tess, TESS_WINDING_NONZERO, TESS_POLYGONS, 3, 2, nullptr), 1);
    EXPECT_EQ(tessGetElementCount(tess), 2);
    // Two triangles have six corners but only four distinct positions. The loop below reads four
    // entries, so a wrong count has to end the test here.
    ASSERT_EQ(tessGetVertexCount(tess), 4);
    const TESSindex* inputs = tessGetVertexIndices(tess);
    const float* v = tessGetVertices(tess);
    for (int i = 0; i < 4; ++i)
    {
        // TESS_UNDEF is -1, so this stops the test before it could be used to index the square.
        ASSERT_GE(inputs[i], 0);
        // Output order is free, so each vertex is looked up through its input index. The
        // comparison is exact because input coordinates must come through unchanged.
        EXPECT_EQ(v[2 * i], square[size_t(2 * inputs[i])]);
        EXPECT_EQ(v[2 * i + 1], square[size_t(2 * inputs[i] + 1)]);
    }
    tessDeleteTess(tess);
}

TEST(Tessellator, EmptyAndUnsupportedRequests)
{
    TESStesselator* tess = tessNewTess(nullptr);
    // No contours at all is a success with nothing to draw, not a failure.
    EXPECT_EQ(tessTesselate(tess, TESS_WINDING_NONZERO, TESS_POLYGONS, 3, 2, nullptr), 1);
    EXPECT_EQ(tessGetElementCount(tess), 0);
    const Contour square = Square(0, 0, 1, false);
    tessAddContour(tess, 2, square.data(), 8, 4);
    EXPECT_EQ(tessTesselate(tess, TESS_WINDING_NONZERO, TESS_BOUNDARY_CONTOURS, 3, 2, nullptr), 0);
    EXPECT_EQ(tessTesselate(tess, TESS_WINDING_NONZERO, TESS_POLYGONS, 2, 2, nullptr), 0);
    // A refused request must leave no elements behind for a caller that ignores the return value.
    EXPECT_EQ(tessGetElementCount(tess), 0);
    // A contour of one point or of points on one line covers nothing.
    const Contour line = {0, 0, 1, 1, 2, 2};
    // A separate tessellator keeps the square added above out of this case.
    TESStesselator* flat = tessNewTess(nullptr);
    tessAddContour(flat, 2, line.data(), 8, 3);
    EXPECT_EQ(tessTesselate(flat, TESS_WINDING_NONZERO, TESS_POLYGONS, 3, 2, nullptr), 1);
    EXPECT_EQ(tessGetElementCount(flat), 0);
    tessDeleteTess(flat);
    tessDeleteTess(tess);
}
