// The stored form of meshes, from bytes laid out here field by field (not by
// the mesh's own writer), so that reader and writer cannot share a mistake.
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Meshes/CookingPhysicsForTests.h"
#include "Runtime/Serialization/CompressedMesh.h"
#include "Runtime/Serialization/FileCacheReader.h"
#include "Runtime/Serialization/MemorySerialization.h"
#include "Runtime/Serialization/Transfer/MathSerializeTraits.h"
#include "Runtime/Serialization/Transfer/MemoryCacheReader.h"
#include "Runtime/Serialization/Transfer/MemoryCacheWriter.h"
#include "Runtime/Serialization/Transfer/ProxyTransfer.h"
#include "Runtime/Serialization/Transfer/SafeBinaryRead.h"
#include "Runtime/Serialization/Transfer/StreamedBinaryRead.h"
#include "Runtime/Serialization/Transfer/StreamedBinaryWrite.h"
#include "Runtime/Serialization/Transfer/TypeTree.h"
#include "Runtime/Storage/FileSystem/TestFolderForTests.h"
#include "Tests/Support/Meshes/MeshTestFixture.h"

#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace
{
// The type tree describes a default element, so the version is one for all.
int gStoredSubMeshVersion = 2;

struct StoredSubMesh
{
    // Read once, when the object is constructed. Changing the global afterwards does not touch
    // existing elements, but it does change the default element the type tree is built from, so
    // both must see the same value until Store has run.
    int version = gStoredSubMeshVersion;
    uint32_t firstByte = 0;
    uint32_t indexCount = 0;
    int32_t topology = 0;
    uint32_t isTriStrip = 0;
    uint32_t firstVertex = 0;
    uint32_t vertexCount = 0;
    AABB localAABB;

    // The type name given for an element is the mesh's own, not the name of this struct.
    static const char* GetTypeString() { return "SubMesh"; }
    static bool MightContainPPtr() { return false; }
    template <class T> void Transfer(T& transfer)
    {
        transfer.SetVersion(version);
        TRANSFER(firstByte);
        TRANSFER(indexCount);
        // One of the two four-byte fields is stored, never both, so the record has the same length
        // in versions 1 and 2 and only the name and meaning of this slot differ.
        if (version >= 2)
            TRANSFER(topology);
        else
            TRANSFER(isTriStrip);
        TRANSFER(firstVertex);
        TRANSFER(vertexCount);
        TRANSFER(localAABB);
    }
};

// A mesh's fields as the format lists them; version 5 stores plain arrays
// in place of the vertex data.
struct StoredMesh
{
    // Decides the branch in Transfer: 8 stores vertexData, 5 or less stores the six plain arrays.
    // The fields of the other branch may be filled, but they do not reach the bytes.
    int version = 8;
    std::string name = "Stored";
    std::vector<StoredSubMesh> subMeshes;
    BlendShapeData shapes;
    std::vector<Matrix4x4f> bindPose;
    std::vector<uint32_t> boneNameHashes;
    uint32_t rootBoneNameHash = 0;
    uint8_t meshCompression = 0;
    bool isReadable = true;
    std::vector<uint8_t> indexBuffer;
    std::vector<BoneInfluence> skin;
    VertexData vertexData;
    std::vector<Vector3f> vertices;
    std::vector<Vector2f> uv;
    std::vector<Vector2f> uv1;
    std::vector<Vector4f> tangents;
    std::vector<Vector3f> normals;
    std::vector<ColorRGBA32> colors;
    CompressedMesh compressed;
    AABB localAABB;
    int32_t usageFlags = 0;
    std::vector<uint8_t> bakedConvex;
    std::vector<uint8_t> bakedTriangles;

    // The vertex data is released by hand, also for a version 5 mesh that never filled it. The
    // helpers take a StoredMesh by reference, so one object stays responsible for the buffer.
    ~StoredMesh() { vertexData.Deallocate(); }

    // Runs twice for each Store, first to build the type tree and then to write the bytes. Both
    // passes must take the same branches in the same order, or the tree would describe other bytes
    // than those written. The streamed read gets no tree at all, so for it the order here is the
    // format.
    template <class T> void Transfer(T& transfer)
    {
        transfer.SetVersion(version);
        transfer.Transfer(name, "m_Name");
        transfer.Transfer(subMeshes, "m_SubMeshes");
        transfer.Transfer(shapes, "m_Shapes");
        transfer.Transfer(bindPose, "m_BindPose");
        transfer.Transfer(boneNameHashes, "m_BoneNameHashes");
        transfer.Transfer(rootBoneNameHash, "m_RootBoneNameHash");
        transfer.Transfer(meshCompression, "m_MeshCompression");
        transfer.Transfer(isReadable, "m_IsReadable");
        // One local serves both flags, so they are stored as false and a test cannot set them
        // through StoredMesh.
        bool keep = false;
        transfer.Transfer(keep, "m_KeepVertices");
        transfer.Transfer(keep, "m_KeepIndices");
        transfer.Align();
        transfer.Transfer(indexBuffer, "m_IndexBuffer");
        // A byte array can end at an uneven offset: the nine indices of the consistent mesh take
        // 18 bytes. Without the alignment the skin that follows would start at the wrong place for
        // the reader.
        transfer.Align();
        transfer.Transfer(skin, "m_Skin");
        if (version <= 5)
        {
            transfer.Transfer(vertices, "m_Vertices");
            transfer.Transfer(uv, "m_UV");
            transfer.Transfer(uv1, "m_UV1");
            transfer.Transfer(tangents, "m_Tangents");
            transfer.Transfer(normals, "m_Normals");
            transfer.Transfer(colors, "m_Colors");
        }
        else
            transfer.Transfer(vertexData, "m_VertexData");
        transfer.Align();
        transfer.Transfer(compressed, "m_CompressedMesh");
        transfer.Transfer(localAABB, "m_LocalAABB");
        transfer.Transfer(usageFlags, "m_MeshUsageFlags");
        // These two arrays end the record. When both are empty, the last eight bytes are just
        // their two counts, which the baked collision test relies on.
        transfer.Transfer(bakedConvex, "m_BakedConvexCollisionMesh");
        transfer.Align();
        transfer.Transfer(bakedTriangles, "m_BakedTriangleCollisionMesh");
        transfer.Align();
    }
};

// Eight vertices on a 4 x 2 grid, one triangle sub-mesh over all of them,
// a skin and a blend shape of one frame: every checked part is present.
void FillConsistentMesh(StoredMesh& stored)
{
    // The source mesh only lends its vertex data and is destroyed right after the copy, so the
    // fixture has nothing to clean up for it.
    Mesh* source = MakeMixedTopologyMesh();
    stored.vertexData.CopyFrom(source->GetVertexData(), source->GetAvailableChannels());
    DestroySingleObject(source);
    // Three triangles whose highest index is 7, the last of the eight vertices, so a single step
    // to 8 is already out of range. Index i sits at bytes 2i and 2i + 1, which is how the cases
    // below pick what to spoil.
    const uint16_t indices[9] = {0, 1, 5, 0, 5, 4, 2, 3, 7};
    stored.indexBuffer.resize(sizeof(indices));
    std::memcpy(stored.indexBuffer.data(), indices, sizeof(indices));
    StoredSubMesh subMesh;
    // Both counts sit exactly at their limit. Ten indices would need 20 of the 18 bytes, and a
    // first vertex of 1 would make the range end at vertex 8.
    subMesh.indexCount = 9;
    subMesh.vertexCount = 8;
    stored.subMeshes.push_back(subMesh);
    // Each vertex hangs with full weight on bone 0, the only one there is, since a single bind
    // pose follows. Bone index 1 is therefore the smallest one out of range.
    stored.skin.resize(8);
    for (BoneInfluence& influence : stored.skin)
        influence = BoneInfluence{{1, 0, 0, 0}, {0, 0, 0, 0}};
    stored.bindPose.resize(1);
    stored.bindPose[0].SetIdentity();
    // One entry, one frame, one full weight and one channel, each referring to the whole of the
    // one before. Raising a count or dropping an element by one breaks exactly one relation. The
    // entry moves vertex 7, again the last valid one.
    BlendShapeVertex entry;
    entry.vertex = Vector3f(0, 1, 0);
    entry.index = 7;
    stored.shapes.vertices.push_back(entry);
    MeshBlendShape frame;
    frame.vertexCount = 1;
    stored.shapes.shapes.push_back(frame);
    stored.shapes.fullWeights.push_back(100.0f);
    MeshBlendShapeChannel channel;
    InitBlendShapeChannel("Lift", 0, 1, channel);
    stored.shapes.channels.push_back(channel);
}

// Each read helper stores a StoredMesh through Store and loads the bytes into a new Mesh. They
// differ in the reader (tolerant with a tree, or streamed without) and in where the bytes come
// from (memory or a file).
class MeshSerializationTest : public MeshTest
{
protected:
    // The stored bytes and their tree.
    void Store(StoredMesh& stored, TypeTree& tree, dynamic_array<uint8_t>& bytes)
    {
        // The first pass records the fields as a tree under a root of type \"Mesh\"; the second,
        // below, writes the values of the same object. The object must not change between them.
        ProxyTransfer proxy(tree, 0, &stored, int(sizeof(stored)));
        proxy.BeginTransfer("Base", "Mesh", &stored, 0);
        stored.Transfer(proxy);
        proxy.EndTransfer();
        MemoryCacheWriter backEnd(bytes);
        StreamedBinaryWrite<false> writer;
        writer.Init(0, BuildTargetSelection::NoTarget()).StartWriting(backEnd);
        stored.Transfer(writer);
        // ASSERT_TRUE needs a function returning void, so the tree and the bytes leave through
        // parameters. On failure it ends Store only; the calling helper goes on.
        ASSERT_TRUE(writer.GetCachedWriter().FinishWriting());
    }

    // Reads with the type tree at hand, so the stored layout may differ from the mesh's present
    // one. The tests of version 5 meshes and version 1 sub-meshes depend on this.
    Mesh* ReadTolerant(StoredMesh& stored)
    {
        TypeTree tree;
        dynamic_array<uint8_t> bytes(kMemTempAlloc);
        Store(stored, tree, bytes);
        Mesh* mesh = NewMesh();
        MemoryCacheReader backEnd(bytes);
        SafeBinaryRead safe;
        CachedReader& cache = safe.Init(tree.Root(), 0, int64_t(bytes.size()), 0, mesh->GetMemoryLabel());
        cache.StartReading(backEnd, 0, bytes.size());
        mesh->VirtualRedirectTransfer(safe);
        // Asked before reading is finished, and for spoiled meshes too: inconsistent contents must
        // not lead the reader beyond the stored bytes.
        EXPECT_FALSE(cache.IsOutOfBounds());
        cache.FinishReading();
        return mesh;
    }

    // Reads by position alone; the tree that Store fills is not used. Only meshes stored in the
    // current layout can go through here.
    Mesh* ReadStreamed(StoredMesh& stored)
    {
        TypeTree tree;
        dynamic_array<uint8_t> bytes(kMemTempAlloc);
        Store(stored, tree, bytes);
        Mesh* mesh = NewMesh();
        MemoryCacheReader backEnd(bytes);
        ReadInto(*mesh, backEnd, bytes.size());
        return mesh;
    }

    // Shared by the memory and the file path, which differ only in the back end. The size is that
    // of the whole record, so a read past its end shows up in the bounds check.
    static void ReadInto(Mesh& mesh, CacheReaderBase& backEnd, uint64_t size)
    {
        StreamedBinaryRead<false> reader;
        CachedReader& cache = reader.Init(0);
        cache.StartReading(backEnd, 0, size);
        mesh.VirtualRedirectTransfer(reader);
        EXPECT_FALSE(cache.IsOutOfBounds());
        cache.FinishReading();
    }

    // Through a file and the read manager, in blocks of blockSize: whole
    // blocks of a large array are read straight into it on the manager's
    // thread.
    Mesh* ReadFromFile(StoredMesh& stored, uint64_t blockSize)
    {
        TypeTree tree;
        dynamic_array<uint8_t> bytes(kMemTempAlloc);
        Store(stored, tree, bytes);
        TestFolder folder;
        const std::string path = folder / "mesh.bin";
        // The string is built from an iterator range, not from a pointer, so the many zero bytes
        // in the record do not cut it short.
        TestFolder::WriteText(path, std::string(bytes.begin(), bytes.end()));
        // A manager that already exists is used and left alone; only one created here is destroyed
        // again below.
        const bool created = GetAsyncReadManager() == nullptr;
        if (created)
            CreateAsyncReadManager();
        Mesh* mesh = NewMesh();
        {
            // The inner scope ends the file reader before the read manager may be destroyed. The
            // folder was declared earlier and so outlives the reader as well.
            FileCacheReader backEnd(path.c_str(), blockSize);
            ReadInto(*mesh, backEnd, bytes.size());
        }
        if (created)
            DestroyAsyncReadManager();
        return mesh;
    }
};
} // namespace

