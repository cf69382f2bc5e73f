/*
 * Exercises mesh editing and read-back: setting vertices, indices, vertex channels, raw stream
 * bytes, sub-meshes, bounds and blend shapes, then checking the stored data, the logged text and
 * the notifications sent to a mesh's users. The helpers in the unnamed namespace turn mesh data
 * into std::vector so that expectations can compare it with literal lists. Log captures and user
 * recorders are created after the setup edits, so they see only the operations under test.
 */
#include "Runtime/Core/Math/Matrix3x3f.h"
#include "Runtime/Core/Math/Quaternionf.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Meshes/CookingPhysicsForTests.h"
#include "Tests/Support/Meshes/MeshTestFixture.h"

#include <cstring>

namespace
{
// Goes through GetTriangles, so strips and quads arrive already split into separate triangles. Use
// IndexBuffer to see the stored indices instead.
std::vector<uint32_t> Triangles(const Mesh& mesh)
{
    dynamic_array<uint32_t> out;
    mesh.GetTriangles(out);
    return std::vector<uint32_t>(out.begin(), out.end());
}

// Reinterprets the raw index bytes as 16-bit values, across all sub-meshes in storage order. The
// byte count has to be even, because the vector's size rounds down while memcpy copies every byte.
std::vector<uint16_t> IndexBuffer(const Mesh& mesh)
{
    const dynamic_array<uint8_t>& bytes = mesh.GetIndexBuffer();
    std::vector<uint16_t> indices(bytes.size() / 2);
    // An empty vector may return a null data pointer, which memcpy must not be given even for zero
    // bytes.
    if (!indices.empty())
        std::memcpy(indices.data(), bytes.data(), bytes.size());
    return indices;
}

std::vector<Vector3f> Positions(const Mesh& mesh)
{
    std::vector<Vector3f> out(mesh.GetVertexCount());
    mesh.ExtractVertexArray(out.data());
    return out;
}

std::vector<Vector3f> Normals(const Mesh& mesh)
{
    std::vector<Vector3f> out(mesh.GetVertexCount());
    mesh.ExtractNormalArray(out.data());
    return out;
}

// Compares with a tolerance, for boxes computed from vertices. Boxes that are merely kept or
// copied are compared with == in the tests below.
bool SameBox(const AABB& a, const AABB& b)
{
    return CompareApproximately(a.m_Center, b.m_Center) && CompareApproximately(a.m_Extent, b.m_Extent);
}
} // namespace

// ---- Refusals and limits ----

