// The splat materials: a pass per four layers (at most 8), each layer in its
// pass's slot with its tiling, the unused slots cleared, the first pass's
// shader from the type's names and the shader error once when they are
// missing.
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/Shaders/ShaderAssetsForTests.h"
#include "Runtime/Terrain/SplatMaterials.h"
#include "Runtime/Terrain/TerrainData.h"
#include "Tests/Support/LogCapture.h"

namespace
{
// Returns the source of a shader with a control map, a main texture and four layer slots. Metallic
// and smoothness default to 0.5, a value no test layer uses, so a slot that was cleared to 0 or
// filled from a layer can be told from one that was left alone.
std::string SplatShader(const char* name)
{
    std::string properties = "_Control (\"c\", 2D) = \"white\" {} _MainTex (\"m\", 2D) = \"white\" {} ";
    for (int j = 0; j < 4; ++j)
    {
        const std::string n = std::to_string(j);
        properties += "_Splat" + n + " (\"s\", 2D) = \"white\" {} _Normal" + n + " (\"n\", 2D) = \"bump\" {} ";
        properties += "_Metallic" + n + " (\"m\", Float) = 0.5 _Smoothness" + n + " (\"g\", Float) = 0.5 ";
    }
    return std::string("Shader \"") + name + "\" { Properties { " + properties + "} SubShader { Pass { " +
           ShaderProgramsForTests() + " } } }";
}

// Each test gets its own script mapper in the manager context and registers the shaders it wants
// found by name. That is how a test can leave some of them out.
class SplatMaterialsTest : public ShaderAssetTest
{
protected:
    void SetUp() override
    {
        ShaderAssetTest::SetUp();
        m_Mapper = Make<ScriptMapper>();
        m_PreviousMapper = GetManagerPtrFromContext(ManagerContext::kScriptMapper);
        SetManagerInContext(ManagerContext::kScriptMapper, m_Mapper);
    }
    void TearDown() override
    {
        // The earlier mapper goes back before the base class tears down, so the context no longer
        // points at this test's mapper.
        SetManagerInContext(ManagerContext::kScriptMapper, m_PreviousMapper);
        ShaderAssetTest::TearDown();
    }
    void AddShaders(std::initializer_list<const char*> names)
    {
        for (const char* name : names)
            m_Mapper->AddShader(*MakeShader(SplatShader(name)));
    }
    // Makes terrain data 60 by 30 across and 10 high. Each layer gets a texture object of its own,
    // so comparing pointers shows which layer landed in which slot.
    TerrainData& Data(int layers)
    {
        TerrainData* data = Make<TerrainData>();
        data->GetHeightmap().SetResolution(33);
        data->GetHeightmap().SetSize(Vector3f(60, 10, 30));
        data->GetSplatDatabase().SetAlphamapResolution(16);
        data->GetSplatDatabase().SetBaseMapResolution(16);
        std::vector<SplatPrototype> prototypes(static_cast<size_t>(layers));
        for (int i = 0; i < layers; ++i)
        {
            Texture2D* texture = Make<Texture2D>();
            // RGB24 has no alpha channel, and the smoothness check in the five-layer test depends
            // on that.
            texture->InitTexture(2, 2, kTexFormatRGB24, 0, 1, -1);
            prototypes[size_t(i)].texture = texture;
            prototypes[size_t(i)].tileSize = Vector2f(15, 10);
            prototypes[size_t(i)].smoothness = 0.25f;
        }
        data->GetSplatDatabase().SetSplatPrototypes(prototypes);
        return *data;
    }
    ScriptMapper* m_Mapper = nullptr;
    Object* m_PreviousMapper = nullptr;
};

// Layer i belongs to pass i / 4, slot i % 4. The fifth layer, index 4, therefore opens pass 1 at
// slot 0, and slots 1 to 3 of that pass stay unused.
TEST_F(SplatMaterialsTest, FiveLayersDrawInTwoPasses)
{
    AddShaders({"Nature/Terrain/Diffuse", "Hidden/TerrainEngine/Splatmap/Diffuse-AddPass", "Diffuse"});
    TerrainData& data = Data(5);
    LogCapture log;
    // The constructor alone has to build the materials, since nothing calls Update before they are
    // read. The log capture starts earlier so that it sees what the constructor reports.
    SplatMaterials set(data.GetInstanceID(), 0, GetSplatShaderNames(1), ColorRGBA32(127, 127, 127, 255), 0.078125f);
    EXPECT_FALSE(log.Contains("Unable to find shaders"));
    std::vector<Quelt::Material*> passes;
    set.GetMaterials(passes);
    ASSERT_EQ(passes.size(), 2u);
    EXPECT_STREQ(passes[0]->GetShader()->GetDefinedName().c_str(), "Nature/Terrain/Diffuse");
    EXPECT_STREQ(passes[1]->GetShader()->GetDefinedName().c_str(), "Hidden/TerrainEngine/Splatmap/Diffuse-AddPass");
    // The add pass goes one queue step later, so it draws after the pass it adds to.
    EXPECT_EQ(passes[1]->GetCustomRenderQueue(), passes[0]->GetCustomRenderQueue() + 1);
    EXPECT_EQ(passes[0]->GetHideFlags(), int(kHideAndDontSave));
    const std::vector<SplatPrototype>& layers = data.GetSplatDatabase().GetSplatPrototypes();
    const ShaderLang::FastPropertyName splat0("_Splat0"), splat1("_Splat1"), control("_Control"),
        metallic1("_Metallic1"), smoothness0("_Smoothness0");
    EXPECT_EQ(passes[1]->GetTexture(splat0), layers[4].texture.Get());
    EXPECT_EQ(passes[1]->GetTexture(splat1), nullptr);
    // The shader's default is 0.5, so 0 proves the unused slot was written and not just skipped.
    EXPECT_EQ(passes[1]->GetFloat(metallic1), 0.0f);
    EXPECT_EQ(passes[0]->GetTexture(splat1), layers[1].texture.Get());
    // Alphamap texture 1 carries the weights of layers 4 to 7, the ones this pass draws.
    EXPECT_EQ(passes[1]->GetTexture(control), data.GetSplatDatabase().GetAlphamapTexture(1));
    // Tiles across the terrain: 60 / 15 and 30 / 10.
    const Vector4f st = passes[0]->GetTextureScaleAndOffset(splat0);
    EXPECT_EQ(st.x, 4.0f);
    EXPECT_EQ(st.y, 3.0f);
    // A layer without alpha keeps its smoothness.
    EXPECT_EQ(passes[0]->GetFloat(smoothness0), 0.25f);
    ASSERT_NE(set.GetBasemapMaterial(), nullptr);
    // Both material flags follow the pass shaders' properties.
    EXPECT_TRUE(data.GetSplatDatabase().GetMaterialRequiresMetallic());
}

// 33 layers need nine alphamap textures, but kMaxPasses stops the materials at eight, so the last
// layer, index 32, has no pass.
TEST_F(SplatMaterialsTest, ThirtyThreeLayersStillDrawInEightPasses)
{
    AddShaders({"Nature/Terrain/Diffuse", "Hidden/TerrainEngine/Splatmap/Diffuse-AddPass", "Diffuse"});
    TerrainData& data = Data(33);
    EXPECT_EQ(data.GetSplatDatabase().GetAlphaTextureCount(), 9);
    SplatMaterials set(data.GetInstanceID(), 0, GetSplatShaderNames(3), ColorRGBA32(), 0);
    std::vector<Quelt::Material*> passes;
    set.GetMaterials(passes);
    EXPECT_EQ(passes.size(), 8u);
    // Without terrain data: one pass, its textures cleared, no base map material.
    set.SetTerrainData(0);
    // SetTerrainData takes effect at once; no Update is needed before the materials are read
    // again.
    passes.clear();
    set.GetMaterials(passes);
    EXPECT_EQ(passes.size(), 1u);
    EXPECT_EQ(set.GetBasemapMaterial(), nullptr);
}

// Only the fallback shader is registered, so the specular type's own pass shaders can't be found.
TEST_F(SplatMaterialsTest, MissingShadersFallBackToDiffuseWithOneError)
{
    AddShaders({"Diffuse"});
    TerrainData& data = Data(1);
    LogCapture log;
    SplatMaterials set(data.GetInstanceID(), 0, GetSplatShaderNames(2), ColorRGBA32(), 0);
    // The messages are counted because a plain Contains would also pass if each missing shader
    // logged its own error.
    size_t errors = 0;
    for (const LogCapture::Entry& e : log.Entries())
        errors += e.text.find("Unable to find shaders used for the terrain engine.") != std::string::npos;
    EXPECT_EQ(errors, 1u);
    std::vector<Quelt::Material*> passes;
    set.GetMaterials(passes);
    ASSERT_EQ(passes.size(), 1u);
    EXPECT_STREQ(passes[0]->GetShader()->GetDefinedName().c_str(), "Diffuse");
}
} // namespace