// Each case starts from the consistent mesh, breaks one relation and reads the result both ways.
// One bad record must empty the whole mesh, not just the part it belongs to.
TEST_F(MeshSerializationTest, AMeshWhoseRecordsDoNotFitItsVerticesLosesItsDataWithAnError)
{
    struct Case
    {
        const char* name;
        const char* reason;
        std::function<void(StoredMesh&)> spoil;
    };
    // The reason is a fragment looked for in the log; a null reason marks the one case that must
    // load. In the second case byte 16 is the low byte of index 8, whose value goes from 7 to 8.
    const Case cases[] = {
        {"consistent", nullptr, [](StoredMesh&) {}},
        {"index past the last vertex", "index 8 names vertex 8", [](StoredMesh& s) { s.indexBuffer[16] = 8; }},
        // Forty indices: one whole block of thirty-two and a tail of eight.
        {"largest index in a block", "index 21 names vertex 65535",
         [](StoredMesh& s)
         {
             // The added indices are zero and name vertex 0, which is valid. The sub-mesh still
             // covers only nine indices, so index 21 (bytes 42 and 43) is found only if the check
             // runs over the whole buffer.
             s.indexBuffer.resize(80);
             s.indexBuffer[42] = s.indexBuffer[43] = 0xff;
         }},
        {"largest index in the block's last lanes", "index 29 names vertex 40000",
         [](StoredMesh& s)
         {
             // 40000 is 0x9c40, stored low byte first in bytes 58 and 59, which is index 29. Taken
             // as a signed 16-bit number it would be negative, so a signed comparison with the
             // vertex count would let it pass.
             s.indexBuffer.resize(80);
             s.indexBuffer[58] = 40000 & 0xff;
             s.indexBuffer[59] = 40000 >> 8;
         }},
        {"index past the last vertex in the block's first lanes", "index 1 names vertex 8",
         [](StoredMesh& s)
         {
             s.indexBuffer.resize(80);
             s.indexBuffer[2] = 8;
         }},
        {"index past the last vertex in the tail", "index 35 names vertex 9",
         [](StoredMesh& s)
         {
             // Byte 70 is the low byte of index 35, the fourth of the eight left over after the
             // block of thirty-two.
             s.indexBuffer.resize(80);
             s.indexBuffer[70] = 9;
         }},
        {"odd index bytes", "odd byte count", [](StoredMesh& s) { s.indexBuffer.push_back(0); }},
        {"sub-mesh past the indices", "outside the index buffer",
         [](StoredMesh& s) { s.subMeshes[0].indexCount = 10; }},
        {"sub-mesh at an odd byte", "outside the index buffer",
         [](StoredMesh& s)
         {
             // One index from byte 1 takes bytes 1 and 2, well inside the 18. That leaves the odd
             // start as the only ground for refusal.
             s.subMeshes[0].firstByte = 1;
             s.subMeshes[0].indexCount = 1;
         }},
        {"sub-mesh vertices past the last", "spans vertices", [](StoredMesh& s) { s.subMeshes[0].firstVertex = 1; }},
        {"unknown topology", "topology 9", [](StoredMesh& s) { s.subMeshes[0].topology = 9; }},
        {"short skin", "7 records for 8 vertices", [](StoredMesh& s) { s.skin.pop_back(); }},
        {"weights for more vertices than the mesh has", "9 records for 8 vertices",
         [](StoredMesh& s) { s.skin.push_back(s.skin[0]); }},
        {"bone index at the bind-pose count", "vertex 5 names bone 1 of 1",
         [](StoredMesh& s) { s.skin[5].boneIndex[2] = 1; }},
        {"negative bone index", "vertex 0 names bone -3 of 1", [](StoredMesh& s) { s.skin[0].boneIndex[0] = -3; }},
        {"blend entry past the last vertex", "names vertex 8", [](StoredMesh& s) { s.shapes.vertices[0].index = 8; }},
        {"frame past the entries", "frame 0 lies outside", [](StoredMesh& s) { s.shapes.shapes[0].vertexCount = 2; }},
        {"channel past the frames", "'Lift' names frames", [](StoredMesh& s) { s.shapes.channels[0].frameCount = 2; }},
        {"negative first frame", "'Lift' names frames", [](StoredMesh& s) { s.shapes.channels[0].frameIndex = -1; }},
        {"full weights short", "full weights", [](StoredMesh& s) { s.shapes.fullWeights.clear(); }},
        {"vertices without bytes", "8 vertices carry no channel",
         [](StoredMesh& s) { s.vertexData.Resize(8, 0, ~0u, kDefaultStreamsLayout, kDefaultVertexChannelsLayout); }},
    };
    for (const Case& c : cases)
    {
        for (bool tolerant : {false, true})
        {
            // Built anew for each pass, because spoil edits it in place and both readers must get
            // the same damage.
            StoredMesh stored;
            FillConsistentMesh(stored);
            // For bones, the slot spoiled at vertex 5 has weight zero, so unused slots are checked
            // too. The last case keeps the count of eight but passes an empty channel mask.
            c.spoil(stored);
            // Starts after the mesh is built, so the count of zero for the consistent case covers
            // the read alone.
            LogCapture log;
            Mesh* mesh = tolerant ? ReadTolerant(stored) : ReadStreamed(stored);
            const std::string what = std::string(c.name) + (tolerant ? " (tolerant)" : " (streamed)");
            if (c.reason == nullptr)
            {
                EXPECT_EQ(log.Count(), 0u) << what;
                EXPECT_EQ(mesh->GetVertexCount(), 8u) << what;
                EXPECT_EQ(mesh->GetTotalIndexCount(), 9u) << what;
                EXPECT_EQ(mesh->GetSkin().size(), 8u) << what;
                EXPECT_EQ(mesh->GetBlendShapeChannelCount(), 1u) << what;
                continue;
            }
            // 'Stored' is the default name in StoredMesh, so the message must carry the name read
            // from the bytes.
            EXPECT_TRUE(log.Contains("Mesh 'Stored' is inconsistent")) << what;
            EXPECT_TRUE(log.Contains(c.reason)) << what;
            EXPECT_EQ(mesh->GetVertexCount(), 0u) << what;
            EXPECT_FALSE(mesh->HasVertexData()) << what;
            EXPECT_TRUE(mesh->GetIndexBuffer().empty()) << what;
            EXPECT_EQ(mesh->GetSubMeshCount(), 0u) << what;
            EXPECT_TRUE(mesh->GetSkin().empty()) << what;
            EXPECT_EQ(mesh->GetBlendShapeChannelCount(), 0u) << what;
            EXPECT_EQ(mesh->GetPrimitiveCount(), 0) << what;
        }
    }
}

