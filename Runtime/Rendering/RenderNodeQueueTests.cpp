#include "Runtime/Rendering/RenderNodeQueue.h"

#include "Runtime/GfxDevice/BatchingFixturesForTests.h"
#include "Runtime/Objects/ObjectModelTestSetUp.h"
#include "Runtime/Shaders/SharedMaterialData.h"

#include <gtest/gtest.h>

#include <cstring>

namespace
{
int gCleanups = 0;

TEST(RenderNodeQueueTest, MaterialEntriesStayWithTheirNodesAndAreReleasedOnce)
{
    SharedMaterialData* blocks[3] = {SharedMaterialData::Create(), SharedMaterialData::Create(),
                                     SharedMaterialData::Create()};
    for (SharedMaterialData* block : blocks)
        block->refCount.fetch_add(1);
    {
        RenderNodeQueue queue;
        const uint32_t a = queue.AddNode();
        const uint32_t b = queue.AddNode();
        queue.AddMaterial(a, blocks[0], 1);
        queue.AddMaterial(b, blocks[1], 2);
        // Node a's list grows after node b's began: it moves to the end.
        queue.AddMaterial(a, blocks[2], 3);
        ASSERT_EQ(queue.GetNode(a).materialCount, 2u);
        EXPECT_EQ(queue.GetMaterial(queue.GetNode(a), 0).data, blocks[0]);
        EXPECT_EQ(queue.GetMaterial(queue.GetNode(a), 1).overrideTag, 3);
        EXPECT_EQ(queue.GetMaterial(queue.GetNode(b), 0).data, blocks[1]);

        gCleanups = 0;
        queue.GetNode(a).cleanup = [](RenderNodeQueue&, uint32_t) { ++gCleanups; };
        queue.GetNode(b).cleanup = [](RenderNodeQueue&, uint32_t) { ++gCleanups; };
    }
    EXPECT_EQ(gCleanups, 2);
    for (SharedMaterialData* block : blocks)
    {
        EXPECT_EQ(block->refCount.load(), 1) << "one reference dropped, none twice";
        block->Release();
    }
}

TEST(RenderNodeQueueTest, NodeDataKeepsEachNodesBytesAcrossGrowth)
{
    RenderNodeQueue queue;
    for (uint32_t i = 0; i < 40; ++i)
    {
        const uint32_t index = queue.AddNode();
        queue.ReserveNodeData(index, 48);
        std::memset(queue.GetNodeData(queue.GetNode(index)), int(i), 48);
    }
    for (uint32_t i = 0; i < 40; ++i)
    {
        const uint8_t* bytes = static_cast<const uint8_t*>(queue.GetNodeData(queue.GetNode(i)));
        EXPECT_EQ(bytes[0], i);
        EXPECT_EQ(bytes[47], i);
    }
    const uint32_t noData = queue.AddNode();
    EXPECT_EQ(queue.GetNodeData(queue.GetNode(noData)), nullptr);
}

TEST(RenderNodeQueueTest, FlatteningCopiesWhatDrawingNeeds)
{
    EnsureObjectModelForTests();
    TestMeshRenderer renderer(nullptr, 4);
    RenderNodeQueue queue;
    const uint32_t index = BaseRenderer::FlattenToRenderQueue(queue, renderer, RenderNodeFlattenArgs());
    const RenderNode& node = queue.GetNode(index);
    EXPECT_EQ(node.renderer, &renderer);
    EXPECT_EQ(node.rendererType, kRendererMesh);
    EXPECT_EQ(node.staticBatchIndex, 4);
    EXPECT_EQ(node.materialCount, 1u) << "one entry per material slot";
}
} // namespace
