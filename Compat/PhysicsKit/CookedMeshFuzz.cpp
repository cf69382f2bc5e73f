// Feeds arbitrary bytes to the cooked mesh reader: the first byte picks the
// kind (even: triangle mesh, odd: convex mesh), the rest is the stream. What
// reads is checked against the format's limits and cooked again.
#include "Compat/PhysicsKit/PhysicsKit.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace
{
struct Input : PhysicsKit::InputStream
{
    const uint8_t* data;
    size_t size, position = 0;
    Input(const uint8_t* d, size_t s) : data(d), size(s) {}
    uint32_t read(void* destination, uint32_t count) override
    {
        const size_t n = std::min<size_t>(count, size - position);
        if (n != 0)
            std::memcpy(destination, data + position, n);
        position += n;
        return uint32_t(n);
    }
};
struct Output : PhysicsKit::OutputStream
{
    std::vector<uint8_t> bytes;
    uint32_t write(const void* source, uint32_t count) override
    {
        bytes.insert(bytes.end(), static_cast<const uint8_t*>(source), static_cast<const uint8_t*>(source) + count);
        return count;
    }
};
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    const bool convex = (data[0] & 1) != 0;
    Input in(data + 1, size - 1);
    std::vector<PhysicsKit::Vec3> vertices;
    std::vector<uint16_t> triangles;
    if (!PhysicsKit::ReadCookedMesh(in, convex, vertices, triangles))
        return 0;
    if (vertices.empty() ||
        vertices.size() > (convex ? PhysicsKit::kMaxConvexVertices : PhysicsKit::kCookedMaxVertices))
        std::abort();
    for (uint16_t index : triangles)
        if (index >= vertices.size())
            std::abort();
    Output out;
    if (convex)
    {
        if (!PhysicsKit::WriteCookedConvexMesh(vertices.data(), uint32_t(vertices.size()), out))
            std::abort();
        (void)PhysicsKit::ComputeConvexHull(vertices.data(), uint32_t(vertices.size()), 256);
    }
    else
    {
        PhysicsKit::TriangleMeshDesc desc;
        desc.points = vertices.data();
        desc.pointCount = uint32_t(vertices.size());
        desc.triangles = triangles.data();
        desc.triangleCount = uint32_t(triangles.size() / 3);
        desc.flags = PhysicsKit::kMesh16BitIndices;
        if (!PhysicsKit::WriteCookedTriangleMesh(desc, out))
            std::abort();
    }
    // What reads writes back to the same bytes.
    if (out.bytes.size() > size - 1 || std::memcmp(out.bytes.data(), data + 1, out.bytes.size()) != 0)
        std::abort();
    return 0;
}
