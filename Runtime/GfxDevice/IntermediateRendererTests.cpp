/*
 * Checks the one-frame renderers against a recording device, so draws are judged by the index
 * ranges and calls it logs. The fixture owns the device, the renderer list and the meshes, and
 * each test adds renderers to that list, renders them directly or through a queue node, and reads
 * the log back. Covered are layer and sub-mesh limits, mesh deletion, partial clearing of the
 * list, render nodes, property sheet sharing and canvas batches. Reading the drawn ranges also
 * empties the log, so the order of checks within a test matters.
 */
#include "Runtime/GfxDevice/IntermediateRenderer.h"

#include "Runtime/GfxDevice/BatchingFixturesForTests.h"
#include "Runtime/GfxDevice/ChannelAssigns.h"
#include "Runtime/GfxDevice/IntermediateRenderers.h"
#include "Runtime/GfxDevice/MeshBatchRendering.h"
#include "Runtime/GfxDevice/MeshUploadForTests.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/ObjectModelTestSetUp.h"
#include "Runtime/Rendering/RenderNodeQueue.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"

#include <gtest/gtest.h>

namespace
{
// Holds what every test needs. Renderers are destroyed before the meshes they use, and the device
// outlives both.
class IntermediateRendererTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        EnsureObjectModelForTests();
        m_Channels.Bind(kShaderChannelVertex, kVertexInputVertex);
    }
    void TearDown() override
    {
        // Renderers go first, so their nodes leave the user lists while the meshes still exist.
        m_List.Clear();
        for (Mesh* mesh : m_Meshes)
            DestroySingleObject(mesh);
    }
    // Hands the mesh to TearDown for destruction. A test that destroys its mesh itself must not
    // pass it through here, or it would be destroyed twice.
    Mesh* Keep(Mesh* mesh)
    {
        m_Meshes.push_back(mesh);
        return mesh;
    }
    MeshIntermediateRenderer& AddMesh(Mesh* mesh, int layer = 0, int subMesh = 0)
    {
        // The shift by 2 along x makes world bounds distinguishable from local ones.
        Matrix4x4f matrix;
        matrix.SetTranslate(Vector3f(2, 0, 0));
        return static_cast<MeshIntermediateRenderer&>(
            *AddMeshIntermediateRenderer(matrix, mesh, PPtr<Quelt::Material>(), layer, 1, true, subMesh, &m_List));
    }
    // The first index byte of each range drawn since the last call.
    std::vector<uint32_t> DrawnRanges()
    {
        std::vector<uint32_t> firstBytes;
        for (const RecordedGfxDraw& draw : m_Device.GetDraws())
            for (const DrawBuffersRange& range : draw.ranges)
                firstBytes.push_back(range.firstIndexByte);
        // This drops every logged call, not just draws, so a CountCalls made afterwards starts
        // from zero.
        m_Device.ClearCalls();
        return firstBytes;
    }

    BatchingRecordingDevice m_Device;
    // Declared after m_Device, so it is built after the device and destroyed before it.
    ScopedMeshDrawingDevice m_Scope{m_Device};
    ChannelAssigns m_Channels;
    IntermediateRenderers m_List;
    std::vector<Mesh*> m_Meshes;
};

TEST_F(IntermediateRendererTest, LayersOutsideTheRangeBecomeZero)
{
    Mesh* mesh = Keep(MakeQuadMesh());
    struct Case
    {
        int layer, stored;
        uint32_t mask;
    } cases[] = {{40, 0, 1u}, {-1, 0, 1u}, {31, 31, 0x80000000u}, {5, 5, 32u}};
    // Tries a value above the range, one below it, the upper limit and an ordinary one; 31 checks
    // that the mask reaches the top bit.
    for (const Case& c : cases)
    {
        IntermediateRenderer& renderer = AddMesh(mesh, c.layer);
        EXPECT_EQ(renderer.GetLayer(), c.stored) << c.layer;
        EXPECT_EQ(renderer.GetLayerMask(), c.mask) << c.layer;
        // The list's scene node must carry the corrected layer too, not the one passed in. The
        // newest renderer is the last entry.
        EXPECT_EQ(m_List.GetSceneNode(m_List.GetRendererCount() - 1).layer, uint32_t(c.stored));
        EXPECT_EQ(renderer.GetRendererType(), kRendererIntermediate);
    }
    // The world bounds are the mesh's moved by the matrix.
    EXPECT_FLOAT_EQ(m_List.GetBounds(0).GetCenter().x, 2.0f);
}

