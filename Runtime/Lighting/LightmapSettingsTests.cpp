/*
 * Checks how LightmapSettings is stored and upgraded, how additively loaded scenes are merged into
 * the current settings and taken out again, what the shaders are told, and how light probe queries
 * reach the probes asset. The fixture installs map-backed lookups, so the scene load and unload
 * functions renumber plain objects that play the part of renderers. Merge tests first put one
 * settings object into the manager slot, because loads append to that object, then compare its
 * ranges, the renderers' indices and the log. The map, log, services and GI module are global, so
 * SetUp and TearDown reset them between tests.
 */
#include "Runtime/Lighting/LightmapSettings.h"

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Lighting/GlobalShaderState.h"
#include "Runtime/Lighting/IEnlighten.h"
#include "Runtime/Lighting/LightProbeLattice.h"
#include "Runtime/Lighting/LightProbes.h"
#include "Runtime/Lighting/LightingServices.h"
#include "Runtime/Objects/AwakeFromLoadQueue.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/ObjectBytesForTests.h"
#include "Runtime/Objects/ObjectTransfer.h"
#include "Runtime/Objects/ProducedObjectsForTests.h"
#include "Runtime/Shaders/ActiveColorSpaceForTests.h"
#include "Runtime/Shaders/GfxDeviceForShaderTests.h"
#include "Runtime/Shaders/ShaderPassContext.h"

#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <map>
#include <string>

