/*
 * Checks which draw path the batcher takes and which values the per-draw setters leave in the
 * device's built-in block. Fake renderers and node callbacks write a line to gDraws for each draw,
 * and the tests compare that log with the expected one. The recording device supplies the call
 * order and the block. Tests that make a batcher point it at the fixture's device before using it,
 * as its constructor picks the current one.
 */
#include "Runtime/Rendering/RenderNodeBatcher.h"

#include "Runtime/GfxDevice/BatchingFixturesForTests.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/ChannelAssigns.h"
#include "Runtime/GfxDevice/MeshUploadForTests.h"
#include "Runtime/Objects/ObjectModelTestSetUp.h"
#include "Runtime/Rendering/RenderNodeQueue.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Shaders/ShaderPassContext.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include <string>
#include <vector>

namespace
{
// Global because the node callbacks are lambdas without captures and can reach no fixture member.
// SetUp clears it, so no test sees another's draws.
std::vector<std::string> gDraws;

// Records how it is drawn: "render N" for one sub-mesh, "multiple C" for a
// batch of C.
class FakeRenderer : public TestMeshRenderer
{
public:
    // The type serves as the batch key, and batching is the answer given to AllowsBatching.
    FakeRenderer(bool batching, RendererType type = kRendererMesh)
        : TestMeshRenderer(nullptr, 0, type), batching(batching)
    {
    }
    bool AllowsBatching() const override { return batching; }
    void Render(int subset, const ChannelAssigns&) override { gDraws.push_back("render " + std::to_string(subset)); }
    void RenderMultiple(const RenderMultipleMeshData& data, const ChannelAssigns&) override
    {
        gDraws.push_back("multiple " + std::to_string(data.count));
    }
    bool batching;
};

// Binds the sources to input slots 0, 1 and so on in list order. A list without
// kShaderChannelVertex gives channels that the batcher refuses to batch.
ChannelAssigns Reading(std::initializer_list<ShaderChannel> sources)
{
    ChannelAssigns channels;
    int slot = 0;
    for (ShaderChannel c : sources)
        channels.Bind(c, VertexInputSlot(slot++));
    return channels;
}

class RenderNodeBatcherTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        EnsureObjectModelForTests();
        // Must precede the first setter call, as the setters keep the indices they look up first
        // in function statics for the whole process.
        InitBuiltinParamNames();
        gDraws.clear();
    }
    // Sets only the renderer; the transform keeps its initial value, since the fake renderer
    // ignores it.
    VisibleNode Node(BaseRenderer& renderer)
    {
        VisibleNode node;
        node.renderer = &renderer;
        return node;
    }

    BatchingRecordingDevice m_Device;
    // Declared after m_Device, which it refers to: members are built in order and destroyed in
    // reverse.
    ScopedMeshDrawingDevice m_Scope{m_Device};
    // One object for the whole test, because the batcher compares channels by address and a copy
    // would split the batch.
    ChannelAssigns m_Channels = Reading({kShaderChannelVertex, kShaderChannelNormal});
};

// In the fourth case meshA and meshB queue up, then the non-batching renderer forces them out as
// "multiple 2" and draws itself as "render 0". The second meshA waits for the final flush and,
// alone in its batch, goes through Render as another "render 0".
TEST_F(RenderNodeBatcherTest, BatchesFollowRendererTypeAndBatchability)
{
    FakeRenderer meshA(true), meshB(true), skinned(true, kRendererSkinnedMesh), single(false);
    const ChannelAssigns normalsOnly = Reading({kShaderChannelNormal});
    struct Case
    {
        const char* what;
        std::vector<BaseRenderer*> renderers;
        const ChannelAssigns* channels;
        std::vector<std::string> draws;
    } cases[] = {
        {"one entry draws through Render", {&meshA}, &m_Channels, {"render 0"}},
        {"two of a type batch", {&meshA, &meshB}, &m_Channels, {"multiple 2"}},
        {"two types, two batches", {&meshA, &meshB, &skinned, &skinned}, &m_Channels, {"multiple 2", "multiple 2"}},
        {"a non-batching renderer flushes and draws at once",
         {&meshA, &meshB, &single, &meshA},
         &m_Channels,
         {"multiple 2", "render 0", "render 0"}},
        {"no vertex positions: nothing batches", {&meshA, &meshB}, &normalsOnly, {"render 0", "render 0"}},
    };
    for (const Case& c : cases)
    {
        gDraws.clear();
        // A new batcher per case, so no key or channels carry over from the case before.
        RenderNodeBatcher batcher;
        batcher.SetGfxDevice(m_Device);
        for (BaseRenderer* r : c.renderers)
            batcher.AddVisibleNode(*r, Node(*r), 0, *c.channels);
        // Without this the last batch would never be drawn, as the destructor does not flush.
        batcher.Flush();
        EXPECT_EQ(gDraws, c.draws) << c.what;
        EXPECT_EQ(batcher.GetPendingCount(), 0u);
    }
}

