/*
 * Builds small games from JSON descriptions and checks the lighting data that comes back: scene
 * settings, realtime GI, baked occlusion and a light's shadows. A test of a good description
 * builds the game under m_Folder, loads Data/level0 through the persistent manager and fetches the
 * objects from memory. The GI tests go on to the scene's own folder under Data/Assets/Scenes/GI,
 * whose files are found by the hashes in the loaded objects. Tests of broken descriptions stop at
 * the build and look for the JSON path of the fault in the error. The manager slots are shared by
 * all tests, so the fixture empties them after each.
 */
#include "Compat/Enlighten/EnlightenKit.h"
#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/GI/Enlighten/EnlightenRuntimeManager.h"
#include "Runtime/GI/Enlighten/GIFiles.h"
#include "Runtime/Lighting/LightProbes.h"
#include "Runtime/Lighting/IEnlighten.h"
#include "Runtime/Lighting/Light.h"
#include "Runtime/Lighting/SharedLightData.h"
#include "Runtime/Lighting/LightProbeGroup.h"
#include "Runtime/Lighting/LightmapSettings.h"
#include "Runtime/Lighting/RenderSettings.h"
#include "Runtime/Lighting/SceneSettings.h"
#include "Runtime/Lighting/Skybox.h"
#include "Runtime/Objects/AwakeFromLoadQueue.h"
#include "Runtime/Rendering/IUmbra.h"
#include "Runtime/Meshes/MeshRenderer.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Runtime/Terrain/Terrain.h"
#include "Tools/GameBuilder/DescribedGameForTests.h"
#include "Tools/GameBuilder/GameDataTestFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>

namespace
{
class LightingGameDataTest : public GameDataTest
{
protected:
    // Runs also when a failed ASSERT has left the test body early, so a slot can't keep pointing
    // at a loaded object from a finished test. The slots are emptied before the base fixture's own
    // teardown.
    void TearDown() override
    {
        SetManagerInContext(ManagerContext::kRenderSettings, nullptr);
        SetManagerInContext(ManagerContext::kLightmapSettings, nullptr);
        SetManagerInContext(ManagerContext::kSceneSettings, nullptr);
        GameDataTest::TearDown();
    }
    // Returns null when no object of the class is in memory, so callers assert on the result
    // before using it. Taking the last one matters where the engine already holds an object of the
    // same class, such as default settings. The cast relies on the search being by T's own class
    // ID. It suits tests that expect one loaded object; those with several renderers or terrains
    // search for themselves and match by name.
    template <class T> T* FindLoaded()
    {
        dynamic_array<Object*> found(kMemTempAlloc);
        Object::FindObjectsOfType(T::GetClassIDStatic(), found, true);
        // Sorted by instance ID: the file's object is the one loaded last.
        return found.empty() ? nullptr : static_cast<T*>(found.back());
    }
    // Returns false when the description is refused; error then holds a message with the JSON path
    // of the fault, such as $.scenes[0].settings.fog.
    bool Build(const std::string& description, std::string& error)
    {
        return BuildDescribedGame(m_Folder, description, error);
    }
};
} // namespace

