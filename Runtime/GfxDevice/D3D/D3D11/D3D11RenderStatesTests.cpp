/*
 * Checks how the render state objects turn engine descriptors into Direct3D ones, when they bind
 * them and how they share them. Descriptors go in through the create calls and the returned
 * records through the set calls; blend reaches the API at once, while depth-stencil and rasterizer
 * objects are made and bound by the apply calls that stand for a draw. The fixture tests then read
 * what a recording API was asked to create and bind. The last test drives the same path on a real
 * context and reads the bound states back from it.
 */
#include "Runtime/GfxDevice/D3D/D3D11/D3D11RenderStates.h"

#include "Runtime/GfxDevice/D3D/D3D11/D3D11Initialize.h"
#include "Runtime/GfxDevice/D3D/D3D11/D3D11PipelineApiDevice.h"
#include "Runtime/GfxDevice/D3D/D3D11/D3D11PipelineRecordingForTests.h"
#include "Runtime/GfxDevice/D3D/D3D11/D3D11StoreFixtureForTests.h"

#include <gtest/gtest.h>

namespace d3d11_render_states_tests
{
using namespace d3d11pipe;
using namespace d3d11test;

// Each test gets its own recording API and states with default capabilities. The API keeps its
// records when the states are rebuilt, so a test that calls Make again must count from a number
// taken beforehand.
class D3D11RenderStatesTest : public ::testing::Test
{
protected:
    // The capabilities are copied at construction, so other ones need new states. The new object
    // is built before the old one is destroyed, and records, switches and caches start empty;
    // records from the old states must not be used any more.
    void Make(const D3D11StateCaps& caps) { states = std::make_unique<RenderStatesD3D11>(api, caps); }
    void SetUp() override { Make(D3D11StateCaps()); }
    // Takes engine factor and operation numbers, not Direct3D ones, and uses them for colour and
    // alpha alike. For instance 5 and 10 are expected to come out as source alpha and inverse
    // source alpha.
    GfxBlendState Blend(uint8_t src, uint8_t dst, uint8_t op)
    {
        GfxBlendState b;
        b.srcBlend = b.srcBlendAlpha = src;
        b.dstBlend = b.dstBlendAlpha = dst;
        b.blendOp = b.blendOpAlpha = op;
        return b;
    }
    // The rasterizer object bound by the last draw.
    const D3D11RasterizerDesc& Raster()
    {
        // Applying first brings pending switch changes into the result. When nothing changed no
        // new bind is recorded, and the last entry is still the right one. The entry is
        // dereferenced, so a raster record must be set and its creation must succeed.
        states->ApplyRasterState();
        return api.rasterSets.back()->raster;
    }

