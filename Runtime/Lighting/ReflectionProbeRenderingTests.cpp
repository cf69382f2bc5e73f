/*
 * Checks how reflection probes are rendered, sliced over frames, filtered and blended, by
 * replacing the frame clock, the shadow distance, the cubemap render and the face draw with stubs
 * that note what they are given. The stubs reach the running test's recorder through one global
 * pointer, which the fixture sets before installing them and clears last. A test typically makes a
 * realtime probe whose set-up render is already flushed, requests a render, steps the frame
 * counter together with the manager, then compares the recorded calls. Order, texture identity and
 * property values are compared, not pixels. The fixture also changes managers and graphics caps
 * that outlive a test, so set-up and tear-down must stay paired.
 */
#include "Runtime/Lighting/ReflectionProbe.h"
#include "Runtime/Lighting/ReflectionProbeForTests.h"
#include "Runtime/Lighting/ReflectionProbeManager.h"
#include "Runtime/Lighting/RenderSettings.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Rendering/Camera.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/Shaders/ShaderAssetsForTests.h"
#include "Runtime/Textures/BuiltinTextures.h"
#include "Runtime/Textures/RenderTexture.h"
#include "Tests/Support/LogCapture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace
{
// What the installed services saw.
struct CubeRender
{
    // One entry per call of the cubemap stub. The values are copied during the call because the
    // manager puts the shadow distance, the nesting count and the cube table back afterwards; a
    // later read would show the restored state.
    int faceMask;
    RenderTexture* target;
    Vector3f position;
    float nearClip, farClip, aspect, shadowDistance;
    ColorRGBAf background;
    int nesting;
    std::vector<TextureID> cubeTable;
};

struct FaceDraw
{
    // One entry per face and mip drawn. The level and the source texture are copied out of the
    // material, since a material used again for the next draw would show that draw's values.
    std::string shader;
    RenderTexture* destination;
    int face, mip;
    float depth, level;
    Texture* mainTex;
};

struct Recorded
{
    // Works in both directions: tests set the frame and the realtime switch to steer the manager,
    // while the shadow distance is read and written by the services. It starts at 40 so that a
    // test can tell whether a probe's own distance was undone.
    int frame = 0;
    bool realtimeProbes = true;
    float shadowDistance = 40.0f;
    std::vector<CubeRender> renders;
    std::vector<FaceDraw> draws;
    bool cubeFacesDrawn = false;
};
// Null outside a running test. The stubs use it unchecked, so it has to be set for as long as the
// services can be called.
Recorded* gRecorded = nullptr;

// Reports success without touching the cube, so the manager carries on with the steps that follow
// a render.
bool RecordCubeRender(Camera& camera, RenderTexture& cube, int faceMask)
{
    // Initialised by position: the order here must match the fields of CubeRender. Four
    // neighbouring fields are floats, so a swap among them would still compile.
    CubeRender r{faceMask,
                 &cube,
                 camera.GetGameObject().QueryComponentTransform()->GetPosition(),
                 camera.GetNear(),
                 camera.GetFar(),
                 camera.GetAspect(),
                 gRecorded->shadowDistance,
                 camera.GetBackgroundColor(),
                 GetReflectionProbeManagerPtr()->renderingNesting,
                 {}};
    // The table is rewritten around a render, so the texture IDs have to be taken now to show what
    // the render itself could have sampled.
    for (const ReflectionProbeCubeData& d : GetReflectionProbeManagerPtr()->GetCubeData())
        r.cubeTable.push_back(d.textureID);
    gRecorded->renders.push_back(r);
    return true;
}

// Notes the draw instead of issuing it. The draws vector therefore holds the exact order of blur,
// copy and blend draws, which the filtering test compares entry by entry.
void RecordFaceDraw(Quelt::Material& material, RenderTexture& destination, int face, int mip, float depth)
{
    gRecorded->draws.push_back(FaceDraw{material.GetShader()->GetName(), &destination, face, mip, depth,
                                        material.GetFloat(ShaderLang::FastPropertyName("_Level")),
                                        material.GetTexture(ShaderLang::FastPropertyName("_MainTex"))});
}

class ReflectionProbeRenderingTest : public ReflectionProbeFixture<ShaderAssetTest>
{
protected:
    void SetUp() override
    {
        ReflectionProbeFixture<ShaderAssetTest>::SetUp();
        // Set before the services are installed, because each stub goes straight through this
        // pointer.
        gRecorded = &m_Recorded;
        // The caps are global to the process, so the old values are kept for TearDown; otherwise
        // later tests would run with these.
        m_SavedShaderCaps = GetGraphicsCaps().shaderCaps;
        GetGraphicsCaps().shaderCaps = 30;
        m_SavedMipMaps = GetGraphicsCaps().hasMipMappedRenderTextures;
        GetGraphicsCaps().hasMipMappedRenderTextures = true;
        InitializeBuiltinTextures();
        m_Mapper = Make<ScriptMapper>();
        // The mapper found here goes back into the context in TearDown. The render settings are
        // not saved; their slot is set to null instead.
        m_PreviousMapper = GetManagerPtrFromContext(ManagerContext::kScriptMapper);
        SetManagerInContext(ManagerContext::kScriptMapper, m_Mapper);
        // Blur, copy and blend are looked up by these names, and the tests compare the same names
        // in the recorded draws. Without a mapper holding them, BlendCubemap returns false and
        // filtering has nothing to draw with.
        for (const char* name : {"Hidden/CubeBlur", "Hidden/CubeCopy", "Hidden/CubeBlend"})
            m_Mapper->AddShader(*MakeShader(std::string("Shader \"") + name +
                                            "\" { Properties { _MainTex (\"T\", Cube) = \"\" {} } SubShader { Pass { " +
                                            ShaderProgramsForTests() + " } } }"));
        m_Settings = Make<RenderSettings>();
        m_Settings->Reset();
        SetManagerInContext(ManagerContext::kRenderSettings, m_Settings);
        ReflectionProbeServices s;
        // The lambdas capture nothing and read the recorder on each call, so a test can change the
        // frame or the realtime switch after installation and the manager sees it at once.
        s.frameCount = [] { return gRecorded->frame; };
        s.realtimeProbesEnabled = [] { return gRecorded->realtimeProbes; };
        s.getShadowDistance = [] { return gRecorded->shadowDistance; };
        s.setShadowDistance = [](float d) { gRecorded->shadowDistance = d; };
        s.renderToCubemap = &RecordCubeRender;
        s.drawFace = &RecordFaceDraw;
        SetReflectionProbeServices(s);
    }
    void TearDown() override
    {
        // The context must stop pointing at this test's settings and mapper before the base
        // fixture tears down, so nothing can reach them through it afterwards.
        SetManagerInContext(ManagerContext::kRenderSettings, nullptr);
        SetManagerInContext(ManagerContext::kScriptMapper, m_PreviousMapper);
        ReflectionProbeFixture<ShaderAssetTest>::TearDown();
        CleanupBuiltinTexturesForTests();
        GetGraphicsCaps().shaderCaps = m_SavedShaderCaps;
        GetGraphicsCaps().hasMipMappedRenderTextures = m_SavedMipMaps;
        // Cleared last, so a service called during the tear-down above still finds a recorder.
        gRecorded = nullptr;
    }

    // A registered realtime probe rendered only when asked, with nothing
    // pending and nothing recorded yet.
    ReflectionProbe* MakeRealtimeProbe(int resolution = 4, const Vector3f& position = Vector3f(0, 0, 0))
    {
        ReflectionProbe* p = MakeProbe(position, ReflectionProbe::kModeRealtime);
        p->SetResolution(resolution);
        // Changing the refresh mode schedules a render by itself. The flush has to come after it,
        // or that render would show up in the test's own records.
        p->SetRefreshMode(ReflectionProbe::kRefreshViaScripting);
        Manager().ProcessRenders();
        // Moves past the frame of the set-up render, so that an id handed out in the test, which
        // is the frame of the request, differs from it.
        ++m_Recorded.frame;
        m_Recorded.renders.clear();
        m_Recorded.draws.clear();
        return p;
    }
    // One player frame: the frame count moves on, then the manager runs.
    bool Frame()
    {
        // The counter must move before the update, since requests are stamped with it. The result
        // is true in the frame that runs the last queued step of a render, and false for a render
        // without time slicing.
        ++m_Recorded.frame;
        return Manager().Update();
    }

    Recorded m_Recorded;
    ScriptMapper* m_Mapper = nullptr;
    Object* m_PreviousMapper = nullptr;
    RenderSettings* m_Settings = nullptr;
    int m_SavedShaderCaps = 0;
    bool m_SavedMipMaps = false;
};
} // namespace

