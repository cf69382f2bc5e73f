/*
 * Builds small test meshes in two stages: the geometry functions fill plain vertex and index
 * arrays, and MakeMesh hands those to a new Mesh through its setters. The strip, mixed-topology
 * and arm builders call the setters directly, as the geometry record has no place for a topology,
 * several sub-meshes or bone weights. Each mesh gets its positions before the indices that refer
 * to them. AddTwoFrameBlendShape works on a finished mesh, because it takes the vertex count and
 * normals from it.
 */
#include "Tests/Support/Meshes/MeshFixtures.h"

#include "Runtime/Core/Math/Matrix4x4f.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/MeshBlendShapes.h"
#include "Tools/GameBuilder/GridGeometry.h"

#include <cmath>

namespace
{
// Appends four vertices of its own, shared with no earlier quad, so each face keeps a flat normal
// and the full 0 to 1 UV range. The order of the edges decides which side faces out: swapping u
// and v flips both the normal and the winding. Parallel or zero edges have no normal.
void AddQuad(MeshFixtureGeometry& g, const Vector3f& origin, const Vector3f& u, const Vector3f& v)
{
    // Must be read before the corners are appended, as it is the index of the first of them. For a
    // second quad it is 4, which makes the indices 4, 5, 6 and 4, 6, 7.
    const uint32_t base = uint32_t(g.positions.size());
    const Vector3f normal = Normalize(Cross(u, v));
    const Vector3f corners[4] = {origin, origin + u, origin + u + v, origin + v};
    const Vector2f uvs[4] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    for (int k = 0; k < 4; ++k)
    {
        g.positions.push_back(corners[k]);
        g.normals.push_back(normal);
        g.uvs.push_back(uvs[k]);
    }
    for (uint32_t i : {0u, 1u, 2u, 0u, 2u, 3u})
        g.indices.push_back(base + i);
}

void SetPositions(Mesh& mesh, const std::vector<Vector3f>& positions)
{
    mesh.SetVertices(positions.data(), positions.size());
}
} // namespace

MeshFixtureGeometry MakeQuadGeometry()
{
    MeshFixtureGeometry g;
    AddQuad(g, Vector3f(-0.5f, -0.5f, 0), Vector3f(1, 0, 0), Vector3f(0, 1, 0));
    return g;
}

MeshFixtureGeometry MakeCubeGeometry()
{
    MeshFixtureGeometry g;
    // Each face: an origin corner and two edges whose cross product points out.
    AddQuad(g, Vector3f(-1, -1, 1), Vector3f(2, 0, 0), Vector3f(0, 2, 0));  // +Z
    // Here the cross product of (-2, 0, 0) and (0, 2, 0) is (0, 0, -4), so the normal comes out as
    // (0, 0, -1).
    AddQuad(g, Vector3f(1, -1, -1), Vector3f(-2, 0, 0), Vector3f(0, 2, 0)); // -Z
    AddQuad(g, Vector3f(1, -1, 1), Vector3f(0, 0, -2), Vector3f(0, 2, 0));  // +X
    AddQuad(g, Vector3f(-1, -1, -1), Vector3f(0, 0, 2), Vector3f(0, 2, 0)); // -X
    AddQuad(g, Vector3f(-1, 1, 1), Vector3f(2, 0, 0), Vector3f(0, 0, -2));  // +Y
    AddQuad(g, Vector3f(-1, -1, -1), Vector3f(2, 0, 0), Vector3f(0, 0, 2)); // -Y
    return g;
}

