/*
 * Turns polygon lists into binary navigation tiles, and turns walkable and blocked rectangles into
 * such polygon lists. BakeNavMeshGrid reduces its rectangles to a map of cells, groups the cells
 * by tile, builds a NavTileSource per group and hands it to WriteNavMeshTile. The writer collects
 * polygons, detail data and tree nodes in separate arrays, completes the header's counts from
 * them, then appends everything in a fixed order and swaps bytes last. MakeNavMeshTileFuzzSeeds
 * runs both paths for its blobs and alters copies for the bad ones.
 */
#include "Tools/NavMeshTileWriter/NavMeshTileWriter.h"

#include "Runtime/Navigation/NavMeshTileFormat.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <tuple>

namespace
{
// Copies the record's bytes as they lie in memory, so T must be trivially copyable and its layout
// is the stored layout. Going through memcpy means the write position needs no alignment.
template <typename T> void AppendRecord(std::vector<uint8_t>& out, const T& record)
{
    const size_t at = out.size();
    out.resize(at + sizeof(T));
    std::memcpy(out.data() + at, &record, sizeof(T));
}

void AppendFloats(std::vector<uint8_t>& out, const std::vector<float>& values)
{
    const size_t at = out.size();
    out.resize(at + values.size() * sizeof(float));
    // data() of an empty vector may be null, which memcpy does not accept even for zero bytes.
    if (!values.empty())
        std::memcpy(out.data() + at, values.data(), values.size() * sizeof(float));
}

// Quantised bounds of one polygon. Subdivide reorders these items, so each carries its polygon's
// index along.
struct TreeItem
{
    uint16_t bmin[3];
    uint16_t bmax[3];
    int poly;
};

// Lower bounds round down and upper bounds round up, so within the 16-bit range a quantised box
// still encloses the real one: 18.4 becomes 18 as a minimum and 19 as a maximum. The clamp comes
// before the cast because converting an out-of-range float to an integer is undefined.
uint16_t QuantizeDown(float v)
{
    const float f = std::floor(v);
    return uint16_t(std::clamp(f, 0.0f, 65535.0f));
}
uint16_t QuantizeUp(float v)
{
    const float f = std::ceil(v);
    return uint16_t(std::clamp(f, 0.0f, 65535.0f));
}

// Appends the tree over items [begin, end) in depth-first order, parent before children. The range
// must not be empty: a range of no items would miss the leaf case and recurse without end.
void Subdivide(std::vector<TreeItem>& items, int begin, int end, std::vector<NavMeshBVNode>& nodes)
{
    const int index = int(nodes.size());
    // Reserves the parent's slot ahead of its children. The node itself is built in a local and
    // stored by index, since the recursive calls may reallocate the vector.
    nodes.push_back(NavMeshBVNode());
    NavMeshBVNode node;
    for (int k = 0; k < 3; ++k)
    {
        node.bmin[k] = 0xFFFF;
        node.bmax[k] = 0;
    }
    for (int i = begin; i < end; ++i)
        for (int k = 0; k < 3; ++k)
        {
            node.bmin[k] = std::min(node.bmin[k], items[i].bmin[k]);
            node.bmax[k] = std::max(node.bmax[k], items[i].bmax[k]);
        }
    if (end - begin == 1)
    {
        node.i = items[begin].poly;
        nodes[index] = node;
        return;
    }
    int axis = 0;
    for (int k = 1; k < 3; ++k)
        if (node.bmax[k] - node.bmin[k] > node.bmax[axis] - node.bmin[axis])
            axis = k;
    // Sorts by minimum plus maximum, twice the box centre, which gives the same order without a
    // division. The 16-bit operands promote to int, so the sum cannot wrap.
    std::sort(items.begin() + begin, items.begin() + end,
              [axis](const TreeItem& a, const TreeItem& b)
              { return a.bmin[axis] + a.bmax[axis] < b.bmin[axis] + b.bmax[axis]; });
    // At least two items remain here, so both halves are non-empty and the recursion ends.
    const int mid = (begin + end) / 2;
    Subdivide(items, begin, mid, nodes);
    Subdivide(items, mid, end, nodes);
    // An inner node stores its subtree's node count, itself included, negated; a leaf's index is
    // zero or more, so the sign tells them apart. For three polygons the root is node 0 with -5,
    // node 1 is a leaf, node 2 holds -3 and nodes 3 and 4 are leaves. Adding the count to a node's
    // position skips its subtree.
    node.i = -(int(nodes.size()) - index);
    nodes[index] = node;
}
} // namespace

