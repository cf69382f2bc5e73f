/*
 * Declares the query object and the parts its path search is built from. A QueryFilter decides
 * which polygons may be entered and at what price, NodePool hands out one NavMeshNode per polygon
 * reached, and NodeQueue orders the open ones by total. Nodes name their parents by pool index and
 * not by pointer, so clearing or refilling the pool invalidates the chains, the open list and the
 * node pointers in QueryData together. A search needs Init with a node count above zero, and then
 * runs through the sliced calls in the order they are declared, with one of the two finalising
 * calls.
 */
#pragma once
// Questions about one NavMesh: sliced A* path search with string pulling, and
// the surface queries (nearest polygon, heights, moves, rays, walls). One
// thread at a time per query object; the mesh must not change meanwhile.
// Nothing allocates during a query.

#include "Runtime/Navigation/NavMesh.h"

#include <cstdint>

// Which polygons a query may use, and what their areas cost per unit.
struct QueryFilter
{
    // Indexed by a polygon's area, which must therefore be below 32. The cost multiplies distance
    // while the search's estimate is plain distance, so with costs below 1 the estimate can be too
    // high and the route found need not be the cheapest.
    float areaCost[32];
    // Tested against the polygon's flags, not against the area index that areaCost uses.
    uint32_t areaMask;

    QueryFilter() : areaMask(0xFFFFFFFFu)
    {
        for (float& c : areaCost)
            c = 1.0f;
    }
    // One shared bit is enough: flags 6 pass mask 2, flags 4 do not. A polygon with flags 0 is
    // refused by every mask, the default included.
    bool PassFilter(uint32_t flags) const { return (flags & areaMask) != 0; }
};

// One polygon's record in a search. The open and closed bits share a word with the parent, so
// change flags through the masks.
struct NavMeshNode
{
    // Where the path enters the polygon: a point on the portal it was first reached through, or
    // the start position for the start node.
    float pos[3];
    // Path cost from the start to pos; for the goal polygon it also includes the leg on to the end
    // position.
    float cost;
    float total;
    uint32_t flags; // bits 0-29 parent index + 1, bit 30 open, bit 31 closed
    NavMeshPolyRef id;
    uint32_t heapIndex; // place in the open list while open
    float heuristic;    // estimate to the goal once taken, negative before

    static constexpr uint32_t kOpen = 1u << 30;
    static constexpr uint32_t kClosed = 1u << 31;
    static constexpr uint32_t kParentMask = (1u << 30) - 1;
    // Gives the index plus one as stored, 0 for no parent, ready to pass to
    // NodePool::GetNodeAtIndex.
    uint32_t Parent() const { return flags & kParentMask; }
    // Leaves the open and closed bits as they are, so a path can be reversed without touching
    // them.
    void SetParent(uint32_t parent) { flags = (flags & ~kParentMask) | (parent & kParentMask); }
};

// Owns the nodes of a search and finds them by polygon reference. Indices count from 1 so that 0
// can mean none.
class NodePool
{
public:
    NodePool() = default;
    ~NodePool() { Free(); }
    // False when out of memory (then nothing is held).
    bool Init(int maxNodes, int hashSize);
    void Free();
    void Clear();
    // May return null once the pool is full; the path search then notes it in the status and goes
    // on.
    NavMeshNode* GetNode(NavMeshPolyRef id);
    // Lookup alone: null when the polygon has no node, which is how a partial finalise tests what
    // the search has reached.
    NavMeshNode* FindNode(NavMeshPolyRef id) const;
    uint32_t GetNodeIndex(const NavMeshNode* node) const { return node ? uint32_t(node - m_Nodes) + 1 : 0; }
    // The inverse of GetNodeIndex: the first node is index 1 and 0 gives null. The index is not
    // checked against the pool's size.
    NavMeshNode* GetNodeAtIndex(uint32_t index) const { return index ? &m_Nodes[index - 1] : nullptr; }
    int GetNodeCount() const { return m_NodeCount; }
    int GetMaxNodes() const { return m_MaxNodes; }
    int GetHashSize() const { return m_HashSize; }
    static uint32_t HashRef(NavMeshPolyRef ref);

private:
    // The destructor frees the arrays behind the raw pointers, so a copy would free them a second
    // time.
    NodePool(const NodePool&) = delete;
    NodePool& operator=(const NodePool&) = delete;
    NavMeshNode* m_Nodes = nullptr;
    uint16_t* m_First = nullptr;
    uint16_t* m_Next = nullptr;
    int m_MaxNodes = 0;
    int m_HashSize = 0;
    int m_NodeCount = 0;
};