TEST_F(MeshTest, RefusalsAndLimits)
{
    // Sizes around the limits: 65000 is the largest count accepted, 3 is too few for a quad whose
    // highest index is 3, 4 matches the quad, and 5 changes its vertex count without breaking any
    // index.
    const std::vector<Vector3f> v65000(65000), v65001(65001), v3(3), v4(4, Vector3f::one), v5(5);
    const std::vector<Vector3f> n3(3, Vector3f::zAxis);
    const std::vector<Vector2f> uv3(3);
    // Index 4 equals the quad's vertex count, which makes it the first index out of range.
    const uint32_t farIndex[3] = {0, 1, 4};
    const uint32_t twoIndices[2] = {0, 1};
    const uint16_t sixteen[3] = {0, 3, 2};
    // Room for the quad's four vertices at 32 bytes each: position 12, normal 12 and uv 8. The
    // buffer is shared by the cases, and the check of the successful GetVertexData case reads what
    // its run has just written.
    uint8_t stream[4 * 32] = {};
    // Source for the SetVertexData cases, whose offset and count are in vertices. With four
    // vertices, offset 5 is refused as an offset, offset 3 with count 2 is refused as a count (3 +
    // 2 = 5), and offset 3 with count 1 ends exactly at 4 and succeeds.
    const uint8_t zeros[2 * 32] = {};

    // Setters without a return value report true even when refused, so for them a refusal shows
    // only in the log and in the check.
    const struct
    {
        const char* name;
        std::function<bool(Mesh&)> run; // the operation's result (true for void)
        bool result;
        const char* message; // logged text, or null for none
        std::function<void(Mesh&)> check;
    } cases[] = {
        {"65000 vertices",
         [&](Mesh& m)
         {
             m.SetIndices(twoIndices, 0, 0, kPrimitiveTriangles);
             m.SetVertices(v65000.data(), 65000);
             return true;
         },
         true, nullptr, [](Mesh& m) { EXPECT_EQ(m.GetVertexCount(), 65000u); }},
        {"65001 vertices",
         [&](Mesh& m)
         {
             m.SetVertices(v65001.data(), 65001);
             return true;
         },
         true, "Mesh.vertices is too large. A mesh may not have more than 65000 vertices.",
         [](Mesh& m) { EXPECT_EQ(m.GetVertexCount(), 4u); }},
        {"fewer vertices than the indices need",
         [&](Mesh& m)
         {
             m.SetVertices(v3.data(), 3);
             return true;
         },
         true,
         "Mesh.vertices is too small. The supplied vertex array has less vertices than are referenced by the "
         "triangles array.",
         [](Mesh& m) { EXPECT_EQ(m.GetVertexCount(), 4u); }},
        {"the same count keeps the bounds",
         [&](Mesh& m)
         {
             m.SetVertices(v4.data(), 4);
             return true;
         },
         true, nullptr,
         [](Mesh& m)
         {
             // The positions are replaced but the box is still that of the old quad. Code that
             // moves vertices without changing their number has to recalculate the bounds itself.
             EXPECT_EQ(Positions(m)[2], Vector3f::one);
             EXPECT_TRUE(SameBox(m.GetBounds(), AABB(Vector3f::zero, Vector3f(0.5f, 0.5f, 0))));
         }},
        {"a new count recalculates them",
         [&](Mesh& m)
         {
             m.SetVertices(v5.data(), 5);
             return true;
         },
         true, nullptr, [](Mesh& m) { EXPECT_TRUE(SameBox(m.GetBounds(), AABB())); }},
        {"normals of the wrong size",
         [&](Mesh& m)
         {
             m.SetNormals(n3.data(), 3);
             return true;
         },
         true,
         "Mesh.normals is out of bounds. The supplied array needs to be the same size as the Mesh.vertices array.",
         [](Mesh& m) { EXPECT_EQ(Normals(m)[0], Vector3f::zAxis); }},
        {"uv 2 of the wrong size",
         [&](Mesh& m)
         {
             // The channel argument counts from zero and the message from one, so channel 2 is
             // reported as uv3.
             m.SetUv(2, uv3.data(), 3);
             return true;
         },
         true, "Mesh.uv3 is out of bounds.", [](Mesh& m) { EXPECT_FALSE(m.HasChannel(kShaderChannelTexCoord2)); }},
        {"an empty array removes the channel",
         [&](Mesh& m)
         {
             // A count of zero means removal and is not compared with the vertex count, unlike the
             // three normals refused above.
             m.SetNormals(nullptr, 0);
             return true;
         },
         true, nullptr, [](Mesh& m) { EXPECT_FALSE(m.HasChannel(kShaderChannelNormal)); }},
        {"uv channel 4 is ignored",
         [&](Mesh& m)
         {
             m.SetUv(4, uv3.data(), 3);
             // Null data with a nonzero count is ignored too and leaves channel 0 in place.
             // Removal, as with the normals above, takes a count of zero.
             m.SetUv(0, nullptr, 5, 4);
             return true;
         },
         true, nullptr, [](Mesh& m) { EXPECT_TRUE(m.HasChannel(kShaderChannelTexCoord0)); }},
        {"triangles is NULL",
         [&](Mesh& m) { return m.SetIndices(static_cast<const uint32_t*>(nullptr), 3, 0, kPrimitiveTriangles); }, false,
         "failed setting triangles. triangles is NULL", nullptr},
        {"sub-mesh out of bounds", [&](Mesh& m) { return m.SetIndices(twoIndices, 0, 1, kPrimitiveTriangles); }, false,
         "Failed setting triangles. Submesh index is out of bounds.", nullptr},
        {"not a multiple of 3", [&](Mesh& m) { return m.SetIndices(twoIndices, 2, 0, kPrimitiveTriangles); }, false,
         "Failed setting triangles. The number of supplied triangle indices must be a multiple of 3.", nullptr},
        {"an index at the vertex count", [&](Mesh& m) { return m.SetIndices(farIndex, 3, 0, kPrimitiveTriangles); },
         false,
         "Failed setting triangles. Some indices are referencing out of bounds vertices. IndexCount: 3, VertexCount: 4",
         nullptr},
        {"lines take any count", [&](Mesh& m) { return m.SetIndices(twoIndices, 2, 0, kPrimitiveLines); }, true,
         nullptr,
         [](Mesh& m) {
             EXPECT_EQ(IndexBuffer(m), (std::vector<uint16_t>{0, 1}));
         }},
        {"resize only",
         [&](Mesh& m) { return m.SetIndicesComplex(nullptr, 9, 0, kPrimitiveTriangles, kSetIndicesResizeOnly); }, true,
         nullptr,
         [](Mesh& m) {
             // With no source array, the six existing indices survive the resize and the three
             // added ones are zero.
             EXPECT_EQ(IndexBuffer(m), (std::vector<uint16_t>{0, 1, 2, 0, 2, 3, 0, 0, 0}));
         }},
        {"16-bit indices", [&](Mesh& m) { return m.SetIndices(sixteen, 3, 0, kPrimitiveTriangles); }, true, nullptr,
         [](Mesh& m)
         {
             EXPECT_EQ(IndexBuffer(m), (std::vector<uint16_t>{0, 3, 2}));
             // The vertex range runs from the lowest to the highest index, so {0, 3, 2} gives
             // first 0 and count 3 - 0 + 1 = 4, although vertex 1 is not used.
             EXPECT_EQ(m.GetSubMeshFast(0).firstVertex, 0u);
             EXPECT_EQ(m.GetSubMeshFast(0).vertexCount, 4u);
         }},
        {"three sub-meshes",
         [&](Mesh& m)
         {
             m.SetSubMeshCount(3, false);
             return true;
         },
         true, nullptr,
         [](Mesh& m)
         {
             ASSERT_EQ(m.GetSubMeshCount(), 3u);
             for (uint32_t i : {1u, 2u})
             {
                 // Added sub-meshes are empty and start where the existing data ends: six 16-bit
                 // indices, or 12 bytes.
                 EXPECT_EQ(m.GetSubMeshFast(i).firstByte, 12u);
                 EXPECT_EQ(m.GetSubMeshFast(i).indexCount, 0u);
                 EXPECT_EQ(m.GetSubMeshFast(i).topology, uint32_t(kPrimitiveTriangles));
             }
         }},
        {"GetVertexData of a wrong element size", [&](Mesh& m) { return m.GetVertexData(stream, 12, 4, 0); }, false,
         "Array in GetVertexData() has wrong element size. Got 12 but expected 32.", nullptr},
        {"GetVertexData of a wrong size", [&](Mesh& m) { return m.GetVertexData(stream, 32, 3, 0); }, false,
         "Array in GetVertexData() has wrong size. Got 3 but expected 4.", nullptr},
        {"GetVertexData of stream 4", [&](Mesh& m) { return m.GetVertexData(stream, 32, 4, 4); }, false,
         "GetVertexData", nullptr},
        {"GetVertexData", [&](Mesh& m) { return m.GetVertexData(stream, 32, 4, 0); }, true, nullptr,
         [&](Mesh&)
         {
             float x;
             // Skips the 32 bytes of vertex 0 and reads the first float of vertex 1, its x
             // position. Copying the bytes avoids reading a float through a byte pointer.
             std::memcpy(&x, stream + 32, 4);
             EXPECT_EQ(x, 0.5f);
         }},
        {"SetVertexData of a wrong element size", [&](Mesh& m) { return m.SetVertexData(zeros, 24, 1, 0, 0); }, false,
         "Array in SetVertexData() has wrong element size. Got 24 but expected 32.", nullptr},
        {"SetVertexData of stream 4", [&](Mesh& m) { return m.SetVertexData(zeros, 32, 1, 0, 4); }, false,
         "Invalid stream index in SetVertexData", nullptr},
        {"SetVertexData past the end", [&](Mesh& m) { return m.SetVertexData(zeros, 32, 1, 5, 0); }, false,
         "Invalid destOffset in SetVertexDataRange()", nullptr},
        {"SetVertexData too many", [&](Mesh& m) { return m.SetVertexData(zeros, 32, 2, 3, 0); }, false,
         "Invalid count in SetVertexDataRange()", nullptr},
        {"SetVertexData into the last vertex", [&](Mesh& m) { return m.SetVertexData(zeros, 32, 1, 3, 0); }, true,
         nullptr, [](Mesh& m) { EXPECT_EQ(Positions(m)[3], Vector3f::zero); }},
        {"bone weights of the wrong size",
         [&](Mesh& m) { return m.SetBoneWeights(std::vector<BoneInfluence>(3).data(), 3); }, false,
         "Mesh.boneWeights is out of bounds.", [](Mesh& m) { EXPECT_TRUE(m.GetSkin().empty()); }},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // A new quad for each case keeps one case's edits out of the next.
        Mesh* mesh = Track(MakeQuadMesh());
        // Adds the normals that bring the stride to the 32 bytes expected by the stream cases, and
        // gives the removal and wrong-size cases a channel to work on.
        mesh->SetNormals(std::vector<Vector3f>(4, Vector3f::zAxis).data(), 4);
        const std::vector<uint16_t> indicesBefore = IndexBuffer(*mesh);
        LogCapture log;
        EXPECT_EQ(c.run(*mesh), c.result);
        if (c.message != nullptr)
        {
            // The streamed text is evaluated only if the expectation fails, and the count is
            // tested first because the log may then be empty.
            EXPECT_TRUE(log.Contains(c.message)) << (log.Count() ? log.Entries()[0].text : "nothing logged");
            // An operation that logs a refusal must leave the index buffer exactly as it was.
            EXPECT_EQ(IndexBuffer(*mesh), indicesBefore);
        }
        else
            EXPECT_EQ(log.Count(), 0u) << log.Entries()[0].text;
        if (c.check)
            c.check(*mesh);
    }
}

