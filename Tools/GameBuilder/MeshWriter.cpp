#include "Tools/GameBuilder/MeshWriter.h"

#include "Runtime/Core/Math/ColorRGBA.h"
#include "Runtime/Core/Math/Matrix4x4f.h"
#include "Runtime/Core/Math/Vector4f.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/MeshBlendShapes.h"
#include "Tools/GameBuilder/GameBuilder.h"

#include <cmath>

namespace
{
const char* const kKindNames[kMeshKindCount] = {"Plain", "AllChannels", "Topologies", "Skinned", "BlendShapes"};

// A patch of 4 x 3 quads bent into a gentle bowl, so that normals and
// bounds are not trivial.
MeshGeometry MakeBowlGeometry()
{
    MeshGeometry g = MakeGridMeshGeometry(4, 3);
    for (size_t v = 0; v < g.positions.size(); ++v)
    {
        Vector3f& p = g.positions[v];
        p.y = 0.1f * (p.x - 2.0f) * (p.x - 2.0f) + 0.05f * p.z * p.z;
        g.normals[v] = Normalize(Vector3f(-0.2f * (p.x - 2.0f), 1.0f, -0.1f * p.z));
    }
    return g;
}

void AddAllChannels(Mesh& mesh)
{
    const uint32_t n = mesh.GetVertexCount();
    std::vector<Vector4f> tangents(n);
    std::vector<ColorRGBA32> colors(n);
    std::vector<Vector2f> uv1(n);
    std::vector<float> uv2(n * 3);
    std::vector<Vector2f> uv3(n);
    for (uint32_t v = 0; v < n; ++v)
    {
        tangents[v] = Vector4f(0.6f, 0.0f, -0.8f, v % 2 == 0 ? 1.0f : -1.0f);
        colors[v] = ColorRGBA32(uint8_t(v * 17), uint8_t(255 - v * 9), uint8_t(v * 5), 200);
        uv1[v] = Vector2f(0.25f + 0.01f * float(v), 0.75f);
        uv2[v * 3 + 0] = float(v) / float(n);
        uv2[v * 3 + 1] = 0.5f;
        uv2[v * 3 + 2] = 1.0f - float(v) / float(n);
        uv3[v] = Vector2f(float(v % 3) / 2.0f, float(v % 5) / 4.0f);
    }
    mesh.SetTangents(tangents.data(), n);
    mesh.SetColors(colors.data(), n);
    mesh.SetUv(1, uv1.data(), n);
    mesh.SetUv(2, uv2.data(), 3, n);
    mesh.SetUv(3, uv3.data(), n);
}

void SplitIntoTopologies(Mesh& mesh)
{
    // Over the grid's first two rows of vertices (0-4 and 5-9).
    const uint32_t triangles[6] = {0, 5, 1, 1, 5, 6};
    const uint32_t strip[5] = {1, 6, 2, 7, 3};
    const uint32_t quads[8] = {2, 7, 8, 3, 3, 8, 9, 4};
    const uint32_t lines[4] = {0, 4, 5, 9};
    mesh.SetSubMeshCount(4, false);
    mesh.SetIndices(triangles, 6, 0, kPrimitiveTriangles);
    mesh.SetIndices(strip, 5, 1, kPrimitiveTriangleStrip);
    mesh.SetIndices(quads, 8, 2, kPrimitiveQuads);
    mesh.SetIndices(lines, 4, 3, kPrimitiveLines);
}

void AddSkin(Mesh& mesh)
{
    const uint32_t n = mesh.GetVertexCount();
    Matrix4x4f bindPoses[3];
    for (int b = 0; b < 3; ++b)
        bindPoses[b].SetTranslate(Vector3f(-float(b), 0, 0));
    mesh.SetBindposes(bindPoses, 3);
    std::vector<BoneInfluence> weights(n);
    for (uint32_t v = 0; v < n; ++v)
    {
        // Shares that the 31st steps of compression cannot all hit exactly.
        const float shares[4][4] = {
            {1.0f, 0, 0, 0}, {0.7f, 0.3f, 0, 0}, {0.5f, 0.3f, 0.2f, 0}, {0.4f, 0.3f, 0.2f, 0.1f}};
        const float* share = shares[v % 4];
        for (int k = 0; k < 4; ++k)
        {
            weights[v].weight[k] = share[k];
            weights[v].boneIndex[k] = share[k] > 0 ? int32_t((v + uint32_t(k)) % 3) : 0;
        }
    }
    mesh.SetBoneWeights(weights.data(), n);
    dynamic_array<uint32_t>& hashes = mesh.GetBonePathHashes();
    hashes.clear();
    for (uint32_t hash : {0x1111u, 0x2222u, 0x3333u})
        hashes.push_back(hash);
    mesh.SetRootBonePathHash(0x1111u);
}

void AddBlendShape(Mesh& mesh)
{
    const uint32_t n = mesh.GetVertexCount();
    BlendShapeData shapes;
    std::vector<Vector3f> deltas(n), normalDeltas(n);
    for (int frame = 0; frame < 2; ++frame)
    {
        for (uint32_t v = 0; v < n; ++v)
        {
            deltas[v] = v % 3 == 0 ? Vector3f(0, 0.5f * float(frame + 1), 0) : Vector3f::zero;
            normalDeltas[v] = frame == 1 && v == 0 ? Vector3f(0, 0, 0.5f) : Vector3f::zero;
        }
        MeshBlendShape shape;
        AppendBlendShapeFrameVertices(deltas.data(), normalDeltas.data(), nullptr, shapes.vertices, shape, n);
        shapes.shapes.push_back(shape);
        shapes.fullWeights.push_back(frame == 0 ? 50.0f : 100.0f);
    }
    MeshBlendShapeChannel channel;
    InitBlendShapeChannel("Rise", 0, 2, channel);
    shapes.channels.push_back(channel);
    mesh.SwapBlendShapeData(shapes);
}
} // namespace