namespace
{
// Renderer stand-ins: any object, its packed indices kept by the test.
std::map<Object*, uint32_t> gRenderers;

// Hands out a pointer into the map, so a write through it changes the stored indices in place. An
// object without an entry gives null, which is the case for the settings object that
// LoadAdditively queues beside its renderers.
uint32_t* RendererIndices(Object& object)
{
    auto it = gRenderers.find(&object);
    return it != gRenderers.end() ? &it->second : nullptr;
}

// Reaches renderers of scenes loaded earlier, which an unload has to renumber although it gets no
// queue. Entries left in the map by an earlier scenario would be visited too.
void ForEachRenderer(RendererLightmapIndicesVisitor* visit, void* user)
{
    for (auto& entry : gRenderers)
        visit(entry.second, user);
}

std::vector<std::string> gLog;
bool RecordLog(LogType, const char* format, va_list args)
{
    // A message longer than 511 characters is cut here, with the last byte kept for the
    // terminator.
    char text[512];
    std::vsnprintf(text, sizeof(text), format, args);
    gLog.push_back(text);
    return true;
}

// Keeps the order of scene loads and updates as strings such as "load:5", so a test can compare
// the whole sequence. The material calls leave no trace and report that nothing was done.
struct RecordingEnlighten : IEnlighten
{
    bool SetEmissive(Object&, const ColorRGBAf&) override { return false; }
    bool UpdateMaterialsForRenderer(int) override { return false; }
    void UpdateScene(const QueltStr& folder) override { calls.push_back("update:" + std::string(folder.c_str())); }
    void LoadSceneGI(int scene) override { calls.push_back("load:" + std::to_string(scene)); }
    void UpdateAllMaterials() override {}
    std::vector<std::string> calls;
};

const int kAdditive = 1;
const int kSingle = 0;

class LightmapSettingsTest : public ProducedObjectsTestBase
{
protected:
    void SetUp() override
    {
        ProducedObjectsTestBase::SetUp();
        // Just the two index lookups are set; the other services keep their defaults.
        LightingServices services;
        services.rendererLightmapIndices = &RendererIndices;
        services.forEachRendererLightmapIndices = &ForEachRenderer;
        SetLightingServices(services);
        gRenderers.clear();
        gLog.clear();
        AddConsoleLogHandler(&RecordLog);
    }
    // Unhooks the globals before the base class tears down. The GI module in particular is a local
    // of the test that installed it, so the global pointer must not outlive that test.
    void TearDown() override
    {
        RemoveConsoleLogHandler(&RecordLog);
        SetManagerInContext(ManagerContext::kLightmapSettings, nullptr);
        SetLightingServices(LightingServices());
        SetIEnlighten(nullptr);
        gRenderers.clear();
        ProducedObjectsTestBase::TearDown();
    }
    // The lightmaps are default entries without textures. The merge tests depend on their number,
    // not their content.
    LightmapSettings* MakeSettings(int lightmaps)
    {
        LightmapSettings* s = Make<LightmapSettings>();
        s->Reset();
        LightmapSettings::LightmapDataArray data(kMemTempAlloc);
        data.resize_initialized(size_t(lightmaps));
        s->SetLightmaps(data);
        return s;
    }
    // A scene's queue: its settings and one renderer per static index.
    struct Scene
    {
        LightmapSettings* settings;
        std::vector<Object*> renderers;
    };
    // Static indices are given relative to the scene's own lightmaps, as they are before a load
    // shifts them. A realtime index of 0xFFFF means the renderer has no realtime lightmap.
    Scene MakeScene(int lightmaps, const std::vector<uint16_t>& staticIndices, uint16_t realtimeIndex = 0xFFFF)
    {
        Scene scene{MakeSettings(lightmaps), {}};
        for (uint16_t index : staticIndices)
        {
            // The object's address is just a key into gRenderers, so any producible class will do
            // as a renderer.
            Object* renderer = Make<LightmapSettings>();
            LightmapIndices indices;
            indices.index[kStaticLightmap] = index;
            indices.index[kDynamicLightmap] = realtimeIndex;
            gRenderers[renderer] = indices.Pack();
            scene.renderers.push_back(renderer);
        }
        return scene;
    }
    // Queues the settings together with the renderers, since the merge needs both: the lightmaps
    // to append and the indices to shift by the place where they land.
    void LoadAdditively(int handle, Scene& scene)
    {
        AwakeFromLoadQueue queue(kMemTempAlloc);
        queue.Add(*scene.settings);
        for (Object* renderer : scene.renderers)
            queue.Add(*renderer);
        OnSceneLoadedLightmaps(handle, queue, kAdditive);
    }
    // Takes a renderer made by MakeScene; the map's subscript would quietly add an entry for an
    // unknown object.
    static uint16_t StaticIndex(Object* renderer)
    {
        return LightmapIndices::Unpack(gRenderers[renderer]).index[kStaticLightmap];
    }
    // Flattens the ranges to handle, first, count, so {1, 0, 4, 2, 4, 3} reads as scene 1 owning
    // lightmaps 0 to 3 and scene 2 owning 4 to 6.
    static std::vector<uint32_t> Ranges(const LightmapSettings& s)
    {
        std::vector<uint32_t> out;
        for (const SceneRange& r : s.GetLightmapSceneRanges())
            out.insert(out.end(), {uint32_t(r.sceneHandle), r.first, r.count});
        return out;
    }
    // Declared ahead of m_MainDevice, which takes a reference to it: members are built in this
    // order and destroyed in reverse, so the device outlives its registration.
    ShaderTestGfxDevice m_Device;
    ScopedMainGfxDevice m_MainDevice{m_Device};
};
} // namespace

