/*
 * Meshes are written to a data folder by the builder, loaded back through the persistent manager
 * and compared with what was put in. The comparison uses a MeshSummary taken before writing, exact
 * for uncompressed meshes and looser for compressed ones. The tests cover the mesh kinds at the
 * four compression levels, equality across byte orders, and the shape and facing of the built-in
 * primitives.
 */
#include "Runtime/Core/Math/Vector4f.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Serialization/PersistentManager.h"
#include "Tools/GameBuilder/BuiltinResourceFiles.h"
#include "Tools/GameBuilder/GameBuilder.h"
#include "Tools/GameBuilder/GameDataTestFixture.h"
#include "Tools/GameBuilder/MeshWriter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace
{
// What a written mesh must keep through any compression.
struct MeshSummary
{
    uint32_t vertexCount;
    uint32_t channels;
    std::vector<uint8_t> indices;
    std::vector<uint32_t> topologies;
    std::vector<Vector3f> positions;
    std::vector<BoneInfluence> skin;
    // A count alone; the contents of the entries are not compared.
    size_t blendShapeEntries;
    uint32_t bindPoses;
    // The level from 0 to 3, which is also the index into kPositionTolerance.
    uint8_t compression;

    // Copies everything out of the mesh, so a later comparison does not need the written mesh any
    // more.
    static MeshSummary Of(Mesh& mesh)
    {
        MeshSummary s;
        s.vertexCount = mesh.GetVertexCount();
        s.channels = mesh.GetAvailableChannels();
        // Raw bytes, so a change of index width would show up as well as a change of value.
        s.indices.assign(mesh.GetIndexBuffer().begin(), mesh.GetIndexBuffer().end());
        for (const SubMesh& subMesh : mesh.GetSubMeshes())
            s.topologies.push_back(subMesh.topology);
        s.positions.resize(s.vertexCount);
        // An empty vector's data() may be null, so a mesh without vertices skips the call.
        if (s.vertexCount != 0)
            mesh.ExtractVertexArray(s.positions.data());
        s.skin.assign(mesh.GetSkin().begin(), mesh.GetSkin().end());
        s.blendShapeEntries = mesh.GetBlendShapeData().vertices.size();
        s.bindPoses = mesh.GetBindposeCount();
        s.compression = mesh.GetMeshCompression();
        return s;
    }
};

// The largest position error of each level for coordinates within [0, 4].
const float kPositionTolerance[4] = {0.0f, 1e-4f, 1e-3f, 1e-2f};

class MeshGameDataTest : public GameDataTest
{
protected:
    // Finds the instance ID from file and identifier, then dereferences it to get the object. The
    // cast does not check the class, so the identifier must be that of a mesh; a null result stays
    // null, and the tests assert on it.
    Mesh* Load(const char* fileName, int64_t local)
    {
        const QueltStr file((m_Folder / fileName).c_str());
        return static_cast<Mesh*>(PPtrBase::Dereference(GetPlayerPersistentManager().LookupInstanceID(file, local)));
    }

    // Writes one mesh of every kind at each level into the file; returns
    // the summaries and identifiers, kind-major.
    void WriteAllKinds(const char* fileName, const SerializedFileWriteOptions& options,
                       std::vector<MeshSummary>& summaries, std::vector<int64_t>& locals)
    {
        GameBuilder builder;
        builder.SetFileOptions(fileName, options);
        // Kind is the outer loop and level the inner, so an entry's index is kind * 4 + level. The
        // test that reads the lists back depends on this order.
        for (int kind = 0; kind < kMeshKindCount; ++kind)
            for (uint8_t level = 0; level <= 3; ++level)
            {
                Mesh& mesh = CreateMeshOfKind(builder, MeshKind(kind), level);
                // Taken from the mesh in memory before the file is written, so it holds the
                // full-precision input.
                summaries.push_back(MeshSummary::Of(mesh));
                locals.push_back(builder.Place(fileName, mesh));
            }
        QueltStr error;
        ASSERT_TRUE(builder.WriteDataFolder(m_Folder.Path().c_str(), &error)) << error.c_str();
    }

    // Compares in two steps: counts, indices and topologies must match at any level and positions
    // within the level's tolerance; after that, level 0 demands an identical skin and returns,
    // while compressed meshes are checked for properties that survive rounding.
    void ExpectKept(const MeshSummary& written, Mesh& read, const std::string& what)
    {
        const MeshSummary got = MeshSummary::Of(read);
        EXPECT_EQ(got.vertexCount, written.vertexCount) << what;
        EXPECT_EQ(got.channels, written.channels) << what;
        EXPECT_EQ(got.indices, written.indices) << what;
        EXPECT_EQ(got.topologies, written.topologies) << what;
        EXPECT_EQ(got.blendShapeEntries, written.blendShapeEntries) << what;
        EXPECT_EQ(got.bindPoses, written.bindPoses) << what;
        EXPECT_EQ(got.compression, written.compression) << what;
        // Must stop the function on a mismatch, because the loop below indexes both lists with the
        // same v.
        ASSERT_EQ(got.positions.size(), written.positions.size()) << what;
        // At level 0 the tolerance is 0, so positions must be equal. At level 2 a written 1.0 may
        // come back as 1.0005 but not as 1.002.
        for (size_t v = 0; v < got.positions.size(); ++v)
            for (int axis = 0; axis < 3; ++axis)
                EXPECT_NEAR(got.positions[v][axis], written.positions[v][axis], kPositionTolerance[written.compression])
                    << what << " vertex " << v;
        ASSERT_EQ(got.skin.size(), written.skin.size()) << what;
        if (written.compression == 0)
        {
            // memcmp must not see the null data of an empty skin.
            EXPECT_TRUE(got.skin.empty() ||
                        std::memcmp(got.skin.data(), written.skin.data(), got.skin.size() * sizeof(BoneInfluence)) == 0)
                << what;
            return;
        }
        // Compressed normals are tested for unit length and not against the written directions.
        if (read.HasChannel(kShaderChannelNormal))
        {
            std::vector<Vector3f> normals(got.vertexCount);
            read.ExtractNormalArray(normals.data());
            for (const Vector3f& n : normals)
                EXPECT_NEAR(Magnitude(n), 1.0f, 1e-5f) << what;
        }
        // Weights must be multiples of 1/31 that add up to 1: 10/31 and 21/31 pass, while 0.5 is
        // 15.5 steps and fails. A mesh without skin passes with no iterations.
        for (const BoneInfluence& influence : got.skin)
        {
            float sum = 0;
            for (float w : influence.weight)
            {
                const float steps = w * 31.0f;
                EXPECT_NEAR(steps, std::round(steps), 1e-4f) << what << ": weights come in 31sts";
                sum += w;
            }
            EXPECT_NEAR(sum, 1.0f, 1e-5f) << what;
        }
    }
};
} // namespace