// Covers two things: fields given in the description survive the round trip while the others get
// defaults, and a scene with no GI data can be made current, used for drawing and unloaded again.
TEST_F(LightingGameDataTest, ASceneWithoutGIDataLoadsAndDrawsBesideTheGIModule)
{
    std::string error;
    ASSERT_TRUE(Build(R"({"scenes": [{"name": "Lit",
        "objects": [{"name": "Eye", "components": [{"class": "Skybox"}, {"class": "LightProbeGroup"}]}],
        "settings": {"render": {"m_Fog": true, "m_FogMode": 2, "m_FogDensity": 0.05, "m_AmbientMode": 3},
                     "lightmap": {"m_LightmapsMode": 2}, "occlusion": {}}}]})",
                      error))
        << error;
    ASSERT_EQ(GetPlayerPersistentManager().LoadFileCompletely(QueltStr((m_Folder / "Data/level0").c_str())), 0);
    RenderSettings* render = FindLoaded<RenderSettings>();
    LightmapSettings* lightmaps = FindLoaded<LightmapSettings>();
    SceneSettings* occlusion = FindLoaded<SceneSettings>();
    ASSERT_NE(render, nullptr);
    ASSERT_NE(lightmaps, nullptr);
    ASSERT_NE(occlusion, nullptr);
    EXPECT_NE(FindLoaded<Skybox>(), nullptr);
    EXPECT_NE(FindLoaded<LightProbeGroup>(), nullptr);
    EXPECT_TRUE(render->GetUseFog());
    EXPECT_EQ(render->GetFogMode(), 2);
    EXPECT_FLOAT_EQ(render->GetFogDensity(), 0.05f);
    EXPECT_EQ(render->GetDefaultReflectionResolution(), 128) << "defaults for what the description leaves";
    EXPECT_EQ(lightmaps->GetLightmapsMode(), 2);
    // Another default: the description sets only m_LightmapsMode for this object.
    EXPECT_EQ(lightmaps->GetRuntimeCPUUsage(), 25);
    EXPECT_FALSE(lightmaps->GetEnlightenSceneMapping().HasSystems());
    // An empty "occlusion" group still makes a SceneSettings object, but one without a tome; a
    // tome comes from "occlusionData", as a later test shows.
    EXPECT_EQ(occlusion->GetTome(), nullptr);

    // The scene becomes current; the GI module finds nothing to solve.
    ASSERT_NE(GetIEnlighten(), nullptr);
    // Loading the file does not make its settings the current ones here, so the test puts them in
    // their slots itself, both of them before either object awakes. TearDown takes them out again.
    SetManagerInContext(ManagerContext::kRenderSettings, render);
    SetManagerInContext(ManagerContext::kLightmapSettings, lightmaps);
    render->AwakeFromLoad(kAwakeDefault);
    lightmaps->AwakeFromLoad(kAwakeDefault);
    AwakeFromLoadQueue queue(kMemTempAlloc);
    // The 1 given here is given again to OnSceneUnloadedLightmaps below, which pairs the two
    // calls. With no lightmaps in the description, no range is recorded for the scene.
    OnSceneLoadedLightmaps(1, queue, 0);
    EXPECT_TRUE(lightmaps->GetLightmapSceneRanges().empty());
    ShaderPassContext context(kMemTempAlloc);
    LightmapIndices indices;
    // The description lists no lightmaps, so even index 0 is past the end. The set-up has only to
    // get through this; nothing it writes to the context is checked.
    indices.index[kStaticLightmap] = 0;
    lightmaps->SetupLightmapShaderState(indices, context);
    OnSceneUnloadedLightmaps(1);
    // NaN is the one float value that differs from itself, so comparing the coefficient with
    // itself fails only for NaN.
    EXPECT_EQ(render->GetFinalAmbientProbe()[0], render->GetFinalAmbientProbe()[0]) << "a number, not NaN";
}

// Follows realtime GI through its three stages: the mapping in the loaded settings, the files in
// the scene's folder, and what the GI manager accepts from them. The second system is described
// with "withoutFile": "vis", so that one system is complete and the other is not.
TEST_F(LightingGameDataTest, RealtimeGIFromTheDescriptionFillsTheSceneMappingAndItsGIFolder)
{
    std::string error;
    ASSERT_TRUE(Build(R"({"scenes": [{"name": "Cave", "settings": {"gi": {"atlases": [{"size": 8}],
        "systems": [{"atlas": 0, "offset": [0, 0], "size": [2, 2], "radiance": [1, 0.5, 0.25]},
                    {"atlas": 0, "offset": [4, 4], "size": [4, 4], "radiance": [0, 0, 1], "withoutFile": "vis"}],
        "probes": {"lattice": 2, "coefficients": [1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12]}}}}]})",
                      error))
        << error;
    ASSERT_EQ(GetPlayerPersistentManager().LoadFileCompletely(QueltStr((m_Folder / "Data/level0").c_str())), 0);
    LightmapSettings* lightmaps = FindLoaded<LightmapSettings>();
    ASSERT_NE(lightmaps, nullptr);
    const EnlightenSceneMapping& mapping = lightmaps->GetEnlightenSceneMapping();
    ASSERT_TRUE(mapping.HasSystems());
    ASSERT_EQ(mapping.GetSystems().size(), 2u);
    ASSERT_EQ(mapping.GetSystemAtlases().size(), 1u);
    // Both systems lie in atlas 0, so the atlas's first system is number 0.
    EXPECT_EQ(mapping.GetSystemAtlases()[0].firstSystemId, 0);
    EXPECT_EQ(mapping.GetSystems()[1].atlasOffsetX, 4);
    // The two systems differ in place and radiance, and their input hashes must differ too, or
    // they could not be told apart by hash.
    EXPECT_NE(mapping.GetSystems()[0].inputSystemHash, mapping.GetSystems()[1].inputSystemHash);
    LightProbes* probes = lightmaps->GetLightProbes();
    ASSERT_NE(probes, nullptr);
    // A lattice of 2 has 2 x 2 x 2 = 8 probes, kept together in one probe set. The twelve
    // coefficients in the description serve all eight.
    EXPECT_EQ(probes->GetProbeCount(), 8u);
    ASSERT_EQ(probes->GetData().m_ProbeSets.size(), 1u);

    // The folder carries the scene's name, and a file's name is made from a system's hash and a
    // suffix.
    const std::string folder = m_Folder / "Data/Assets/Scenes/GI/Cave";
    const Hash128 second = mapping.GetSystems()[1].radiositySystemHash;
    // This file's presence shows that the second system was written and that the folder and hash
    // are right. Without it, the missing "vis" file below could just as well come from a wrong
    // path.
    EXPECT_TRUE(std::filesystem::exists(folder + "/" + GetGIFileName(second, "rsc.sse").c_str()));
    EXPECT_FALSE(std::filesystem::exists(folder + "/" + GetGIFileName(second, "vis").c_str()));

    // The GI module takes what the folder holds: the second system lacks a
    // file and stays out.
    EnlightenRuntimeManager* gi = GetEnlightenRuntimeManager();
    ASSERT_NE(gi, nullptr);
    // UpdateScene is given only a folder, so the settings with the mapping have to be in their
    // slot before the call.
    SetManagerInContext(ManagerContext::kLightmapSettings, lightmaps);
    gi->UpdateScene(folder.c_str());
    // One of the two described systems is left. The probe set is taken all the same, with an
    // output for each of its 8 probes.
    EXPECT_EQ(gi->GetSystemsInSolver().size(), 1u);
    EXPECT_EQ(gi->GetProbeSetsInSolver().size(), 1u);
    EXPECT_EQ(gi->GetProbeOutput().size(), 8u);
    // The manager is reached through a global accessor and not owned by the test, so what it took
    // from this scene is dropped here. The slot is emptied before the last update, which then no
    // longer sees this scene's settings.
    gi->Clear();
    SetManagerInContext(ManagerContext::kLightmapSettings, nullptr);
    gi->UpdateScene("");
}

