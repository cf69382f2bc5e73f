// The outline tracer on tiny masks, with the contours written out point by
// point, and the reduced outlines of generated masks checked for what the
// mesh relies on: every opaque pixel inside, no edge crossing another.
#include "Runtime/Meshes/SpriteOutline.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace
{
// Rows from the top of the picture down; '#' opaque. Row 0 of the block is
// the last string.
std::vector<ColorRGBA32> Mask(const std::vector<std::string>& rows, int& w, int& h)
{
    // Expects at least one row and rows of equal length: the width comes from the first string
    // alone, and a shorter row further down would be indexed past its end.
    h = int(rows.size());
    w = int(rows[0].size());
    std::vector<ColorRGBA32> pixels(size_t(w * h), ColorRGBA32(0, 0, 0, 0));
    // With three rows, y = 0 reads rows[2] and y = 2 reads rows[0], so the expected points can be
    // written with y growing upwards.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            if (rows[size_t(h - 1 - y)][size_t(x)] == '#')
                pixels[size_t(y * w + x)] = ColorRGBA32(255, 255, 255, 255);
    return pixels;
}

struct Traced
{
    // '+' for an outer contour or '-' for a hole, held as the character's integer value.
    int32_t kind;
    float area;
    std::vector<std::pair<int, int>> points;
};

// Collects the contours in the order the tracer yields them, which the tests compare as well. The
// points buffer is lent to each call again, so its content is copied out before the next one.
std::vector<Traced> TraceAll(const std::vector<std::string>& rows, int dilation)
{
    int w = 0, h = 0;
    const std::vector<ColorRGBA32> pixels = Mask(rows, w, h);
    OutlineSet set;
    set.referenceGrid = BuildOutlineGrid(pixels.data(), w, h, 0, dilation);
    // Both grids start out equal, so the copy has to be made before the first contour is asked
    // for.
    set.workingGrid = set.referenceGrid;
    std::vector<Traced> out;
    std::vector<OutlinePoint> points;
    int32_t kind = 0;
    float area = 0.0f;
    while (TraceNextContour(set, points, kind, area))
    {
        Traced t{kind, area, {}};
        for (const OutlinePoint& p : points)
            t.points.emplace_back(int(p.x), int(p.y));
        out.push_back(t);
        // Bounds the loop: a tracer that never reported the end would stop here with 17 contours
        // and fail the size checks instead of hanging the test.
        if (out.size() > 16)
            break;
    }
    return out;
}

// Shoelace sum, with the last point joined back to the first. With y upwards, counter-clockwise is
// positive and clockwise negative: the 2 x 2 square run clockwise gives -4.
float SignedArea(const std::vector<std::pair<int, int>>& p)
{
    float a = 0.0f;
    for (size_t i = 0; i < p.size(); ++i)
    {
        const auto& c = p[i];
        const auto& n = p[(i + 1) % p.size()];
        a += (float(n.second) * float(c.first) - float(n.first) * float(c.second)) * 0.5f;
    }
    return a;
}

typedef std::vector<std::pair<int, int>> Points;
} // namespace

TEST(OutlineTracing, DirectionCodesCountOnlySigns)
{
    // The first two calls differ by 3 and by 1 along the same axis and share code 5, so distance
    // plays no part. Equal points have no direction and give -1.
    EXPECT_EQ(GetDirectionCode(5, 0, 2, 0), 5);
    EXPECT_EQ(GetDirectionCode(3, 0, 2, 0), 5);
    EXPECT_EQ(GetDirectionCode(1, 1, 2, 0), 0);
    EXPECT_EQ(GetDirectionCode(2, 2, 2, 3), 3);
    EXPECT_EQ(GetDirectionCode(2, 2, 2, 2), -1);
}