// Follows one request per slicing mode from the call to the finished texture. A sliced render
// takes its face steps plus two filtering steps: 6 + 2 = 8 frames face by face, 1 + 2 = 3 with all
// faces at once. Without slicing everything happens in one frame.
TEST_F(ReflectionProbeRenderingTest, TimeSlicedRendersFinishAfterTheirSteps)
{
    const struct
    {
        int slicing;
        int frames;
        // The face masks expected in order, one bit per face: 1 to 32 for single faces, and 63 = 1
        // + 2 + 4 + 8 + 16 + 32 for all six together.
        std::vector<int> masks;
    } cases[] = {
        {ReflectionProbe::kSliceIndividualFaces, 8, {1, 2, 4, 8, 16, 32}},
        {ReflectionProbe::kSliceAllFacesAtOnce, 3, {63}},
        {ReflectionProbe::kSliceNoTimeSlicing, 1, {63}},
    };
    for (const auto& c : cases)
    {
        ReflectionProbe* p = MakeRealtimeProbe();
        p->SetTimeSlicingMode(c.slicing);
        const int id = p->RenderProbe(0, false);
        // The id is the frame number of the request, and a repeated request while one is pending
        // returns that same id.
        EXPECT_EQ(id, m_Recorded.frame);
        EXPECT_TRUE(p->IsRenderPending());
        EXPECT_EQ(p->RenderProbe(0, false), id) << "a second request while pending queues nothing";
        // Unsliced renders wait in the list of immediate renders, so the time slicing queue stays
        // empty for them. The others queue all their steps at once, 8 or 3 entries.
        EXPECT_EQ(Manager().GetTimeSlicingQueue().size(), c.slicing == 2 ? 0u : c.masks.size() + 2);
        for (int f = 1; f <= c.frames; ++f)
        {
            EXPECT_FALSE(p->IsFinishedRendering(id)) << c.slicing << " frame " << f;
            const bool finalStep = Frame();
            EXPECT_EQ(finalStep, f == c.frames && c.slicing != 2) << c.slicing << " frame " << f;
        }
        EXPECT_TRUE(p->IsFinishedRendering(id)) << c.slicing;
        EXPECT_FALSE(p->IsRenderPending());
        EXPECT_TRUE(p->IsRealtimeTextureValid());
        ASSERT_NE(p->GetRealtimeTexture(), nullptr);
        EXPECT_EQ(p->GetTexture(), p->GetRealtimeTexture()->GetInstanceID());
        // The cube table entry must follow the new texture too, since the table is what a render
        // sees.
        EXPECT_EQ(Manager().GetCubeData()[p->GetTableIndex()].textureID, p->GetRealtimeTexture()->GetTextureID());
        std::vector<int> masks;
        for (const CubeRender& r : m_Recorded.renders)
            masks.push_back(r.faceMask);
        EXPECT_EQ(masks, c.masks) << c.slicing;
        // The pair of scratch textures is lent for the length of a render and must be back in the
        // pool when it ends.
        EXPECT_EQ(p->GetBorrowedPair(), nullptr);
        m_Recorded.renders.clear();
        // Takes the probe out of the manager, so the queue and render counts of the next case
        // belong to its own probe.
        p->GetGameObject().SetSelfActive(false);
    }
}

