/*
 * Checks what a mesh sends to the graphics device and what it hands to a draw. The tests build
 * small meshes, upload them with CreateMesh or GetMeshBuffers, and compare the bytes, call counts
 * and call names that a recording device has kept. That device is installed as the global one for
 * the length of a test, and tests that need other capabilities swap it before they make a mesh.
 * Buffers belong to the device that made them, so meshes have to be destroyed while it is still
 * installed.
 */
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/MeshBuffers.h"
#include "Runtime/GfxDevice/MeshVertexFormat.h"
#include "Runtime/Serialization/MemorySerialization.h"
#include "Tests/Support/GfxDevice/RecordingGfxDevice.h"
#include "Tests/Support/Meshes/MeshTestFixture.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

namespace
{
// Owns the recording device and puts back whatever device was installed before it. The static
// helpers read a buffer's recorded contents, so tests compare real bytes and not only calls.
class MeshUploadTest : public MeshTest
{
protected:
    void SetUp() override
    {
        MeshTest::SetUp();
        UseDevice([](GraphicsCaps&) {});
    }
    void TearDown() override
    {
        // The base class cleans up first, while the recording device is still installed, so
        // buffers released there go back to the device that made them.
        MeshTest::TearDown();
        DropDevice();
    }
    // Can be called again within a test to change capabilities, as these are fixed when the device
    // is constructed. Meshes already uploaded to the old device must be gone by then.
    void UseDevice(const RecordingGfxDevice::CapsScript& caps)
    {
        // Dropping first restores the earlier global device, so m_Previous below can't end up
        // pointing at a recording device about to be deleted.
        DropDevice();
        m_Previous = IsGfxDeviceCreated() ? &GetGfxDevice() : nullptr;
        m_Device = std::make_unique<RecordingGfxDevice>(kGfxRendererNull, caps);
        SetGfxDevice(m_Device.get());
        // Formats keep the declarations of the device they first met.
        GetMeshVertexFormatManager().ForgetVertexDeclarations();
    }
    // Does nothing without a device, so repeated calls are harmless. Declarations are forgotten
    // while their device still exists, and the global pointer moves back before the object is
    // deleted, so it never dangles.
    void DropDevice()
    {
        if (!m_Device)
            return;
        GetMeshVertexFormatManager().ForgetVertexDeclarations();
        SetGfxDevice(m_Previous);
        m_Device.reset();
    }
    // Reads the contents as 16-bit indices. A buffer that is not a recording one gives an empty
    // list, which a comparison with expected indices then reports.
    static std::vector<uint16_t> Indices(GfxBuffer* buffer)
    {
        RecordingGfxBuffer* recorded = RecordingGfxDevice::AsRecordingBuffer(buffer);
        std::vector<uint16_t> out;
        if (recorded == nullptr)
            return out;
        out.resize(recorded->GetData().size() / 2);
        std::memcpy(out.data(), recorded->GetData().data(), out.size() * 2);
        return out;
    }
    // Gives 0 both for a buffer that is not a recording one and for one whose contents are empty;
    // the lost-buffer test relies on the second case.
    static size_t Bytes(GfxBuffer* buffer)
    {
        RecordingGfxBuffer* recorded = RecordingGfxDevice::AsRecordingBuffer(buffer);
        return recorded != nullptr ? recorded->GetData().size() : 0;
    }

    std::unique_ptr<RecordingGfxDevice> m_Device;
    // Not owned; null when no device existed before the fixture's.
    GfxDevice* m_Previous = nullptr;
};

} // namespace