// The 1800 index bytes are read from a file in blocks of several sizes. The reported position must
// count from the start of the index buffer, whatever block the bad index arrives in.
TEST_F(MeshSerializationTest, ABadIndexReadFromAFileIsRefusedWhereverTheBlocksSplitTheIndices)
{
    // 900 indices below the 8 vertices, spoiled at one place or two.
    const size_t kIndices = 900;
    struct Case
    {
        const char* name;
        // Pairs of a position in the index buffer and the value put there.
        std::vector<std::pair<size_t, uint16_t>> spoiled;
        const char* reason;
    };
    // In the last case 700 is listed before 301 and has the larger value, yet 301 must be named:
    // the lowest position wins.
    const Case cases[] = {
        {"consistent", {}, nullptr},
        {"the first index at the vertex count", {{0, 8}}, "index 0 names vertex 8 of 8"},
        {"an index among the whole blocks", {{500, 9}}, "index 500 names vertex 9 of 8"},
        {"the largest value", {{333, 0xffff}}, "index 333 names vertex 65535 of 8"},
        {"the last index", {{kIndices - 1, 8}}, "index 899 names vertex 8 of 8"},
        {"the first of two is named", {{700, 0xffff}, {301, 8}}, "index 301 names vertex 8 of 8"},
    };
    // Blocks that split the indices at different places.
    for (uint64_t blockSize : {256u, 260u, 1028u, 7168u})
        for (const Case& c : cases)
        {
            // At 256 bytes a block holds 128 indices and the buffer spans several blocks; at 7168
            // a block is longer than the whole index buffer.
            StoredMesh stored;
            FillConsistentMesh(stored);
            const size_t kept = stored.indexBuffer.size();
            // Resizing keeps the 18 bytes of the first nine indices and fills the rest with zero.
            // The loop then starts at 18 / 2 = 9 and sets only low bytes, so index 9 becomes 1 and
            // no value exceeds 7.
            stored.indexBuffer.resize(2 * kIndices);
            for (size_t i = kept / 2; i < kIndices; ++i)
                stored.indexBuffer[2 * i] = uint8_t(i % 8);
            for (const auto& [index, value] : c.spoiled)
            {
                // Low byte first, as the indices are stored: 9 becomes 9, 0 and 0xffff fills both
                // bytes.
                stored.indexBuffer[2 * index] = uint8_t(value & 0xff);
                stored.indexBuffer[2 * index + 1] = uint8_t(value >> 8);
            }
            LogCapture log;
            Mesh* mesh = ReadFromFile(stored, blockSize);
            const std::string what = std::string(c.name) + ", blocks of " + std::to_string(blockSize);
            if (c.reason == nullptr)
            {
                EXPECT_EQ(log.Count(), 0u) << what;
                EXPECT_EQ(mesh->GetVertexCount(), 8u) << what;
                EXPECT_EQ(mesh->GetIndexBuffer().size(), 2 * kIndices) << what;
                continue;
            }
            EXPECT_TRUE(log.Contains("Mesh 'Stored' is inconsistent")) << what;
            EXPECT_TRUE(log.Contains(c.reason)) << what;
            EXPECT_EQ(mesh->GetVertexCount(), 0u) << what;
            EXPECT_TRUE(mesh->GetIndexBuffer().empty()) << what;
        }
}