// The probe's clip planes, shadow distance and background must reach the shared camera for the
// render, and the global shadow distance must be put back afterwards.
TEST_F(ReflectionProbeRenderingTest, TheProbeCameraTakesTheProbesSettingsForTheRender)
{
    ReflectionProbe* p = MakeRealtimeProbe(4, Vector3f(3, 4, 5));
    p->SetNearClip(0.5f);
    p->SetFarClip(50.0f);
    p->SetShadowDistance(7.0f);
    // Chosen to hit rounding and both clamps: 0.5 * 255 = 127.5 becomes 128, 2.0 is cut to 1 and
    // -1.0 to 0. The alpha of 0 is replaced by 1.
    p->SetBackgroundColor(ColorRGBAf(0.5f, 2.0f, -1.0f, 0.0f));
    p->RenderProbe(0, true);
    p->SetTimeSlicingMode(ReflectionProbe::kSliceNoTimeSlicing);
    Frame();
    ASSERT_EQ(m_Recorded.renders.size(), 1u);
    const CubeRender& r = m_Recorded.renders[0];
    EXPECT_EQ(r.position, Vector3f(3, 4, 5));
    EXPECT_FLOAT_EQ(r.nearClip, 0.5f);
    EXPECT_FLOAT_EQ(r.farClip, 50.0f);
    EXPECT_FLOAT_EQ(r.aspect, 1.0f);
    EXPECT_FLOAT_EQ(r.shadowDistance, 7.0f);
    EXPECT_EQ(r.background, ColorRGBAf(128.0f / 255.0f, 1.0f, 0.0f, 1.0f)) << "through 8-bit channels";
    // The count is raised while the cubemap render runs and is back at zero once the manager
    // returns.
    EXPECT_EQ(r.nesting, 1);
    EXPECT_EQ(Manager().renderingNesting, 0);
    EXPECT_FLOAT_EQ(m_Recorded.shadowDistance, 40.0f) << "the quality level's distance is back";

    Camera& camera = Manager().GetProbeCamera();
    EXPECT_EQ(std::string(camera.GetGameObject().GetName()), "Reflection Probes Camera");
    EXPECT_EQ(camera.GetGameObject().GetHideFlags(), 61);
    EXPECT_FALSE(camera.GetEnabled());
    EXPECT_EQ(&Manager().GetProbeCamera(), &camera) << "made once";
}

