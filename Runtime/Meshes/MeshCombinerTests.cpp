/*
 * Checks what combining meshes writes into a target mesh: channel values, stored colour bytes,
 * transformed positions, rebased triangles, joined skins, and the log texts and target state after
 * a refusal. Tests build small source meshes, wrap them in instances with a matrix and sub-mesh
 * index, run the combiner and compare the target with numbers worked out from the sources. The
 * last two tests cover static batching, where a vertex half and an index half work on the same
 * list and rely on vertex offsets the caller has filled in. The fixture records the meshes handed
 * to it and destroys them on teardown.
 */
#include "Runtime/Meshes/MeshCombiner.h"

#include "Runtime/Core/Math/ColorRGBA.h"
#include "Runtime/Core/Math/EulerAngles.h"
#include "Runtime/Core/Math/Quaternionf.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/ObjectModelTestSetUp.h"
#include "Tests/Support/LogCapture.h"
#include "Tests/Support/Meshes/MeshFixtures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace
{
class MeshCombinerTest : public ::testing::Test
{
protected:
    void SetUp() override { EnsureObjectModelForTests(); }
    void TearDown() override
    {
        for (Mesh* mesh : m_Meshes)
            if (Object::IDToPointer(mesh->GetInstanceID()) == mesh)
                DestroySingleObject(mesh);
    }
    // Renames the mesh and registers it for teardown, then returns the same pointer so that
    // construction can be wrapped in the call. The name matters where a test expects it inside a
    // log message, such as "Quad" or "Target".
    Mesh* Keep(Mesh* mesh, const char* name = "Part")
    {
        mesh->SetName(name);
        m_Meshes.push_back(mesh);
        return mesh;
    }
    // Sets just the mesh, matrix and sub-mesh index. Tests that need a lightmap rectangle, a
    // vertex offset or extra streams change those fields on the returned copy.
    static CombineInstance Instance(Mesh* mesh, const Matrix4x4f& transform = Matrix4x4f::identity, int subMesh = 0)
    {
        CombineInstance instance;
        instance.mesh = mesh;
        instance.transform = transform;
        instance.subMeshIndex = subMesh;
        return instance;
    }
    // Copies the items one by one into the temp-allocated list type that the combiner takes,
    // keeping their order, which decides where each instance's vertices land in the target.
    static CombineInstances List(std::initializer_list<CombineInstance> items)
    {
        CombineInstances list(kMemTempAlloc);
        for (const CombineInstance& i : items)
            list.push_back(i);
        return list;
    }
    // Returns indices as stored, with no conversion to triangles, so that winding and vertex
    // offsets can be compared exactly.
    static std::vector<uint32_t> Indices(const Mesh& mesh, uint32_t subMesh)
    {
        dynamic_array<uint32_t> out(kMemTempAlloc);
        mesh.GetIndices(out, subMesh);
        return std::vector<uint32_t>(out.begin(), out.end());
    }
    std::vector<Mesh*> m_Meshes;
};

// A tolerance of 0 demands equal components; the default leaves room for rounding after a matrix
// multiply.
void ExpectVector(const Vector3f& a, const Vector3f& b, float tolerance = 1e-5f)
{
    EXPECT_NEAR(a.x, b.x, tolerance);
    EXPECT_NEAR(a.y, b.y, tolerance);
    EXPECT_NEAR(a.z, b.z, tolerance);
}
} // namespace

