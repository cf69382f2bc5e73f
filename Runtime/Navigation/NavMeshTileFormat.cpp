/*
 * Handles a navigation tile as one block of memory and keeps no state of its own. The offsets
 * computed from the header's counts serve both the array swap and the validation, which demand
 * that their total equal the blob's size exactly. A foreign blob must have its header swapped
 * first, since the array swap reads the counts in native order; validation comes last. The box
 * quantiser works apart from these, on the header alone.
 */
#include "Runtime/Navigation/NavMeshTileFormat.h"

#include "Runtime/Core/Utilities/ByteOrder.h"

#include <cmath>
#include <cstring>

namespace
{
// Magic and version as a foreign blob shows them: 16 is 0x00000010, and 0x10000000 with its bytes
// reversed.
constexpr uint32_t kSwappedMagic = 0x56414E44u;
constexpr uint32_t kSwappedVersion = 0x10000000u;
} // namespace

// Each offset is the previous one plus that array's bytes, so these lines follow the stored order.
// Four vertices, one polygon, one detail mesh and two detail triangles, with no detail vertices or
// nodes, give 72, 120, 152, 164, 164 and 180, and a size of 180.
bool ComputeNavMeshTileLayout(const NavMeshTileHeader& h, NavMeshTileLayout& layout)
{
    // A negative count would become a huge value in the unsigned casts below. On false the layout
    // is left unwritten.
    if (h.polyCount < 0 || h.vertCount < 0 || h.detailMeshCount < 0 || h.detailVertCount < 0 || h.detailTriCount < 0 ||
        h.bvNodeCount < 0)
        return false;
    layout.verts = sizeof(NavMeshTileHeader);
    layout.polys = layout.verts + 12ull * uint64_t(h.vertCount);
    layout.detailMeshes = layout.polys + uint64_t(sizeof(NavMeshPoly)) * uint64_t(h.polyCount);
    layout.detailVerts = layout.detailMeshes + uint64_t(sizeof(NavMeshDetailMesh)) * uint64_t(h.detailMeshCount);
    layout.detailTris = layout.detailVerts + 12ull * uint64_t(h.detailVertCount);
    layout.bvTree = layout.detailTris + uint64_t(kNavMeshDetailTriSize) * uint64_t(h.detailTriCount);
    layout.size = layout.bvTree + uint64_t(sizeof(NavMeshBVNode)) * uint64_t(h.bvNodeCount);
    return true;
}

bool dtNavMeshHeaderSwapEndian(unsigned char* data, int dataSize)
{
    if (!data || dataSize < int(sizeof(NavMeshTileHeader)))
        return false;
    const uint32_t magic = GetNative32(data);
    const uint32_t version = GetNative32(data + 4);
    const bool native = magic == kNavMeshMagic && version == uint32_t(kNavMeshVersion);
    const bool swapped = magic == kSwappedMagic && version == kSwappedVersion;
    if (!native && !swapped)
        return false;
    // All 18 header words are four bytes wide, floats included. Making a native blob foreign takes
    // the reverse order, arrays before header.
    for (int offset = 0; offset < int(sizeof(NavMeshTileHeader)); offset += 4)
        Reverse32(data + offset);
    return true;
}

