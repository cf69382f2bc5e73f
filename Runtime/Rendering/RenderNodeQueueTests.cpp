/*
 * Checks the queue's storage on its own and then through BaseRenderer::FlattenToRenderQueue, using
 * a mesh renderer whose slot count and subset indices are predictable. The cases cover bytes and
 * offsets that survive buffer moves, the fields copied into a node, the fallback for empty slots,
 * and reference counts before and after clean-up. The tests that flatten a renderer set up the
 * object model first, since an empty slot resolves to the default material.
 */
#include "Runtime/Rendering/RenderNodeQueue.h"

#include "Runtime/GfxDevice/BatchingFixturesForTests.h"
#include "Runtime/Objects/ObjectModelTestSetUp.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Shaders/SharedMaterialData.h"

#include <gtest/gtest.h>

#include <cstring>

namespace
{
// A global because the clean-up callback is a plain function pointer: a lambda that captured a
// local counter would not convert to it.
int gCleanups = 0;

// A renderer with a given number of slots, all empty.
class SlotsRenderer : public TestMeshRenderer
{
public:
    explicit SlotsRenderer(int slots) : TestMeshRenderer(nullptr), slots(slots) {}
    int GetMaterialCount() const override { return slots; }
    // Offset by 10 so that a copied subset index can't be mistaken for the slot number.
    int GetSubsetIndex(int index) const override { return 10 + index; }
    bool AllowsBatching() const override { return true; }
    int slots;
};

// Blocks of 48 bytes are multiples of 16, so the 40 blocks lie back to back and an overlap or a
// bad copy would show in a neighbour's fill value.
TEST(RenderNodeQueueTest, NodeDataKeepsEachNodesBytesAcrossGrowth)
{
    RenderNodeQueue queue;
    for (uint32_t i = 0; i < 40; ++i)
    {
        const uint32_t index = queue.AddNode();
        // The returned pointer is used up before the next AddCustomData, which may move the
        // buffer.
        std::memset(queue.AddCustomData(index, 48), int(i), 48);
    }
    for (uint32_t i = 0; i < 40; ++i)
    {
        const uint8_t* bytes = static_cast<const uint8_t*>(queue.GetCustomData(queue.GetNode(i)));
        // First and last byte of the block, the two that a neighbour's block would overwrite
        // first.
        EXPECT_EQ(bytes[0], i);
        EXPECT_EQ(bytes[47], i);
    }
    const uint32_t noData = queue.AddNode();
    EXPECT_EQ(queue.GetCustomData(queue.GetNode(noData)), nullptr);
}

TEST(RenderNodeQueueTest, FlatteningCopiesWhatDrawingNeeds)
{
    EnsureObjectModelForTests();
    SlotsRenderer renderer(3);
    // Mode 2 is expected to come out as the two-sided flag, while receiving shadows is turned off
    // so that its bit must be absent: the flags are 1 | 2 = 3.
    renderer.SetShadowCastingMode(2);
    renderer.SetReceiveShadows(false);
    RenderNodeQueue queue;
    RenderNodeFlattenArgs args;
    args.groupIndex = 1;
    args.nodeIndex = 7;
    const uint32_t index = BaseRenderer::FlattenToRenderQueue(queue, renderer, args);
    const RenderNode& node = queue.GetNode(index);
    EXPECT_EQ(node.renderer, &renderer);
    EXPECT_EQ(node.rendererType, kRendererMesh);
    EXPECT_EQ(node.groupIndex, 1);
    EXPECT_EQ(node.nodeIndex, 7);
    EXPECT_EQ(node.materialCount, 3);
    EXPECT_EQ(node.customDataOffset, -1);
    EXPECT_EQ(node.flags, uint32_t(kRenderNodeAllowsBatching | kRenderNodeTwoSidedShadows));
    EXPECT_EQ(node.anchorProbeHandle, kNoAnchorProbeHandle);
    EXPECT_EQ(node.anchorProbeImportance, -1);
    EXPECT_EQ(node.lightmapIndices.index[0], kNoLightmapIndex);
    const uint32_t* subsets = queue.GetSubsetIndices(node);
    // GetSubsetIndex answers 10 + slot, so three slots give 10, 11 and 12.
    EXPECT_EQ(std::vector<uint32_t>(subsets, subsets + 3), (std::vector<uint32_t>{10, 11, 12}));
}

TEST(RenderNodeQueueTest, AnEmptySlotTakesTheDefaultMaterialAndNoOverrideTag)
{
    EnsureObjectModelForTests();
    Quelt::Material* fallback = Quelt::Material::GetDefault();
    ASSERT_NE(fallback, nullptr);
    SlotsRenderer renderer(2);
    RenderNodeQueue queue;
    RenderNodeFlattenArgs args;
    // A request for tag 3, so a record that merely copied the request would differ from the -1
    // expected below.
    args.overrideTag = 3;
    const RenderNode& node = queue.GetNode(BaseRenderer::FlattenToRenderQueue(queue, renderer, args));
    for (int i = 0; i < 2; ++i)
    {
        EXPECT_EQ(queue.GetMaterials(node)[i].sharedMaterialData, &fallback->GetSharedMaterialData()) << i;
        EXPECT_EQ(queue.GetMaterials(node)[i].overrideTag, -1) << i;
    }
}

TEST(RenderNodeQueueTest, OffsetsStayValidWhenTheBufferMovesAndZeroSlotsAddNoRecords)
{
    EnsureObjectModelForTests();
    RenderNodeQueue queue;
    SlotsRenderer empty(0);
    const uint32_t first = BaseRenderer::FlattenToRenderQueue(queue, empty, RenderNodeFlattenArgs());
    EXPECT_EQ(queue.GetNode(first).materialCount, 0);
    // No slots means no bytes between the two arrays, so both offsets coincide; they may equal the
    // buffer size but not exceed it.
    EXPECT_EQ(queue.GetNode(first).materialsOffset, queue.GetNode(first).subsetIndicesOffset);
    EXPECT_LE(queue.GetNode(first).materialsOffset, queue.GetNodeDataSize());

    std::vector<SlotsRenderer*> renderers;
    // Slot counts cycle through 1, 2, 3, 4, so the nodes' blocks differ in size.
    for (int i = 0; i < 30; ++i)
        renderers.push_back(new SlotsRenderer(1 + i % 4));
    const uint8_t* before = nullptr;
    bool moved = false;
    for (SlotsRenderer* r : renderers)
    {
        BaseRenderer::FlattenToRenderQueue(queue, *r, RenderNodeFlattenArgs());
        const uint8_t* now = queue.GetNodeDataAt(0);
        moved = moved || (before != nullptr && now != before);
        before = now;
    }
    EXPECT_TRUE(moved) << "the buffer grew in place every time; the case is not shown";
    // Node 0 belongs to the renderer without slots, so node n was made from renderers[n - 1].
    for (size_t n = 1; n < queue.GetNodeCount(); ++n)
    {
        const RenderNode& node = queue.GetNode(uint32_t(n));
        ASSERT_EQ(node.materialCount, renderers[n - 1]->slots);
        const uint32_t* subsets = queue.GetSubsetIndices(node);
        for (int i = 0; i < node.materialCount; ++i)
        {
            EXPECT_EQ(subsets[i], uint32_t(10 + i));
            EXPECT_NE(queue.GetMaterials(node)[i].sharedMaterialData, nullptr);
        }
    }
    // Emptied before the renderers are deleted, so that no node is left pointing at one of them.
    queue.Cleanup();
    for (SlotsRenderer* r : renderers)
        delete r;
}

TEST(RenderNodeQueueTest, CleanupReturnsEveryCountToItsStartAndASecondCleanupDoesNothing)
{
    EnsureObjectModelForTests();
    SharedMaterialData& shared = Quelt::Material::GetDefault()->GetSharedMaterialData();
    // Taken as a baseline rather than assumed, since the default material's data may already have
    // other holders.
    const int materialCount = shared.refCount.load();
    ShaderPropertySheet* sheet = QUELT_NEW(ShaderPropertySheet, kMemTempAlloc)(kMemTempAlloc);
    SlotsRenderer renderer(2);
    renderer.SetCustomProperties(sheet);
    RenderNodeQueue queue;
    for (int i = 0; i < 3; ++i)
        BaseRenderer::FlattenToRenderQueue(queue, renderer, RenderNodeFlattenArgs());
    // Three nodes with two empty slots each take 3 * 2 = 6 references of the default material's
    // data.
    EXPECT_EQ(shared.refCount.load(), materialCount + 6);
    // One reference from the sheet's creation plus one for each of the three nodes; the renderer's
    // own pointer adds none.
    EXPECT_EQ(sheet->GetRefCount(), 4);
    gCleanups = 0;
    // Only the middle node gets a callback, so a count of 1 shows that nodes without one are
    // passed over.
    queue.GetNode(1).cleanupCallback = [](RenderNodeQueue&, uint32_t) { ++gCleanups; };
    queue.Cleanup();
    EXPECT_EQ(gCleanups, 1);
    EXPECT_EQ(shared.refCount.load(), materialCount);
    EXPECT_EQ(sheet->GetRefCount(), 1);
    EXPECT_EQ(queue.GetNodeCount(), 0u);
    queue.Cleanup();
    EXPECT_EQ(gCleanups, 1);
    EXPECT_EQ(shared.refCount.load(), materialCount);
    EXPECT_EQ(sheet->GetRefCount(), 1);
    // The renderer's pointer isn't counted, so it is cleared before the last reference goes.
    renderer.SetCustomProperties(nullptr);
    sheet->Release();
}
} // namespace