TEST_F(MeshCombinerTest, OneInstanceWithIdentityCopiesEveryChannelAndTheTriangles)
{
    Mesh* quad = Keep(MakeQuadMesh());
    // The vertices differ from their neighbours and the w signs alternate, so a shifted copy or a
    // lost handedness sign shows up.
    std::vector<Vector4f> tangents = {{1, 0, 0, 1}, {0, 1, 0, -1}, {0, 0, 1, 1}, {1, 0, 0, -1}};
    quad->SetTangents(tangents.data(), 4);
    std::vector<ColorRGBA32> colors = {{10, 20, 30, 40}, {50, 60, 70, 80}, {90, 100, 110, 120}, {1, 2, 3, 4}};
    quad->SetColors(colors.data(), 4);
    Mesh* target = Keep(NewFixtureMesh(), "Target");
    CombineMeshes(List({Instance(quad)}), *target, true, true);
    ASSERT_EQ(target->GetVertexCount(), 4u);
    // Combining replaces the contents of the target but must leave its name as it was.
    EXPECT_EQ(std::string(target->GetName()), "Target");
    std::vector<ColorRGBA32> gotColors(4);
    target->ExtractColorArray(gotColors.data());
    for (uint32_t v = 0; v < 4; ++v)
    {
        ExpectVector(target->GetVertexBegin()[v], quad->GetVertexBegin()[v], 0);
        ExpectVector(target->GetNormalBegin()[v], quad->GetNormalBegin()[v], 0);
        EXPECT_EQ(target->GetTangentBegin()[v], quad->GetTangentBegin()[v]);
        EXPECT_EQ(target->GetUvBegin(0)[v], quad->GetUvBegin(0)[v]);
        EXPECT_EQ(gotColors[v], colors[v]);
    }
    EXPECT_EQ(Indices(*target, 0), Indices(*quad, 0));
}

// On a device that keeps vertex colours blue first the combined mesh stores
// them so, read back as they were given; elsewhere as given.
TEST_F(MeshCombinerTest, CombinedColoursAreStoredInTheDevicesByteOrder)
{
    struct Case
    {
        bool reversed;
        // The four bytes expected in the vertex buffer. Reversing swaps red and blue and leaves
        // green and alpha, so (200, 20, 5, 40) is held as (5, 20, 200, 40).
        ColorRGBA32 stored;
    };
    const bool saved = GetGraphicsCaps().reversedVertexColorByteOrder;
    for (const Case& c : {Case{false, ColorRGBA32(200, 20, 5, 40)}, Case{true, ColorRGBA32(5, 20, 200, 40)}})
    {
        SCOPED_TRACE(testing::Message() << "reversed " << c.reversed);
        // This has to come before SetColors, which reads the flag when called to decide the byte
        // order of the source mesh.
        GetGraphicsCaps().reversedVertexColorByteOrder = c.reversed;
        Mesh* quad = Keep(MakeQuadMesh());
        std::vector<ColorRGBA32> colors(4, ColorRGBA32(200, 20, 5, 40));
        quad->SetColors(colors.data(), 4);
        // This quad has no colour channel, so its four vertices must come out opaque white, a
        // value that looks the same in both byte orders.
        Mesh* plain = Keep(MakeQuadMesh());
        Mesh* target = Keep(NewFixtureMesh(), "Target");
        CombineMeshes(List({Instance(quad), Instance(plain)}), *target, true, true);
        ASSERT_EQ(target->GetVertexCount(), 8u);
        EXPECT_EQ(target->GetVertexColorsSwizzled(), c.reversed);
        std::vector<ColorRGBA32> got(8);
        target->ExtractColorArray(got.data());
        for (uint32_t v = 0; v < 8; ++v)
        {
            ColorRGBA32 stored;
            // Reads the raw bytes of the channel, whereas ExtractColorArray gives colours back in
            // their logical order. Comparing both proves that the bytes and the swizzle flag
            // agree.
            std::memcpy(&stored, target->GetChannelPointer(kShaderChannelColor, v), 4);
            EXPECT_EQ(stored, v < 4 ? c.stored : ColorRGBA32(255, 255, 255, 255)) << v;
            EXPECT_EQ(got[v], v < 4 ? colors[0] : ColorRGBA32(255, 255, 255, 255)) << v;
        }
    }
    GetGraphicsCaps().reversedVertexColorByteOrder = saved;
}

