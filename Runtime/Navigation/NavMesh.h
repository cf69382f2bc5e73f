/*
 * Ties three arrays together by index: tiles, one pool of links, and off-mesh connections. A
 * reference decodes to a type, a tile and a polygon number, or for a connection to its slot. From
 * a polygon, a walk goes through its tile's polyLinks into the pool, along next until a negative
 * index, and each link's ref leads on to a neighbour. The inline accessors index these arrays
 * without checks, so they suit callers that already hold good indices or references, while the
 * lookups returning a status or a pointer can report failure.
 */
#pragma once
// The runtime navigation mesh: loaded tiles (read in place from their
// blobs), the grid lookup, 64-bit references with salted slots, the link
// pool and the table of off-mesh connections. Changed only by the thread
// that owns it while nothing reads it; queries on other threads only read.
// Reports results as status words and never logs.

#include "Runtime/Navigation/NavMeshTileFormat.h"
#include "Runtime/Navigation/NavMeshTypes.h"

#include <cstdint>

struct NavMeshParams
{
    float tileSize;
    float walkableHeight;
    float walkableRadius;
    float walkableClimb;
    float cellSize;
};

// One way out of the polygon whose list holds it, towards the polygon or connection in ref. next
// is an index into m_Links, not a pointer; a negative value ends the list.
struct NavMeshLink
{
    NavMeshPolyRef ref;
    int32_t next;
    uint8_t edge;
    uint8_t side;
    uint8_t bmin;
    uint8_t bmax;
};

enum NavMeshTileFlags
{
    kTileFreeData = 1,
};

// The array pointers are of no use once data is gone. Without kTileFreeData the blob still belongs
// to whoever passed it to AddTile, who must keep it alive while the tile is loaded.
struct NavMeshTile
{
    int32_t surfaceID;
    // Lets a reference made before the slot was reused be told from one to the tile that is there
    // now.
    uint32_t salt;
    NavMeshTileHeader* header;
    // Runs parallel to polys: entry i is the pool index of polygon i's first link, negative when
    // it has none.
    int32_t* polyLinks;
    float* verts;
    NavMeshPoly* polys;
    NavMeshDetailMesh* detailMeshes;
    float* detailVerts;
    uint16_t* detailTris;
    NavMeshBVNode* bvTree;
    unsigned char* data;
    int32_t dataSize;
    int32_t flags;
    int32_t next;
};

struct OffMeshConnectionParams
{
    float pos0[3];
    float pos1[3];
    float radius;
    float costOverride;
    uint8_t direction;
    uint32_t flags;
    uint8_t area;
    uint16_t linkType;
    uint32_t userId;
};

enum
{
    kOffMeshBidirectional = 1,
};

struct OffMeshConnection
{
    float pos0[3];
    float snapped0[3];
    NavMeshPolyRef ref0;
    float pos1[3];
    float snapped1[3];
    NavMeshPolyRef ref1;
    float radius;
    float costOverride;
    uint8_t direction;
    // Read in place of polygon flags when a reference names a connection. NavMeshAgent reports a
    // connection whose flags are 0 as not activated.
    uint32_t flags;
    uint8_t area;
    uint16_t linkType;
    // NavMeshAgent casts this back to int and looks it up as an object's instance ID; 0 means that
    // no object stands behind the connection.
    uint32_t userId;
    int32_t firstLink;
    uint32_t salt;
    int32_t next;

    // Any i other than 0 selects the second end, here and in the two accessors below.
    const float* Pos(int i) const { return i == 0 ? pos0 : pos1; }
    const float* Snapped(int i) const { return i == 0 ? snapped0 : snapped1; }
    NavMeshPolyRef& Ref(int i) { return i == 0 ? ref0 : ref1; }
};

// Receives the polygons of a polygon query, in batches of at most 32 of one
// tile.
class PolyQuery
{
public:
    virtual ~PolyQuery() {}
    virtual void Process(const NavMeshTile* tile, const NavMeshPoly* const* polys, const NavMeshPolyRef* refs,
                         int count) = 0;
};

class NavMesh
{
public:
    NavMesh();
    ~NavMesh();

    NavMeshStatus Init(const NavMeshParams& params);
    const NavMeshParams& GetParams() const { return m_Params; }

