/*
 * Generates geometry from formulas and turns it into Mesh objects through a GameBuilder.
 * CreateMesh copies a MeshGeometry's arrays into a new mesh; CreateMeshOfKind calls it with a
 * small bowl-shaped grid and then adds one feature, such as a skin or blend shapes, whose data is
 * computed from the vertex number and so is the same on each run. MakeBuiltinMeshGeometry is a
 * separate path: it picks a generator by resource name and fills plain arrays, with no mesh or
 * builder involved. The closed shapes share one winding rule: the cross product of a triangle's
 * first two edges, taken from its first corner, points out of the shape.
 */
#include "Tools/GameBuilder/MeshWriter.h"

#include "Runtime/Core/Math/ColorRGBA.h"
#include "Runtime/Core/Math/Matrix4x4f.h"
#include "Runtime/Core/Math/MathConstants.h"
#include "Runtime/Core/Math/Vector4f.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/MeshBlendShapes.h"
#include "Tools/GameBuilder/GameBuilder.h"
#include "Tools/GameBuilder/GridGeometry.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <string>
#include <utility>

namespace
{
// GetMeshKindName indexes this by the enum's value, so the entries must keep MeshKind's order. A
// kind added without a name here would leave a null entry at the end.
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
        // The surface's slopes are 0.2 (x - 2) along x and 0.1 z along z, and the normal is
        // (-slope x, 1, -slope z) normalized. At x = 0, z = 0 the height is 0.4 and the normal
        // points along (0.4, 1, 0). A change to the height formula needs the same change here.
        g.normals[v] = Normalize(Vector3f(-0.2f * (p.x - 2.0f), 1.0f, -0.1f * p.z));
    }
    return g;
}

// Fills the channels that CreateMesh leaves out; positions, normals and the first UV set are
// already there. Values differ from vertex to vertex, so a swapped or shifted element shows.
void AddAllChannels(Mesh& mesh)
{
    const uint32_t n = mesh.GetVertexCount();
    std::vector<Vector4f> tangents(n);
    std::vector<ColorRGBA32> colors(n);
    std::vector<Vector2f> uv1(n);
    // Three floats a vertex, tightly packed, to have one UV set of another width than two; the
    // SetUv call below passes that 3.
    std::vector<float> uv2(n * 3);
    std::vector<Vector2f> uv3(n);
    for (uint32_t v = 0; v < n; ++v)
    {
        // (0.6, 0, -0.8) has length 1, and the sign in w alternates so that both values occur.
        tangents[v] = Vector4f(0.6f, 0.0f, -0.8f, v % 2 == 0 ? 1.0f : -1.0f);
        // The casts wrap modulo 256: with the bowl's 20 vertices, red at vertex 16 is 272 and is
        // stored as 16.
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

// The indices assume rows of five vertices and at least two rows, as the bowl has; on a narrower
// grid they would join the wrong vertices.
void SplitIntoTopologies(Mesh& mesh)
{
    // Over the grid's first two rows of vertices (0-4 and 5-9).
    const uint32_t triangles[6] = {0, 5, 1, 1, 5, 6};
    // Three triangles: 1-6-2, 2-6-7 once the strip's alternating winding is undone, and 2-7-3.
    const uint32_t strip[5] = {1, 6, 2, 7, 3};
    const uint32_t quads[8] = {2, 7, 8, 3, 3, 8, 9, 4};
    const uint32_t lines[4] = {0, 4, 5, 9};
    // Submeshes 1 to 3 must exist before their indices are set. Submesh 0 already holds the whole
    // grid from CreateMesh and is overwritten with two triangles.
    mesh.SetSubMeshCount(4, false);
    mesh.SetIndices(triangles, 6, 0, kPrimitiveTriangles);
    mesh.SetIndices(strip, 5, 1, kPrimitiveTriangleStrip);
    mesh.SetIndices(quads, 8, 2, kPrimitiveQuads);
    mesh.SetIndices(lines, 4, 3, kPrimitiveLines);
}

// Three bones, with one to four influences a vertex in turn.
void AddSkin(Mesh& mesh)
{
    const uint32_t n = mesh.GetVertexCount();
    Matrix4x4f bindPoses[3];
    for (int b = 0; b < 3; ++b)
        bindPoses[b].SetTranslate(Vector3f(-float(b), 0, 0));
    // Each pose moves by -b along x, the inverse of a bone standing at x = b, so the bones lie at
    // x = 0, 1 and 2.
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
            // With three bones, the fourth influence comes back to the first one's bone: vertex 3
            // gets bones 0, 1, 2, 0 with weights 0.4, 0.3, 0.2, 0.1. Slots without weight name
            // bone 0, so that each index stays in range.
            weights[v].boneIndex[k] = share[k] > 0 ? int32_t((v + uint32_t(k)) % 3) : 0;
        }
    }
    mesh.SetBoneWeights(weights.data(), n);
    // A reference into the mesh, so the pushes below change it directly. There is one hash for
    // each bind pose, and the root's is the first of them.
    dynamic_array<uint32_t>& hashes = mesh.GetBonePathHashes();
    hashes.clear();
    for (uint32_t hash : {0x1111u, 0x2222u, 0x3333u})
        hashes.push_back(hash);
    mesh.SetRootBonePathHash(0x1111u);
}