// Combines four instances, passing false as the third argument, which yields a sub-mesh for each.
// Their vertex counts are 4, 3, 4 and 4, so they start at vertices 0, 4, 7 and 11 and end at 15;
// the literal indices below follow from these starts.
TEST_F(MeshCombinerTest, TransformsLightmapOffsetsAndMissingChannels)
{
    Mesh* quad = Keep(MakeQuadMesh()); // positions, normals, UV0
    Mesh* bare = Keep(NewFixtureMesh(), "Bare");
    std::vector<Vector3f> positions = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    bare->SetVertices(positions.data(), 3);
    std::vector<uint32_t> triangle = {0, 1, 2};
    bare->SetIndices(triangle.data(), 3, 0, kPrimitiveTriangles);
    std::vector<ColorRGBA32> colors(4, ColorRGBA32(9, 9, 9, 9));
    quad->SetColors(colors.data(), 4);

    Matrix4x4f mirrored;
    // Negating one axis gives a negative determinant, which turns triangles inside out unless
    // their winding is reversed too.
    mirrored.SetScale(Vector3f(-1, 1, 1));
    Matrix4x4f scaled;
    scaled.SetTRS(Vector3f(5, 0, 0), EulerToQuaternion(Vector3f(0, 0.5f, 0)), Vector3f(2, 2, 2));
    Matrix4x4f stretched;
    stretched.SetScale(Vector3f(1, 3, 1));
    CombineInstance lightmapped = Instance(quad);
    // The first two components scale and the last two offset, so a UV0 of 1 becomes 1 x 2 + 0.5 =
    // 2.5 in UV1.
    lightmapped.lightmapScaleOffset = Vector4f(2, 2, 0.5f, 0.5f);
    Mesh* target = Keep(NewFixtureMesh(), "Target");
    CombineMeshes(List({lightmapped, Instance(bare, mirrored), Instance(quad, scaled), Instance(quad, stretched)}),
                  *target, false, true);
    ASSERT_EQ(target->GetVertexCount(), 15u);
    ASSERT_EQ(target->GetSubMeshCount(), 4u);

    // UV1 = UV0 x 2 + 0.5 for the lightmapped instance; the others copy UV0.
    ASSERT_TRUE(target->HasChannel(kShaderChannelTexCoord1));
    for (uint32_t v = 0; v < 4; ++v)
    {
        const Vector2f uv0 = quad->GetUvBegin(0)[v];
        EXPECT_EQ(target->GetUvBegin(1)[v], Vector2f(uv0.x * 2 + 0.5f, uv0.y * 2 + 0.5f));
        EXPECT_EQ(target->GetUvBegin(1)[7 + v], uv0);
    }
    // The bare triangle: normals (0, 1, 0), white, UVs zero, positions mirrored
    // and its winding reversed.
    std::vector<ColorRGBA32> got(15);
    target->ExtractColorArray(got.data());
    for (uint32_t v = 4; v < 7; ++v)
    {
        ExpectVector(target->GetNormalBegin()[v], Vector3f(0, 1, 0), 0);
        EXPECT_EQ(got[v], ColorRGBA32(255, 255, 255, 255));
        EXPECT_EQ(target->GetUvBegin(0)[v], Vector2f(0, 0));
        ExpectVector(target->GetVertexBegin()[v], Vector3f(-positions[v - 4].x, positions[v - 4].y, 0));
    }
    EXPECT_EQ(got[0], ColorRGBA32(9, 9, 9, 9));
    // The source triangle 0, 1, 2 is reversed to 2, 1, 0 and then moved by the start vertex 4,
    // which gives 6, 5, 4.
    EXPECT_EQ(Indices(*target, 1), (std::vector<uint32_t>{6, 5, 4}));
    // Uniform scale 2 keeps unit normals unit; non-uniform ones are normalised.
    for (uint32_t v = 7; v < 15; ++v)
        EXPECT_NEAR(Magnitude(target->GetNormalBegin()[v]), 1.0f, 1e-5f) << v;
    ExpectVector(target->GetVertexBegin()[7], scaled.MultiplyPoint3(quad->GetVertexBegin()[0]));
    // Quad indices 0, 1, 2, 0, 2, 3 moved by 7; the matrix has a positive determinant, so the
    // winding stays.
    EXPECT_EQ(Indices(*target, 2), (std::vector<uint32_t>{7, 8, 9, 7, 9, 10}));
    EXPECT_EQ(Indices(*target, 3), (std::vector<uint32_t>{11, 12, 13, 11, 13, 14}));
}