TEST_F(LightingGameDataTest, ASystemsSurfaceIsItsMeshesAreaWeightedCentreAndNormal)
{
    // A unit tile at the origin and one scaled to 2 x 2 at x = 4 (four times
    // the area); a renderer without a mesh adds nothing. A second system
    // holds only that one and has no surface.
    std::string error;
    ASSERT_TRUE(Build(R"({"scenes": [{"name": "Yard", "objects": [
        {"name": "Small", "components": [{"class": "MeshFilter", "fields": {"m_Mesh": {"asset": "Tile"}}},
                                         {"class": "MeshRenderer"}]},
        {"name": "Large", "position": [4, 0, 0], "scale": [2, 1, 2],
         "components": [{"class": "MeshFilter", "fields": {"m_Mesh": {"asset": "Tile"}}}, {"class": "MeshRenderer"}]},
        {"name": "Bare", "position": [9, 9, 9], "components": [{"class": "MeshRenderer"}]}],
      "settings": {"gi": {"atlases": [{"size": 8}],
        "systems": [{"atlas": 0, "offset": [0, 0], "size": [2, 1], "radiance": [0, 0, 0],
                     "renderers": ["Small", "Large", "Bare"]},
                    {"atlas": 0, "offset": [4, 4], "size": [2, 2], "radiance": [0, 0, 0], "renderers": ["Bare"]}]}}}],
      "assets": [{"name": "Tile", "class": "Mesh", "vertices": [[0, 0, 0], [0, 0, 1], [1, 0, 1], [1, 0, 0]],
                  "normals": [[0, 1, 0], [0, 1, 0], [0, 1, 0], [0, 1, 0]], "triangles": [0, 1, 2, 0, 2, 3]}]})",
                      error))
        << error;
    // Only the scene file is loaded: the surface was worked out during the build and is read from
    // the GI folder, not from the loaded meshes.
    ASSERT_EQ(GetPlayerPersistentManager().LoadFileCompletely(QueltStr((m_Folder / "Data/level0").c_str())), 0);
    LightmapSettings* lightmaps = FindLoaded<LightmapSettings>();
    ASSERT_NE(lightmaps, nullptr);
    const EnlightenSceneMapping& mapping = lightmaps->GetEnlightenSceneMapping();
    ASSERT_EQ(mapping.GetSystems().size(), 2u);
    const QueltStr folder((m_Folder / "Data/Assets/Scenes/GI/Yard").c_str());
    // Centres (0.5, 0, 0.5) of area 1 and (5, 0, 1) of area 4.
    const float want[2][6] = {{(0.5f + 4 * 5.0f) / 5, 0, (0.5f + 4 * 1.0f) / 5, 0, 1, 0}, {0, 0, 0, 0, 0, 0}};
    // The weighted centre of the first system is x = (0.5 + 20) / 5 = 4.1 and z = (0.5 + 4) / 5 =
    // 0.9. A plain mean of the two centres would give x = 2.75, so the test tells the two apart.
    // Both tiles face up, hence the normal (0, 1, 0). The second row is all zeros, for the system
    // without a surface.
    for (size_t i = 0; i < 2; ++i)
    {
        // One hash finds both of the system's files, the core and the input workspace.
        const Hash128 hash = mapping.GetSystems()[i].radiositySystemHash;
        Enlighten::RadSystemCore* core = nullptr;
        Enlighten::InputWorkspace* workspace = nullptr;
        ASSERT_TRUE(ReadSystemCoreFile(core, folder, hash)) << i;
        ASSERT_TRUE(ReadInputWorkspaceFile(workspace, folder, hash)) << i;
        float surface[6];
        // The surface lies 24 into the header as six floats, centre first and then normal, which
        // is the order of the rows in want. Copying them out avoids reading the header's memory
        // through a float pointer.
        std::memcpy(surface, core->m_Header + 24, sizeof(surface));
        for (int k = 0; k < 6; ++k)
            EXPECT_NEAR(surface[k], want[i][k], 1e-5f) << i << " " << k;
        // Every input point lies on that surface; without one, none has a
        // record.
        const int points = Enlighten::GetNumberOfPointsInInputWorkspace(workspace);
        // There is one input point per texel of the system's place in the atlas: 2 x 1 = 2 for the
        // first, 2 x 2 = 4 for the second.
        EXPECT_EQ(points, i == 0 ? 2 : 4);
        // The second system still has its four points, but none with a record.
        EXPECT_EQ(Enlighten::GetInputWorkspacePointRecordCount(workspace), i == 0 ? 2 : 0);
        Enlighten::InputWorkspaceDebugPoint point;
        // The last point stands for the others. In the system without a surface its position and
        // normal are expected to be zero, as in want.
        ASSERT_TRUE(Enlighten::GetInputWorkspaceDebugPoint(workspace, &point, points - 1));
        for (int k = 0; k < 3; ++k)
        {
            EXPECT_NEAR(point.m_Position[k], want[i][k], 1e-5f) << i << " " << k;
            EXPECT_NEAR(point.m_Normal[k], want[i][3 + k], 1e-5f) << i << " " << k;
        }
        // The caller owns what the two read functions return, and each kind has its own free
        // function.
        Enlighten::FreeRadSystemCore(core);
        Enlighten::FreeInputWorkspace(workspace);
    }
}