    // Declared before the states so that it is destroyed after them: their destructor still
    // releases objects through it.
    RecordingPipelineApi api;
    std::unique_ptr<RenderStatesD3D11> states;
};

TEST_F(D3D11RenderStatesTest, BlendDescriptionsFollowFactorsLogicOpsAndLevel)
{
    // The expected name holds the two factors as Direct3D numbers them: one is 2 and zero is 1, so
    // one/zero gives BlendState-2-1. With a logic op the name ends in 0-0, although the
    // description itself holds one and zero.
    struct Case
    {
        const char* what;
        GfxBlendState blend;
        bool logicCaps;
        int level;
        bool blendEnable, logicOpEnable;
        uint32_t src, dst, op, logicOp;
        const char* name;
    } cases[] = {
        {"one/zero add: blending off", Blend(1, 0, 0), false, 5, false, false, kBlendOne, kBlendZero, kBlendOpAdd, 0,
         "BlendState-2-1"},
        {"alpha blend", Blend(5, 10, 0), false, 5, true, false, kBlendSrcAlpha, kBlendInvSrcAlpha, kBlendOpAdd, 0,
         "BlendState-5-6"},
        {"max", Blend(1, 1, 4), false, 5, true, false, kBlendOne, kBlendOne, 5, 0, "BlendState-2-2"},
        {"xor without logic ops: plain, add", Blend(5, 10, 15), false, 5, true, false, kBlendSrcAlpha,
         kBlendInvSrcAlpha, kBlendOpAdd, 0, "BlendState-5-6"},
        {"xor with logic ops", Blend(5, 10, 15), true, 5, false, true, kBlendOne, kBlendZero, kBlendOpAdd, kLogicOpXor,
         "BlendState-0-0"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        D3D11StateCaps caps;
        caps.hasBlendLogicOps = c.logicCaps;
        caps.deviceLevel = c.level;
        Make(caps);
        // Objects of the earlier cases are still in the list, so the check is for exactly one more
        // than before.
        const size_t before = api.objects.size();
        const DeviceBlendStateD3D11* record = states->CreateBlendState(c.blend);
        ASSERT_NE(record, nullptr);
        ASSERT_EQ(api.objects.size(), before + 1);
        const D3D11BlendDesc& d = Pipe(record->object)->blend;
        EXPECT_EQ(d.blendEnable, c.blendEnable);
        EXPECT_EQ(d.logicOpEnable, c.logicOpEnable);
        EXPECT_EQ(d.srcBlend, c.src);
        EXPECT_EQ(d.destBlend, c.dst);
        EXPECT_EQ(d.blendOp, c.op);
        EXPECT_EQ(d.logicOp, c.logicOp);
        EXPECT_EQ(Pipe(record->object)->name, c.name);
        // The same descriptor again: the same record, nothing made.
        EXPECT_EQ(states->CreateBlendState(c.blend), record);
        EXPECT_EQ(api.objects.size(), before + 1);
    }

    // Alpha factors take the alpha form of colour factors; the write mask is
    // turned around (engine bit 0 alpha -> 8, bit 3 red -> 1).
    Make(D3D11StateCaps());
    // Factors 2 and 3 are colour factors. The alpha half of a Direct3D blend description does not
    // accept those, hence the destination alpha and source alpha expected below.
    GfxBlendState b = Blend(2, 3, 0);
    b.renderTargetWriteMask = 1 | 8;
    const D3D11BlendDesc& d = Pipe(states->CreateBlendState(b)->object)->blend;
    EXPECT_EQ(d.srcBlendAlpha, kBlendDestAlpha);
    EXPECT_EQ(d.destBlendAlpha, kBlendSrcAlpha);
    // The two end bits trade places, so 9 goes in and 9 comes out; the two middle channels stay
    // masked off.
    EXPECT_EQ(d.writeMask, 8 | 1);

    // Alpha to coverage only from 10_0 on.
    GfxBlendState a2c;
    // The rest of the descriptor keeps its defaults, so the level is the only thing that can
    // change the outcome.
    a2c.alphaToMask = 1;
    // Levels count up from 0 for 9.1, which makes 2 the last of the 9 levels and 3 the first of
    // the 10 levels: the two sides of the limit.
    for (int level : {2, 3})
    {
        D3D11StateCaps caps;
        caps.deviceLevel = level;
        Make(caps);
        EXPECT_EQ(Pipe(states->CreateBlendState(a2c)->object)->blend.alphaToCoverage, level > 2);
    }

    // Setting the current blend state again is not sent again.
    const DeviceBlendStateD3D11* one = states->CreateBlendState(Blend(1, 0, 0));
    // Blend has no apply step: the set call itself reaches the context, and only the comparison
    // with the current record keeps the second call from being sent.
    states->SetBlendState(one);
    states->SetBlendState(one);
    ASSERT_EQ(api.blendSets.size(), 1u);
    EXPECT_EQ(api.blendSets[0], Pipe(one->object));
}

TEST_F(D3D11RenderStatesTest, NegativeScaleSwapsStencilFacesAndCull)
{
    GfxDepthState depth;
    GfxStencilState stencil;
    // The two faces differ in both function and pass operation, so a swap shows in each field
    // compared below.
    stencil.stencilEnable = 1;
    stencil.stencilFuncFront = 3; // equal
    stencil.stencilPassOpFront = 2;
    stencil.stencilFuncBack = 8;
    stencil.stencilPassOpBack = 3;
    GfxRasterState raster; // back culling
    // The set calls only note the records. Nothing is bound until the apply call, which is why
    // exactly one bind is expected after it.
    states->SetDepthState(states->CreateDepthState(depth));
    states->SetStencilState(states->CreateStencilState(stencil), 7);
    states->SetRasterState(states->CreateRasterState(raster));

    states->ApplyDepthStencilState();
    ASSERT_EQ(api.depthStencilSets.size(), 1u);
    // Kept by value as the reference for the flipped description further down.
    const D3D11DepthStencilDesc plain = api.depthStencilSets[0].first->depthStencil;
    EXPECT_EQ(api.depthStencilSets[0].second, 7u);
    EXPECT_TRUE(plain.depthEnable);
    EXPECT_EQ(plain.depthWriteMask, 1u);
    EXPECT_EQ(plain.depthFunc, kComparisonLessEqual);
    EXPECT_EQ(plain.front.func, 3u);
    EXPECT_EQ(plain.front.passOp, kStencilOpReplace);
    EXPECT_EQ(plain.back.func, kComparisonAlways);
    EXPECT_EQ(plain.back.passOp, kStencilOpIncrSat);
    EXPECT_EQ(Raster().cullMode, kCullBack);

    // The flip is the odd scale differing from the user back-face mode. Here it is true against
    // false, so the stencil faces change places and back culling becomes front culling.
    states->SetOddNegativeScale(true);
    states->ApplyDepthStencilState();
    ASSERT_EQ(api.depthStencilSets.size(), 2u);
    const D3D11DepthStencilDesc flipped = api.depthStencilSets[1].first->depthStencil;
    EXPECT_TRUE(flipped.front == plain.back);
    EXPECT_TRUE(flipped.back == plain.front);
    EXPECT_EQ(Raster().cullMode, kCullFront);

    // The user back-face mode cancels the flip: the first objects again.
    states->SetUserBackfaceMode(true);
    states->ApplyDepthStencilState();
    // With both switches true they no longer differ, so the lookup key equals that of the first
    // draw and the cached object comes back.
    EXPECT_EQ(api.depthStencilSets.back().first, api.depthStencilSets[0].first);
    EXPECT_EQ(Raster().cullMode, kCullBack);
    // Three draws have been made so far but only two keys, flipped and not flipped, so there are
    // two objects of each kind.
    EXPECT_EQ(api.Made("depthstencil"), 2u);
    EXPECT_EQ(api.Made("raster"), 2u);

    // Only the stencil reference changing binds the same object again.
    states->SetStencilState(states->CreateStencilState(stencil), 9);
    states->ApplyDepthStencilState();
    EXPECT_EQ(api.depthStencilSets.back().first, api.depthStencilSets[0].first);
    EXPECT_EQ(api.depthStencilSets.back().second, 9u);
    // Neither object nor reference changes after this point, so one more draw must add nothing.
    const size_t sets = api.depthStencilSets.size();
    states->ApplyDepthStencilState();
    EXPECT_EQ(api.depthStencilSets.size(), sets);
}

TEST_F(D3D11RenderStatesTest, RasterizerObjectsCombineTheDeviceSwitches)
{
    GfxRasterState raster;
    // Both values are non-zero so that the sums with the global bias can be told apart from either
    // part.
    raster.depthBias = 1;
    raster.slopeScaledDepthBias = 0.25f;
    states->SetRasterState(states->CreateRasterState(raster));
    // Nothing without a raster record set... but there is one now.
    const D3D11RasterizerDesc first = Raster();
    // Held to prove later, by pointer, that going back to the same switches finds the same cached
    // object.
    PipeObject* firstObject = api.rasterSets.back();
    EXPECT_EQ(first.fillMode, kFillSolid);
    EXPECT_EQ(first.depthBias, 1);
    EXPECT_TRUE(first.depthClipEnable);
    EXPECT_TRUE(first.multisampleEnable);
    EXPECT_FALSE(first.antialiasedLineEnable);
    EXPECT_FALSE(first.frontCounterClockwise);
    EXPECT_EQ(firstObject->name, "RasterizerState-0-3");

    // Global bias 1.5 on the record's 1: truncated to 2; slopes add.
    states->SetGlobalDepthBias(1.5f, 0.5f);
    // The sum 1 + 1.5 = 2.5 is cut to the integer 2 that a rasterizer description can hold.
    EXPECT_EQ(Raster().depthBias, 2);
    EXPECT_FLOAT_EQ(api.rasterSets.back()->raster.slopeScaledDepthBias, 0.75f);
    // Bias and slope are part of the key. Left at other values, they would keep the wireframe
    // check below from getting back to the first object.
    states->SetGlobalDepthBias(0.0f, 0.0f);

    // Forced cull off with a flip: no culling and no flip.
    states->SetOddNegativeScale(true);
    // Mode 0 overrides the record's back culling, and no culling has no opposite side for the
    // negative scale to swap to.
    states->SetForceCullMode(0);
    EXPECT_EQ(Raster().cullMode, kCullNone);
    // -1 lifts the override and hands culling back to the record.
    states->SetForceCullMode(-1);
    states->SetOddNegativeScale(false);

    // Wireframe on and off: back to the first object, nothing new made.
    states->SetWireframe(true);
    EXPECT_EQ(Raster().fillMode, kFillWireframe);
    // Taken after the wireframe object was made, so the return to solid must find its object in
    // the cache to keep the count.
    const size_t made = api.Made("raster");
    states->SetWireframe(false);
    states->ApplyRasterState();
    EXPECT_EQ(api.rasterSets.back(), firstObject);
    EXPECT_EQ(api.Made("raster"), made);

    // Projection flip and scissor.
    states->SetInvertProjection(true);
    states->SetScissorEnabled(true);
    const D3D11RasterizerDesc both = Raster();
    EXPECT_TRUE(both.frontCounterClockwise);
    EXPECT_TRUE(both.scissorEnable);

    // A device whose caps forbid depth bias.
    D3D11StateCaps caps;
    caps.noDepthBias = true;
    Make(caps);
    // The new states know no record yet, so it has to be made and set again; its bias of 1 must
    // come out as 0.
    states->SetRasterState(states->CreateRasterState(raster));
    EXPECT_EQ(Raster().depthBias, 0);

    // Several changes between two draws: one lookup, one bind.
    const size_t binds = api.rasterSets.size();
    states->SetWireframe(true);
    states->SetWireframe(false);
    states->SetGlobalDepthBias(0.0f, 0.0f);
    states->ApplyRasterState();
    states->ApplyRasterState();
    EXPECT_EQ(api.rasterSets.size(), binds);
}

TEST_F(D3D11RenderStatesTest, FailedCreationsAreLoggedNotCachedAndTriedAgain)
{
    // Must exist before the first failure, since its text is searched at the end of the test.
    ConsoleCapture console;
    // Blend: no record; the next ask makes it.
    api.failCreates = 1;
    EXPECT_EQ(states->CreateBlendState(Blend(5, 10, 0)), nullptr);
    EXPECT_EQ(states->GetBlendCount(), 0u);
    const DeviceBlendStateD3D11* blend = states->CreateBlendState(Blend(5, 10, 0));
    ASSERT_NE(blend, nullptr);
    EXPECT_NE(blend->object, nullptr);

    // Depth-stencil and rasterizer: the draw binds the default (null) state,
    // the next draw makes the object.
    states->SetDepthState(states->CreateDepthState(GfxDepthState()));
    states->SetRasterState(states->CreateRasterState(GfxRasterState()));
    // One failure for each of the two apply calls below. No stencil record is set; the depth
    // record is enough for a bind.
    api.failCreates = 2;
    states->ApplyDepthStencilState();
    states->ApplyRasterState();
    EXPECT_EQ(states->GetDepthStencilObjectCount(), 0u);
    EXPECT_EQ(states->GetRasterizerObjectCount(), 0u);
    ASSERT_EQ(api.depthStencilSets.size(), 1u);
    EXPECT_EQ(api.depthStencilSets[0].first, nullptr);
    ASSERT_EQ(api.rasterSets.size(), 1u);
    EXPECT_EQ(api.rasterSets[0], nullptr);

    // Nothing was set in between. A missing object alone makes the draw look again, so a failure
    // does not last until the next state change.
    states->ApplyDepthStencilState();
    states->ApplyRasterState();
    EXPECT_EQ(states->GetDepthStencilObjectCount(), 1u);
    EXPECT_EQ(states->GetRasterizerObjectCount(), 1u);
    ASSERT_EQ(api.depthStencilSets.size(), 2u);
    EXPECT_NE(api.depthStencilSets[1].first, nullptr);
    ASSERT_EQ(api.rasterSets.size(), 2u);
    EXPECT_NE(api.rasterSets[1], nullptr);

    const std::string& text = console.Text();
    // The code in brackets is E_INVALIDARG, printed in hexadecimal.
    EXPECT_NE(text.find("d3d11: failed to create blend state [0x80070057]"), std::string::npos);
    EXPECT_NE(text.find("d3d11: failed to create depth stencil state [0x80070057]"), std::string::npos);
    EXPECT_NE(text.find("d3d11: failed to create rasterizer state [0x80070057]"), std::string::npos);
}

TEST_F(D3D11RenderStatesTest, InvalidateBindsEverythingAgainAndTheCachesReleaseOnDestruction)
{
    const DeviceBlendStateD3D11* blend = states->CreateBlendState(GfxBlendState());
    const DeviceDepthStateD3D11* depth = states->CreateDepthState(GfxDepthState());
    const DeviceRasterStateD3D11* raster = states->CreateRasterState(GfxRasterState());
    states->SetBlendState(blend);
    states->SetDepthState(depth);
    states->SetRasterState(raster);
    states->ApplyDepthStencilState();
    states->ApplyRasterState();
    // Drops the current records and the memory of what is bound, but not the caches. The records
    // stay valid and are set again below.
    states->Invalidate();
    states->SetBlendState(blend);
    states->SetDepthState(depth);
    states->SetRasterState(raster);
    states->ApplyDepthStencilState();
    states->ApplyRasterState();
    EXPECT_EQ(api.blendSets.size(), 2u);
    EXPECT_EQ(api.depthStencilSets.size(), 2u);
    EXPECT_EQ(api.rasterSets.size(), 2u);
    // One blend, one depth-stencil and one rasterizer object: the second round bound them again
    // without making any.
    EXPECT_EQ(api.objects.size(), 3u);

    // Without a raster record nothing is bound.
    states->Invalidate();
    states->ApplyRasterState();
    EXPECT_EQ(api.rasterSets.size(), 2u);

    // Destroyed by hand while the API still lives, so that the releases can be seen in its lists.
    states.reset();
    EXPECT_TRUE(api.Live("blend").empty());
    EXPECT_TRUE(api.Live("depthstencil").empty());
    EXPECT_TRUE(api.Live("raster").empty());
}
// The same states on a device of the Direct3D 11 layer, read back from its
// context; skipped where there is no Vulkan device.
TEST(D3D11RenderStatesDeviceTest, TheContextHoldsTheObjectsTheStatesDescribe)
{
    // On success the device has to be closed again by the cleanup call at the end.
    if (!InitializeD3D11())
        GTEST_SKIP() << "no Direct3D 11 device (no Vulkan device here)";
    ID3D11DeviceContext* context = GetD3D11Context();
    {
        // The inner block ends the life of the states, then of the API, before the device is
        // cleaned up. Objects held longer would show in the live count at the end.
        std::unique_ptr<D3D11PipelineApi> api = CreateD3D11PipelineApi(GetD3D11Device(), context);
        RenderStatesD3D11 states(*api, D3D11StateCaps());
        GfxBlendState blend;
        blend.srcBlend = blend.srcBlendAlpha = 5;
        blend.dstBlend = blend.dstBlendAlpha = 10;
        states.SetBlendState(states.CreateBlendState(blend));
        GfxStencilState stencil;
        stencil.stencilEnable = 1;
        stencil.stencilPassOpFront = 2;
        stencil.stencilFuncBack = 3;
        states.SetDepthState(states.CreateDepthState(GfxDepthState()));
        states.SetStencilState(states.CreateStencilState(stencil), 5);
        GfxRasterState raster;
        raster.depthBias = 1;
        states.SetRasterState(states.CreateRasterState(raster));
        // Turned on after the records were set: the switches are read at the apply calls, so the
        // order among the set calls does not matter.
        states.SetOddNegativeScale(true);
        states.SetGlobalDepthBias(1.5f, 0.0f);
        states.ApplyDepthStencilState();
        states.ApplyRasterState();

        ID3D11BlendState* gotBlend = nullptr;
        FLOAT factor[4];
        UINT mask = 0;
        // The context's get calls add a reference to what they return. It is released once the
        // description is read, or the state would outlive the caches.
        context->OMGetBlendState(&gotBlend, factor, &mask);
        ASSERT_NE(gotBlend, nullptr);
        D3D11_BLEND_DESC blendDesc = {};
        gotBlend->GetDesc(&blendDesc);
        gotBlend->Release();
        EXPECT_TRUE(blendDesc.RenderTarget[0].BlendEnable);
        EXPECT_EQ(blendDesc.RenderTarget[0].SrcBlend, D3D11_BLEND_SRC_ALPHA);
        EXPECT_EQ(blendDesc.RenderTarget[0].DestBlend, D3D11_BLEND_INV_SRC_ALPHA);
        EXPECT_EQ(blendDesc.RenderTarget[0].RenderTargetWriteMask, UINT8(D3D11_COLOR_WRITE_ENABLE_ALL));
        // All bits set, so no sample is masked out.
        EXPECT_EQ(mask, 0xFFFFFFFFu);

        ID3D11DepthStencilState* gotDepth = nullptr;
        UINT ref = 0;
        context->OMGetDepthStencilState(&gotDepth, &ref);
        ASSERT_NE(gotDepth, nullptr);
        D3D11_DEPTH_STENCIL_DESC depthDesc = {};
        gotDepth->GetDesc(&depthDesc);
        gotDepth->Release();
        EXPECT_EQ(ref, 5u);
        EXPECT_EQ(depthDesc.DepthFunc, D3D11_COMPARISON_LESS_EQUAL);
        // Swapped by the negative scale.
        EXPECT_EQ(depthDesc.FrontFace.StencilFunc, D3D11_COMPARISON_EQUAL);
        EXPECT_EQ(depthDesc.BackFace.StencilPassOp, D3D11_STENCIL_OP_REPLACE);

        ID3D11RasterizerState* gotRaster = nullptr;
        context->RSGetState(&gotRaster);
        ASSERT_NE(gotRaster, nullptr);
        D3D11_RASTERIZER_DESC rasterDesc = {};
        gotRaster->GetDesc(&rasterDesc);
        gotRaster->Release();
        EXPECT_EQ(rasterDesc.CullMode, D3D11_CULL_FRONT);
        // 1 from the record plus 1.5 global, cut to 2 as in the recorded test.
        EXPECT_EQ(rasterDesc.DepthBias, 2);
        EXPECT_TRUE(rasterDesc.DepthClipEnable);

        states.Invalidate();
        // The context holds references to what is bound. Clearing it leaves the caches as the last
        // owners, so their destructor frees the objects.
        context->ClearState();
    }
    TakeD3D11DebugLogForTests();
    CleanupD3D11();
    EXPECT_EQ(GetLiveD3D11ObjectCountForTests(), 0);
}
} // namespace d3d11_render_states_tests
