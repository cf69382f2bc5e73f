#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/NullGfxDevice.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Serialization/PersistentManager.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Shaders/ShaderLang/RuntimeShader.h"
#include "Runtime/Shaders/ShaderLang/ShaderPass.h"
#include "Runtime/Shaders/ShaderLang/ShaderProgram.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Tests/Support/LogCapture.h"
#include "Tools/GameBuilder/GameBuilder.h"
#include "Tools/GameBuilder/GameDataTestFixture.h"
#include "Tools/GameBuilder/ShaderWriter.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Player/BuiltinResourceManager.h"
#include "Runtime/Terrain/SplatMaterials.h"
#include "Runtime/Terrain/TerrainData.h"
#include "Tools/GameBuilder/BuiltinResourceFiles.h"

#include <gtest/gtest.h>

#include <fstream>
#include <initializer_list>
#include <iterator>

using ShaderLang::FastPropertyName;

namespace
{
// Shaders parse against a device when they load.
class ShaderGameDataTest : public GameDataTest
{
protected:
    void SetUp() override
    {
        GameDataTest::SetUp();
        m_Previous = IsGfxDeviceCreated() ? &GetGfxDevice() : nullptr;
        SetGfxDevice(&m_Device);
        CreateSharedPassContext();
    }
    void TearDown() override
    {
        GameDataTest::TearDown();
        SetGfxDevice(m_Previous);
    }
    template <class T> T* Load(const char* fileName, int64_t local)
    {
        const QueltStr file((m_Folder / fileName).c_str());
        return dynamic_cast<T*>(PPtrBase::Dereference(GetPlayerPersistentManager().LookupInstanceID(file, local)));
    }
    // The team's shaders of the files in one assets file of the data folder,
    // with their local ids in the same order.
    void WriteTeamMadeShaders(const std::vector<const char*>& files, const char* assetsFile, std::vector<int64_t>& ids)
    {
        GameBuilder builder;
        for (const char* file : files)
        {
            Shader* shader = CreateTeamMadeShaderAsset(builder, file);
            ASSERT_NE(shader, nullptr) << file;
            ids.push_back(builder.Place(assetsFile, *shader));
        }
        QueltStr error;
        ASSERT_TRUE(builder.WriteDataFolder(m_Folder.Path().c_str(), &error)) << error.c_str();
    }
    static std::vector<uint8_t> CorpusRecord()
    {
        std::ifstream in(QUELT_SOURCE_DIR "/Tests/Corpus/ShaderLangFuzz/record.bin", std::ios::binary);
        return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    NullGfxDevice m_Device;
    GfxDevice* m_Previous = nullptr;
};

// The keywords of the names, as a variant request names them.
ShaderKeywordSet Keywords(std::initializer_list<const char*> names)
{
    ShaderKeywordSet keywords;
    for (const char* name : names)
        keywords.Enable(GetOrCreateShaderKeyword(name));
    return keywords;
}

const char kRecordShader[] = "Shader \"Test/Recorded\" { Properties { _Color (\"C\", Color) = (1,1,1,1) "
                             "_Glossiness (\"G\", Float) = 0.5 } SubShader { Pass { Program \"vp\" { SubProgram { "
                             "\"text form\" GpuProgramIndex 0 } } Program \"fp\" { SubProgram { \"f\" } } } } }";
} // namespace

TEST_F(ShaderGameDataTest, ShadersAndMaterialsLoadThroughEveryReader)
{
    const struct
    {
        const char* kind;
        bool typeTrees;
        bool bigEndian;
    } kinds[] = {{"streamed", false, false}, {"swapped", false, true}, {"type tree", true, false}};
    for (const auto& kind : kinds)
    {
        SCOPED_TRACE(kind.kind);
        const std::string fileName =
            std::string("shaders-") + (kind.typeTrees ? "t" : "") + (kind.bigEndian ? "b" : "") + ".assets";
        int64_t shaderID = 0, materialID = 0;
        {
            GameBuilder builder;
            SerializedFileWriteOptions options;
            options.typeTrees = kind.typeTrees;
            options.bigEndian = kind.bigEndian;
            builder.SetFileOptions(fileName.c_str(), options);
            Shader& shader = CreateShaderAsset(builder, kRecordShader, {CorpusRecord()});
            Quelt::Material& material = builder.CreateObject<Quelt::Material>();
            material.SetName("stored");
            material.SetShader(&shader);
            material.GetSavedProperties().m_Colors[FastPropertyName("_Color")] = ColorRGBAf(0.25f, 0.5f, 1, 1);
            material.SetShaderKeywords("KW_STORED");
            shaderID = builder.Place(fileName.c_str(), shader);
            materialID = builder.Place(fileName.c_str(), material);
            QueltStr error;
            ASSERT_TRUE(builder.WriteDataFolder(m_Folder.Path().c_str(), &error)) << error.c_str();
        }
        LogCapture log;
        Quelt::Material* material = Load<Quelt::Material>(fileName.c_str(), materialID);
        ASSERT_NE(material, nullptr);
        Shader* shader = material->GetShader();
        ASSERT_EQ(shader, Load<Shader>(fileName.c_str(), shaderID));
        EXPECT_STREQ(shader->GetName(), "Test/Recorded");
        EXPECT_TRUE(shader->IsSupported());
        EXPECT_TRUE(shader->GetSubProgramBlob().empty()) << "the parse used the records up";
        EXPECT_FALSE(log.Contains("Failed to find expected binary shader data")) << "the record was in the blob";
        EXPECT_EQ(material->GetColor(FastPropertyName("_Color")).r, 0.25f);
        EXPECT_EQ(material->GetFloat(FastPropertyName("_Glossiness")), 0.5f) << "written with every default";
        EXPECT_TRUE(material->IsKeywordEnabled("KW_STORED"));
    }
}

TEST_F(ShaderGameDataTest, ABlobThatDoesNotUnpackToItsSizeIsDroppedAndTheTextFormServes)
{
    int64_t shaderID = 0;
    {
        GameBuilder builder;
        Shader& shader = CreateShaderAsset(builder, kRecordShader, {CorpusRecord()});
        const std::vector<uint8_t> packed = {0x10, 0x41}; // one literal byte
        shader.SetStoredSubProgramBlob(2, packed);
        shaderID = builder.Place("bad.assets", shader);
        QueltStr error;
        ASSERT_TRUE(builder.WriteDataFolder(m_Folder.Path().c_str(), &error)) << error.c_str();
    }
    LogCapture log;
    Shader* shader = Load<Shader>("bad.assets", shaderID);
    ASSERT_NE(shader, nullptr);
    EXPECT_TRUE(log.Contains("does not unpack to its 2 bytes"));
    EXPECT_TRUE(log.Contains("Failed to find expected binary shader data in 'Test/Recorded'."));
    EXPECT_TRUE(shader->GetSubProgramBlob().empty());
}

TEST_F(ShaderGameDataTest, TheBuiltinShadersAreNamedInTheMapAndTheClearShaderHasEightPasses)
{
    GameBuilder builder;
    ScriptMapper& mapper = builder.CreateObject<ScriptMapper>();
    std::vector<Object*> objects;
    for (const char* name : {"Internal-ErrorShader.shader", "Internal-Clear.shader", "Internal-BlitCopy.shader"})
    {
        const char* text = TeamMadeShaderText(name);
        ASSERT_NE(text, nullptr) << name;
        Shader& shader = builder.CreateObject<Shader>();
        EXPECT_TRUE(shader.SetScript(text)) << name;
        objects.push_back(&shader);
    }
    EXPECT_EQ(TeamMadeShaderText("No-Such-Team-Shader.shader"), nullptr);
    AddShadersToNameMap(mapper, objects);
    EXPECT_EQ(mapper.FindShader("Hidden/InternalErrorShader"), objects[0]);
    Shader* clear = mapper.FindShader("Hidden/Internal-Clear");
    ASSERT_EQ(clear, objects[1]);
    ASSERT_EQ(clear->GetRuntimeShader()->GetSubShaderCount(), 1);
    EXPECT_EQ(clear->GetRuntimeShader()->GetSubShader(0).GetPassCount(), 8);
    EXPECT_EQ(mapper.FindShader("Hidden/BlitCopy"), objects[2]);
}

TEST_F(ShaderGameDataTest, TeamMadeShadersLoadWithTheirGLSLRecords)
{
    // Each file once, with the variant count of the program its first pass
    // runs.
    std::vector<const char*> files;
    std::vector<size_t> firstVariants;
    for (const TeamMadeGLSLProgram& program : TeamMadeGLSLPrograms())
    {
        if (files.empty() || std::strcmp(files.back(), program.fileName) != 0)
        {
            files.push_back(program.fileName);
            firstVariants.push_back(0);
        }
        if (program.program == 0)
            ++firstVariants.back();
    }
    std::vector<int64_t> ids;
    ASSERT_NO_FATAL_FAILURE(WriteTeamMadeShaders(files, "shaders.assets", ids));
    for (size_t i = 0; i < ids.size(); ++i)
    {
        LogCapture log;
        Shader* shader = Load<Shader>("shaders.assets", ids[i]);
        ASSERT_NE(shader, nullptr) << files[i];
        EXPECT_FALSE(log.Contains("binary shader data")) << files[i];
        ShaderLang::RuntimeShader* runtime = shader->GetRuntimeShader();
        ASSERT_NE(runtime, nullptr) << files[i];
        // The null device keeps every sub-program: the built-in one, one
        // per GLSL record and one per Direct3D vertex record (9, 11 and 12).
        size_t d3d12Variants = 0;
        for (const TeamMadeD3D12Variant& variant : TeamMadeD3D12Variants(files[i]))
            d3d12Variants += variant.program == 0 ? 1 : 0;
        for (const TeamMadeD3D9Variant& variant : TeamMadeD3D9Variants(files[i]))
            d3d12Variants += variant.program == 0 ? 1 : 0;
        const ShaderLang::Pass* pass = runtime->GetSubShader(0).GetPass(0);
        ASSERT_NE(pass->GetProgram(ShaderLang::kProgramSlotVertex), nullptr) << files[i];
        EXPECT_EQ(pass->GetProgram(ShaderLang::kProgramSlotVertex)->GetVariantCount(),
                  1 + kGLSLVersionCount * firstVariants[i] + d3d12Variants)
            << files[i];
    }
}

// The lit shader's passes choose the variant the forward loop's shadow
// keywords ask for: none while shadows are off, the comparison-sampler one
// for a main directional light on native maps, the soft one for a spot
// light with soft shadows, the cube one for a point light (and its casters);
// its add pass counts as one that takes shadows.
TEST_F(ShaderGameDataTest, TheLitShadersPassesPickTheShadowVariantsTheLoopAsksFor)
{
    int64_t id = 0;
    {
        GameBuilder builder;
        Shader* shader = CreateTeamMadeShaderAsset(builder, kLitShaderFileName);
        ASSERT_NE(shader, nullptr);
        id = builder.Place("lit.assets", *shader);
        QueltStr error;
        ASSERT_TRUE(builder.WriteDataFolder(m_Folder.Path().c_str(), &error)) << error.c_str();
    }
    Shader* shader = Load<Shader>("lit.assets", id);
    ASSERT_NE(shader, nullptr);
    ShaderLang::RuntimeShader* runtime = shader->GetRuntimeShader();
    ASSERT_NE(runtime, nullptr);
    const ShaderLang::SubShader& sub = runtime->GetSubShader(0);
    // Forward base, forward add, shadow caster, and the meta pass the GI
    // reads albedo and emission through.
    ASSERT_EQ(sub.GetPassCount(), 4);
    EXPECT_EQ(sub.GetPass(0)->GetPassType(), ShaderLang::kPassForwardBase);
    EXPECT_EQ(sub.GetPass(1)->GetPassType(), ShaderLang::kPassForwardAdd);
    EXPECT_EQ(sub.GetShadowCasterPassIndex(), 2);
    EXPECT_EQ(sub.GetPass(3)->GetPassType(), ShaderLang::kPassMeta);
    EXPECT_TRUE(sub.HasForwardAddPass());
    EXPECT_TRUE(sub.ForwardAddNeedsShadows());
    const struct
    {
        int pass;
        ShaderKeywordSet requested;
        ShaderKeywordSet chosen;
    } cases[] = {
        {0, Keywords({"DIRECTIONAL", "SHADOWS_OFF"}), Keywords({})},
        {0, Keywords({"DIRECTIONAL", "SHADOWS_SCREEN", "SHADOWS_NATIVE"}),
         Keywords({"SHADOWS_SCREEN", "SHADOWS_NATIVE"})},
        {0, Keywords({"DIRECTIONAL", "SHADOWS_SCREEN"}), Keywords({"SHADOWS_SCREEN"})},
        {0, Keywords({"DIRECTIONAL", "SHADOWS_SCREEN", "SHADOWS_NATIVE", "SHADOWS_SOFT", "SHADOWS_SPLIT_SPHERES"}),
         Keywords({"SHADOWS_SCREEN", "SHADOWS_NATIVE", "SHADOWS_SOFT"})},
        {1, Keywords({"SPOT", "SHADOWS_OFF"}), Keywords({"SPOT"})},
        {1, Keywords({"POINT", "SHADOWS_OFF"}), Keywords({})},
        {1, Keywords({"SPOT", "SHADOWS_DEPTH", "SHADOWS_NATIVE"}),
         Keywords({"SPOT", "SHADOWS_DEPTH", "SHADOWS_NATIVE"})},
        {1, Keywords({"SPOT", "SHADOWS_DEPTH", "SHADOWS_NATIVE", "SHADOWS_SOFT"}),
         Keywords({"SPOT", "SHADOWS_DEPTH", "SHADOWS_NATIVE", "SHADOWS_SOFT"})},
        {1, Keywords({"SPOT", "SHADOWS_DEPTH", "SHADOWS_SOFT"}), Keywords({"SPOT", "SHADOWS_DEPTH", "SHADOWS_SOFT"})},
        {1, Keywords({"DIRECTIONAL", "SHADOWS_SCREEN", "SHADOWS_NATIVE"}),
         Keywords({"DIRECTIONAL", "SHADOWS_SCREEN", "SHADOWS_NATIVE"})},
        {1, Keywords({"POINT", "SHADOWS_CUBE", "SHADOWS_SOFT"}), Keywords({"POINT", "SHADOWS_CUBE"})},
        {2, Keywords({"SHADOWS_DEPTH", "SHADOWS_NATIVE"}), Keywords({})},
        {2, Keywords({"SHADOWS_CUBE"}), Keywords({"SHADOWS_CUBE"})},
    };
    for (size_t i = 0; i < std::size(cases); ++i)
        for (int slot : {ShaderLang::kProgramSlotVertex, ShaderLang::kProgramSlotFragment})
        {
            ShaderLang::Program* program = sub.GetPass(cases[i].pass)->GetProgram(slot);
            ASSERT_NE(program, nullptr) << "case " << i;
            ShaderKeywordSet chosen;
            bool failed = true;
            program->ChooseSubProgram(cases[i].requested, chosen, failed);
            EXPECT_FALSE(failed) << "case " << i;
            EXPECT_TRUE(chosen == cases[i].chosen) << "case " << i << " slot " << slot;
        }
}

// Where each team shader's objects are drawn: terrains first, lit and plain
// surfaces among the opaque ones, the blended ones (the vertex-colour strips
// among them) after them, the screen-space ones last; the deferred-capable
// lit shader also casts shadows.
TEST_F(ShaderGameDataTest, EachTeamShaderTakesTheQueueItsObjectsAreDrawnIn)
{
    const struct
    {
        const char* file;
        int queue;
    } cases[] = {
        {kLitShaderFileName, 2000},
        {kLitDeferredShaderFileName, 2000},
        {kColorShaderFileName, 2000},
        {kBillboardColorShaderFileName, 2000},
        {kWindVectorShaderFileName, 2000},
        {kVertexColorShaderFileName, 3000},
        {kSpritesDefaultShaderFileName, 3000},
        {kUIDefaultShaderFileName, 3000},
        {kHaloShaderFileName, 3000},
        {kProjectorShaderFileName, 3000},
        {"Font.shader", 3000},
        {kFlareShaderFileName, 4000},
        {"Internal-GUITexture.shader", 4000},
        // The terrain draws before other opaque objects (its add passes just
        // after its first), its far trees before the blended ones.
        {kTerrainDiffuseShaderFileName, 1900},
        {kTerrainStandardAddPassShaderFileName, 1901},
        {kTerrainSpecularBaseShaderFileName, 1900},
        {kLegacyDiffuseShaderFileName, 2000},
        {kTerrainBillboardTreeShaderFileName, 2900},
    };
    std::vector<int64_t> ids;
    {
        GameBuilder builder;
        for (const auto& c : cases)
        {
            Shader* shader = CreateTeamMadeShaderAsset(builder, c.file);
            ASSERT_NE(shader, nullptr) << c.file;
            ids.push_back(builder.Place("queues.assets", *shader));
        }
        QueltStr error;
        ASSERT_TRUE(builder.WriteDataFolder(m_Folder.Path().c_str(), &error)) << error.c_str();
    }
    for (size_t i = 0; i < std::size(cases); ++i)
    {
        Shader* shader = Load<Shader>("queues.assets", ids[i]);
        ASSERT_NE(shader, nullptr) << cases[i].file;
        ASSERT_NE(shader->GetRuntimeShader(), nullptr) << cases[i].file;
        EXPECT_EQ(shader->GetRuntimeShader()->GetQueue(), cases[i].queue) << cases[i].file;
    }
    Shader* litDeferred = Load<Shader>("queues.assets", ids[1]);
    ASSERT_NE(litDeferred, nullptr);
    const ShaderLang::SubShader& sub = litDeferred->GetRuntimeShader()->GetSubShader(0);
    const int caster = sub.GetShadowCasterPassIndex();
    ASSERT_GE(caster, 0) << "the deferred-capable lit shader casts no shadow";
    EXPECT_EQ(sub.GetPass(caster)->GetPassType(), ShaderLang::kPassShadowCaster);
}

// The light passes of both deferred paths choose, per light type, the
// variant of the way its shadow arrives (the keywords DeferredLights sets):
// none, a directional light's screen-space mask or its map, a spot light's
// map, a point light's cube map; extra keywords (soft filtering of a mask,
// split spheres) fall back to the nearest variant.
TEST_F(ShaderGameDataTest, TheDeferredLightPassesPickTheShadowVariantOfEachLight)
{
    const char* const files[] = {kDeferredShadingShaderFileName, kPrePassLightingShaderFileName};
    std::vector<int64_t> ids;
    ASSERT_NO_FATAL_FAILURE(WriteTeamMadeShaders({std::begin(files), std::end(files)}, "lights.assets", ids));
    const struct
    {
        ShaderKeywordSet requested;
        ShaderKeywordSet chosen;
    } cases[] = {
        {Keywords({"DIRECTIONAL", "SHADOWS_OFF"}), Keywords({"DIRECTIONAL"})},
        {Keywords({"DIRECTIONAL", "SHADOWS_SCREEN", "SHADOWS_SOFT", "SHADOWS_SPLIT_SPHERES"}),
         Keywords({"DIRECTIONAL", "SHADOWS_SCREEN"})},
        {Keywords({"DIRECTIONAL", "SHADOWS_DEPTH", "SHADOWS_NATIVE"}),
         Keywords({"DIRECTIONAL", "SHADOWS_DEPTH", "SHADOWS_NATIVE"})},
        {Keywords({"DIRECTIONAL", "SHADOWS_DEPTH"}), Keywords({"DIRECTIONAL", "SHADOWS_DEPTH"})},
        {Keywords({"SPOT", "SHADOWS_OFF"}), Keywords({"SPOT"})},
        {Keywords({"SPOT", "SHADOWS_DEPTH", "SHADOWS_NATIVE", "SHADOWS_SOFT"}),
         Keywords({"SPOT", "SHADOWS_DEPTH", "SHADOWS_NATIVE", "SHADOWS_SOFT"})},
        {Keywords({"SPOT", "SHADOWS_DEPTH"}), Keywords({"SPOT", "SHADOWS_DEPTH"})},
        {Keywords({"POINT", "SHADOWS_OFF"}), Keywords({"POINT"})},
        {Keywords({"POINT", "SHADOWS_CUBE", "SHADOWS_SOFT"}), Keywords({"POINT", "SHADOWS_CUBE"})},
    };
    for (size_t f = 0; f < std::size(files); ++f)
    {
        Shader* shader = Load<Shader>("lights.assets", ids[f]);
        ASSERT_NE(shader, nullptr) << files[f];
        ASSERT_NE(shader->GetRuntimeShader(), nullptr) << files[f];
        const ShaderLang::SubShader& sub = shader->GetRuntimeShader()->GetSubShader(0);
        // Pass 0 draws a light; the legacy material's pass 1 does too (HDR).
        const int lightPasses = f == 0 ? 1 : 2;
        for (int pass = 0; pass < lightPasses; ++pass)
            for (size_t i = 0; i < std::size(cases); ++i)
                for (int slot : {ShaderLang::kProgramSlotVertex, ShaderLang::kProgramSlotFragment})
                {
                    ShaderLang::Program* program = sub.GetPass(pass)->GetProgram(slot);
                    ASSERT_NE(program, nullptr) << files[f] << " pass " << pass;
                    ShaderKeywordSet chosen;
                    bool failed = true;
                    program->ChooseSubProgram(cases[i].requested, chosen, failed);
                    EXPECT_FALSE(failed) << files[f] << " case " << i;
                    EXPECT_TRUE(chosen == cases[i].chosen) << files[f] << " pass " << pass << " case " << i;
                }
    }
}

#include "Runtime/Storage/FileSystem/FileSystem.h"
#include "Tools/GameBuilder/DescribedGameForTests.h"

// A built game's own shaders stand in the name map beside the built-in
// ones, so that Shader.Find reaches them.
TEST_F(ShaderGameDataTest, TheGamesOwnShadersAreFoundByNameInTheBuiltGame)
{
    std::string error;
    ASSERT_TRUE(BuildDescribedGame(m_Folder, R"({"assets": [
        {"name": "Quelt/Lit", "class": "Shader", "team": "Quelt-Lit.shader"}],
        "scenes": [{"name": "Empty", "objects": []}]})",
                                   error))
        << error;
    // The files name one another relative to the data folder, as the player
    // runs them.
    if (!IsFileSystemCreated())
        CreateFileSystem();
    const std::string previous = GetFileSystem()->GetCurrentDirectory().c_str();
    GetFileSystem()->SetCurrentDirectory((m_Folder / "Data").c_str());
    const int loaded = GetPlayerPersistentManager().LoadFileCompletely("globalgamemanagers");
    ASSERT_EQ(loaded, 0);
    dynamic_array<Object*> mappers(kMemTempAlloc);
    Object::FindObjectsOfType(ClassID(ScriptMapper), mappers, false);
    ASSERT_EQ(mappers.size(), 1u);
    const ScriptMapper& mapper = *static_cast<ScriptMapper*>(mappers[0]);
    Shader* lit = mapper.FindShader("Quelt/Lit");
    ASSERT_NE(lit, nullptr);
    EXPECT_STREQ(lit->GetName(), "Quelt/Lit");
    EXPECT_EQ(mapper.GetShaders().GetNameToObject().count("Hidden/InternalErrorShader"), 1u)
        << "the built-in ones stay";
    EXPECT_EQ(mapper.FindShader("Quelt/Missing"), nullptr);
    GetFileSystem()->SetCurrentDirectory(previous.c_str());
}