TEST_F(MeshUploadTest, EachStreamGetsABufferOfItsStrideAndTheIndicesTheirOwn)
{
    Mesh* cube = Track(MakeCubeMesh());
    cube->CreateMesh();
    const SharedMeshRenderingData& rendering = cube->GetSharedMeshRenderingData();
    EXPECT_EQ(rendering.streams[0].stride, 32u) << "position, normal and UV0 in one stream";
    // 24 vertices of 32 bytes: 12 for the position, 12 for the normal and 8 for the UV.
    EXPECT_EQ(Bytes(rendering.streams[0].buffer), 24u * 32u);
    EXPECT_EQ(rendering.streams[1].buffer, nullptr);
    EXPECT_EQ(Bytes(rendering.indexBuffer), 36u * 2u);
    ASSERT_NE(rendering.vertexFormat, nullptr);
    EXPECT_EQ(rendering.vertexFormat->GetChannelMask(),
              kShaderChannelMaskVertex | kShaderChannelMaskNormal | kShaderChannelMaskTexCoord0);
    // A finished upload clears both dirty bits, which is what lets a later CreateMeshIfNeeded skip
    // the work.
    EXPECT_EQ(cube->GetMeshFlags() & (kVertexDataDirty | kIndexDataDirty), 0u);

    // A skinned mesh keeps what skinning rewrites apart from the rest.
    Mesh* arm = Track(MakeTwoBoneArmMesh(2));
    // The arm needs a channel that skinning leaves alone, or there would be nothing to put in a
    // second stream.
    std::vector<Vector2f> uvs(arm->GetVertexCount(), Vector2f(0.5f, 0.5f));
    arm->SetUv(0, uvs.data(), uvs.size());
    arm->UpdateVertexFormat();
    arm->CreateMesh();
    const SharedMeshRenderingData& skinned = arm->GetSharedMeshRenderingData();
    // Stream 0 holds the position alone, three floats, and stream 1 the UV, two floats.
    EXPECT_EQ(skinned.streams[0].stride, 12u);
    EXPECT_EQ(skinned.streams[1].stride, 8u);
    EXPECT_EQ(Bytes(skinned.streams[1].buffer), arm->GetVertexCount() * 8u);

    // A stream that lost its last channel loses its buffer.
    arm->RemoveChannel(kShaderChannelTexCoord0);
    arm->SetChannelsDirty(kShaderChannelMaskTexCoord0, false);
    // Taken just before the second upload, so the check below counts the deletes of that upload
    // and no earlier ones.
    const int deletes = m_Device->CountCalls("DeleteBuffer");
    arm->CreateMesh();
    // Read through the reference taken before the upload, so this also counts on the record being
    // updated in place when nobody else holds it.
    EXPECT_EQ(skinned.streams[1].buffer, nullptr);
    EXPECT_EQ(arm->GetSharedMeshRenderingData().streams[1].stride, 0u);
    EXPECT_EQ(m_Device->CountCalls("DeleteBuffer"), deletes + 1);
}

// One index buffer holds the stored indices followed by a triangle list made from them, and the
// submesh records where that list starts. The strip 0 1 2 3 gives 0 1 2 and then 2 1 3: every
// second triangle swaps its first two indices to keep the winding. In 0 1 1 2 3 the first two
// triangles repeat an index and are dropped, and the third, 1 2 3, is at an even position and
// keeps its order.
TEST_F(MeshUploadTest, QuadsAndStripsGetTriangleListsAfterTheStoredIndices)
{
    // Here tail is the list expected after the stored indices; it is empty where no triangle comes
    // out or none is needed.
    struct Case
    {
        const char* name;
        int topology;
        std::vector<uint16_t> indices;
        std::vector<uint16_t> tail;
    };
    const Case cases[] = {
        {"strip", kPrimitiveTriangleStrip, {0, 1, 2, 3}, {0, 1, 2, 2, 1, 3}},
        {"strip with a repeated index", kPrimitiveTriangleStrip, {0, 1, 1, 2, 3}, {1, 2, 3}},
        {"two-index strip", kPrimitiveTriangleStrip, {0, 1}, {}},
        {"quad", kPrimitiveQuads, {0, 1, 2, 3}, {0, 1, 2, 0, 2, 3}},
        {"quad and two left over", kPrimitiveQuads, {0, 1, 2, 3, 1, 2}, {0, 1, 2, 0, 2, 3}},
        {"triangles", kPrimitiveTriangles, {0, 1, 2}, {}},
    };
    for (const Case& c : cases)
    {
        Mesh* mesh = Track(MakeQuadMesh());
        ASSERT_TRUE(mesh->SetIndices(c.indices.data(), c.indices.size(), 0, c.topology)) << c.name;
        mesh->CreateMesh();
        // The whole buffer is compared, so stray indices after the tail fail as well as wrong ones
        // in it.
        std::vector<uint16_t> expected = c.indices;
        expected.insert(expected.end(), c.tail.begin(), c.tail.end());
        EXPECT_EQ(Indices(mesh->GetSharedMeshRenderingData().indexBuffer), expected) << c.name;
        const SubMesh& subMesh = mesh->GetSubMesh(0);
        // Rows without a tail leave the triangle range unchecked.
        if (!c.tail.empty())
        {
            // An offset in bytes, with two per index: four stored indices put the list at byte 8.
            EXPECT_EQ(subMesh.triangleFirstByte, 2 * c.indices.size()) << c.name;
            EXPECT_EQ(subMesh.triangleIndexCount, c.tail.size()) << c.name;
        }
        // Drawn as triangles unless tessellating (quads), or only then (strips).
        const DrawBuffersRange plain = GetSubMeshDrawBuffersRange(*mesh, 0, false);
        const DrawBuffersRange tessellated = GetSubMeshDrawBuffersRange(*mesh, 0, true);
        if (c.topology == kPrimitiveQuads)
        {
            EXPECT_EQ(plain.topology, kPrimitiveTriangles) << c.name;
            // The row with two indices left over stores six as well, so there the topology check
            // above is what tells the two lists apart.
            EXPECT_EQ(plain.indexCount, 6u) << c.name;
            EXPECT_EQ(tessellated.topology, kPrimitiveQuads) << c.name;
        }
        if (c.topology == kPrimitiveTriangleStrip && !c.tail.empty())
        {
            EXPECT_EQ(plain.topology, kPrimitiveTriangleStrip) << c.name;
            EXPECT_EQ(tessellated.topology, kPrimitiveTriangles) << c.name;
            // While tessellating, a strip is drawn from the list behind its stored indices, so the
            // range has to start past them.
            EXPECT_EQ(tessellated.firstIndexByte, 2 * c.indices.size()) << c.name;
        }
    }
}