bool dtNavMeshDataSwapEndian(unsigned char* data, int dataSize)
{
    if (!data || dataSize < int(sizeof(NavMeshTileHeader)))
        return false;
    NavMeshTileHeader header;
    std::memcpy(&header, data, sizeof(header));
    // Nothing in the blob records that its arrays were swapped, so a second call would turn them
    // back.
    if (header.magic != kNavMeshMagic || header.version != kNavMeshVersion)
        return false;
    NavMeshTileLayout layout;
    if (!ComputeNavMeshTileLayout(header, layout) || layout.size != uint64_t(dataSize))
        return false;

    unsigned char* p = data + layout.verts;
    for (int64_t i = 0; i < int64_t(header.vertCount) * 3; ++i, p += 4)
        Reverse32(p);
    p = data + layout.polys;
    for (int i = 0; i < header.polyCount; ++i, p += sizeof(NavMeshPoly))
    {
        // Vertices and neighbours lie back to back, twelve 16-bit values in bytes 0 to 23. After
        // the flags come single bytes, which have no order to change.
        for (int k = 0; k < 2 * kNavMeshVertsPerPoly; ++k)
            Reverse16(p + 2 * k);
        Reverse32(p + 24);
    }
    p = data + layout.detailMeshes;
    for (int i = 0; i < header.detailMeshCount; ++i, p += sizeof(NavMeshDetailMesh))
    {
        Reverse32(p);
        Reverse32(p + 4);
        Reverse16(p + 8);
        Reverse16(p + 10);
    }
    p = data + layout.detailVerts;
    for (int64_t i = 0; i < int64_t(header.detailVertCount) * 3; ++i, p += 4)
        Reverse32(p);
    p = data + layout.detailTris;
    for (int64_t i = 0; i < int64_t(header.detailTriCount) * 4; ++i, p += 2)
        Reverse16(p);
    p = data + layout.bvTree;
    for (int i = 0; i < header.bvNodeCount; ++i, p += sizeof(NavMeshBVNode))
    {
        for (int k = 0; k < 6; ++k)
            Reverse16(p + 2 * k);
        Reverse32(p + 12);
    }
    return true;
}

NavMeshStatus ValidateNavMeshTile(const unsigned char* data, int dataSize)
{
    if (!data || dataSize < int(sizeof(NavMeshTileHeader)))
        return kNavMeshFailure | kNavMeshInvalidParam;
    // The tile set reads the arrays in place, as 4-byte words.
    if ((reinterpret_cast<uintptr_t>(data) & 3u) != 0)
        return kNavMeshFailure | kNavMeshInvalidParam;
    const NavMeshTileHeader& h = *reinterpret_cast<const NavMeshTileHeader*>(data);
    if (h.magic != kNavMeshMagic)
        return kNavMeshFailure | kNavMeshWrongMagic;
    if (h.version != kNavMeshVersion)
        return kNavMeshFailure | kNavMeshWrongVersion;
    NavMeshTileLayout layout;
    // The array pointers formed below rely on this match.
    if (!ComputeNavMeshTileLayout(h, layout) || layout.size != uint64_t(dataSize))
        return kNavMeshFailure;
    // References hold 16 bits of polygon index.
    if (h.polyCount > 0xFFFF)
        return kNavMeshFailure;
    for (int k = 0; k < 3; ++k)
        if (!std::isfinite(h.bmin[k]) || !std::isfinite(h.bmax[k]) || h.bmin[k] > h.bmax[k])
            return kNavMeshFailure;
    if (!std::isfinite(h.bvQuantFactor) || h.bvQuantFactor < 0.0f)
        return kNavMeshFailure;
    // Polygon i is paired with detail mesh i below.
    if (h.polyCount > 0 && h.detailMeshCount < h.polyCount)
        return kNavMeshFailure;
    // Non-finite positions make every geometric test of the queries false,
    // which the funnel and the ray walk cannot end on.
    const float* verts = reinterpret_cast<const float*>(data + layout.verts);
    for (int64_t i = 0; i < int64_t(h.vertCount) * 3; ++i)
        if (!std::isfinite(verts[i]))
            return kNavMeshFailure;
    const float* detailVerts = reinterpret_cast<const float*>(data + layout.detailVerts);
    for (int64_t i = 0; i < int64_t(h.detailVertCount) * 3; ++i)
        if (!std::isfinite(detailVerts[i]))
            return kNavMeshFailure;

    const NavMeshPoly* polys = reinterpret_cast<const NavMeshPoly*>(data + layout.polys);
    const NavMeshDetailMesh* detailMeshes = reinterpret_cast<const NavMeshDetailMesh*>(data + layout.detailMeshes);
    const uint16_t* detailTris = reinterpret_cast<const uint16_t*>(data + layout.detailTris);
    for (int i = 0; i < h.polyCount; ++i)
    {
        const NavMeshPoly& poly = polys[i];
        if (poly.vertCount < 3 || poly.vertCount > kNavMeshVertsPerPoly || poly.area >= 32)
            return kNavMeshFailure;
        for (int j = 0; j < poly.vertCount; ++j)
        {
            if (poly.verts[j] >= h.vertCount)
                return kNavMeshFailure;
            // Neighbours are stored one-based, so i + 1 is the polygon itself and 0 passes as no
            // neighbour. With the external bit set, the low bits must be 0 to 7: 0x8007 passes and
            // 0x8008 fails.
            const uint16_t nei = poly.neis[j];
            if (nei & kNavMeshExternalLink)
            {
                if ((nei & 0x7FFFu) > 7u)
                    return kNavMeshFailure;
            }
            else if (nei > h.polyCount || nei == i + 1)
                return kNavMeshFailure; // past the polygons, or the polygon itself
        }
        const NavMeshDetailMesh& dm = detailMeshes[i];
        // Summed in 64 bits, as a base of 0xFFFFFFFF plus 1 would wrap to 0 in 32 and pass.
        if (uint64_t(dm.vertBase) + dm.vertCount > uint64_t(h.detailVertCount) ||
            uint64_t(dm.triBase) + dm.triCount > uint64_t(h.detailTriCount))
            return kNavMeshFailure;
        // Indices cover the polygon's corners and the mesh's own vertices together: 4 corners and
        // 2 extra vertices allow 0 to 5.
        const uint32_t indexLimit = uint32_t(poly.vertCount) + dm.vertCount;
        for (uint32_t t = 0; t < dm.triCount; ++t)
        {
            const uint16_t* tri = detailTris + 4 * (uint64_t(dm.triBase) + t);
            if (tri[0] >= indexLimit || tri[1] >= indexLimit || tri[2] >= indexLimit)
                return kNavMeshFailure;
        }
    }
    const NavMeshBVNode* nodes = reinterpret_cast<const NavMeshBVNode*>(data + layout.bvTree);
    for (int i = 0; i < h.bvNodeCount; ++i)
    {
        // A value of 0 or more is a polygon index. A negative one is a step forward that may reach
        // the end of the nodes but not pass it: among 5 nodes, -5 is accepted at node 0 and
        // refused at node 1.
        const int32_t v = nodes[i].i;
        if (v >= 0)
        {
            if (v >= h.polyCount)
                return kNavMeshFailure;
        }
        else if (int64_t(i) - int64_t(v) > int64_t(h.bvNodeCount))
            return kNavMeshFailure;
    }
    return kNavMeshSuccess;
}