// Only node a gets callbacks, so the log shows when a node's routine is used and when the
// renderer's is.
TEST_F(RenderNodeBatcherTest, QueueNodesUseTheirOwnDrawRoutine)
{
    FakeRenderer renderer(true);
    RenderNodeQueue queue;
    const uint32_t a = BaseRenderer::FlattenToRenderQueue(queue, renderer, RenderNodeFlattenArgs());
    const uint32_t b = BaseRenderer::FlattenToRenderQueue(queue, renderer, RenderNodeFlattenArgs());
    queue.GetNode(a).drawCallback = [](const RenderNodeQueue&, uint32_t node, const ChannelAssigns&, int subset)
    { gDraws.push_back("node " + std::to_string(node) + " " + std::to_string(subset)); };
    queue.GetNode(a).drawMultipleCallback =
        [](const RenderNodeQueue&, const RenderNodeBatchEntry*, size_t count, const ChannelAssigns&, bool)
    { gDraws.push_back("nodes " + std::to_string(count)); };
    RenderNodeBatcher batcher;
    batcher.SetGfxDevice(m_Device);
    // Dropped, because the batcher has no queue until SetNodeQueue below.
    batcher.AddQueueNode(a, 3, m_Channels);
    EXPECT_EQ(batcher.GetPendingCount(), 0u) << "without a queue nothing is added";
    batcher.SetNodeQueue(&queue);
    batcher.AddQueueNode(a, 3, m_Channels);
    batcher.Flush();
    // With a first, its drawMultipleCallback takes both nodes, although b has none.
    batcher.AddQueueNode(a, 1, m_Channels);
    batcher.AddQueueNode(b, 1, m_Channels);
    batcher.Flush();
    // b has no drawCallback, so this falls back to the renderer and logs "render 2".
    batcher.RenderQueueNodeSingle(b, 2, m_Channels);
    EXPECT_EQ(gDraws, (std::vector<std::string>{"node 0 3", "nodes 2", "render 2"}));
}

TEST_F(RenderNodeBatcherTest, PendingPropertiesReachTheDeviceBeforeTheDraw)
{
    FakeRenderer renderer(false);
    RenderNodeBatcher batcher;
    batcher.SetGfxDevice(m_Device);
    batcher.SetFloat(ShaderLang::FastPropertyName("_Glow"), 2.0f);
    // Drops the calls made during set-up, so that calls[0] is the first one the draw causes.
    m_Device.ClearCalls();
    batcher.RenderVisibleNodeSingle(renderer, Node(renderer), 0, m_Channels);
    EXPECT_TRUE(batcher.IsEmpty());
    const std::vector<std::string> calls = m_Device.CallTexts();
    // The fake's Render touches no device, so the calls come from the property hand-over and the
    // world matrix set in DrawEntry.
    ASSERT_GE(calls.size(), 2u);
    EXPECT_NE(calls[0].find("SetShaderPropertiesCopied"), std::string::npos) << calls[0];
}

TEST_F(RenderNodeBatcherTest, SphericalHarmonicsWithOnlyTheConstantTerm)
{
    RenderNodeBatcher batcher;
    batcher.SetGfxDevice(m_Device);
    float c[27] = {};
    // The first coefficient of red, green and blue. With s[6] at zero each passes unchanged into
    // w, and these fractions are exact in binary, so comparing with == works.
    c[0] = 0.5f, c[9] = 0.25f, c[18] = 0.125f;
    SetSHProperties(batcher, c);
    const BuiltinShaderParamValues& p = m_Device.GetBuiltinParamValues();
    int index = -1;
    const char* names[7] = {"quelt_SHAr", "quelt_SHAg", "quelt_SHAb", "quelt_SHBr",
                            "quelt_SHBg", "quelt_SHBb", "quelt_SHC"};
    const Vector4f expected[7] = {Vector4f(0, 0, 0, 0.5f), Vector4f(0, 0, 0, 0.25f), Vector4f(0, 0, 0, 0.125f),
                                  Vector4f(0, 0, 0, 0),    Vector4f(0, 0, 0, 0),     Vector4f(0, 0, 0, 0),
                                  Vector4f(0, 0, 0, 1)};
    for (int i = 0; i < 7; ++i)
    {
        ASSERT_TRUE(IsBuiltinVectorParam(names[i], index));
        const Vector4f& v = p.vectors[index];
        EXPECT_TRUE(v.x == expected[i].x && v.y == expected[i].y && v.z == expected[i].z && v.w == expected[i].w)
            << names[i] << " " << v.x << " " << v.y << " " << v.z << " " << v.w;
        // The batcher's sheet holds the value under the name's interned id.
        const int offset = batcher.FindPropertyOffset(ShaderLang::FastPropertyName(names[i]), kShaderPropVector);
        ASSERT_GE(offset, 0) << names[i];
        // Compares bytes, so it is stricter than ==: a -0 in place of 0 would fail.
        EXPECT_EQ(std::memcmp(&batcher.GetValueAt<Vector4f>(offset), &expected[i], sizeof(Vector4f)), 0) << names[i];
    }
    // Seven and not more: each value is stored once, under a single id.
    EXPECT_EQ(batcher.GetPropertyCount(), 7);
    // A full set lands in its slots.
    for (int i = 0; i < 27; ++i)
        c[i] = float(i + 1);
    SetSHProperties(batcher, c);
    IsBuiltinVectorParam("quelt_SHBg", index);
    // Green's s[6] is c[9 + 6], which holds 16.
    EXPECT_EQ(p.vectors[index].z, 3.0f * 16.0f);
    IsBuiltinVectorParam("quelt_SHAr", index);
    // Red's s[0] is 1 and its s[6] is 7, so w is -6.
    EXPECT_EQ(p.vectors[index].w, 1.0f - 7.0f);
}