// One channel of two frames. Every third vertex rises by 0.5 in the first frame and by 1 in the
// second, while the others keep zero deltas.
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
            // Only vertex 0 of the second frame changes its normal, so the two frames differ in
            // more than scale. Both arrays are rewritten in full for each frame, and nothing
            // carries over.
            normalDeltas[v] = frame == 1 && v == 0 ? Vector3f(0, 0, 0.5f) : Vector3f::zero;
        }
        MeshBlendShape shape;
        // Both frames append to the same vertex array, so the order of these calls must match the
        // order of shapes and fullWeights. The null stands for absent tangent deltas.
        AppendBlendShapeFrameVertices(deltas.data(), normalDeltas.data(), nullptr, shapes.vertices, shape, n);
        shapes.shapes.push_back(shape);
        shapes.fullWeights.push_back(frame == 0 ? 50.0f : 100.0f);
    }
    MeshBlendShapeChannel channel;
    // The channel covers the two frames from index 0, at weights 50 and 100.
    InitBlendShapeChannel("Rise", 0, 2, channel);
    shapes.channels.push_back(channel);
    mesh.SwapBlendShapeData(shapes);
}
} // namespace

// A value outside the enum gives an empty string, not null.
const char* GetMeshKindName(MeshKind kind)
{
    const int index = int(kind);
    return index >= 0 && index < kMeshKindCount ? kKindNames[index] : "";
}

MeshGeometry MakeGridMeshGeometry(int columns, int rows)
{
    return MakeGridGeometryOf<MeshGeometry>(columns, rows);
}

// Only creates and fills the mesh; placing it in a file is left to the caller. Normals and UVs are
// optional, and an empty array leaves that channel unset.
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

// A kind outside the enum matches no case and gives a nameless plain bowl.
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
    // CreateMesh took the bounds before the new submeshes or blend shapes existed, so they are
    // taken again.
    mesh.RecalculateBounds();
    mesh.SetMeshCompression(compression);
    return mesh;
}