TEST_F(MeshCombinerTest, SkinsAreConcatenatedWithBoneOffsets)
{
    Mesh* three = Keep(MakeTwoBoneArmMesh(2));
    Matrix4x4f poses[3] = {Matrix4x4f::identity, Matrix4x4f::identity, Matrix4x4f::identity};
    // Only the third pose is moved, which makes it recognisable in the joined list. The first mesh
    // now has three poses and the second two, so the second's bones start at 3.
    poses[2].SetTranslate(Vector3f(0, 7, 0));
    three->SetBindposes(poses, 3);
    Mesh* two = Keep(MakeTwoBoneArmMesh(2));
    Mesh* target = Keep(NewFixtureMesh(), "Target");
    CombineMeshes(List({Instance(three), Instance(two)}), *target, true, true);
    ASSERT_EQ(target->GetBindposeCount(), 5u);
    EXPECT_EQ(target->GetBindpose()[2].GetPosition(), Vector3f(0, 7, 0));
    // Pose 1 of the second mesh lands at 3 + 1 = 4.
    EXPECT_EQ(target->GetBindpose()[4].GetPosition(), two->GetBindpose()[1].GetPosition());
    ASSERT_EQ(target->GetSkin().size(), 32u);
    for (uint32_t v = 0; v < 16; ++v)
        for (int k = 0; k < 4; ++k)
        {
            EXPECT_EQ(target->GetSkin()[v].boneIndex[k], three->GetSkin()[v].boneIndex[k]);
            // Bone indices of the second mesh move by the first mesh's pose count, while its
            // weights stay as they were. Without the offset its vertices would follow the first
            // mesh's bones.
            EXPECT_EQ(target->GetSkin()[16 + v].boneIndex[k], two->GetSkin()[v].boneIndex[k] + 3);
            EXPECT_EQ(target->GetSkin()[16 + v].weight[k], two->GetSkin()[v].weight[k]);
        }
    EXPECT_EQ(target->GetVertexData().GetStream(0).channelMask & 1u, 1u);
}

// Outcomes fall into three groups: a null instance is logged and skipped while the quad is still
// combined (4 vertices), a bad source leaves the target empty (0), and a bad target is refused
// before anything changes (3).
TEST_F(MeshCombinerTest, RefusalsLogTheirTextsAndLeaveTheTargetAlone)
{
    Mesh* quad = Keep(MakeQuadMesh(), "Quad");
    Mesh* locked = Keep(MakeQuadMesh(), "Locked");
    locked->SetIsReadable(false);
    Mesh* three = Keep(NewFixtureMesh(), "Three");
    std::vector<Vector3f> positions(3);
    three->SetVertices(positions.data(), 3);
    CombineInstance mismatched = Instance(quad);
    // The extra stream has three vertices against the quad's four, so the two cannot be paired
    // vertex by vertex.
    mismatched.additionalVertexStreams = three;
    struct Case
    {
        const char* name;
        std::vector<CombineInstance> list;
        bool targetReadable;
        const char* message;
        uint32_t vertices; // after the call; 3 = untouched
    };
    Mesh* target = Keep(NewFixtureMesh(), "Target");
    const Case cases[] = {
        {"null", {Instance(nullptr), Instance(quad)}, true, "Combine mesh instance 0 is null.", 4},
        {"bad sub-mesh",
         {Instance(quad, Matrix4x4f::identity, 1)},
         true,
         "Submesh index 1 is invalid for mesh Quad.",
         0},
        {"unreadable source", {Instance(locked)}, true, "Cannot combine mesh that does not allow access: Locked", 0},
        {"mismatched streams", {mismatched}, true, "Cannot combine mesh: Quad", 0},
        {"unreadable target",
         {Instance(quad)},
         false,
         "Cannot combine into mesh that does not allow access: Target",
         3},
        {"target in the input",
         {Instance(quad), Instance(target)},
         true,
         "Cannot combine into a mesh that is also in the CombineInstances input: Target",
         3},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The preceding case may have left the target unreadable, so access is restored before its
        // contents are rebuilt. Three vertices then mark an untouched target, since the cases that
        // write to it end with 4 or 0.
        target->SetIsReadable(true);
        target->Clear(false);
        target->SetVertices(positions.data(), 3);
        target->SetIsReadable(c.targetReadable);
        CombineInstances list(kMemTempAlloc);
        for (const CombineInstance& i : c.list)
            list.push_back(i);
        LogCapture log;
        CombineMeshes(list, *target, true, true);
        EXPECT_TRUE(log.Contains(c.message)) << c.message;
        EXPECT_EQ(target->GetVertexCount(), c.vertices);
    }
}

