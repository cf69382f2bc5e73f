/*
 * Finds duplicates through a hash table of chains over the kept vertices: head gives the latest
 * kept vertex of a bucket, next the one before it. A single pass gives each vertex its match or
 * the next free number while packing the arrays, and the indices are rewritten through remap
 * afterwards.
 */
#include "Runtime/Meshes/VertexWelding.h"

#include <cmath>
#include <cstring>

namespace
{
uint32_t Bits(float value)
{
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof(bits));
    return bits;
}

uint32_t Bucket(const Vector3f& p, uint32_t tableMask)
{
    // The mask drops bit 31, the only bit a sign can change here because the multipliers are odd.
    // So 0 and -0, which compare equal, share a bucket.
    const uint32_t h = (Bits(p.y) * 11u + Bits(p.x) - Bits(p.z) * 17u) & 0x7FFFFFFFu;
    return ((((h >> 10) ^ h) >> 12) ^ h) & tableMask;
}

bool SameInfluence(const BoneInfluence& a, const BoneInfluence& b)
{
    // Written as a negated <= so that a NaN weight counts as different.
    for (int k = 0; k < 4; ++k)
        if (!(std::fabs(a.weight[k] - b.weight[k]) <= 1e-6f) || a.boneIndex[k] != b.boneIndex[k])
            return false;
    return true;
}
} // namespace

bool WeldVertexArray(dynamic_array<Vector3f>& vertices, dynamic_array<BoneInfluence>& boneInfluences,
                     dynamic_array<uint16_t>& indices, dynamic_array<uint16_t>& remap)
{
    const size_t n = vertices.size();
    // Past 16 bits the new numbers would not fit the table or the indices.
    if (n > kMaxWeldVertexCount)
    {
        remap.clear();
        return false;
    }
    const bool withInfluences = !boneInfluences.empty();
    if (withInfluences && boneInfluences.size() != n)
    {
        remap.clear();
        return false;
    }
    remap.resize_uninitialized(n);
    size_t tableSize = 1;
    while (tableSize < n)
        tableSize <<= 1;
    dynamic_array<int32_t> head(kMemTempAlloc);
    head.resize_initialized(tableSize, -1);
    dynamic_array<int32_t> next(kMemTempAlloc);
    next.resize_uninitialized(n);
    const uint32_t mask = uint32_t(tableSize - 1);

    size_t kept = 0;
    for (size_t j = 0; j < n; ++j)
    {
        const Vector3f p = vertices[j];
        const uint32_t bucket = Bucket(p, mask);
        int32_t match = -1;
        for (int32_t t = head[bucket]; t != -1; t = next[t])
        {
            const Vector3f& q = vertices[t];
            if (q.x == p.x && q.y == p.y && q.z == p.z &&
                (!withInfluences || SameInfluence(boneInfluences[t], boneInfluences[j])))
            {
                match = t;
                break;
            }
        }
        if (match != -1)
        {
            remap[j] = uint16_t(match);
            continue;
        }
        remap[j] = uint16_t(kept);
        // kept never passes j, so packing overwrites only entries already read. A, A, B gives
        // remap 0, 0, 1, with B moved to slot 1.
        vertices[kept] = p;
        if (withInfluences)
            boneInfluences[kept] = boneInfluences[j];
        next[kept] = head[bucket];
        head[bucket] = int32_t(kept);
        ++kept;
    }
    if (kept == n)
        return false;
    vertices.resize_uninitialized(kept);
    if (withInfluences)
        boneInfluences.resize_uninitialized(kept);
    // An index with no vertex has no remap entry and stays as it is.
    for (uint16_t& index : indices)
        index = index < n ? remap[index] : index;
    return true;
}

bool WeldVertexArray(dynamic_array<Vector3f>& vertices, dynamic_array<uint16_t>& indices,
                     dynamic_array<uint16_t>& remap)
{
    // Empty influences make the other overload compare positions alone.
    dynamic_array<BoneInfluence> none(kMemTempAlloc);
    return WeldVertexArray(vertices, none, indices, remap);
}