namespace
{
// A square face from its lower left corner, seen from outside: up is the
// edge u, right the edge v. The texture stands upright on it, its u to the
// right and its v up, so that an image is not mirrored.
void AddFace(MeshGeometry& g, const Vector3f& origin, const Vector3f& u, const Vector3f& v)
{
    // Taken before the pushes, so that the indices refer to this face's own corners: a second face
    // has base 4 and indices 4, 5, 6, 4, 6, 7. Faces share no vertices, which keeps the edges
    // sharp; a cube has 24.
    const uint32_t base = uint32_t(g.positions.size());
    // Swapping u and v would turn both the normal and the winding to the other side.
    const Vector3f normal = Normalize(Cross(u, v));
    const Vector3f corners[4] = {origin, origin + u, origin + u + v, origin + v};
    const Vector2f uvs[4] = {{0, 0}, {0, 1}, {1, 1}, {1, 0}};
    for (int k = 0; k < 4; ++k)
    {
        g.positions.push_back(corners[k]);
        g.normals.push_back(normal);
        g.uvs.push_back(uvs[k]);
    }
    // Counter-clockwise seen from the side the normal points to, as the
    // engine's own normals take it.
    for (uint32_t i : {0u, 1u, 2u, 0u, 2u, 3u})
        g.indices.push_back(base + i);
}

// Rings from the top pole to the bottom one; the upper half lifted by lift
// and the lower lowered by it (a capsule; 0 gives a sphere).
MeshGeometry MakeRoundGeometry(float radius, float lift, int rings, int segments)
{
    // Needs at least two rings and one segment: the divisions below fail on zero, and a single
    // ring yields no triangles.
    MeshGeometry g;
    for (int r = 0; r <= rings; ++r)
    {
        const float theta = kPI * float(r) / float(rings);
        // The last column repeats the first one's position with u = 1 instead of 0, so the texture
        // does not run backwards across the seam. With 24 segments a row has 25 vertices.
        for (int s = 0; s <= segments; ++s)
        {
            const float phi = 2.0f * kPI * float(s) / float(segments);
            const Vector3f n(std::sin(theta) * std::cos(phi), std::cos(theta), std::sin(theta) * std::sin(phi));
            // An even ring count has a middle ring, which stays at y = 0. For the capsule (radius
            // and lift 0.5, 16 rings) that is ring 8; the bands on both sides of it stretch, and
            // the poles reach y = 1 and -1. The normals ignore the lift.
            const float offset = r * 2 < rings ? lift : r * 2 > rings ? -lift : 0.0f;
            g.positions.push_back(n * radius + Vector3f(0, offset, 0));
            g.normals.push_back(n);
            g.uvs.push_back(Vector2f(float(s) / float(segments), 1.0f - float(r) / float(rings)));
        }
    }
    const uint32_t row = uint32_t(segments + 1);
    for (int r = 0; r < rings; ++r)
        for (int s = 0; s < segments; ++s)
        {
            // a and b lie on the upper ring, c and d below them. On the first band a and b meet at
            // the pole, and on the last c and d do, so one triangle of each quad would have no
            // area there.
            const uint32_t a = uint32_t(r) * row + uint32_t(s), b = a + 1, c = a + row, d = c + 1;
            // The poles' rows are triangles.
            if (r != 0)
                for (uint32_t i : {a, b, c})
                    g.indices.push_back(i);
            if (r != rings - 1)
                for (uint32_t i : {b, d, c})
                    g.indices.push_back(i);
        }
    return g;
}

// Radius 0.5, from y = -1 to 1. The wall and the caps have separate vertices because their normals
// differ at the rim; 24 segments make 102 vertices.
MeshGeometry MakeCylinderGeometry(int segments)
{
    MeshGeometry g;
    const uint32_t row = uint32_t(segments + 1);
    for (int side = 0; side < 2; ++side)
        for (int s = 0; s <= segments; ++s)
        {
            const float phi = 2.0f * kPI * float(s) / float(segments);
            const Vector3f n(std::cos(phi), 0, std::sin(phi));
            g.positions.push_back(n * 0.5f + Vector3f(0, side == 0 ? 1.0f : -1.0f, 0));
            g.normals.push_back(n);
            g.uvs.push_back(Vector2f(float(s) / float(segments), side == 0 ? 1.0f : 0.0f));
        }
    for (int s = 0; s < segments; ++s)
    {
        const uint32_t a = uint32_t(s), b = a + 1, c = a + row, d = c + 1;
        for (uint32_t i : {a, b, c, b, d, c})
            g.indices.push_back(i);
    }
    // Caps: a centre and a ring each.
    for (int cap = 0; cap < 2; ++cap)
    {
        const float y = cap == 0 ? 1.0f : -1.0f;
        // The cap's ring starts right after its centre: with 24 segments the centres are vertices
        // 50 and 76.
        const uint32_t centre = uint32_t(g.positions.size());
        g.positions.push_back(Vector3f(0, y, 0));
        g.normals.push_back(Vector3f(0, y, 0));
        g.uvs.push_back(Vector2f(0.5f, 0.5f));
        for (int s = 0; s <= segments; ++s)
        {
            const float phi = 2.0f * kPI * float(s) / float(segments);
            g.positions.push_back(Vector3f(0.5f * std::cos(phi), y, 0.5f * std::sin(phi)));
            g.normals.push_back(Vector3f(0, y, 0));
            g.uvs.push_back(Vector2f(0.5f + 0.5f * std::cos(phi), 0.5f + 0.5f * std::sin(phi)));
        }
        for (int s = 0; s < segments; ++s)
        {
            const uint32_t a = centre + 1 + uint32_t(s), b = a + 1;
            // Both rings run in the same direction, which looks reversed from below, so the two
            // caps need opposite orders.
            if (cap == 0)
                for (uint32_t i : {centre, b, a})
                    g.indices.push_back(i);
            else
                for (uint32_t i : {centre, a, b})
                    g.indices.push_back(i);
        }
    }
    return g;
}

// Outward winding: each triangle turned to face away from the inside point.
void OrientOutwards(MeshGeometry& g, const Vector3f& inside)
{
    // Written as t + 2 < size, the test also holds for an empty list, where size - 2 would wrap
    // around.
    for (size_t t = 0; t + 2 < g.indices.size(); t += 3)
    {
        const Vector3f a = g.positions[g.indices[t]], b = g.positions[g.indices[t + 1]],
                       c = g.positions[g.indices[t + 2]];
        const Vector3f centre = (a + b + c) * (1.0f / 3.0f);
        // A negative product means that the triangle faces the inside point; swapping two corners
        // reverses it. This is reliable only for shapes whose faces all look away from that point,
        // such as convex ones around it.
        if (Dot(Cross(b - a, c - a), centre - inside) < 0.0f)
            std::swap(g.indices[t + 1], g.indices[t + 2]);
    }
}

// An icosahedron subdivided the given number of times, its vertices pushed
// out to one sphere; then scaled so that its nearest face plane lies at 1 from
// the origin: the mesh covers the unit sphere, as a light volume must.
MeshGeometry MakeLightSphereGeometry(int subdivisions)
{
    // The golden ratio, which makes all the edges between the 12 corners below equally long.
    const float t = (1.0f + std::sqrt(5.0f)) * 0.5f;
    std::vector<Vector3f> v = {{-1, t, 0},  {1, t, 0},  {-1, -t, 0}, {1, -t, 0}, {0, -1, t},  {0, 1, t},
                               {0, -1, -t}, {0, 1, -t}, {t, 0, -1},  {t, 0, 1},  {-t, 0, -1}, {-t, 0, 1}};
    std::vector<uint32_t> f = {0, 11, 5,  0, 5,  1, 0, 1, 7, 0, 7,  10, 0, 10, 11, 1, 5, 9, 5, 11,
                               4, 11, 10, 2, 10, 7, 6, 7, 1, 8, 3,  9,  4, 3,  4,  2, 3, 2, 6, 3,
                               6, 8,  3,  8, 9,  4, 9, 5, 2, 4, 11, 6,  2, 10, 8,  6, 7, 9, 8, 1};
    for (Vector3f& p : v)
        p = Normalize(p);
    for (int level = 0; level < subdivisions; ++level)
    {
        // Two triangles share each edge, and this map gives both the same new vertex. One level
        // makes 42 vertices out of 12; without the map it would make 72.
        std::map<std::pair<uint32_t, uint32_t>, uint32_t> midpoints;
        auto midpoint = [&](uint32_t a, uint32_t b)
        {
            // Neighbours walk a shared edge in opposite directions, so the key is sorted.
            const std::pair<uint32_t, uint32_t> key(std::min(a, b), std::max(a, b));
            auto found = midpoints.find(key);
            if (found != midpoints.end())
                return found->second;
            v.push_back(Normalize(v[a] + v[b]));
            const uint32_t index = uint32_t(v.size() - 1);
            midpoints[key] = index;
            return index;
        };
        std::vector<uint32_t> finer;
        for (size_t i = 0; i < f.size(); i += 3)
        {
            const uint32_t a = f[i], b = f[i + 1], c = f[i + 2];
            const uint32_t ab = midpoint(a, b), bc = midpoint(b, c), ca = midpoint(c, a);
            // Three corner triangles and the middle one, each wound like its parent. Two levels
            // turn 20 faces into 320.
            for (uint32_t k : {a, ab, ca, b, bc, ab, c, ca, bc, ab, bc, ca})
                finer.push_back(k);
        }
        f = finer;
    }
    MeshGeometry g;
    g.positions = v;
    g.indices = f;
    OrientOutwards(g, Vector3f(0, 0, 0));
    // No face plane of a mesh inscribed in the unit sphere is farther away than 1.
    float nearest = 1.0f;
    for (size_t i = 0; i < f.size(); i += 3)
    {
        const Vector3f a = v[f[i]], b = v[f[i + 1]], c = v[f[i + 2]];
        // The distance of the face's plane from the origin. OrientOutwards turned only the copy in
        // g, so f may still hold inward triangles, hence the absolute value. Without subdivision
        // the result is about 0.795, and the mesh grows by about 1.26.
        nearest = std::min(nearest, std::fabs(Dot(Normalize(Cross(b - a, c - a)), a)));
    }
    for (Vector3f& p : g.positions)
    {
        // Stored before the scaling, while the position still has length 1 and serves as the
        // normal.
        g.normals.push_back(p);
        p = p * (1.0f / nearest);
        g.uvs.push_back(Vector2f(0, 0));
    }
    return g;
}

// Apex at the origin, opening along +z to a base at z = 1 spanning -1 to 1;
// flat faces.
MeshGeometry MakeLightPyramidGeometry()
{
    const Vector3f apex(0, 0, 0);
    const Vector3f base[4] = {{-1, -1, 1}, {1, -1, 1}, {1, 1, 1}, {-1, 1, 1}};
    MeshGeometry g;
    auto triangle = [&g](const Vector3f& a, const Vector3f& b, const Vector3f& c)
    {
        const Vector3f normal = Normalize(Cross(b - a, c - a));
        for (const Vector3f& p : {a, b, c})
        {
            // The index is taken before the push, when the size equals the coming vertex's number.
            g.indices.push_back(uint32_t(g.positions.size()));
            g.positions.push_back(p);
            g.normals.push_back(normal);
            g.uvs.push_back(Vector2f(0, 0));
        }
    };
    // The later base corner comes first, which makes the sides face outwards; the remainder joins
    // side 3 back to corner 0.
    for (int side = 0; side < 4; ++side)
        triangle(apex, base[(side + 1) % 4], base[side]);
    triangle(base[0], base[1], base[2]);
    triangle(base[0], base[2], base[3]);
    return g;
}
} // namespace

