/*
 * Pins the fixed choices of the deferred loop with tables of cases: the G-buffer formats, the
 * clear, the stencil state and references, the shadow distance test and the opaque order. Those
 * tests call the functions directly with plain values, the format test after changing one device
 * capability. Only the last test needs a camera and a render loop, which its fixture makes and
 * takes down, to see in which temporary slots the targets land.
 */
#include "Runtime/Rendering/DeferredShadingRenderLoop.h"

#include "Runtime/Core/Math/Matrix4x4f.h"
#include "Runtime/Core/Math/Vector3f.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/GraphicsCapsForTests.h"
#include "Runtime/Rendering/CameraPassesForTests.h"
#include "Runtime/Rendering/DeferredHelperPasses.h"
#include "Runtime/Rendering/RenderLoop.h"
#include "Runtime/Textures/RenderBufferManager.h"
#include "Runtime/Textures/RenderTexture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace
{
} // namespace

TEST(GBufferTargets, FormatsFollowTheDeviceAndHDR)
{
    struct Case
    {
        bool packedSupported;
        bool hdr;
        int formats[4]; // -1: the camera target stands in
        int readWrite[4];
    } const cases[] = {
        {true, false, {0, 0, 8, 8}, {0, 0, 1, 1}},
        {false, false, {0, 0, 0, 0}, {0, 0, 1, 1}},
        {true, true, {0, 0, 8, -1}, {0, 0, 1, 0}},
        {false, true, {0, 0, 0, -1}, {0, 0, 1, 0}},
    };
    for (const Case& c : cases)
    {
        ScopedGraphicsCaps caps;
        // Only targets 2 and 3 depend on this capability: they expect format 8 with it and fall
        // back to 0 without it, while targets 0 and 1 expect 0 either way.
        GetGraphicsCaps().supportsRenderTextureFormat[kGBufferFormatARGB2101010] = c.packedSupported;
        GBufferTargetDesc descs[kGBufferTargetCount];
        GetGBufferTargetDescs(c.hdr, descs);
        for (int i = 0; i < kGBufferTargetCount; ++i)
        {
            EXPECT_EQ(descs[i].created, c.formats[i] >= 0) << i;
            // A target that is not created has no expected format, so only its created flag is
            // checked.
            if (c.formats[i] >= 0)
            {
                EXPECT_EQ(descs[i].format, c.formats[i]) << "target " << i << " hdr " << c.hdr;
                EXPECT_EQ(descs[i].readWrite, c.readWrite[i]) << "target " << i << " hdr " << c.hdr;
            }
        }
    }
}

TEST(GBufferPass, ClearsColourOnlyForACameraThatClearsNothing)
{
    struct Case
    {
        int cameraFlags;
        uint32_t clear;
        // Flags 4 expect clear 1, colour alone; the other three camera flags share one answer,
        // clear 7 with hint 12.
        uint32_t hint;
    } const cases[] = {{4, 1, 4}, {1, 7, 12}, {2, 7, 12}, {3, 7, 12}};
    for (const Case& c : cases)
    {
        uint32_t clear = 0, hint = 0;
        GetGBufferClear(c.cameraFlags, clear, hint);
        EXPECT_EQ(clear, c.clear) << c.cameraFlags;
        EXPECT_EQ(hint, c.hint) << c.cameraFlags;
    }
    const GfxStencilState s = GetGBufferStencilState();
    EXPECT_EQ(s.stencilEnable, 1);
    EXPECT_EQ(s.readMask, 0xFF);
    // 0xEF is every bit but 16. The references checked below are sums of 128, 64, 32 and a layer
    // bit of 8, 4, 2 or 1, so none of them needs the masked bit.
    EXPECT_EQ(s.writeMask, 0xEF);
    EXPECT_EQ(s.stencilFuncFront, 8);
    EXPECT_EQ(s.stencilFuncBack, 8);
    EXPECT_EQ(s.stencilPassOpFront, 2);
    EXPECT_EQ(s.stencilPassOpBack, 2);
    EXPECT_EQ(s.stencilFailOpFront, 0);
    EXPECT_EQ(s.stencilZFailOpBack, 0);
}

