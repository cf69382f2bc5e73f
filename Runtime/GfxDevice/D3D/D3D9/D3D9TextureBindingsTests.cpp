/*
 * Checks the cache between engine texture IDs and Direct3D 9 samplers by recording the calls it
 * makes, without a device. The fixture enters records for IDs 10 and 11 in the global texture map,
 * the tests bind them through SetTextures, and the sink's strings show what was sent and in which
 * order. That list grows until a test clears it, so the expected counts depend on the clears
 * between steps.
 */
#include "Runtime/GfxDevice/D3D/D3D9/D3D9TextureBindings.h"

#include "Runtime/GfxDevice/TextureIdMap.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
// Writes a call as text, so one string comparison covers stage, state and value.
struct RecordingSink : D3D9SamplerSink
{
    void SetTexture(DWORD stage, IDirect3DBaseTexture9* texture) override
    {
        calls.push_back("texture " + std::to_string(stage) + (texture != nullptr ? " set" : " null"));
    }
    void SetSamplerState(DWORD stage, DWORD state, DWORD value) override
    {
        calls.push_back("state " + std::to_string(stage) + " " + std::to_string(state) + "=" + std::to_string(value));
    }
    std::vector<std::string> calls;
};

struct D3D9TextureBindingsTest : ::testing::Test
{
    void SetUp() override
    {
        CreateTextureIdMap();
        for (TextureID id : {10u, 11u})
        {
            TextureRecordD3D9* record = pool.Allocate();
            // The sink only compares the pointer with null, so any non-null address serves;
            // nothing may call through it.
            record->texture = reinterpret_cast<IDirect3DBaseTexture9*>(&pool);
            TextureIdMap::UpdateTexture(id, record);
        }
    }
    // Runs before the fixture's members are destroyed, so the map goes before the pool that owns
    // its records.
    void TearDown() override { DestroyTextureIdMap(); }
    TextureRecordPoolD3D9 pool;
    D3D9TextureBindings bindings;
    RecordingSink sink;
};

TEST_F(D3D9TextureBindingsTest, ASamplerGetsItsTextureAndStatesOnlyWhenItsIDChanges)
{
    // Only the first entry sends anything: the second repeats it, units 40 and -1 are out of range
    // and ID 99 is not in the map.
    const GfxTextureBinding pixel[] = {{3, 3, 10}, {3, 3, 10}, {40, 40, 10}, {-1, -1, 10}, {4, 4, 99}};
    bindings.SetTextures(2, 5, pixel, true, sink);
    // One binding of unit 3: the texture and nine states (the LOD bias too).
    ASSERT_EQ(sink.calls.size(), 10u);
    EXPECT_EQ(sink.calls[0], "texture 3 set");
    EXPECT_EQ(sink.calls[1], "state 3 1=3");
    EXPECT_EQ(sink.calls[4], "state 3 6=1");
    EXPECT_EQ(sink.calls[7], "state 3 10=1");
    EXPECT_EQ(sink.calls[8], "state 3 11=0");
    EXPECT_EQ(sink.calls[9], "state 3 8=0");
    EXPECT_EQ(bindings.GetBound(2, 3), 10u);
    // ID 99 has no record: unit 4 stays unknown.
    EXPECT_EQ(bindings.GetBound(2, 4), D3D9TextureBindings::kUnknown);

    sink.calls.clear();
    bindings.SetTextures(2, 1, pixel, true, sink);
    EXPECT_TRUE(sink.calls.empty());

    // Vertex samplers start at stage 257, without the LOD bias.
    const GfxTextureBinding vertex[] = {{1, 1, 11}, {4, 4, 11}};
    // Unit 1 becomes stage 257 + 1 = 258; unit 4 is past the four vertex samplers and sends
    // nothing.
    bindings.SetTextures(1, 2, vertex, true, sink);
    ASSERT_EQ(sink.calls.size(), 9u);
    EXPECT_EQ(sink.calls[0], "texture 258 set");
    EXPECT_EQ(bindings.GetBound(1, 1), 11u);
    EXPECT_EQ(bindings.GetBound(1, 4), D3D9TextureBindings::kUnknown);

    // Other shader types bind nothing.
    sink.calls.clear();
    const GfxTextureBinding other[] = {{5, 5, 11}};
    bindings.SetTextures(3, 1, other, true, sink);
    EXPECT_TRUE(sink.calls.empty());
}

TEST_F(D3D9TextureBindingsTest, NewParametersAndDeletionForgetAndUnbindingClearsTheSamplers)
{
    const GfxTextureBinding pixel[] = {{0, 0, 10}, {1, 1, 10}, {2, 2, 11}};
    bindings.SetTextures(2, 3, pixel, false, sink);
    const GfxTextureBinding vertex[] = {{0, 0, 10}};
    bindings.SetTextures(1, 1, vertex, false, sink);

    D3DCAPS9 caps = {};
    caps.RasterCaps = D3DPRASTERCAPS_ANISOTROPY;
    caps.MaxAnisotropy = 8;
    SetD3D9TextureParams(10, 2, 2, 0, 16, 0.0f, true, 1, caps, bindings);
    const TextureRecordD3D9* record = static_cast<const TextureRecordD3D9*>(QueryTextureResource(10));
    // The requested 16 is cut to the 8 the device allows.
    EXPECT_EQ(record->sampler.maxAnisotropy, 8);
    EXPECT_EQ(record->sampler.address, D3DTADDRESS_WRAP);
    EXPECT_TRUE(record->sampler.sRGB);
    // New parameters make ID 10 unknown on pixel and vertex samplers alike, while ID 11 on unit 2
    // stays bound.
    EXPECT_EQ(bindings.GetBound(2, 0), D3D9TextureBindings::kUnknown);
    EXPECT_EQ(bindings.GetBound(1, 0), D3D9TextureBindings::kUnknown);
    EXPECT_EQ(bindings.GetBound(2, 2), 11u);

    // The next binding sends the new states.
    sink.calls.clear();
    bindings.SetTextures(2, 1, pixel, false, sink);
    // Nine calls, not ten: the fourth argument is false here, which leaves out the LOD bias.
    ASSERT_EQ(sink.calls.size(), 9u);
    EXPECT_EQ(sink.calls[1], "state 0 1=1");
    EXPECT_EQ(sink.calls[4], "state 0 6=3");
    EXPECT_EQ(sink.calls[7], "state 0 10=8");

    // Unbinding sends a null texture to each sampler that holds the ID.
    bindings.SetTextures(1, 1, vertex, false, sink);
    sink.calls.clear();
    bindings.Unbind(10, sink);
    // Pixel unit 1 gets no call: it was forgotten with the new parameters, and only unit 0 was
    // bound again since.
    EXPECT_EQ(sink.calls, (std::vector<std::string>{"texture 0 null", "texture 257 null"}));
    EXPECT_EQ(bindings.GetBound(2, 0), D3D9TextureBindings::kUnknown);

    // Forgetting sends nothing.
    sink.calls.clear();
    bindings.Forget(11);
    EXPECT_TRUE(sink.calls.empty());
    EXPECT_EQ(bindings.GetBound(2, 2), D3D9TextureBindings::kUnknown);
    // Parameters of an ID without a record change nothing.
    SetD3D9TextureParams(99, 2, 0, 0, 1, 0.0f, true, 0, caps, bindings);
}
} // namespace
