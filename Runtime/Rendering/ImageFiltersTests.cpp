/*
 * Checks the image filter chain in two ways: by driving an ImageFilters object directly and by
 * rendering a camera that has effects attached. The filters share one callback, RecordFilter,
 * which draws nothing and logs its arguments through the global gFilterCalls into the running
 * fixture's m_Calls. The tests read the image's path from that log, by comparing the destination
 * of one call with the source of the next. Tests whose filters run also ask the render buffer
 * manager for a taken count of zero, which shows that the temporaries went back.
 */
#include "Runtime/Rendering/ImageFilters.h"

#include "Runtime/GfxDevice/RenderEventsContext.h"
#include "Runtime/GfxDevice/RenderingCommandBuffer.h"
#include "Runtime/Rendering/CameraPassesForTests.h"
#include "Runtime/Rendering/CullResults.h"
#include "Runtime/Rendering/RenderLoop.h"
#include "Tests/Support/LogCapture.h"

#include <gtest/gtest.h>

namespace
{
// One logged run of the callback. The formats are read during the call, while the chain still
// holds the textures, so later checks don't depend on what the pool has done with them since.
struct FilterCall
{
    Object* behaviour;
    RenderTexture* source;
    RenderTexture* destination;
    int sourceFormat;
    int destinationFormat;
};
// The callback type has no user argument, so RecordFilter finds the log through this global. SetUp
// points it at the fixture's vector and TearDown clears it.
std::vector<FilterCall>* gFilterCalls = nullptr;

void RecordFilter(Object* behaviour, Object* source, Object* destination)
{
    RenderTexture* s = static_cast<RenderTexture*>(source);
    RenderTexture* d = static_cast<RenderTexture*>(destination);
    // A null texture is logged with format -1, so a missing source or destination doesn't crash
    // the recorder.
    gFilterCalls->push_back(
        FilterCall{behaviour, s, d, s != nullptr ? s->GetColorFormat() : -1, d != nullptr ? d->GetColorFormat() : -1});
}

// Adds a chain, a call log and a set of filter owners to the camera fixture. A filter's place
// follows from its component's index, so Filter(1) belongs before Filter(3) however they are
// added.
class ImageFiltersTest : public CameraPassTest
{
protected:
    void SetUp() override
    {
        CameraPassTest::SetUp();
        // Within the device's largest render texture.
        m_Screen.width = 160;
        m_Screen.height = 120;
        m_Screen.displays = {{160, 120}};
        gFilterCalls = &m_Calls;
        GetRenderManager().SetCurrentCamera(m_Camera);
        // Four components give the owner indexes 0 to 3. Their kinds don't matter to the recorder,
        // which just keeps the pointer.
        Quelt::GameObject& go =
            CreateGameObjectWithComponents("Effects", "Transform", "MeshFilter", "MeshRenderer", "Camera", nullptr);
        m_GameObjects.push_back(go.GetInstanceID());
        for (int i = 0; i < go.GetComponentCount(); ++i)
            m_Components.push_back(go.GetComponentPtrAtIndex(i));
    }
    void TearDown() override
    {
        // The targets go back to the pool while the base fixture is still set up, and the global
        // is cleared before the vector it points to goes away with the fixture.
        m_Chain.ReleaseTargets();
        gFilterCalls = nullptr;
        CameraPassTest::TearDown();
    }
    // Two calls with the same index give the same component and callback, which is what
    // RemoveImageFilter matches on, so a test can remove an entry with a freshly built filter.
    ImageFilter Filter(int componentIndex, bool toLDR = false, bool opaque = false)
    {
        ImageFilter filter;
        filter.behaviour = m_Components[size_t(componentIndex)];
        filter.callback = &RecordFilter;
        filter.transformsToLDR = toLDR;
        filter.afterOpaque = opaque;
        return filter;
    }
    // Has the same 160 x 120 size as the screen that SetUp describes.
    RenderTexture* MakeTarget()
    {
        RenderTexture* texture = Make<RenderTexture>();
        texture->SetWidth(160);
        texture->SetHeight(120);
        texture->AwakeFromLoad(kAwakeCreatedFromCode);
        return texture;
    }