TEST(GBufferPass, StencilReferencesCarryBakedLightingShadowDistanceAndTheLayerBit)
{
    // Layers 2, 5, 9, 12 and 20 excluded: bits 3, 2, 1, 0, and none for 20.
    const uint32_t all = 0xFFFFFFFFu;
    // One mask with five layers taken out, one more than there are layer bits, so that the case of
    // a layer left without a bit is reached too.
    const uint32_t masks[] = {all & ~(1u << 2) & ~(1u << 5) & ~(1u << 9) & ~(1u << 12) & ~(1u << 20)};
    LightLayerStencilMap map;
    BuildLightLayerStencilMapFromMasks(masks, 1, map);
    struct Case
    {
        const char* what;
        uint16_t lightmap;
        int probeUsage;
        bool positions;
        bool tetrahedra;
        bool beyond;
        int layer;
        // The sum of the parts: excluded layer 2 with a lightmap gives 128 + 8 = 136; layer 12
        // without baked lighting and beyond the distance gives 128 + 64 + 32 + 1 = 225.
        uint32_t reference;
    } const cases[] = {
        {"lightmapped", 3, 0, false, false, false, 0, 128},
        {"no baked lighting", kNoLightmapIndex, 0, false, false, false, 0, 192},
        {"not-baked index counts as none", kLightmapIndexNotBaked, 0, false, false, false, 0, 192},
        {"blended probes with tetrahedra", kNoLightmapIndex, 1, true, true, false, 0, 128},
        {"blended probes without tetrahedra", kNoLightmapIndex, 1, true, false, false, 0, 192},
        {"one probe needs positions only", kNoLightmapIndex, 2, true, false, false, 0, 128},
        {"beyond the shadow distance", 3, 0, false, false, true, 0, 160},
        {"excluded layer 2", 3, 0, false, false, false, 2, 136},
        {"excluded layer 12", kNoLightmapIndex, 0, false, false, true, 12, 225},
        {"a fifth excluded layer gets no bit", 3, 0, false, false, false, 20, 128},
    };
    for (const Case& c : cases)
    {
        const bool baked = HasBakedLighting(c.lightmap, c.probeUsage, c.positions, c.tetrahedra);
        EXPECT_EQ(GetGBufferStencilReference(baked, c.beyond, map.layerBit[c.layer]), c.reference) << c.what;
    }
}

TEST(GBufferPass, ObjectsAreBeyondTheShadowDistanceOnlyWhenTheirBoundsAreToo)
{
    Matrix4x4f view;
    // With the identity matrix row 2 is (0, 0, 1), so only the z extent reaches along the view. At
    // 51 with a z extent of 2 the near side is at 49, within the distance of 50.
    view.SetIdentity();
    struct Case
    {
        float along;
        Vector3f extent;
        bool beyond;
    } const cases[] = {
        {49.0f, Vector3f(0, 0, 0), false}, {51.0f, Vector3f(0, 0, 0), true},
        {51.0f, Vector3f(0, 0, 2), false}, // its near side is within
        {51.0f, Vector3f(5, 5, 0), true},  // side extents do not reach along the view
        {50.0f, Vector3f(0, 0, 0), false},
    };
    // The comparison is strict: a record without extent at exactly 50 still counts as within the
    // distance.
    for (const Case& c : cases)
        EXPECT_EQ(IsBeyondShadowDistance(c.along, view, c.extent, 50.0f), c.beyond) << c.along;
}