// Switching realtime probes off holds requests back but does not drop them, whether queued or
// immediate. Probe a keeps its three queued steps and probe b its one immediate render through
// four frames.
TEST_F(ReflectionProbeRenderingTest, RequestsWaitWhileTheQualityLevelHasNoRealtimeProbes)
{
    ReflectionProbe* a = MakeRealtimeProbe();
    ReflectionProbe* b = MakeRealtimeProbe();
    b->SetTimeSlicingMode(ReflectionProbe::kSliceNoTimeSlicing);
    m_Recorded.realtimeProbes = false;
    a->RenderProbe(0, false);
    b->RenderProbe(0, false);
    for (int f = 0; f < 4; ++f)
        EXPECT_FALSE(Frame());
    EXPECT_TRUE(m_Recorded.renders.empty());
    EXPECT_EQ(Manager().GetTimeSlicingQueue().size(), 3u);
    EXPECT_EQ(Manager().GetPendingImmediateRenders().size(), 1u);
    m_Recorded.realtimeProbes = true;
    // One frame serves both lists: b finishes its whole render, while a takes the first of its
    // three steps and stays pending.
    Frame();
    ASSERT_EQ(m_Recorded.renders.size(), 2u) << "the immediate render and the first queued step";
    EXPECT_FALSE(b->IsRenderPending());
    EXPECT_TRUE(a->IsRenderPending());
}

