/*
 * Stores navigation tiles in a growing slot array and joins their polygons, and the off-mesh
 * connections between them, into one graph of links. Init must come first; AddTile then validates
 * a data block, takes a slot, links the tile internally and to its neighbours, and retries
 * connections that still miss an end, while RemoveTile undoes this. Tiles, links and connections
 * each live in a reallocated array with an index free list, so they refer to each other by index
 * or by a salted reference, and a pointer into an array lasts only until that array grows. Box
 * queries go from grid cells to tiles to polygons and hand batches to a PolyQuery, which is also
 * how connection ends find their polygon.
 */
#include "Runtime/Navigation/NavMesh.h"

#include "Runtime/Navigation/NavMeshAllocator.h"
#include "Runtime/Navigation/NavMeshGeometry.h"

#include <cfloat>
#include <cmath>
#include <cstring>
#include <new>

namespace
{
// Caps the tiles collected from one grid cell, whatever their surface. Tiles in the cell's chain
// beyond this count are not visited by linking or by box queries.
constexpr int kMaxTilesPerCell = 32;
constexpr int kMaxEdgePolylinePoints = 16;
// Counts the edge's two end points too, so at most 62 detail vertices can be candidates before the
// polyline is thinned to its final size.
constexpr int kMaxEdgeCandidatePoints = 64;
// Limit for one edge against one target tile; further matching polygons get no link.
constexpr int kMaxConnectingPolys = 4;
constexpr int kPolyQueryBatch = 32;
// Capacities double from 4, so they land exactly on this power of two. One more doubling would
// overflow int32_t.
constexpr int32_t kMaxLinkCapacity = 1 << 30;
constexpr int32_t kMaxOffMeshCapacity = 1 << 16;

// Grid steps for the eight sides, going round the cell: side 0 is +x, 2 is +y, 4 is -x and 6 is
// -y. Odd sides are the diagonals. OppositeSide depends on this circular order.
const int kSideStepX[8] = {1, 1, 0, -1, -1, -1, 0, 1};
const int kSideStepY[8] = {0, 1, 1, 1, 0, -1, -1, -1};

int OppositeSide(int side)
{
    // Half a turn among eight sides: 0 gives 4, and 6 gives 10 & 7 = 2.
    return (side + 4) & 7;
}

// Grid steps wrap rather than overflow for tiles at the ends of the range.
int StepCoordinate(int v, int step)
{
    return int(uint32_t(v) + uint32_t(step));
}

// NaN-safe clamp to [0, 1] for portal fractions.
float ClampUnit(float v)
{
    // Written as a negated comparison because NaN fails every comparison and so ends at 0.
    if (!(v > 0.0f))
        return 0.0f;
    return v > 1.0f ? 1.0f : v;
}

// Projects an edge polyline on the border's axis: (u, height) pairs, in
// increasing u.
void ProjectEdgePolyline(const float* points, int count, int side, float* pairs)
{
    // Sides 0 and 4 are borders of constant x, so position along them is z; sides 2 and 6 run
    // along x. Diagonal sides have no such axis and give all-zero pairs.
    int axis;
    if (side == 0 || side == 4)
        axis = 2;
    else if (side == 2 || side == 6)
        axis = 0;
    else
    {
        std::memset(pairs, 0, sizeof(float) * 2 * count);
        return;
    }
    // Facing edges usually wind in opposite directions. Reading from whichever end has the smaller
    // coordinate gives both the same order, which the overlap test relies on.
    const bool forward = points[(count - 1) * 3 + axis] > points[axis];
    for (int i = 0; i < count; ++i)
    {
        const float* p = &points[(forward ? i : count - 1 - i) * 3];
        pairs[i * 2] = p[axis];
        pairs[i * 2 + 1] = p[1];
    }
}

// Linear interpolation of height at u on a (u, height) segment. The two ends must differ in u, or
// this divides by zero.
float HeightOnSegment(const float* a0, const float* a1, float u)
{
    return a0[1] + (a1[1] - a0[1]) * (u - a0[0]) / (a1[0] - a0[0]);
}

// Tells whether two projected borders share a stretch at nearly the same height. Each pair of
// segments is compared over its common u range, shrunk by px at both ends so that edges touching
// at a single point do not count.
bool EdgePolylinesOverlap(const float* a, int na, const float* b, int nb, float px, float py)
{
    // Squared so that it compares directly with squared height gaps. The caller passes half a cell
    // size as py, so a gap of up to one cell size passes.
    const float limit = (2.0f * py) * (2.0f * py);
    for (int i = 0; i + 1 < na; ++i)
    {
        const float* a0 = &a[i * 2];
        const float* a1 = &a[(i + 1) * 2];
        for (int k = 0; k + 1 < nb; ++k)
        {
            const float* b0 = &b[k * 2];
            const float* b1 = &b[(k + 1) * 2];
            // Segments 0 to 2 and 1 to 3 with px 0.01 give lo 1.01 and hi 1.99. With a positive
            // px, getting past the test below also proves that both segments have length in u,
            // which HeightOnSegment needs.
            const float lo = (a0[0] > b0[0] ? a0[0] : b0[0]) + px;
            const float hi = (a1[0] < b1[0] ? a1[0] : b1[0]) - px;
            if (lo > hi)
                continue;
            const float dmin = HeightOnSegment(b0, b1, lo) - HeightOnSegment(a0, a1, lo);
            const float dmax = HeightOnSegment(b0, b1, hi) - HeightOnSegment(a0, a1, hi);
            // A sign change means the two borders cross somewhere in the range, so they meet even
            // if both ends are far apart in height.
            if (dmin * dmax < 0.0f || dmin * dmin <= limit || dmax * dmax <= limit)
                return true;
        }
    }
    return false;
}

// Nearest point of the polygons' detail meshes, for off-mesh end points.
class OffMeshNearestPolyQuery : public PolyQuery
{
public:
    // Keeps the pointer, not a copy, so the centre array must outlive the query object.
    explicit OffMeshNearestPolyQuery(const float* centre) : m_Centre(centre) {}
    void Process(const NavMeshTile* tile, const NavMeshPoly* const* polys, const NavMeshPolyRef* refs,
                 int count) override
    {
        for (int i = 0; i < count; ++i)
        {
            float closest[3];
            NavMesh::ClosestPointOnDetailMesh(tile, polys[i], m_Centre, closest);
            const float d = NavVecDistSqr(m_Centre, closest);
            // The best distance carries over between batches and tiles, so the result covers the
            // whole search. On a tie the polygon seen first stays.
            if (d < m_BestDistance)
            {
                m_BestDistance = d;
                m_Best = refs[i];
                NavVecCopy(m_Point, closest);
            }
        }
    }
    const float* m_Centre;
    float m_BestDistance = FLT_MAX;
    // Stays 0 when the search box held no polygon; the caller tests this before it reads m_Point.
    NavMeshPolyRef m_Best = 0;
    float m_Point[3] = {0, 0, 0};
};
} // namespace

// Builds the mesh in memory from the navigation allocator, so it has to be released through
// DestroyNavMesh and not with delete. Returns null when the allocation fails.
NavMesh* CreateNavMesh()
{
    void* memory = NavMeshAlloc(sizeof(NavMesh));
    if (!memory)
        return nullptr;
    return new (memory) NavMesh();
}

void DestroyNavMesh(NavMesh* mesh)
{
    if (!mesh)
        return;
    mesh->~NavMesh();
    NavMeshFree(mesh);
}