TEST_F(MeshUploadTest, OnlyTheDirtyHalfIsUploadedAgain)
{
    Mesh* mesh = Track(MakeCubeMesh());
    mesh->CreateMesh();
    // Forgets the calls of the first upload, so the counts below cover only the later ones.
    m_Device->ClearCalls();
    mesh->CreateMeshIfNeeded();
    EXPECT_EQ(m_Device->CountCalls("UpdateBuffer"), 0);

    // Sized to the vertex count before the call, because ExtractVertexArray gets only a pointer to
    // write through.
    std::vector<Vector3f> positions(mesh->GetVertexCount());
    mesh->ExtractVertexArray(positions.data());
    positions[0] = Vector3f(5, 5, 5);
    mesh->SetVertices(positions.data(), positions.size());
    // Compared for equality, so the index bit has to be clear as well as the vertex bit set.
    EXPECT_EQ(mesh->GetMeshFlags() & (kVertexDataDirty | kIndexDataDirty), uint32_t(kVertexDataDirty));
    mesh->CreateMeshIfNeeded();
    ASSERT_EQ(m_Device->CallTexts("UpdateBuffer").size(), 1u);
    // The count alone would also pass if the indices had been sent in place of the vertices, so
    // the recorded text is checked too.
    EXPECT_NE(m_Device->CallTexts("UpdateBuffer")[0].find("vb"), std::string::npos);
}

TEST_F(MeshUploadTest, SwizzlingColoursTwiceExchangesTheBytesOnce)
{
    // Has to come before the mesh is made, since it replaces the device from SetUp.
    UseDevice([](GraphicsCaps& caps) { caps.reversedVertexColorByteOrder = true; });
    Mesh* mesh = Track(MakeQuadMesh());
    const ColorRGBA32 colors[4] = {{1, 2, 3, 4}, {5, 6, 7, 8}, {9, 10, 11, 12}, {13, 14, 15, 16}};
    mesh->SetColors(colors, 4);
    // Asks for the channel pointer on each call and copies the first vertex's four bytes, so no
    // pointer is kept across the swizzling calls.
    auto stored = [&]
    {
        const ColorRGBA32* c = reinterpret_cast<const ColorRGBA32*>(mesh->GetChannelPointer(kShaderChannelColor));
        return std::vector<uint8_t>{c->r, c->g, c->b, c->a};
    };
    mesh->SwizzleVertexColorsIfNeeded(true);
    mesh->SwizzleVertexColorsIfNeeded(true);
    // Red and blue change places while green and alpha stay: 1 2 3 4 becomes 3 2 1 4. A second
    // exchange would have brought back 1 2 3 4, so this shows that the second call left the bytes
    // alone.
    EXPECT_EQ(stored(), (std::vector<uint8_t>{3, 2, 1, 4}));
    EXPECT_TRUE(mesh->GetVertexColorsSwizzled());
    // Undoes the one exchange and clears the flag, so the stored colours and the flag agree again.
    mesh->UnswizzleVertexColors(true);
    EXPECT_EQ(stored(), (std::vector<uint8_t>{1, 2, 3, 4}));
    EXPECT_FALSE(mesh->GetVertexColorsSwizzled());
}