// The number of bounces is the number of render passes. With one, the other probes are black in
// the table during the render; with two, they keep their textures, and the second pass also sees
// what the first produced.
TEST_F(ReflectionProbeRenderingTest, BouncesDecideWhetherProbesSeeEachOther)
{
    for (const int bounces : {1, 2})
    {
        m_Settings->SetReflectionBounces(bounces);
        ReflectionProbe* p = MakeRealtimeProbe();
        p->SetTimeSlicingMode(ReflectionProbe::kSliceNoTimeSlicing);
        // As if never rendered: the first pass finds no result of its own.
        p->DestroyRealtimeTexture();
        p->SetRealtimeTextureValid(false);
        Cubemap* baked = MakeCubemap(4);
        ReflectionProbe* other = MakeProbe(Vector3f(20, 0, 0));
        other->SetBakedTexture(baked);
        // The baked texture was assigned after the probe was made, so the tables are rebuilt to
        // hold it before any render reads them.
        Manager().RebuildTables();
        m_Recorded.renders.clear();
        p->RenderProbe(0, false);
        Frame();
        ASSERT_EQ(m_Recorded.renders.size(), size_t(bounces)) << bounces;
        const size_t self = size_t(p->GetTableIndex()), seen = size_t(other->GetTableIndex());
        if (bounces == 1)
        {
            // The black entry lasts for the render alone. Checking the live table as well shows
            // that the baked texture is put back.
            EXPECT_EQ(m_Recorded.renders[0].cubeTable[seen], GetBlackCubeTextureID());
            EXPECT_EQ(Manager().GetCubeData()[seen].textureID, baked->GetTextureID()) << "restored";
        }
        else
        {
            EXPECT_EQ(m_Recorded.renders[0].cubeTable[seen], baked->GetTextureID());
            EXPECT_EQ(m_Recorded.renders[0].cubeTable[self], GetBlackCubeTextureID());
            EXPECT_EQ(m_Recorded.renders[1].cubeTable[self], p->GetRealtimeTexture()->GetTextureID())
                << "the second pass sees the first result";
        }
        p->GetGameObject().SetSelfActive(false);
        other->GetGameObject().SetSelfActive(false);
    }
}

// Follows scratch pairs through lending, return and reuse. Two probes of size 8 and one of size 16
// need three pairs only while all of them hold one at the same time.
TEST_F(ReflectionProbeRenderingTest, ThePoolLendsPairsByKeyAndTakesThemBack)
{
    ReflectionProbe* a = MakeRealtimeProbe(8);
    ReflectionProbe* b = MakeRealtimeProbe(8);
    ReflectionProbe* c = MakeRealtimeProbe(16);
    EXPECT_EQ(Manager().GetRenderTexturePool().size(), 2u) << "the set-up renders of the same size shared a pair";
    // This reference is used again after the pool has grown, so the pool must keep its entries at
    // a fixed address.
    ReflectionProbeRenderTexturePair& first = Manager().AcquireRenderTexturePair(*a);
    EXPECT_FALSE(first.free);
    EXPECT_EQ(&Manager().AcquireRenderTexturePair(*a), &first) << "a probe keeps its pair";
    ReflectionProbeRenderTexturePair& second = Manager().AcquireRenderTexturePair(*b);
    EXPECT_NE(&second, &first) << "a lent pair is not lent twice";
    // The size 16 pair from the set-up render is free and fits, so only b's request made the pool
    // grow, from 2 to 3.
    Manager().AcquireRenderTexturePair(*c);
    ASSERT_EQ(Manager().GetRenderTexturePool().size(), 3u);
    EXPECT_EQ(first.a->GetWidth(), 8);
    EXPECT_TRUE(first.a->GetMipMap());
    EXPECT_EQ(first.a->GetDimension(), kTexDimCube);
    EXPECT_EQ(first.a->GetHideFlags(), 61);

    // A forced restart and a removal give the pair back rather than lose it.
    a->RenderProbe(0, true);
    EXPECT_TRUE(first.free);
    EXPECT_EQ(a->GetBorrowedPair(), nullptr);
    b->GetGameObject().SetSelfActive(false);
    EXPECT_TRUE(second.free);
    // Both size 8 pairs are free again by now, so the set-up render of this probe can take one of
    // them.
    ReflectionProbe* d = MakeRealtimeProbe(8);
    EXPECT_EQ(Manager().GetRenderTexturePool().size(), 3u) << "reused, not grown";
    (void)d;

    // Another colour space or HDR setting is another key.
    EXPECT_NE(ComputeReflectionProbePoolKey(0, 0, 8, true, 0), ComputeReflectionProbePoolKey(0, 0, 8, false, 0));
    EXPECT_NE(ComputeReflectionProbePoolKey(0, 0, 8, false, 0), ComputeReflectionProbePoolKey(0, 0, 8, false, 1));
    EXPECT_NE(ComputeReflectionProbePoolKey(1, 0, 8, false, 0), ComputeReflectionProbePoolKey(0, 0, 8, false, 0));
}

