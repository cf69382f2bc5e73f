/*
 * Draws fixture meshes through DrawUtil on a RecordingGfxDevice, then checks the calls, index
 * ranges, streams and matrices the device recorded. The shared fixture makes its device current
 * for the length of a test and destroys the kept meshes while that device still exists. Where
 * counts matter, the calls made during set-up are cleared first, so the numbers cover the draws
 * under test alone. Tests that need certain capabilities or a certain renderer build a local
 * device instead, and take care that it is no longer current, and its meshes are gone, before it
 * is destroyed.
 */
#include "Runtime/GfxDevice/DrawUtil.h"

#include "Runtime/Core/Math/Quaternionf.h"
#include "Runtime/GfxDevice/ChannelAssigns.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/MeshBuffers.h"
#include "Runtime/GfxDevice/MeshUploadForTests.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/ObjectModelTestSetUp.h"
#include "Runtime/Rendering/RenderNodeQueue.h"
#include "Tests/Support/GfxDevice/RecordingGfxDevice.h"
#include "Tests/Support/LogCapture.h"
#include "Tests/Support/Meshes/MeshFixtures.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

namespace
{
// Compares bits rather than values, so 0.0f and -0.0f differ. That suits a restore, which has to
// put back exactly the matrix that was set before.
bool SameMatrix(const Matrix4x4f& a, const Matrix4x4f& b)
{
    return std::memcmp(a.GetPtr(), b.GetPtr(), sizeof(float) * 16) == 0;
}

// The fixture cube has both of these channels, so drawing it with them binds its own single stream
// and no default one.
ChannelAssigns PositionAndNormal()
{
    ChannelAssigns channels;
    channels.Bind(kShaderChannelVertex, kVertexInputVertex);
    channels.Bind(kShaderChannelNormal, kVertexInputNormal);
    return channels;
}

// Member order matters: the scope refers to the device, so it is declared after it and destroyed
// before it. The meshes go earlier still, in TearDown, while the device is current.
class DrawUtilTest : public ::testing::Test
{
protected:
    void SetUp() override { EnsureObjectModelForTests(); }
    void TearDown() override
    {
        for (Mesh* mesh : m_Meshes)
            DestroySingleObject(mesh);
    }
    // Hands the mesh to TearDown, which destroys it. Pass a mesh once, and do not destroy it in
    // the test as well.
    Mesh* Keep(Mesh* mesh)
    {
        m_Meshes.push_back(mesh);
        return mesh;
    }
    // The cube's 36 indices as two sub-meshes of 18 (faces 0-2, faces 3-5).
    Mesh* TwoSubMeshCube()
    {
        Mesh* mesh = Keep(MakeCubeMesh());
        // Copied out first, because the SetIndices calls below replace the mesh's indices while
        // both halves are still read from this list.
        dynamic_array<uint32_t> all;
        mesh->GetTriangles(all);
        mesh->SetSubMeshCount(2, false);
        mesh->SetIndices(all.data(), 18, 0, kPrimitiveTriangles);
        // 18 two-byte indices come before this sub-mesh, so it starts at byte 36 of the index
        // buffer. The tests tell the two sub-meshes apart by that offset.
        mesh->SetIndices(all.data() + 18, 18, 1, kPrimitiveTriangles);
        return mesh;
    }

    // The last recorded argument of SetWorldMatrixAndType is the transform type, as text. There is
    // one entry per call, in call order, so comparing the list checks both how often the matrix
    // was set and with which type.
    std::vector<std::string> WorldMatrixTypes() const
    {
        std::vector<std::string> types;
        for (const RecordedGfxCall& call : m_Device.GetCalls())
            if (call.name == std::string("SetWorldMatrixAndType"))
                types.push_back(call.args.back());
        return types;
    }