// Sub-meshes share one index buffer, so resizing one shifts the byte offsets of those behind it
// while their indices stay the same. The test grows the first sub-mesh, shrinks it, and then drops
// the last two.
TEST_F(MeshTest, SettingAnEarlierSubMeshMovesTheLaterOnes)
{
    Mesh* mesh = Track(MakeMixedTopologyMesh());
    ASSERT_EQ(mesh->GetSubMeshFast(1).firstByte, 12u);
    const uint32_t longer[9] = {0, 1, 5, 0, 5, 4, 1, 2, 6};
    ASSERT_TRUE(mesh->SetIndices(longer, 9, 0, kPrimitiveTriangles));
    // Sub-mesh 0 grows from 6 to 9 indices, so the next one starts at 9 * 2 = 18 bytes. The later
    // ones hold four indices each and follow at steps of 8 bytes: 26 and 34.
    EXPECT_EQ(mesh->GetSubMeshFast(1).firstByte, 18u);
    EXPECT_EQ(mesh->GetSubMeshFast(2).firstByte, 26u);
    EXPECT_EQ(mesh->GetSubMeshFast(3).firstByte, 34u);
    EXPECT_EQ(mesh->GetTotalIndexCount(), 21u);
    EXPECT_EQ(IndexBuffer(*mesh),
              (std::vector<uint16_t>{0, 1, 5, 0, 5, 4, 1, 2, 6, 1, 2, 5, 6, 2, 3, 7, 6, 0, 3, 4, 7}));

    const uint32_t shorter[3] = {1, 2, 6};
    ASSERT_TRUE(mesh->SetIndices(shorter, 3, 0, kPrimitiveTriangles));
    EXPECT_EQ(mesh->GetSubMeshFast(1).firstByte, 6u);
    EXPECT_EQ(IndexBuffer(*mesh), (std::vector<uint16_t>{1, 2, 6, 1, 2, 5, 6, 2, 3, 7, 6, 0, 3, 4, 7}));
    // Indices 1, 2 and 6 span vertices 1 to 6, which is six vertices.
    EXPECT_EQ(mesh->GetSubMeshFast(0).firstVertex, 1u);
    EXPECT_EQ(mesh->GetSubMeshFast(0).vertexCount, 6u);

    mesh->SetSubMeshCount(2, false);
    // Lowering the count discards the indices of the removed sub-meshes: 3 + 4 = 7 remain.
    EXPECT_EQ(mesh->GetTotalIndexCount(), 7u);
}

