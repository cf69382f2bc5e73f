// The kit's cooked mesh format and the hull of a point set.
#include "Compat/PhysicsKit/PhysicsKit.h"

#include <LinearMath/btConvexHullComputer.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace PhysicsKit
{
namespace
{
// The kind is the third header word, and the reader compares it with the kind its caller asks for,
// so bytes cooked as one kind are refused when read as the other.
constexpr uint32_t kKindTriangles = 1;
constexpr uint32_t kKindConvex = 2;
// Elements read at a time: a count larger than the data never allocates
// more than one chunk past it.
constexpr uint32_t kChunk = 4096;

// Puts the lowest byte first by shifting, so the bytes don't depend on the host's byte order:
// 0x00010002 goes out as 02 00 01 00. A stream that takes fewer than four bytes counts as failed.
bool WriteU32(OutputStream& stream, uint32_t value)
{
    uint8_t bytes[4] = {uint8_t(value), uint8_t(value >> 8), uint8_t(value >> 16), uint8_t(value >> 24)};
    return stream.write(bytes, 4) == 4;
}

// Leaves value as it was when the stream ends early.
bool ReadU32(InputStream& stream, uint32_t& value)
{
    uint8_t bytes[4];
    if (stream.read(bytes, 4) != 4)
        return false;
    value = uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 | uint32_t(bytes[3]) << 24;
    return true;
}

bool Finite(const Vec3& v)
{
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

// The count goes first, then 12 bytes for each vertex.
bool WriteVertices(const Vec3* vertices, uint32_t count, OutputStream& stream)
{
    if (!WriteU32(stream, count))
        return false;
    for (uint32_t i = 0; i < count; ++i)
    {
        uint32_t bits[3];
        // Copying raw bits keeps each float exact, but relies on Vec3 being three packed floats in
        // x, y, z order.
        std::memcpy(bits, &vertices[i], 12);
        for (uint32_t b : bits)
            if (!WriteU32(stream, b))
                return false;
    }
    return true;
}

bool WriteHeader(OutputStream& stream, uint32_t kind)
{
    return WriteU32(stream, kCookedMagic) && WriteU32(stream, kCookedVersion) && WriteU32(stream, kind);
}
} // namespace

// Everything in the description is checked before the first byte is written, so a refused one
// leaves the stream untouched. Once writing starts, a short write returns false with part of the
// mesh already in the stream.
bool WriteCookedTriangleMesh(const TriangleMeshDesc& desc, OutputStream& stream)
{
    if (desc.points == nullptr || desc.pointCount == 0 || desc.pointCount > kCookedMaxVertices ||
        desc.triangles == nullptr || desc.triangleCount == 0 || desc.triangleCount > kCookedMaxTriangles)
        return false;
    const bool small = (desc.flags & kMesh16BitIndices) != 0;
    std::vector<uint16_t> indices(size_t(desc.triangleCount) * 3);
    for (size_t i = 0; i < indices.size(); ++i)
    {
        const uint32_t index =
            small ? static_cast<const uint16_t*>(desc.triangles)[i] : static_cast<const uint32_t*>(desc.triangles)[i];
        // Besides refusing stray indices, this bound keeps the narrowing below lossless, as long
        // as kCookedMaxVertices is at most 65536.
        if (index >= desc.pointCount)
            return false;
        indices[i] = uint16_t(index);
    }
    // Swapping the second and third corners reverses the winding: 0, 2, 1 becomes 0, 1, 2.
    if (desc.flags & kMeshFlipNormals)
        for (size_t t = 0; t < indices.size(); t += 3)
            std::swap(indices[t + 1], indices[t + 2]);
    for (uint32_t i = 0; i < desc.pointCount; ++i)
        if (!Finite(desc.points[i]))
            return false;
    if (!WriteHeader(stream, kKindTriangles) || !WriteVertices(desc.points, desc.pointCount, stream) ||
        !WriteU32(stream, desc.triangleCount))
        return false;
    // Two indices share a word, the first in the low half. One triangle 0, 1, 2 gives the words
    // 0x00010000 and 0x00000002, the unused upper half being zero.
    for (size_t i = 0; i < indices.size(); i += 2)
    {
        const uint32_t pair = uint32_t(indices[i]) | (i + 1 < indices.size() ? uint32_t(indices[i + 1]) << 16 : 0u);
        if (!WriteU32(stream, pair))
            return false;
    }
    return true;
}

// Stores the points as given and computes no hull, so fewer than four points pass here although
// ComputeConvexHull returns nothing for them.
bool WriteCookedConvexMesh(const Vec3* vertices, uint32_t count, OutputStream& stream)
{
    if (vertices == nullptr || count == 0 || count > kMaxConvexVertices)
        return false;
    for (uint32_t i = 0; i < count; ++i)
        if (!Finite(vertices[i]))
            return false;
    return WriteHeader(stream, kKindConvex) && WriteVertices(vertices, count, stream);
}

// On false the two vectors may hold a partly read mesh, so callers must ignore them. A convex mesh
// leaves triangles empty. Bytes after the mesh stay unread in the stream.
bool ReadCookedMesh(InputStream& stream, bool convex, std::vector<Vec3>& vertices, std::vector<uint16_t>& triangles)
{
    vertices.clear();
    triangles.clear();
    uint32_t magic = 0, version = 0, kind = 0, count = 0;
    // The order of these tests is the order of the words in the stream. The count is checked
    // against its limit before any vertex is read.
    if (!ReadU32(stream, magic) || magic != kCookedMagic || !ReadU32(stream, version) || version != kCookedVersion ||
        !ReadU32(stream, kind) || kind != (convex ? kKindConvex : kKindTriangles) || !ReadU32(stream, count) ||
        count == 0 || count > (convex ? kMaxConvexVertices : kCookedMaxVertices))
        return false;
    std::vector<uint8_t> chunk;
    for (uint32_t done = 0; done < count;)
    {
        // 10000 vertices, for example, are read as 4096, 4096 and 1808, so a false count fails at
        // the first short read.
        const uint32_t n = std::min(kChunk, count - done);
        chunk.resize(size_t(n) * 12);
        if (stream.read(chunk.data(), uint32_t(chunk.size())) != chunk.size())
            return false;
        for (uint32_t i = 0; i < n; ++i)
        {
            Vec3 v;
            float f[3];
            for (int k = 0; k < 3; ++k)
            {
                const uint8_t* b = &chunk[size_t(i) * 12 + size_t(k) * 4];
                const uint32_t bits =
                    uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
                std::memcpy(&f[k], &bits, 4);
            }
            v = Vec3{f[0], f[1], f[2]};
            if (!Finite(v))
                return false;
            vertices.push_back(v);
        }
        done += n;
    }
    if (convex)
        return true;
    uint32_t triangleCount = 0;
    if (!ReadU32(stream, triangleCount) || triangleCount == 0 || triangleCount > kCookedMaxTriangles)
        return false;
    // An odd index count rounds up to a whole word: one triangle has 3 indices in 2 words, twelve
    // have 36 in 18.
    const uint64_t indexCount = uint64_t(triangleCount) * 3;
    const uint64_t words = (indexCount + 1) / 2;
    for (uint64_t done = 0; done < words;)
    {
        const uint32_t n = uint32_t(std::min<uint64_t>(kChunk, words - done));
        chunk.resize(size_t(n) * 4);
        if (stream.read(chunk.data(), uint32_t(chunk.size())) != chunk.size())
            return false;
        for (uint32_t i = 0; i < n; ++i)
            for (int half = 0; half < 2; ++half)
            {
                const uint8_t* b = &chunk[size_t(i) * 4 + size_t(half) * 2];
                // The padding of an odd index count is zero.
                if (triangles.size() == indexCount)
                {
                    // Refusing other padding leaves one byte form for each mesh, so cooking what
                    // was read gives the same bytes again.
                    if (b[0] != 0 || b[1] != 0)
                        return false;
                    break;
                }
                const uint16_t index = uint16_t(b[0] | b[1] << 8);
                // Checked against the vertices just read, so indices that pass can be used on them
                // directly.
                if (index >= count)
                    return false;
                triangles.push_back(index);
            }
        done += n;
    }
    return true;
}

// Returns an empty vector when there is no usable hull: fewer than four points, a limit below
// four, a coordinate that is not finite, or a Bullet result with fewer than four vertices.
std::vector<Vec3> ComputeConvexHull(const Vec3* points, uint32_t count, uint32_t limit)
{
    std::vector<Vec3> result;
    if (points == nullptr || count < 4 || limit < 4)
        return result;
    std::vector<float> coordinates;
    coordinates.reserve(size_t(count) * 3);
    for (uint32_t i = 0; i < count; ++i)
    {
        if (!Finite(points[i]))
            return result;
        coordinates.insert(coordinates.end(), {points[i].x, points[i].y, points[i].z});
    }
    btConvexHullComputer hull;
    // The stride is 12 bytes, three packed floats, and the two zeros ask Bullet not to shrink the
    // hull.
    if (hull.compute(coordinates.data(), 12, int(count), 0, 0) < 0 || hull.vertices.size() < 4)
        return result;
    std::vector<Vec3> vertices;
    for (int i = 0; i < hull.vertices.size(); ++i)
        vertices.push_back(Vec3{float(hull.vertices[i].x()), float(hull.vertices[i].y()), float(hull.vertices[i].z())});
    if (vertices.size() <= limit)
        return vertices;
    // Too many: keep the farthest points from those kept (starting with the
    // two farthest apart along the first axis), then the hull of those.
    std::vector<float> nearest(vertices.size(), INFINITY);
    auto distance2 = [](const Vec3& a, const Vec3& b)
    {
        const float dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
        return dx * dx + dy * dy + dz * dz;
    };
    // Starts from the vertex with the lowest x; the second pick is then the one farthest from it.
    size_t next = 0;
    for (size_t i = 1; i < vertices.size(); ++i)
        if (vertices[i].x < vertices[next].x)
            next = i;
    std::vector<Vec3> kept;
    while (kept.size() < limit)
    {
        kept.push_back(vertices[next]);
        // Squared distances are never below zero, so -1 marks a vertex as kept and the scan skips
        // it.
        nearest[next] = -1;
        size_t far = next;
        float best = -1;
        for (size_t i = 0; i < vertices.size(); ++i)
        {
            if (nearest[i] < 0)
                continue;
            // nearest already holds the minimum over the earlier picks, so only the newest one has
            // to be measured.
            nearest[i] = std::min(nearest[i], distance2(vertices[i], kept.back()));
            if (nearest[i] > best)
            {
                best = nearest[i];
                far = i;
            }
        }
        if (far == next)
            break;
        next = far;
    }
    // The limit equals the number of points passed, which their hull can't exceed, so this second
    // call doesn't thin again.
    return ComputeConvexHull(kept.data(), uint32_t(kept.size()), uint32_t(kept.size()));
}
} // namespace PhysicsKit