// Writes one filled object and reads it back in three ways: in little endian, in big endian, and
// field by field through the type tree.
TEST_F(LightmapSettingsTest, StoredFormThroughEveryReader)
{
    LightmapSettings* s = MakeSettings(2);
    s->SetLightmapsMode(2);
    s->GetGISettings().m_AlbedoBoost = 2.5f;
    s->GetGISettings().m_EnableRealtimeLightmaps = false;
    EnlightenSceneMapping& mapping = s->GetEnlightenSceneMapping();
    EnlightenSystemInformation system;
    system.rendererSize = 1;
    system.inputSystemHash = Hash128(7, 8);
    mapping.GetSystems().push_back(system);
    EnlightenRendererInformation renderer;
    renderer.renderer.SetInstanceID(77);
    // Index into the systems array, pointing at the system pushed above. That link is what lets
    // renderer 77 resolve to the hash (7, 8) after reading.
    renderer.systemId = 0;
    mapping.GetRenderers().push_back(renderer);
    mapping.GetProbesets().push_back(Hash128(1, 2));

    TypeTree tree;
    BuildObjectTypeTree(*s, tree, 0);
    // The version, names, types and order below are the stored format. Changing one of them
    // affects data already written, so it needs an upgrade path like the one tested for older
    // versions.
    EXPECT_EQ(tree.Root().GetNode().m_Version, 6);
    std::vector<std::string> names;
    // Walks the root's direct children; fields nested inside the mapping or the GI settings are
    // not listed.
    for (TypeTreeIterator it = tree.Root().FirstChild(); !it.IsNull(); it = it.Next())
        names.push_back(std::string(it.Name()) + ":" + it.Type());
    const std::vector<std::string> expected = {"m_EnlightenSceneMapping:EnlightenSceneMapping",
                                               "m_LightProbes:PPtr<LightProbes>",
                                               "m_Lightmaps:vector",
                                               "m_LightmapsMode:int",
                                               "m_GISettings:GISettings",
                                               "m_RuntimeCPUUsage:int"};
    EXPECT_EQ(names, expected);

    const std::vector<uint8_t> little = WriteObjectBytes<false>(*s), big = WriteObjectBytes<true>(*s);
    // If both came out equal, the big endian pass below would prove nothing about byte swapping.
    EXPECT_NE(little, big);
    for (int kind = 0; kind < 3; ++kind)
    {
        SCOPED_TRACE(kind);
        LightmapSettings* copy = Make<LightmapSettings>();
        if (kind == 0)
            ReadObjectBytes<false>(little, *copy);
        else if (kind == 1)
            ReadObjectBytes<true>(big, *copy);
        else
            EXPECT_FALSE(ReadObjectBytesTolerantly(tree, little, *copy).corrupted);
        EXPECT_EQ(copy->GetLightmaps().size(), 2u);
        EXPECT_EQ(copy->GetLightmapsMode(), 2);
        EXPECT_EQ(copy->GetGISettings().m_AlbedoBoost, 2.5f);
        EXPECT_FALSE(copy->GetGISettings().m_EnableRealtimeLightmaps);
        // Reading rebuilds the renderer index.
        EXPECT_EQ(copy->GetEnlightenSceneMapping().GetSystemHashOfRenderer(77), Hash128(7, 8));
        // Writing the copy again and comparing all bytes covers the stored fields that have no
        // check of their own above.
        EXPECT_EQ(WriteObjectBytes<false>(*copy), little);
    }
}

namespace
{
// Stored form of the GI settings at version 1, when the environment choice was a bool. It borrows
// the type name GISettings so that the tolerant reader matches it with the current struct.
struct StoredGISettingsV1
{
    bool dynamicEnvironment = false;
    static const char* GetTypeString() { return "GISettings"; }
    template <class T> void Transfer(T& transfer)
    {
        transfer.SetVersion(1);
        transfer.Transfer(dynamicEnvironment, "m_DynamicEnv");
    }
};
// Writes just the mode and the old GI settings, under a version the test picks. Fields left out,
// such as the lightmaps, are then absent from the type tree.
struct StoredLightmapSettings
{
    int version = 3;
    int32_t mode = 0;
    StoredGISettingsV1 gi;
    static const char* GetTypeString() { return "LightmapSettings"; }
    template <class T> void Transfer(T& transfer)
    {
        transfer.SetVersion(version);
        transfer.Transfer(mode, "m_LightmapsMode");
        transfer.Transfer(gi, "m_GISettings");
    }
};
} // namespace