// Arrays that are present must turn into channels, and empty ones must not claim a channel.
// Tangents stay empty in both cases, so the expected masks have no tangent bit.
TEST_F(MeshSerializationTest, VersionFiveArraysBecomeChannels)
{
    struct Case
    {
        const char* name;
        bool uv1, normals, colors;
        uint32_t channels;
    };
    const uint32_t position = 1u << kShaderChannelVertex, uv0 = 1u << kShaderChannelTexCoord0;
    const Case cases[] = {
        {"positions and UVs", false, false, false, position | uv0},
        {"every array", true, true, true,
         position | uv0 | (1u << kShaderChannelTexCoord1) | (1u << kShaderChannelNormal) | (1u << kShaderChannelColor)},
    };
    for (const Case& c : cases)
    {
        StoredMesh stored;
        // Must be set before the mesh is stored, since it selects the array branch in Transfer.
        // The sub-mesh keeps its own version, which is still 2.
        stored.version = 5;
        stored.vertices = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
        // Two entries for three vertices, on purpose: a short array must still give the channel to
        // the whole mesh.
        stored.uv = {{0, 0}, {1, 0}};
        if (c.uv1)
            stored.uv1 = {{0.5f, 0.5f}, {0.25f, 0.25f}, {0.75f, 0.75f}};
        if (c.normals)
            stored.normals = {{0, 0, 1}, {0, 0, 1}, {0, 0, 1}};
        if (c.colors)
            stored.colors = {ColorRGBA32(10, 20, 30, 40), ColorRGBA32(1, 2, 3, 4), ColorRGBA32(5, 6, 7, 8)};
        const uint16_t indices[3] = {0, 1, 2};
        stored.indexBuffer.resize(6);
        std::memcpy(stored.indexBuffer.data(), indices, 6);
        StoredSubMesh subMesh;
        subMesh.indexCount = 3;
        subMesh.vertexCount = 3;
        stored.subMeshes.push_back(subMesh);
        Mesh* mesh = ReadTolerant(stored);
        EXPECT_EQ(mesh->GetVertexCount(), 3u) << c.name;
        EXPECT_EQ(mesh->GetAvailableChannels(), c.channels) << c.name;
        std::vector<Vector3f> positions(3);
        mesh->ExtractVertexArray(positions.data());
        EXPECT_EQ(positions[1], Vector3f(1, 0, 0)) << c.name;
        // Filled with -1 so that the zeros expected for the third vertex can only come from the
        // mesh, not from untouched output.
        std::vector<float> uvs(6, -1.0f);
        mesh->ExtractUvArray(0, uvs.data(), 2);
        // Only the stored entries are copied; the third keeps its zero.
        EXPECT_EQ(uvs, (std::vector<float>{0, 0, 1, 0, 0, 0})) << c.name;
        if (c.colors)
        {
            // Four different components show that none are swapped on the way from the array to
            // the channel.
            std::vector<ColorRGBA32> colors(3);
            mesh->ExtractColorArray(colors.data());
            EXPECT_EQ(colors[0], ColorRGBA32(10, 20, 30, 40)) << c.name;
        }
    }
}