TEST_F(IntermediateRendererTest, ASubMeshOutsideTheMeshDrawsSubMeshZero)
{
    // The two sub-meshes are told apart by where their indices begin: byte 0 for the first and
    // byte 60 for the second.
    Mesh* mesh = Keep(MakeSizedMesh(30, 30, 2));
    MeshIntermediateRenderer& renderer = AddMesh(mesh, 0, 3);
    EXPECT_EQ(renderer.GetSubsetIndex(0), 0);
    // The 0 passed to Render has no influence; the sub-mesh stored at creation decides, as the
    // second renderer shows by drawing from byte 60 with the same argument.
    renderer.Render(0, m_Channels);
    EXPECT_EQ(DrawnRanges(), std::vector<uint32_t>{0});
    MeshIntermediateRenderer& second = AddMesh(mesh, 0, 1);
    second.Render(0, m_Channels);
    EXPECT_EQ(DrawnRanges(), std::vector<uint32_t>{60});
    EXPECT_TRUE(second.AllowsBatching());
}

TEST_F(IntermediateRendererTest, ADeletedMeshLeavesNothingToDraw)
{
    // Not registered with Keep, because the test destroys the mesh itself while the renderer is
    // still in the list.
    Mesh* mesh = MakeQuadMesh();
    MeshIntermediateRenderer& renderer = AddMesh(mesh);
    DestroySingleObject(mesh);
    EXPECT_EQ(renderer.GetMesh(), nullptr);
    EXPECT_FALSE(renderer.AllowsBatching());
    RenderNodeQueue queue;
    EXPECT_EQ(renderer.AddAsRenderNode(queue, RenderNodeFlattenArgs()), kNoRenderNode);
    EXPECT_EQ(queue.GetNodeCount(), 0u);
    // Clears whatever was logged earlier, so the count below belongs to Render alone.
    m_Device.ClearCalls();
    renderer.Render(0, m_Channels);
    EXPECT_EQ(m_Device.CountCalls("DrawBuffers"), 0);
}

TEST_F(IntermediateRendererTest, ClearKeepsTheFirstRenderersAndDestroysTheRest)
{
    Mesh* mesh = Keep(MakeQuadMesh());
    // Layers 0 to 4 mark the order of creation, so the layer of a surviving node tells which
    // renderer it is.
    for (int i = 0; i < 5; ++i)
        AddMesh(mesh, i);
    EXPECT_EQ(mesh->GetIntermediateUserList().size_slow(), 5u);
    m_List.Clear(2);
    EXPECT_EQ(m_List.GetRendererCount(), 2u);
    EXPECT_EQ(m_List.GetSceneNode(1).layer, 1u);
    // The destroyed ones left the mesh's users.
    EXPECT_EQ(mesh->GetIntermediateUserList().size_slow(), 2u);
    // Asking to keep more than the two that are left changes nothing.
    m_List.Clear(7);
    EXPECT_EQ(m_List.GetRendererCount(), 2u);
}

TEST_F(IntermediateRendererTest, ARenderNodeDrawsTheSubMeshAndReleasesWhatItHeld)
{
    Mesh* mesh = Keep(MakeSizedMesh(30, 30, 2));
    MeshIntermediateRenderer& renderer = AddMesh(mesh, 3, 1);
    // Done before the count is read, so that creating the mesh data inside AddAsRenderNode cannot
    // blur the comparison.
    mesh->CreateMeshIfNeeded();
    const int references = mesh->GetSharedMeshData().GetRefCount();
    {
        // The queue lives only in this block; its destruction must return the reference the node
        // took, which the check after the block confirms.
        RenderNodeQueue queue;
        const uint32_t index = renderer.AddAsRenderNode(queue, RenderNodeFlattenArgs());
        ASSERT_NE(index, kNoRenderNode);
        const RenderNode& node = queue.GetNode(index);
        EXPECT_EQ(node.rendererType, kRendererMesh);
        EXPECT_EQ(node.layer, 3);
        EXPECT_EQ(queue.GetSubsetIndices(node)[0], 1u);
        EXPECT_EQ(node.materialCount, 1u);
        EXPECT_EQ(node.drawMultipleCallback, &RenderNodesBatched);
        EXPECT_EQ(mesh->GetSharedMeshData().GetRefCount(), references + 1);
        m_Device.ClearCalls();
        // Calls the node's function directly, with the subset stored in the queue, and must hit
        // the second sub-mesh at byte 60.
        node.drawCallback(queue, index, m_Channels, int(queue.GetSubsetIndices(node)[0]));
        EXPECT_EQ(DrawnRanges(), std::vector<uint32_t>{60});
    }
    EXPECT_EQ(mesh->GetSharedMeshData().GetRefCount(), references);
}