TEST_F(MeshTest, SettingIndicesNotifiesAndBoundsTheSubMesh)
{
    Mesh* mesh = Track(MakeMixedTopologyMesh());
    MeshUserRecorder& user = NewUser(*mesh);
    CookingPhysicsForTests physics;
    // The physics mesh is obtained before the edit, so that the check further down concerns a mesh
    // whose shared physics data was already requested.
    ASSERT_NE(mesh->GetSharedPxMesh(), nullptr);
    const uint32_t corner[3] = {2, 3, 7};
    ASSERT_TRUE(mesh->SetIndices(corner, 3, 2, kPrimitiveTriangles));
    // Users hear about the changed bounds before the modification, and the order is part of the
    // expectation.
    EXPECT_EQ(user.messages, (std::vector<std::string>{"bounds", "modify"}));
    // The sub-mesh box covers only vertices 2, 3 and 7: x from 2 to 3 and y from 0 to 1.
    EXPECT_TRUE(SameBox(mesh->GetBounds(2), AABB(Vector3f(2.5f, 0.5f, 0), Vector3f(0.5f, 0.5f, 0))));
    EXPECT_TRUE(mesh->IsSharedPhysicsMeshDirty());

    // The whole-mesh range for a single sub-mesh.
    mesh->SetBounds(AABB(Vector3f(7, 7, 7), Vector3f::one));
    // With this flag the sub-mesh takes over the mesh's vertex range and box. Scanning the indices
    // 2, 3 and 7 would have given first vertex 2 and count 6; here it is 0 and 8, and the box
    // centre is the one set just above.
    ASSERT_TRUE(mesh->SetIndicesComplex(corner, 3, 0, kPrimitiveTriangles, kSetIndicesRangeFromWholeMesh));
    EXPECT_EQ(mesh->GetSubMeshFast(0).firstVertex, 0u);
    EXPECT_EQ(mesh->GetSubMeshFast(0).vertexCount, 8u);
    EXPECT_EQ(mesh->GetSubMeshFast(0).localAABB.m_Center, Vector3f(7, 7, 7));
}