// The grid bounds start inverted (minimum above maximum), so the first tile sets all four and
// QueryPolygons can recognise a mesh that never had one. Free lists and the active list use -1 for
// empty.
NavMesh::NavMesh()
    : m_Params(), m_PosLookup(nullptr), m_Tiles(nullptr), m_TileCapacity(0), m_NextFreeTile(-1), m_TileCount(0),
      m_MinX(2147483647), m_MinY(2147483647), m_MaxX(-2147483647 - 1), m_MaxY(-2147483647 - 1), m_Links(nullptr),
      m_LinkCapacity(0), m_NextFreeLink(-1), m_OffMesh(nullptr), m_OffMeshCapacity(0), m_OffMeshFree(-1),
      m_OffMeshActive(-1), m_OffMeshChangeCounter(1)
{
}

NavMesh::~NavMesh()
{
    for (int i = 0; i < m_TileCapacity; ++i)
    {
        NavMeshTile& tile = m_Tiles[i];
        // A null header marks a free slot, which owns neither data nor a link table.
        if (!tile.header)
            continue;
        // Tile data added without this flag still belongs to the caller and is left alone.
        if (tile.flags & kTileFreeData)
            NavMeshFree(tile.data);
        NavMeshFree(tile.polyLinks);
    }
    NavMeshFree(m_PosLookup);
    NavMeshFree(m_OffMesh);
    NavMeshFree(m_Links);
    NavMeshFree(m_Tiles);
}

// Creates the table of hash buckets that tile lookup goes through. Until it exists AddTile fails
// and lookups find nothing.
NavMeshStatus NavMesh::Init(const NavMeshParams& params)
{
    m_Params = params;
    if (!m_PosLookup)
    {
        m_PosLookup = static_cast<int32_t*>(NavMeshAlloc(sizeof(int32_t) * kNavMeshLookupSize));
        if (!m_PosLookup)
            return kNavMeshFailure | kNavMeshOutOfMemory;
    }
    // Each bucket holds the slot index of its first tile, and -1 means empty. Index 0 is a real
    // slot, so zeroed memory would not do.
    for (int i = 0; i < kNavMeshLookupSize; ++i)
        m_PosLookup[i] = -1;
    return kNavMeshSuccess;
}

// Links ------------------------------------------------------------------

int NavMesh::AllocLink()
{
    // Takes a link from the free list, growing the array when the list is empty. Growth may move
    // m_Links, so callers hold an index and take a reference only after this returns. A result of
    // -1 means no link could be had.
    if (m_NextFreeLink < 0)
    {
        if (m_LinkCapacity >= kMaxLinkCapacity)
            return -1;
        const int32_t capacity = m_LinkCapacity == 0 ? 4 : m_LinkCapacity * 2;
        NavMeshLink* links = static_cast<NavMeshLink*>(NavMeshRealloc(m_Links, sizeof(NavMeshLink) * capacity));
        if (!links)
            return -1;
        for (int32_t i = m_LinkCapacity; i < capacity; ++i)
        {
            links[i] = NavMeshLink();
            // Chains the new entries into a free list. The first growth gives 0, 1, 2, 3, -1, and
            // the link handed out is 0.
            links[i].next = i + 1 < capacity ? i + 1 : -1;
        }
        m_NextFreeLink = m_LinkCapacity;
        m_Links = links;
        m_LinkCapacity = capacity;
    }
    const int index = m_NextFreeLink;
    m_NextFreeLink = m_Links[index].next;
    m_Links[index].next = -1;
    return index;
}

// Overwrites next to put the link on the free list, so code walking a link list must read next
// before freeing.
void NavMesh::FreeLink(int index)
{
    m_Links[index].ref = 0;
    m_Links[index].next = m_NextFreeLink;
    m_NextFreeLink = index;
}

// Finds the head of a polygon's or connection's link list so that callers can edit it in place.
// Null for a stale or zero reference, otherwise a pointer to an index that is -1 when the list is
// empty.
int* NavMesh::FirstLinkSlot(NavMeshPolyRef ref)
{
    if (!IsValidPolyRef(ref))
        return nullptr;
    if (DecodePolyIdType(ref) == kPolyTypeOffMeshConnection)
        return &m_OffMesh[DecodePolyIdPoly(ref)].firstLink;
    NavMeshTile& tile = m_Tiles[DecodePolyIdTile(ref)];
    return &tile.polyLinks[DecodePolyIdPoly(ref)];
}

// Removes the first link from owner to target and does nothing if there is none. It is the half of
// an unlink that edits the other side's list.
void NavMesh::RemoveLinkTo(NavMeshPolyRef owner, NavMeshPolyRef target)
{
    int* slot = FirstLinkSlot(owner);
    if (!slot)
        return;
    const bool ownerIsConnection = DecodePolyIdType(owner) == kPolyTypeOffMeshConnection;
    // Points at the index that leads to the current link, be it the list head or a previous link's
    // next, so removing the first entry needs no special case.
    for (int* at = slot; *at >= 0; at = &m_Links[*at].next)
    {
        const int index = *at;
        if (m_Links[index].ref != target)
            continue;
        // For a connection's link, edge is the end number, 0 or 1. Clearing that end's reference
        // marks it unattached, so a tile added later can attach it again.
        if (ownerIsConnection)
            m_OffMesh[DecodePolyIdPoly(owner)].Ref(m_Links[index].edge & 1) = 0;
        *at = m_Links[index].next;
        FreeLink(index);
        return;
    }
}

// Tiles ------------------------------------------------------------------

bool NavMesh::GrowTiles()
{
    // Doubles the slot array and makes the new slots the free list. Call it only when that list is
    // empty, since its head is overwritten. The move invalidates every NavMeshTile pointer taken
    // earlier.
    if (uint32_t(m_TileCapacity) >= kNavMeshMaxTileSlots)
        return false;
    const int32_t capacity = m_TileCapacity == 0 ? 4 : m_TileCapacity * 2;
    NavMeshTile* tiles = static_cast<NavMeshTile*>(NavMeshRealloc(m_Tiles, sizeof(NavMeshTile) * capacity));
    if (!tiles)
        return false;
    for (int32_t i = m_TileCapacity; i < capacity; ++i)
    {
        tiles[i] = NavMeshTile();
        // Salts start at 1 and change when a slot is reused, which is how an old reference to the
        // same index is told apart.
        tiles[i].salt = 1;
        tiles[i].next = i + 1 < capacity ? i + 1 : -1;
    }
    m_NextFreeTile = m_TileCapacity;
    m_Tiles = tiles;
    m_TileCapacity = capacity;
    return true;
}