// Reads small hand-made files of older versions into a current object and checks what the upgrade
// made of them.
TEST_F(LightmapSettingsTest, OlderVersionsUpgradeTheModeAndGISettings)
{
    // The stored mode is 0 in each case. Version 4 keeps it, while versions 3 and 1 turn it into
    // 1. A dynamic environment of true becomes environment mode 0 and false becomes 1. Realtime
    // lightmaps end up off for version 1 and on for the other two.
    const struct
    {
        int version;
        bool dynamicEnvironment;
        int mode;
        unsigned environmentMode;
        bool realtime;
    } cases[] = {
        {4, true, 0, 0, true},
        {3, false, 1, 1, true},
        {1, true, 1, 0, false},
    };
    for (const auto& c : cases)
    {
        StoredLightmapSettings stored;
        stored.version = c.version;
        stored.gi.dynamicEnvironment = c.dynamicEnvironment;
        TypeTree tree;
        std::vector<uint8_t> bytes;
        BuildStoredForm(stored, tree, bytes);
        LightmapSettings* s = MakeSettings(0);
        // Starts from a mode that no case expects, so a reader that skipped the field would leave
        // 2 behind and fail.
        s->SetLightmapsMode(2);
        ReadObjectBytesTolerantly(tree, bytes, *s);
        EXPECT_EQ(s->GetLightmapsMode(), c.mode) << c.version;
        EXPECT_EQ(s->GetGISettings().m_EnvironmentLightingMode, c.environmentMode) << c.version;
        EXPECT_EQ(s->GetGISettings().m_EnableRealtimeLightmaps, c.realtime) << c.version;
        EXPECT_TRUE(s->GetGISettings().m_EnableBakedLightmaps) << c.version;
    }
}

// Loads two scenes on top of a base scene and unloads them in both orders. Lightmaps form one
// array in load order, so removing a range in the middle moves the later ones down.
TEST_F(LightmapSettingsTest, AdditiveLoadsAndUnloadsRenumberTheRemainingRenderers)
{
    for (bool unloadFirstAddedFirst : {true, false})
    {
        SCOPED_TRACE(unloadFirstAddedFirst);
        // The second pass starts with no renderers from the first, which would otherwise be
        // renumbered along with the new ones.
        gRenderers.clear();
        Scene base = MakeScene(4, {0, 3, 0xFFFE});
        SetManagerInContext(ManagerContext::kLightmapSettings, base.settings);
        AwakeFromLoadQueue baseQueue(kMemTempAlloc);
        // A single load records the base scene's lightmaps as the first range, {1, 0, 4}. The
        // queue may stay empty because indices that start at 0 need no shift.
        OnSceneLoadedLightmaps(1, baseQueue, kSingle);
        Scene a = MakeScene(3, {0, 2});
        Scene b = MakeScene(2, {1, 0xFFFF});
        LoadAdditively(2, a);
        LoadAdditively(3, b);
        // Scene 2 lands behind the 4 base lightmaps and scene 3 behind those 7. Index 2 of scene 2
        // thus becomes 4 + 2 = 6, and index 1 of scene 3 becomes 7 + 1 = 8. The marker 0xFFFF is
        // not shifted.
        EXPECT_EQ(Ranges(*base.settings), (std::vector<uint32_t>{1, 0, 4, 2, 4, 3, 3, 7, 2}));
        EXPECT_EQ(StaticIndex(a.renderers[1]), 6);
        EXPECT_EQ(StaticIndex(b.renderers[0]), 8);
        EXPECT_EQ(StaticIndex(b.renderers[1]), 0xFFFF);
        EXPECT_EQ(base.settings->GetLightmapTextureIDs().size(), 9u);

        if (unloadFirstAddedFirst)
        {
            OnSceneUnloadedLightmaps(2);
            EXPECT_EQ(Ranges(*base.settings), (std::vector<uint32_t>{1, 0, 4, 3, 4, 2}));
            // Scene 2 took 3 lightmaps with it, so scene 3 now starts at 4 instead of 7 and its
            // index 8 drops to 5. The base renderer's 3 lies below the gap and stays, as does the
            // marker 0xFFFE.
            EXPECT_EQ(StaticIndex(b.renderers[0]), 5);
            EXPECT_EQ(StaticIndex(base.renderers[1]), 3);
            EXPECT_EQ(StaticIndex(base.renderers[2]), 0xFFFE);
            OnSceneUnloadedLightmaps(3);
        }
        else
        {
            // The last range goes without renumbering anything.
            OnSceneUnloadedLightmaps(3);
            EXPECT_EQ(Ranges(*base.settings), (std::vector<uint32_t>{1, 0, 4, 2, 4, 3}));
            EXPECT_EQ(StaticIndex(a.renderers[1]), 6);
            OnSceneUnloadedLightmaps(2);
        }
        // Both orders must end with the base scene exactly as it was before the additive loads.
        EXPECT_EQ(Ranges(*base.settings), (std::vector<uint32_t>{1, 0, 4}));
        EXPECT_EQ(base.settings->GetLightmaps().size(), 4u);
        EXPECT_EQ(StaticIndex(base.renderers[1]), 3);
    }
}