// A request that can't be carried out must clear its pending state, because a pending probe queues
// nothing more and would never render again.
TEST_F(ReflectionProbeRenderingTest, RequestsThatCannotRunLeaveNothingPending)
{
    // Not registered: nothing queued, and nothing left pending for ever.
    ReflectionProbe* loose = MakeProbe(Vector3f(0, 0, 0), ReflectionProbe::kModeRealtime, 0, false);
    for (const int slicing : {0, 1, 2})
    {
        loose->SetTimeSlicingMode(slicing);
        loose->RenderProbe(0, false);
        EXPECT_FALSE(loose->IsRenderPending()) << slicing;
    }
    // Resolutions no probe texture can have.
    ReflectionProbe* p = MakeRealtimeProbe();
    // 3 and 100 are not powers of two; 4096 and 1 << 30 are, but exceed 2048. Both slicing modes
    // are tried because they go through different lists.
    for (const int resolution : {3, 100, 4096, 1 << 30})
        for (const int slicing : {0, 2})
        {
            p->SetResolution(resolution);
            p->SetTimeSlicingMode(slicing);
            // Made anew for each request, so a message from an earlier round can't satisfy the
            // check.
            LogCapture log;
            p->RenderProbe(0, true);
            EXPECT_FALSE(p->IsRenderPending()) << resolution;
            EXPECT_TRUE(log.Contains("Reflection probe resolution " + std::to_string(resolution) +
                                     " is not a power of two from 2 to 2048"));
        }
    EXPECT_TRUE(Manager().GetTimeSlicingQueue().empty());
    EXPECT_TRUE(Manager().GetPendingImmediateRenders().empty());
    Frame();
    EXPECT_TRUE(m_Recorded.renders.empty());
}

// A probe that refreshes every frame asks again only after its sliced render has ended, so six
// frames hold two renders of three steps.
TEST_F(ReflectionProbeRenderingTest, EveryFrameProbesRenderAgainOnceIdle)
{
    ReflectionProbe* p = MakeRealtimeProbe();
    p->SetRefreshMode(ReflectionProbe::kRefreshEveryFrame);
    p->SetTimeSlicingMode(ReflectionProbe::kSliceAllFacesAtOnce);
    Manager().ProcessRenders();
    m_Recorded.renders.clear();
    for (int f = 0; f < 6; ++f)
        Frame();
    EXPECT_EQ(m_Recorded.renders.size(), 2u) << "three steps each";
    // The last of the six frames minus 2 is the fourth, which is the first frame after the three
    // steps of the first render.
    EXPECT_EQ(p->GetLastRequestedFrame(), m_Recorded.frame - 2);
}

