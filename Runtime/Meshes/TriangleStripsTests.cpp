/*
 * Checks the conversions between triangle lists and strips in three ways. Small tables hold
 * expected strips, lengths and expansions; larger meshes are stripped, expanded again and compared
 * as sorted triangles; and random lists go both to Stripify and to PlainStripBuilder, which must
 * agree index for index, refusals included. PlainStripBuilder links faces across shared edges,
 * grows strips from the least connected faces first and joins them with repeated indices. Two
 * grids are also pinned by length and hash, so a different strip fails even if it describes the
 * same triangles.
 */
#include "Runtime/Meshes/TriangleStrips.h"
#include "Tests/Support/Meshes/MeshFixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <random>
#include <tuple>
#include <vector>

namespace
{
using Triangle = std::array<uint32_t, 3>;

// Rotated so the smallest index leads: equal only for the same winding.
Triangle Canonical(uint32_t a, uint32_t b, uint32_t c)
{
    // Only rotates, never swaps: (5, 2, 7) becomes (2, 7, 5), while its mirror (2, 5, 7) stays as
    // it is and compares unequal.
    if (b < a && b < c)
        return {b, c, a};
    if (c < a && c < b)
        return {c, a, b};
    return {a, b, c};
}

// Two lists give equal results when they hold the same triangles the same number of times,
// whatever their order. One or two trailing indices are ignored.
std::vector<Triangle> SortedTriangles(const uint32_t* indices, size_t count)
{
    std::vector<Triangle> triangles;
    for (size_t i = 0; i + 2 < count; i += 3)
        triangles.push_back(Canonical(indices[i], indices[i + 1], indices[i + 2]));
    std::sort(triangles.begin(), triangles.end());
    return triangles;
}

std::vector<uint32_t> Expand(const dynamic_array<uint32_t>& strip)
{
    dynamic_array<uint32_t> triangles;
    Destripify(strip.data(), strip.size(), triangles);
    return std::vector<uint32_t>(triangles.begin(), triangles.end());
}

// The strip builder written plainly, step by step, with whole copies of the
// tags per candidate and a comparison sort of the edges: slow, but each
// step is easy to check by eye. The real one must give the same strip.
class PlainStripBuilder
{
public:
    // False, with out empty, for no whole triangle or an edge used more than twice; out is filled
    // only after both checks. The order of the steps matters: links need the sorted edges, the
    // starting order needs the links, and joining needs the finished strips.
    bool Build(const uint32_t* indices, size_t indexCount, std::vector<uint32_t>& out)
    {
        out.clear();
        n = indexCount / 3;
        if (n == 0)
            return false;
        faces.assign(n, Face{});
        std::vector<std::tuple<uint32_t, uint32_t, uint32_t>> edges; // (first, second, face)
        for (uint32_t t = 0; t < n; ++t)
        {
            for (int k = 0; k < 3; ++k)
                faces[t].ref[k] = indices[3 * t + k];
            for (const auto& e : kEnds)
            {
                const uint32_t a = faces[t].ref[e[0]], b = faces[t].ref[e[1]];
                // Smaller index first, so both faces give the same key whichever way they run
                // along the edge: 2-1 and 1-2 both become (1, 2).
                edges.emplace_back(std::min(a, b), std::max(a, b), t);
            }
        }
        // Puts equal edges side by side for the run scan below. The larger index is compared
        // first, and both as signed numbers, so 0x90000000 sorts before 0.
        std::stable_sort(edges.begin(), edges.end(),
                         [](const auto& x, const auto& y)
                         {
                             const int32_t xs = int32_t(std::get<1>(x)), ys = int32_t(std::get<1>(y));
                             const int32_t xf = int32_t(std::get<0>(x)), yf = int32_t(std::get<0>(y));
                             return xs != ys ? xs < ys : xf < yf;
                         });
        for (size_t i = 0; i < edges.size();)
        {
            size_t j = i + 1;
            while (j < edges.size() && std::get<0>(edges[j]) == std::get<0>(edges[i]) &&
                   std::get<1>(edges[j]) == std::get<1>(edges[i]))
                ++j;
            // With three or more faces on an edge there is no single neighbour to link, so the
            // whole list is refused.
            if (j - i > 2)
                return false;
            if (j - i == 2)
            {
                const uint32_t a = std::get<0>(edges[i]), b = std::get<1>(edges[i]);
                const uint32_t f0 = std::get<2>(edges[i]), f1 = std::get<2>(edges[i + 1]);
                const int e0 = FindEdge(f0, a, b), e1 = FindEdge(f1, a, b);
                // The low 30 bits hold the other face, the top two its number for this edge: face
                // 1 met at its edge 2 is 0x80000001. Edge numbers stop at 2, so a link never
                // equals kNone.
                faces[f0].link[e0] = f1 | uint32_t(e1) << 30;
                faces[f1].link[e1] = f0 | uint32_t(e0) << 30;
            }
            i = j;
        }
        std::vector<uint32_t> order(n);
        std::vector<int> connectivity(n);
        for (uint32_t t = 0; t < n; ++t)
        {
            order[t] = t;
            connectivity[t] = int(std::count_if(std::begin(faces[t].link), std::end(faces[t].link),
                                                [](uint32_t l) { return l != kNone; }));
        }
        // Faces with the fewest neighbours start first. Ties keep face order, which makes the
        // resulting strip fully determined by the input.
        std::stable_sort(order.begin(), order.end(),
                         [&](uint32_t x, uint32_t y) { return connectivity[x] < connectivity[y]; });

        tags.assign(n, 0);
        std::vector<std::vector<uint32_t>> strips;
        size_t done = 0;
        for (uint32_t f : order)
        {
            if (done >= n)
                break;
            if (tags[f] == 0)
                strips.push_back(BestStrip(f, done));
        }
        // total follows out.size(); its parity tells whether the next strip would start at an even
        // position.
        size_t total = 0;
        for (size_t k = 0; k < strips.size(); ++k)
        {
            std::vector<uint32_t> s = strips[k];
            if (k > 0)
            {
                // Repeating the previous strip's last index and this one's first makes every
                // triangle across the seam degenerate.
                out.push_back(strips[k - 1].back());
                out.push_back(s[0]);
                total += 2;
                // A strip must start at an even position or its triangles come out mirrored. For
                // two separate triangles, 3 indices and 2 joining ones make 5, so one more repeat
                // moves the second to position 6 and the total to 9.
                if (total % 2 == 1)
                {
                    // A strip that opens with a repeat drops it instead: the joining s[0] already
                    // stands at an even position, so s[1] lands on an odd one as before.
                    if (s[0] == s[1])
                        s.erase(s.begin());
                    else
                    {
                        out.push_back(s[0]);
                        total += 1;
                    }
                }
            }
            out.insert(out.end(), s.begin(), s.end());
            total += s.size();
        }
        return true;
    }

private:
    static constexpr uint32_t kNone = 0xFFFFFFFF;
    // Edge e leaves out corner 2 - e: edge 0 is opposite corner 2, edge 1 opposite corner 1, edge
    // 2 opposite corner 0. Track relies on this to find the next index, so the pairs cannot be
    // reordered alone.
    static constexpr int kEnds[3][2] = {{0, 1}, {0, 2}, {1, 2}};
    struct Face
    {
        uint32_t ref[3];
        uint32_t link[3] = {kNone, kNone, kNone};
    };