TEST(OutlineTracing, TinyMasksGiveTheirContoursInOrder)
{
    struct Case
    {
        const char* name;
        std::vector<std::string> rows;
        int dilation;
        std::vector<Traced> expected;
    };
    // Points are pixel corners, not pixel centres, so a 3 x 2 block has 10 of them and encloses
    // exactly 6. The dilated single pixel fills the 3 x 3 square less four corner triangles of one
    // half each: 9 - 2 = 7.
    const std::vector<Case> cases = {
        {"3 x 2 block",
         {"###", "###"},
         0,
         {{'+', 6.0f, Points{{0, 0}, {1, 0}, {2, 0}, {3, 0}, {3, 1}, {3, 2}, {2, 2}, {1, 2}, {0, 2}, {0, 1}}}}},
        {"3 x 2 block, dilation has no room",
         {"###", "###"},
         1,
         {{'+', 6.0f, Points{{0, 0}, {1, 0}, {2, 0}, {3, 0}, {3, 1}, {3, 2}, {2, 2}, {1, 2}, {0, 2}, {0, 1}}}}},
        {"single pixel, dilation 1",
         {"...", ".#.", "..."},
         1,
         {{'+', 7.0f, Points{{1, 0}, {2, 0}, {3, 1}, {3, 2}, {2, 3}, {1, 3}, {0, 2}, {0, 1}}}}},
        {"single pixel, dilation 0", {"...", ".#.", "..."}, 0, {}},
        {"transparent", {"...", "..."}, 0, {}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::vector<Traced> got = TraceAll(c.rows, c.dilation);
        // Fatal on a mismatch, because the loop below indexes both lists with the same i.
        ASSERT_EQ(got.size(), c.expected.size());
        for (size_t i = 0; i < got.size(); ++i)
        {
            EXPECT_EQ(got[i].kind, c.expected[i].kind);
            // Exact comparison is sound here: these areas are whole numbers, which a float holds
            // without rounding.
            EXPECT_EQ(got[i].area, c.expected[i].area);
            EXPECT_EQ(got[i].points, c.expected[i].points);
        }
    }
}

TEST(OutlineTracing, ARingGivesItsOuterContourThenItsHole)
{
    // The outer contour visits the 24 corners on the border of the 6 x 6 picture. The gap spans
    // corners 1 to 5, but those on its rim touch opaque pixels, which leaves corners 2 to 4: a 2 x
    // 2 square with 8 points.
    const std::vector<Traced> got = TraceAll({"######", "#....#", "#....#", "#....#", "#....#", "######"}, 0);
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].kind, '+');
    EXPECT_EQ(got[0].area, 36.0f);
    EXPECT_GT(SignedArea(got[0].points), 0.0f);
    EXPECT_EQ(got[0].points.front(), std::make_pair(0, 0));
    EXPECT_EQ(got[0].points.size(), 24u);
    // The hole runs over the corners no opaque pixel touches: traced
    // counter-clockwise from its lowest corner, then reversed.
    EXPECT_EQ(got[1].kind, '-');
    // The reported area stays positive for a hole; the winding of the points is what tells it
    // apart, as the next check shows.
    EXPECT_EQ(got[1].area, 4.0f);
    EXPECT_LT(SignedArea(got[1].points), 0.0f);
    EXPECT_EQ(got[1].points, (Points{{2, 3}, {2, 4}, {3, 4}, {4, 4}, {4, 3}, {4, 2}, {3, 2}, {2, 2}}));
}

TEST(OutlineTracing, TwoIslandsComeOutLowestStartCornerFirst)
{
    // The islands cover corners 0 to 2 and 4 to 6, so a free corner lies between them. In the
    // smaller mask below they end at (2, 2) and begin at (3, 3), which are diagonal neighbours.
    const std::vector<Traced> got = TraceAll({"....##", "....##", "......", "......", "##....", "##...."}, 0);
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].points.front(), std::make_pair(0, 0));
    EXPECT_EQ(got[1].points.front(), std::make_pair(4, 4));
    // Corners that touch diagonally join two islands into one contour.
    EXPECT_EQ(TraceAll({"...##", "...##", ".....", "##...", "##..."}, 0).size(), 1u);
}