// Appends four new vertices per call, so neighbouring quads do not share any. The edges start out
// solid, and the caller links them through neis.
NavTileSourcePoly MakeNavQuad(std::vector<float>& verts, float x0, float z0, float x1, float z1, float y)
{
    NavTileSourcePoly poly;
    const float corners[4][2] = {{x0, z0}, {x0, z1}, {x1, z1}, {x1, z0}};
    for (const auto& c : corners)
    {
        // The index is taken before the insert, so it names the vertex about to be added.
        poly.verts.push_back(uint16_t(verts.size() / 3));
        verts.insert(verts.end(), {c[0], y, c[1]});
    }
    poly.neis.assign(4, 0);
    return poly;
}

std::vector<uint8_t> WriteNavMeshTile(const NavTileSource& source)
{
    NavMeshTileHeader header = {};
    header.magic = kNavMeshMagic;
    header.version = kNavMeshVersion;
    header.x = source.x;
    header.y = source.y;
    header.polyCount = int32_t(source.polys.size());
    header.vertCount = int32_t(source.verts.size() / 3);
    header.detailMeshCount = header.polyCount;
    for (int k = 0; k < 3; ++k)
    {
        header.bmin[k] = source.bmin[k];
        header.bmax[k] = source.bmax[k];
    }
    header.bvQuantFactor = source.bvQuantFactor;

    std::vector<NavMeshPoly> polys;
    std::vector<NavMeshDetailMesh> detailMeshes;
    std::vector<float> detailVerts;
    std::vector<uint16_t> detailTris;
    std::vector<TreeItem> items;
    for (size_t p = 0; p < source.polys.size(); ++p)
    {
        const NavTileSourcePoly& s = source.polys[p];
        NavMeshPoly poly = {};
        poly.vertCount = uint8_t(s.verts.size());
        for (size_t i = 0; i < s.verts.size() && i < 6; ++i)
        {
            poly.verts[i] = s.verts[i];
            // Edges without a given neighbour are stored as 0, solid.
            poly.neis[i] = i < s.neis.size() ? s.neis[i] : 0;
        }
        poly.area = s.area;
        poly.flags = s.flags;
        polys.push_back(poly);

        NavMeshDetailMesh dm = {};
        // The bases are read before this polygon's data is appended. They count vertices and
        // triangles, not array elements: three floats and four values each. vertCount covers the
        // extra vertices and leaves out the polygon's own.
        dm.vertBase = uint32_t(detailVerts.size() / 3);
        dm.vertCount = uint16_t(s.detailVerts.size() / 3);
        dm.triBase = uint32_t(detailTris.size() / 4);
        detailVerts.insert(detailVerts.end(), s.detailVerts.begin(), s.detailVerts.end());
        if (s.detailTris.empty())
        {
            // A fan around vertex 0: a quad gives (0, 1, 2) and (0, 2, 3). Fewer than three
            // vertices give no triangles.
            for (uint16_t k = 1; k + 1 < poly.vertCount; ++k)
                detailTris.insert(detailTris.end(), {0, k, uint16_t(k + 1), 0});
        }
        else
        {
            for (size_t t = 0; t + 2 < s.detailTris.size(); t += 3)
                detailTris.insert(detailTris.end(), {s.detailTris[t], s.detailTris[t + 1], s.detailTris[t + 2], 0});
        }
        dm.triCount = uint16_t(detailTris.size() / 4 - dm.triBase);
        detailMeshes.push_back(dm);

        TreeItem item;
        item.poly = int(p);
        for (int k = 0; k < 3; ++k)
        {
            float lo = 3.4e38f, hi = -3.4e38f;
            for (uint16_t v : s.verts)
            {
                lo = std::min(lo, source.verts[v * 3 + k]);
                hi = std::max(hi, source.verts[v * 3 + k]);
            }
            // Tree bounds are relative to the tile's minimum corner. With a minimum of 4 and a
            // factor of 16, a polygon from x = 5 to 6 is stored as 16 to 32.
            item.bmin[k] = QuantizeDown((lo - source.bmin[k]) * source.bvQuantFactor);
            item.bmax[k] = QuantizeUp((hi - source.bmin[k]) * source.bvQuantFactor);
        }
        items.push_back(item);
    }
    std::vector<NavMeshBVNode> nodes;
    if (source.bvTree && !items.empty())
        Subdivide(items, 0, int(items.size()), nodes);
    header.detailVertCount = int32_t(detailVerts.size() / 3);
    header.detailTriCount = int32_t(detailTris.size() / 4);
    header.bvNodeCount = int32_t(nodes.size());

    std::vector<uint8_t> out;
    AppendRecord(out, header);
    AppendFloats(out, source.verts);
    for (const NavMeshPoly& p : polys)
        AppendRecord(out, p);
    for (const NavMeshDetailMesh& d : detailMeshes)
        AppendRecord(out, d);
    AppendFloats(out, detailVerts);
    for (uint16_t v : detailTris)
        AppendRecord(out, v);
    for (const NavMeshBVNode& n : nodes)
        AppendRecord(out, n);
    if (source.byteSwapped)
    {
        // The data goes first, while the header's counts are still in native order; they are what
        // locates the sections to swap.
        dtNavMeshDataSwapEndian(out.data(), int(out.size()));
        dtNavMeshHeaderSwapEndian(out.data(), int(out.size()));
    }
    return out;
}