NavMeshStatus NavMesh::AddTile(unsigned char* data, int dataSize, int flags, int surfaceID, NavMeshPolyRef* result)
{
    // Counts attempts as well as successes, since it comes before any check. When the call fails,
    // the data stays with the caller even if flags ask for it to be freed.
    ++m_TileChangeCounter;
    if (result)
        *result = 0;
    // The block is read in place as floats and structs, hence the demand for four-byte alignment
    // and for a size that covers the header before the header is read.
    if (!m_PosLookup || !data || dataSize < int(sizeof(NavMeshTileHeader)) ||
        (reinterpret_cast<uintptr_t>(data) & 3u) != 0)
        return kNavMeshFailure | kNavMeshInvalidParam;
    NavMeshTileHeader* header = reinterpret_cast<NavMeshTileHeader*>(data);
    if (header->magic != kNavMeshMagic)
        return kNavMeshFailure | kNavMeshWrongMagic;
    if (header->version != kNavMeshVersion)
        return kNavMeshFailure | kNavMeshWrongVersion;
    // Only one tile per surface may occupy a grid cell; replacing one means removing the old tile
    // first. Different surfaces may share a cell.
    if (GetTileAt(surfaceID, header->x, header->y))
        return kNavMeshFailure;
    const NavMeshStatus valid = ValidateNavMeshTile(data, dataSize);
    if (NavMeshStatusFailed(valid))
        return valid;

    NavMeshTileLayout layout;
    ComputeNavMeshTileLayout(*header, layout);
    // One head index per polygon. The extra entry keeps the size above zero for a tile without
    // polygons.
    int32_t* polyLinks = static_cast<int32_t*>(NavMeshAlloc(sizeof(int32_t) * (header->polyCount + 1)));
    if (!polyLinks)
        return kNavMeshFailure | kNavMeshOutOfMemory;
    // The last step that can fail the call. It comes before the slot and bucket are touched, so an
    // error leaves no half-added tile behind.
    if (m_NextFreeTile < 0 && !GrowTiles())
    {
        NavMeshFree(polyLinks);
        return kNavMeshFailure | kNavMeshOutOfMemory;
    }

    const int index = m_NextFreeTile;
    NavMeshTile& tile = m_Tiles[index];
    // The next field serves two lists: the free list while the slot is empty and the hash bucket's
    // chain once it is used. The free successor must be read before the bucket overwrites it.
    m_NextFreeTile = tile.next;
    const uint32_t bucket = ComputeNavMeshTileHash(header->x, header->y);
    tile.next = m_PosLookup[bucket];
    m_PosLookup[bucket] = index;

    tile.surfaceID = surfaceID;
    tile.header = header;
    tile.polyLinks = polyLinks;
    tile.verts = reinterpret_cast<float*>(data + layout.verts);
    tile.polys = reinterpret_cast<NavMeshPoly*>(data + layout.polys);
    tile.detailMeshes = reinterpret_cast<NavMeshDetailMesh*>(data + layout.detailMeshes);
    tile.detailVerts = reinterpret_cast<float*>(data + layout.detailVerts);
    tile.detailTris = reinterpret_cast<uint16_t*>(data + layout.detailTris);
    // Without a tree the pointer is null, and box queries test each polygon of the tile instead.
    tile.bvTree = header->bvNodeCount > 0 ? reinterpret_cast<NavMeshBVNode*>(data + layout.bvTree) : nullptr;
    tile.data = data;
    tile.dataSize = dataSize;
    tile.flags = flags;

    // Must run before any border linking: it sets each polygon's list head to -1, and the other
    // steps prepend to those lists.
    ConnectIntLinks(&tile);

    const NavMeshTile* neighbours[kMaxTilesPerCell];
    int count = GetTilesAt(header->x, header->y, neighbours, kMaxTilesPerCell);
    for (int i = 0; i < count; ++i)
    {
        if (neighbours[i] == &tile)
            continue;
        NavMeshTile* other = const_cast<NavMeshTile*>(neighbours[i]);
        // A link leads one way, so each pair of tiles is joined by two calls, one from each side.
        ConnectExtLinks(&tile, other, -1);
        ConnectExtLinks(other, &tile, -1);
    }
    for (int side = 0; side < 8; ++side)
    {
        // Side 0 looks at the cell at x + 1: the new tile's edges on side 0 are matched with that
        // tile's edges on side 4, and the second call does the reverse.
        count = GetTilesAt(StepCoordinate(header->x, kSideStepX[side]), StepCoordinate(header->y, kSideStepY[side]),
                           neighbours, kMaxTilesPerCell);
        for (int i = 0; i < count; ++i)
        {
            NavMeshTile* other = const_cast<NavMeshTile*>(neighbours[i]);
            ConnectExtLinks(&m_Tiles[index], other, side);
            ConnectExtLinks(other, &m_Tiles[index], OppositeSide(side));
        }
    }

    // The tile counts, and the grid bounds hold it, before off-mesh end
    // points look for polygons: the search is clamped to those bounds.
    ++m_TileCount;
    m_MinX = header->x < m_MinX ? header->x : m_MinX;
    m_MinY = header->y < m_MinY ? header->y : m_MinY;
    m_MaxX = header->x > m_MaxX ? header->x : m_MaxX;
    m_MaxY = header->y > m_MaxY ? header->y : m_MaxY;
    // Connections with an end that found no ground earlier get another try now that there are new
    // polygons.
    ConnectPendingOffMeshConnections();

    if (result)
        *result = GetTileRef(&m_Tiles[index]);
    return kNavMeshSuccess;
}

// Links polygons that share an edge within the tile and resets each list head on the way. If a
// link cannot be allocated, that neighbour is left out and the tile is still added.
void NavMesh::ConnectIntLinks(NavMeshTile* tile)
{
    const NavMeshPolyRef base = GetTileRef(tile);
    const int tileIndex = int(tile - m_Tiles);
    for (int i = 0; i < tile->header->polyCount; ++i)
    {
        m_Tiles[tileIndex].polyLinks[i] = -1;
        const NavMeshPoly& poly = m_Tiles[tileIndex].polys[i];
        // Links are prepended, so going from the last edge to the first leaves the list in rising
        // edge order.
        for (int j = poly.vertCount - 1; j >= 0; --j)
        {
            const uint16_t nei = poly.neis[j];
            // Neighbour values are one-based: 0 is an edge with nothing behind it, and 5 means
            // polygon 4 of this tile. The external bit marks a tile border, which ConnectExtLinks
            // handles.
            if (nei == 0 || (nei & kNavMeshExternalLink))
                continue;
            const int index = AllocLink();
            if (index < 0)
                continue;
            NavMeshLink& link = m_Links[index];
            link.ref = base | NavMeshPolyRef(nei - 1);
            link.edge = uint8_t(j);
            link.side = kNavMeshNullLinkSide;
            link.bmin = link.bmax = 0;
            link.next = m_Tiles[tileIndex].polyLinks[i];
            m_Tiles[tileIndex].polyLinks[i] = index;
        }
    }
}

// Adds links from tile's border edges to the polygons of target that they touch. It writes only
// tile's lists. With side -1 edges on every border are considered, otherwise just those on the
// given one.
void NavMesh::ConnectExtLinks(NavMeshTile* tile, const NavMeshTile* target, int side)
{
    if (!tile || !target || tile->surfaceID != target->surfaceID || tile->header->polyCount == 0)
        return;
    for (int i = 0; i < tile->header->polyCount; ++i)
    {
        const NavMeshPoly& poly = tile->polys[i];
        for (int j = 0; j < poly.vertCount; ++j)
        {
            const uint16_t nei = poly.neis[j];
            if (!(nei & kNavMeshExternalLink))
                continue;
            // The low byte of an external neighbour value is the side of the tile that the edge
            // lies on.
            const int d = nei & 0xFF;
            if (side != -1 && d != side)
                continue;
            float polyline[kMaxEdgePolylinePoints * 3];
            const int count = GetEdgeDetailPolyline(tile, &poly, j, polyline, kMaxEdgePolylinePoints);
            NavMeshPolyRef refs[kMaxConnectingPolys];
            float ranges[kMaxConnectingPolys * 2];
            const int found =
                FindConnectingPolys(polyline, count, target, OppositeSide(d), refs, ranges, kMaxConnectingPolys);
            const float* va = &tile->verts[poly.verts[j] * 3];
            const float* vb = &tile->verts[poly.verts[(j + 1) % poly.vertCount] * 3];
            for (int k = 0; k < found; ++k)
            {
                const int index = AllocLink();
                if (index < 0)
                    continue;
                NavMeshLink& link = m_Links[index];
                link.ref = refs[k];
                link.edge = uint8_t(j);
                link.side = uint8_t(d);
                link.bmin = 0;
                link.bmax = 255;
                // Several polygons can share one long border edge, so the link keeps the part that
                // is open as fractions of the edge in steps of 1/255. On an edge from z 0 to 10,
                // an overlap of 2.5 to 5 stores 63 and 127. Diagonal sides keep the full range.
                if (d == 0 || d == 4 || d == 2 || d == 6)
                {
                    const int axis = (d == 0 || d == 4) ? 2 : 0;
                    float tmin = (ranges[k * 2] - va[axis]) / (vb[axis] - va[axis]);
                    float tmax = (ranges[k * 2 + 1] - va[axis]) / (vb[axis] - va[axis]);
                    // The overlap is in rising world coordinates, but the edge may run the other
                    // way, which turns the fractions round.
                    if (tmin > tmax)
                        std::swap(tmin, tmax);
                    link.bmin = uint8_t(ClampUnit(tmin) * 255.0f);
                    link.bmax = uint8_t(ClampUnit(tmax) * 255.0f);
                }
                link.next = tile->polyLinks[i];
                tile->polyLinks[i] = index;
            }
        }
    }
}