TEST_F(MeshCombinerTest, MoreVerticesThanSixteenBitIndicesAddressAreRefused)
{
    // 200 x 200 grid quads: 201 x 201 = 40401 vertices; two of them pass 65535.
    Mesh* grid = Keep(MakeMesh(MakeGridGeometry(200, 200)), "Grid");
    ASSERT_GT(grid->GetVertexCount() * 2, kMaxCombinedVertexCount);
    // Starting from a quad gives the refusals something to preserve: 4 vertices and 6 indices.
    Mesh* target = Keep(MakeQuadMesh(), "Target");
    {
        LogCapture log;
        CombineMeshes(List({Instance(grid), Instance(grid)}), *target, true, false);
        EXPECT_TRUE(log.Contains("more than 16-bit indices address"));
        EXPECT_EQ(target->GetVertexCount(), 4u);
        EXPECT_EQ(target->GetTotalIndexCount(), 6u);
    }
    // Static batching's index half with an explicit offset past the range.
    Mesh* quad = Keep(MakeQuadMesh());
    CombineInstance late = Instance(quad);
    // The quad's last vertex would be 65533 + 3 = 65536, one more than 16 bits can hold.
    late.vertexOffset = 65533;
    {
        LogCapture log;
        EXPECT_FALSE(StaticBatchingCombineIndices(List({late}), *target));
        EXPECT_TRUE(log.Contains("more than 16-bit indices address"));
        EXPECT_EQ(target->GetTotalIndexCount(), 6u);
        EXPECT_TRUE(target->GetIsReadable());
    }
    // The last vertex at 65535 is still addressable.
    late.vertexOffset = 65532;
    uint16_t written[7] = {};
    uint32_t running = 0;
    EXPECT_EQ(AppendSubMeshTriangles(late, true, running, written), 6u);
    EXPECT_EQ(std::vector<uint16_t>(written, written + 6),
              (std::vector<uint16_t>{65532, 65533, 65534, 65532, 65534, 65535}));
    // At offset 0 the quad's indices fit the four vertices the target already has.
    late.vertexOffset = 0;
    EXPECT_TRUE(StaticBatchingCombineIndices(List({late}), *target));
    // Success takes away read access but keeps the indices, whereas the refused call above left
    // the mesh readable.
    EXPECT_FALSE(target->GetIsReadable());
    EXPECT_TRUE(target->GetKeepIndices());
}

TEST_F(MeshCombinerTest, StaticBatchingHalvesMakeOneSubMeshPerInstanceAtItsOffset)
{
    Mesh* quad = Keep(MakeQuadMesh());
    Matrix4x4f moved;
    moved.SetTranslate(Vector3f(0, 0, 3));
    CombineInstances list = List({Instance(quad), Instance(quad, moved), Instance(quad)});
    // The vertex half appends instances in list order and the index half uses these offsets, so
    // they must be the running vertex counts: 0, 4 and 8 for quads of four.
    list[1].vertexOffset = 4;
    list[2].vertexOffset = 8;
    Mesh* batch = StaticBatchingCombineVertices(list, "Combined Mesh (root: scene)");
    ASSERT_NE(batch, nullptr);
    Keep(batch, "Combined Mesh (root: scene)");
    EXPECT_EQ(batch->GetVertexCount(), 12u);
    ExpectVector(batch->GetVertexBegin()[4], quad->GetVertexBegin()[0] + Vector3f(0, 0, 3));
    ASSERT_TRUE(StaticBatchingCombineIndices(list, *batch));
    ASSERT_EQ(batch->GetSubMeshCount(), 3u);
    EXPECT_EQ(batch->GetSubMeshFast(2).indexCount, 6u);
    EXPECT_FALSE(batch->GetIsReadable());
}