std::vector<NavBakedTile> BakeNavMeshGrid(const std::vector<NavBakeRect>& walkable,
                                          const std::vector<NavBakeBox>& blocked, const NavBakeSettings& settings)
{
    const float cs = settings.cellSize;
    // Rounding absorbs float error in the quotient, and the minimum of 1 keeps tileOf from
    // dividing by zero.
    const int cellsPerTile = std::max(1, int(std::lround(settings.tileSize / cs)));
    // Walkable cells by (ix, iz), with their height.
    std::map<std::pair<int, int>, float> cells;
    for (const NavBakeRect& r : walkable)
    {
        const int x0 = int(std::floor(r.minX / cs)), x1 = int(std::ceil(r.maxX / cs));
        const int z0 = int(std::floor(r.minZ / cs)), z1 = int(std::ceil(r.maxZ / cs));
        for (int iz = z0; iz < z1; ++iz)
            for (int ix = x0; ix < x1; ++ix)
            {
                const float cx = (ix + 0.5f) * cs, cz = (iz + 0.5f) * cs;
                // Floor and ceil above take in partly covered cells, and this drops those whose
                // centre is outside. With a cell size of 1 and minX = 0.6, cell 0 has its centre
                // at 0.5 and goes.
                if (cx < r.minX || cx > r.maxX || cz < r.minZ || cz > r.maxZ)
                    continue;
                bool free = true;
                for (const NavBakeBox& b : blocked)
                {
                    const float bx0 = b.minX - settings.agentRadius, bx1 = b.maxX + settings.agentRadius;
                    const float bz0 = b.minZ - settings.agentRadius, bz1 = b.maxZ + settings.agentRadius;
                    // Strict comparisons: a cell that merely touches a grown box's edge stays
                    // walkable.
                    if (ix * cs < bx1 && (ix + 1) * cs > bx0 && iz * cs < bz1 && (iz + 1) * cs > bz0)
                        free = false;
                }
                // Each cell holds one height, so where rectangles overlap the later one wins.
                if (free)
                    cells[{ix, iz}] = r.height;
            }
    }
    // Division rounding down, where plain integer division would round towards zero and merge the
    // tiles either side of 0. With four cells per tile, 3 gives 0, -1 and -4 give -1, and -5 gives
    // -2.
    auto tileOf = [cellsPerTile](int i) { return i >= 0 ? i / cellsPerTile : -((-i - 1) / cellsPerTile) - 1; };
    std::map<std::pair<int, int>, std::vector<std::pair<int, int>>> tileCells;
    for (const auto& c : cells)
        tileCells[{tileOf(c.first.first), tileOf(c.first.second)}].push_back(c.first);

    std::vector<NavBakedTile> tiles;
    for (const auto& t : tileCells)
    {
        const int tx = t.first.first, ty = t.first.second;
        NavTileSource source;
        source.x = tx;
        source.y = ty;
        source.bvTree = settings.bvTree;
        // Sixteen steps a cell: tree boxes stay within a cell's width.
        source.bvQuantFactor = 16.0f / cs;
        float ymin = 3.4e38f, ymax = -3.4e38f;
        std::map<std::pair<int, int>, int> polyIndex;
        for (const auto& c : t.second)
        {
            // The right side is evaluated before the insert (C++17), so the first cell gets 0. All
            // cells are numbered before any edge is linked, as a neighbour may come later; the
            // polygon loop below must keep this same order.
            polyIndex[c] = int(polyIndex.size());
            ymin = std::min(ymin, cells[c]);
            ymax = std::max(ymax, cells[c]);
        }
        source.bmin[0] = tx * cellsPerTile * cs;
        source.bmin[1] = ymin;
        source.bmin[2] = ty * cellsPerTile * cs;
        source.bmax[0] = (tx + 1) * cellsPerTile * cs;
        source.bmax[1] = ymax;
        source.bmax[2] = (ty + 1) * cellsPerTile * cs;
        // Corners are keyed by integer grid position, so shared ones match exactly. Height is part
        // of the key, so cells at different heights keep separate vertices.
        std::map<std::tuple<int, int, float>, uint16_t> vertexIndex;
        auto vertex = [&](int gx, int gz, float h)
        {
            auto key = std::make_tuple(gx, gz, h);
            auto it = vertexIndex.find(key);
            if (it != vertexIndex.end())
                return it->second;
            const uint16_t index = uint16_t(source.verts.size() / 3);
            source.verts.insert(source.verts.end(), {gx * cs, h, gz * cs});
            vertexIndex[key] = index;
            return index;
        };
        for (const auto& c : t.second)
        {
            const int ix = c.first, iz = c.second;
            const float h = cells[c];
            NavTileSourcePoly poly;
            poly.verts = {vertex(ix, iz, h), vertex(ix, iz + 1, h), vertex(ix + 1, iz + 1, h), vertex(ix + 1, iz, h)};
            // Edge order: -x, +z, +x, -z; their tile sides 4, 2, 0, 6.
            const int dx[4] = {-1, 0, 1, 0};
            const int dz[4] = {0, 1, 0, -1};
            const uint16_t side[4] = {4, 2, 0, 6};
            poly.neis.resize(4);
            for (int e = 0; e < 4; ++e)
            {
                const std::pair<int, int> n = {ix + dx[e], iz + dz[e]};
                // An edge leaving the tile is marked as a border whether or not a walkable cell
                // lies beyond it.
                if (tileOf(n.first) != tx || tileOf(n.second) != ty)
                    poly.neis[e] = uint16_t(0x8000 | side[e]);
                else
                {
                    auto it = polyIndex.find(n);
                    // The find comes first because cells[n] would insert a missing cell.
                    // Neighbours at another height count as solid.
                    poly.neis[e] = (it != polyIndex.end() && cells[n] == h) ? uint16_t(it->second + 1) : 0;
                }
            }
            source.polys.push_back(poly);
        }
        tiles.push_back({tx, ty, WriteNavMeshTile(source)});
    }
    return tiles;
}

