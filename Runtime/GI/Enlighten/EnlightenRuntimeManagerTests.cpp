// The runtime manager over a scene's lightmap settings, light probes and GI
// folder: what reaches the solver, what it writes, and what the scene sees.

#include "Runtime/GI/Enlighten/EnlightenRuntimeManager.h"

#include "Runtime/GI/Enlighten/GISceneForTests.h"
#include "Runtime/Lighting/LightProbes.h"
#include "Runtime/Lighting/LightmapSettings.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/ProducedObjectsForTests.h"
#include "Runtime/Player/PlayerLoopCallbacks.h"
#include "Runtime/Shaders/GfxDeviceForShaderTests.h"
#include "Runtime/Storage/FileSystem/TestFolderForTests.h"
#include "Runtime/Textures/RenderBufferManager.h"
#include "Runtime/Textures/RenderTexture.h"
#include "Runtime/Textures/Texture2D.h"
#include "Tests/Support/GfxDevice/RecordingGfxDevice.h"
#include "Tests/Support/LogCapture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <deque>
#include <memory>

namespace EnlightenRuntimeManagerTests
{
using namespace GISceneForTests;

TEST(EnlightenRuntimeManagerSetUp, TheManagerIsTheGIModuleAndTheFrameHook)
{
    ASSERT_TRUE(HasEnlightenRuntimeManager());
    EXPECT_EQ(GetIEnlighten(), static_cast<IEnlighten*>(GetEnlightenRuntimeManager()));
    EXPECT_EQ(gPlayerLoopCallbacks.GIUpdate, &EnlightenRuntimeManagerUpdateHook);
}

TEST(EnlightenRuntimeManagerSetUp, WorkerCountsAreAShareOfTheProcessorsAndAtLeastOne)
{
    struct Case
    {
        int processors, percent, threads;
    };
    // The share is rounded down and then held between 1 and the processor count: 3 at 50 % is 1.5
    // and gives 1, 1 at 25 % gives 1, and 8 at 150 % stays at 8.
    const Case cases[] = {{8, 0, 1}, {8, 25, 2}, {8, 150, 8}, {8, -20, 1}, {1, 25, 1}, {3, 50, 1}, {16, 100, 16}};
    for (const Case& c : cases)
        EXPECT_EQ(EnlightenRuntimeManager::ComputeWorkerThreadCount(c.processors, c.percent), c.threads)
            << c.processors << " processors at " << c.percent << " %";
}

TEST(EnlightenRuntimeManagerSetUp, SceneGIFoldersAreBesideTheScene)
{
    // The folder is named after the scene file without its extension and sits in a GI folder next
    // to it; an empty path leaves just that folder's name.
    EXPECT_STREQ(GetSceneGIFolder("Assets/Levels/Cave.scene").c_str(), "Assets/Levels/GI/Cave");
    EXPECT_STREQ(GetSceneGIFolder("").c_str(), "GI");
}

TEST_F(GIScene, ASceneWithoutGIDataRunsWithoutSystems)
{
    LogCapture log;
    Refresh();
    EXPECT_NE(m_Manager->GetUpdateManager(), nullptr);
    EXPECT_EQ(m_Manager->GetSystemsInSolver().size(), 0u);
    EXPECT_EQ(m_Manager->GetProbeOutput().size(), 0u);
    // The first frame may rebuild the solver for this scene's worker count.
    SynchronousFrame();
    // Read after the first frame, so that a solver rebuilt there, with its own pass count, cannot
    // upset the comparison.
    const uint64_t passes = m_Manager->GetUpdateManager()->GetPassCount();
    SynchronousFrame();
    // With nothing to solve one pass runs.
    m_Manager->GetUpdateManager()->Flush();
    EXPECT_EQ(m_Manager->GetUpdateManager()->GetPassCount(), passes + 1);
    EXPECT_EQ(log.Count(), 0u);
}

TEST_F(GIScene, SystemsWriteTheirRadianceIntoTheirAtlasAndProbesTheirCoefficients)
{
    SystemSpec first{1, 0, 0, 0, {}};
    SystemSpec second{2, 0, 4, 2, {}};
    second.files.radiance = 0.5f;
    Describe({first, second}, 1);
    DescribeProbes({3});
    LogCapture log;
    Refresh();
    EXPECT_EQ(log.Count(), 0u);
    EXPECT_EQ(m_Manager->GetSystemsInSolver().size(), 2u);
    EXPECT_EQ(m_Manager->GetProbeSetsInSolver().size(), 1u);
    ASSERT_EQ(m_Manager->GetProbeOutput().size(), 3u);
    EXPECT_EQ(m_Probes->GetRealtimeProbes(), m_Manager->GetProbeOutput()[0].coefficients);
    SynchronousFrame();

    // Three probes of 12 coefficients each make 36 floats, one probe after the other, so want[35]
    // is the last coefficient of probe 2.
    const std::vector<float> want = Coefficients(0, 3);
    for (size_t i = 0; i < want.size(); ++i)
        EXPECT_FLOAT_EQ(m_Manager->GetProbeOutput()[i / 12].coefficients[i % 12], want[i]);
    // RGBM over a range of 5: radiance 1 is (1, 1, 1) * 0.2, and 0.5 half that.
    Texture2D* atlas = AtlasTexture(0, 0);
    ASSERT_NE(atlas, nullptr);
    // The alpha of radiance 1 is 0.2 * 255 = 51. For radiance 0.5 it is 25.5, rounded up to 26,
    // and the colour makes up for the rounding: 0.1 / (26 / 255) = 0.98, which is stored as 250.
    EXPECT_EQ(Texel(atlas, 1, 1), (std::vector<uint8_t>{255, 255, 255, 51}));
    EXPECT_EQ(Texel(atlas, 4, 2), (std::vector<uint8_t>{250, 250, 250, 26}));
    // This texel lies between the two rectangles, so it shows that neither system writes past its
    // own.
    EXPECT_EQ(Texel(atlas, 3, 3), (std::vector<uint8_t>{0, 0, 0, 0}));
    // The directionality of each system is copied at its offset.
    ASSERT_NE(AtlasTexture(0, 2), nullptr);
    // The last texel of the second system's rectangle, which starts at (4, 2).
    EXPECT_EQ(Texel(AtlasTexture(0, 2), 5, 3), (std::vector<uint8_t>{9, 9, 9, 9}));

    const dynamic_array<RealtimeLightmapTextureIDs>& published = m_Settings->GetRealtimeLightmapTextureIDs();
    ASSERT_EQ(published.size(), 1u);
    EXPECT_EQ(published[0].lightmap, atlas->GetTextureID());
    EXPECT_EQ(published[0].normal, AtlasTexture(0, 2)->GetTextureID());

    // Twice the indirect output scale: twice the atlas radiance; the probes
    // are scaled where they are sampled.
    m_Settings->GetGISettings().m_IndirectOutputScale = 2.0f;
    SynchronousFrame();
    // The scale goes into the alpha alone here: 2 / 5 * 255 = 102, with the colour still at full
    // value.
    EXPECT_EQ(Texel(atlas, 1, 1), (std::vector<uint8_t>{255, 255, 255, 102}));
    EXPECT_FLOAT_EQ(m_Manager->GetProbeOutput()[0].coefficients[0], want[0]);
    m_Settings->GetGISettings().m_BounceScale = 0.5f;
    SynchronousFrame();
    EXPECT_FLOAT_EQ(m_Manager->GetProbeOutput()[2].coefficients[11], want[35] * 0.5f);
}

TEST_F(GIScene, OnlyOutputTypesZeroAndOneGetAtlasTargets)
{
    Describe({{1, 0, 2, 2, {}}}, 1);
    Refresh();
    const int uses = UseCount(0);
    for (int type : {2, 3, 4, -1})
    {
        // Starts as a non-null junk pointer that is never followed, so the check below passes only
        // if the call itself writes null.
        AtlasTextureSet* set = reinterpret_cast<AtlasTextureSet*>(1);
        EXPECT_EQ(m_Manager->GetAtlasTextureTarget(Guid(1), set, type), nullptr) << type;
        EXPECT_EQ(set, nullptr);
    }
    // A refused type must not take a hold on the set, or the set could never be let go.
    EXPECT_EQ(UseCount(0), uses);
    AtlasTextureSet* set = nullptr;
    uint8_t* target = m_Manager->GetAtlasTextureTarget(Guid(1), set, 0);
    ASSERT_NE(target, nullptr);
    // The target points at the system's first texel: two rows of 8 texels plus 2 texels, at 4
    // bytes each, is 72 bytes into the image. The row step is that of the whole atlas, 8 * 4 = 32
    // bytes, not that of the system.
    EXPECT_EQ(target, AtlasTexture(0, 0)->GetWritableImageData(0) + (2 * 8 + 2) * 4);
    EXPECT_EQ(m_Manager->GetAtlasRowBytes(Guid(1)), 32);
    // The target just taken holds the set once more.
    EXPECT_EQ(UseCount(0), uses + 1);
    // A caller that takes a target also takes a use, and has to give it back.
    set->useCount.fetch_sub(1);
}

TEST_F(GIScene, ARefreshWithoutChangesMakesNoSolverRequests)
{
    Describe({{1, 0, 0, 0, {}}, {2, 0, 2, 0, {}}}, 1);
    DescribeProbes({2});
    Refresh();
    // Read after the first refresh, which has to load and add everything; the two that follow find
    // the same systems and probe sets and must leave the count alone.
    const uint64_t requests = m_Manager->GetUpdateManager()->GetRequestCount();
    Refresh();
    Refresh();
    EXPECT_EQ(m_Manager->GetUpdateManager()->GetRequestCount(), requests);
}

TEST_F(GIScene, TwoSystemsShareTheirAtlasSetUntilBothAreGone)
{
    Describe({{1, 0, 0, 0, {}}, {2, 0, 4, 4, {}}}, 1);
    Refresh();
    // Two outputs (types 0 and 1) for each system.
    EXPECT_EQ(UseCount(0), 4);
    Texture2D* atlas = AtlasTexture(0, 0);
    ASSERT_NE(atlas, nullptr);
    // The ID is kept because the texture is destroyed later in this test; looking the ID up then
    // gives null, where the old pointer could not be used.
    const int atlasID = atlas->GetInstanceID();

    Describe({{2, 0, 4, 4, {}}}, 1);
    Refresh();
    // Removals go through the solver's update queue, so it is flushed before the uses are counted.
    m_Manager->GetUpdateManager()->Flush();
    EXPECT_EQ(UseCount(0), 2);
    SynchronousFrame();
    EXPECT_EQ(Object::IDToPointer(atlasID), atlas);

    Describe({}, 1);
    Refresh();
    m_Manager->GetUpdateManager()->Flush();
    EXPECT_EQ(UseCount(0), 0);
    // A set with no uses outlives the refresh and the flush. It is the next frame that destroys
    // it, after which the count reads -1 for a set that is not there.
    EXPECT_EQ(Object::IDToPointer(atlasID), atlas);
    SynchronousFrame();
    EXPECT_EQ(UseCount(0), -1);
    EXPECT_EQ(Object::IDToPointer(atlasID), nullptr);
}

TEST_F(GIScene, AMissingFileLeavesThatSystemOutAndTheRestLoads)
{
    Describe({{1, 0, 0, 0, {}}, {2, 0, 2, 0, {}}, {3, 0, 4, 0, {}}}, 1);
    // One file of the third system is enough to leave the whole system out, while its description
    // stays in the mapping.
    std::remove(FilePath(m_Folder.Path(), DataHash(3), "rsc.sse").c_str());
    LogCapture log;
    Refresh();
    const std::string name = GetGIFileName(DataHash(3), "rsc.sse").c_str();
    EXPECT_TRUE(log.Contains("Failed opening GI file: '" + name + "'."));
    EXPECT_TRUE(
        log.Contains("Failed loading system data for hash: 0x" + std::string(Hash128ToString(DataHash(3)).c_str())));
    EXPECT_EQ(m_Manager->GetSystemsInSolver().size(), 2u);
    // Nothing of the third is kept: a later refresh tries it again.
    EXPECT_EQ(m_Manager->GetDataStore().FindSystemData(DataHash(3)), nullptr);
    // The files are written again without a new description, so the refresh has to notice by
    // itself that a described system is not loaded.
    WriteSystem(m_Folder.Path(), DataHash(3), Guid(3));
    Refresh();
    EXPECT_EQ(m_Manager->GetSystemsInSolver().size(), 3u);
}

TEST_F(GIScene, BadFilesAreRefusedAndTheRefreshGoesOn)
{
    Describe({{1, 0, 0, 0, {}}, {2, 0, 2, 0, {}}}, 1);
    // Chart maps of two negative sizes, and a probe set claiming more probes
    // than its file holds.
    WriteFile(m_Folder.Path(), DataHash(2), "ecm", EnlightenData::ChartMap(-70000, -70000, {}));
    DescribeProbes({2});
    WriteFile(m_Folder.Path(), DataHash(100), "pos", {0xff, 0xff, 0xff, 0x0f});
    LogCapture log;
    Refresh();
    // The product of the two sizes is positive, 4900000000, and too large for 32 bits, so the
    // reader has to look at each size and not at the product alone.
    EXPECT_TRUE(log.Contains("Failed reading from: '" + std::string(GetGIFileName(DataHash(2), "ecm").c_str())));
    EXPECT_TRUE(log.Contains("Failed reading from: '" + std::string(GetGIFileName(DataHash(100), "pos").c_str())));
    EXPECT_EQ(m_Manager->GetSystemsInSolver().size(), 1u);
    EXPECT_EQ(m_Manager->GetProbeSetsInSolver().size(), 0u);
    // No values are checked after this frame; it shows that the solver still runs with what was
    // left in.
    SynchronousFrame();
}

TEST_F(GIScene, SolverWritesStayInsideTheAtlasAndTheProbeSet)
{
    // A rectangle past the atlas's edge gets no output; a probe-set file with
    // more probes than the scene gives the set writes only the set's.
    Describe({{1, 0, 7, 0, {}}, {2, 0, 0, 0, {}}}, 1);
    // The first list is what the scene gives each set, the second what the files hold. Set 0 has
    // room for one probe but a file of three, so writing all three would run over the two probes
    // of set 1.
    DescribeProbes({1, 2}, {3, 2});
    LogCapture log;
    Refresh();
    EXPECT_TRUE(log.Contains("Error adding system: Failed to add system to manager."));
    EXPECT_EQ(m_Manager->GetSystemsInSolver().size(), 1u);
    SynchronousFrame();
    const std::vector<float> second = Coefficients(1, 2);
    // Output probe 1 is the first probe of set 1, the place an overlong write from set 0 would hit
    // first.
    EXPECT_FLOAT_EQ(m_Manager->GetProbeOutput()[1].coefficients[0], second[0]);
    EXPECT_FLOAT_EQ(m_Manager->GetProbeOutput()[0].coefficients[0], Coefficients(0, 1)[0]);
}

TEST_F(GIScene, MoreProbesMoveTheOutputAndItsProbeSetsFollow)
{
    DescribeProbes({2});
    Refresh();
    SynchronousFrame();
    // Growing the output from 2 to 32 probes can move its memory, so the set that was already in
    // the solver has to be pointed at the new place too.
    DescribeProbes({2, 30});
    Refresh();
    ASSERT_EQ(m_Manager->GetProbeOutput().size(), 32u);
    EXPECT_EQ(m_Manager->GetProbeSetsInSolver().size(), 2u);
    SynchronousFrame();
    EXPECT_FLOAT_EQ(m_Manager->GetProbeOutput()[0].coefficients[0], Coefficients(0, 1)[0]);
    // Probe 31 of the output is probe 29 of the second set, and its last coefficient is 29 * 12 +
    // 11 = 359.
    EXPECT_FLOAT_EQ(m_Manager->GetProbeOutput()[31].coefficients[11], Coefficients(1, 30)[359]);
}

TEST_F(GIScene, OneAndFourWorkersWriteTheSame)
{
    std::vector<SystemSpec> systems;
    for (uint8_t s = 1; s <= 6; ++s)
    {
        // Four systems to a row, 2 texels apart: system 5 starts the second row at (0, 2). Each
        // has its own radiance, from 0.3 to 1.8, so swapped outputs would show.
        SystemSpec spec{s, 0, (s - 1) % 4 * 2, (s - 1) / 4 * 2, {}};
        spec.files.radiance = 0.3f * float(s);
        systems.push_back(spec);
    }
    Describe(systems, 1);
    DescribeProbes({5, 7, 1});
    std::vector<std::vector<uint8_t>> atlases;
    std::vector<std::vector<float>> probes;
    for (int percent : {25, 100})
    {
        m_Settings->SetRuntimeCPUUsage(percent);
        // The frame notices the new count and rebuilds the solver from the
        // loaded data.
        Refresh();
        SynchronousFrame();
        SynchronousFrame();
        // The counts fit a machine of four processors: a quarter of them is 1, all of them 4.
        EXPECT_EQ(m_Manager->GetWorkerThreadCount(), percent == 25 ? 1 : 4);
        Texture2D* atlas = AtlasTexture(0, 0);
        ASSERT_NE(atlas, nullptr);
        // Copied out, because the next round writes into the same scene's outputs. The comparison
        // after the loop is exact, with no tolerance: how the work is split between the workers
        // must not change a single bit.
        atlases.emplace_back(atlas->GetImageData(0), atlas->GetImageData(0) + 8 * 8 * 4);
        const float* first = m_Manager->GetProbeOutput()[0].coefficients;
        probes.emplace_back(first, first + 13 * 12);
    }
    EXPECT_EQ(atlases[0], atlases[1]);
    EXPECT_EQ(probes[0], probes[1]);
}

// ---- albedo and emission ----

class GIAlbedo : public GIScene
{
protected:
    // One renderer record per system, in system order, for the object.
    void MapRenderers(const std::vector<Object*>& renderers)
    {
        // System i gets renderers[i], and the loop stops at the shorter of the two lists. It
        // writes into the systems, so it has to be called after Describe. The same object may be
        // given more than once, as for a terrain whose chunks are separate systems.
        EnlightenSceneMapping& mapping = m_Settings->GetEnlightenSceneMapping();
        mapping.GetRenderers().clear();
        for (size_t i = 0; i < renderers.size() && i < mapping.GetSystems().size(); ++i)
        {
            EnlightenRendererInformation record;
            record.renderer = PPtr<Object>(renderers[i]->GetInstanceID());
            record.systemId = int(i);
            record.instanceHash = MakeHash(uint8_t(150 + i));
            // Each system's range is a start and a length in the shared record list. The start is
            // taken before the push, so it is the index of the record about to be added.
            mapping.GetSystems()[i].rendererIndex = uint32_t(mapping.GetRenderers().size());
            mapping.GetSystems()[i].rendererSize = 1;
            mapping.GetRenderers().push_back(record);
        }
        // The records were replaced in place, so the index over them is rebuilt last, when the
        // list is complete.
        mapping.RebuildRendererIndex();
    }
    // Counts the entries with this one message, so other log lines do not disturb the result.
    static size_t DeviceErrors(const LogCapture& log)
    {
        size_t errors = 0;
        for (const LogCapture::Entry& entry : log.Entries())
            errors += entry.text.find("Error: Global Illumination requires a graphics device to render albedo.") !=
                      std::string::npos;
        return errors;
    }
    // A probe's 12 floats are three channels of four coefficients with the constant term first:
    // channel 2, k = 1 is float 9.
    float ProbeCoefficient(int probe, int channel, int k) const
    {
        return m_Manager->GetProbeOutput()[size_t(probe)].coefficients[channel * 4 + k];
    }
};

TEST_F(GIAlbedo, WithoutADeviceEachQueuedSystemLogsOnceAndLeavesTheList)
{
    Describe({{1, 0, 0, 0, {}}, {2, 0, 4, 0, {}}}, 1);
    Refresh();
    // The refresh queues the systems it adds, so no explicit material update is needed before the
    // first frame.
    ASSERT_GE(m_Manager->GetPendingMaterialUpdates().size(), 2u);
    LogCapture log;
    SynchronousFrame();
    EXPECT_EQ(DeviceErrors(log), 2u);
    EXPECT_TRUE(m_Manager->GetPendingMaterialUpdates().empty());
    // A system whose albedo could not be drawn has nothing new to hand to the solver, so no upload
    // may be queued for it.
    EXPECT_TRUE(m_Manager->GetPendingAlbedoUploads().empty());
    // Not retried until queued again.
    log.Clear();
    SynchronousFrame();
    EXPECT_EQ(log.Count(), 0u);
    m_Manager->UpdateAllMaterials();
    SynchronousFrame();
    EXPECT_EQ(DeviceErrors(log), 2u);
}

TEST_F(GIAlbedo, SetEmissiveRaisesTheProbesConstantTermsByTheLinearColour)
{
    Describe({{1, 0, 0, 0, {}}}, 1);
    DescribeProbes({2});
    Object* floor = Make<Texture2D>();
    Object* stranger = Make<Texture2D>();
    MapRenderers({floor});
    Refresh();
    SynchronousFrame();
    const std::vector<float> want = Coefficients(0, 2);
    // Probe 1 is compared with want[8], a value of probe 0: the test relies on the probes of one
    // set having the same coefficients.
    ASSERT_FLOAT_EQ(ProbeCoefficient(1, 2, 0), want[8]);

    // Works without drawing, so under the null device too.
    ASSERT_TRUE(m_Manager->SetEmissive(*floor, ColorRGBAf(0.5f, 0.0f, 1.0f, 1.0f)));
    // A new colour needs no drawing, so the system goes straight to the uploads and not to the
    // pending material updates.
    EXPECT_EQ(m_Manager->GetPendingAlbedoUploads().size(), 1u);
    SynchronousFrame();
    // The sRGB curve turns 0.5 into about 0.214. Zero and one map to themselves, so green gains
    // nothing and blue exactly 1.
    const float red = std::pow((0.5f + 0.055f) / 1.055f, 2.4f);
    for (int probe = 0; probe < 2; ++probe)
    {
        EXPECT_NEAR(ProbeCoefficient(probe, 0, 0), want[0] + red, 1e-6f);
        EXPECT_NEAR(ProbeCoefficient(probe, 1, 0), want[4], 1e-6f);
        EXPECT_NEAR(ProbeCoefficient(probe, 2, 0), want[8] + 1.0f, 1e-6f);
        EXPECT_NEAR(ProbeCoefficient(probe, 2, 1), want[9], 1e-6f) << "only the constant terms";
    }
    // The same instance again replaces its colour; the bounce scale scales
    // the emission with the rest.
    ASSERT_TRUE(m_Manager->SetEmissive(*floor, ColorRGBAf(0.0f, 0.0f, 0.0f, 1.0f)));
    m_Settings->GetGISettings().m_BounceScale = 0.5f;
    SynchronousFrame();
    // Black takes the emission away again, which leaves just the file's coefficient times the
    // bounce scale. Had the second colour been added to the first, blue would still carry the
    // earlier 1.
    EXPECT_NEAR(ProbeCoefficient(0, 2, 0), want[8] * 0.5f, 1e-6f);

    // Unmapped renderers and colours that are not numbers change nothing.
    EXPECT_FALSE(m_Manager->SetEmissive(*stranger, ColorRGBAf(1, 1, 1, 1)));
    {
        LogCapture log;
        EXPECT_FALSE(m_Manager->SetEmissive(*floor, ColorRGBAf(std::nanf(""), 0, 0, 1)));
        EXPECT_TRUE(log.Contains("not a finite number"));
    }
    // Both refusals must leave the queue empty. A colour that is not a number would spread through
    // the solver into the probes, hence the finite check at the end.
    EXPECT_TRUE(m_Manager->GetPendingAlbedoUploads().empty());
    SynchronousFrame();
    EXPECT_NEAR(ProbeCoefficient(0, 2, 0), want[8] * 0.5f, 1e-6f);
    EXPECT_TRUE(std::isfinite(ProbeCoefficient(0, 0, 0)));
}

// A recording device of a real renderer whose read-backs serve canned
// images, alpha first as a device gives them, one a call; with none left a
// read-back fails.
class CannedReadBackDevice : public RecordingGfxDevice
{
public:
    CannedReadBackDevice()
        : RecordingGfxDevice(kGfxRendererOpenGLCore,
                             [](GraphicsCaps& c)
                             {
                                 c.hasRenderToTexture = true;
                                 c.maxRenderTextureSize = 256;
                                 c.npotRenderTextures = 1;
                                 for (bool& f : c.supportsRenderTextureFormat)
                                     f = true;
                             })
    {
    }
    // The base class is called first for its recording, and its result is ignored. An image is
    // used up only when its size fits; on a mismatch it stays at the front and the call fails.
    bool ReadbackImage(ImageReference& image, int x, int y, int width, int height, int destX, int destY) override
    {
        RecordingGfxDevice::ReadbackImage(image, x, y, width, height, destX, destY);
        // Width and height packed into one number, so 2 x 2 is recorded as 2002. Failed read-backs
        // are recorded too.
        sizes.push_back(width * 1000 + height);
        if (canned.empty() || canned.front().size() != size_t(width) * size_t(height) * 4 ||
            image.GetRowBytes() != width * 4)
            return false;
        // One copy for the whole image, which is why rows with padding are refused above.
        std::memcpy(image.GetImageData(), canned.front().data(), canned.front().size());
        canned.pop_front();
        return true;
    }
    std::deque<std::vector<uint8_t>> canned;
    std::vector<int> sizes;
};

class GIAlbedoOnADevice : public GIAlbedo
{
protected:
    void SetUp() override
    {
        GIAlbedo::SetUp();
        m_Device = std::make_unique<CannedReadBackDevice>();
        m_Scope = std::make_unique<ScopedMainGfxDevice>(*m_Device);
        // The surface map and the buffer manager are made after the recording device has become
        // the main one, and TearDown takes everything down in the reverse order.
        RenderTexture::CreateSurfaceMap();
        CreateRenderBufferManager();
    }
    void TearDown() override
    {
        ReleaseRenderBufferManager();
        RenderTexture::DestroySurfaceMap();
        // The scope refers to the device, so it has to go before the device does.
        m_Scope.reset();
        m_Device.reset();
        GIAlbedo::TearDown();
    }
    // A read-back of 2 x 2 texels of one colour.
    static std::vector<uint8_t> Uniform(uint8_t a, uint8_t r, uint8_t g, uint8_t b)
    {
        std::vector<uint8_t> texels;
        for (int i = 0; i < 4; ++i)
            texels.insert(texels.end(), {a, r, g, b});
        return texels;
    }
    std::unique_ptr<CannedReadBackDevice> m_Device;
    std::unique_ptr<ScopedMainGfxDevice> m_Scope;
};

TEST_F(GIAlbedoOnADevice, CannedReadBacksBecomeTheAlbedoAndEmissionTheProbesBounce)
{
    // A system of 2 x 2 texels has an albedo of 1 x 1, drawn at 2 x 2 and
    // halved: the meta pass's albedo, then its emission.
    Describe({{1, 0, 0, 0, {}}}, 1);
    DescribeProbes({2});
    // The order matters, as each read-back takes the front image: albedo first with 204 / 255 =
    // 0.8 and 102 / 255 = 0.4, then emission with 51 / 255 = 0.2 in blue.
    m_Device->canned = {Uniform(255, 204, 102, 0), Uniform(255, 0, 0, 51)};
    Refresh();
    LogCapture log;
    SynchronousFrame();
    SynchronousFrame();
    EXPECT_EQ(log.Count(), 0u);
    // Two read-backs over two frames: the second frame must not draw the system again.
    EXPECT_EQ(m_Device->sizes, (std::vector<int>{2002, 2002}));
    EXPECT_TRUE(m_Device->canned.empty());
    // Every coefficient times the albedo (0.8, 0.4, 0), the constant terms
    // plus the emission (0, 0, 0.2).
    const std::vector<float> file = Coefficients(0, 2);
    const float albedo[3] = {0.8f, 0.4f, 0.0f}, emission[3] = {0.0f, 0.0f, 0.2f};
    for (int probe = 0; probe < 2; ++probe)
        for (int c = 0; c < 3; ++c)
            for (int k = 0; k < 4; ++k)
                EXPECT_NEAR(ProbeCoefficient(probe, c, k),
                            file[size_t(c * 4 + k)] * albedo[c] + (k == 0 ? emission[c] : 0.0f), 1e-6f)
                    << probe << " " << c << " " << k;

    // A failed emission read-back: the update is refused and the solver
    // keeps the inputs it had; the next update that reads back takes.
    m_Device->canned = {Uniform(255, 255, 255, 255)};
    m_Manager->UpdateAllMaterials();
    SynchronousFrame();
    EXPECT_TRUE(m_Manager->GetPendingAlbedoUploads().empty());
    // The albedo read-back of this round did succeed and was white. That red is still scaled by
    // 0.8 shows that half an update does not reach the solver.
    EXPECT_NEAR(ProbeCoefficient(0, 0, 0), file[0] * 0.8f, 1e-6f);
    EXPECT_NEAR(ProbeCoefficient(0, 2, 0), 0.2f, 1e-6f);
    // White albedo and no emission bring back the file's own coefficients, blue included, which
    // the first albedo had set to zero.
    m_Device->canned = {Uniform(255, 255, 255, 255), Uniform(0, 0, 0, 0)};
    m_Manager->UpdateAllMaterials();
    SynchronousFrame();
    SynchronousFrame();
    EXPECT_NEAR(ProbeCoefficient(0, 0, 0), file[0], 1e-6f);
    EXPECT_NEAR(ProbeCoefficient(0, 2, 0), file[8], 1e-6f);
}

TEST_F(GIAlbedo, TerrainRectanglesQueueTheChunksTheyTouch)
{
    Describe({{1, 0, 0, 0, {}}, {2, 0, 2, 0, {}}, {3, 0, 0, 2, {}}, {4, 0, 2, 2, {}}}, 1);
    Object* terrain = Make<Texture2D>();
    MapRenderers({terrain, terrain, terrain, terrain});
    EnlightenTerrainChunksInformation chunks;
    // Chunk (x, y) belongs to system firstSystemId + y * 2 + x, so seeds 1 and 2 are the lower row
    // and 3 and 4 the upper one.
    chunks.firstSystemId = 0;
    chunks.numChunksInX = 2;
    chunks.numChunksInY = 2;
    m_Settings->GetEnlightenSceneMapping().GetTerrainChunks().push_back(chunks);
    // A rectangle is x, y, width, height in terrain fractions. The third spans x 0.6 to 0.7, which
    // is column 1, and y 0.1 to 0.6, which is both rows, so it gives seeds 2 and 4. The fourth
    // reaches far outside in x and is cut to the terrain. An empty rectangle queues nothing, yet
    // the call still succeeds.
    const struct
    {
        Vector4f rectangle;
        std::vector<uint8_t> systems;
    } cases[] = {
        {Vector4f(0, 0, 1, 1), {1, 2, 3, 4}},
        {Vector4f(0.5f, 0.5f, 0, 0), {}},
        {Vector4f(0.6f, 0.1f, 0.1f, 0.5f), {2, 4}},
        {Vector4f(-3, 0, 100, 0.25f), {1, 2}},
    };
    for (const auto& c : cases)
    {
        // Empties the pending list, so that each case sees just its own systems.
        m_Manager->Clear();
        EXPECT_TRUE(m_Manager->UpdateMaterialsForTerrain(terrain->GetInstanceID(), c.rectangle));
        std::vector<Hash128> expected;
        for (uint8_t seed : c.systems)
            expected.push_back(Guid(seed));
        // The pending list is expected in hash order and without duplicates, so the expected
        // hashes are sorted and then compared one to one.
        std::sort(expected.begin(), expected.end());
        const dynamic_array<Hash128>& pending = m_Manager->GetPendingMaterialUpdates();
        EXPECT_EQ(std::vector<Hash128>(pending.begin(), pending.end()), expected)
            << c.rectangle.x << " " << c.rectangle.y << " " << c.rectangle.z << " " << c.rectangle.w;
    }
    m_Manager->Clear();
    EXPECT_FALSE(m_Manager->UpdateMaterialsForTerrain(terrain->GetInstanceID(), Vector4f(std::nanf(""), 0, 1, 1)));
    // Not a terrain of the mapping: the renderer's own system, here none.
    EXPECT_FALSE(m_Manager->UpdateMaterialsForTerrain(Make<Texture2D>()->GetInstanceID(), Vector4f(0, 0, 1, 1)));
    EXPECT_TRUE(m_Manager->GetPendingMaterialUpdates().empty());
}
} // namespace EnlightenRuntimeManagerTests