// As a bake leaves them: each renderer of a system has its system's atlas
// as its realtime lightmap and the system's place in that atlas as its
// realtime scale and offset, from the centre of the system's first texel to
// that of its last (so that it never samples a neighbour's); a renderer of
// no system has neither. A probe
// lattice may give each probe its own coefficients.
TEST_F(LightingGameDataTest, RenderersOfASystemTakeItsAtlasAndPlaceAndProbesTheirOwnCoefficients)
{
    // Writes 8 x 12 = 96 numbers, twelve per probe: the first of each twelve is the probe's index
    // and the rest are 0. Probe 3, for example, gets 3 followed by eleven zeros. Distinct first
    // numbers show below whether each probe kept its own.
    std::string coefficients;
    for (int p = 0; p < 8; ++p)
        for (int k = 0; k < 12; ++k)
            coefficients += (coefficients.empty() ? "" : ", ") + std::to_string(k == 0 ? p : 0);
    std::string error;
    ASSERT_TRUE(Build(R"({"scenes": [{"name": "Hall", "objects": [
        {"name": "Near", "components": [{"class": "MeshRenderer"}]},
        {"name": "Far", "components": [{"class": "MeshRenderer"}]},
        {"name": "Loose", "components": [{"class": "MeshRenderer"}]}],
      "settings": {"gi": {"atlases": [{"size": 8}, {"size": 16}],
        "systems": [{"atlas": 0, "offset": [0, 0], "size": [4, 2], "radiance": [0, 0, 0], "renderers": ["Near"]},
                    {"atlas": 1, "offset": [8, 4], "size": [8, 4], "radiance": [0, 0, 0], "renderers": ["Far"]}],
        "probes": {"lattice": 2, "coefficients": [)" +
                          coefficients + R"(]}}}}]})",
                      error))
        << error;
    ASSERT_EQ(GetPlayerPersistentManager().LoadFileCompletely(QueltStr((m_Folder / "Data/level0").c_str())), 0);
    dynamic_array<Object*> renderers(kMemTempAlloc);
    Object::FindObjectsOfType(ClassID(MeshRenderer), renderers, true);
    // The scale is (size - 1) / atlas size and the offset is (offset + 0.5) / atlas size. For
    // "Far", 8 x 4 texels at (8, 4) in an atlas of 16, that is 7/16 and 3/16, then 8.5/16 and
    // 4.5/16. The index 0xFFFF means no lightmap, and goes with the neutral scale 1 and offset 0.
    const struct
    {
        const char* name;
        uint16_t index;
        Vector4f st;
    } cases[] = {
        {"Near", 0, Vector4f(3.0f / 8, 1.0f / 8, 0.5f / 8, 0.5f / 8)},
        {"Far", 1, Vector4f(7.0f / 16, 3.0f / 16, 8.5f / 16, 4.5f / 16)},
        {"Loose", 0xFFFF, Vector4f(1, 1, 0, 0)},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const Renderer* found = nullptr;
        // Matched by name, so the test does not depend on the order in which the search returns
        // the renderers.
        for (Object* object : renderers)
        {
            const Renderer* renderer = static_cast<const Renderer*>(object);
            if (std::strcmp(renderer->GetGameObject().GetName(), c.name) == 0)
                found = renderer;
        }
        ASSERT_NE(found, nullptr);
        EXPECT_EQ(found->GetLightmapIndex(kDynamicLightmap), c.index);
        const Vector4f& st = found->GetLightmapST(kDynamicLightmap);
        // Exact comparison works here because the atlas sizes are powers of two: each expected
        // value is a multiple of 1/32 at the finest, which a float holds exactly.
        EXPECT_EQ(st.x, c.st.x);
        EXPECT_EQ(st.y, c.st.y);
        EXPECT_EQ(st.z, c.st.z);
        EXPECT_EQ(st.w, c.st.w);
    }

    LightmapSettings* lightmaps = FindLoaded<LightmapSettings>();
    ASSERT_NE(lightmaps, nullptr);
    LightProbes* probes = lightmaps->GetLightProbes();
    ASSERT_NE(probes, nullptr);
    ASSERT_EQ(probes->GetData().m_ProbeSets.size(), 1u);
    Enlighten::RadProbeSetCore* core = nullptr;
    ASSERT_TRUE(ReadProbeSetCoreFile(core, (m_Folder / "Data/Assets/Scenes/GI/Hall").c_str(),
                                     probes->GetData().m_ProbeSets[0].m_Hash));
    ASSERT_EQ(Enlighten::GetProbeCount(*core), 8);
    // The first block holds the coefficients as floats, twelve per probe and probe after probe, so
    // probe p starts at p * 12. Only that first number is compared.
    const float* stored = static_cast<const float*>(core->m_Blocks[0].m_Data);
    for (int p = 0; p < 8; ++p)
        EXPECT_EQ(stored[p * 12], float(p)) << p;
    Enlighten::FreeRadProbeSetCore(core);
}

// A terrain of a system: the system's atlas and place become the terrain's
// realtime index and scale-offset, the mapping's record names the terrain,
// and the system's surface is the terrain's ground (a slope rising 1 m along
// its 8 m in x, so its centre is half a metre up and its normal leans back
// against x). A terrain of no system keeps neither.
TEST_F(LightingGameDataTest, ATerrainOfASystemTakesItsAtlasAndPlaceAndGivesItsGround)
{
    std::string error;
    ASSERT_TRUE(Build(R"({"scenes": [{"name": "Vale", "objects": [
        {"name": "Slope", "position": [1, 0, 2],
         "components": [{"class": "Terrain", "fields": {"m_TerrainData": {"asset": "Ramp"}}}]},
        {"name": "Plain", "position": [20, 0, 0],
         "components": [{"class": "Terrain", "fields": {"m_TerrainData": {"asset": "Ramp"}}}]}],
      "settings": {"gi": {"atlases": [{"size": 8}, {"size": 16}],
        "systems": [{"atlas": 0, "offset": [0, 0], "size": [8, 8], "radiance": [0, 0, 0]},
                    {"atlas": 1, "offset": [8, 4], "size": [8, 4], "radiance": [0, 0, 0], "terrains": ["Slope"]}]}}}],
      "assets": [{"name": "Ramp", "class": "TerrainData", "resolution": 33, "size": [8, 2, 8], "ramp": [0, 0.5]}]})",
                      error))
        << error;
    // Zero means success. Both terrains share the "Ramp" asset, so what differs between them below
    // comes from their place in the scene and from the system that names one of them.
    ASSERT_EQ(GetPlayerPersistentManager().LoadFileCompletely(QueltStr((m_Folder / "Data/level0").c_str())), 0);
    dynamic_array<Object*> terrains(kMemTempAlloc);
    Object::FindObjectsOfType(ClassID(Terrain), terrains, true);
    const Terrain* slope = nullptr;
    const Terrain* plain = nullptr;
    // The scene has two terrains, so the one not called "Slope" is taken to be "Plain".
    for (Object* object : terrains)
    {
        const Terrain* terrain = static_cast<const Terrain*>(object);
        (std::strcmp(terrain->GetGameObject().GetName(), "Slope") == 0 ? slope : plain) = terrain;
    }
    ASSERT_NE(slope, nullptr);
    ASSERT_NE(plain, nullptr);
    // One integer packs two indices: the realtime one in the upper 16 bits and the baked one in
    // the lower 16. "Slope" belongs to a system in atlas 1, so its upper half is 1; 0xFFFF in
    // either half means none.
    EXPECT_EQ(slope->GetLightmapIndices() >> 16, 1u);
    EXPECT_EQ(slope->GetLightmapIndices() & 0xFFFFu, 0xFFFFu) << "no baked lightmap";
    EXPECT_EQ(plain->GetLightmapIndices() >> 16, 0xFFFFu);
    const struct
    {
        const Terrain* terrain;
        Vector4f st;
    } cases[] = {{slope, Vector4f(7.0f / 16, 3.0f / 16, 8.5f / 16, 4.5f / 16)}, {plain, Vector4f(1, 1, 0, 0)}};
    for (const auto& c : cases)
    {
        // Argument 1 asks for the realtime scale and offset. The expected numbers follow the same
        // texel-centre rule as for renderers: (8 - 1) / 16 = 7/16 and (8 + 0.5) / 16.
        const Vector4f& st = c.terrain->GetLightmapScaleOffset(1);
        EXPECT_EQ(st.x, c.st.x);
        EXPECT_EQ(st.y, c.st.y);
        EXPECT_EQ(st.z, c.st.z);
        EXPECT_EQ(st.w, c.st.w);
    }

    LightmapSettings* lightmaps = FindLoaded<LightmapSettings>();
    ASSERT_NE(lightmaps, nullptr);
    const EnlightenSceneMapping& mapping = lightmaps->GetEnlightenSceneMapping();
    ASSERT_EQ(mapping.GetSystems().size(), 2u);
    // The first system names no terrain, so the mapping has a single record. The second system
    // refers to it by a range, starting at rendererIndex 0 with a length of 1, and the record
    // points back with systemId 1.
    ASSERT_EQ(mapping.GetRenderers().size(), 1u);
    EXPECT_EQ(mapping.GetRenderers()[0].renderer.GetInstanceID(), slope->GetInstanceID());
    EXPECT_EQ(mapping.GetRenderers()[0].systemId, 1);
    EXPECT_EQ(mapping.GetSystems()[1].rendererIndex, 0u);
    EXPECT_EQ(mapping.GetSystems()[1].rendererSize, 1u);

    Enlighten::RadSystemCore* core = nullptr;
    ASSERT_TRUE(ReadSystemCoreFile(core, QueltStr((m_Folder / "Data/Assets/Scenes/GI/Vale").c_str()),
                                   mapping.GetSystems()[1].radiositySystemHash));
    float surface[6];
    std::memcpy(surface, core->m_Header + 24, sizeof(surface));
    Enlighten::FreeRadSystemCore(core);
    // The ramp ends at 0.5 of the terrain's height of 2, so it rises 1 over 8 in x. The normal is
    // therefore (-1, 8, 0) divided by the square root of 65, about (-0.124, 0.992, 0). The centre
    // is the position (1, 0, 2) plus half the extent (4, 0.5, 4), which gives (5, 0.5, 6).
    const float lean = 1.0f / std::sqrt(1.0f + 64.0f);
    const float want[6] = {5, 0.5f, 6, -lean, 8 * lean, 0};
    for (int k = 0; k < 6; ++k)
        EXPECT_NEAR(surface[k], want[k], 1e-4f) << k;
}