// Builds an edge's true height profile: its two end points plus the detail vertices lying on it,
// in order from start to end. Writes at least two and at most maxPoints points, so maxPoints must
// be 2 or more.
int NavMesh::GetEdgeDetailPolyline(const NavMeshTile* tile, const NavMeshPoly* poly, int edge, float* points,
                                   int maxPoints)
{
    const float* va = &tile->verts[poly->verts[edge] * 3];
    const float* vb = &tile->verts[poly->verts[(edge + 1) % poly->vertCount] * 3];
    float ts[kMaxEdgeCandidatePoints];
    float pos[kMaxEdgeCandidatePoints * 3];
    int count = 2;
    ts[0] = 0.0f;
    NavVecCopy(&pos[0], va);
    ts[1] = 1.0f;
    NavVecCopy(&pos[3], vb);
    const float length = std::sqrt(NavVecDist2DSqr(va, vb));
    const NavMeshDetailMesh& dm = tile->detailMeshes[poly - tile->polys];
    for (int k = 0; k < dm.vertCount; ++k)
    {
        const float* v = &tile->detailVerts[(dm.vertBase + k) * 3];
        float unused;
        // Distance is measured in plan, ignoring height, because detail vertices may lie above or
        // below the straight edge. The limit is a squared distance, so 0.01 units.
        if (!(DistancePointSegmentSqr2D(v, va, vb, unused) < 1e-4f))
            continue;
        // Position along the edge as a fraction: a vertex 2.5 units along a 10 unit edge gets
        // 0.25. Those almost at 0 or 1 are dropped as repeats of the end points, and so is
        // everything on an edge without length.
        const float t = length > 0.0f ? std::sqrt(NavVecDist2DSqr(va, v)) / length : 0.0f;
        if (!(t >= 1e-4f && t <= 0.9999f) || count >= kMaxEdgeCandidatePoints)
            continue;
        int at = 0;
        // Insertion sort by fraction, since detail vertices come in no particular order.
        while (at < count && ts[at] < t)
            ++at;
        for (int m = count; m > at; --m)
        {
            ts[m] = ts[m - 1];
            NavVecCopy(&pos[m * 3], &pos[(m - 1) * 3]);
        }
        ts[at] = t;
        NavVecCopy(&pos[at * 3], v);
        ++count;
    }
    // While there are too many points, drops the inner one nearest the line between its
    // neighbours, which changes the profile least. The distances are worked out anew each round
    // because a removal changes the neighbours. The end points are not candidates.
    while (count > maxPoints)
    {
        int best = 1;
        float bestDistance = FLT_MAX;
        for (int m = 1; m + 1 < count; ++m)
        {
            float unused;
            const float d = DistancePointSegmentSqr(&pos[m * 3], &pos[(m - 1) * 3], &pos[(m + 1) * 3], unused);
            if (d < bestDistance)
            {
                bestDistance = d;
                best = m;
            }
        }
        for (int m = best; m + 1 < count; ++m)
        {
            ts[m] = ts[m + 1];
            NavVecCopy(&pos[m * 3], &pos[(m + 1) * 3]);
        }
        --count;
    }
    std::memcpy(points, pos, sizeof(float) * 3 * count);
    return count;
}

// Lists the polygons of tile whose edges on the given side meet the polyline. The side is as seen
// from that tile, so callers pass the opposite of their own. The ranges are world coordinates
// along the border.
int NavMesh::FindConnectingPolys(const float* polyline, int count, const NavMeshTile* tile, int side,
                                 NavMeshPolyRef* refs, float* ranges, int maxPolys) const
{
    if (!tile || count < 2)
        return 0;
    int axis;
    if (side == 0 || side == 4)
        axis = 0;
    else if (side == 2 || side == 6)
        axis = 2;
    else
        return 0; // Diagonal borders project to nothing and never overlap.
    float projected[kMaxEdgePolylinePoints * 2];
    ProjectEdgePolyline(polyline, count, side, projected);
    // A border has one fixed coordinate, so its first point is enough to place it. Edges more than
    // 0.01 apart across the border are not treated as touching.
    const float apos = polyline[axis];
    const NavMeshPolyRef base = GetTileRef(tile);
    const uint16_t wanted = uint16_t(kNavMeshExternalLink | side);
    int found = 0;
    for (int i = 0; i < tile->header->polyCount; ++i)
    {
        const NavMeshPoly* poly = &tile->polys[i];
        for (int j = 0; j < poly->vertCount; ++j)
        {
            if (poly->neis[j] != wanted)
                continue;
            const float bpos = tile->verts[poly->verts[j] * 3 + axis];
            if (std::fabs(apos - bpos) > 0.01f)
                continue;
            float other[kMaxEdgePolylinePoints * 3];
            const int otherCount = GetEdgeDetailPolyline(tile, poly, j, other, kMaxEdgePolylinePoints);
            float otherProjected[kMaxEdgePolylinePoints * 2];
            ProjectEdgePolyline(other, otherCount, side, otherProjected);
            if (!EdgePolylinesOverlap(projected, count, otherProjected, otherCount, 0.01f, m_Params.cellSize * 0.5f))
                continue;
            if (found < maxPolys)
            {
                refs[found] = base | NavMeshPolyRef(i);
                // Both projections rise, so the common stretch runs from the larger start to the
                // smaller end: 0 to 4 against 3 to 8 gives 3 to 4.
                const float first = projected[0] > otherProjected[0] ? projected[0] : otherProjected[0];
                const float lastA = projected[(count - 1) * 2];
                const float lastB = otherProjected[(otherCount - 1) * 2];
                ranges[found * 2] = first;
                ranges[found * 2 + 1] = lastA < lastB ? lastA : lastB;
                ++found;
            }
            // One matching edge is enough, so a polygon is listed at most once per call.
            break;
        }
    }
    return found;
}

// Frees each link that leaves the tile's polygons together with the link coming back. The tile's
// salt and header must still be in place, because RemoveLinkTo ignores references that are no
// longer valid.
void NavMesh::UnconnectLinks(NavMeshTile* tile)
{
    const NavMeshPolyRef base = GetTileRef(tile);
    const int tileIndex = int(tile - m_Tiles);
    for (int i = 0; i < tile->header->polyCount; ++i)
    {
        const NavMeshPolyRef self = base | NavMeshPolyRef(i);
        int index = m_Tiles[tileIndex].polyLinks[i];
        while (index >= 0)
        {
            // FreeLink reuses next for the free list, so it is saved first.
            const int next = m_Links[index].next;
            // The list being walked is never the one edited.
            if (m_Links[index].ref != self)
                RemoveLinkTo(m_Links[index].ref, self);
            FreeLink(index);
            index = next;
        }
        m_Tiles[tileIndex].polyLinks[i] = -1;
    }
}