TEST_F(RenderNodeBatcherTest, LODFadeKeywordsAndTheTransformSign)
{
    const int crossFade = GetOrCreateShaderKeyword("LOD_FADE_CROSSFADE");
    const int percentage = GetOrCreateShaderKeyword("LOD_FADE_PERCENTAGE");
    struct Case
    {
        float fade;
        bool cross, percent;
    } cases[] = {{0.5f, true, false}, {-0.5f, false, true}, {0.0f, false, false}, {-0.0f, false, false}};
    for (const Case& c : cases)
    {
        ShaderPassContext context(kMemTempAlloc);
        // Both keywords start enabled, so the zero cases pass only if the setter disables them.
        context.keywords.Enable(crossFade);
        context.keywords.Enable(percentage);
        SetDeviceLODFade(m_Device, context, c.fade);
        EXPECT_EQ(context.keywords.IsEnabled(crossFade), c.cross) << c.fade;
        EXPECT_EQ(context.keywords.IsEnabled(percentage), c.percent) << c.fade;
        EXPECT_EQ(m_Device.GetBuiltinParamValues().GetVectorParam(kShaderVecLODFade).x, std::fabs(c.fade));
    }
    int index = -1;
    ASSERT_TRUE(IsBuiltinVectorParam("quelt_WorldTransformParams", index));
    SetWorldTransformSign(m_Device, true);
    EXPECT_EQ(m_Device.GetBuiltinParamValues().vectors[index].w, -1.0f);
    SetWorldTransformSign(m_Device, false);
    EXPECT_EQ(m_Device.GetBuiltinParamValues().vectors[index].w, 1.0f);
}

// The first case moves the setter off the default, the second brings it back, and the last two
// find it already there. The block is read without any draw, which shows that the setter writes it
// at once.
TEST_F(RenderNodeBatcherTest, LightmapScaleOffsetFollowsTheRendererOrTheDefault)
{
    RenderNodeBatcher batcher;
    batcher.SetGfxDevice(m_Device);
    LightmapScaleOffsetSetter setter(batcher);
    EXPECT_TRUE(setter.IsDefault());
    int index = -1;
    ASSERT_TRUE(IsBuiltinVectorParam("quelt_LightmapST", index));
    FakeRenderer lit(false);
    struct Case
    {
        int lightmap, staticBatch;
        float x;
        bool isDefault;
    } cases[] = {{2, 0, 0.5f, false}, {-1, 0, 1.0f, true}, {0xFFFE, 0, 1.0f, true}, {2, 9, 1.0f, true}};
    for (const Case& c : cases)
    {
        LightmapIndices indices;
        // Only the first index is set; the second keeps its initial value, which has to count as
        // not baked for the default cases to hold.
        indices.index[0] = uint16_t(c.lightmap);
        lit.SetLightmapIndices(indices);
        lit.SetLightmapSTNoDirty(Vector4f(0.5f, 0.5f, 0.25f, 0), kStaticLightmap);
        setter.Set(lit, c.staticBatch);
        EXPECT_EQ(setter.IsDefault(), c.isDefault) << c.lightmap;
        EXPECT_EQ(m_Device.GetBuiltinParamValues().vectors[index].x, c.x) << c.lightmap;
    }
    LightmapIndices indices;
    indices.index[0] = 1;
    lit.SetLightmapIndices(indices);
    int m = -1;
    ASSERT_TRUE(IsBuiltinMatrixParam("quelt_LightmapMatrix", m));
    // The scale/offset is still (0.5, 0.5, 0.25, 0) from the loop: 0.5 lands on the diagonal and
    // 0.25 in column 3.
    SetLightmapMatrixFromRenderer(lit, m_Device.GetBuiltinParamValues(), false);
    EXPECT_EQ(m_Device.GetBuiltinParamValues().matrices[m].Get(0, 0), 0.5f);
    EXPECT_EQ(m_Device.GetBuiltinParamValues().matrices[m].Get(0, 3), 0.25f);
    // Forcing identity overrides a renderer that is lightmapped.
    SetLightmapMatrixFromRenderer(lit, m_Device.GetBuiltinParamValues(), true);
    EXPECT_EQ(m_Device.GetBuiltinParamValues().matrices[m].Get(0, 0), 1.0f);
}
} // namespace