TEST(OutlineSimplification, ARectangleStraightensToItsCornersMovedOutward)
{
    std::vector<OutlinePoint> points;
    for (auto [x, y] : Points{{0, 0}, {1, 0}, {2, 0}, {3, 0}, {3, 1}, {3, 2}, {2, 2}, {1, 2}, {0, 2}, {0, 1}})
    {
        OutlinePoint p;
        p.x = float(x);
        p.y = float(y);
        points.push_back(p);
    }
    ASSERT_TRUE(StraightenContour(points, 1.0f));
    ASSERT_EQ(points.size(), 4u);
    // Each corner moves by the root of one half on both axes, a distance of 1 along its diagonal.
    // The result starts at the corner that was (3, 0), not at the first input point.
    const float d = std::sqrt(0.5f);
    const float expected[4][2] = {{3 + d, -d}, {3 + d, 2 + d}, {-d, 2 + d}, {-d, -d}};
    for (size_t i = 0; i < 4; ++i)
    {
        EXPECT_NEAR(points[i].x, expected[i][0], 1e-5f) << i;
        EXPECT_NEAR(points[i].y, expected[i][1], 1e-5f) << i;
    }
    // Two points enclose nothing, so the call has to report failure.
    std::vector<OutlinePoint> two(2);
    EXPECT_FALSE(StraightenContour(two, 1.0f));
}

TEST(OutlineSimplification, SolveQuadraticTreatsATinyLeadingTermAsLinear)
{
    float r1 = -1.0f, r2 = -1.0f;
    // 2x - 4 = 0 has the single root 2. Only r1 is written, so r2 must still hold the -1 it
    // started with.
    EXPECT_EQ(SolveQuadratic(0.0f, 2.0f, -4.0f, r1, r2), 1);
    EXPECT_EQ(r1, 2.0f);
    EXPECT_EQ(r2, -1.0f);
    EXPECT_EQ(SolveQuadratic(0.0f, 0.0f, 1.0f, r1, r2), 0);
    EXPECT_EQ(SolveQuadratic(1.0f, 0.0f, 1.0f, r1, r2), 0);
    // x² - 3x + 2 has the roots 1 and 2; the larger one is expected in r1.
    EXPECT_EQ(SolveQuadratic(1.0f, -3.0f, 2.0f, r1, r2), 2);
    EXPECT_EQ(r1, 2.0f);
    EXPECT_EQ(r2, 1.0f);
}

namespace
{
// True only when each segment has its ends strictly on opposite sides of the other. Segments that
// share an end, touch or lie on one line give a zero sign, so the product is not negative and they
// do not count.
bool SegmentsProperlyCross(const OutlinePoint& a, const OutlinePoint& b, const OutlinePoint& c, const OutlinePoint& d)
{
    auto orient = [](const OutlinePoint& p, const OutlinePoint& q, const OutlinePoint& r)
    {
        const double v = (double(q.x) - p.x) * (double(r.y) - p.y) - (double(q.y) - p.y) * (double(r.x) - p.x);
        return v > 1e-9 ? 1 : (v < -1e-9 ? -1 : 0);
    };
    const int o1 = orient(a, b, c), o2 = orient(a, b, d), o3 = orient(c, d, a), o4 = orient(c, d, b);
    return o1 * o2 < 0 && o3 * o4 < 0;
}

// Even-odd test along a ray towards larger x. An empty polygon skips the loop and gives false.
bool Inside(const std::vector<OutlinePoint>& poly, double x, double y)
{
    bool in = false;
    for (size_t i = 0, j = poly.size() - 1; i < poly.size(); j = i++)
    {
        const double xi = poly[i].x, yi = poly[i].y, xj = poly[j].x, yj = poly[j].y;
        // An edge counts only if exactly one end lies above y. That makes yj - yi nonzero for the
        // division and keeps a vertex level with y from being counted by both of its edges.
        if ((yi > y) != (yj > y) && x < (xj - xi) * (y - yi) / (yj - yi) + xi)
            in = !in;
    }
    return in;
}
} // namespace