    // Uses the blob in place; kTileFreeData hands it over (freed with
    // NavMeshFree). Anything malformed is refused with the mesh unchanged.
    NavMeshStatus AddTile(unsigned char* data, int dataSize, int flags, int surfaceID, NavMeshPolyRef* result);
    NavMeshStatus RemoveTile(NavMeshPolyRef ref, unsigned char** data, int* dataSize);

    const NavMeshTile* GetTileAt(int surfaceID, int x, int y) const;
    NavMeshPolyRef GetTileRefAt(int surfaceID, int x, int y) const;
    const NavMeshTile* GetTileByRef(NavMeshPolyRef ref) const;
    // index is not checked and must lie in 0 to GetMaxTiles() - 1. A walk over the slots runs to
    // that capacity, not to GetTileCount, which is kept apart from it.
    const NavMeshTile* GetTile(int index) const { return &m_Tiles[index]; }
    int GetMaxTiles() const { return m_TileCapacity; }
    int GetTileCount() const { return m_TileCount; }
    NavMeshPolyRef GetTileRef(const NavMeshTile* tile) const;
    NavMeshPolyRef GetPolyRefBase(const NavMeshTile* tile) const { return GetTileRef(tile); }
    // Tiles of every surface at one grid cell.
    int GetTilesAt(int x, int y, const NavMeshTile** tiles, int maxTiles) const;

    // The status tells whether ref could be resolved. The Unsafe form below returns nothing, so
    // its caller has to know beforehand that ref is live.
    NavMeshStatus GetTileAndPolyByRef(NavMeshPolyRef ref, const NavMeshTile** tile, const NavMeshPoly** poly) const;
    void GetTileAndPolyByRefUnsafe(NavMeshPolyRef ref, const NavMeshTile** tile, const NavMeshPoly** poly) const;
    bool IsValidPolyRef(NavMeshPolyRef ref) const;

    const NavMeshLink* GetFirstLink(NavMeshPolyRef ref) const;
    const NavMeshLink* GetNextLink(const NavMeshLink* link) const
    {
        return link->next < 0 ? nullptr : &m_Links[link->next];
    }
    // Unlike GetNextLink this does not test for the negative end mark, so test the index first.
    const NavMeshLink& GetLink(int index) const { return m_Links[index]; }
    // The first link of a polygon already looked up in its tile.
    const NavMeshLink* GetFirstPolyLink(const NavMeshTile* tile, const NavMeshPoly* poly) const
    {
        // The subtraction recovers the polygon's number, so poly must point into this same tile's
        // polys: polys + 5 reads polyLinks[5].
        const int index = tile->polyLinks[poly - tile->polys];
        return index < 0 ? nullptr : &m_Links[index];
    }

    uint32_t GetPolyFlags(NavMeshPolyRef ref) const;
    // For references taken from links, which always name live polygons and
    // connections.
    uint32_t GetPolyFlagsUnsafe(NavMeshPolyRef ref) const
    {
        // The type has to be tested first, because the polygon number means a slot of m_OffMesh
        // for a connection and an index within one tile otherwise. No salt is compared here, so a
        // stale reference would read whatever holds the slot now.
        if (DecodePolyIdType(ref) == kPolyTypeOffMeshConnection)
            return m_OffMesh[DecodePolyIdPoly(ref)].flags;
        return m_Tiles[DecodePolyIdTile(ref)].polys[DecodePolyIdPoly(ref)].flags;
    }
    uint8_t GetPolyArea(NavMeshPolyRef ref) const;
    void GetPolyFlagsAndArea(NavMeshPolyRef ref, uint32_t* flags, uint8_t* area) const;
    int GetPolyGeometry(NavMeshPolyRef ref, float* verts, NavMeshPolyRef* neighbours, int neighboursPerEdge) const;
    float GetCost(const float* areaCosts, NavMeshPolyRef ref) const;

    NavMeshStatus QueryPolygons(const float* centre, const float* extents, PolyQuery* query) const;
    void QueryPolygonsInTile(const NavMeshTile* tile, const float* qmin, const float* qmax, PolyQuery* query) const;