// Indices are 16 bits wide and the top values are markers, so the number of lightmaps is capped at
// 65533, with 65532 as the highest usable index.
TEST_F(LightmapSettingsTest, TheLightmapLimitIsCheckedBeforeRenderersMove)
{
    Scene base = MakeScene(65530, {});
    SetManagerInContext(ManagerContext::kLightmapSettings, base.settings);
    // 65530 + 3 reaches the limit exactly and is still accepted; local index 2 becomes 65530 + 2 =
    // 65532.
    Scene fits = MakeScene(3, {2});
    LoadAdditively(2, fits);
    EXPECT_EQ(base.settings->GetLightmaps().size(), 65533u);
    EXPECT_EQ(StaticIndex(fits.renderers[0]), 65532);
    EXPECT_TRUE(gLog.empty());

    // Fresh settings are needed because the first ones are full. One lightmap more than before
    // gives 65530 + 4 = 65534, which is over the limit.
    LightmapSettings* other = MakeSettings(65530);
    SetManagerInContext(ManagerContext::kLightmapSettings, other);
    Scene refused = MakeScene(4, {0, 3, 0xFFFE});
    LoadAdditively(3, refused);
    EXPECT_EQ(other->GetLightmaps().size(), 65530u);
    EXPECT_TRUE(other->GetLightmapSceneRanges().empty());
    ASSERT_EQ(gLog.size(), 1u);
    // Finding the text at position 0 with rfind means "starts with", so anything the log appends
    // after the message is ignored.
    EXPECT_EQ(gLog[0].rfind("Can't append 4 lightmaps, since that would exceed the 65533 lightmaps limit. \n", 0), 0u);
    // Refused, the scene's renderers point at no lightmap.
    EXPECT_EQ(StaticIndex(refused.renderers[0]), 0xFFFF);
    EXPECT_EQ(StaticIndex(refused.renderers[1]), 0xFFFF);
    // Indices 0 and 3 were reset to 0xFFFF because, left alone, they would pick lightmaps of
    // another scene. The marker 0xFFFE names no lightmap and is kept.
    EXPECT_EQ(StaticIndex(refused.renderers[2]), 0xFFFE);
}