// Each case has one fault, and the build must refuse it with the path of the nearest element to
// blame. The second case runs over the edge, as 3 + 2 = 5 texels don't fit in an atlas of 4.
// Others name an atlas past the end, an atlas without systems, 2 coefficients where a probe needs
// 12, a zero spacing, objects the scene lacks and an unknown key.
TEST_F(LightingGameDataTest, BrokenRealtimeGINamesItsPlace)
{
    const struct
    {
        const char* gi;
        const char* where;
    } cases[] = {
        {R"({"systems": [{"atlas": 0, "offset": [0, 0], "size": [1, 1], "radiance": [1, 1, 1]}]})", ".gi.systems[0]"},
        {R"({"atlases": [{"size": 4}], "systems": [{"atlas": 0, "offset": [3, 0], "size": [2, 1],
             "radiance": [1, 1, 1]}]})",
         ".gi.systems[0]"},
        {R"({"atlases": [{"size": 4}], "systems": [{"atlas": 1, "offset": [0, 0], "size": [1, 1],
             "radiance": [1, 1, 1]}]})",
         ".gi.systems[0].atlas"},
        {R"({"atlases": [{"size": 4}]})", ".gi.atlases"},
        {R"({"probes": {"lattice": 2, "coefficients": [1, 2]}})", ".gi.probes.coefficients"},
        {R"({"probes": {"lattice": 2, "corner": [0, 1], "coefficients": [1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12]}})",
         ".gi.probes.corner"},
        {R"({"probes": {"lattice": 2, "spacing": 0, "coefficients": [1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12]}})",
         ".gi.probes.spacing"},
        {R"({"atlases": [{"size": 4}], "systems": [{"atlas": 0, "offset": [0, 0], "size": [1, 1],
             "radiance": [1, 1, 1], "renderers": ["Nobody"]}]})",
         ".gi.systems[0].renderers[0]"},
        {R"({"atlases": [{"size": 4}], "systems": [{"atlas": 0, "offset": [0, 0], "size": [1, 1],
             "radiance": [1, 1, 1], "terrains": ["Nobody"]}]})",
         ".gi.systems[0].terrains[0]"},
        {R"({"atlases": [{"size": 4}], "systems": [{"atlas": 0, "offset": [0, 0], "size": [1, 1],
             "radiance": [1, 1, 1], "terrains": "Nobody"}]})",
         ".gi.systems[0].terrains"},
        {R"({"rooms": []})", ".gi.rooms"},
    };
    for (const auto& c : cases)
    {
        std::string error;
        // The case's text goes in as the value of "gi" in an otherwise valid scene, so a failure
        // can only come from that part.
        EXPECT_FALSE(Build(std::string(R"({"scenes": [{"name": "S", "settings": {"gi": )") + c.gi + "}}]}", error))
            << c.gi;
        // Looks for the path anywhere in the message, leaving the rest of the wording free to
        // change.
        EXPECT_NE(error.find(std::string("$.scenes[0].settings") + c.where), std::string::npos) << error;
    }
}

