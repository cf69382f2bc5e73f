/*
 * Checks how lights are shared out between pixel, vertex and harmonics, how an object's light
 * colour falls off, and when blended probes replace the ambient. Fixture builds a list of
 * identical lights at growing distance and falling importance, and its Build runs the real
 * BuildForwardLightBlock on it. Each case changes a few inputs and then reads the block back from
 * its own buffer.
 */
#include "Runtime/Lighting/ForwardLightBlock.h"

#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Lighting/LightCulling.h"
#include "Runtime/Lighting/ObjectLightLists.h"
#include "Runtime/Lighting/SharedLightData.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
// Point light records (no main light) with their list, most important
// first; the records own one reference each.
struct Fixture
{
    ActiveLights lights;
    std::vector<LightListPair> list;
    ForwardLitObject object;
    ForwardLightingInput input;

    // Light i sits at x = i + 1 with importance 10 - i, so list order, light index and distance
    // all agree and a test can name a light by its index.
    Fixture(int count, int renderMode, int type = kLightPoint)
    {
        for (int i = 0; i < count; ++i)
        {
            SharedLightData* d = QUELT_NEW(SharedLightData, kMemVertexData)();
            d->m_Type = type;
            Matrix4x4f at;
            at.SetTranslate(Vector3f(float(i + 1), 0, 0));
            d->UpdateMatrices(at, Matrix4x4f::identity);
            d->Precalc();
            ActiveLight& r = lights.lights.emplace_back();
            r.lightData = d;
            r.lightType = type;
            r.renderMode = renderMode;
            r.cullingMask = 0xFFFFFFFFu;
            // Importances two places apart differ by 2, far below the limit that switches the fade
            // off.
            list.push_back({int32_t(i), 10.0f - float(i)});
        }
        lights.onScreenPointCount = count;
        object.worldAABB = AABB(Vector3f(0, 0, 0), Vector3f(0.5f, 0.5f, 0.5f));
        object.localAABB = object.worldAABB;
        // Two slots instead of the default four, so that a list of four lights already overflows.
        input.pixelLightCount = 2;
        input.ambient.SetZero();
    }
    // The returned reference points into the caller's buffer, so the buffer must outlive it, and a
    // second Build into the same buffer may invalidate it.
    const ForwardLightBlock& Build(dynamic_array<uint8_t>& buffer)
    {
        const size_t offset = BuildForwardLightBlock(buffer, list.data(), list.size(), lights, object, input);
        return GetForwardLightBlock(buffer, offset);
    }
};
} // namespace

TEST(ForwardLightBlock, TwoPixelLightsAndTheFadedOneAsFirstVertexLight)
{
    // Lights 0 and 1 fill the pixel slots, 2 and 3 go per vertex, and the fade puts light 1 in
    // front of them, which makes five entries for four lights.
    Fixture f(4, kLightRenderAuto);
    dynamic_array<uint8_t> buffer;
    const ForwardLightBlock& b = f.Build(buffer);
    EXPECT_EQ(b.mainLight, nullptr);
    // These counts must hold before the pointers are read, since the block has only that many
    // behind its header.
    ASSERT_EQ(b.additionalLightCount, 2);
    ASSERT_EQ(b.vertexLightCount, 3);
    const ActiveLight* const* l = b.GetLights();
    EXPECT_EQ(l[0], &f.lights.lights[0]);
    EXPECT_EQ(l[1], &f.lights.lights[1]);
    EXPECT_EQ(l[2], &f.lights.lights[1]) << "the last pixel light, faded in per vertex";
    EXPECT_EQ(l[3], &f.lights.lights[2]);
    EXPECT_EQ(l[4], &f.lights.lights[3]);
    // Importances 10, 9, 8: (9 - 8) / (10 - 8 + 0.001).
    EXPECT_FLOAT_EQ(b.lastPixelLightFade, 1.0f / 2.001f);
}

TEST(ForwardLightBlock, RenderModesLightmapsAndVertexLitObjects)
{
    {
        // Forced lights ignore the limit of two and never set the last pixel light, so the fade is
        // exactly 1.
        Fixture f(4, kLightRenderForcePixel);
        dynamic_array<uint8_t> buffer;
        const ForwardLightBlock& b = f.Build(buffer);
        EXPECT_EQ(b.additionalLightCount, 4);
        EXPECT_EQ(b.vertexLightCount, 0);
        EXPECT_EQ(b.lastPixelLightFade, 1.0f);
    }
    {
        Fixture f(4, kLightRenderForceVertex);
        dynamic_array<uint8_t> buffer;
        const ForwardLightBlock& b = f.Build(buffer);
        EXPECT_EQ(b.additionalLightCount, 0) << "never per pixel";
        EXPECT_EQ(b.vertexLightCount, 4);
    }
    {
        // Lights 2 to 5 find no pixel slot and are dropped, and light 1 is not repeated per vertex
        // although it fades.
        Fixture f(6, kLightRenderAuto);
        f.input.flags = kForwardLightmapped;
        dynamic_array<uint8_t> buffer;
        const ForwardLightBlock& b = f.Build(buffer);
        EXPECT_EQ(b.additionalLightCount, 2);
        EXPECT_EQ(b.vertexLightCount, 0);
        for (int i = 0; i < 27; ++i)
            EXPECT_EQ(b.sh[i], 0.0f) << "no SH lights on a lightmapped object";
    }
    {
        // The vertex-lit path takes the first eight of the ten in list order and ignores the pixel
        // limit.
        Fixture f(10, kLightRenderAuto);
        f.input.flags = kForwardVertexLit;
        dynamic_array<uint8_t> buffer;
        const ForwardLightBlock& b = f.Build(buffer);
        EXPECT_EQ(b.additionalLightCount, 0);
        EXPECT_EQ(b.vertexLightCount, 8);
        EXPECT_EQ(b.GetLights()[7], &f.lights.lights[7]);
    }
    {
        // Beyond four vertex lights the rest fold into the harmonics.
        Fixture f(8, kLightRenderAuto);
        // With no pixel slots, lights 0 to 3 go per vertex and 4 to 7 into the harmonics. The
        // ambient is zero, so a positive coefficient can only come from them.
        f.input.pixelLightCount = 0;
        dynamic_array<uint8_t> buffer;
        const ForwardLightBlock& b = f.Build(buffer);
        EXPECT_EQ(b.vertexLightCount, 4);
        EXPECT_GT(b.sh[0], 0.0f);
    }
}