    // Accepts either direction and returns the first fit, so a face with a repeated index answers
    // with its lowest matching edge. -1 when the face lacks the edge.
    int FindEdge(uint32_t f, uint32_t a, uint32_t b) const
    {
        for (int e = 0; e < 3; ++e)
        {
            const uint32_t x = faces[f].ref[kEnds[e][0]], y = faces[f].ref[kEnds[e][1]];
            if ((x == a && y == b) || (x == b && y == a))
                return e;
        }
        return -1;
    }

    // Walks from face across the edge of the two latest indices until there is no neighbour, the
    // neighbour is taken, or its winding disagrees. Marks the walked faces in own and returns the
    // number of indices, two more than the faces. The edge oldest-middle must belong to face.
    size_t Track(uint32_t face, uint32_t oldest, uint32_t middle, bool flag, std::vector<uint8_t>& own, uint32_t* strip,
                 uint32_t* stripFaces) const
    {
        size_t length = 0, count = 0;
        strip[length++] = oldest;
        strip[length++] = middle;
        for (;;)
        {
            flag = !flag;
            const Face& current = faces[face];
            const int opposite = FindEdge(face, oldest, middle);
            const uint32_t newest = opposite < 0 ? 0xFFFFFFFF : current.ref[2 - opposite];
            strip[length++] = newest;
            stripFaces[count++] = face;
            // Marked before the neighbour is looked at: a degenerate face such as (4, 4, 5) has
            // the edge 4-5 twice and links to itself, and this mark ends the walk there.
            own[face] = 1;
            const int e = FindEdge(face, middle, newest);
            if (e < 0 || current.link[e] == kNone)
                break;
            const uint32_t next = current.link[e] & 0x3FFFFFFF;
            if (own[next] != 0)
                break;
            // Faces with matching winding run along a shared edge in opposite directions, and flag
            // follows the alternation. Entering (0, 1, 2) by 0, 1 with flag false on the call,
            // newest is 2 and the next face must go from 2 to 1: (2, 1, 3) passes, (1, 2, 3) ends
            // the strip.
            const uint32_t from = flag ? newest : middle, to = flag ? middle : newest;
            const uint32_t* r = faces[next].ref;
            if (!((r[0] == from && r[1] == to) || (r[2] == from && r[0] == to) || (r[1] == from && r[2] == to)))
                break;
            oldest = middle;
            middle = newest;
            face = next;
        }
        return length;
    }