// A built game names the terrain's shaders in its name map: every material
// type's splat set finds its first pass, add pass and base map by name,
// without the missing-shader error, and the tree billboards find theirs.
TEST_F(ShaderGameDataTest, ABuiltGameGivesTheTerrainsSplatSetsTheirShadersByName)
{
    QueltStr mapperFile;
    int64_t mapperLocal = 0;
    {
        GameBuilder builder;
        const std::vector<Object*> managers = builder.CreateGlobalManagers();
        ScriptMapper* mapper = static_cast<ScriptMapper*>(managers[ManagerContext::kScriptMapper]);
        ASSERT_NE(mapper, nullptr);
        AddShadersToNameMap(*mapper, PlaceBuiltinResourceFiles(builder));
        ASSERT_TRUE(builder.FindPlacement(mapper->GetInstanceID(), mapperFile, mapperLocal));
        QueltStr error;
        ASSERT_TRUE(builder.WriteDataFolder(m_Folder.Path().c_str(), &error)) << error.c_str();
    }
    // The player finds the built-in files inside its data folder.
    GetPlayerPersistentManager().SetPathRemap(
        BuiltinResourceManager::kExtraResourcesFile,
        QueltStr((m_Folder / BuiltinResourceManager::kExtraResourcesFile).c_str()));
    ScriptMapper* mapper = Load<ScriptMapper>(mapperFile.c_str(), mapperLocal);
    ASSERT_NE(mapper, nullptr);
    Object* previousMapper = GetManagerPtrFromContext(ManagerContext::kScriptMapper);
    SetManagerInContext(ManagerContext::kScriptMapper, mapper);

    // Made after the files' objects, destroyed with them.
    m_InstanceIDsBeyondFiles = 4096;
    TerrainData& data =
        *static_cast<TerrainData*>(Object::Produce(ClassID(TerrainData), 0, kMemBaseObject, kCreateObjectDefault));
    data.GetHeightmap().SetResolution(33);
    data.GetHeightmap().SetSize(Vector3f(32, 10, 32));
    data.GetSplatDatabase().SetAlphamapResolution(16);
    data.GetSplatDatabase().SetBaseMapResolution(16);
    data.GetSplatDatabase().SetSplatPrototypes(std::vector<SplatPrototype>(5));
    const struct
    {
        int materialType;
        const char* firstPass;
        const char* addPass;
        const char* baseMap;
    } cases[] = {
        {0, "Nature/Terrain/Standard", "Hidden/TerrainEngine/Splatmap/Standard-AddPass", "Legacy Shaders/Diffuse"},
        {1, "Nature/Terrain/Diffuse", "Hidden/TerrainEngine/Splatmap/Diffuse-AddPass", "Legacy Shaders/Diffuse"},
        {2, "Nature/Terrain/Specular", "Hidden/TerrainEngine/Splatmap/Specular-AddPass",
         "Hidden/TerrainEngine/Splatmap/Specular-Base"},
        {3, "Nature/Terrain/Diffuse", "Hidden/TerrainEngine/Splatmap/Diffuse-AddPass", "Legacy Shaders/Diffuse"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.materialType);
        LogCapture log;
        {
            SplatMaterials set(data.GetInstanceID(), 0, GetSplatShaderNames(c.materialType),
                               ColorRGBA32(127, 127, 127, 255), 0.078125f);
            std::vector<Quelt::Material*> passes;
            set.GetMaterials(passes);
            ASSERT_EQ(passes.size(), 2u);
            for (size_t i = 0; i < passes.size(); ++i)
            {
                Shader* shader = passes[i]->GetShader();
                ASSERT_NE(shader, nullptr);
                EXPECT_EQ(shader->GetDefinedName(), i == 0 ? c.firstPass : c.addPass);
                EXPECT_TRUE(shader->IsSupported()) << shader->GetDefinedName().c_str();
            }
            // The first pass draws before the terrain's other geometry, each
            // add pass after it (its own queue one later, plus its index).
            EXPECT_EQ(passes[0]->GetActualRenderQueue(), 1900);
            EXPECT_EQ(passes[1]->GetActualRenderQueue(), 1902);
            ASSERT_NE(set.GetBasemapMaterial(), nullptr);
            EXPECT_EQ(set.GetBasemapMaterial()->GetShader()->GetDefinedName(), c.baseMap);
            // The standard passes carry the metallic and smoothness layers.
            EXPECT_EQ(data.GetSplatDatabase().GetMaterialRequiresMetallic(), c.materialType == 0);
        }
        EXPECT_FALSE(log.Contains("Unable to find shaders used for the terrain engine")) << c.materialType;
        EXPECT_FALSE(log.Contains("not found")) << "every dependency is stored with its shader";
        EXPECT_FALSE(log.Contains("Undefined Queue"));
    }
    Shader* billboard = mapper->FindShader("Hidden/TerrainEngine/BillboardTree");
    ASSERT_NE(billboard, nullptr);
    EXPECT_TRUE(billboard->IsSupported());
    // "Diffuse", the fallback of every terrain shader lookup, is the plain one.
    Shader* diffuse = mapper->FindShader("Diffuse");
    ASSERT_NE(diffuse, nullptr);
    EXPECT_EQ(diffuse->GetDefinedName(), "Legacy Shaders/Diffuse");
    SetManagerInContext(ManagerContext::kScriptMapper, previousMapper);
}