TEST_F(MeshSerializationTest, SubMeshOfVersionOneTakesItsTopologyFromTheStripFlag)
{
    // 0 and 1 are the plain cases; 7 shows that any non-zero flag counts as a strip.
    for (uint32_t strip : {0u, 1u, 7u})
    {
        // Set before the mesh is filled, since the sub-mesh takes its version on construction and
        // the tree takes it from a default element during Store.
        gStoredSubMeshVersion = 1;
        StoredMesh stored;
        FillConsistentMesh(stored);
        stored.subMeshes[0].isTriStrip = strip;
        Mesh* mesh = ReadTolerant(stored);
        // Put back before the first ASSERT, which would leave the test at once and hand version 1
        // to the tests after it.
        gStoredSubMeshVersion = 2;
        ASSERT_EQ(mesh->GetSubMeshCount(), 1u);
        EXPECT_EQ(mesh->GetSubMeshFast(0).topology, strip != 0 ? 1u : 0u) << strip;
        EXPECT_EQ(mesh->GetSubMeshFast(0).indexCount, 9u);
    }
}

TEST_F(MeshSerializationTest, BakedCollisionBytesBecomeKitMeshesAndAreNeverWrittenBack)
{
    // Records the physics calls as text and has to exist before the mesh is read, because the
    // baked bytes are consumed during that read.
    CookingPhysicsForTests physics;
    StoredMesh stored;
    FillConsistentMesh(stored);
    stored.bakedConvex = {'h', 'u', 'l', 'l'};
    stored.bakedTriangles = {'t', 'r', 'i'};
    Mesh* mesh = ReadStreamed(stored);
    // The stored bytes appear in the recorded text, so this checks the contents passed on as well
    // as the order, convex first. No cook call may appear: baked data replaces cooking.
    EXPECT_EQ(physics.calls, (std::vector<std::string>{"baked convex hull", "baked triangles tri"}));
    EXPECT_NE(mesh->GetCollisionMeshData().GetConvexMesh(), nullptr);
    EXPECT_NE(mesh->GetCollisionMeshData().GetTriangleMesh(), nullptr);

    // The mesh was read with four and three baked bytes, so zero counts at the end of the new
    // record show that they were dropped.
    dynamic_array<uint8_t> written(kMemTempAlloc);
    WriteObjectToBuffer(*mesh, written, 0);
    // The two byte arrays close the record: two zero counts.
    ASSERT_GE(written.size(), 8u);
    uint32_t tail[2];
    // Copied out, not read through a cast pointer, as the position in the byte buffer need not
    // suit a uint32_t.
    std::memcpy(tail, written.data() + written.size() - 8, 8);
    EXPECT_EQ(tail[0], 0u);
    EXPECT_EQ(tail[1], 0u);
}