TEST_F(MeshGameDataTest, EveryKindAtEveryLevelLoadsBackWithItsCountsChannelsAndIndices)
{
    struct Case
    {
        const char* fileName;
        bool bigEndian;
        bool typeTrees;
    };
    // A file name of its own for each case keeps Load from finding the meshes of the case before.
    const Case cases[] = {
        {"sharedassets0.assets", false, true},
        {"sharedassets1.assets", true, true},
        {"sharedassets2.assets", false, false},
    };
    for (const Case& c : cases)
    {
        SerializedFileWriteOptions options;
        options.bigEndian = c.bigEndian;
        options.typeTrees = c.typeTrees;
        std::vector<MeshSummary> summaries;
        std::vector<int64_t> locals;
        WriteAllKinds(c.fileName, options, summaries, locals);
        // Undoes the kind-major order for the message: index 6 is kind 1 at level 2.
        for (size_t i = 0; i < locals.size(); ++i)
        {
            const std::string what =
                std::string(c.fileName) + " " + GetMeshKindName(MeshKind(i / 4)) + " level " + std::to_string(i % 4);
            Mesh* mesh = Load(c.fileName, locals[i]);
            ASSERT_NE(mesh, nullptr) << what;
            ExpectKept(summaries[i], *mesh, what);
        }
    }
}