    // Off-mesh connections.
    NavMeshPolyRef AddOffMeshConnection(const OffMeshConnectionParams& params);
    NavMeshStatus RemoveOffMeshConnection(NavMeshPolyRef ref);
    const OffMeshConnection* GetOffMeshConnection(NavMeshPolyRef ref) const;
    // prevRef is the path element just before the connection, which tells from which side it is
    // entered.
    NavMeshStatus GetOffMeshConnectionEndPoints(NavMeshPolyRef prevRef, NavMeshPolyRef ref, float* start,
                                                float* end) const;
    NavMeshStatus SetOffMeshConnectionCostOverride(NavMeshPolyRef ref, float cost);
    NavMeshStatus SetOffMeshConnectionFlags(NavMeshPolyRef ref, uint32_t flags);
    NavMeshStatus GetOffMeshConnectionUserId(NavMeshPolyRef ref, uint32_t* userId) const;
    uint32_t GetOffMeshChangeCounter() const { return m_OffMeshChangeCounter; }
    // Changes whenever a tile is added or removed.
    uint32_t GetTileChangeCounter() const { return m_TileChangeCounter; }
    int GetOffMeshCapacity() const { return m_OffMeshCapacity; }

    // The polygon's detail triangle vertex: polygon vertex or detail vertex.
    static const float* GetDetailVertex(const NavMeshTile* tile, const NavMeshPoly* poly, const NavMeshDetailMesh* dm,
                                        uint16_t index);
    static void ClosestPointOnDetailMesh(const NavMeshTile* tile, const NavMeshPoly* poly, const float* pos,
                                         float* closest);
    static int GetEdgeDetailPolyline(const NavMeshTile* tile, const NavMeshPoly* poly, int edge, float* points,
                                     int maxPoints);

private:
    // The mesh holds its arrays by raw pointer, so a member-wise copy would share them with the
    // original.
    NavMesh(const NavMesh&) = delete;
    NavMesh& operator=(const NavMesh&) = delete;

    int AllocLink();
    void FreeLink(int index);
    // Gives the address of the index that heads the list, so a caller can relink the first entry
    // in place.
    int* FirstLinkSlot(NavMeshPolyRef ref);
    void RemoveLinkTo(NavMeshPolyRef owner, NavMeshPolyRef target);
    bool GrowTiles();
    void ConnectIntLinks(NavMeshTile* tile);
    void ConnectExtLinks(NavMeshTile* tile, const NavMeshTile* target, int side);
    int FindConnectingPolys(const float* polyline, int count, const NavMeshTile* tile, int side, NavMeshPolyRef* refs,
                            float* ranges, int maxPolys) const;
    void UnconnectLinks(NavMeshTile* tile);
    void ConnectOffMeshConnection(int slot);
    void ConnectPendingOffMeshConnections();
    void UnconnectOffMeshConnection(int slot);
    void UnconnectOffMeshConnectionsFromTile(NavMeshPolyRef tileRef);
    void BumpOffMeshChangeCounter();
    OffMeshConnection* GetOffMeshConnectionMutable(NavMeshPolyRef ref);

    NavMeshParams m_Params;
    int32_t* m_PosLookup;
    NavMeshTile* m_Tiles;
    int32_t m_TileCapacity;
    int32_t m_NextFreeTile;
    int32_t m_TileCount;
    int32_t m_MinX, m_MinY, m_MaxX, m_MaxY;
    NavMeshLink* m_Links;
    int32_t m_LinkCapacity;
    int32_t m_NextFreeLink;
    OffMeshConnection* m_OffMesh;
    int32_t m_OffMeshCapacity;
    int32_t m_OffMeshFree;
    int32_t m_OffMeshActive;
    uint32_t m_OffMeshChangeCounter;
    uint32_t m_TileChangeCounter = 0;
};

NavMesh* CreateNavMesh();
void DestroyNavMesh(NavMesh* mesh);

// Must stay a power of two: the hash masks with this value minus 1, and 1023 keeps exactly the low
// ten bits.
constexpr int kNavMeshLookupSize = 1024;
inline uint32_t ComputeNavMeshTileHash(int x, int y)
{
    // Unsigned arithmetic makes overflow and negative cells well defined. Cell (1, 0) gives 835,
    // (0, 1) gives 65 and (-1, 0) gives 189. Different cells can share a bucket, as (0, 0) and
    // (1024, 0) do, so a match must still be confirmed by the coordinates.
    return (uint32_t(x) * 0x8DA6B343u + uint32_t(y) * 0xD8163841u) & uint32_t(kNavMeshLookupSize - 1);
}