// Takes a tile out and makes references to it stale. The grid bounds are not shrunk, so later
// queries may look up some empty cells but miss nothing.
NavMeshStatus NavMesh::RemoveTile(NavMeshPolyRef ref, unsigned char** data, int* dataSize)
{
    ++m_TileChangeCounter;
    if (ref == 0)
        return kNavMeshFailure | kNavMeshInvalidParam;
    const uint32_t index = DecodePolyIdTile(ref);
    // The salt comparison rejects a reference to a tile that has since been removed, even if its
    // slot is in use again.
    if (index >= uint32_t(m_TileCapacity) || m_Tiles[index].salt != DecodePolyIdSalt(ref) || !m_Tiles[index].header)
        return kNavMeshFailure | kNavMeshInvalidParam;
    NavMeshTile& tile = m_Tiles[index];

    // The hash comes from the header, which lies inside the tile data, so this has to happen
    // before the data is freed.
    const uint32_t bucket = ComputeNavMeshTileHash(tile.header->x, tile.header->y);
    for (int32_t* at = &m_PosLookup[bucket]; *at >= 0; at = &m_Tiles[*at].next)
    {
        if (*at == int32_t(index))
        {
            *at = tile.next;
            break;
        }
    }

    // Both unlink steps rely on references built from the current salt, so they come before the
    // salt changes. The second is needed for one-way connections: their end 1 has no link from the
    // polygon, so the first step cannot find it.
    UnconnectLinks(&tile);
    UnconnectOffMeshConnectionsFromTile(GetTileRef(&tile));

    // The flag decides ownership. With it the data is freed and the outputs are cleared; without
    // it the block goes back to the caller, who must free it.
    if (tile.flags & kTileFreeData)
    {
        NavMeshFree(tile.data);
        if (data)
            *data = nullptr;
        if (dataSize)
            *dataSize = 0;
    }
    else
    {
        if (data)
            *data = tile.data;
        if (dataSize)
            *dataSize = tile.dataSize;
    }
    NavMeshFree(tile.polyLinks);
    // Kept across the reset below, which would otherwise wipe it and let old references match the
    // slot's next tile.
    const uint32_t salt = NextNavMeshSalt(tile.salt);
    tile = NavMeshTile();
    tile.salt = salt;
    tile.next = m_NextFreeTile;
    m_NextFreeTile = int32_t(index);
    --m_TileCount;
    return kNavMeshSuccess;
}

const NavMeshTile* NavMesh::GetTileAt(int surfaceID, int x, int y) const
{
    if (!m_PosLookup)
        return nullptr;
    // Different cells can share a hash bucket, so the coordinates are compared as well as the
    // surface.
    for (int32_t i = m_PosLookup[ComputeNavMeshTileHash(x, y)]; i >= 0; i = m_Tiles[i].next)
    {
        const NavMeshTile& tile = m_Tiles[i];
        if (tile.header && tile.header->x == x && tile.header->y == y && tile.surfaceID == surfaceID)
            return &tile;
    }
    return nullptr;
}

// Collects the tiles of all surfaces in one cell, up to maxTiles; the returned pointers go stale
// when the slot array grows.
int NavMesh::GetTilesAt(int x, int y, const NavMeshTile** tiles, int maxTiles) const
{
    if (!m_PosLookup)
        return 0;
    int count = 0;
    for (int32_t i = m_PosLookup[ComputeNavMeshTileHash(x, y)]; i >= 0 && count < maxTiles; i = m_Tiles[i].next)
    {
        const NavMeshTile& tile = m_Tiles[i];
        if (tile.header && tile.header->x == x && tile.header->y == y)
            tiles[count++] = &tile;
    }
    return count;
}

NavMeshPolyRef NavMesh::GetTileRefAt(int surfaceID, int x, int y) const
{
    return GetTileRef(GetTileAt(surfaceID, x, y));
}

// Looks at the slot and salt and ignores the polygon part, so a reference to any ground polygon of
// the tile works too.
const NavMeshTile* NavMesh::GetTileByRef(NavMeshPolyRef ref) const
{
    if (!ref)
        return nullptr;
    const uint32_t index = DecodePolyIdTile(ref);
    if (index >= uint32_t(m_TileCapacity) || m_Tiles[index].salt != DecodePolyIdSalt(ref) || !m_Tiles[index].header)
        return nullptr;
    return &m_Tiles[index];
}

// The polygon part is 0, so callers can OR in a polygon index. The slot comes from pointer
// subtraction, so tile must be an element of m_Tiles and not a copy.
NavMeshPolyRef NavMesh::GetTileRef(const NavMeshTile* tile) const
{
    if (!tile)
        return 0;
    return EncodePolyRef(tile->salt, uint32_t(tile - m_Tiles), 0);
}

// Checks slot, salt and polygon index, and leaves the outputs untouched on failure. It does not
// look at the type, so GetCost and GetPolyGeometry sort out connections before calling it.
NavMeshStatus NavMesh::GetTileAndPolyByRef(NavMeshPolyRef ref, const NavMeshTile** tile, const NavMeshPoly** poly) const
{
    if (!ref)
        return kNavMeshFailure;
    const uint32_t index = DecodePolyIdTile(ref);
    if (index >= uint32_t(m_TileCapacity))
        return kNavMeshFailure | kNavMeshInvalidParam;
    const NavMeshTile& t = m_Tiles[index];
    if (t.salt != DecodePolyIdSalt(ref) || !t.header || DecodePolyIdPoly(ref) >= uint32_t(t.header->polyCount))
        return kNavMeshFailure | kNavMeshInvalidParam;
    *tile = &t;
    *poly = &t.polys[DecodePolyIdPoly(ref)];
    return kNavMeshSuccess;
}

// Skips the salt and range checks, so the reference must already be known to be valid. A
// connection has no tile, and both outputs become null.
void NavMesh::GetTileAndPolyByRefUnsafe(NavMeshPolyRef ref, const NavMeshTile** tile, const NavMeshPoly** poly) const
{
    if (DecodePolyIdType(ref) == kPolyTypeOffMeshConnection)
    {
        *tile = nullptr;
        *poly = nullptr;
        return;
    }
    const NavMeshTile& t = m_Tiles[DecodePolyIdTile(ref)];
    *tile = &t;
    *poly = &t.polys[DecodePolyIdPoly(ref)];
}

bool NavMesh::IsValidPolyRef(NavMeshPolyRef ref) const
{
    if (!ref)
        return false;
    // A connection reference carries its table slot where a ground reference carries the polygon
    // index, so it is checked against the connection table instead of the tiles.
    if (DecodePolyIdType(ref) == kPolyTypeOffMeshConnection)
    {
        const uint32_t slot = DecodePolyIdPoly(ref);
        return slot < uint32_t(m_OffMeshCapacity) && m_OffMesh[slot].salt == DecodePolyIdSalt(ref);
    }
    if (DecodePolyIdType(ref) != kPolyTypeGround)
        return false;
    const uint32_t index = DecodePolyIdTile(ref);
    if (index >= uint32_t(m_TileCapacity))
        return false;
    const NavMeshTile& t = m_Tiles[index];
    return t.salt == DecodePolyIdSalt(ref) && t.header && DecodePolyIdPoly(ref) < uint32_t(t.header->polyCount);
}

const NavMeshLink* NavMesh::GetFirstLink(NavMeshPolyRef ref) const
{
    // The cast only lets this share the lookup with the editing code; nothing is changed. A stale
    // reference and a polygon without links both give null.
    const int* slot = const_cast<NavMesh*>(this)->FirstLinkSlot(ref);
    if (!slot || *slot < 0)
        return nullptr;
    return &m_Links[*slot];
}