// Rows run from the pole at +Y (r = 0) down to the one at -Y. Both counts are used as divisors, so
// they must be positive, and a single ring yields vertices but no triangles.
MeshFixtureGeometry MakeUVSphereGeometry(int rings, int segments)
{
    MeshFixtureGeometry g;
    const float pi = 3.14159265358979f;
    for (int r = 0; r <= rings; ++r)
    {
        const float theta = pi * float(r) / float(rings);
        // The last column repeats the first one's positions with u = 1 instead of 0, so the
        // texture does not run backwards across the closing segment.
        for (int s = 0; s <= segments; ++s)
        {
            const float phi = 2.0f * pi * float(s) / float(segments);
            const Vector3f p(std::sin(theta) * std::cos(phi), std::cos(theta), std::sin(theta) * std::sin(phi));
            g.positions.push_back(p);
            g.normals.push_back(p);
            g.uvs.push_back(Vector2f(float(s) / float(segments), 1.0f - float(r) / float(rings)));
        }
    }
    const uint32_t row = uint32_t(segments + 1);
    for (int r = 0; r < rings; ++r)
        for (int s = 0; s < segments; ++s)
        {
            // a and b lie on row r, c and d on the row below. With 12 segments a row has 13
            // vertices, so r = 1, s = 2 gives 15, 16, 28 and 29.
            const uint32_t a = uint32_t(r) * row + uint32_t(s), b = a + 1, c = a + row, d = c + 1;
            // Wound outwards (counter-clockwise seen from outside).
            if (r != 0)
                for (uint32_t i : {a, b, c})
                    g.indices.push_back(i);
            // In the last row c and d meet at the pole, as a and b do in the first, so the
            // triangle holding both would have no area.
            if (r != rings - 1)
                for (uint32_t i : {b, d, c})
                    g.indices.push_back(i);
        }
    return g;
}

MeshFixtureGeometry MakeGridGeometry(int columns, int rows)
{
    return MakeGridGeometryOf<MeshFixtureGeometry>(columns, rows);
}

Mesh* NewFixtureMesh()
{
    return static_cast<Mesh*>(Object::Produce(ClassIDType(43), 0, kMemBaseObject, kCreateObjectDefault));
}

Mesh* MakeMesh(const MeshFixtureGeometry& geometry)
{
    Mesh* mesh = NewFixtureMesh();
    SetPositions(*mesh, geometry.positions);
    // Geometry without normals or UVs is allowed; the matching setter is then not called.
    if (!geometry.normals.empty())
        mesh->SetNormals(geometry.normals.data(), geometry.normals.size());
    if (!geometry.uvs.empty())
        mesh->SetUv(0, geometry.uvs.data(), geometry.uvs.size());
    mesh->SetIndices(geometry.indices.data(), geometry.indices.size(), 0, kPrimitiveTriangles);
    return mesh;
}

Mesh* MakeQuadMesh()
{
    return MakeMesh(MakeQuadGeometry());
}

Mesh* MakeCubeMesh()
{
    return MakeMesh(MakeCubeGeometry());
}

Mesh* MakeUVSphereMesh(int rings, int segments)
{
    return MakeMesh(MakeUVSphereGeometry(rings, segments));
}

Mesh* MakeStripMesh()
{
    Mesh* mesh = NewFixtureMesh();
    std::vector<Vector3f> positions;
    for (int i = 0; i < 6; ++i)
        positions.push_back(Vector3f(float(i / 2), float(i % 2), 0));
    SetPositions(*mesh, positions);
    const uint16_t strip[6] = {0, 1, 2, 3, 4, 5};
    mesh->SetIndices(strip, 6, 0, kPrimitiveTriangleStrip);
    return mesh;
}

Mesh* MakeMixedTopologyMesh()
{
    Mesh* mesh = NewFixtureMesh();
    std::vector<Vector3f> positions;
    // Vertex (x, y) gets the number y * 4 + x. The triangles, the strip and the quad fill the
    // left, middle and right cells, and the lines run along the bottom and top edges.
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 4; ++x)
            positions.push_back(Vector3f(float(x), float(y), 0));
    SetPositions(*mesh, positions);
    // Makes room for sub-meshes 1 to 3 ahead of the SetIndices calls that address them.
    mesh->SetSubMeshCount(4, false);
    const uint16_t triangles[6] = {0, 1, 5, 0, 5, 4};
    const uint16_t strip[4] = {1, 2, 5, 6};
    const uint16_t quads[4] = {2, 3, 7, 6};
    const uint16_t lines[4] = {0, 3, 4, 7};
    mesh->SetIndices(triangles, 6, 0, kPrimitiveTriangles);
    mesh->SetIndices(strip, 4, 1, kPrimitiveTriangleStrip);
    mesh->SetIndices(quads, 4, 2, kPrimitiveQuads);
    mesh->SetIndices(lines, 4, 3, kPrimitiveLines);
    return mesh;
}