// ---- Reading triangles ----

TEST_F(MeshTest, TrianglesOfEveryTopologyAndTheLineSubMeshRefused)
{
    Mesh* mesh = Track(MakeMixedTopologyMesh());
    LogCapture log;
    // The strip {1, 2, 5, 6} becomes 1, 2, 5 and 5, 2, 6, with the second triangle's order swapped
    // to keep its winding. The quad {2, 3, 7, 6} becomes 2, 3, 7 and 2, 7, 6.
    EXPECT_EQ(Triangles(*mesh), (std::vector<uint32_t>{0, 1, 5, 0, 5, 4, 1, 2, 5, 5, 2, 6, 2, 3, 7, 2, 7, 6}));
    EXPECT_TRUE(log.Contains("Failed getting triangles. Submesh topology is lines or points."));
    // The line sub-mesh is skipped with a single message, and the triangles of the others are
    // still returned.
    EXPECT_EQ(log.Count(), 1u);

    dynamic_array<uint32_t> one;
    mesh->GetTriangles(one, 2);
    EXPECT_EQ(std::vector<uint32_t>(one.begin(), one.end()), (std::vector<uint32_t>{2, 3, 7, 2, 7, 6}));
    log.Clear();
    // The array still holds six indices from the previous call, so this also shows that a refused
    // request empties it.
    mesh->GetTriangles(one, 4);
    EXPECT_TRUE(one.empty());
    EXPECT_TRUE(log.Contains("Failed getting triangles. Submesh index is out of bounds."));

    // GetIndices returns the stored indices without conversion, so it accepts the line sub-mesh
    // that GetTriangles refuses.
    mesh->GetIndices(one, 3);
    EXPECT_EQ(std::vector<uint32_t>(one.begin(), one.end()), (std::vector<uint32_t>{0, 3, 4, 7}));
    mesh->GetIndices(one, 4);
    EXPECT_TRUE(log.Contains("Failed getting indices. Submesh index is out of bounds."));
}