TEST_F(MeshSerializationTest, CopyingACompressedMeshCopiesItsRawDataAndItsLevel)
{
    Mesh* source = Track(MakeUVSphereMesh());
    source->SetMeshCompression(3);
    Mesh* copy = NewMesh();
    CopyObjectBySerialization(*source, *copy);
    EXPECT_EQ(copy->GetMeshCompression(), 3);
    // A fatal check, because memcmp below reads that many bytes from both meshes.
    ASSERT_EQ(copy->GetVertexDataSize(), source->GetVertexDataSize());
    EXPECT_EQ(std::memcmp(copy->GetVertexDataPointer(), source->GetVertexDataPointer(), source->GetVertexDataSize()), 0)
        << "no quantisation on the way";

    // Stored to a file instead, the raw fields are empty and a second read
    // gets the quantised mesh back.
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    // This path, unlike the copy above, applies the compression level. Vertex count survives it,
    // but the exact bytes do not, and the final comparison uses that difference as proof that
    // quantisation took place.
    WriteObjectToBuffer(*source, bytes, 0);
    Mesh* read = NewMesh();
    ReadObjectFromBuffer(*read, bytes, 0);
    EXPECT_EQ(read->GetVertexCount(), source->GetVertexCount());
    EXPECT_NE(std::memcmp(read->GetVertexDataPointer(), source->GetVertexDataPointer(), source->GetVertexDataSize()),
              0);
}