// A reference that is no longer valid reports flags 0 and area 0. Either output may be null.
void NavMesh::GetPolyFlagsAndArea(NavMeshPolyRef ref, uint32_t* flags, uint8_t* area) const
{
    uint32_t f = 0;
    uint8_t a = 0;
    if (IsValidPolyRef(ref))
    {
        if (DecodePolyIdType(ref) == kPolyTypeOffMeshConnection)
        {
            const OffMeshConnection& c = m_OffMesh[DecodePolyIdPoly(ref)];
            f = c.flags;
            a = c.area;
        }
        else
        {
            const NavMeshPoly& p = m_Tiles[DecodePolyIdTile(ref)].polys[DecodePolyIdPoly(ref)];
            f = p.flags;
            a = p.area;
        }
    }
    if (flags)
        *flags = f;
    if (area)
        *area = a;
}

uint32_t NavMesh::GetPolyFlags(NavMeshPolyRef ref) const
{
    uint32_t flags;
    GetPolyFlagsAndArea(ref, &flags, nullptr);
    return flags;
}

uint8_t NavMesh::GetPolyArea(NavMeshPolyRef ref) const
{
    uint8_t area;
    GetPolyFlagsAndArea(ref, nullptr, &area);
    return area;
}

float NavMesh::GetCost(const float* areaCosts, NavMeshPolyRef ref) const
{
    if (DecodePolyIdType(ref) == kPolyTypeOffMeshConnection)
    {
        const OffMeshConnection* c = GetOffMeshConnection(ref);
        if (!c)
            return 0.0f;
        // An override of -1 means none is set. Any other value, 0 included, replaces the area's
        // cost.
        return c->costOverride != -1.0f ? c->costOverride : areaCosts[c->area];
    }
    const NavMeshTile* tile;
    const NavMeshPoly* poly;
    if (NavMeshStatusFailed(GetTileAndPolyByRef(ref, &tile, &poly)))
        return 0.0f;
    return areaCosts[poly->area];
}

// Returns the vertex count, or 0 for a connection or a stale reference. The caller provides room
// for three floats per vertex and for neighboursPerEdge references per edge.
int NavMesh::GetPolyGeometry(NavMeshPolyRef ref, float* verts, NavMeshPolyRef* neighbours, int neighboursPerEdge) const
{
    if (DecodePolyIdType(ref) != kPolyTypeGround)
        return 0;
    const NavMeshTile* tile;
    const NavMeshPoly* poly;
    if (NavMeshStatusFailed(GetTileAndPolyByRef(ref, &tile, &poly)))
        return 0;
    const int n = poly->vertCount;
    if (verts)
        for (int i = 0; i < n; ++i)
            NavVecCopy(&verts[i * 3], &tile->verts[poly->verts[i] * 3]);
    if (neighbours)
    {
        for (int i = 0; i < n * neighboursPerEdge; ++i)
            neighbours[i] = 0;
        for (const NavMeshLink* link = GetFirstLink(ref); link; link = GetNextLink(link))
        {
            // Connection links are skipped because their edge field holds an end number, not an
            // edge of this polygon.
            if (DecodePolyIdType(link->ref) != kPolyTypeGround || link->edge >= n)
                continue;
            // Each edge has a fixed row: with 4 per edge, edge 2 fills entries 8 to 11. Unused
            // entries stay 0, and neighbours beyond the row's size are dropped.
            NavMeshPolyRef* row = &neighbours[link->edge * neighboursPerEdge];
            for (int k = 0; k < neighboursPerEdge; ++k)
            {
                if (row[k] == 0)
                {
                    row[k] = link->ref;
                    break;
                }
            }
        }
    }
    return n;
}

// Polygon queries --------------------------------------------------------

namespace
{
int CellOf(float v, float tileSize)
{
    // Clamped to 2^24 either way so that the conversion to int cannot overflow.
    float q = v / tileSize;
    // Also catches NaN: it compares false everywhere and ends at the low clamp.
    if (!(q > -16777216.0f))
        q = -16777216.0f;
    if (q > 16777216.0f)
        q = 16777216.0f;
    // Floor, not truncation, so that cells below zero come out right: -5 with a tile size of 10 is
    // cell -1, not 0.
    return int(std::floor(q));
}
} // namespace

// Passes the polygons whose bounds touch the box around centre to the query. Process may run
// several times per tile and does not run for tiles without a hit. The grid's y is the world's z.
NavMeshStatus NavMesh::QueryPolygons(const float* centre, const float* extents, PolyQuery* query) const
{
    const float qmin[3] = {centre[0] - extents[0], centre[1] - extents[1], centre[2] - extents[2]};
    const float qmax[3] = {centre[0] + extents[0], centre[1] + extents[1], centre[2] + extents[2]};
    // True only if no tile was ever added, as the bounds are still inverted.
    if (m_TileCount == 0 && m_MinX > m_MaxX)
        return kNavMeshSuccess;
    int minX = CellOf(qmin[0], m_Params.tileSize), maxX = CellOf(qmax[0], m_Params.tileSize);
    int minY = CellOf(qmin[2], m_Params.tileSize), maxY = CellOf(qmax[2], m_Params.tileSize);
    // Limits the walk to cells that have held tiles, so a huge box does not scan empty space.
    minX = minX < m_MinX ? m_MinX : minX;
    minY = minY < m_MinY ? m_MinY : minY;
    maxX = maxX > m_MaxX ? m_MaxX : maxX;
    maxY = maxY > m_MaxY ? m_MaxY : maxY;
    const NavMeshTile* tiles[kMaxTilesPerCell];
    // The 64-bit counters let the loop end even when a bound is the largest int, where an int
    // counter would overflow.
    for (int64_t y = minY; y <= maxY; ++y)
        for (int64_t x = minX; x <= maxX; ++x)
        {
            const int count = GetTilesAt(int(x), int(y), tiles, kMaxTilesPerCell);
            for (int i = 0; i < count; ++i)
                QueryPolygonsInTile(tiles[i], qmin, qmax, query);
        }
    return kNavMeshSuccess;
}