TEST_F(MeshTest, ExtractTriangleReachesTheLastTriangleAndNoFurther)
{
    Mesh* mesh = Track(MakeCubeMesh());
    uint32_t triangle[3];
    // Twelve triangles make 11 the last valid index and 12 the first refused one.
    ASSERT_TRUE(mesh->ExtractTriangle(11, triangle));
    EXPECT_EQ(triangle[0], 20u);
    EXPECT_EQ(triangle[1], 22u);
    EXPECT_EQ(triangle[2], 23u);
    EXPECT_FALSE(mesh->ExtractTriangle(12, triangle));
}

// Primitives are counted from the number of indices, while the triangle count also looks at their
// values. A strip has n - 2 primitives, so an empty one gives -2 but no triangles, and {0, 0, 1,
// 2} has two primitives of which one is degenerate. The triangle count stays 0 for quads, although
// GetTriangles does split them.
TEST_F(MeshTest, PrimitiveAndTriangleCounts)
{
    const struct
    {
        int topology;
        std::vector<uint16_t> indices;
        int primitives, triangles;
    } cases[] = {
        {kPrimitiveTriangles, {0, 1, 2, 0, 2, 3}, 2, 2}, {kPrimitiveTriangleStrip, {}, -2, 0},
        {kPrimitiveTriangleStrip, {0, 1, 2, 3}, 2, 2},   {kPrimitiveTriangleStrip, {0, 0, 1, 2}, 2, 1},
        {kPrimitiveQuads, {0, 1, 2, 3, 0, 1}, 2, 0},     {kPrimitiveLines, {0, 1, 2}, 1, 0},
        {kPrimitiveLineStrip, {0, 1, 2}, 2, 0},          {kPrimitivePoints, {0, 1, 2}, 3, 0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.topology << " with " << c.indices.size());
        Mesh* mesh = Track(MakeQuadMesh());
        ASSERT_TRUE(mesh->SetIndices(c.indices.data(), c.indices.size(), 0, c.topology));
        EXPECT_EQ(mesh->GetPrimitiveCount(), c.primitives);
        EXPECT_EQ(mesh->CalculateTriangleCount(), c.triangles);
        // The mask has one bit per topology value, and this mesh has a single sub-mesh, so exactly
        // one bit is set.
        EXPECT_EQ(mesh->GetTopologyMask(), 1u << c.topology);
        EXPECT_TRUE(mesh->HasTopology(c.topology));
    }
}

// ---- Bounds, normals and defaults ----

TEST_F(MeshTest, RecalculatedNormalsOfAFlatQuadFaceItsPlane)
{
    Mesh* mesh = Track(MakeQuadMesh());
    // Removing the normals first means that RecalculateNormals has to create the channel, not just
    // overwrite it.
    mesh->SetNormals(nullptr, 0);
    MeshUserRecorder& user = NewUser(*mesh);
    mesh->RecalculateNormals();
    for (const Vector3f& n : Normals(*mesh))
        EXPECT_TRUE(CompareApproximately(n, Vector3f::zAxis, 1e-6f)) << n.x << " " << n.y << " " << n.z;
    EXPECT_EQ(user.messages, (std::vector<std::string>{"modify"}));

    // Larger faces weigh more; a vertex no triangle uses stays zero.
    const Vector3f positions[5] = {{0, 0, 0}, {2, 0, 0}, {0, 2, 0}, {0, 0, 1}, {5, 5, 5}};
    const uint16_t fold[6] = {0, 1, 2, 0, 3, 1};
    // The cast selects the 16-bit overload, which a bare nullptr could not do.
    mesh->SetIndices(static_cast<const uint16_t*>(nullptr), 0, 0, kPrimitiveTriangles);
    mesh->SetVertices(positions, 5);
    mesh->SetIndices(fold, 6, 0, kPrimitiveTriangles);
    mesh->RecalculateNormals();
    const std::vector<Vector3f> normals = Normals(*mesh);
    // Vertex 0 belongs to both faces. Their unnormalised cross products are (0, 0, 4) and (0, 2,
    // 0), and the sum is normalised only at the end, so the larger face pulls the normal towards
    // +Z.
    EXPECT_TRUE(CompareApproximately(normals[0], Normalize(Vector3f(0, 2, 4)), 1e-6f));
    EXPECT_EQ(normals[4], Vector3f::zero);
}

