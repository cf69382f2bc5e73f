/*
 * Submits small groups of meshes for batched drawing to a recording device and checks which draws
 * and dynamic batches come out. In most tests Draw builds one renderer and one entry per object,
 * submits them, and Events condenses the call log into strings such as "draw 3" or "batch 2". The
 * node test fills a render-node queue itself and shares only Events. The device stays installed
 * for the fixture's whole life, so uploads and draws reach the same recorder.
 */
#include "Runtime/GfxDevice/MeshBatchRendering.h"

#include "Runtime/GfxDevice/BatchingFixturesForTests.h"
#include "Runtime/GfxDevice/ChannelAssigns.h"
#include "Runtime/GfxDevice/DrawUtil.h"
#include "Runtime/GfxDevice/MeshBuffers.h"
#include "Runtime/GfxDevice/MeshUploadForTests.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/ObjectModelTestSetUp.h"
#include "Runtime/Objects/Transform/TransformType.h"
#include "Runtime/Rendering/RenderNodeQueue.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace
{
// Positions go to the vertex input; the other channels take consecutive slots from
// kVertexInputTexCoord0 in list order. A position uses up no slot, so vertex, normal, texcoord0
// puts the normal in the first slot and the texcoord in the second.
ChannelAssigns Reading(std::initializer_list<ShaderChannel> sources)
{
    ChannelAssigns channels;
    int slot = kVertexInputTexCoord0;
    for (ShaderChannel source : sources)
        channels.Bind(source, source == kShaderChannelVertex ? kVertexInputVertex : VertexInputSlot(slot++));
    return channels;
}

const ChannelAssigns kThreeChannels = Reading({kShaderChannelVertex, kShaderChannelNormal, kShaderChannelTexCoord0});

// One object of a group: the mesh (index into the fixture's meshes), its
// sub-mesh, static batch index and transform type.
struct GroupObject
{
    int mesh;
    int subMesh = 0;
    // The cases that expect dynamic batches leave this at 0; entries with a non-zero index are
    // expected as static draws.
    int staticBatch = 0;
    int transformType = 0;
};

class MeshBatchRenderingTest : public ::testing::Test
{
protected:
    void SetUp() override { EnsureObjectModelForTests(); }
    // Runs before the fixture's members are destroyed, so the device is still installed while the
    // meshes give up their buffers.
    void TearDown() override
    {
        for (Mesh* mesh : m_Meshes)
            DestroySingleObject(mesh);
    }
    int AddMesh(Mesh* mesh)
    {
        m_Meshes.push_back(mesh);
        return int(m_Meshes.size() - 1);
    }

    // What the device saw, in order: "draw N" for a DrawBuffers of N ranges,
    // "batch N" for a dynamic batch of N meshes.
    std::vector<std::string> Draw(const std::vector<GroupObject>& objects, const ChannelAssigns& channels,
                                  bool allowDynamic = true)
    {
        // Entries hold raw renderer pointers, so the renderers live in the fixture until the next
        // Draw. Each is allocated on its own, which keeps its address fixed while the vector
        // grows.
        m_Renderers.clear();
        std::vector<RenderMultipleMeshEntry> entries;
        for (const GroupObject& o : objects)
        {
            m_Renderers.push_back(std::make_unique<TestMeshRenderer>(m_Meshes[o.mesh], o.staticBatch));
            RenderMultipleMeshEntry entry;
            // Entry i is moved by i along x, which lets a test tell from the batched vertices
            // whose matrix was applied.
            entry.worldMatrix.SetTranslate(Vector3f(float(entries.size()), 0, 0));
            entry.renderer = m_Renderers.back().get();
            entry.subMeshIndex = o.subMesh;
            entry.transformType = o.transformType;
            entries.push_back(entry);
        }
        RenderMultipleMeshData data;
        data.entries = entries.data();
        data.count = entries.size();
        data.allowDynamicBatching = allowDynamic;
        m_Device.ClearCalls();
        RenderMeshesBatched(data, channels, false);
        return Events();
    }

    // Works as a small state machine: batched is -1 outside a batch and counts meshes inside one.
    // Begin, two DynamicBatchMesh calls, End and a DrawBuffers give the single event "batch 2",
    // because the first DrawBuffers after an end is swallowed. A further DrawBuffers is reported
    // as a draw.
    std::vector<std::string> Events() const
    {
        std::vector<std::string> events;
        int batched = -1;
        bool chunkDraw = false;
        for (const RecordedGfxCall& call : m_Device.GetCalls())
        {
            const std::string name = call.name;
            // The batch's chunk is drawn by its end.
            if (chunkDraw && name == "DrawBuffers")
            {
                chunkDraw = false;
                continue;
            }
            if (name == "BeginDynamicBatching")
                batched = 0;
            else if (name == "DynamicBatchMesh")
                ++batched;
            else if (name == "EndDynamicBatching")
            {
                events.push_back("batch " + std::to_string(batched));
                batched = -1;
                chunkDraw = true;
            }
            else if (name == "DrawBuffers" && batched < 0)
                events.push_back("draw " + call.args.at(4));
        }
        return events;
    }

    BatchingRecordingDevice m_Device;
    // Must stay declared after m_Device: it installs that device on construction and puts the
    // previous one back before m_Device is destroyed.
    ScopedMeshDrawingDevice m_Scope{m_Device};
    std::vector<Mesh*> m_Meshes;
    std::vector<std::unique_ptr<TestMeshRenderer>> m_Renderers;
};

TEST_F(MeshBatchRenderingTest, BatchingLimits)
{
    const int small = AddMesh(MakeSizedMesh(30, 60));
    const int v300 = AddMesh(MakeSizedMesh(300, 300));
    const int v301 = AddMesh(MakeSizedMesh(301, 303));
    // Triangle lists: 9,999 indices stand for the 10,000 of a strip-free run.
    const int static10k = AddMesh(MakeSizedMesh(300, 9999, 4));
    const ChannelAssigns fourChannels =
        Reading({kShaderChannelVertex, kShaderChannelNormal, kShaderChannelColor, kShaderChannelTexCoord0});
    // Placed between two pairs of plain objects, this type must split them into two batches and be
    // drawn alone.
    const int odd = kTransformTypeNonUniformScale | kTransformTypeNegativeScaleBit;
    struct Case
    {
        const char* what;
        std::vector<GroupObject> objects;
        const ChannelAssigns* channels;
        std::vector<std::string> expected;
    } cases[] = {
        {"10,000-index static runs",
         {{static10k, 0, 1}, {static10k, 1, 1}, {static10k, 2, 1}, {static10k, 3, 1}},
         &kThreeChannels,
         {"draw 3", "draw 1"}},
        {"another static batch starts a run",
         {{static10k, 0, 1}, {static10k, 1, 2}},
         &kThreeChannels,
         {"draw 1", "draw 1"}},
        {"300 vertices x 3 channels", {{v300}, {v300}}, &kThreeChannels, {"batch 2"}},
        {"300 vertices x 4 channels", {{v300}, {v300}}, &fourChannels, {"draw 1", "draw 1"}},
        {"301 vertices", {{v301}, {v301}}, &kThreeChannels, {"draw 1", "draw 1"}},
        {"odd negative scale alone",
         {{small}, {small}, {small, 0, 0, odd}, {small}, {small}},
         &kThreeChannels,
         {"batch 2", "draw 1", "batch 2"}},
        {"a run of one", {{small}, {v301}}, &kThreeChannels, {"draw 1", "draw 1"}},
        {"static entry ends a dynamic run",
         {{small}, {small}, {static10k, 0, 1}},
         &kThreeChannels,
         {"batch 2", "draw 1"}},
    };
    // In "a run of one" the small mesh could be batched, but v301 cannot join it, so both go out
    // as plain draws. In the first case all four entries share batch index 1 and still split 3 and
    // 1, so the index is not the only thing that ends a static run.
    for (const Case& c : cases)
        EXPECT_EQ(Draw(c.objects, *c.channels), c.expected) << c.what;
    EXPECT_EQ(Draw({{small}, {small}}, kThreeChannels, false), (std::vector<std::string>{"draw 1", "draw 1"}))
        << "dynamic batching not allowed";
}

TEST_F(MeshBatchRenderingTest, BatchingMaskJoinsColourAndTexCoordChannels)
{
    struct Case
    {
        // 0x25 becomes 0x3D because bits 3 and 4, between the set bits 2 and 5, are filled in.
        // 0x0B keeps its gap at bit 2, since bit 1 does not take part in the joining, and 0xC1 has
        // no gap to fill among the joined bits.
        uint32_t source, expected;
    } cases[] = {
        {0x01 | 0x04 | 0x20, 0x3D},
        {0x01 | 0x02 | 0x08, 0x0B},
        {0x01 | 0x40 | 0x80, 0xC1},
        {0x83, 0x83},
    };
    for (const Case& c : cases)
        EXPECT_EQ(GetBatchingChannelMask(c.source), c.expected) << std::hex << c.source;

    const Mesh* v300 = m_Meshes[AddMesh(MakeSizedMesh(300, 300))];
    // Three channel bits at 300 vertices make 900 and pass; four make 1200 and fail. The last call
    // has one bit only and still fails at 301, so the vertex count has a limit of its own.
    EXPECT_TRUE(IsMeshSuitableSizeForDynamicBatching(*v300, 0x07, 300));
    EXPECT_FALSE(IsMeshSuitableSizeForDynamicBatching(*v300, 0x0F, 300));
    EXPECT_FALSE(IsMeshSuitableSizeForDynamicBatching(*v300, 0x01, 301));
}

TEST_F(MeshBatchRenderingTest, StaticRunStatistics)
{
    Mesh* mesh = NewFixtureMesh();
    AddMesh(mesh);
    std::vector<Vector3f> positions(100, Vector3f(0, 0, 0));
    mesh->SetVertices(positions.data(), positions.size());
    mesh->SetSubMeshCount(2, false);
    std::vector<uint32_t> indices(600);
    // The modulo keeps each index below the 100 vertices of the mesh.
    for (size_t i = 0; i < indices.size(); ++i)
        indices[i] = uint32_t(i % 100);
    mesh->SetIndices(indices.data(), 300, 0, kPrimitiveTriangles);
    mesh->SetIndices(indices.data(), 600, 1, kPrimitiveTriangles);
    m_Device.StartStatsTimer();
    m_Device.ResetFrameStats();
    EXPECT_EQ(Draw({{0, 0, 3}, {0, 1, 3}}, Reading({kShaderChannelVertex})), std::vector<std::string>{"draw 2"});
    const GfxDeviceStats::Counters& stats = m_Device.GetFrameStats().counters;
    // 300 and 600 indices are 100 and 200 triangles. The two sub-meshes share one draw call but
    // count as two batches.
    EXPECT_EQ(stats.drawPrimitives, 300);
    EXPECT_EQ(stats.drawCalls, 1);
    EXPECT_EQ(stats.drawBatches, 2);
}

TEST_F(MeshBatchRenderingTest, BatchedVerticesAreTransformedByTheirEntries)
{
    const int small = AddMesh(MakeSizedMesh(3, 3));
    EXPECT_EQ(Draw({{small}, {small}}, Reading({kShaderChannelVertex})), std::vector<std::string>{"batch 2"});
    // The chunk's draw holds both meshes' vertices, the second moved by 1.
    const RecordedGfxDraw& draw = m_Device.GetDraws().back();
    ASSERT_EQ(draw.vertices.size(), 1u);
    const std::vector<uint8_t>& bytes = draw.vertices[0];
    ASSERT_EQ(bytes.size(), 6 * sizeof(Vector3f));
    Vector3f v[6];
    std::memcpy(v, bytes.data(), sizeof(v));
    // Vertex 1 of the mesh lies at x = 1. The second copy starts at v[3], so v[4] is the same
    // vertex moved by its entry's 1, giving 2.
    EXPECT_FLOAT_EQ(v[1].x, 1.0f);
    EXPECT_FLOAT_EQ(v[4].x, 2.0f);
    // The second mesh's indices are raised by the three vertices in front of it.
    EXPECT_EQ(draw.indices[0], (std::vector<uint16_t>{0, 1, 2, 3, 4, 5}));
}

// The node form: the same runs, single draws through the node's callback.
TEST_F(MeshBatchRenderingTest, NodeFormBatchesAndDrawsSinglesThroughTheCallback)
{
    const int small = AddMesh(MakeSizedMesh(30, 60));
    const int v301 = AddMesh(MakeSizedMesh(301, 303));
    RenderNodeQueue queue;
    std::vector<RenderNodeBatchEntry> entries;
    for (int mesh : {small, small, v301})
    {
        const uint32_t index = queue.AddNode();
        queue.GetNode(index).rendererType = kRendererMesh;
        // The node keeps only the mesh's records, and reading buffers from records does not
        // upload, so the upload has to happen before Init.
        m_Meshes[mesh]->CreateMeshIfNeeded();
        MeshRenderNodeData* data = new (queue.AddCustomData(index, sizeof(MeshRenderNodeData))) MeshRenderNodeData();
        data->Init(*m_Meshes[mesh], nullptr);
        queue.GetNode(index).drawCallback = &DrawUtil::DrawMeshRawFromNodeQueue;
        // MeshRenderNodeData has no destructor that drops the references taken by Init, so the
        // node carries a cleanup callback beside its draw callback.
        queue.GetNode(index).cleanupCallback = &DrawUtil::CleanupDrawMeshRawFromNodeQueue;
        entries.push_back({index, 0});
    }
    m_Device.ClearCalls();
    RenderNodesBatched(queue, entries.data(), entries.size(), kThreeChannels, true);
    EXPECT_EQ(Events(), (std::vector<std::string>{"batch 2", "draw 1"}));
}
} // namespace