// Covers what a merge does besides appending lightmaps: which mode wins, whose probes are used,
// and when the GI module is called.
TEST_F(LightmapSettingsTest, AMergeKeepsTheCurrentModeAndTakesTheLoadedProbes)
{
    Scene base = MakeScene(1, {});
    base.settings->SetLightmapsMode(1);
    SetManagerInContext(ManagerContext::kLightmapSettings, base.settings);
    RecordingEnlighten gi;
    SetIEnlighten(&gi);
    Scene loaded = MakeScene(1, {});
    loaded.settings->SetLightmapsMode(2);
    Object* probes = Make<LightProbes>();
    loaded.settings->SetLightProbes(probes);
    LoadAdditively(5, loaded);
    // The base's mode 1 wins over the loaded 2, and the conflict is logged once.
    EXPECT_EQ(base.settings->GetLightmapsMode(), 1);
    ASSERT_EQ(gLog.size(), 1u);
    EXPECT_EQ(gLog[0].rfind("The loaded level has a different lightmaps mode than the current one. Current: 1. "
                            "Loaded: 2. Will use: 1.\n",
                            0),
              0u);
    EXPECT_EQ(base.settings->GetLightProbesInstanceID(), probes->GetInstanceID());

    // A scene without lightmaps or systems only hands over its probes.
    Scene empty = MakeScene(0, {});
    empty.settings->SetLightmapsMode(0);
    LoadAdditively(6, empty);
    // Mode 0 differs from the current 1 as well, but with no lightmaps to merge there is no second
    // message. The scene has no probes of its own, and the ones from scene 5 stay in use.
    EXPECT_EQ(gLog.size(), 1u);
    EXPECT_EQ(base.settings->GetLightProbesInstanceID(), probes->GetInstanceID());
    // The GI module is told about each additive load, even one that brings nothing.
    EXPECT_EQ(gi.calls, (std::vector<std::string>{"load:5", "load:6"}));

    // Unloading a scene with GI systems refreshes the GI module.
    EnlightenSystemInformation system;
    system.rendererSize = 0;
    Scene withGI = MakeScene(0, {});
    withGI.settings->GetEnlightenSceneMapping().GetSystems().push_back(system);
    withGI.settings->GetEnlightenSceneMapping().GetSystemAtlases().push_back(EnlightenSystemAtlasInformation());
    LoadAdditively(7, withGI);
    // Scenes 5 and 6 brought no systems and so took no range in the mapping, which leaves position
    // 0 for scene 7.
    EXPECT_EQ(base.settings->GetEnlightenSceneMapping().FindSceneRange(7), 0);
    OnSceneUnloadedLightmaps(7);
    EXPECT_EQ(gi.calls.back(), "update:");
    EXPECT_FALSE(base.settings->GetEnlightenSceneMapping().HasSystems());
}

// Replacing the lightmaps directly drops the scene ranges, because the old offsets no longer
// describe the new array.
TEST_F(LightmapSettingsTest, LightmapsSetByScriptBelongToNoScene)
{
    Scene base = MakeScene(2, {});
    SetManagerInContext(ManagerContext::kLightmapSettings, base.settings);
    AwakeFromLoadQueue queue(kMemTempAlloc);
    OnSceneLoadedLightmaps(1, queue, kSingle);
    EXPECT_EQ(Ranges(*base.settings), (std::vector<uint32_t>{1, 0, 2}));
    LightmapSettings::LightmapDataArray three(kMemTempAlloc);
    three.resize_initialized(3);
    base.settings->SetLightmaps(three);
    EXPECT_TRUE(base.settings->GetLightmapSceneRanges().empty());
    // Scene 1 has no range any more, so its unload must leave the three lightmaps alone.
    OnSceneUnloadedLightmaps(1);
    EXPECT_EQ(base.settings->GetLightmaps().size(), 3u);
}