// Resizing keeps the channel values of the old vertices and fills in the new ones. Colours default
// to opaque white, while normals, tangents (including w) and uvs default to zero.
TEST_F(MeshTest, GrowingAMeshGivesWhiteColoursAndZeroForTheRest)
{
    Mesh* mesh = Track(MakeQuadMesh());
    const ColorRGBA32 red[4] = {{255, 0, 0, 255}, {255, 0, 0, 255}, {255, 0, 0, 255}, {255, 0, 0, 255}};
    mesh->SetColors(red, 4);
    mesh->SetTangents(std::vector<Vector4f>(4, Vector4f(1, 0, 0, 1)).data(), 4);
    std::vector<Vector3f> six = Positions(*mesh);
    six.push_back(Vector3f(3, 3, 3));
    six.push_back(Vector3f(-3, -3, -3));
    mesh->SetVertices(six.data(), 6);

    ASSERT_EQ(mesh->GetVertexCount(), 6u);
    std::vector<ColorRGBA32> colors(6);
    mesh->ExtractColorArray(colors.data());
    std::vector<Vector4f> tangents(6);
    mesh->ExtractTangentArray(tangents.data());
    std::vector<float> uvs(12);
    mesh->ExtractUvArray(0, uvs.data(), 2);
    const std::vector<Vector3f> normals = Normals(*mesh);
    EXPECT_EQ(colors[0].r, 255);
    EXPECT_EQ(colors[0].g, 0);
    EXPECT_EQ(tangents[3].x, 1.0f);
    for (int v = 4; v < 6; ++v)
    {
        EXPECT_EQ(colors[v].r, 255);
        EXPECT_EQ(colors[v].g, 255);
        EXPECT_EQ(colors[v].a, 255);
        EXPECT_EQ(normals[v], Vector3f::zero);
        EXPECT_EQ(tangents[v].x, 0.0f);
        EXPECT_EQ(tangents[v].w, 0.0f);
        EXPECT_EQ(uvs[2 * v], 0.0f);
        EXPECT_EQ(uvs[2 * v + 1], 0.0f);
    }
    // The vertex count changed, so the box was recalculated. The two added corners at 3 and -3
    // define it alone.
    EXPECT_TRUE(SameBox(mesh->GetBounds(), AABB(Vector3f::zero, Vector3f(3, 3, 3))));
}

TEST_F(MeshTest, BoundsReachOverTheBlendShapeFrames)
{
    Mesh* mesh = Track(MakeQuadMesh());
    AddTwoFrameBlendShape(*mesh);
    MeshUserRecorder& user = NewUser(*mesh);
    mesh->RecalculateBounds();
    // The second frame moves every vertex one unit along +Z.
    EXPECT_TRUE(SameBox(mesh->GetBounds(), AABB(Vector3f(0, 0, 0.5f), Vector3f(0.5f, 0.5f, 0.5f))));
    EXPECT_TRUE(SameBox(mesh->GetBounds(0), AABB(Vector3f::zero, Vector3f(0.5f, 0.5f, 0))));
    EXPECT_EQ(user.messages, (std::vector<std::string>{"bounds"}));
}

// The flag affects only the vertex channels. Either way the vertices, indices, skin and blend
// shapes go, one empty sub-mesh remains, and the bind poses and the bounds are kept.
TEST_F(MeshTest, ClearKeepsTheLayoutOnlyWhenAsked)
{
    for (bool keep : {true, false})
    {
        SCOPED_TRACE(keep);
        Mesh* mesh = Track(MakeTwoBoneArmMesh(2));
        AddTwoFrameBlendShape(*mesh);
        const AABB bounds = mesh->GetBounds();
        const uint32_t channels = mesh->GetAvailableChannels();
        mesh->Clear(keep);
        EXPECT_EQ(mesh->GetVertexCount(), 0u);
        EXPECT_EQ(mesh->GetAvailableChannels(), keep ? channels : 0u);
        EXPECT_EQ(mesh->GetSubMeshCount(), 1u);
        EXPECT_EQ(mesh->GetTotalIndexCount(), 0u);
        EXPECT_TRUE(mesh->GetSkin().empty());
        EXPECT_EQ(mesh->GetBlendShapeChannelCount(), 0u);
        EXPECT_EQ(mesh->GetBindposeCount(), 2u);
        EXPECT_EQ(mesh->GetBounds(), bounds);
    }
}