const char* GetMeshKindName(MeshKind kind)
{
    const int index = int(kind);
    return index >= 0 && index < kMeshKindCount ? kKindNames[index] : "";
}

MeshGeometry MakeGridMeshGeometry(int columns, int rows)
{
    MeshGeometry g;
    const uint32_t row = uint32_t(columns + 1);
    for (int z = 0; z <= rows; ++z)
        for (int x = 0; x <= columns; ++x)
        {
            g.positions.push_back(Vector3f(float(x), 0, float(z)));
            g.normals.push_back(Vector3f(0, 1, 0));
            g.uvs.push_back(Vector2f(float(x) / float(columns), float(z) / float(rows)));
        }
    for (int z = 0; z < rows; ++z)
        for (int x = 0; x < columns; ++x)
        {
            const uint32_t a = uint32_t(z) * row + uint32_t(x), b = a + 1, c = a + row, d = c + 1;
            for (uint32_t i : {a, c, b, b, c, d})
                g.indices.push_back(i);
        }
    return g;
}

Mesh& CreateMesh(GameBuilder& builder, const char* name, const MeshGeometry& geometry)
{
    Mesh& mesh = builder.CreateObject<Mesh>();
    mesh.SetName(name);
    mesh.SetVertices(geometry.positions.data(), geometry.positions.size());
    if (!geometry.normals.empty())
        mesh.SetNormals(geometry.normals.data(), geometry.normals.size());
    if (!geometry.uvs.empty())
        mesh.SetUv(0, geometry.uvs.data(), geometry.uvs.size());
    mesh.SetIndices(geometry.indices.data(), geometry.indices.size(), 0, kPrimitiveTriangles);
    mesh.RecalculateBounds();
    return mesh;
}

Mesh& CreateMeshOfKind(GameBuilder& builder, MeshKind kind, uint8_t compression)
{
    Mesh& mesh = CreateMesh(builder, GetMeshKindName(kind), MakeBowlGeometry());
    switch (kind)
    {
    case MeshKind::kPlain:
        break;
    case MeshKind::kAllChannels:
        AddAllChannels(mesh);
        break;
    case MeshKind::kTopologies:
        SplitIntoTopologies(mesh);
        break;
    case MeshKind::kSkinned:
        AddSkin(mesh);
        break;
    case MeshKind::kBlendShapes:
        AddBlendShape(mesh);
        break;
    }
    mesh.RecalculateBounds();
    mesh.SetMeshCompression(compression);
    return mesh;
}