namespace
{
// Truncation to 16 bits, kept in range for boxes far from the tile.
uint16_t QuantizeNavMeshCoordinate(float v)
{
    // Written as a negated test so that NaN also gives 0; casting NaN or an out-of-range float to
    // an integer is undefined.
    if (!(v > 0.0f))
        return 0;
    if (v >= 65535.0f)
        return 0xFFFF;
    return uint16_t(v);
}
} // namespace

void QuantizeNavMeshBox(const NavMeshTileHeader& h, const float* qmin, const float* qmax, uint16_t* bmin,
                        uint16_t* bmax)
{
    for (int k = 0; k < 3; ++k)
    {
        const float lo = qmin[k] < h.bmin[k] ? h.bmin[k] : (qmin[k] > h.bmax[k] ? h.bmax[k] : qmin[k]);
        const float hi = qmax[k] < h.bmin[k] ? h.bmin[k] : (qmax[k] > h.bmax[k] ? h.bmax[k] : qmax[k]);
        // Minimums round down to even and maximums up to odd, so rounding widens the box instead
        // of losing an overlap. With a factor of 4, offsets of 2.75 and 3.25 give 11 and 14,
        // stored as 10 and 15.
        bmin[k] = uint16_t(QuantizeNavMeshCoordinate((lo - h.bmin[k]) * h.bvQuantFactor) & 0xFFFEu);
        bmax[k] = uint16_t(QuantizeNavMeshCoordinate((hi - h.bmin[k]) * h.bvQuantFactor + 1.0f) | 1u);
    }
}