// A splat pass takes the normal-map variant when its material enables the
// keyword, with the main light's shadow variant the loop asks for, and its
// added-light pass the added light's; the add pass the same; the first pass
// casts the terrain's shadow.
TEST_F(ShaderGameDataTest, TheSplatPassesPickTheNormalMapAndShadowVariants)
{
    std::vector<int64_t> ids;
    ASSERT_NO_FATAL_FAILURE(WriteTeamMadeShaders({kTerrainStandardShaderFileName, kTerrainDiffuseAddPassShaderFileName},
                                                 "terrain.assets", ids));
    for (size_t s = 0; s < ids.size(); ++s)
    {
        SCOPED_TRACE(s);
        Shader* shader = Load<Shader>("terrain.assets", ids[s]);
        ASSERT_NE(shader, nullptr);
        ShaderLang::RuntimeShader* runtime = shader->GetRuntimeShader();
        ASSERT_NE(runtime, nullptr);
        const ShaderLang::SubShader& sub = runtime->GetSubShader(0);
        EXPECT_EQ(sub.GetPass(0)->GetPassType(), ShaderLang::kPassForwardBase);
        EXPECT_EQ(sub.GetShadowCasterPassIndex(), s == 0 ? 2 : -1);
        // Every further light adds itself, with its shadow.
        EXPECT_EQ(sub.GetPass(1)->GetPassType(), ShaderLang::kPassForwardAdd);
        EXPECT_TRUE(sub.ForwardAddNeedsShadows());
        {
            ShaderLang::Program* added = sub.GetPass(1)->GetProgram(ShaderLang::kProgramSlotFragment);
            ASSERT_NE(added, nullptr);
            ShaderKeywordSet chosen;
            bool failed = true;
            added->ChooseSubProgram(Keywords({"SPOT", "SHADOWS_DEPTH", "SHADOWS_NATIVE", "_TERRAIN_NORMAL_MAP"}),
                                    chosen, failed);
            EXPECT_FALSE(failed);
            EXPECT_TRUE(chosen == Keywords({"_TERRAIN_NORMAL_MAP", "SPOT", "SHADOWS_DEPTH", "SHADOWS_NATIVE"}));
        }
        const struct
        {
            ShaderKeywordSet requested;
            ShaderKeywordSet chosen;
        } cases[] = {
            {Keywords({"DIRECTIONAL", "SHADOWS_OFF"}), Keywords({})},
            {Keywords({"DIRECTIONAL", "SHADOWS_OFF", "_TERRAIN_NORMAL_MAP"}), Keywords({"_TERRAIN_NORMAL_MAP"})},
            {Keywords({"DIRECTIONAL", "SHADOWS_SCREEN", "SHADOWS_NATIVE", "_TERRAIN_NORMAL_MAP"}),
             Keywords({"_TERRAIN_NORMAL_MAP", "SHADOWS_SCREEN", "SHADOWS_NATIVE"})},
            {Keywords({"DIRECTIONAL", "SHADOWS_SCREEN"}), Keywords({"SHADOWS_SCREEN"})},
        };
        for (size_t i = 0; i < std::size(cases); ++i)
        {
            ShaderLang::Program* program = sub.GetPass(0)->GetProgram(ShaderLang::kProgramSlotFragment);
            ASSERT_NE(program, nullptr);
            ShaderKeywordSet chosen;
            bool failed = true;
            program->ChooseSubProgram(cases[i].requested, chosen, failed);
            EXPECT_FALSE(failed) << "case " << i;
            EXPECT_TRUE(chosen == cases[i].chosen) << "case " << i;
        }
    }
}