    // Grows a candidate both ways from each of the three edges of f and keeps the longest, the
    // earlier one on a tie. Only the winner's faces are tagged and added to done. f must be
    // untagged.
    std::vector<uint32_t> BestStrip(uint32_t f, size_t& done)
    {
        const uint32_t* r = faces[f].ref;
        const uint32_t starts[3][2] = {{r[0], r[1]}, {r[2], r[0]}, {r[1], r[2]}};
        std::vector<uint32_t> best, bestFaces;
        size_t bestFirst = 0;
        for (const auto& start : starts)
        {
            // A fresh copy per candidate, so faces claimed by one candidate stay free for the
            // others.
            std::vector<uint8_t> own = tags;
            std::vector<uint32_t> strip(n + 5, 0xFFFFFFFF), stripFaces(n + 2, 0xFFFFFFFF);
            const size_t first = Track(f, start[0], start[1], false, own, strip.data(), stripFaces.data());
            // Reversing brings the three indices of f to the end, where the second walk starts and
            // grows the strip the other way. That walk writes those three and f again, hence the 3
            // taken off the length: first = 4 and second = 5 give 6 indices and 4 faces.
            std::reverse(strip.begin(), strip.begin() + first);
            std::reverse(stripFaces.begin(), stripFaces.begin() + (first - 2));
            const size_t second = Track(f, strip[first - 3], strip[first - 2], true, own, strip.data() + first - 3,
                                        stripFaces.data() + first - 3);
            const size_t length = first - 3 + second;
            if (length > best.size())
            {
                best.assign(strip.begin(), strip.begin() + length);
                bestFaces.assign(stripFaces.begin(), stripFaces.begin() + (length - 2));
                bestFirst = first;
            }
        }
        for (uint32_t face : bestFaces)
            tags[face] = 1;
        done += bestFaces.size();
        // f now sits at triangle position first - 3 with its indices backwards, which reads with
        // the right winding only at an odd position. An odd first puts it at an even one, so the
        // whole strip is mirrored and must be turned over.
        if (bestFirst % 2 == 1)
        {
            // With one or two triangles, swapping the middle indices turns them over: (0, 1, 2) is
            // tracked as 2, 1, 0 and leaves as 2, 0, 1.
            if (best.size() <= 4)
                std::swap(best[1], best[2]);
            else
            {
                // Reversing turns the winding over only if each triangle keeps the parity of its
                // position, which takes an odd length. 5 indices need no more; with 6, the first
                // index is repeated to shift the rest by one.
                std::reverse(best.begin(), best.end());
                if ((best.size() - bestFirst) % 2 == 1)
                    best.insert(best.begin(), best[0]);
            }
        }
        return best;
    }

    size_t n = 0;
    std::vector<Face> faces;
    // Nonzero once a face belongs to a chosen strip; candidates mark their own copies.
    std::vector<uint8_t> tags;
};

uint64_t HashWords(const uint32_t* words, size_t count)
{
    // Bytes are taken by shifting, lowest first, so the hash does not depend on the machine's byte
    // order.
    uint64_t hash = 14695981039346656037ull;
    for (size_t i = 0; i < count; ++i)
        for (int b = 0; b < 4; ++b)
        {
            hash ^= (words[i] >> (8 * b)) & 0xFF;
            hash *= 1099511628211ull;
        }
    return hash;
}

// Fisher-Yates with the generator's raw output: the same order on every
// standard library.
template <class T> void ShuffleWith(std::vector<T>& items, std::mt19937& random)
{
    // std::shuffle leaves its use of the generator to the library, which could change the list
    // behind a pinned hash.
    for (size_t i = items.size(); i > 1; --i)
        std::swap(items[i - 1], items[random() % i]);
}
} // namespace

