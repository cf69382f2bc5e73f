// Feeds arbitrary bytes to the tile set as a stored tile: the first byte
// says whether the blob is foreign (converted with the two swap functions
// first), the rest is the blob. An accepted tile is added a second time
// under another surface, given an off-mesh connection, and queried the way
// the manager and the crowd query it: polygons in boxes, nearest points,
// heights, a path with string pulling, rays, walls and neighbourhoods; then
// it is removed again.
#include "Runtime/Navigation/NavMeshQuery.h"

#include <cstdint>
#include <cstring>
#include <vector>

namespace
{
bool gLastInputOpened = false;

struct CountingQuery : PolyQuery
{
    int count = 0;
    void Process(const NavMeshTile*, const NavMeshPoly* const*, const NavMeshPolyRef*, int n) override { count += n; }
};

void Use(NavMesh& mesh, NavMeshQuery& query, const NavMeshTileHeader& header)
{
    float centre[3], extents[3];
    for (int k = 0; k < 3; ++k)
    {
        centre[k] = (header.bmin[k] + header.bmax[k]) * 0.5f;
        extents[k] = (header.bmax[k] - header.bmin[k]) * 0.5f + 1.0f;
    }
    CountingQuery counter;
    mesh.QueryPolygons(centre, extents, &counter);

    QueryFilter filter;
    NavMeshPolyRef first = 0, last = 0;
    float firstPos[3] = {header.bmin[0], centre[1], header.bmin[2]};
    float lastPos[3] = {header.bmax[0], centre[1], header.bmax[2]};
    float p0[3], p1[3];
    query.FindNearestPoly(firstPos, extents, filter, &first, p0);
    query.FindNearestPoly(lastPos, extents, filter, &last, p1);
    if (!first || !last)
        return;

    OffMeshConnectionParams link = {};
    std::memcpy(link.pos0, p0, sizeof(p0));
    std::memcpy(link.pos1, p1, sizeof(p1));
    link.costOverride = -1;
    link.direction = 1;
    link.flags = 1;
    const NavMeshPolyRef connection = mesh.AddOffMeshConnection(link);

    float height = 0;
    query.GetPolyHeight(first, centre, &height);
    float closest[3];
    query.ClosestPointOnPoly(last, centre, closest);

    if (NavMeshStatusInProgress(query.InitSlicedFindPath(first, last, p0, p1, filter)))
        query.UpdateSlicedFindPath(4096, nullptr);
    int count = 0;
    NavMeshPolyRef path[64];
    if (!NavMeshStatusFailed(query.FinalizeSlicedFindPath(&count)) &&
        !NavMeshStatusFailed(query.GetPathResult(path, &count, 64)) && count > 0)
    {
        float corners[16 * 3];
        unsigned char flags[16];
        NavMeshPolyRef refs[16];
        int cornerCount = 0;
        query.FindStraightPath(p0, p1, path, count, corners, flags, refs, &cornerCount, 16);
    }

    NavMeshRaycastResult hit;
    NavMeshPolyRef visited[32];
    int visitedCount = 0;
    query.Raycast(first, p0, p1, filter, &hit, visited, &visitedCount, 32);
    float moved[3];
    query.MoveAlongSurface(first, p0, p1, filter, moved, visited, &visitedCount, 32);
    float segments[16 * 6];
    NavMeshPolyRef segmentRefs[16];
    int segmentCount = 0;
    query.GetPolyWallSegments(first, filter, segments, segmentRefs, &segmentCount, 16);
    NavMeshPolyRef parents[32];
    query.FindLocalNeighbourhood(first, p0, 2.0f, filter, visited, parents, &visitedCount, 32);
    float distance = 0, wall[3], normal[3];
    query.FindDistanceToWall(first, p0, filter, &distance, wall, normal, nullptr);

    if (connection)
        mesh.RemoveOffMeshConnection(connection);
}
} // namespace

extern "C" int QueltFuzzLastInputOpened()
{
    return gLastInputOpened ? 1 : 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    gLastInputOpened = false;
    if (size < 1 || size > (1u << 24))
        return 0;
    const bool foreign = (data[0] & 1) != 0;
    // The tile set reads the blob in place as 4-byte words: an aligned copy.
    std::vector<uint32_t> words((size - 1 + 3) / 4 + 1);
    unsigned char* blob = reinterpret_cast<unsigned char*>(words.data());
    const int blobSize = int(size - 1);
    std::memcpy(blob, data + 1, size - 1);
    if (foreign && !(dtNavMeshHeaderSwapEndian(blob, blobSize) && dtNavMeshDataSwapEndian(blob, blobSize)))
        return 0;

    NavMesh* mesh = CreateNavMesh();
    NavMeshParams params = {4.0f, 2.0f, 0.5f, 0.4f, 0.5f};
    mesh->Init(params);
    NavMeshPolyRef tile = 0;
    if (!NavMeshStatusFailed(mesh->AddTile(blob, blobSize, 0, 1, &tile)))
    {
        gLastInputOpened = true;
        NavMeshPolyRef second = 0;
        mesh->AddTile(blob, blobSize, 0, 2, &second);
        NavMeshQuery* query = CreateNavMeshQuery(mesh, 512);
        NavMeshTileHeader header;
        std::memcpy(&header, blob, sizeof(header));
        if (query)
            Use(*mesh, *query, header);
        DestroyNavMeshQuery(query);
        mesh->RemoveTile(tile, nullptr, nullptr);
    }
    DestroyNavMesh(mesh);
    return 0;
}