// After the render step come two filtering steps. The first blurs a into b and copies back; the
// second finishes the chain, copies all of a into b, then convolves from b into the lower mips of
// a before blending into the result.
TEST_F(ReflectionProbeRenderingTest, FilteringDrawsTheBlurChainThenTheConvolution)
{
    ReflectionProbe* p = MakeRealtimeProbe(4);
    p->SetTimeSlicingMode(ReflectionProbe::kSliceAllFacesAtOnce);
    p->RenderProbe(0, false);
    Frame();
    ASSERT_TRUE(m_Recorded.draws.empty());
    // Fetched while the render is under way, since the probe gives the pair back at the end and
    // the getter then returns null.
    ReflectionProbeRenderTexturePair* pair = p->GetBorrowedPair();
    ASSERT_NE(pair, nullptr);
    RenderTexture* a = pair->a;
    RenderTexture* b = pair->b;
    struct Level
    {
        const char* shader;
        RenderTexture* destination;
        int mip;
        float level;
        Texture* source;
    };
    // Each entry is drawn into the six faces.
    const std::vector<Level> firstPhase = {{"Hidden/CubeBlur", b, 1, 0.0f, a}, {"Hidden/CubeCopy", a, 1, 1.0f, b}};
    // The last two entries are the convolution: their level is a computed source level, not a mip
    // of the source. For size 4 it is -1 at mip 1 and 7 at the last mip.
    const std::vector<Level> secondPhase = {
        {"Hidden/CubeBlur", a, 2, 1.0f, b}, {"Hidden/CubeCopy", b, 0, 0.0f, a},  {"Hidden/CubeCopy", b, 1, 1.0f, a},
        {"Hidden/CubeCopy", b, 2, 2.0f, a}, {"Hidden/CubeCopy", a, 1, -1.0f, b}, {"Hidden/CubeCopy", a, 2, 7.0f, b},
    };
    for (const std::vector<Level>* phase : {&firstPhase, &secondPhase})
    {
        m_Recorded.draws.clear();
        // The first phase has 2 * 6 = 12 draws. The second has 6 * 6 = 36 plus 6 faces * 3 mips =
        // 18 for the blend, 54 in all.
        Frame();
        // The second phase ends with the blend into the result (3 mips).
        ASSERT_EQ(m_Recorded.draws.size(), phase->size() * 6 + (phase == &secondPhase ? 18 : 0));
        // Each phase starts again at 65535/65536 and every draw comes one 65536th nearer. The step
        // is a power of two, so the repeated subtraction stays exact in float.
        float depth = 0.99998474f;
        for (size_t i = 0; i < phase->size() * 6; ++i)
        {
            const FaceDraw& d = m_Recorded.draws[i];
            // Draw 13, for example, belongs to entry 13 / 6 = 2 and face 13 % 6 = 1. The blend
            // draws at the end of the second phase lie beyond this loop.
            const Level& e = (*phase)[i / 6];
            EXPECT_EQ(d.shader, e.shader) << i;
            EXPECT_EQ(d.destination, e.destination) << i;
            EXPECT_EQ(d.face, int(i % 6));
            EXPECT_EQ(d.mip, e.mip) << i;
            EXPECT_FLOAT_EQ(d.level, e.level) << i;
            EXPECT_EQ(d.mainTex, e.source) << i;
            EXPECT_FLOAT_EQ(d.depth, depth) << i;
            depth -= 1.0f / 65536.0f;
        }
    }
    // The final blend draws every mip of the six faces of the result.
    EXPECT_EQ(m_Recorded.draws.back().shader, "Hidden/CubeBlend");
    EXPECT_EQ(m_Recorded.draws.back().destination, p->GetRealtimeTexture());
    EXPECT_EQ(m_Recorded.draws.back().mip, 2);
}