TEST_F(MeshSerializationTest, UsageFlagsCookTheSharedMeshesOnTheLoadingThreadOnce)
{
    CookingPhysicsForTests physics;
    // All combinations of the two bits: 2 asks for the convex mesh, 4 for the triangle mesh.
    for (int32_t flags : {0, 2, 4, 6})
    {
        // The recorder is shared by all rounds, so calls from the previous one have to go first.
        physics.calls.clear();
        StoredMesh stored;
        FillConsistentMesh(stored);
        stored.usageFlags = flags;
        Mesh* mesh = ReadStreamed(stored);
        mesh->AwakeFromLoadThreaded();
        std::vector<std::string> expected;
        // Triangles come before convex in the expected list because the comparison includes the
        // order, which matters for flags 6.
        if ((flags & 4) != 0)
            expected.push_back("cook triangles");
        if ((flags & 2) != 0)
            expected.push_back("cook convex");
        EXPECT_EQ(physics.calls, expected) << flags;
        // Asked later, an existing kit mesh is handed out again.
        mesh->GetSharedPxMesh();
        mesh->GetSharedPxConvexMesh();
        // The total is two for every flag value. With 0 both getters cook now, with 2 only the
        // triangle mesh is still to do, and with 6 neither cooks again.
        EXPECT_EQ(physics.calls.size(), 2u) << flags;
    }
}