// Unknown names are errors at both levels, the settings group and the field inside it. A misspelt
// field such as m_Fogg thus stops the build instead of leaving a default in place unnoticed.
TEST_F(LightingGameDataTest, UnknownSceneSettingsNameTheirPlace)
{
    std::string error;
    EXPECT_FALSE(Build(R"({"scenes": [{"name": "S", "settings": {"fog": {}}}]})", error));
    EXPECT_NE(error.find("$.scenes[0].settings.fog"), std::string::npos) << error;
    EXPECT_FALSE(Build(R"({"scenes": [{"name": "S", "settings": {"render": {"m_Fogg": true}}}]})", error));
    EXPECT_NE(error.find("$.scenes[0].settings.render.m_Fogg"), std::string::npos) << error;
}

// Two cells meet at x = 5 and a portal spans that plane from x = 4 to 6. The numbers under
// "visible" and "cells" are positions in the lists, not user IDs: cell 1 sees object 1, whose user
// ID is 7.
TEST_F(LightingGameDataTest, BakedOcclusionDataFromTheDescriptionLoadsAsATome)
{
    ASSERT_NE(GetIUmbra(), nullptr);
    std::string error;
    ASSERT_TRUE(Build(R"({"scenes": [{"name": "Rooms", "settings": {"occlusionData": {
        "objects": [{"userID": 0, "min": [0, 0, 0], "max": [1, 1, 1]},
                    {"userID": 7, "min": [10, 0, 0], "max": [11, 1, 1]}],
        "portals": [{"userID": 2, "cells": [0, 1], "min": [4, 0, 0], "max": [6, 2, 2]}],
        "cells": [{"min": [-1, -1, -1], "max": [5, 3, 3], "visible": [0]},
                  {"min": [5, -1, -1], "max": [12, 3, 3], "visible": [1]}]}}}]})",
                      error))
        << error;
    ASSERT_EQ(GetPlayerPersistentManager().LoadFileCompletely(QueltStr((m_Folder / "Data/level0").c_str())), 0);
    SceneSettings* occlusion = FindLoaded<SceneSettings>();
    ASSERT_NE(occlusion, nullptr);
    ASSERT_NE(occlusion->GetTome(), nullptr);
    EXPECT_EQ(GetIUmbra()->GetStaticObjectCount(occlusion->GetTome()), 2);
    // The user IDs 0 and 7 differ from a plain count, so this shows that the tome keeps the
    // described ID and not the object's index.
    EXPECT_EQ(GetIUmbra()->GetObjectUserID(occlusion->GetTome(), 1), 7);
}