TEST(TriangleStripsTest, SmallListsGiveTheExpectedStrips)
{
    struct Case
    {
        const char* name;
        std::vector<uint32_t> triangles;
        std::vector<uint32_t> strip; // empty: only the length is checked
        size_t length;
    };
    const Case cases[] = {
        {"one triangle", {0, 1, 2}, {2, 0, 1}, 3},
        {"two sharing an edge", {0, 1, 2, 2, 1, 3}, {}, 4},
        {"two apart", {0, 1, 2, 3, 4, 5}, {}, 9},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        dynamic_array<uint32_t> strip;
        ASSERT_TRUE(Stripify(c.triangles.data(), c.triangles.size(), strip));
        EXPECT_EQ(strip.size(), c.length);
        EXPECT_EQ(strip.capacity(), strip.size());
        if (!c.strip.empty())
        {
            EXPECT_EQ(std::vector<uint32_t>(strip.begin(), strip.end()), c.strip);
        }
        const std::vector<uint32_t> expanded = Expand(strip);
        EXPECT_EQ(SortedTriangles(expanded.data(), expanded.size()),
                  SortedTriangles(c.triangles.data(), c.triangles.size()));
    }
}

TEST(TriangleStripsTest, ListsThatCannotBeStrippedAreRefused)
{
    const uint32_t fan[] = {0, 1, 2, 1, 0, 3, 0, 1, 4}; // edge 0-1 in three triangles
    dynamic_array<uint32_t> strip;
    // A leftover element, so the check below shows that a refusal clears the strip.
    strip.push_back(7);
    EXPECT_FALSE(Stripify(fan, 9, strip));
    EXPECT_TRUE(strip.empty());
    EXPECT_FALSE(Stripify(fan, 0, strip));
    EXPECT_TRUE(strip.empty());
}