TEST_F(MeshSerializationTest, SharedKitMeshesGoStaleOnGeometryEditsOnly)
{
    CookingPhysicsForTests physics;
    Mesh* mesh = Track(MakeQuadMesh());
    std::vector<Vector3f> positions(4);
    mesh->ExtractVertexArray(positions.data());
    // The positions are the mesh's own, written back unchanged. With no cooked mesh there is
    // nothing that could go stale.
    mesh->SetVertices(positions.data(), 4);
    EXPECT_FALSE(mesh->IsSharedPhysicsMeshDirty()) << "nothing cooked yet";

    // A failed cook must return null without being remembered as a result, so the next request
    // cooks again.
    physics.failCooking = true;
    EXPECT_EQ(mesh->GetSharedPxMesh(), nullptr);
    physics.failCooking = false;
    EXPECT_NE(mesh->GetSharedPxMesh(), nullptr) << "a failed cook is tried again";
    std::vector<Vector2f> uvs(4, Vector2f(0.5f, 0.5f));
    mesh->SetUv(0, uvs.data(), 4);
    EXPECT_FALSE(mesh->IsSharedPhysicsMeshDirty());
    // The same positions once more, and yet the mesh turns stale: setting vertices counts as an
    // edit whatever the values.
    mesh->SetVertices(positions.data(), 4);
    EXPECT_TRUE(mesh->IsSharedPhysicsMeshDirty());
    mesh->SetUv(0, uvs.data(), 4);
    EXPECT_TRUE(mesh->IsSharedPhysicsMeshDirty()) << "once stale, stays stale";
    // One call for the failed cook and one for the retry. Neither the edits nor asking for the
    // dirty state cooks anything.
    EXPECT_EQ(physics.calls, (std::vector<std::string>{"cook triangles", "cook triangles"}));
}