// Runs SetupLightmapShaderState over combinations of mode and indices, and checks seven keywords
// and three realtime texture slots after each.
TEST_F(LightmapSettingsTest, ShaderStateKeywordsAndTextures)
{
    LightmapSettings* s = MakeSettings(2);
    // The hundreds tell the kind of texture and the last digit the index, so 203 is the
    // directionality texture of realtime lightmap 3.
    RealtimeLightmapTextureIDs triples[4];
    for (int i = 0; i < 4; ++i)
        triples[i] = {TextureID(100 + i), TextureID(200 + i), TextureID(300 + i)};
    s->SetRealtimeLightmapTextureIDs(triples, 4);
    ShaderPassContext context(kMemTempAlloc);
    BuiltinShaderParamValues& values = m_Device.GetBuiltinParamValues();
    // Looks up what was last assigned to a built-in texture slot on the test device.
    auto tex = [&](const char* name)
    {
        int index = -1;
        EXPECT_TRUE(IsBuiltinTexParam(name, index));
        return values.textures[index].textureID;
    };
    // Settings hold 2 static and 4 realtime lightmaps. Static 0xFFFE counts as none. Realtime 9 is
    // past the end, so its keyword is on with empty textures. Mode 7 is neither 1 nor 2 and gives
    // DIRLIGHTMAP_OFF, yet as it isn't 0 the directionality texture 200 is still bound, while the
    // normal texture is left to mode 2.
    const struct
    {
        int mode;
        uint16_t staticIndex, realtimeIndex;
        const char* on[3];
        TextureID dynamic, directionality, normal;
    } cases[] = {
        {2, 0xFFFE, 0xFFFF, {"DIRLIGHTMAP_OFF", "LIGHTMAP_OFF", "DYNAMICLIGHTMAP_OFF"}, 0, 0, 0},
        {2, 0xFFFF, 3, {"DIRLIGHTMAP_SEPARATE", "LIGHTMAP_OFF", "DYNAMICLIGHTMAP_ON"}, 103, 203, 303},
        {1, 0xFFFF, 9, {"DIRLIGHTMAP_COMBINED", "LIGHTMAP_OFF", "DYNAMICLIGHTMAP_ON"}, 0, 0, 0},
        {0, 1, 0xFFFF, {"DIRLIGHTMAP_OFF", "LIGHTMAP_ON", "DYNAMICLIGHTMAP_OFF"}, 0, 0, 0},
        {7, 5, 0, {"DIRLIGHTMAP_OFF", "LIGHTMAP_ON", "DYNAMICLIGHTMAP_ON"}, 100, 200, 0},
    };
    const char* const all[] = {"DIRLIGHTMAP_OFF", "DIRLIGHTMAP_COMBINED", "DIRLIGHTMAP_SEPARATE", "LIGHTMAP_OFF",
                               "LIGHTMAP_ON",     "DYNAMICLIGHTMAP_OFF",  "DYNAMICLIGHTMAP_ON"};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.mode << " " << c.staticIndex << " " << c.realtimeIndex);
        // Mode 1 does not write the normal slot, so without this reset the third case would still
        // see 303 from the second.
        values.Reset();
        // With all keywords on at the start, the call has to switch the unwanted ones off itself
        // instead of finding them off by luck.
        for (const char* keyword : all)
            SetKeywordByName(context, keyword, true);
        s->SetLightmapsMode(c.mode);
        LightmapIndices indices;
        indices.index[kStaticLightmap] = c.staticIndex;
        indices.index[kDynamicLightmap] = c.realtimeIndex;
        s->SetupLightmapShaderState(indices, context);
        for (const char* keyword : all)
        {
            bool expectedOn = false;
            for (const char* on : c.on)
                expectedOn = expectedOn || std::string(on) == keyword;
            EXPECT_EQ(IsKeywordEnabledByName(context, keyword), expectedOn) << keyword;
        }
        EXPECT_EQ(tex("quelt_DynamicLightmap"), c.dynamic);
        EXPECT_EQ(tex("quelt_DynamicDirectionality"), c.directionality);
        EXPECT_EQ(tex("quelt_DynamicNormal"), c.normal);
    }
    // A static index past the lightmaps assigns nothing but still turns the lightmap on.
    values.Reset();
    s->SetStaticLightmapTextures(40, context);
    EXPECT_TRUE(IsKeywordEnabledByName(context, "LIGHTMAP_ON"));
    EXPECT_EQ(tex("quelt_Lightmap"), kNoTextureID);
    EXPECT_EQ(tex("quelt_LightmapInd"), kNoTextureID);
}