    RecordingGfxDevice m_Device;
    ScopedMeshDrawingDevice m_Scope{m_Device};
    std::vector<Mesh*> m_Meshes;
};

TEST_F(DrawUtilTest, DrawMeshClampsTheSubMeshAndMinusOneDrawsEvery)
{
    Mesh* mesh = TwoSubMeshCube();
    const ChannelAssigns channels = PositionAndNormal();
    // Sub-mesh 7 of a two-part mesh is clamped to 1 and starts at byte 36, sub-mesh 0 starts at
    // byte 0, and -1 gives both in order.
    struct Case
    {
        int subMesh;
        std::vector<uint32_t> firstIndexBytes;
    } cases[] = {{7, {36}}, {0, {0}}, {-1, {0, 36}}};
    for (const Case& c : cases)
    {
        m_Device.ClearCalls();
        DrawUtil::DrawMesh(channels, *mesh, Matrix4x4f::identity, c.subMesh);
        std::vector<uint32_t> drawn;
        for (const RecordedGfxDraw& draw : m_Device.GetDraws())
        {
            // Drawing all sub-meshes means one recorded draw for each, with a single range of 18
            // indices, not one draw with two ranges.
            ASSERT_EQ(draw.ranges.size(), 1u);
            EXPECT_EQ(draw.ranges[0].indexCount, 18u);
            drawn.push_back(draw.ranges[0].firstIndexByte);
        }
        EXPECT_EQ(drawn, c.firstIndexBytes) << "sub-mesh " << c.subMesh;
    }
}

TEST_F(DrawUtilTest, DrawMeshRestoresTheViewAndWorldMatricesAndSetsTheTransformType)
{
    Mesh* mesh = TwoSubMeshCube();
    Matrix4x4f view, world, drawAt;
    // Three different translations, so that a view or world matrix left over from the draw cannot
    // be mistaken for the restored one.
    view.SetTranslate(Vector3f(0, 0, -5));
    world.SetTranslate(Vector3f(1, 2, 3));
    drawAt.SetTranslate(Vector3f(9, 0, 0));
    m_Device.SetViewMatrix(view);
    m_Device.SetWorldMatrix(world);
    // Drops the two matrix calls made just above; otherwise the SetViewMatrix count below would
    // include the test's own.
    m_Device.ClearCalls();

    DrawUtil::DrawMesh(PositionAndNormal(), *mesh, drawAt, 0);
    EXPECT_EQ(m_Device.CountCalls("DrawBuffers"), 1);
    EXPECT_EQ(m_Device.CountCalls("SetViewMatrix"), 1) << "no current camera: only the restore";
    // A single entry shows that the draw sets the type once and that the restore does not go
    // through the same call. The matrix overload records 1 here, the position and rotation
    // overload 0 further down.
    EXPECT_EQ(WorldMatrixTypes(), std::vector<std::string>{"1"});
    EXPECT_PRED2(SameMatrix, m_Device.GetViewMatrix(), view);
    EXPECT_PRED2(SameMatrix, m_Device.GetWorldMatrix(), world);

    m_Device.ClearCalls();
    DrawUtil::DrawMesh(PositionAndNormal(), *mesh, Vector3f(1, 0, 0), Quaternionf(), 1);
    EXPECT_EQ(WorldMatrixTypes(), std::vector<std::string>{"0"}) << "position and rotation";
    EXPECT_PRED2(SameMatrix, m_Device.GetWorldMatrix(), world);
}

TEST_F(DrawUtilTest, AMeshWithoutIndicesOrVerticesDrawsNothing)
{
    // Two ways to have nothing to draw: this mesh has no contents at all, while the next has the
    // quad's vertices but a sub-mesh of zero indices.
    Mesh* empty = Keep(NewFixtureMesh());
    Mesh* noIndices = Keep(MakeQuadMesh());
    noIndices->SetSubMeshCount(1, false);
    noIndices->SetIndices(static_cast<const uint32_t*>(nullptr), 0, 0, kPrimitiveTriangles);
    m_Device.ClearCalls();
    DrawUtil::DrawMeshRaw(PositionAndNormal(), *empty, 0);
    DrawUtil::DrawMeshRaw(PositionAndNormal(), *noIndices, 0);
    // With -1 there is no sub-mesh to clamp to, so the loop over sub-meshes has to cope with an
    // empty mesh too.
    DrawUtil::DrawMesh(PositionAndNormal(), *empty, Matrix4x4f::identity, -1);
    EXPECT_EQ(m_Device.CountCalls("DrawBuffers"), 0);
}

TEST(DrawUtilRangeTest, ListTopologiesReplaceQuadsAndStripsAsTheDrawNeeds)
{
    // The sub-mesh carries two index ranges: its own, 12 indices from byte 8, and a triangle
    // version, 18 indices from byte 100. The numbers fit quads: 12 indices are 3 quads, which make
    // 6 triangles or 18 indices. Since the offsets and counts differ, the result shows which range
    // was taken.
    SubMesh stored;
    stored.firstByte = 8;
    stored.indexCount = 12;
    stored.triangleFirstByte = 100;
    stored.triangleIndexCount = 18;
    stored.vertexCount = 9;
    struct Case
    {
        // Quads are replaced by their triangles unless tessellating, and strips only when
        // tessellating. Lists of triangles or lines keep their own range.
        GfxPrimitiveType topology;
        bool tessellating;
        GfxPrimitiveType drawn;
        uint32_t firstByte, indexCount;
    } cases[] = {
        {kPrimitiveQuads, false, kPrimitiveTriangles, 100, 18},
        {kPrimitiveQuads, true, kPrimitiveQuads, 8, 12},
        {kPrimitiveTriangleStrip, false, kPrimitiveTriangleStrip, 8, 12},
        {kPrimitiveTriangleStrip, true, kPrimitiveTriangles, 100, 18},
        {kPrimitiveTriangles, true, kPrimitiveTriangles, 8, 12},
        {kPrimitiveLines, false, kPrimitiveLines, 8, 12},
    };
    for (const Case& c : cases)
    {
        stored.topology = c.topology;
        const DrawBuffersRange range = GetSubMeshDrawBuffersRange(stored, c.tessellating);
        EXPECT_EQ(range.topology, c.drawn) << c.topology << " " << c.tessellating;
        EXPECT_EQ(range.firstIndexByte, c.firstByte) << c.topology << " " << c.tessellating;
        EXPECT_EQ(range.indexCount, c.indexCount) << c.topology << " " << c.tessellating;
        EXPECT_EQ(range.vertexCount, 9u);
    }
}

TEST(DrawUtilProceduralTest, InstancedAndIndirectDrawsNeedTheirCapabilities)
{
    struct Case
    {
        // A null error means that the draw must go through. One direct instance needs no
        // capability and two need instancing, while an indirect draw needs both capabilities and a
        // buffer other than 0. The instance count is not used by the indirect cases.
        bool instancing, indirect;
        int instances;
        ComputeBufferID buffer;
        bool viaIndirect;
        const char* error;
    } cases[] = {
        {false, false, 1, 0, false, nullptr},
        {false, false, 2, 0, false, "Can't do instanced Graphics.DrawProcedural"},
        {true, false, 2, 0, false, nullptr},
        {true, false, 1, 5, true, "Can't do indirect Graphics.DrawProcedural"},
        {false, true, 1, 5, true, "Can't do indirect Graphics.DrawProcedural"},
        {true, true, 1, 0, true, "Graphics.DrawProcedural with invalid buffer"},
        {true, true, 1, 5, true, nullptr},
    };
    for (const Case& c : cases)
    {
        // The capabilities differ from case to case, so each case gets a new device whose caps are
        // adjusted as it is constructed.
        RecordingGfxDevice device(kGfxRendererNull,
                                  [&](GraphicsCaps& caps)
                                  {
                                      caps.hasInstancing = c.instancing;
                                      caps.hasIndirectDraw = c.indirect;
                                  });
        SetGfxDevice(&device);
        device.StartStatsTimer();
        LogCapture log;
        if (c.viaIndirect)
            DrawUtil::DrawProceduralIndirect(kPrimitiveTriangles, c.buffer, 16);
        else
            DrawUtil::DrawProcedural(kPrimitiveTriangles, 30, c.instances);
        // The sum counts both kinds of draw, so a refused case must have issued neither.
        const int drawn = device.CountCalls("DrawNullGeometry") + device.CountCalls("DrawNullGeometryIndirect");
        EXPECT_EQ(drawn, c.error == nullptr ? 1 : 0) << c.instances << " " << c.viaIndirect;
        if (c.error != nullptr)
        {
            EXPECT_TRUE(log.Contains(c.error)) << c.error;
        }
        const GfxDeviceStats::Counters& stats = device.GetFrameStats().counters;
        // A refused draw must not show up in the statistics either.
        EXPECT_EQ(stats.drawCalls, drawn);
        // Two instances of 30 vertices count as 60. An indirect draw takes its counts from the
        // argument buffer, so there is no vertex number to check here.
        if (drawn == 1 && !c.viaIndirect)
        {
            EXPECT_EQ(stats.drawVertices, 30 * c.instances);
        }
        // The device is local to the loop body, so it must stop being the current one before it is
        // destroyed.
        SetGfxDevice(nullptr);
    }
}

TEST_F(DrawUtilTest, NodeQueueCallbacksDrawTheNodeAndDropItsReferences)
{
    Mesh* mesh = TwoSubMeshCube();
    mesh->CreateMeshIfNeeded();
    // Taken after CreateMeshIfNeeded, so that later changes in the count come from the node alone.
    const int sharedBefore = mesh->GetSharedMeshData().GetRefCount();
    {
        RenderNodeQueue queue;
        const uint32_t index = queue.AddNode();
        queue.GetNode(index).worldMatrix.SetTranslate(Vector3f(4, 0, 0));
        queue.GetNode(index).transformType = 2;
        // AddCustomData gives raw storage, so the node data has to be constructed in place before
        // Init can be called on it.
        new (queue.AddCustomData(index, sizeof(MeshRenderNodeData))) MeshRenderNodeData();
        static_cast<MeshRenderNodeData*>(queue.GetCustomData(queue.GetNode(index)))->Init(*mesh, nullptr);
        queue.GetNode(index).drawCallback = &DrawUtil::DrawMeshRawFromNodeQueue;
        queue.GetNode(index).cleanupCallback = &DrawUtil::CleanupDrawMeshRawFromNodeQueue;
        EXPECT_EQ(mesh->GetSharedMeshData().GetRefCount(), sharedBefore + 1);

        m_Device.ClearCalls();
        // Sub-mesh 5 does not exist, so the callback is expected to clamp it just as the direct
        // draws do.
        queue.GetNode(index).drawCallback(queue, index, PositionAndNormal(), 5);
        ASSERT_EQ(m_Device.GetDraws().size(), 1u);
        EXPECT_EQ(m_Device.GetDraws()[0].ranges[0].firstIndexByte, 36u) << "clamped to sub-mesh 1";
        EXPECT_EQ(m_Device.CallTexts("SetWorldMatrixAndType").size(), 1u);
        // The node's own world matrix, 4 along x, is still set after the callback. Unlike
        // DrawMesh, the callback does not put the earlier one back.
        EXPECT_FLOAT_EQ(m_Device.GetWorldMatrix().Get(0, 3), 4.0f);
    }
    // The queue was destroyed at the end of the block above, and the reference that Init took has
    // to be gone with it.
    EXPECT_EQ(mesh->GetSharedMeshData().GetRefCount(), sharedBefore);

    // A node without mesh data draws nothing.
    RenderNodeQueue queue;
    const uint32_t index = queue.AddNode();
    m_Device.ClearCalls();
    DrawUtil::DrawMeshRawFromNodeQueue(queue, index, PositionAndNormal(), 0);
    EXPECT_EQ(m_Device.CountCalls("DrawBuffers"), 0);
}
// A shader that reads colours from a mesh without them: the declaration
// reads the colour from the stream after the mesh's, and the draw binds the
// device's default stream (white) there, for queued and direct draws alike.
TEST_F(DrawUtilTest, AMissingColourIsReadFromTheDefaultStreamTheDrawBinds)
{
    Mesh* mesh = Keep(MakeCubeMesh());
    mesh->CreateMeshIfNeeded();
    // The rest of the test means something only if the cube really lacks colours.
    ASSERT_EQ(mesh->GetAvailableChannels() & (1u << kShaderChannelColor), 0u);
    ChannelAssigns channels = PositionAndNormal();
    channels.Bind(kShaderChannelColor, kVertexInputColor);

    RenderNodeQueue queue;
    const uint32_t index = queue.AddNode();
    new (queue.AddCustomData(index, sizeof(MeshRenderNodeData))) MeshRenderNodeData();
    static_cast<MeshRenderNodeData*>(queue.GetCustomData(queue.GetNode(index)))->Init(*mesh, nullptr);
    queue.GetNode(index).cleanupCallback = &DrawUtil::CleanupDrawMeshRawFromNodeQueue;

    m_Device.ClearCalls();
    // The queued draw and the direct draw get the same channels, and the loop below holds both to
    // the same expectations.
    DrawUtil::DrawMeshRawFromNodeQueue(queue, index, channels, 0);
    DrawUtil::DrawMeshRaw(channels, *mesh, 0);
    ASSERT_EQ(m_Device.GetDraws().size(), 2u);
    for (const RecordedGfxDraw& draw : m_Device.GetDraws())
    {
        const ChannelLayout* layout = RecordingGfxDevice::GetDeclarationLayout(draw.declaration);
        ASSERT_NE(layout, nullptr);
        const ChannelInfo& colour = layout->channels[kShaderChannelColor];
        // A dimension of 0 would mean that the declaration does not supply the colour at all.
        ASSERT_NE(colour.dimension, 0);
        // Streams are numbered from 0, so a colour in stream 1 needs two bound streams, with the
        // default one last.
        ASSERT_EQ(draw.streams.size(), size_t(colour.stream) + 1) << "the colour's stream is bound";
        const VertexStreamSource white = m_Device.GetDefaultVertexBuffer(0, int(mesh->GetVertexCount()));
        EXPECT_EQ(draw.streams[colour.stream].buffer, white.buffer);
        EXPECT_EQ(draw.streams[colour.stream].stride, 8u);
    }

    // A shader reading only what the mesh has binds the mesh's streams alone.
    m_Device.ClearCalls();
    DrawUtil::DrawMeshRawFromNodeQueue(queue, index, PositionAndNormal(), 0);
    ASSERT_EQ(m_Device.GetDraws().size(), 1u);
    EXPECT_EQ(m_Device.GetDraws()[0].streams.size(), 1u);
}
} // namespace

