#pragma once
// The stored navigation tile: a 72-byte header and six arrays, one blob,
// read in place. Byte order is the reader's; a foreign blob is recognised by
// its magic and converted by the two swap functions.

#include "Runtime/Navigation/NavMeshTypes.h"

#include <cstddef>
#include <cstdint>

constexpr uint32_t kNavMeshMagic = 0x444E4156u; // 'D' 'N' 'A' 'V'
constexpr int32_t kNavMeshVersion = 16;
constexpr int kNavMeshVertsPerPoly = 6;
constexpr uint16_t kNavMeshExternalLink = 0x8000;
constexpr uint8_t kNavMeshNullLinkSide = 0xFF;

struct NavMeshTileHeader
{
    uint32_t magic;
    int32_t version;
    int32_t x;
    int32_t y;
    int32_t reserved;
    int32_t polyCount;
    int32_t vertCount;
    int32_t detailMeshCount;
    int32_t detailVertCount;
    int32_t detailTriCount;
    int32_t bvNodeCount;
    float bmin[3];
    float bmax[3];
    float bvQuantFactor;
};
static_assert(sizeof(NavMeshTileHeader) == 72, "stored header size");

struct NavMeshPoly
{
    uint16_t verts[kNavMeshVertsPerPoly];
    uint16_t neis[kNavMeshVertsPerPoly];
    uint32_t flags;
    uint8_t vertCount;
    uint8_t area;
    uint8_t reserved[2];
};
static_assert(sizeof(NavMeshPoly) == 32, "stored polygon size");

struct NavMeshDetailMesh
{
    uint32_t vertBase;
    uint32_t triBase;
    uint16_t vertCount;
    uint16_t triCount;
};
static_assert(sizeof(NavMeshDetailMesh) == 12, "stored detail mesh size");

struct NavMeshBVNode
{
    uint16_t bmin[3];
    uint16_t bmax[3];
    int32_t i;
};
static_assert(sizeof(NavMeshBVNode) == 16, "stored tree node size");

// Detail triangles are four uint16 each: three vertex indices and one value
// that nothing reads.
constexpr size_t kNavMeshDetailTriSize = 8;

// Byte offsets of the six arrays for a header's counts, in 64 bits so that
// absurd counts cannot wrap.
struct NavMeshTileLayout
{
    uint64_t verts;
    uint64_t polys;
    uint64_t detailMeshes;
    uint64_t detailVerts;
    uint64_t detailTris;
    uint64_t bvTree;
    uint64_t size;
};

// False when a count is negative.
bool ComputeNavMeshTileLayout(const NavMeshTileHeader& header, NavMeshTileLayout& layout);

// Swaps every header field when the header is native or fully swapped;
// false, and nothing changed, otherwise.
bool dtNavMeshHeaderSwapEndian(unsigned char* data, int dataSize);

// Swaps the six arrays of a blob with a native header. Checks the size the
// counts give against the blob's size before touching anything: a short
// foreign blob would otherwise be written past its end.
bool dtNavMeshDataSwapEndian(unsigned char* data, int dataSize);

// Checks everything the tile set and the queries index with: counts and
// size, finite bounds, polygon vertex and neighbour indices, areas, detail
// ranges and indices, tree values. Returns success or failure with detail
// bits (wrong magic, wrong version); never reads past dataSize.
NavMeshStatus ValidateNavMeshTile(const unsigned char* data, int dataSize);

// Quantises a query box against a tile's tree (clamped to the tile bounds).
void QuantizeNavMeshBox(const NavMeshTileHeader& header, const float* qmin, const float* qmax, uint16_t* bmin,
                        uint16_t* bmax);
