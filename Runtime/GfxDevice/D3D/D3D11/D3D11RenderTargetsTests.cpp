/*
 * Checks the render-target binding against a fake Direct3D layer that records the calls it gets.
 * Each test makes surfaces through the fixture's Color and Depth, binds them through Bind, then
 * compares the recorded calls with the views those surfaces hold. The fixture shares one store and
 * one targets object within a test and keeps a list of the surfaces made, so that TearDown can
 * destroy them and then count the objects still alive. The tests cover redundant binds,
 * random-write slots, the back-buffer placeholder, automatic mips and the destruction of a bound
 * target.
 */
#include "Runtime/GfxDevice/D3D/D3D11/D3D11RenderTargets.h"

#include "Runtime/GfxDevice/D3D/D3D11/D3D11StoreFixtureForTests.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace d3d11_render_targets_tests
{
using namespace d3d11api;
using namespace d3d11test;

class D3D11RenderTargetsTest : public D3D11StoreFixture
{
protected:
    void SetUp() override
    {
        D3D11StoreFixture::SetUp();
        // The callback only records the IDs it is given, so a test can check which textures were
        // taken off the shader stages and how often.
        targets = std::make_unique<ActiveRenderTargetsD3D11>(*store, [this](TextureID id) { unbound.push_back(id); });
        targets->CreateBackBufferPlaceholders();
    }
    void TearDown() override
    {
        // Destroying a surface needs both the store and the targets object, so this loop runs
        // before either goes.
        for (RenderSurfaceBase* surface : made)
            DestroyRenderSurfaceD3D11(*surface, *store, *targets);
        targets.reset();
        // Samplers stay in the store's cache at this point and are subtracted; one other object
        // left alive makes the difference non-zero and fails the test that leaked it.
        EXPECT_EQ(api.LiveCount() - int(store->GetSamplerCount()), 0);
        D3D11StoreFixture::TearDown();
    }
    RenderColorSurfaceD3D11* Color(TextureID id, uint32_t flags = 0, bool backBuffer = false)
    {
        // The trailing parentheses zero the bytes, so each field not set below reads as 0 or null.
        // The surface lives in this raw block and is never deleted through its own type.
        memory.emplace_back(new uint8_t[GetRenderSurfaceSizeD3D11()]());
        auto* s = reinterpret_cast<RenderColorSurfaceD3D11*>(memory.back().get());
        s->colorSurface = 1;
        s->samples = 1;
        s->width = s->height = 64;
        s->depth = 1;
        s->textureID = id;
        s->flags = flags;
        s->backBuffer = backBuffer ? 1 : 0;
        // Creation comes after the fields are filled in, since it works from the size, flags and
        // texture ID in the surface.
        EXPECT_TRUE(CreateColorSurfaceD3D11(*s, kTexDim2D, 0, *store));
        made.push_back(s);
        return s;
    }
    RenderDepthSurfaceD3D11* Depth(bool backBuffer = false)
    {
        memory.emplace_back(new uint8_t[GetRenderSurfaceSizeD3D11()]());
        // colorSurface and textureID keep their zero here, which marks the surface as depth and
        // leaves it without a texture of its own.
        auto* s = reinterpret_cast<RenderDepthSurfaceD3D11*>(memory.back().get());
        s->samples = 1;
        s->width = s->height = 64;
        s->depth = 1;
        s->backBuffer = backBuffer ? 1 : 0;
        EXPECT_TRUE(CreateDepthSurfaceD3D11(*s, kTexDim2D, 2, *store));
        made.push_back(s);
        return s;
    }
    bool Bind(std::vector<RenderColorSurfaceD3D11*> colors, RenderDepthSurfaceD3D11* depth, int mip = 0, int face = -1,
              bool force = false)
    {
        // Count and array come from the same vector, so an oversized vector reaches the range
        // check with its real count.
        return targets->SetRenderTargets(int(colors.size()), colors.data(), depth, mip, face, force);
    }

    std::unique_ptr<ActiveRenderTargetsD3D11> targets;
    std::vector<TextureID> unbound;
    // Growing this vector moves the owning pointers but not the blocks, so surface pointers handed
    // out earlier stay valid.
    std::vector<std::unique_ptr<uint8_t[]>> memory;
    std::vector<RenderSurfaceBase*> made;
};

TEST_F(D3D11RenderTargetsTest, TheSameTargetsBindOnceAndSRGBWritingPicksTheOtherViews)
{
    RenderColorSurfaceD3D11* color = Color(60, kSurfaceFlagSRGB);
    RenderDepthSurfaceD3D11* depth = Depth();
    EXPECT_TRUE(Bind({color}, depth));
    // Same surfaces, mip, face and sRGB state as the line before, so nothing reaches the API and
    // the call count stays at 1.
    EXPECT_FALSE(Bind({color}, depth));
    ASSERT_EQ(api.targetCalls.size(), 1u);
    EXPECT_EQ(api.targetCalls[0].targets[0], Fake(color->FindRenderTargetView(8)));
    EXPECT_EQ(api.targetCalls[0].depth, Fake(depth->m_DepthStencilView));
    // One entry proves two things: the redundant bind did not unbind again, and the depth surface,
    // which has no texture ID, added nothing.
    EXPECT_EQ(unbound, std::vector<TextureID>{60});

    targets->SetSRGBWrite(true);
    // The surfaces are unchanged; the sRGB-write state alone makes this bind count as new, and it
    // picks the view with the sRGB format.
    EXPECT_TRUE(Bind({color}, depth));
    ASSERT_EQ(api.targetCalls.size(), 2u);
    EXPECT_EQ(api.targetCalls[1].targets[0], Fake(color->FindRenderTargetView(0)));
    EXPECT_EQ(Fake(color->FindRenderTargetView(0))->view.format, kFormatR8G8B8A8UnormSrgb);
    // Forced binds always go through.
    EXPECT_TRUE(targets->ReapplyRenderTargets());
    EXPECT_EQ(api.targetCalls.size(), 3u);
    EXPECT_EQ(targets->GetRenderTargetSwitches(), 3);

    // Binding the first colour target's texture is refused now.
    EXPECT_FALSE(store->SetTexture(2, 0, 0, 60));
}

TEST_F(D3D11RenderTargetsTest, RandomWriteTargetsFollowTheColourTargets)
{
    RenderColorSurfaceD3D11* a = Color(61);
    RenderColorSurfaceD3D11* b = Color(62);
    RenderColorSurfaceD3D11* w2 = Color(63, kSurfaceFlagRandomWrite);
    RenderColorSurfaceD3D11* w5 = Color(64, kSurfaceFlagRandomWrite);
    // Filling a slot makes no target call by itself: after both slots and one Bind the recorded
    // count is still 1.
    EXPECT_TRUE(targets->SetRandomWriteTexture(2, 63));
    EXPECT_TRUE(targets->SetRandomWriteTexture(5, 64));
    EXPECT_TRUE(Bind({a, b}, nullptr));
    ASSERT_EQ(api.targetCalls.size(), 1u);
    const TargetsCall& call = api.targetCalls[0];
    // Colour targets and unordered views share one range of output slots in Direct3D 11. Two
    // colours take 0 and 1, so the views start at 2 and run to the highest slot in use, 5: 5 - 2 +
    // 1 = 4 entries, with null for the empty slots 3 and 4.
    EXPECT_EQ(call.targets.size(), 2u);
    EXPECT_EQ(call.uavStart, 2);
    ASSERT_EQ(call.uavs.size(), 4u);
    EXPECT_EQ(call.uavs[0], Fake(w2->m_UnorderedAccessView));
    EXPECT_EQ(call.uavs[1], nullptr);
    EXPECT_EQ(call.uavs[2], nullptr);
    EXPECT_EQ(call.uavs[3], Fake(w5->m_UnorderedAccessView));

    // A buffer in a slot replaces the texture there.
    FakeObject* buffer = api.MakeOutsideTexture();
    D3D11Object* bufferView = nullptr;
    D3D11ViewDesc uav;
    uav.kind = kD3D11UnorderedAccessView;
    api.CreateView(Obj(buffer), uav, &bufferView);
    store->AddComputeBuffer(7, Obj(buffer), nullptr, bufferView);
    EXPECT_TRUE(targets->SetRandomWriteBuffer(5, 7));
    EXPECT_TRUE(targets->ReapplyRenderTargets());
    EXPECT_EQ(api.targetCalls.back().uavs[3], Fake(bufferView));

    // Slots outside 0 to 7 are refused and change nothing.
    ConsoleCapture console;
    // The first two values lie just outside the limits; the others lie far beyond the eight-entry
    // slot arrays.
    const int badSlots[] = {-1, 8, 64, 1 << 30};
    for (int slot : badSlots)
    {
        EXPECT_FALSE(targets->SetRandomWriteTexture(slot, 63)) << slot;
        EXPECT_FALSE(targets->SetRandomWriteBuffer(slot, 7)) << slot;
    }
    EXPECT_EQ(targets->GetHighestRandomWriteSlot(), 5);
    EXPECT_NE(console.Text().find("d3d11: random-write slot 8 refused: slots are 0 to 7"), std::string::npos);

    // Clearing re-binds without unordered views; clearing again binds nothing.
    const size_t calls = api.targetCalls.size();
    EXPECT_TRUE(targets->ClearRandomWriteTargets());
    ASSERT_EQ(api.targetCalls.size(), calls + 1);
    EXPECT_TRUE(api.targetCalls.back().uavs.empty());
    EXPECT_FALSE(targets->ClearRandomWriteTargets());
    EXPECT_EQ(api.targetCalls.size(), calls + 1);
    // The store lets go of the buffer before the test releases the two objects it made itself;
    // TearDown's count would show them otherwise.
    store->RemoveComputeBuffer(7);
    api.Release(bufferView);
    api.Release(Obj(buffer));
}

TEST_F(D3D11RenderTargetsTest, ThePlaceholderStandsForTheBackBufferLastBound)
{
    RenderColorSurfaceD3D11* mainColor = Color(0, 0, true);
    RenderDepthSurfaceD3D11* mainDepth = Depth(true);
    RenderColorSurfaceD3D11* secondColor = Color(0, 0, true);
    RenderDepthSurfaceD3D11* secondDepth = Depth(true);
    // Binding a surface flagged as back buffer also makes it the current one, which the
    // placeholder then stands for.
    EXPECT_TRUE(Bind({mainColor}, mainDepth));
    EXPECT_EQ(targets->GetCurrentBackBufferColor(), mainColor);
    EXPECT_EQ(targets->GetAppliedFirstColor(), targets->GetBackBufferColorSurface());
    EXPECT_TRUE(Bind({secondColor}, secondDepth));
    EXPECT_EQ(targets->GetCurrentBackBufferColor(), secondColor);

    RenderColorSurfaceD3D11* texture = Color(65);
    // An ordinary texture in between must not change the current back buffer, so the placeholder
    // bound next still leads to the second pair.
    EXPECT_TRUE(Bind({texture}, nullptr));
    EXPECT_TRUE(Bind({targets->GetBackBufferColorSurface()}, targets->GetBackBufferDepthSurface()));
    EXPECT_EQ(api.targetCalls.back().targets[0], Fake(secondColor->FindRenderTargetView(8)));
    EXPECT_EQ(api.targetCalls.back().depth, Fake(secondDepth->m_DepthStencilView));
    // The two getters differ on purpose: one gives the real surface behind the placeholder, the
    // other what the caller bound.
    EXPECT_EQ(targets->GetFirstColorSurfaceResolved(), secondColor);
    EXPECT_EQ(targets->GetColorSurface(0), targets->GetBackBufferColorSurface());

    // True reports a change of size; the same size again gives false.
    EXPECT_TRUE(targets->SetBackBufferPlaceholderSize(640, 480));
    EXPECT_FALSE(targets->SetBackBufferPlaceholderSize(640, 480));
}

TEST_F(D3D11RenderTargetsTest, ATargetWithAutomaticMipsGetsThemWhenItLeaves)
{
    RenderColorSurfaceD3D11* mipped = Color(66, kSurfaceFlagMipMaps | kSurfaceFlagAutoMips);
    RenderColorSurfaceD3D11* other = Color(67);
    EXPECT_TRUE(Bind({mipped}, nullptr));
    EXPECT_TRUE(api.generatedMips.empty());
    // A forced bind of the same target goes through, but the target has not left, so no mips are
    // generated yet.
    EXPECT_TRUE(Bind({mipped}, nullptr, 0, -1, true));
    EXPECT_TRUE(api.generatedMips.empty());
    EXPECT_TRUE(Bind({other}, nullptr));
    ASSERT_EQ(api.generatedMips.size(), 1u);
    EXPECT_EQ(api.generatedMips[0], Fake(mipped->m_MipShaderResourceView));
    // The target leaving here has no automatic mips, so the count stays at 1.
    EXPECT_TRUE(Bind({targets->GetBackBufferColorSurface()}, nullptr));
    EXPECT_EQ(api.generatedMips.size(), 1u);
}

TEST_F(D3D11RenderTargetsTest, DestroyingABoundTargetLogsPerPlaceAndBindsTheBackBuffer)
{
    RenderColorSurfaceD3D11* mainColor = Color(0, 0, true);
    RenderDepthSurfaceD3D11* mainDepth = Depth(true);
    EXPECT_TRUE(Bind({mainColor}, mainDepth));
    RenderColorSurfaceD3D11* color = Color(68);
    // The same surface sits in two places, which is why two messages are expected after a single
    // destroy.
    EXPECT_TRUE(Bind({color, color}, nullptr));
    LoggedMessages().clear();
    DestroyRenderSurfaceD3D11(*color, *store, *targets);
    ASSERT_EQ(LoggedMessages().size(), 2u);
    EXPECT_EQ(LoggedMessages()[0].text,
              "RenderTexture warning: Destroying active render texture. Switching to main context.");
    EXPECT_EQ(LoggedMessages()[0].mode, kLogModeError);
    // The two colour places are replaced by one placeholder, and the API gets the view of the main
    // back buffer bound earlier.
    EXPECT_EQ(targets->GetColorSurface(0), targets->GetBackBufferColorSurface());
    EXPECT_EQ(targets->GetColorCount(), 1);
    EXPECT_EQ(api.targetCalls.back().targets[0], Fake(mainColor->FindRenderTargetView(8)));

    // Too many targets are refused.
    std::vector<RenderColorSurfaceD3D11*> nine(9, mainColor);
    // Nine is one more than kMaxColorTargets.
    ConsoleCapture console;
    EXPECT_FALSE(Bind(nine, nullptr));
}
} // namespace d3d11_render_targets_tests