TEST(TriangleStripsTest, StripsExpandWithAlternatingWindingAndNoDegenerates)
{
    struct Case
    {
        const char* name;
        std::vector<uint16_t> strip;
        std::vector<uint16_t> triangles;
    };
    // In the leading repeat, position 0 is (0, 0, 1) and drops out; 0, 1, 2 then sits at position
    // 1 and reads as (1, 0, 2).
    const Case cases[] = {
        {"four", {0, 1, 2, 3}, {0, 1, 2, 2, 1, 3}},
        {"leading repeat", {0, 0, 1, 2}, {1, 0, 2}},
        {"join", {0, 1, 2, 2, 3, 3, 4, 5}, {0, 1, 2, 4, 3, 5}}, // the second at an odd position
        {"too short", {0, 1}, {}},
        {"empty", {}, {}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        dynamic_array<uint16_t> narrow;
        Destripify(c.strip.data(), c.strip.size(), narrow);
        EXPECT_EQ(std::vector<uint16_t>(narrow.begin(), narrow.end()), c.triangles);

        dynamic_array<uint32_t> wide;
        Destripify(c.strip.data(), c.strip.size(), wide);
        EXPECT_EQ(std::vector<uint32_t>(wide.begin(), wide.end()),
                  std::vector<uint32_t>(c.triangles.begin(), c.triangles.end()));

        EXPECT_EQ(size_t(CountStripTriangles(c.strip.data(), c.strip.size())) * 3, c.triangles.size());

        // Room for one triangle too many, so a degenerate one written by mistake would show in the
        // returned count.
        std::vector<uint16_t> buffer(c.triangles.size() + 3, 0xFFFF);
        EXPECT_EQ(DestripifyToBuffer(c.strip.data(), c.strip.size(), buffer.data(), buffer.size()), c.triangles.size());
        EXPECT_TRUE(std::equal(c.triangles.begin(), c.triangles.end(), buffer.begin()));
    }
}

TEST(TriangleStripsTest, ExpandingIntoASmallBufferWritesWholeTrianglesOnly)
{
    const uint16_t strip[] = {0, 1, 2, 3, 4, 5}; // four triangles
    uint16_t buffer[9];
    std::fill(std::begin(buffer), std::end(buffer), 0xFFFF);
    // Eight slots take two whole triangles and leave two slots untouched. The second triangle is
    // (2, 1, 3), hence the 3 in slot 5.
    EXPECT_EQ(DestripifyToBuffer(strip, 6, buffer, 8), 6u);
    EXPECT_EQ(buffer[5], 3);
    EXPECT_EQ(buffer[6], 0xFFFF);
    EXPECT_EQ(DestripifyToBuffer(strip, 6, buffer, 2), 0u);
}

TEST(TriangleStripsTest, ShuffledManifoldMeshesRoundTripWithTheirWinding)
{
    std::mt19937 random(39);
    const MeshFixtureGeometry shapes[] = {MakeGridGeometry(9, 7), MakeUVSphereGeometry(6, 10), MakeCubeGeometry()};
    for (const MeshFixtureGeometry& shape : shapes)
        for (int round = 0; round < 4; ++round)
        {
            // A random subset of the triangles, in a random order, each
            // rotated at random: the strip must not depend on the order.
            std::vector<Triangle> triangles;
            for (size_t i = 0; i < shape.indices.size(); i += 3)
                if (random() % 4 != 0)
                {
                    const int rotation = int(random() % 3);
                    triangles.push_back({shape.indices[i + rotation], shape.indices[i + (rotation + 1) % 3],
                                         shape.indices[i + (rotation + 2) % 3]});
                }
            std::shuffle(triangles.begin(), triangles.end(), random);
            std::vector<uint32_t> list;
            for (const Triangle& t : triangles)
                list.insert(list.end(), t.begin(), t.end());

            dynamic_array<uint32_t> strip;
            ASSERT_TRUE(Stripify(list.data(), list.size(), strip));
            const std::vector<uint32_t> expanded = Expand(strip);
            EXPECT_EQ(SortedTriangles(expanded.data(), expanded.size()), SortedTriangles(list.data(), list.size()));
        }
}

// Many edges on one vertex (a wide fan, its hub the smallest index or the
// largest), and indices past the signed range: each edge must still find
// the one face across it.
TEST(TriangleStripsTest, WideFansAndHugeIndicesRoundTrip)
{
    struct Case
    {
        const char* what;
        uint32_t hub;
        uint32_t firstRim;
    };
    const Case cases[] = {
        {"hub below the rim", 0, 1},
        {"hub above the rim", 1000, 0},
        {"indices past 2^31", 0x90000000u, 0x90000001u},
        {"rim across 2^31", 0x7FFFFF00u, 0x7FFFFF80u},
    };
    // Enough for the last case to cross the sign bit: its rim runs from 0x7FFFFF80 to 0x800000AB.
    const uint32_t kRim = 300;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // A closed fan: every spoke is shared by two triangles.
        std::vector<uint32_t> list;
        for (uint32_t k = 0; k < kRim; ++k)
            list.insert(list.end(), {c.hub, c.firstRim + k, c.firstRim + (k + 1) % kRim});
        dynamic_array<uint32_t> strip;
        ASSERT_TRUE(Stripify(list.data(), list.size(), strip));
        const std::vector<uint32_t> expanded = Expand(strip);
        EXPECT_EQ(SortedTriangles(expanded.data(), expanded.size()), SortedTriangles(list.data(), list.size()));

        // The same fan with one spoke shared a third time is refused.
        list.insert(list.end(), {c.firstRim, c.hub, c.firstRim + kRim + 5});
        // The spoke from hub to firstRim already belongs to the fan's first and last triangles.
        // strip still holds the earlier result, so clearing is checked too.
        EXPECT_FALSE(Stripify(list.data(), list.size(), strip));
        EXPECT_TRUE(strip.empty());
    }
}

namespace
{
// The triangles of a fixture in a random order, each rotated at random, with
// an offset added to every index; keep (0..3) keeps about keep/4 of them.
std::vector<uint32_t> ShuffledList(const std::vector<uint32_t>& indices, std::mt19937& random, uint32_t offset,
                                   uint32_t keep)
{
    // A keep of 4 keeps every triangle, as random() % 4 is below 4, but the number is still drawn
    // and moves the generator on.
    std::vector<Triangle> triangles;
    for (size_t i = 0; i + 2 < indices.size(); i += 3)
        if (random() % 4 < keep)
        {
            const size_t rotation = random() % 3;
            triangles.push_back({indices[i + rotation] + offset, indices[i + (rotation + 1) % 3] + offset,
                                 indices[i + (rotation + 2) % 3] + offset});
        }
    ShuffleWith(triangles, random);
    std::vector<uint32_t> list;
    for (const Triangle& t : triangles)
        list.insert(list.end(), t.begin(), t.end());
    return list;
}
} // namespace