// A binary heap of open nodes, lowest total first. It points at nodes without owning them, and
// each node records its place in heapIndex.
class NodeQueue
{
public:
    NodeQueue() = default;
    ~NodeQueue() { Free(); }
    bool Init(int capacity);
    void Free();
    // Drops the entries without touching the nodes, whose open bits stay set; the path search
    // clears the pool alongside.
    void Clear() { m_Size = 0; }
    bool Empty() const { return m_Size == 0; }
    // Reads the first entry unchecked, so test Empty() first.
    NavMeshNode* Top() const { return m_Heap[0].node; }
    NavMeshNode* Pop();
    void Push(NavMeshNode* node);
    // For a node already queued whose total has changed; until this is called the heap still
    // orders it by the old value.
    void Modify(NavMeshNode* node);
    void BubbleUp(int i, NavMeshNode* node);
    void TrickleDown(int i, NavMeshNode* node);

private:
    NodeQueue(const NodeQueue&) = delete;
    NodeQueue& operator=(const NodeQueue&) = delete;
    // Each node beside its total as it was queued, so that ordering reads
    // the heap alone.
    struct Entry
    {
        float total;
        NavMeshNode* node;
    };
    Entry* m_Heap = nullptr;
    int m_Capacity = 0;
    int m_Size = 0;
};

struct NavMeshRaycastResult
{
    float t;
    float normalX;
    float normalZ;
    float cost;
    NavMeshPolyRef lastPoly;
    NavMeshPolyRef hitPoly;
};

// Separate bits, so one flag byte can hold several of them.
enum NavMeshStraightPathFlags
{
    kStraightPathStart = 1,
    kStraightPathEnd = 2,
    kStraightPathOffMeshConnection = 4,
};

class NavMeshQuery
{
public:
    NavMeshQuery();
    ~NavMeshQuery();
    NavMeshStatus Init(const NavMesh* mesh, int maxNodes);
    const NavMesh* GetAttachedNavMesh() const { return m_Mesh; }

    // Path search.
    NavMeshStatus InitSlicedFindPath(NavMeshPolyRef startRef, NavMeshPolyRef endRef, const float* startPos,
                                     const float* endPos, const QueryFilter& filter);
    NavMeshStatus UpdateSlicedFindPath(int maxIterations, int* doneIterations);
    NavMeshStatus FinalizeSlicedFindPath(int* pathCount);
    // Takes the polygons of a corridor the caller already has, in order from the start, and looks
    // for the last one that the search has reached.
    NavMeshStatus FinalizeSlicedFindPathPartial(const NavMeshPolyRef* existing, int existingSize, int* pathCount);
    NavMeshStatus GetPathResult(NavMeshPolyRef* path, int* pathCount, int maxPath);
    NavMeshStatus FindStraightPath(const float* startPos, const float* endPos, const NavMeshPolyRef* path, int pathSize,
                                   float* straightPath, unsigned char* straightPathFlags,
                                   NavMeshPolyRef* straightPathRefs, int* straightPathCount, int maxStraightPath) const;
    NavMeshStatus GetPortalPoints(NavMeshPolyRef from, NavMeshPolyRef to, float* left, float* right) const;