TEST(ForwardLightBlock, ObjectColourFallsOffWithDistanceAndSize)
{
    SharedLightData d;
    d.m_Range = 10.0f;
    Matrix4x4f at;
    at.SetTranslate(Vector3f(5, 0, 0));
    d.UpdateMatrices(at, Matrix4x4f::identity);
    d.Precalc();
    const AABB small(Vector3f(0, 0, 0), Vector3f(0.1f, 0.1f, 0.1f));
    // The squared distance 25 exceeds the box's squared extent 0.03, so distance decides: 1 /
    // 7.25, about 0.138.
    EXPECT_FLOAT_EQ(CalculateLightObjectColor(d, Vector3f(0, 0, 0), small).r, 1.0f / (1.0f + 25.0f / 100.0f * 25.0f));
    // A box larger than the distance: its extent counts, and beyond the
    // range the weight shrinks by range² / extent².
    const AABB huge(Vector3f(0, 0, 0), Vector3f(10, 10, 10));
    // Three times 10 squared. It exceeds both the squared distance 25 and the squared range 100,
    // so the weight is 1 / 76 and then a third of that.
    const float e = 300.0f;
    EXPECT_FLOAT_EQ(CalculateLightObjectColor(d, Vector3f(0, 0, 0), huge).r,
                    1.0f / (1.0f + 25.0f / 100.0f * e) * 100.0f / e);
    // A directional light returns its final colour whole, even for the huge box.
    d.m_Type = kLightDirectional;
    EXPECT_FLOAT_EQ(CalculateLightObjectColor(d, Vector3f(0, 0, 0), huge).g, d.m_FinalColor.g);
}

// The probes blended at a renderer replace the ambient in its harmonics
// only when it is lit by probes: probe usage on and the scene's probes able
// to blend, and no lightmap of either kind.
TEST(ForwardLightBlock, TheBlendedProbesReachOnlyObjectsLitByProbes)
{
    // The 27 values all differ and run from 0.25 to 0.51, so a swapped coefficient or a leftover
    // ambient of 1 would show.
    float probe[27];
    for (int i = 0; i < 27; ++i)
        probe[i] = 0.25f + 0.01f * float(i);
    const struct
    {
        const char* name;
        int usage;
        uint32_t flags;
        uint16_t staticIndex, realtimeIndex;
        bool probes;
    } cases[] = {
        {"blending probes", 1, kForwardProbesHaveTetrahedra | kForwardProbesHavePositions, 0xFFFF, 0xFFFF, true},
        {"a probe by index", 2, kForwardProbesHavePositions, 0xFFFE, 0xFFFF, true},
        {"probe usage off", 0, kForwardProbesHaveTetrahedra | kForwardProbesHavePositions, 0xFFFF, 0xFFFF, false},
        {"no tetrahedra to blend in", 1, kForwardProbesHavePositions, 0xFFFF, 0xFFFF, false},
        {"a realtime lightmap", 1, kForwardProbesHaveTetrahedra | kForwardProbesHavePositions, 0xFFFF, 2, false},
        {"a baked lightmap", 1, kForwardProbesHaveTetrahedra | kForwardProbesHavePositions, 0, 0xFFFF, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // No lights at all, so the harmonics hold nothing but the ambient or the probe.
        Fixture f(0, kLightRenderAuto);
        for (int i = 0; i < 27; ++i)
            f.input.ambient[i] = 1.0f;
        // Only a baked lightmap sets the lightmapped flag here; the realtime case must be turned
        // down by its index alone.
        f.input.flags = c.flags | (c.staticIndex < 0xFFFE ? uint32_t(kForwardLightmapped) : 0u);
        f.object.lightProbeUsage = c.usage;
        f.object.staticLightmapIndex = c.staticIndex;
        f.object.realtimeLightmapIndex = c.realtimeIndex;
        // Set in every case, so the rows that expect the ambient prove that a probe pointer is not
        // enough by itself.
        f.object.interpolatedProbe = probe;
        dynamic_array<uint8_t> buffer;
        const ForwardLightBlock& b = f.Build(buffer);
        // Replaced, not added: a sum would give 1.25 for the first coefficient instead of 0.25.
        for (int i = 0; i < 27; ++i)
            EXPECT_FLOAT_EQ(b.sh[i], c.probes ? probe[i] : 1.0f) << i;
    }
}