TEST(TriangleStripsTest, GridStripsKeepTheirKnownHashes)
{
    // The benchmark's grid in its own order, and a smaller grid shuffled:
    // the exact strips, not only their triangles.
    std::mt19937 random(11);
    const MeshFixtureGeometry small = MakeGridGeometry(60, 40);
    struct Case
    {
        const char* name;
        std::vector<uint32_t> list;
        size_t length;
        uint64_t hash;
    };
    // The shuffled list depends on the seed and on every draw made before and during ShuffledList;
    // changing either calls for a new length and hash.
    const Case cases[] = {
        {"benchmark grid", MakeGridGeometry(250, 200).indices, 100798, 0x9185d9f7d4640dc7ull},
        {"shuffled grid", ShuffledList(small.indices, random, 0, 4), 4958, 0x3b03ba267e9c68c0ull},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        dynamic_array<uint32_t> strip;
        ASSERT_TRUE(Stripify(c.list.data(), c.list.size(), strip));
        EXPECT_EQ(strip.size(), c.length);
        EXPECT_EQ(HashWords(strip.data(), strip.size()), c.hash);
    }
}

TEST(TriangleStripsTest, RandomListsGiveThePlainBuildersStrip)
{
    std::mt19937 random(5);
    const MeshFixtureGeometry shapes[] = {MakeGridGeometry(30, 20), MakeUVSphereGeometry(8, 12), MakeCubeGeometry(),
                                          MakeGridGeometry(3, 1)};
    // Offsets put indices past the signed range or across it.
    const uint32_t offsets[] = {0, 0x7FFFFFF0u, 0x90000000u, 0xFFFF0000u};
    std::vector<std::vector<uint32_t>> lists;
    for (const MeshFixtureGeometry& shape : shapes)
        for (uint32_t offset : offsets)
            for (uint32_t keep : {2u, 3u, 4u})
                lists.push_back(ShuffledList(shape.indices, random, offset, keep));
    // Spread far apart: edge keys of up to 62 bits, then too wide to pack.
    for (uint32_t stride : {997u, 40503u, 3000017u})
    {
        std::vector<uint32_t> spread = shapes[0].indices;
        for (uint32_t& index : spread)
            index *= stride;
        lists.push_back(ShuffledList(spread, random, 0, 3));
    }
    for (int round = 0; round < 200; ++round)
    {
        // Loose soups: degenerate triangles, repeated triangles, shared
        // edges in any number, and now and then an index far away.
        const uint32_t vertices = 3 + random() % 40;
        const size_t triangles = 1 + random() % 30;
        std::vector<uint32_t> list;
        for (size_t i = 0; i < 3 * triangles; ++i)
        {
            // Few vertices for up to 30 triangles make repeats and crowded edges common. The far
            // index mirrors v from the top of the range: 5 becomes 0xFFFFFFFA.
            uint32_t v = random() % vertices;
            if (random() % 50 == 0)
                v = 0xFFFFFFFFu - v;
            list.push_back(v);
        }
        lists.push_back(list);
    }
    // A remainder index is ignored.
    lists.push_back({0, 1, 2, 2, 1, 3, 3});

    // There are 48 + 3 + 200 + 1 = 252 lists, so at least 127 must be built; the 52 that are not
    // soups cannot reach that alone.
    size_t built = 0;
    for (size_t i = 0; i < lists.size(); ++i)
    {
        SCOPED_TRACE(i);
        const std::vector<uint32_t>& list = lists[i];
        std::vector<uint32_t> expected;
        const bool expectedResult = PlainStripBuilder().Build(list.data(), list.size(), expected);
        dynamic_array<uint32_t> strip;
        // On refusal expected is empty, so the comparison after this also checks that strip was
        // cleared.
        ASSERT_EQ(Stripify(list.data(), list.size(), strip), expectedResult);
        EXPECT_EQ(std::vector<uint32_t>(strip.begin(), strip.end()), expected);
        built += expectedResult ? 1 : 0;
    }
    // The soups must not all be refused.
    EXPECT_GT(built, lists.size() / 2);
}