// The faults are of three kinds: an index past the end of its list (an object where there are
// none, cell 1 of a single cell), a bad value, and an unknown key. A missing userID or a min above
// its max is blamed on the whole object, since no single value is at fault. The number 1e39 is
// valid JSON but beyond the largest float, about 3.4e38, and is reported by its position in the
// array.
TEST_F(LightingGameDataTest, BrokenOcclusionDataNamesItsPlace)
{
    const struct
    {
        const char* data;
        const char* where;
    } cases[] = {
        {R"({"cells": [{"min": [0, 0, 0], "max": [1, 1, 1], "visible": [0]}]})", ".cells[0].visible[0]"},
        {R"({"portals": [{"userID": 0, "cells": [0, 1], "min": [0, 0, 0], "max": [1, 1, 1]}],
             "cells": [{"min": [0, 0, 0], "max": [1, 1, 1]}]})",
         ".portals[0].cells[1]"},
        {R"({"objects": [{"min": [0, 0, 0], "max": [1, 1, 1]}]})", ".objects[0]"},
        {R"({"objects": [{"userID": -1, "min": [0, 0, 0], "max": [1, 1, 1]}]})", ".objects[0].userID"},
        {R"({"objects": [{"userID": 0, "min": [2, 0, 0], "max": [1, 1, 1]}]})", ".objects[0]"},
        {R"({"objects": [{"userID": 0, "min": [0, 0], "max": [1, 1, 1]}]})", ".objects[0].min"},
        {R"({"objects": [{"userID": 0, "min": [0, 0, 1e39], "max": [1, 1, 1]}]})", ".objects[0].min[2]"},
        {R"({"rooms": []})", ".rooms"},
    };
    for (const auto& c : cases)
    {
        std::string error;
        EXPECT_FALSE(
            Build(std::string(R"({"scenes": [{"name": "S", "settings": {"occlusionData": )") + c.data + "}}]}", error))
            << c.data;
        EXPECT_NE(error.find(std::string("$.scenes[0].settings.occlusionData") + c.where), std::string::npos)
            << c.data << ": " << error;
    }
}