std::vector<NavFuzzSeed> MakeNavMeshTileFuzzSeeds()
{
    auto seed = [](const char* name, uint8_t option, std::vector<uint8_t> blob)
    {
        NavFuzzSeed s{name, {option}};
        s.bytes.insert(s.bytes.end(), blob.begin(), blob.end());
        return s;
    };
    NavBakeSettings settings;
    settings.cellSize = 1.0f;
    settings.tileSize = 4.0f;
    settings.agentRadius = 0.25f;
    // The box grows to [1, 2] x [1, 3] and removes exactly cells (1, 1) and (1, 2), leaving 14
    // polygons in one tile.
    const std::vector<NavBakedTile> grid =
        BakeNavMeshGrid({{0, 0, 4, 4, 0.5f}}, {{1.25f, 1.25f, 1.75f, 2.75f}}, settings);
    settings.bvTree = false;
    const std::vector<NavBakedTile> plain = BakeNavMeshGrid({{0, 0, 3, 2, 0}}, {}, settings);

    NavTileSource detailed;
    detailed.bmax[0] = detailed.bmax[2] = 4;
    detailed.bmax[1] = 0.5f;
    NavTileSourcePoly quad = MakeNavQuad(detailed.verts, 0, 0, 4, 4, 0);
    quad.neis = {0x8004, 0x8002, 0x8000, 0x8006};
    // The quad's own corners are 0 to 3, so these two become 4, the raised centre, and 5, a point
    // halfway along the +x edge. The triangles fan around 4 and split that edge at 5.
    quad.detailVerts = {2, 0.5f, 2, 4, 0.2f, 2};
    quad.detailTris = {0, 1, 4, 1, 2, 4, 2, 5, 4, 5, 3, 4, 3, 0, 4};
    detailed.polys = {quad};

    NavTileSource swappedSource = detailed;
    swappedSource.byteSwapped = true;
    std::vector<uint8_t> shortBlob = grid[0].data;
    // The header's counts stay as they were, so they ask for one byte more than the blob has.
    shortBlob.resize(shortBlob.size() - 1);
    std::vector<uint8_t> foreignCounts = WriteNavMeshTile(swappedSource);
    // vertCount, stored foreign: far past the blob.
    foreignCounts[24] = 0;
    foreignCounts[25] = 0;
    foreignCounts[26] = 0x10;
    foreignCounts[27] = 0;

    return {
        seed("grid-with-tree", 0, grid[0].data),
        seed("grid-without-tree", 0, plain[0].data),
        seed("detail-mesh", 0, WriteNavMeshTile(detailed)),
        seed("detail-mesh-foreign", 1, WriteNavMeshTile(swappedSource)),
        seed("bad-one-byte-short", 0, shortBlob),
        seed("bad-foreign-counts-past-size", 1, foreignCounts),
    };
}