    ImageFilters m_Chain;
    std::vector<FilterCall> m_Calls;
    std::vector<Object*> m_Components;
};
} // namespace

// Adding 3, 1, 2 must give 1, 2, 3. The fourth filter has afterOpaque set and goes to the other
// list, so this one stays at three entries.
TEST_F(ImageFiltersTest, FiltersRunInTheOrderOfTheirComponents)
{
    // Added as F3 (index 3), F1 (1), F2 (2), F1 again after F2.
    m_Chain.AddImageFilter(Filter(3));
    m_Chain.AddImageFilter(Filter(1));
    m_Chain.AddImageFilter(Filter(2));
    m_Chain.AddImageFilter(Filter(0, false, true));
    ASSERT_EQ(m_Chain.GetFilters().size(), 3u);
    EXPECT_EQ(m_Chain.GetFilters()[0].behaviour, m_Components[1]);
    EXPECT_EQ(m_Chain.GetFilters()[1].behaviour, m_Components[2]);
    EXPECT_EQ(m_Chain.GetFilters()[2].behaviour, m_Components[3]);
    EXPECT_EQ(m_Chain.GetOpaqueFilters().size(), 1u);
    m_Chain.RemoveImageFilter(Filter(2));
    // Built without the afterOpaque flag, this filter must still take the entry out of the opaque
    // list: the flag plays no part in the match.
    m_Chain.RemoveImageFilter(Filter(0));
    EXPECT_EQ(m_Chain.GetFilters().size(), 2u);
    EXPECT_TRUE(m_Chain.GetOpaqueFilters().empty());
}

TEST_F(ImageFiltersTest, ThreeFiltersPingPongFromTheSourceToTheFinalDestination)
{
    for (int i : {3, 1, 2})
        m_Chain.AddImageFilter(Filter(i));
    m_Chain.Prepare(false, false, 1);
    RenderTexture* first = m_Chain.GetFirstTarget();
    ASSERT_NE(first, nullptr);
    ASSERT_NE(m_Chain.GetSecondTarget(), nullptr);
    // The camera draws its geometry into the first target, so that one needs depth; the second
    // just receives filter output.
    EXPECT_EQ(first->GetDepthFormat(), 2);
    EXPECT_EQ(m_Chain.GetSecondTarget()->GetDepthFormat(), 0);
    EXPECT_EQ(m_Chain.GetTargetTexture(false, false), first);
    RenderTexture* final = MakeTarget();
    m_Chain.DoRender(final, false, false, false, false);
    ASSERT_EQ(m_Calls.size(), 3u);
    EXPECT_EQ(m_Calls[0].behaviour, m_Components[1]);
    EXPECT_EQ(m_Calls[2].behaviour, m_Components[3]);
    EXPECT_EQ(m_Calls[0].source, first);
    EXPECT_NE(m_Calls[0].destination, first);
    EXPECT_EQ(m_Calls[1].source, m_Calls[0].destination);
    // Once the first filter has read the first target, its content is no longer needed and the
    // second filter can write there.
    EXPECT_EQ(m_Calls[1].destination, first);
    EXPECT_EQ(m_Calls[2].source, m_Calls[1].destination);
    EXPECT_EQ(m_Calls[2].destination, final);
    EXPECT_EQ(m_Chain.GetResult(), final);
    // The final pass gives every temporary back.
    EXPECT_EQ(m_Chain.GetFirstTarget(), nullptr);
    EXPECT_EQ(GetRenderBufferManager()->GetTakenCount(), 0u);
    EXPECT_FALSE(GetImageFilterChainState().inFilter);
}