TEST_F(IntermediateRendererTest, CustomPropertiesAreReusedOnlyWhenTheirContentsMatch)
{
    Mesh* mesh = Keep(MakeQuadMesh());
    MeshIntermediateRenderer& renderer = AddMesh(mesh);
    ShaderPropertySheet given(kMemRenderer);
    // Gives the sheet a stored hash equal to that of the renderer's empty sheet, so the content
    // comparison is reached.
    given.ComputeHash();
    // Both empty: same hash, same contents; the own sheet is drawn as is.
    renderer.CopyCustomPropertiesFrom(given);
    EXPECT_EQ(renderer.GetCustomProperties(), &renderer.GetOwnProperties());
    EXPECT_EQ(renderer.GetOwnProperties().GetRefCount(), 1);

    // A setter leaves the stored hash as it was: equal hashes, other values.
    given.SetFloat(ShaderLang::FastPropertyName("_Fade"), 2.5f);
    // Guards the premise: if the hashes differed, the next copy would happen without the contents
    // ever being compared.
    ASSERT_EQ(given.GetHash(), renderer.GetOwnProperties().GetHash());
    renderer.CopyCustomPropertiesFrom(given);
    ASSERT_EQ(renderer.GetOwnProperties().GetPropertyCount(), 1);
    EXPECT_EQ(renderer.GetOwnProperties().GetFloatByIndex(0), 2.5f);

    // A sheet shared with another renderer is copied before it is written.
    MeshIntermediateRenderer& other = AddMesh(mesh);
    other.ShareOwnPropertiesWith(renderer);
    // One reference for each of the two renderers.
    EXPECT_EQ(renderer.GetOwnProperties().GetRefCount(), 2);
    given.SetFloat(ShaderLang::FastPropertyName("_Fade"), 4.0f);
    renderer.CopyCustomPropertiesFrom(given);
    // The write of 4.0 went to a private copy, so the other renderer still sees 2.5 and is now the
    // only holder of the old sheet.
    EXPECT_EQ(other.GetOwnProperties().GetFloatByIndex(0), 2.5f);
    EXPECT_EQ(renderer.GetOwnProperties().GetFloatByIndex(0), 4.0f);
    EXPECT_EQ(other.GetOwnProperties().GetRefCount(), 1);

    renderer.AssignExternalCustomProperties(&given);
    // The address is compared because an external sheet is used directly, not copied into the own
    // one.
    EXPECT_EQ(renderer.GetCustomProperties(), &given);
    m_Device.ClearCalls();
    renderer.Render(0, m_Channels);
    EXPECT_EQ(m_Device.CountCalls("SetShaderPropertiesCopied"), 1);
}

TEST_F(IntermediateRendererTest, CanvasBatchDrawsEverySubBatchWithItsProperties)
{
    // Not deleted in this test: once added to the list below, the canvas is destroyed by Clear.
    CanvasBatchIntermediateRenderer* canvas = new CanvasBatchIntermediateRenderer();
    GfxBuffer* vertices = m_Device.CreateVertexBuffer();
    GfxBuffer* indices = m_Device.CreateIndexBuffer();
    canvas->Initialize(vertices, nullptr, 24, indices, Matrix4x4f::identity, 7, AABB(), PPtr<Quelt::Material>(), 2, 0,
                       false);
    ShaderPropertySheet sheet(kMemRenderer);
    DrawBuffersRange a, b;
    a.indexCount = 6;
    // Different start bytes, 0 and 12, let the log show both the ranges and their order.
    b.firstIndexByte = 12;
    b.indexCount = 3;
    canvas->AddSubBatch(a, nullptr);
    canvas->AddSubBatch(b, &sheet);
    AddIntermediateRenderer(canvas, &m_List);
    EXPECT_EQ(canvas->GetDistanceSortPriority(), 7);
    m_Device.ClearCalls();
    canvas->Render(0, m_Channels);
    EXPECT_EQ(DrawnRanges(), (std::vector<uint32_t>{0, 12}));
    EXPECT_EQ(m_Device.CountCalls("SetShaderPropertiesShared"), 0) << "counted calls were cleared";
    // Reading the ranges emptied the log, so a second render is needed to count property calls.
    // The count is 1 because only the second sub-batch has a sheet.
    canvas->Render(0, m_Channels);
    EXPECT_EQ(m_Device.CountCalls("SetShaderPropertiesShared"), 1);
    canvas->OnAssetDeleted();
    EXPECT_EQ(canvas->GetSubBatchCount(), 0u);
    // The canvas holds plain pointers to both buffers, so it is destroyed before they are.
    m_List.Clear();
    m_Device.DeleteBuffer(vertices);
    m_Device.DeleteBuffer(indices);
}
} // namespace