TEST_F(MeshUploadTest, ALostBufferOfADynamicMeshIsUploadedAgainWhenDrawn)
{
    // The static mesh is the control: its buffers stay empty, which shows that the dynamic one was
    // filled by a new upload.
    for (bool dynamic : {false, true})
    {
        Mesh* mesh = Track(MakeCubeMesh());
        if (dynamic)
            mesh->MarkDynamic();
        mesh->CreateMesh();
        // Both pointers are kept from before the loss. The checks read through them, so the new
        // upload has to refill the same buffer objects and not replace them.
        GfxBuffer* vertices = mesh->GetSharedMeshRenderingData().streams[0].buffer;
        GfxBuffer* indices = mesh->GetSharedMeshRenderingData().indexBuffer;
        vertices->ReleaseDeviceMemory();
        indices->ReleaseDeviceMemory();
        MeshBuffers buffers;
        // Succeeds for the static mesh too, although its buffers have lost their contents: the
        // result doesn't tell whether the data is still there.
        EXPECT_TRUE(mesh->GetMeshBuffers(buffers, kShaderChannelMaskVertex));
        EXPECT_EQ(Bytes(vertices), dynamic ? 24u * 32u : 0u) << dynamic;
        // 36 indices of two bytes.
        EXPECT_EQ(Bytes(indices), dynamic ? 72u : 0u) << dynamic;
        EXPECT_EQ(vertices->GetUsageMode(), dynamic ? kGfxBufferUsageDynamic : kGfxBufferUsageStatic);
    }
}