// The formats run HDR, HDR, LDR: filter 1 keeps HDR, filter 2 switches, and filter 3 must get the
// switched image rather than the older HDR one.
TEST_F(ImageFiltersTest, TheLDRSwitchHandsOnTheHDRSourceAndGivesItBack)
{
    m_Chain.AddImageFilter(Filter(1));
    m_Chain.AddImageFilter(Filter(2, true));
    m_Chain.AddImageFilter(Filter(3));
    m_Chain.Prepare(false, true, 1);
    const int hdr = GetGfxDevice().GetDefaultHDRRTFormat(), ldr = GetGfxDevice().GetDefaultRTFormat();
    // With equal formats the checks below couldn't tell one side of the switch from the other.
    ASSERT_NE(hdr, ldr);
    EXPECT_EQ(m_Chain.GetFirstTarget()->GetColorFormat(), hdr);
    RenderTexture* final = MakeTarget();
    m_Chain.DoRender(final, false, false, false, true);
    ASSERT_EQ(m_Calls.size(), 3u);
    EXPECT_EQ(m_Calls[0].destinationFormat, hdr);
    // The LDR filter reads the HDR image and writes an LDR one.
    EXPECT_EQ(m_Calls[1].sourceFormat, hdr);
    EXPECT_EQ(m_Calls[1].destinationFormat, ldr);
    EXPECT_EQ(m_Calls[2].sourceFormat, ldr);
    EXPECT_EQ(m_Calls[2].source, m_Calls[1].destination);
    EXPECT_EQ(GetRenderBufferManager()->GetTakenCount(), 0u);
}

TEST_F(ImageFiltersTest, WithoutRenderTexturesTheChainSaysSoOnce)
{
    // The logged-once flag outlives a test, so it is reset here in case an earlier test used it
    // up, and again at the end for later ones.
    ImageFilters::ResetSupportWarningForTests();
    GetGraphicsCaps().npotRenderTextures = 0;
    m_Chain.AddImageFilter(Filter(1));
    LogCapture log;
    m_Chain.Prepare(false, false, 1);
    m_Chain.Prepare(false, false, 1);
    EXPECT_EQ(log.Count(), 1u);
    EXPECT_TRUE(log.Contains("can't use image filters (npot-RT are not supported or RT are disabled completely)"));
    EXPECT_EQ(m_Chain.GetFirstTarget(), nullptr);
    // Prepare made no targets, so there is no image to filter and the callback must not run.
    m_Chain.DoRender(nullptr, false, false, false, false);
    EXPECT_TRUE(m_Calls.empty());
    GetGraphicsCaps().npotRenderTextures = 1;
    ImageFilters::ResetSupportWarningForTests();
}

// The effect needs an image to read, so the camera can't draw straight into its own target: the
// source must be another texture, with depth, and the effect fills the target.
TEST_F(ImageFiltersTest, ACameraWithAnEffectRendersIntoTheChainAndTheEffectWritesItsTarget)
{
    RenderTexture* target = MakeTarget();
    m_Camera->SetTargetTexture(target);
    ImageFilter filter = Filter(1);
    m_Camera->AddImageFilter(filter);
    EXPECT_TRUE(m_Camera->CalculateNeedsToRenderIntoRT());
    CullResults results;
    m_Camera->Cull(results);
    m_Camera->Render(results, kRenderFlagSetupViewportAndTarget);
    ASSERT_EQ(m_Calls.size(), 1u);
    EXPECT_NE(m_Calls[0].source, nullptr);
    EXPECT_NE(m_Calls[0].source, target);
    EXPECT_EQ(m_Calls[0].source->GetDepthFormat(), 2);
    EXPECT_EQ(m_Calls[0].destination, target);
    EXPECT_EQ(GetRenderBufferManager()->GetTakenCount(), 0u);
    m_Camera->RemoveImageFilter(filter);
    EXPECT_FALSE(m_Camera->CalculateNeedsToRenderIntoRT());
}