TEST(DeferredOpaqueOrder, KeysDecideInTheirOrder)
{
    auto make = [](uint32_t layering, int16_t queue, float distance, uint32_t lightmaps, int32_t batch)
    {
        RenderObjectData r;
        r.globalLayeringData = layering;
        r.queueIndex = queue;
        r.distance = distance;
        r.lightmapIndices = LightmapIndices::Unpack(lightmaps);
        r.staticBatchIndex = batch;
        return r;
    };
    struct Case
    {
        const char* what;
        RenderObjectData a, b;
        // With bucketing, the top bytes of -1 (0xBF) and -100 (0xC2) differ and decide before the
        // lightmaps; without it, lightmap value 0 goes before 9 although its record is farther
        // away.
        bool frontToBack;
        bool aFirst;
    } const cases[] = {
        {"layering first", make(1, 5, 0, 0, 0), make(2, 0, 0, 0, 0), false, true},
        {"then queue", make(1, 0, 0, 9, 0), make(1, 1, 0, 0, 0), false, true},
        {"distance band before lightmaps with bucketing", make(1, 0, -1.0f, 9, 0), make(1, 0, -100.0f, 0, 0), true,
         true},
        {"lightmaps before distance without", make(1, 0, -1.0f, 9, 0), make(1, 0, -100.0f, 0, 0), false, false},
        {"static batch descending", make(1, 0, 0, 0, 3), make(1, 0, 0, 0, 2), false, true},
        {"nearer last key", make(1, 0, -1.0f, 0, 0), make(1, 0, -2.0f, 0, 0), false, true},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(CompareRenderObjectsDeferred(c.a, c.b, c.frontToBack), c.aFirst) << c.what;
        // The swapped call must give the opposite answer. An order that said true both ways would
        // not be a strict weak order, which sorting requires.
        EXPECT_EQ(CompareRenderObjectsDeferred(c.b, c.a, c.frontToBack), !c.aFirst) << c.what;
    }
}

namespace
{
class GBufferTargetsTest : public CameraPassTest
{
protected:
    void SetUp() override
    {
        // The base set-up runs first, because the lines after it use the camera; the tear-down
        // goes the other way round and deletes the loop before the base class cleans up.
        CameraPassTest::SetUp();
        GetRenderManager().SetCurrentCamera(m_Camera);
        m_Loop = CreateRenderLoop(*m_Camera);
    }
    void TearDown() override
    {
        CleanupRenderLoop(*m_Loop);
        DeleteRenderLoop(m_Loop);
        CameraPassTest::TearDown();
    }
    RenderLoop* m_Loop = nullptr;
};
} // namespace

TEST_F(GBufferTargetsTest, TargetsGoIntoSlotsTenToThirteenAndHDRUsesTheCameraTargetAsTheFourth)
{
    for (bool hdr : {false, true})
    {
        RenderTexture* cameraTarget = Make<RenderTexture>();
        RenderTexture* targets[kGBufferTargetCount] = {};
        ASSERT_TRUE(TakeGBufferTargets(*m_Loop, cameraTarget, hdr, targets)) << hdr;
        for (int i = 0; i < kGBufferTargetCount; ++i)
        {
            // An assertion that ends the test, since the checks below call methods on the target.
            ASSERT_NE(targets[i], nullptr) << i;
            if (hdr && i == 3)
            {
                EXPECT_EQ(targets[i], cameraTarget);
                EXPECT_EQ(m_Loop->m_TempBuffers[kGBufferFirstTempSlot + i], nullptr);
                // The camera target was not taken from the pool, so the name, filter and slot
                // checks below do not hold for it.
                continue;
            }
            EXPECT_EQ(m_Loop->m_TempBuffers[kGBufferFirstTempSlot + i], targets[i]) << i;
            EXPECT_STREQ(targets[i]->GetName(), "Deferred GBuffer");
            EXPECT_EQ(targets[i]->GetFilterMode(), 0) << i;
            EXPECT_NE(targets[i], cameraTarget);
        }
        // The first round puts a target into slot 13, which the HDR round expects to find null, so
        // the loop is cleaned up between the rounds.
        CleanupRenderLoop(*m_Loop);
    }
}