void NavMesh::QueryPolygonsInTile(const NavMeshTile* tile, const float* qmin, const float* qmax, PolyQuery* query) const
{
    const NavMeshPoly* polys[kPolyQueryBatch];
    NavMeshPolyRef refs[kPolyQueryBatch];
    int n = 0;
    const NavMeshPolyRef base = GetTileRef(tile);
    auto yield = [&](int index)
    {
        // Flushes a full batch just before it is needed again, and the last part goes out at the
        // end: 70 hits arrive as 32, 32 and 6.
        if (n == kPolyQueryBatch)
        {
            query->Process(tile, polys, refs, n);
            n = 0;
        }
        polys[n] = &tile->polys[index];
        refs[n] = base | NavMeshPolyRef(index);
        ++n;
    };
    if (tile->bvTree)
    {
        uint16_t bmin[3], bmax[3];
        // The box is converted to the tree's integer units so that nodes compare without floats.
        QuantizeNavMeshBox(*tile->header, qmin, qmax, bmin, bmax);
        const int64_t end = tile->header->bvNodeCount;
        int64_t i = 0;
        while (i < end)
        {
            const NavMeshBVNode& node = tile->bvTree[i];
            const bool overlap = bmin[0] <= node.bmax[0] && bmax[0] >= node.bmin[0] && bmin[1] <= node.bmax[1] &&
                                 bmax[1] >= node.bmin[1] && bmin[2] <= node.bmax[2] && bmax[2] >= node.bmin[2];
            const bool leaf = node.i >= 0;
            if (leaf && overlap)
                yield(node.i);
            // Nodes are stored depth first. A leaf holds a polygon index of 0 or more; an inner
            // node holds the negated size of its subtree. Missing a node at 3 with value -7 jumps
            // to 10, past all its children.
            if (overlap || leaf)
                ++i;
            else
                i += -int64_t(node.i);
        }
    }
    else
    {
        for (int p = 0; p < tile->header->polyCount; ++p)
        {
            const NavMeshPoly& poly = tile->polys[p];
            // Here the bounds come from the polygon's own vertices; detail vertices that rise
            // above or dip below them are not counted.
            float pmin[3], pmax[3];
            NavVecCopy(pmin, &tile->verts[poly.verts[0] * 3]);
            NavVecCopy(pmax, pmin);
            for (int j = 1; j < poly.vertCount; ++j)
            {
                const float* v = &tile->verts[poly.verts[j] * 3];
                for (int k = 0; k < 3; ++k)
                {
                    pmin[k] = v[k] < pmin[k] ? v[k] : pmin[k];
                    pmax[k] = v[k] > pmax[k] ? v[k] : pmax[k];
                }
            }
            if (qmin[0] <= pmax[0] && qmax[0] >= pmin[0] && qmin[1] <= pmax[1] && qmax[1] >= pmin[1] &&
                qmin[2] <= pmax[2] && qmax[2] >= pmin[2])
                yield(p);
        }
    }
    if (n > 0)
        query->Process(tile, polys, refs, n);
}

const float* NavMesh::GetDetailVertex(const NavMeshTile* tile, const NavMeshPoly* poly, const NavMeshDetailMesh* dm,
                                      uint16_t index)
{
    // Indices below the polygon's vertex count mean its own corners, and the rest count on into
    // the detail vertices. With 4 corners and a vertBase of 10, index 6 is detail vertex 12.
    if (index < poly->vertCount)
        return &tile->verts[poly->verts[index] * 3];
    return &tile->detailVerts[(dm->vertBase + (index - poly->vertCount)) * 3];
}

// Tries each detail triangle and keeps the nearest point. poly must point into tile->polys, since
// its index is found by subtraction. Without triangles the result is pos itself.
void NavMesh::ClosestPointOnDetailMesh(const NavMeshTile* tile, const NavMeshPoly* poly, const float* pos,
                                       float* closest)
{
    const NavMeshDetailMesh* dm = &tile->detailMeshes[poly - tile->polys];
    float best = FLT_MAX;
    NavVecCopy(closest, pos);
    for (int t = 0; t < dm->triCount; ++t)
    {
        // Triangles take four values each; the first three are the corners.
        const uint16_t* tri = &tile->detailTris[(dm->triBase + t) * 4];
        float p[3];
        ClosestPointOnTriangle(p, pos, GetDetailVertex(tile, poly, dm, tri[0]), GetDetailVertex(tile, poly, dm, tri[1]),
                               GetDetailVertex(tile, poly, dm, tri[2]));
        const float d = NavVecDistSqr(pos, p);
        if (d < best)
        {
            best = d;
            NavVecCopy(closest, p);
        }
    }
}

// Off-mesh connections ---------------------------------------------------

void NavMesh::BumpOffMeshChangeCounter()
{
    // Wraps from the largest value to 1, so the counter never becomes 0.
    m_OffMeshChangeCounter = m_OffMeshChangeCounter == 0xFFFFFFFFu ? 1u : m_OffMeshChangeCounter + 1u;
}

// Null for a ground reference, or if the slot is out of range or its salt has moved on. The
// pointer lasts until AddOffMeshConnection grows the table.
OffMeshConnection* NavMesh::GetOffMeshConnectionMutable(NavMeshPolyRef ref)
{
    if (DecodePolyIdType(ref) != kPolyTypeOffMeshConnection)
        return nullptr;
    const uint32_t slot = DecodePolyIdPoly(ref);
    if (slot >= uint32_t(m_OffMeshCapacity) || m_OffMesh[slot].salt != DecodePolyIdSalt(ref))
        return nullptr;
    return &m_OffMesh[slot];
}

const OffMeshConnection* NavMesh::GetOffMeshConnection(NavMeshPolyRef ref) const
{
    return const_cast<NavMesh*>(this)->GetOffMeshConnectionMutable(ref);
}

// Returns the new connection's reference, or 0 if it could not be stored. A connection whose ends
// found no ground is still created and waits for tiles to be added.
NavMeshPolyRef NavMesh::AddOffMeshConnection(const OffMeshConnectionParams& params)
{
    // Areas index the filters' 32 costs.
    if (m_TileCount == 0 || params.area >= 32)
        return 0;
    if (m_OffMeshFree < 0)
    {
        if (m_OffMeshCapacity >= kMaxOffMeshCapacity)
            return 0;
        const int32_t capacity = m_OffMeshCapacity == 0 ? 4 : m_OffMeshCapacity * 2;
        OffMeshConnection* table =
            static_cast<OffMeshConnection*>(NavMeshRealloc(m_OffMesh, sizeof(OffMeshConnection) * capacity));
        if (!table)
            return 0;
        for (int32_t i = m_OffMeshCapacity; i < capacity; ++i)
        {
            table[i] = OffMeshConnection();
            table[i].salt = 1;
            table[i].firstLink = -1;
            table[i].next = i + 1 < capacity ? i + 1 : -1;
        }
        m_OffMeshFree = m_OffMeshCapacity;
        m_OffMesh = table;
        m_OffMeshCapacity = capacity;
    }
    const int slot = m_OffMeshFree;
    OffMeshConnection& c = m_OffMesh[slot];
    m_OffMeshFree = c.next;
    // The reset must not lose the slot's salt, or references to an earlier connection in this slot
    // would become valid again.
    const uint32_t salt = c.salt;
    c = OffMeshConnection();
    c.salt = salt;
    // As with tiles, next serves two lists: free slots and active connections.
    c.next = m_OffMeshActive;
    m_OffMeshActive = slot;
    NavVecCopy(c.pos0, params.pos0);
    NavVecCopy(c.pos1, params.pos1);
    c.radius = params.radius;
    c.costOverride = params.costOverride;
    c.direction = params.direction;
    c.flags = params.flags;
    c.area = params.area;
    c.linkType = params.linkType;
    c.userId = params.userId;
    c.firstLink = -1;
    c.ref0 = c.ref1 = 0;
    // Needs the positions, direction and zeroed references from above, since it works only on ends
    // whose reference is 0.
    ConnectOffMeshConnection(slot);
    BumpOffMeshChangeCounter();
    return EncodeOffMeshRef(salt, uint32_t(slot));
}