TEST_F(ImageFiltersTest, OpaqueEffectsRunInsideTheLoopAndHandTheirOutputToTheFinalOnes)
{
    RenderTexture* target = MakeTarget();
    m_Camera->SetTargetTexture(target);
    // Component 2 would sort after component 1 in a single list, so the order checked below can
    // come only from the split into opaque and final filters.
    m_Camera->AddImageFilter(Filter(2, false, true));
    m_Camera->AddImageFilter(Filter(1));
    CullResults results;
    m_Camera->Cull(results);
    m_Camera->Render(results, kRenderFlagSetupViewportAndTarget);
    ASSERT_EQ(m_Calls.size(), 2u);
    // The opaque one first, from the target the camera drew into (with
    // depth) into the second target; the final one from there into the
    // camera's own target.
    EXPECT_EQ(m_Calls[0].behaviour, m_Components[2]);
    EXPECT_EQ(m_Calls[0].source->GetDepthFormat(), 2);
    EXPECT_EQ(m_Calls[0].destination->GetDepthFormat(), 0);
    EXPECT_EQ(m_Calls[1].behaviour, m_Components[1]);
    EXPECT_EQ(m_Calls[1].source, m_Calls[0].destination);
    EXPECT_EQ(m_Calls[1].destination, target);
    EXPECT_EQ(GetRenderBufferManager()->GetTakenCount(), 0u);
}

// A camera's buffers around the effects run also without any effect: the
// opaque pair inside the loop, the final pair after it, each once a render.
TEST_F(ImageFiltersTest, CommandBuffersAroundTheEffectsRunInTheirOrderWithOrWithoutAnEffect)
{
    // Listed in the order in which they must run, so the positions found later have to rise from
    // at[0] to at[3].
    const int events[] = {kCameraEventBeforeImageEffectsOpaque, kCameraEventAfterImageEffectsOpaque,
                          kCameraEventBeforeImageEffects, kCameraEventAfterImageEffects};
    RenderingCommandBuffer* buffers[4];
    for (int i = 0; i < 4; ++i)
    {
        buffers[i] = new RenderingCommandBuffer();
        // Each buffer clears with its own red, 0.125, 0.25, 0.375 or 0.5, which identifies it in
        // the recorded calls. These values are exact in binary, so float and double format to the
        // same text.
        buffers[i]->AddClearRenderTarget(kGfxClearColor, ColorRGBAf(0.125f * float(i + 1), 0, 0, 0), 1.0f, 0);
        m_Camera->GetRenderEvents().AddCommandBuffer(events[i], buffers[i]);
        // Drops the test's own reference; the renders below rely on the camera's event list
        // holding another.
        buffers[i]->Release();
    }
    for (bool withEffect : {false, true})
    {
        SCOPED_TRACE(withEffect ? "with an effect" : "without an effect");
        ImageFilter filter = Filter(1);
        if (withEffect)
            m_Camera->AddImageFilter(filter);
        CullResults results;
        m_Camera->Cull(results);
        // Cleared after culling, so that the search covers the calls of this one render.
        m_Recording->ClearCalls();
        m_Camera->Render(results, kRenderFlagSetupViewportAndTarget);
        const std::vector<std::string> calls = m_Recording->CallTexts();
        size_t at[4];
        for (int i = 0; i < 4; ++i)
        {
            const std::string red = RecordingGfxDevice::FormatFloat(0.125 * (i + 1)) + " 0 0 0";
            int found = 0;
            for (size_t c = 0; c < calls.size(); ++c)
                if (calls[c].rfind("Clear(", 0) == 0 && calls[c].find(red) != std::string::npos)
                {
                    at[i] = c;
                    ++found;
                }
            // Zero would mean that the buffer was skipped, two that it ran both with the effects
            // and apart from them.
            EXPECT_EQ(found, 1) << "event " << events[i];
        }
        EXPECT_LT(at[0], at[1]);
        EXPECT_LT(at[1], at[2]);
        EXPECT_LT(at[2], at[3]);
        if (withEffect)
            m_Camera->RemoveImageFilter(filter);
    }
    EXPECT_EQ(GetRenderBufferManager()->GetTakenCount(), 0u);
}