// Missing channels are filled from the device's default streams, and channels of one kind share a
// stream. Normal and tangent together add one stream to the mesh's own, giving 2; colour and the
// first UV share another, giving 3.
TEST_F(MeshUploadTest, DrawBuffersAddOneDefaultStreamPerKindOfMissingChannel)
{
    UseDevice([](GraphicsCaps& caps) { caps.defaultStreamChannels = 0x8E; });
    // Gets positions only, so each other channel a case asks for is missing from it.
    Mesh* mesh = NewMesh();
    const Vector3f positions[3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    mesh->SetVertices(positions, 3);
    const uint16_t triangle[3] = {0, 1, 2};
    mesh->SetIndices(triangle, 3, 0, kPrimitiveTriangles);

    // The expected stream count includes the mesh's own stream, so 1 means that no default stream
    // was added.
    struct Case
    {
        uint32_t wanted;
        int streams;
    };
    const Case cases[] = {
        {kShaderChannelMaskVertex, 1},
        {kShaderChannelMaskVertex | kShaderChannelMaskNormal | kShaderChannelMaskTangent, 2},
        {kShaderChannelMaskVertex | kShaderChannelMaskNormal | kShaderChannelMaskColor | kShaderChannelMaskTexCoord0 |
             kShaderChannelMaskTangent,
         3},
        {kShaderChannelMaskVertex | (1u << kShaderChannelTexCoord1), 1}, // not required by this device
    };
    for (const Case& c : cases)
    {
        MeshBuffers buffers;
        ASSERT_TRUE(mesh->GetMeshBuffers(buffers, c.wanted));
        EXPECT_EQ(buffers.vertexStreamCount, c.streams) << c.wanted;
        EXPECT_NE(buffers.indexBuffer, nullptr);
        EXPECT_NE(buffers.vertexDecl, nullptr);
        // Starts at 1 because stream 0 is the mesh's; the ones behind it are default streams with
        // 8 bytes per vertex.
        for (int s = 1; s < buffers.vertexStreamCount; ++s)
            EXPECT_EQ(buffers.vertexStreams[s].stride, 8u);
    }
    // The normal's kind comes first: the lowest missing channel decides.
    MeshBuffers both;
    mesh->GetMeshBuffers(both, kShaderChannelMaskVertex | kShaderChannelMaskNormal | kShaderChannelMaskColor);
    // Normal and colour are both missing. The normal is the lower channel, so its kind takes
    // stream 1 and the colour's kind follows in stream 2.
    EXPECT_EQ(both.vertexStreams[1].buffer, m_Device->GetDefaultVertexBuffer(1, 3).buffer);
    EXPECT_EQ(both.vertexStreams[2].buffer, m_Device->GetDefaultVertexBuffer(0, 3).buffer);

    // A second mesh's streams come after the mesh's, and its channels count.
    Mesh* extra = Track(MakeQuadMesh());
    // Without positions of its own, the extra mesh can only add the other channels.
    extra->RemoveChannel(kShaderChannelVertex);
    MeshBuffers withExtra;
    ASSERT_TRUE(mesh->GetMeshBuffers(withExtra, kShaderChannelMaskVertex | kShaderChannelMaskNormal, extra));
    // One stream from each mesh. If the extra mesh's normals didn't count, a default stream would
    // be added and the total would be 3.
    EXPECT_EQ(withExtra.vertexStreamCount, 2) << "the extra mesh brings the normals";

    // Nothing to draw.
    Mesh* empty = NewMesh();
    MeshBuffers none;
    // Set to a wrong value on purpose, so the check below shows that a failed call resets the
    // count and doesn't just leave it alone.
    none.vertexStreamCount = 3;
    EXPECT_FALSE(empty->GetMeshBuffers(none, kShaderChannelMaskVertex));
    EXPECT_EQ(none.vertexStreamCount, 0);
    EXPECT_EQ(none.indexBuffer, nullptr);
}

// Follows the buffers while two records share them. An upload during that time must leave the held
// record as it was, and each buffer must live until its last holder lets go.
TEST_F(MeshUploadTest, ABufferHeldByAnOlderRecordIsNeverRewrittenAndIsDeletedOnce)
{
    Mesh* mesh = Track(MakeCubeMesh());
    mesh->CreateMesh();
    // A render node holds the record while the mesh is edited.
    SharedMeshRenderingData* node = mesh->AcquireSharedMeshRenderingData();
    GfxBuffer* drawnFrom = node->streams[0].buffer;
    // A copy of the bytes, not a reference, or the later comparison would compare the buffer with
    // itself.
    const std::vector<uint8_t> before = RecordingGfxDevice::AsRecordingBuffer(drawnFrom)->GetData();

    std::vector<Vector3f> positions(mesh->GetVertexCount(), Vector3f(9, 9, 9));
    mesh->SetVertices(positions.data(), positions.size());
    // With the old record still held, this upload puts a new record in place with a new vertex
    // buffer. It takes over the index buffer, as the indices are not dirty.
    mesh->CreateMesh();
    const SharedMeshRenderingData& current = mesh->GetSharedMeshRenderingData();
    EXPECT_NE(&current, node);
    EXPECT_NE(current.streams[0].buffer, drawnFrom) << "a new buffer for the new vertices";
    EXPECT_EQ(current.indexBuffer, node->indexBuffer) << "the unchanged indices stay shared";
    EXPECT_EQ(RecordingGfxDevice::AsRecordingBuffer(drawnFrom)->GetData(), before);

    // Three buffers are live here: the old vertices, the new vertices and the shared indices.
    const size_t live = m_Device->GetLiveBuffers().size();
    // Gives up the last hold on the old record. Its vertex buffer goes with it, but the index
    // buffer stays because the mesh still uses it.
    node->Release();
    EXPECT_EQ(m_Device->GetLiveBuffers().size(), live - 1) << "the old vertex buffer goes with its last holder";
    m_Device->ClearCalls();
    // Destroyed by hand so that the deletes can be counted inside the test.
    DestroySingleObject(mesh);
    // Taken off the fixture's list, or tear-down would destroy the mesh a second time.
    m_Objects.erase(std::find(m_Objects.begin(), m_Objects.end(), mesh));
    EXPECT_EQ(m_Device->CountCalls("DeleteBuffer"), 2) << "each remaining buffer deleted once";
    EXPECT_TRUE(m_Device->GetLiveBuffers().empty());
}

TEST_F(MeshUploadTest, GpuSkinSourcesAreMadeOnceForKnownKindsOfSkinnedUploadedMeshes)
{
    Mesh* plain = Track(MakeCubeMesh());
    // A mesh without a skin has nothing to build a source from and gets null.
    EXPECT_EQ(plain->QueryGpuSkinSourceBuffer(4), nullptr);
    Mesh* arm = Track(MakeTwoBoneArmMesh(4));
    // The baseline for the refused query below: three bones is not a known kind, so it has to
    // return null and create no buffer.
    const int created = m_Device->CountCalls("CreateVertexBuffer");
    EXPECT_EQ(arm->QueryGpuSkinSourceBuffer(3), nullptr);
    EXPECT_EQ(m_Device->CountCalls("CreateVertexBuffer"), created);

    // The element size is per vertex: 32 bytes have room for four weights and four bone indices,
    // 16 for two of each, and 4 for a single index that needs no weight.
    struct Case
    {
        int bones;
        size_t elementSize;
    };
    for (const Case& c : {Case{4, 32}, Case{2, 16}, Case{1, 4}})
    {
        GfxBuffer* source = arm->QueryGpuSkinSourceBuffer(c.bones);
        ASSERT_NE(source, nullptr) << c.bones;
        EXPECT_EQ(Bytes(source), c.elementSize * arm->GetVertexCount()) << c.bones;
        // Asking again returns the same pointer, so callers may query for each draw without
        // creating more buffers.
        EXPECT_EQ(arm->QueryGpuSkinSourceBuffer(c.bones), source) << "made once";
    }
}

TEST_F(MeshUploadTest, TwoBoneInfluencesWithoutWeightGoWhollyToTheFirstBone)
{
    Mesh* arm = Track(MakeTwoBoneArmMesh(4));
    std::vector<BoneInfluence> skin(arm->GetSkin().begin(), arm->GetSkin().end());
    // The whole weight sits on the third and fourth influence. Cutting down to two leaves a sum of
    // 0 that can't be scaled to 1, so the first bone, index 1, gets a weight of 1.
    skin[0] = BoneInfluence{{0, 0, 0.5f, 0.5f}, {1, 0, 0, 1}};
    // The first two weights, 0.3 and 0.1, sum to 0.4 and are scaled to 0.75 and 0.25; the 0.6 on
    // the third bone is dropped.
    skin[1] = BoneInfluence{{0.3f, 0.1f, 0.6f, 0}, {0, 1, 1, 0}};
    ASSERT_TRUE(arm->SetBoneWeights(skin.data(), skin.size()));
    // A render node holds the record while the cache is built.
    SharedMeshData* node = arm->AcquireSharedMeshData();
    // Builds the two-bone cache on first use. As the record is held elsewhere, the cache must go
    // into a record of the mesh's own, which the check on the node's copy confirms.
    const BoneInfluence2* two = static_cast<const BoneInfluence2*>(arm->GetSkinInfluence(2));
    ASSERT_NE(two, nullptr);
    EXPECT_EQ(two[0].weight[0], 1.0f);
    EXPECT_EQ(two[0].weight[1], 0.0f);
    EXPECT_EQ(two[0].boneIndex[0], 1);
    EXPECT_FLOAT_EQ(two[1].weight[0], 0.75f);
    EXPECT_FLOAT_EQ(two[1].weight[1], 0.25f);
    EXPECT_TRUE(node->m_CachedSkin2.empty()) << "the held record is not written";
    node->Release();
}

TEST_F(MeshUploadTest, DynamicBatchingTakesSubMeshesOfAtMostThreeHundredVertices)
{
    Mesh* mesh = NewMesh();
    // A mesh without vertices counts as suitable.
    EXPECT_TRUE(mesh->IsSuitableSizeForDynamicBatching());
    // The two sides of the limit: 300 is still accepted, 301 is not.
    for (uint32_t count : {300u, 301u})
    {
        std::vector<Vector3f> positions(count, Vector3f::zero);
        mesh->SetVertices(positions.data(), count);
        // Two indices are enough to make the submesh span the full vertex range, from 0 to count -
        // 1.
        std::vector<uint32_t> line = {0, count - 1};
        mesh->SetIndices(line.data(), 2, 0, kPrimitiveLines);
        EXPECT_EQ(mesh->IsSuitableSizeForDynamicBatching(), count == 300) << count;
    }
}

// A render node can bring its own buffer for stream 0, for example one with skinned vertices. The
// stride, the declaration and the other streams still come from the mesh.
TEST_F(MeshUploadTest, ANodeRecordWithItsOwnStreamZeroBufferDrawsStreamZeroFromIt)
{
    Mesh* arm = Track(MakeTwoBoneArmMesh(2));
    std::vector<Vector2f> uvs(arm->GetVertexCount(), Vector2f(0.5f, 0.5f));
    arm->SetUv(0, uvs.data(), uvs.size());
    arm->UpdateVertexFormat();
    arm->CreateMesh();
    const SharedMeshRenderingData& rendering = arm->GetSharedMeshRenderingData();
    ASSERT_NE(rendering.streams[1].buffer, nullptr);
    // Lives on the stack and is never created through the device. It is declared before the node
    // that points to it, so it outlives that node.
    RecordingGfxBuffer skinned(kGfxBufferKindVertex, 99);
    const uint32_t channels = kShaderChannelMaskVertex | kShaderChannelMaskTexCoord0;

    MeshRenderNodeData plain, own;
    plain.Init(*arm, nullptr, 5);
    // The last argument is the buffer that takes the place of the mesh's stream 0; the node above
    // leaves it out and draws from the mesh.
    own.Init(*arm, nullptr, 6, &skinned);
    EXPECT_EQ(plain.instanceID, 5);
    EXPECT_EQ(own.instanceID, 6);
    MeshBuffers fromMesh, fromOwn;
    ASSERT_TRUE(plain.GetMeshBuffers(fromMesh, channels));
    ASSERT_TRUE(own.GetMeshBuffers(fromOwn, channels));
    ASSERT_EQ(fromOwn.vertexStreamCount, fromMesh.vertexStreamCount);
    EXPECT_EQ(fromMesh.vertexStreams[0].buffer, rendering.streams[0].buffer);
    EXPECT_EQ(fromOwn.vertexStreams[0].buffer, &skinned);
    EXPECT_EQ(fromOwn.vertexStreams[0].stride, rendering.streams[0].stride);
    EXPECT_EQ(fromOwn.vertexStreams[1].buffer, rendering.streams[1].buffer) << "the rest is the mesh's";
    // The layout doesn't change with the buffer, so both nodes must get the very same declaration.
    EXPECT_EQ(fromOwn.vertexDecl, fromMesh.vertexDecl);

    // Also where the mesh's own stream 0 is gone: the others move up behind it.
    SharedMeshRenderingData& writable = const_cast<SharedMeshRenderingData&>(rendering);
    // Remembered so that the mesh gets its buffer back and can still release it at the end.
    GfxBuffer* kept = writable.streams[0].buffer;
    writable.streams[0].buffer = nullptr;
    MeshBuffers withoutMesh;
    // The result is kept and asserted only after the buffer is back, because a failing ASSERT
    // leaves the test at once and would strand the record without its buffer.
    const bool found = own.GetMeshBuffers(withoutMesh, channels);
    writable.streams[0].buffer = kept;
    ASSERT_TRUE(found);
    // The node's own buffer and the mesh's UV stream. The missing stream 0 must neither leave a
    // gap nor push the UV stream into its place.
    ASSERT_EQ(withoutMesh.vertexStreamCount, 2);
    EXPECT_EQ(withoutMesh.vertexStreams[0].buffer, &skinned);
    EXPECT_EQ(withoutMesh.vertexStreams[1].buffer, rendering.streams[1].buffer);
    plain.Release();
    own.Release();
}

TEST_F(MeshUploadTest, ACompressedMeshNoLongerReadableWritesWithoutTheBytesItGaveAway)
{
    // Runs with compression off and on, as both have to cope with vertex data that is no longer
    // there.
    for (uint8_t level : {uint8_t(0), uint8_t(2)})
    {
        Mesh* cube = Track(MakeCubeMesh());
        cube->SetMeshCompression(level);
        // Uploads and gives up the mesh's own copy of the vertices, so the write below finds a
        // null channel pointer.
        cube->UploadMeshData(true);
        ASSERT_EQ(cube->GetChannelPointer(kShaderChannelVertex), nullptr) << "the device holds the only copy";
        dynamic_array<uint8_t> bytes(kMemTempAlloc);
        WriteObjectToBuffer(*cube, bytes, 0);
        // Writing still yields an object that can be read back; only the vertex data is left out.
        EXPECT_FALSE(bytes.empty()) << int(level);
        // Read back, it has its indices and no vertices to draw them with.
        Mesh* copy = Track(NewFixtureMesh());
        LogCapture log;
        ReadObjectFromBuffer(*copy, bytes, 0);
        EXPECT_EQ(copy->GetAvailableChannels() & (1u << kShaderChannelVertex), 0u) << int(level);
    }
}

// The device may read an upload's bytes in place after it returns: the
// upload hands it a reference of the mesh's data after the buffer updates,
// which the device gives back, and a strip mesh is not copied for it.
TEST_F(MeshUploadTest, AnUploadHandsTheDeviceAReferenceOfTheMeshDataAfterItsBuffers)
{
    for (bool strip : {false, true})
    {
        SCOPED_TRACE(strip ? "strip" : "cube");
        Mesh* mesh = Track(strip ? MakeStripMesh() : MakeCubeMesh());
        // Only the address is compared later: an upload that copied the data first would leave the
        // mesh with a different record.
        const SharedMeshData* before = &mesh->GetSharedMeshData();
        m_Device->ClearCalls();
        mesh->CreateMesh();
        const std::vector<std::string> names = m_Device->CallNames();
        const auto release = std::find(names.begin(), names.end(), "ReleaseSharedVertexData");
        ASSERT_NE(release, names.end());
        // Searches from the release onwards, so an update recorded before it is fine and one after
        // it fails.
        EXPECT_EQ(std::find(release, names.end(), "UpdateBuffer"), names.end()) << "after every buffer update";
        EXPECT_EQ(m_Device->CountCalls("ReleaseSharedVertexData"), 1);
        // Back to the mesh's own reference, so the one handed to the device was given back and not
        // leaked.
        EXPECT_EQ(mesh->GetSharedMeshData().GetRefCount(), 1);
        EXPECT_EQ(&mesh->GetSharedMeshData(), before) << "a record of its own is not copied";
    }
}

// What a draw takes from the device's default streams follows one rule, so
// the streams bound and the declaration reading them agree: a channel the
// pass wants, the mesh lacks and the device can supply gets a stream that
// the declaration's entry for it names, and no other.
TEST_F(MeshUploadTest, DefaultStreamsBoundAndDeclaredAgree)
{
    // Here supplied is the mask of channels the device has defaults for, and wanted is the mask
    // the pass reads.
    struct Case
    {
        const char* what;
        int supplied;
        uint32_t wanted;
        int streams;
    } cases[] = {
        {"colour supplied", int(kShaderChannelMaskColor), kShaderChannelMaskVertex | kShaderChannelMaskColor, 2},
        {"nothing supplied", 0, kShaderChannelMaskVertex | kShaderChannelMaskColor, 1},
        {"normal and colour: a stream each kind", int(kShaderChannelMaskColor | kShaderChannelMaskNormal),
         kShaderChannelMaskVertex | kShaderChannelMaskColor | kShaderChannelMaskNormal, 3},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // Each row needs its own device, since the capabilities are set when it is created.
        UseDevice([&c](GraphicsCaps& caps) { caps.defaultStreamChannels = c.supplied; });
        Mesh* mesh = NewMesh();
        const Vector3f positions[3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
        mesh->SetVertices(positions, 3);
        const uint16_t triangle[3] = {0, 1, 2};
        mesh->SetIndices(triangle, 3, 0, kPrimitiveTriangles);
        MeshBuffers buffers;
        ASSERT_TRUE(mesh->GetMeshBuffers(buffers, c.wanted));
        EXPECT_EQ(buffers.vertexStreamCount, c.streams);
        const ChannelLayout* layout = RecordingGfxDevice::GetDeclarationLayout(buffers.vertexDecl);
        ASSERT_NE(layout, nullptr);
        // Starts past channel 0, which the mesh fills itself; the rule below covers channels that
        // come from defaults.
        for (int channel = 1; channel < kShaderChannelCount; ++channel)
        {
            const ChannelInfo& entry = layout->channels[channel];
            // A dimension of 0 means that the declaration has no entry for the channel.
            if (entry.dimension != 0)
            {
                EXPECT_LT(int(entry.stream), buffers.vertexStreamCount) << "channel " << channel;
            }
            // Checked in both directions. In the row with nothing supplied, colour is wanted but
            // must have no entry, in keeping with its stream count of 1.
            EXPECT_EQ(entry.dimension != 0, (c.wanted & uint32_t(c.supplied) & (1u << channel)) != 0)
                << "channel " << channel;
        }
        // The next case's device replaces this one: the mesh's buffers must
        // go back to the device that made them.
        m_Objects.erase(std::find(m_Objects.begin(), m_Objects.end(), mesh));
        // The mesh is already off the fixture's list, so tear-down won't destroy it again.
        DestroySingleObject(mesh);
    }
}