// The second component of the decode values is 1 in linear space and 1/2.2 in gamma space.
TEST_F(LightmapSettingsTest, DecodeValuesFollowTheColourSpace)
{
    LightmapSettings* s = MakeSettings(0);
    {
        // Ends with the inner block, so the two colour space overrides don't overlap.
        ScopedActiveColorSpace linear(kLinearColorSpace);
        EXPECT_EQ(s->GetDynamicLightmapDecodeValues().y, 1.0f);
    }
    ScopedActiveColorSpace gamma(kGammaColorSpace);
    const Vector4f dynamic = s->GetDynamicLightmapDecodeValues();
    EXPECT_EQ(dynamic.x, 5.0f);
    EXPECT_FLOAT_EQ(dynamic.y, 1.0f / 2.2f);
    ShaderPassContext context(kMemTempAlloc);
    s->SetupLightmapDecodeValues(context);
    // Looks the value up by name and type, as proof that it reached the pass's property sheet.
    const int index = context.properties.FindPropertyIndex(ShaderLang::FastPropertyName("quelt_DynamicLightmap_HDR"),
                                                           kShaderPropVector);
    ASSERT_GE(index, 0);
    EXPECT_FLOAT_EQ(context.properties.GetVectorByIndex(index).y, 1.0f / 2.2f);
}

// Queries the probes through the settings in three states: none set, an object of the wrong class,
// and a real asset with realtime values added.
TEST_F(LightmapSettingsTest, LightProbeQueriesGoThroughTheScenesProbes)
{
    LightmapSettings* settings = Make<LightmapSettings>();
    // Nine coefficients for each of three colour channels, red first, so green starts at sh[9].
    float sh[27];
    int cell = 4;
    // No probes: zeros, and the cell untouched.
    settings->GetInterpolatedLightProbe(Vector3f(0.5f, 0.5f, 0.5f), cell, sh);
    EXPECT_EQ(sh[0], 0.0f);
    settings->GetLightProbeByIndex(0, sh);
    EXPECT_EQ(sh[0], 0.0f);
    // A reference to something that is no light probes asset counts as none.
    settings->SetLightProbes(settings);
    EXPECT_EQ(settings->GetLightProbes(), nullptr);

    LightProbes* probes = Make<LightProbes>();
    const LightProbeData data = LightProbeLattice::Make(2);
    const std::vector<SphericalHarmonicsL2> baked = LightProbeLattice::Probes(data.m_Positions.size());
    probes->SetData(data, baked.data(), baked.size());
    settings->SetLightProbes(probes);
    ASSERT_EQ(settings->GetLightProbes(), probes);
    // Realtime probe 0 adds 1 to red c0, scaled by the indirect output scale.
    std::vector<float> realtime(8 * 12, 0.0f);
    realtime[0] = 1.0f;
    probes->SetRealtimeProbes(realtime.data(), 8);
    settings->GetGISettings().m_IndirectOutputScale = 3.0f;
    settings->GetLightProbeByIndex(0, sh);
    // Probe 0 has a baked red c0 of 1; the realtime 1 times the output scale 3 is added, giving 4.
    EXPECT_FLOAT_EQ(sh[0], 1.0f + 3.0f);
    EXPECT_FLOAT_EQ(sh[9], 1.0f) << "green has no realtime part";
    // Starts the search without a known cell; the query writes the cell it found back into the
    // variable.
    cell = -1;
    settings->GetInterpolatedLightProbe(Vector3f(0, 0, 0), cell, sh);
    EXPECT_GE(cell, 0);
    EXPECT_NEAR(sh[0], 4.0f, 1e-4f) << "at probe 0";
    // Detaches the realtime values before the local vector that holds them goes away.
    probes->SetRealtimeProbes(nullptr, 0);
}