// Both meshes come from the same call with the same arguments, so a difference after loading can
// come only from how the files were written and read.
TEST_F(MeshGameDataTest, ByteSwappedFilesGiveTheSameFloatsIndicesAndColourBytes)
{
    const char* kNative = "sharedassets0.assets";
    const char* kSwapped = "sharedassets1.assets";
    int64_t native = 0, swapped = 0;
    {
        GameBuilder builder;
        SerializedFileWriteOptions big;
        big.bigEndian = true;
        // The other file keeps the builder's default options.
        builder.SetFileOptions(kSwapped, big);
        Mesh& a = CreateMeshOfKind(builder, MeshKind::kAllChannels, 0);
        Mesh& b = CreateMeshOfKind(builder, MeshKind::kAllChannels, 0);
        native = builder.Place(kNative, a);
        swapped = builder.Place(kSwapped, b);
        QueltStr error;
        ASSERT_TRUE(builder.WriteDataFolder(m_Folder.Path().c_str(), &error)) << error.c_str();
    }
    Mesh* a = Load(kNative, native);
    Mesh* b = Load(kSwapped, swapped);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    // The byte comparison reads this many bytes from both blocks, so unequal sizes must end the
    // test first.
    ASSERT_EQ(a->GetVertexDataSize(), b->GetVertexDataSize());
    // Compares whole vertex blocks in memory. Floats have to be swapped as units and colour bytes
    // left in their order; a swap of the wrong width would move bytes and show here.
    EXPECT_EQ(std::memcmp(a->GetVertexDataPointer(), b->GetVertexDataPointer(), a->GetVertexDataSize()), 0);
    EXPECT_EQ(std::vector<uint8_t>(a->GetIndexBuffer().begin(), a->GetIndexBuffer().end()),
              std::vector<uint8_t>(b->GetIndexBuffer().begin(), b->GetIndexBuffer().end()));
}

TEST_F(MeshGameDataTest, BuiltinPrimitivesAreWrittenWithOutwardFacesAndTheirSizes)
{
    struct Case
    {
        int64_t identifier;
        const char* name;
        // Half the size along each axis: the cube's 0.5 means one unit wide, and the plane's 5, 0,
        // 5 a flat square of ten by ten.
        Vector3f extent;
    };
    const Case cases[] = {
        {10202, "Cube.fbx", {0.5f, 0.5f, 0.5f}},       {10206, "New-Cylinder.fbx", {0.5f, 1.0f, 0.5f}},
        {10207, "New-Sphere.fbx", {0.5f, 0.5f, 0.5f}}, {10208, "New-Capsule.fbx", {0.5f, 1.0f, 0.5f}},
        {10209, "New-Plane.fbx", {5.0f, 0.0f, 5.0f}},  {10210, "Quad.fbx", {0.5f, 0.5f, 0.0f}},
    };
    {
        GameBuilder builder;
        PlaceBuiltinResourceFiles(builder);
        QueltStr error;
        ASSERT_TRUE(builder.WriteDataFolder(m_Folder.Path().c_str(), &error)) << error.c_str();
    }
    for (const Case& c : cases)
    {
        // Looked up by the fixed identifier in the table, so this also checks that the primitive
        // was placed under that number.
        Mesh* mesh = Load("Resources/quelt default resources", c.identifier);
        ASSERT_NE(mesh, nullptr) << c.name;
        EXPECT_STREQ(mesh->GetName(), c.name);
        ASSERT_GT(mesh->GetVertexCount(), 0u) << c.name;
        const AABB& bounds = mesh->GetBounds();
        for (int axis = 0; axis < 3; ++axis)
        {
            EXPECT_NEAR(bounds.GetCenter()[axis], 0.0f, 1e-5f) << c.name;
            EXPECT_NEAR(bounds.GetExtent()[axis], c.extent[axis], 1e-4f) << c.name;
        }
        // The stored normals agree with those the triangles' winding gives.
        std::vector<Vector3f> stored(mesh->GetVertexCount()), wound(mesh->GetVertexCount());
        // The stored normals must be copied out before RecalculateNormals, which replaces them in
        // the mesh.
        mesh->ExtractNormalArray(stored.data());
        mesh->RecalculateNormals();
        mesh->ExtractNormalArray(wound.data());
        // Vertices no triangle uses (the poles' seam) get no normal.
        for (size_t v = 0; v < stored.size(); ++v)
        {
            // Separates normals of length 1 from those left at zero, with ample room for rounding.
            if (Magnitude(wound[v]) > 0.5f)
            {
                // For unit vectors, above 0.5 means less than 60 degrees apart. That leaves room
                // for smoothing differences, while a face wound the wrong way gives a value near
                // -1.
                ASSERT_GT(Dot(stored[v], wound[v]), 0.5f) << c.name << " vertex " << v;
            }
        }
    }
}