// Attaches each free end to the nearest polygon within the mesh's walkable radius and climb; the
// connection's own radius plays no part. Ends already attached are skipped, so it can be called
// again at any time.
void NavMesh::ConnectOffMeshConnection(int slot)
{
    const NavMeshPolyRef self = EncodeOffMeshRef(m_OffMesh[slot].salt, uint32_t(slot));
    const float r = m_Params.walkableRadius;
    const float climb = m_Params.walkableClimb;
    for (int i = 0; i < 2; ++i)
    {
        if (m_OffMesh[slot].Ref(i) != 0)
            continue;
        float pos[3];
        NavVecCopy(pos, m_OffMesh[slot].Pos(i));
        const float extents[3] = {r, climb, r};
        OffMeshNearestPolyQuery query(pos);
        QueryPolygons(pos, extents, &query);
        if (query.m_Best == 0)
            continue;
        const float dx = query.m_Point[0] - pos[0], dz = query.m_Point[2] - pos[2];
        // The search box reaches past the circle at its corners. With a radius of 0.5, an offset
        // of 0.4 on both axes gives 0.32 against 0.25 and is refused.
        if (dx * dx + dz * dz > r * r || std::fabs(query.m_Point[1] - pos[1]) > climb)
            continue;
        if (!IsValidPolyRef(query.m_Best))
            continue;
        OffMeshConnection& c = m_OffMesh[slot];
        NavVecCopy(i == 0 ? c.snapped0 : c.snapped1, query.m_Point);
        c.Ref(i) = query.m_Best;

        // Leads from the connection to the polygon and is made for both ends. The end number goes
        // into edge, which is how removal and GetOffMeshConnectionEndPoints tell the ends apart.
        int index = AllocLink();
        if (index >= 0)
        {
            NavMeshLink& link = m_Links[index];
            link.ref = query.m_Best;
            link.edge = uint8_t(i);
            link.side = kNavMeshNullLinkSide;
            link.bmin = link.bmax = 0;
            link.next = m_OffMesh[slot].firstLink;
            m_OffMesh[slot].firstLink = index;
        }
        // The link from the polygon into the connection is what lets a path enter here. End 0
        // always gets one, end 1 only if the connection works both ways.
        if (i == 0 || (m_OffMesh[slot].direction & kOffMeshBidirectional))
        {
            index = AllocLink();
            if (index >= 0)
            {
                // Cannot be null here, as the reference passed IsValidPolyRef above.
                int* first = FirstLinkSlot(query.m_Best);
                NavMeshLink& link = m_Links[index];
                link.ref = self;
                link.edge = uint8_t(i);
                link.side = kNavMeshNullLinkSide;
                link.bmin = link.bmax = 0;
                link.next = *first;
                *first = index;
            }
        }
    }
}

void NavMesh::ConnectPendingOffMeshConnections()
{
    // Connecting changes references and links but not the active list, so walking it meanwhile
    // works.
    for (int slot = m_OffMeshActive; slot >= 0; slot = m_OffMesh[slot].next)
        if (m_OffMesh[slot].ref0 == 0 || m_OffMesh[slot].ref1 == 0)
            ConnectOffMeshConnection(slot);
}

void NavMesh::UnconnectOffMeshConnection(int slot)
{
    const NavMeshPolyRef self = EncodeOffMeshRef(m_OffMesh[slot].salt, uint32_t(slot));
    int index = m_OffMesh[slot].firstLink;
    while (index >= 0)
    {
        const int next = m_Links[index].next;
        // At end 1 of a one-way connection the polygon has no link back, and this call does
        // nothing.
        RemoveLinkTo(m_Links[index].ref, self);
        m_OffMesh[slot].Ref(m_Links[index].edge & 1) = 0;
        FreeLink(index);
        index = next;
    }
    m_OffMesh[slot].firstLink = -1;
}

// Detaches the ends that rest on the given tile and keeps the connections alive, so that they
// attach again when ground returns.
void NavMesh::UnconnectOffMeshConnectionsFromTile(NavMeshPolyRef tileRef)
{
    const uint32_t tileIndex = DecodePolyIdTile(tileRef);
    const uint32_t salt = DecodePolyIdSalt(tileRef);
    for (int slot = m_OffMeshActive; slot >= 0; slot = m_OffMesh[slot].next)
    {
        const NavMeshPolyRef self = EncodeOffMeshRef(m_OffMesh[slot].salt, uint32_t(slot));
        for (int i = 0; i < 2; ++i)
        {
            const NavMeshPolyRef polyRef = m_OffMesh[slot].Ref(i);
            // Slot and salt must both match, so an end on another tile is left as it is.
            if (polyRef == 0 || DecodePolyIdTile(polyRef) != tileIndex || DecodePolyIdSalt(polyRef) != salt)
                continue;
            for (int* at = &m_OffMesh[slot].firstLink; *at >= 0;)
            {
                const int index = *at;
                // Selects by end number rather than by polygon, because both ends may rest on the
                // same one.
                if (m_Links[index].edge == i)
                {
                    *at = m_Links[index].next;
                    FreeLink(index);
                }
                else
                    at = &m_Links[index].next;
            }
            m_OffMesh[slot].Ref(i) = 0;
            RemoveLinkTo(polyRef, self);
        }
    }
}

NavMeshStatus NavMesh::RemoveOffMeshConnection(NavMeshPolyRef ref)
{
    if (!GetOffMeshConnectionMutable(ref))
        return kNavMeshFailure | kNavMeshInvalidParam;
    const int slot = int(DecodePolyIdPoly(ref));
    // Must precede the salt change, because the polygons' links are found through a reference made
    // with the current salt.
    UnconnectOffMeshConnection(slot);
    for (int32_t* at = &m_OffMeshActive; *at >= 0; at = &m_OffMesh[*at].next)
    {
        if (*at == slot)
        {
            *at = m_OffMesh[slot].next;
            break;
        }
    }
    // From here on, references to the removed connection fail the salt check.
    m_OffMesh[slot].salt = NextNavMeshSalt(m_OffMesh[slot].salt);
    m_OffMesh[slot].next = m_OffMeshFree;
    m_OffMeshFree = slot;
    BumpOffMeshChangeCounter();
    return kNavMeshSuccess;
}

// Gives the end points in travel order for someone arriving from prevRef. They are the positions
// set at creation, not the ones snapped to the ground. Fails if prevRef is not attached to the
// connection.
NavMeshStatus NavMesh::GetOffMeshConnectionEndPoints(NavMeshPolyRef prevRef, NavMeshPolyRef ref, float* start,
                                                     float* end) const
{
    const OffMeshConnection* c = GetOffMeshConnection(ref);
    if (!c)
        return kNavMeshFailure | kNavMeshInvalidParam;
    for (int index = c->firstLink; index >= 0; index = m_Links[index].next)
    {
        if (m_Links[index].ref != prevRef)
            continue;
        const int from = m_Links[index].edge & 1;
        NavVecCopy(start, c->Pos(from));
        NavVecCopy(end, c->Pos(1 - from));
        return kNavMeshSuccess;
    }
    return kNavMeshFailure;
}

NavMeshStatus NavMesh::SetOffMeshConnectionCostOverride(NavMeshPolyRef ref, float cost)
{
    OffMeshConnection* c = GetOffMeshConnectionMutable(ref);
    if (!c)
        return kNavMeshFailure | kNavMeshInvalidParam;
    // Any negative cost is stored as exactly -1, the value GetCost compares with, so passing -5
    // removes the override.
    c->costOverride = cost < 0.0f ? -1.0f : cost;
    BumpOffMeshChangeCounter();
    return kNavMeshSuccess;
}

NavMeshStatus NavMesh::SetOffMeshConnectionFlags(NavMeshPolyRef ref, uint32_t flags)
{
    OffMeshConnection* c = GetOffMeshConnectionMutable(ref);
    if (!c)
        return kNavMeshFailure | kNavMeshInvalidParam;
    c->flags = flags;
    // Flags and costs influence routes, so changing them moves the counter just as adding or
    // removing a connection does.
    BumpOffMeshChangeCounter();
    return kNavMeshSuccess;
}

// Leaves userId untouched when the reference is not a live connection.
NavMeshStatus NavMesh::GetOffMeshConnectionUserId(NavMeshPolyRef ref, uint32_t* userId) const
{
    const OffMeshConnection* c = GetOffMeshConnection(ref);
    if (!c)
        return kNavMeshFailure | kNavMeshInvalidParam;
    *userId = c->userId;
    return kNavMeshSuccess;
}