    // Surface queries.
    NavMeshStatus FindNearestPoly(const float* centre, const float* extents, const QueryFilter& filter,
                                  NavMeshPolyRef* nearestRef, float* nearestPoint) const;
    NavMeshStatus ClosestPointOnPoly(NavMeshPolyRef ref, const float* pos, float* closest) const;
    NavMeshStatus ClosestPointOnPolyBoundary(NavMeshPolyRef ref, const float* pos, float* closest) const;
    NavMeshStatus GetPolyHeight(NavMeshPolyRef ref, const float* pos, float* height) const;
    NavMeshStatus MoveAlongSurface(NavMeshPolyRef startRef, const float* startPos, const float* endPos,
                                   const QueryFilter& filter, float* resultPos, NavMeshPolyRef* visited,
                                   int* visitedCount, int maxVisited);
    NavMeshStatus Raycast(NavMeshPolyRef startRef, const float* startPos, const float* endPos,
                          const QueryFilter& filter, NavMeshRaycastResult* result, NavMeshPolyRef* path, int* pathCount,
                          int maxPath) const;
    NavMeshStatus FindLocalNeighbourhood(NavMeshPolyRef startRef, const float* centre, float radius,
                                         const QueryFilter& filter, NavMeshPolyRef* resultRefs,
                                         NavMeshPolyRef* resultParents, int* resultCount, int maxResult);
    NavMeshStatus GetPolyWallSegments(NavMeshPolyRef ref, const QueryFilter& filter, float* segmentVerts,
                                      NavMeshPolyRef* segmentRefs, int* segmentCount, int maxSegments) const;
    NavMeshStatus FindDistanceToWall(NavMeshPolyRef startRef, const float* centre, const QueryFilter& filter,
                                     float* hitDist, float* hitPos, float* hitNormal, uint32_t* hitFlags);

    const NodePool* GetNodePool() const { return &m_NodePool; }

private:
    NavMeshQuery(const NavMeshQuery&) = delete;
    NavMeshQuery& operator=(const NavMeshQuery&) = delete;

    // State of the current search. ClearQueryData zeroes it as raw bytes, so members that own
    // memory or need their constructor must not be added.
    struct QueryData
    {
        NavMeshStatus status;
        // Points into m_NodePool, so it holds only until the pool is cleared for the next search.
        NavMeshNode* lastBestNode;
        float lastBestNodeCost;
        // Set by a finalising call; null tells GetPathResult that there is no corridor to read
        // yet.
        NavMeshNode* pathHead;
        NavMeshPolyRef startRef;
        NavMeshPolyRef endRef;
        float startPos[3];
        float endPos[3];
        // A copy, so the caller's filter may change or go away between slices.
        QueryFilter filter;
        bool hasFilter;
    };

    bool PassFilter(NavMeshPolyRef ref, const QueryFilter& filter) const;
    void ClearQueryData();
    // fromTile and fromPoly: the current polygon's, null for a connection.
    void ExpandNeighbour(const NavMeshLink* link, NavMeshPolyRef parentRef, NavMeshPolyRef currentRef,
                         const NavMeshTile* fromTile, const NavMeshPoly* fromPoly, NavMeshNode* current,
                         float currentCost);
    // Returns the number of nodes in the chain, and leaves its first one in pathHead.
    int ReversePathFrom(NavMeshNode* node);
    void ClosestPointOnPolygon2D(const NavMeshTile* tile, const NavMeshPoly* poly, const float* pos,
                                 float* closest) const;

    // Not owned: it must outlive the query, whose destructor leaves it alone.
    const NavMesh* m_Mesh;
    QueryData m_Query;
    NodePool m_TinyNodePool;
    NodePool m_NodePool;
    NodeQueue m_OpenList;
};

NavMeshQuery* CreateNavMeshQuery(const NavMesh* mesh, int maxNodes);
void DestroyNavMeshQuery(NavMeshQuery* query);