TEST_F(MeshTest, CopyTransformedCarriesNormalsThroughTheInverseTranspose)
{
    Mesh* source = Track(MakeCubeMesh());
    const ColorRGBA32 color = {10, 20, 30, 40};
    source->SetColors(std::vector<ColorRGBA32>(24, color).data(), 24);
    Mesh* copy = NewMesh();
    MeshUserRecorder& user = NewUser(*copy);
    Matrix4x4f matrix;
    matrix.SetTRS(Vector3f(1, 2, 3), Quaternionf::identity(), Vector3f(2, 1, 1));
    // A shear, so that the normals are not just the rotated ones.
    matrix.Get(0, 1) = 1.0f;
    // The recorder is attached to the destination, which starts out as a new mesh, so the messages
    // checked at the end come from this call alone.
    copy->CopyTransformed(*source, matrix);

    ASSERT_EQ(copy->GetVertexCount(), 24u);
    EXPECT_EQ(copy->GetAvailableChannels(), source->GetAvailableChannels());
    EXPECT_EQ(Triangles(*copy), Triangles(*source));
    const std::vector<Vector3f> from = Positions(*source), to = Positions(*copy);
    const std::vector<Vector3f> fromNormals = Normals(*source), toNormals = Normals(*copy);
    // Normals need the inverse transpose once scale or shear is involved. With rows (2, 1, 0), (0,
    // 1, 0) and (0, 0, 1), the normal (1, 0, 0) becomes (0.5, -0.5, 0) before normalising. That is
    // perpendicular to the edge (0, 1, 0), which is carried to (1, 1, 0); the plain matrix would
    // have given (2, 0, 0), which is not.
    Matrix3x3f normalMatrix(matrix);
    normalMatrix.InvertTranspose();
    for (size_t v = 0; v < 24; ++v)
    {
        EXPECT_TRUE(CompareApproximately(to[v], matrix.MultiplyPoint3(from[v]), 1e-5f));
        EXPECT_TRUE(CompareApproximately(toNormals[v], Normalize(normalMatrix.MultiplyVector3(fromNormals[v])), 1e-5f));
        // A transformed normal stays perpendicular to the transformed face.
        EXPECT_NEAR(Magnitude(toNormals[v]), 1.0f, 1e-5f);
    }
    std::vector<ColorRGBA32> colors(24);
    copy->ExtractColorArray(colors.data());
    EXPECT_EQ(colors[5].b, 30);
    // The box is taken over from the source untransformed, even though the vertices have been
    // scaled, sheared and moved. Accordingly the user gets "modify" but no "bounds".
    EXPECT_EQ(copy->GetBounds(), source->GetBounds());
    EXPECT_EQ(user.messages, (std::vector<std::string>{"modify"}));
}

TEST_F(MeshTest, SwappedBlendShapesAreTheMeshsOwnAndNotify)
{
    Mesh* mesh = Track(MakeQuadMesh());
    MeshUserRecorder& user = NewUser(*mesh);
    BlendShapeData shapes;
    MeshBlendShapeChannel channel;
    InitBlendShapeChannel("Smile", 0, 0, channel);
    shapes.channels.push_back(channel);
    mesh->SwapBlendShapeData(shapes);
    // Clearing the caller's object after the swap shows that the mesh does not share its channel
    // list.
    shapes.channels.clear();
    EXPECT_EQ(mesh->GetBlendShapeChannelCount(), 1u);
    EXPECT_STREQ(GetBlendShapeChannelName(mesh->GetBlendShapeData(), 0), "Smile");
    EXPECT_EQ(user.messages, (std::vector<std::string>{"modify"}));
}