#include "Runtime/GfxDevice/DynamicGeometryBuffer.h"
#include "Runtime/GfxDevice/VertexData.h"

namespace
{
// A recording device of that renderer with dynamic geometry.
class TextMeshDevice : public RecordingGfxDevice
{
public:
    // Buffer mode 1 with minimum sizes of 0 makes the chunked buffer give each chunk a buffer of
    // exactly the size it asks for.
    explicit TextMeshDevice(GfxDeviceRenderer renderer) : RecordingGfxDevice(renderer)
    {
        SetDynamicGeometryBufferFactory(
            [](GfxDevice& device) -> DynamicGeometryBuffer*
            { return QUELT_NEW(ChunkedDynamicGeometryBuffer, kMemGfxDevice)(device, 1, 0, 0); });
    }
};
} // namespace

// Legacy OpenGL and Direct3D 12 draw text meshes from a copy in dynamic
// geometry; every other device draws the mesh's own buffers.
TEST_F(DrawUtilTest, TextMeshesAreCopiedOnlyForTheDevicesThatNeedIt)
{
    struct Case
    {
        GfxDeviceRenderer renderer;
        bool copied;
    } cases[] = {{kGfxRendererOpenGL, true},
                 {kGfxRendererD3D12, true},
                 {kGfxRendererNull, false},
                 {kGfxRendererD3D11, false},
                 {kGfxRendererOpenGLCore, false}};
    for (const Case& c : cases)
    {
        TextMeshDevice device(c.renderer);
        ScopedMeshDrawingDevice scope(device);
        // Its buffers are this device's: it goes before the device does.
        std::unique_ptr<Mesh, void (*)(Mesh*)> mesh(MakeQuadMesh(), [](Mesh* m) { DestroySingleObject(m); });
        const uint32_t mask = mesh->GetAvailableChannels();
        // Confirms that the mask, in the default formats, accounts for every stored vertex byte,
        // which is what DrawTextMeshRaw expects of a text mesh.
        ASSERT_EQ(CalculateVertexSize(mask, kDefaultVertexChannelsLayout) * mesh->GetVertexCount(),
                  mesh->GetVertexDataSize());
        DrawUtil::DrawTextMeshRaw(PositionAndNormal(), *mesh, mask);
        ASSERT_EQ(device.GetDraws().size(), 1u) << c.renderer;
        const RecordedGfxDraw& draw = device.GetDraws()[0];
        MeshBuffers buffers;
        ASSERT_TRUE(GetMeshBuffers(*mesh, buffers, mask));
        // A copy shows as a stream buffer other than the mesh's own. The devices that need no copy
        // must bind the mesh's buffer itself.
        EXPECT_EQ(draw.streams[0].buffer != buffers.vertexStreams[0].buffer, c.copied) << c.renderer;
        if (c.copied)
        {
            const uint8_t* data = mesh->GetVertexDataPointer();
            EXPECT_EQ(draw.vertices[0], std::vector<uint8_t>(data, data + mesh->GetVertexDataSize())) << c.renderer;
            // The index buffer is held as bytes, so its size is halved to count 16-bit indices.
            const uint16_t* indices = reinterpret_cast<const uint16_t*>(mesh->GetIndexBuffer().data());
            EXPECT_EQ(draw.indices[0], std::vector<uint16_t>(indices, indices + mesh->GetIndexBuffer().size() / 2));
        }
    }
}

TEST_F(DrawUtilTest, ATextMeshShorterThanItsChannelsClaimIsNotCopied)
{
    // OpenGL is one of the renderers that take the copying path, where the vertex size worked out
    // from the mask decides how much is read.
    TextMeshDevice device(kGfxRendererOpenGL);
    ScopedMeshDrawingDevice scope(device);
    std::unique_ptr<Mesh, void (*)(Mesh*)> mesh(MakeQuadMesh(), [](Mesh* m) { DestroySingleObject(m); });
    LogCapture log;
    // A tangent the mesh does not have makes each vertex longer than stored.
    DrawUtil::DrawTextMeshRaw(PositionAndNormal(), *mesh, mesh->GetAvailableChannels() | (1u << kShaderChannelTangent));
    // The draw is dropped with a message, since copying by the larger vertex size would read
    // beyond the mesh's data.
    EXPECT_TRUE(device.GetDraws().empty());
    EXPECT_TRUE(log.Contains("Text mesh vertex data is smaller than its channels need"));
}