bool MakeBuiltinMeshGeometry(const char* name, MeshGeometry& out)
{
    // A null name becomes an empty one, which matches no shape and returns false.
    std::string n = name != nullptr ? name : "";
    // The older rows of the table name the same shapes as the "New-" ones
    // that CreatePrimitive uses.
    if (n == "Sphere.fbx" || n == "Capsule.fbx" || n == "Cylinder.fbx" || n == "Plane.fbx")
        n = "New-" + n;
    // Cleared before the name is matched, so an unknown name leaves out empty.
    out = MeshGeometry();
    if (n == "Cube.fbx")
    {
        const float h = 0.5f;
        // In each call the cross product of the two edges must give the axis named beside it: here
        // (0, 1, 0) x (1, 0, 0) = (0, 0, -1).
        AddFace(out, Vector3f(-h, -h, -h), Vector3f(0, 1, 0), Vector3f(1, 0, 0)); // -Z
        AddFace(out, Vector3f(h, -h, h), Vector3f(0, 1, 0), Vector3f(-1, 0, 0));  // +Z
        AddFace(out, Vector3f(h, -h, -h), Vector3f(0, 1, 0), Vector3f(0, 0, 1));  // +X
        AddFace(out, Vector3f(-h, -h, h), Vector3f(0, 1, 0), Vector3f(0, 0, -1)); // -X
        AddFace(out, Vector3f(-h, h, -h), Vector3f(0, 0, 1), Vector3f(1, 0, 0));  // +Y
        AddFace(out, Vector3f(-h, -h, h), Vector3f(0, 0, -1), Vector3f(1, 0, 0)); // -Y
    }
    else if (n == "New-Sphere.fbx")
        out = MakeRoundGeometry(0.5f, 0.0f, 16, 24);
    else if (n == "New-Capsule.fbx")
        out = MakeRoundGeometry(0.5f, 0.5f, 16, 24);
    else if (n == "New-Cylinder.fbx")
        out = MakeCylinderGeometry(24);
    else if (n == "New-Plane.fbx")
    {
        // The grid starts at the origin, so moving it by half its 10 units centres it, from -5 to
        // 5.
        out = MakeGridMeshGeometry(10, 10);
        for (Vector3f& p : out.positions)
            p = Vector3f(p.x - 5.0f, 0, p.z - 5.0f);
    }
    else if (n == "Quad.fbx")
        AddFace(out, Vector3f(-0.5f, -0.5f, 0), Vector3f(0, 1, 0), Vector3f(1, 0, 0));
    else if (n == "icosahedron.fbx")
        out = MakeLightSphereGeometry(0);
    else if (n == "icosphere.fbx")
        out = MakeLightSphereGeometry(2);
    else if (n == "pyramid.fbx")
        out = MakeLightPyramidGeometry();
    else
        return false;
    return true;
}