Mesh* MakeTwoBoneArmMesh(int influences)
{
    Mesh* mesh = NewFixtureMesh();
    std::vector<Vector3f> positions;
    std::vector<uint32_t> indices;
    const float ringX[4] = {0.0f, 2.0f / 3.0f, 4.0f / 3.0f, 2.0f};
    const Vector3f around[4] = {{0, 0.25f, 0}, {0, 0, 0.25f}, {0, -0.25f, 0}, {0, 0, -0.25f}};
    for (float x : ringX)
        for (const Vector3f& offset : around)
            positions.push_back(Vector3f(x, 0, 0) + offset);
    for (uint32_t ring = 0; ring < 3; ++ring)
        for (uint32_t k = 0; k < 4; ++k)
        {
            // The modulo joins the last vertex of a ring to its first: ring 0, k = 3 gives a = 3,
            // b = 0, c = 7, d = 4. The tube's two ends stay open.
            const uint32_t a = ring * 4 + k, b = ring * 4 + (k + 1) % 4, c = a + 4, d = b + 4;
            for (uint32_t i : {a, b, c, b, d, c})
                indices.push_back(i);
        }
    SetPositions(*mesh, positions);
    mesh->SetIndices(indices.data(), indices.size(), 0, kPrimitiveTriangles);

    // Bind poses map mesh space into each bone's space.
    Matrix4x4f bindPoses[2];
    bindPoses[0].SetIdentity();
    // Moves the joint at x = 1 to the origin of bone 1's space.
    bindPoses[1].SetTranslate(Vector3f(-1, 0, 0));
    mesh->SetBindposes(bindPoses, 2);

    std::vector<BoneInfluence> weights(positions.size());
    for (size_t v = 0; v < positions.size(); ++v)
    {
        const int ring = int(v / 4);
        const int mainBone = ring < 2 ? 0 : 1;
        BoneInfluence& w = weights[v];
        for (int k = 0; k < 4; ++k)
        {
            w.weight[k] = 0.0f;
            w.boneIndex[k] = 0;
        }
        w.boneIndex[0] = mainBone;
        w.weight[0] = 1.0f;
        if (influences >= 2 && (ring == 1 || ring == 2))
        {
            w.weight[0] = 0.75f;
            w.boneIndex[1] = 1 - mainBone;
            w.weight[1] = 0.25f;
        }
        // Relies on the block above for the bone index in slot 1. The shares per bone stay the
        // same as with two influences: 0.6 + 0.15 = 0.75 on the main bone and 0.2 + 0.05 = 0.25 on
        // the other.
        if (influences >= 4 && (ring == 1 || ring == 2))
        {
            // Small extra shares on the same two bones.
            w.weight[0] = 0.6f;
            w.weight[1] = 0.2f;
            w.boneIndex[2] = mainBone;
            w.weight[2] = 0.15f;
            w.boneIndex[3] = 1 - mainBone;
            w.weight[3] = 0.05f;
        }
    }
    mesh->SetBoneWeights(weights.data(), weights.size());
    return mesh;
}

void AddTwoFrameBlendShape(Mesh& mesh)
{
    const uint32_t vertexCount = mesh.GetVertexCount();
    // A mesh without a normal channel grows along +Z instead.
    std::vector<Vector3f> normals(vertexCount, Vector3f(0, 0, 1));
    if (mesh.HasChannel(kShaderChannelNormal))
        mesh.ExtractNormalArray(normals.data());
    BlendShapeData shapes = mesh.GetBlendShapeData();
    // Frames already on the mesh are kept, so the new channel starts after them: with 3 present it
    // covers frames 3 and 4. This has to be read before the loop appends to the list.
    const int frameIndex = int(shapes.shapes.size());
    std::vector<Vector3f> deltas(vertexCount), normalDeltas(vertexCount);
    for (int frame = 0; frame < 2; ++frame)
    {
        const float scale = frame == 0 ? 0.5f : 1.0f;
        for (uint32_t v = 0; v < vertexCount; ++v)
        {
            deltas[v] = normals[v] * scale;
            normalDeltas[v] = frame == 1 && v == 0 ? Vector3f(0, 0.5f, 0) : Vector3f::zero;
        }
        MeshBlendShape shape;
        AppendBlendShapeFrameVertices(deltas.data(), normalDeltas.data(), nullptr, shapes.vertices, shape, vertexCount);
        shapes.shapes.push_back(shape);
        shapes.fullWeights.push_back(frame == 0 ? 50.0f : 100.0f);
    }
    MeshBlendShapeChannel channel;
    InitBlendShapeChannel("Grow", frameIndex, 2, channel);
    shapes.channels.push_back(channel);
    mesh.SwapBlendShapeData(shapes);
}