// The light and its nested shadow settings both have a field called m_Type, here 1 and 2, so
// mixing up the levels would show. The four float values differ from each other for the same
// reason.
TEST_F(LightingGameDataTest, ALightsShadowSettingsComeFromTheDescription)
{
    std::string error;
    ASSERT_TRUE(Build(R"({"scenes": [{"name": "Lit", "objects": [{"name": "Sun", "euler": [50, 0, 0], "components": [
        {"class": "Light", "fields": {"m_Type": 1, "m_Shadows": {"m_Type": 2, "m_Resolution": 3, "m_Strength": 0.6,
         "m_Bias": 0.1, "m_NormalBias": 0.2, "m_NearPlane": 0.3}}}]}]}]})",
                      error))
        << error;
    ASSERT_EQ(GetPlayerPersistentManager().LoadFileCompletely(QueltStr((m_Folder / "Data/level0").c_str())), 0);
    Light* light = FindLoaded<Light>();
    ASSERT_NE(light, nullptr);
    const ShadowSettings& shadows = light->GetLightData().m_Shadows;
    EXPECT_EQ(shadows.m_Type, 2);
    EXPECT_EQ(shadows.m_Resolution, 3);
    EXPECT_FLOAT_EQ(shadows.m_Strength, 0.6f);
    EXPECT_FLOAT_EQ(shadows.m_Bias, 0.1f);
    EXPECT_FLOAT_EQ(shadows.m_NormalBias, 0.2f);
    EXPECT_FLOAT_EQ(shadows.m_NearPlane, 0.3f);
}