TEST(OutlineSimplification, ReducedOutlinesOfGeneratedMasksStillEncloseEveryOpaquePixel)
{
    // A fixed seed gives the same masks on each run, so a failing round can be repeated. Adding or
    // removing a draw changes the masks of the rounds after it.
    std::mt19937 random(7);
    size_t opaque = 0, reducedPoints = 0, referencePoints = 0;
    for (int round = 0; round < 60; ++round)
    {
        const int w = 8 + int(random() % 40), h = 8 + int(random() % 40);
        // A few blobs.
        std::vector<ColorRGBA32> pixels(size_t(w * h), ColorRGBA32(0, 0, 0, 0));
        const int blobs = 1 + int(random() % 3);
        for (int b = 0; b < blobs; ++b)
        {
            const float cx = float(random() % unsigned(w)), cy = float(random() % unsigned(h));
            const float rx = 2.0f + float(random() % unsigned(w / 2)), ry = 2.0f + float(random() % unsigned(h / 2));
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x)
                {
                    const float dx = (float(x) + 0.5f - cx) / rx, dy = (float(y) + 0.5f - cy) / ry;
                    if (dx * dx + dy * dy <= 1.0f)
                        pixels[size_t(y * w + x)] = ColorRGBA32(0, 0, 0, 255);
                }
        }
        // Every third round passes -1 instead of a value from 0 to 1, so the negative setting is
        // covered too.
        const float reduction = round % 3 == 0 ? -1.0f : float(random() % 101) / 100.0f;
        SCOPED_TRACE(testing::Message() << "round " << round << " " << w << "x" << h << " reduction " << reduction);
        OutlineSet set;
        TraceOutlines(set, pixels.data(), w, h, reduction, 0, false, 1, 1.0f);
        for (const OutlineContour& contour : set.contours)
        {
            const std::vector<OutlinePoint>& p = contour.points;
            reducedPoints += p.size();
            referencePoints += contour.referencePoints.size();
            // Reduction may not take a contour of five or more points below five.
            if (contour.referencePoints.size() >= 5)
            {
                EXPECT_GE(p.size(), 5u);
            }
            for (const OutlinePoint& q : p)
            {
                EXPECT_GE(q.x, 0.0f);
                EXPECT_GE(q.y, 0.0f);
                EXPECT_LE(q.x, float(w));
                EXPECT_LE(q.y, float(h));
            }
            // Compares each pair of edges once. Starting at i + 2 leaves out the following edge,
            // which shares a vertex; the first and last edges also share one and are skipped
            // below.
            for (size_t i = 0; i < p.size(); ++i)
                for (size_t j = i + 2; j < p.size(); ++j)
                {
                    if (i == 0 && j == p.size() - 1)
                        continue;
                    EXPECT_FALSE(SegmentsProperlyCross(p[i], p[(i + 1) % p.size()], p[j], p[(j + 1) % p.size()]))
                        << "edges " << i << " and " << j;
                }
        }
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
            {
                if (pixels[size_t(y * w + x)].a == 0)
                    continue;
                bool enclosed = false;
                for (const OutlineContour& contour : set.contours)
                {
                    // Tests the pixel's centre, and only against outer contours: holes are not
                    // subtracted, and one enclosing contour is enough.
                    if (contour.kind == kOutlineOuter && Inside(contour.points, x + 0.5, y + 0.5))
                        enclosed = true;
                }
                ++opaque;
                EXPECT_TRUE(enclosed) << "pixel " << x << ", " << y;
            }
    }
    // Keeps the test from passing on empty ground: without opaque pixels or contours the loops
    // above would check nothing.
    EXPECT_GT(opaque, 1000u);
    EXPECT_LT(reducedPoints, referencePoints) << "the reduction removed vertices";
}