TEST_F(ReflectionProbeRenderingTest, ConvolutionSourceLevels)
{
    // For size 128 at level 1, (1/6)^1.9 * 256 is about 8.507. The power of two below it is 8,
    // which gives level 2 plus the fraction 0.507 / 8, about 2.063. At size 1024 the base stops at
    // 7 and 256, so the fraction may pass 1. At size 4, level 1 the product is about 0.27, below
    // one, and gives -1. The last mip gives 7.
    const struct
    {
        int size, level;
        float expected;
    } cases[] = {
        {2, 1, 7.0f},   {128, 7, 7.0f},
        {128, 6, 7.0f}, {128, 1, float(2.0 + (std::pow(1.0 / 6.0, 1.9) * 256.0 - 8.0) / 8.0)},
        {4, 1, -1.0f},  {1024, 5, float(7.0 + (std::pow(5.0 / 6.0, 1.9) * 2048.0 - 256.0) / 256.0)},
    };
    for (const auto& c : cases)
        EXPECT_NEAR(ReflectionProbeConvolutionSourceLevel(c.size, c.level), c.expected, 1e-3f)
            << c.size << " " << c.level;
}

// Covers a render into a caller's texture, a blend drawn without the face service, and a blend
// with no shaders available.
TEST_F(ReflectionProbeRenderingTest, BlendingIntoATargetAndMissingShaders)
{
    ReflectionProbe* p = MakeRealtimeProbe(128);
    RenderTexture* target = p->CreateRenderTexture(true);
    Keep(target);
    p->SetTimeSlicingMode(ReflectionProbe::kSliceNoTimeSlicing);
    p->RenderProbe(target->GetInstanceID(), false);
    Frame();
    EXPECT_EQ(p->GetRealtimeTexture(), nullptr) << "the render went to the script's texture";
    EXPECT_FALSE(p->IsRenderPending());
    size_t blends = 0;
    int mips = 0;
    // The records also hold the blur and copy draws into the scratch pair, so the shader and
    // destination are both checked before counting.
    for (const FaceDraw& d : m_Recorded.draws)
        if (d.shader == "Hidden/CubeBlend" && d.destination == target)
        {
            ++blends;
            mips = std::max(mips, d.mip + 1);
        }
    EXPECT_EQ(blends, 6u * 8u) << "8 mip levels per face at 128";
    EXPECT_EQ(mips, 8);

    RenderTexture* flat = Keep(p->CreateRenderTexture(false));
    m_Recorded.draws.clear();
    EXPECT_TRUE(ReflectionProbe::BlendCubemap(flat, flat, 3.0f, *flat));
    EXPECT_EQ(m_Recorded.draws.size(), 6u) << "only the levels the target has";

    // Without an installed face draw the device draws the quads itself.
    ReflectionProbeServices direct = GetReflectionProbeServices();
    // Changes a copy of the installed services, so the frame clock and the cubemap stub stay in
    // place.
    direct.drawFace = nullptr;
    SetReflectionProbeServices(direct);
    EXPECT_TRUE(ReflectionProbe::BlendCubemap(flat, flat, 0.5f, *flat));
    // These are still the six draws of the blend before; the vector was deliberately left
    // uncleared, so a draw through the service would raise the count.
    EXPECT_TRUE(m_Recorded.draws.size() == 6u) << "nothing went through the service";
    EXPECT_EQ(RenderTexture::GetActive(), nullptr) << "the back buffer is active again";

    // Without the shaders the blend refuses and filtering draws nothing.
    SetManagerInContext(ManagerContext::kScriptMapper, nullptr);
    Manager().DestroyEngineObjectsForTests();
    m_Recorded.draws.clear();
    EXPECT_FALSE(ReflectionProbe::BlendCubemap(flat, flat, 1.0f, *flat));
    p->RenderProbe(0, false);
    Frame();
    EXPECT_TRUE(m_Recorded.draws.empty());
    EXPECT_FALSE(p->IsRenderPending()) << "the render still finishes";
    SetManagerInContext(ManagerContext::kScriptMapper, m_Mapper);
}
